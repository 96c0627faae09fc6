/*
 * Applies the last changes to a built clump: vertex lighting, the choice of UV sets, scaling and
 * normal-map rendering; it also adds light effects and holds the bone lookup that places them.
 * finishClump takes each geometry through its steps in a fixed order, because later steps remove
 * what earlier ones read: lighting needs the normals, material flags and specular values that may
 * then go. The format word and the arrays have to change together, so a step that drops colours,
 * normals or UV sets also adjusts the format. The copy into the breakable part comes last and so
 * receives the finished data.
 */
#include "model/finish.h"

#include "rwstream/extensions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kNormalMapPluginId = 0x133;
constexpr uint32_t kMaterialEffectsPluginId = 0x120;
constexpr uint32_t kSkinPluginId = 0x116;

// Bits 16 to 23 hold the count; 0 means that the two textured flags tell it instead.
uint32_t explicitUvCount(uint32_t format)
{
    return (format >> 16) & 0xFFu;
}

uint32_t withExplicitUvCount(uint32_t format, uint32_t count)
{
    return (format & ~0x00FF0000u) | ((count & 0xFFu) << 16);
}

bool hasUvSets(uint32_t format)
{
    return explicitUvCount(format) != 0 || (format & (kGeometryTextured | kGeometryTextured2)) != 0;
}

bool hasTwoOrMoreUvSets(uint32_t format)
{
    uint32_t n = explicitUvCount(format);
    return n > 1 || (n == 0 && (format & kGeometryTextured2) != 0);
}

void freeUvSet(DffGeometry* g, uint32_t set)
{
    g->texCoords[set] = std::vector<float>();
}

// Unsigned truncation of a non-negative float; negatives give 0 and huge values saturate.
uint32_t truncUnsigned(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(v);
}

// Adds the emissive strength of the marked meshes' materials to each vertex once (the first mesh wins).
void brighten(DffGeometry* g, std::vector<uint8_t>& colours, int32_t markerBit, float multiplier)
{
    if (colours.empty() || !g->meshSplit.present)
        return;
    uint32_t v = uint32_t(g->numVertices);
    // Shared by all meshes, so a vertex used by several marked meshes or triangles is not
    // brightened twice.
    std::vector<uint8_t> done(v, 0);
    for (const DffMesh& mesh : g->meshSplit.meshes) {
        if (mesh.materialIndex >= g->materials.materials.size())
            continue;
        const DffMaterial& mat = g->materials.materials[mesh.materialIndex];
        if ((mat.flags & markerBit) == 0)
            continue;
        // Specular 0.5 with multiplier 1 gives 127.5, cut to 127; a channel of 200 then reaches
        // 327 and is held at 255.
        uint32_t w = truncUnsigned(mat.specular * multiplier * 255.0f);
        for (uint32_t vi : mesh.indices) {
            if (vi >= v || done[vi])
                continue;
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = uint64_t(colours[vi * 4 + c]) + w;
                colours[vi * 4 + c] = uint8_t(sum < 255 ? sum : 255);
            }
            done[vi] = 1;
        }
    }
}

// Replaces the colours with an ambient share plus a directional one, where range is B minus A. For
// a sun channel of 255, A 0.25 and B 0.75, a vertex facing the sun gets (0.25 + 1 * 0.5) * 255,
// cut to 191, and one facing away gets 63. Only the ambient share takes the sun's colour; the
// directional share is equal in all three channels.
void dayPrelight(DffGeometry* g, const float sun[3], float range, const Settings& settings)
{
    uint32_t v = uint32_t(g->numVertices);
    g->format |= kGeometryPrelit;
    g->colours.assign(size_t(v) * 4, 0);
    const uint8_t sunColour[3] = {settings.sunColorRed, settings.sunColorGreen, settings.sunColorBlue};
    const float rangeA = settings.fPrelightSunRangeA;
    const float* normals = (!g->morphTargets.empty() && !g->morphTargets[0].normals.empty())
                               ? g->morphTargets[0].normals.data()
                               : nullptr;
    if ((g->format & kGeometryNormals) && normals) {
        // The sun colour's share is the same for every vertex: the first product of each sum, computed once.
        float ambient[3];
        for (int k = 0; k < 3; ++k)
            ambient[k] = (float(sunColour[k]) / 255.0f) * rangeA;
        uint8_t* colours = g->colours.data();
        for (uint32_t i = 0; i < v; ++i) {
            float n[3] = {normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2]};
            normalizeVector(n);
            float d = (n[2] * sun[2] + n[1] * sun[1]) + n[0] * sun[0];
            float c = d < 0.0f ? 0.0f : (d < 1.0f ? d : 1.0f);
            for (int k = 0; k < 3; ++k) {
                float value = (ambient[k] + c * range) * 255.0f;
                colours[i * 4 + k] = truncLow8(value);
            }
            colours[i * 4 + 3] = 255;
        }
    } else {
        for (uint32_t i = 0; i < v; ++i) {
            for (int k = 0; k < 3; ++k)
                g->colours[i * 4 + k] = truncLow8(float(sunColour[k]) * rangeA);
            g->colours[i * 4 + 3] = 255;
        }
    }
    brighten(g, g->colours, 1, settings.fNightPrelightMultiplier);
}

void nightPrelight(DffGeometry* g, const Settings& settings)
{
    uint32_t v = uint32_t(g->numVertices);
    // A geometry without day colours gets white ones, or a grey from fBreakableLighting if it has
    // a breakable part; colours left by dayPrelight stay.
    if ((g->format & kGeometryPrelit) == 0) {
        g->format |= kGeometryPrelit;
        g->colours.assign(size_t(v) * 4, 255);
        if (g->breakable.present && !g->colours.empty()) {
            uint8_t level = truncLow8(settings.fBreakableLighting * 255.0f);
            for (uint32_t i = 0; i < v; ++i)
                g->colours[i * 4] = g->colours[i * 4 + 1] = g->colours[i * 4 + 2] = level;
        }
    }
    // The night colours are a second set beside the day colours. Alpha stays 255, and a base level
    // of 0.25 gives 63 in the other channels.
    g->extraColours.present = 1;
    g->extraColours.colours.assign(size_t(v) * 4, 255);
    uint8_t base = truncLow8(settings.fNightPrelightBaseLevel * 255.0f);
    for (uint32_t i = 0; i < v; ++i)
        g->extraColours.colours[i * 4] = g->extraColours.colours[i * 4 + 1] = g->extraColours.colours[i * 4 + 2] = base;
    brighten(g, g->extraColours.colours, 2, settings.fNightPrelightMultiplier);
}

void chooseUvChannels(DffGeometry* g, const Settings& settings)
{
    int32_t first = settings.iFirstUVChannel;
    // Settings below -1 act like -1: the UV sets stay as they are.
    if (first < 0 || !hasUvSets(g->format))
        return;
    uint32_t n = texCoordSetCount(g->format);
    if (n == 0)
        return;
    size_t bytes = size_t(uint32_t(g->numVertices)) * 8;
    // A channel beyond the last set means the last: channel 5 with 3 sets takes set 2.
    uint32_t f = uint32_t(first) >= n ? n - 1 : uint32_t(first);
    if (f != 0 && !g->texCoords[f].empty() && !g->texCoords[0].empty() && bytes)
        std::memcpy(g->texCoords[0].data(), g->texCoords[f].data(), bytes);
    if (!hasTwoOrMoreUvSets(g->format))
        return;
    int32_t second = settings.iSecondUVChannel;
    // A negative second channel drops all sets but set 0; the flag is cleared along with the new
    // count, so that both tell of one set.
    if (second < 0) {
        for (uint32_t s = 1; s < n && s < kMaxTexCoordSets; ++s)
            freeUvSet(g, s);
        g->format = withExplicitUvCount(g->format, 1) & ~kGeometryTextured2;
        return;
    }
    uint32_t h = uint32_t(second) >= n ? n - 1 : uint32_t(second);
    if (h != 1 && !g->texCoords[h].empty() && bytes) {
        // The copy needs a target of full size, which an empty set 1 does not offer.
        if (g->texCoords[1].empty())
            g->texCoords[1].assign(bytes / sizeof(float), 0.0f);
        std::memcpy(g->texCoords[1].data(), g->texCoords[h].data(), bytes);
    }
    // Freed only now, because h may have named one of these sets as the source.
    for (uint32_t s = 2; s < n && s < kMaxTexCoordSets; ++s)
        freeUvSet(g, s);
    g->format = withExplicitUvCount(g->format, 2);
}

void scaleGeometry(DffGeometry* g, float scale)
{
    uint32_t v = uint32_t(g->numVertices);
    if (!g->morphTargets.empty() && !g->morphTargets[0].vertices.empty())
        for (uint32_t i = 0; i < v * 3; ++i)
            g->morphTargets[0].vertices[i] *= scale;
    if (g->breakable.present && !g->breakable.vertices.empty())
        for (uint32_t i = 0; i < g->breakable.numVertices * 3; ++i)
            g->breakable.vertices[i] *= scale;
    if (g->effects2d.present)
        for (Dff2dEffect& entry : g->effects2d.entries)
            for (int k = 0; k < 3; ++k)
                entry.position[k] *= scale;
    // Only elements 12 to 14, the translation, change, as rotation does not depend on scale.
    // finishClump scales the frame positions by the same factor; if only one of the two changed,
    // the bones and their inverse matrices would no longer match.
    if (g->skin.present && !g->skin.inverseBoneMatrices.empty())
        for (uint32_t b = 0; b < g->skin.numBones; ++b)
            for (int k = 12; k < 15; ++k)
                g->skin.inverseBoneMatrices[b * 16 + k] *= scale;
}

void copyToBreakable(DffGeometry* g)
{
    DffBreakable& br = g->breakable;
    uint32_t v = uint32_t(g->numVertices);
    if (!br.present || v == 0)
        return;
    // With 100 vertices against 120 in the breakable part, the first 100 are overwritten and the
    // last 20 keep their own values, whose positions scaleGeometry has already scaled.
    uint32_t n = v < br.numVertices ? v : br.numVertices;
    if (!br.vertices.empty() && !g->morphTargets.empty() && !g->morphTargets[0].vertices.empty())
        std::memcpy(br.vertices.data(), g->morphTargets[0].vertices.data(), size_t(n) * 12);
    if (hasUvSets(g->format) && !br.texCoords.empty() && !g->texCoords[0].empty())
        std::memcpy(br.texCoords.data(), g->texCoords[0].data(), size_t(n) * 8);
    if (!g->colours.empty() && !br.colours.empty())
        std::memcpy(br.colours.data(), g->colours.data(), size_t(n) * 4);
}

} // namespace

// The stable sort keeps bones with the same id in index order, which firstBoneWithId relies on:
// ids 5, 2, 5 give the order 1, 0, 2.
std::vector<uint32_t> bonesById(const std::vector<SrcBone>& bones, size_t count)
{
    std::vector<uint32_t> order(count < bones.size() ? count : bones.size());
    for (size_t j = 0; j < order.size(); ++j)
        order[j] = uint32_t(j);
    std::stable_sort(order.begin(), order.end(),
                     [&bones](uint32_t a, uint32_t b) { return bones[a].boneId < bones[b].boneId; });
    return order;
}

// A binary search, so byId must come from bonesById for the same bones. Among duplicates it finds
// the lowest index: with ids 5, 2, 5, id 5 gives bone 0. An unknown id gives -1.
int32_t firstBoneWithId(const std::vector<SrcBone>& bones, const std::vector<uint32_t>& byId, uint16_t id)
{
    auto at = std::lower_bound(byId.begin(), byId.end(), id,
                               [&bones](uint32_t bone, uint16_t want) { return bones[bone].boneId < want; });
    return (at != byId.end() && bones[*at].boneId == id) ? int32_t(*at) : -1;
}

void addLightEffects(const std::vector<SrcLight>& lights, const SrcSkeleton* skeleton, const Matrix4* boneMatrices,
                     const Settings& settings, DffGeometry* geometry)
{
    if (lights.empty())
        return;
    geometry->effects2d.present = 1;
    geometry->effects2d.entries.resize(lights.size());
    // Lights are moved by bones only when both the skeleton and the matrices are given;
    // boneMatrices must then hold a matrix for each bone. A light whose id matches no bone keeps
    // its own position.
    const size_t boneCount = (skeleton && boneMatrices) ? skeleton->bones.size() : 0;
    const std::vector<uint32_t> byId = boneCount ? bonesById(skeleton->bones, boneCount) : std::vector<uint32_t>();
    for (size_t i = 0; i < lights.size(); ++i) {
        const SrcLight& light = lights[i];
        float p[3] = {light.position[0], light.position[1], light.position[2]};
        if (boneCount != 0) {
            int32_t j = firstBoneWithId(skeleton->bones, byId, uint16_t(light.boneId));
            if (j >= 0)
                transformPoint(boneMatrices[j], light.position, p);
        }
        uint8_t flags = light.coronaSize == 0.0f ? 72 : 64;
        geometry->effects2d.entries[i] =
            makeLightEffect(p[0], p[1], p[2], light.colour[0], light.colour[1], light.colour[2],
                            settings.f2dfxCoronaFarClip, settings.f2dfxPointlightSizeMultiplier,
                            light.coronaSize * settings.f2dfxCoronaSizeMultiplier, settings.f2dfxShadowSizeMultiplier,
                            flags);
    }
}

// Gives the normal-map plugin the atomic's render rights in place of material effects. An atomic
// that already names it is left untouched.
void attachNormalMapRendering(DffAtomic* atomic)
{
    for (DffRenderRights& r : atomic->renderRights)
        if (r.present && r.pluginId == kNormalMapPluginId)
            return;
    for (DffRenderRights& r : atomic->renderRights)
        if (r.present && r.pluginId == kMaterialEffectsPluginId)
            r = DffRenderRights{0, 0, 0};
    atomic->hasMaterialEffects = 0;
    atomic->materialEffects = 0;
    // Tested after the material effects were removed, so that the slot they held can be taken.
    // Material effects alone in slot 0 give way to the normal map with value 1; a skin in slot 0
    // stays, and slot 1 gets the normal map with value 2.
    DffRenderRights& slot1 = atomic->renderRights[0];
    if (slot1.present)
        atomic->renderRights[1] = DffRenderRights{1, kNormalMapPluginId, slot1.pluginId == kSkinPluginId ? 2u : 1u};
    else
        slot1 = DffRenderRights{1, kNormalMapPluginId, 1};
}

void finishClump(DffClump* clump, bool day, bool night, const Settings& settings)
{
    float sun[3] = {settings.fPrelightSunX, settings.fPrelightSunY, settings.fPrelightSunZ};
    // dayPrelight needs a unit vector for its dot product to be a cosine; settings of zero on all
    // axes become (0, 0, 1).
    normalizeVector(sun);
    const float range = settings.fPrelightSunRangeB - settings.fPrelightSunRangeA;
    const float scale = settings.fScaleMultiplier;

    for (size_t gi = 0; gi < clump->geometries.size(); ++gi) {
        DffGeometry* g = &clump->geometries[gi];
        bool normalMapped = false;
        for (const DffMaterial& material : g->materials.materials)
            if (material.normalMap.present)
                normalMapped = true;
        if (normalMapped) {
            // A normal-mapped geometry keeps one UV set, so chooseUvChannels later finds a single
            // set and ignores iSecondUVChannel.
            if ((g->format & kGeometryTextured2) || explicitUvCount(g->format) >= 2) {
                uint32_t n = texCoordSetCount(g->format);
                for (uint32_t s = 1; s < n && s < kMaxTexCoordSets; ++s)
                    freeUvSet(g, s);
                g->format = withExplicitUvCount(g->format & ~kGeometryTextured2, 1);
            }
            g->format |= kGeometryNormalMapped;
            for (DffAtomic& atomic : clump->atomics) {
                if (atomic.geometryIndex == int32_t(gi)) {
                    attachNormalMapRendering(&atomic);
                    break;
                }
            }
        }

        if (day) {
            dayPrelight(g, sun, range, settings);
        } else if (!settings.bExportVertexColors && (g->format & kGeometryPrelit)) {
            // Done before nightPrelight, which then finds no day colours and fills in its own.
            g->format &= ~kGeometryPrelit;
            g->colours = std::vector<uint8_t>();
        }

        if (night)
            nightPrelight(g, settings);

        // Waits until dayPrelight has read the normals. A normal-mapped geometry keeps them
        // whatever bExportNormals says.
        if (!normalMapped && !settings.bExportNormals && (g->format & kGeometryNormals)) {
            g->format &= ~kGeometryNormals;
            if (!g->morphTargets.empty())
                g->morphTargets[0].normals = std::vector<float>();
        }

        for (DffMaterial& material : g->materials.materials) {
            // brighten reads flags 1 and 2 and the specular value, so they can be cleared only
            // after both prelights; the bit of value 4 survives.
            material.flags &= 4;
            material.specular = 0.0f;
        }

        chooseUvChannels(g, settings);

        if (scale != 1.0f)
            scaleGeometry(g, scale);

        copyToBreakable(g);
    }

    // Frames belong to the clump, not to a geometry; inside the loop above, a clump with two
    // geometries would have them scaled twice.
    if (scale != 1.0f)
        for (DffFrame& frame : clump->frames)
            for (int k = 0; k < 3; ++k)
                frame.position[k] *= scale;
}
