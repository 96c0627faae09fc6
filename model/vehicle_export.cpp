#include "model/vehicle_export.h"

#include "common/vecmath.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Material flag set on vehicle-light shaders by material building.
constexpr int32_t kMaterialVehicleLight = 0x4;

// Skin bone indices are bytes, so at most this many parts can receive triangles.
constexpr uint32_t kMaxSkinBones = 256;

struct LightMarker {
    const char* frameName;
    uint8_t colour[4];
    bool extended; // enabled by bExportImVehFtLightMaterials instead of bExportVehicleLightMaterials
};

const LightMarker kLightMarkers[] = {
    {"headlight_l", {255, 175, 0, 255}, false},
    {"headlight_r", {0, 255, 200, 255}, false},
    {"taillight_l", {185, 255, 0, 255}, false},
    {"taillight_r", {255, 60, 0, 255}, false},
    {"brakelight_l", {184, 255, 0, 255}, true},
    {"brakelight_r", {255, 59, 0, 255}, true},
    {"reversinglight_l", {255, 173, 0, 255}, true},
    {"reversinglight_r", {0, 255, 198, 255}, true},
    {"indicator_lf", {183, 255, 0, 255}, true},
    {"indicator_rf", {255, 58, 0, 255}, true},
    {"indicator_lm", {182, 255, 0, 255}, true},
    {"indicator_rm", {255, 57, 0, 255}, true},
    {"indicator_lr", {181, 255, 0, 255}, true},
    {"indicator_rr", {255, 56, 0, 255}, true},
};

// A complete source triangle: its mesh and the position of its first index in that mesh.
struct TriangleRef {
    uint32_t mesh;
    uint32_t first;
};

// Part chosen by the triangle's first vertex: its first bone when that bone has weight, part 0 otherwise
// and for bones that have no part.
uint32_t trianglePart(const DffSkin& skin, uint32_t vertex, uint32_t numParts)
{
    size_t slot = size_t(vertex) * 4;
    uint32_t bone = skin.weights[slot] > 0.0f ? skin.boneIndices[slot] : 0u;
    return bone < numParts ? bone : 0u;
}

// Meshes of the source split that can be read (an absent split has none).
uint32_t sourceMeshCount(const DffGeometry& geometry)
{
    return geometry.meshSplit.present ? uint32_t(geometry.meshSplit.meshes.size()) : 0;
}

// Checks every mesh that contributes triangles (indices readable, vertices and material in range) and counts
// the triangles per part. False when the split cannot be read safely.
bool countPartTriangles(const DffGeometry& geometry, uint32_t numParts, std::vector<uint64_t>* counts)
{
    const DffMeshSplit& split = geometry.meshSplit;
    uint32_t numMeshes = sourceMeshCount(geometry);
    uint32_t numVertices = countOf(geometry.numVertices);
    size_t numMaterials = geometry.materials.materials.size();
    for (uint32_t m = 0; m < numMeshes; m++) {
        const DffMesh& mesh = split.meshes[m];
        uint32_t triangles = uint32_t(mesh.indices.size()) / 3;
        if (triangles == 0)
            continue;
        if (mesh.materialIndex >= numMaterials)
            return false;
        for (uint32_t i = 0; i < triangles * 3; i++)
            if (mesh.indices[i] >= numVertices)
                return false;
        for (uint32_t t = 0; t < triangles; t++)
            (*counts)[trianglePart(geometry.skin, mesh.indices[3 * t], numParts)]++;
    }
    return true;
}

// Builds the part of bone p from its triangles (in source order, so in mesh order). localIndex maps source vertices
// to local numbers; it holds -1 everywhere on entry and is restored to that on return.
void buildPart(const DffGeometry& geometry, uint32_t p, const TriangleRef* triangles, size_t count,
               std::vector<int32_t>* localIndex, BonePart* part)
{
    const DffMeshSplit& split = geometry.meshSplit;
    part->partIndex = p;
    part->partVertices.clear();
    part->partMeshes.clear();
    part->usedMaterials.clear();
    part->indexTotal = 0;
    part->meshCount = 0;

    int32_t* local = localIndex->data();
    uint32_t currentMesh = UINT32_MAX;
    for (size_t i = 0; i < count; i++) {
        const DffMesh& mesh = split.meshes[triangles[i].mesh];
        if (triangles[i].mesh != currentMesh) {
            currentMesh = triangles[i].mesh;
            part->partMeshes.push_back(BonePartMesh{{}, mesh.materialIndex});
            part->usedMaterials.push_back(mesh.materialIndex);
        }
        std::vector<uint32_t>& list = part->partMeshes.back().indices;
        for (uint32_t k = 0; k < 3; k++) {
            uint32_t v = mesh.indices[triangles[i].first + k];
            if (local[v] < 0) {
                local[v] = int32_t(part->partVertices.size());
                part->partVertices.push_back(v);
            }
            list.push_back(uint32_t(local[v]));
        }
    }
    for (uint32_t v : part->partVertices)
        local[v] = -1;

    std::sort(part->usedMaterials.begin(), part->usedMaterials.end());
    part->usedMaterials.erase(std::unique(part->usedMaterials.begin(), part->usedMaterials.end()),
                              part->usedMaterials.end());
    for (const BonePartMesh& entry : part->partMeshes)
        part->indexTotal += uint32_t(entry.indices.size());
    part->meshCount = uint32_t(part->partMeshes.size());
}

// The number of a used source material in the part: its position among the used ones.
uint32_t partMaterial(const BonePart& part, uint32_t materialIndex)
{
    return uint32_t(std::lower_bound(part.usedMaterials.begin(), part.usedMaterials.end(), materialIndex) -
                    part.usedMaterials.begin());
}

// Fills the mesh split and the triangles of the part's geometry.
void fillMeshes(const BonePart& part, DffGeometry* geometry)
{
    DffMeshSplit& split = geometry->meshSplit;
    split.present = 1;
    split.flags = 0;
    split.totalIndices = part.indexTotal;
    split.meshes.resize(part.meshCount);

    uint32_t meshIndex = 0, triangle = 0;
    for (const BonePartMesh& entry : part.partMeshes) {
        uint32_t n = uint32_t(entry.indices.size());
        uint32_t material = partMaterial(part, entry.materialIndex);
        DffMesh& mesh = split.meshes[meshIndex++];
        mesh.materialIndex = material;
        mesh.indices = entry.indices;
        // Corners are 16-bit in the format; parts past 65535 vertices are reported by the caller.
        for (uint32_t i = 0; i + 2 < n; i += 3) {
            DffTriangle& t = geometry->triangles[triangle++];
            t.a = uint16_t(entry.indices[i]);
            t.b = uint16_t(entry.indices[i + 1]);
            t.c = uint16_t(entry.indices[i + 2]);
            t.materialIndex = uint16_t(material);
        }
    }
}

// Copies the part's vertices from the source geometry into bone space.
void fillVertices(const DffGeometry& source, const BonePart& part, const Matrix4& q, DffGeometry* geometry)
{
    const DffMorphTarget* from = source.morphTargets.empty() ? nullptr : &source.morphTargets[0];
    DffMorphTarget& to = geometry->morphTargets[0];
    const float* positions = from && !from->vertices.empty() ? from->vertices.data() : nullptr;
    const float* normals = from && !from->normals.empty() ? from->normals.data() : nullptr;
    uint32_t sets = texCoordSetCount(geometry->format);
    if (sets > kMaxTexCoordSets)
        sets = kMaxTexCoordSets;

    for (size_t k = 0; k < part.partVertices.size(); k++) {
        size_t v = part.partVertices[k];
        if (!to.vertices.empty() && positions)
            transformPoint(q, &positions[3 * v], &to.vertices[3 * k]);
        if (!to.normals.empty() && normals) {
            const float* n = &normals[3 * v];
            for (int j = 0; j < 3; j++)
                to.normals[3 * k + j] = n[0] * q.m[0 + j] + n[1] * q.m[4 + j] + n[2] * q.m[8 + j];
        }
        if (!geometry->colours.empty() && !source.colours.empty())
            std::memcpy(&geometry->colours[4 * k], &source.colours[4 * v], 4);
        for (uint32_t s = 0; s < sets; s++)
            if (!geometry->texCoords[s].empty() && !source.texCoords[s].empty()) {
                geometry->texCoords[s][2 * k] = source.texCoords[s][2 * v];
                geometry->texCoords[s][2 * k + 1] = source.texCoords[s][2 * v + 1];
            }
    }
}

// Copies the part's used materials in their new order; frameName (may be null) selects light marker colours.
void fillMaterials(const DffGeometry& source, const BonePart& part, const char* frameName, const Settings& settings,
                   DffGeometry* geometry)
{
    const uint32_t count = uint32_t(part.usedMaterials.size());
    DffMaterialList& list = geometry->materials;
    list.indices.assign(count, -1);
    list.materials = std::vector<DffMaterial>(count);

    for (uint32_t r = 0; r < count; r++) {
        const DffMaterial& from = source.materials.materials[part.usedMaterials[r]];
        DffMaterial& to = list.materials[r];
        to.flags = from.flags;
        std::memcpy(to.colour, from.colour, 4);
        to.reserved = from.reserved;
        to.isTextured = from.isTextured;
        to.ambient = from.ambient;
        to.specular = from.specular;
        to.diffuse = from.diffuse;
        if (to.isTextured)
            to.texture = makeTexture(from.texture.name.text.c_str());
        if ((to.flags & kMaterialVehicleLight) && frameName)
            vehicleLightMarkerColour(frameName, settings, to.colour);
        to.flags = 0;
    }
}

} // namespace

bool vehicleLightMarkerColour(const char* name, const Settings& settings, uint8_t colour[4])
{
    if (!name)
        return false;
    for (const LightMarker& marker : kLightMarkers) {
        bool enabled = marker.extended ? settings.bExportImVehFtLightMaterials : settings.bExportVehicleLightMaterials;
        if (enabled && std::strcmp(name, marker.frameName) == 0) {
            std::memcpy(colour, marker.colour, 4);
            return true;
        }
    }
    return false;
}

namespace {

// Triangles per part, their first slot in the part-ordered triangle list, and how many parts are used.
struct PartSurvey {
    uint32_t numParts = 0, slots = 0, usedParts = 0;
    std::vector<uint64_t> counts, offsets;
};

// False when a triangle names no part or a used part has no inverse bind matrix or too many indices.
bool surveyParts(const DffGeometry& geometry, uint32_t numParts, const float* inverseBindMatrices, uint32_t boneCount,
                 PartSurvey* sv)
{
    sv->numParts = numParts;
    sv->slots = numParts < kMaxSkinBones ? numParts : kMaxSkinBones;
    sv->counts.assign(sv->slots, 0);
    if (!countPartTriangles(geometry, numParts, &sv->counts))
        return false;
    sv->offsets.assign(sv->slots + 1, 0);
    for (uint32_t p = 0; p < sv->slots; p++) {
        sv->offsets[p + 1] = sv->offsets[p] + sv->counts[p];
        if (sv->counts[p] == 0)
            continue;
        // Every used part is placed by its bone's inverse matrix, and its index count must fit 32 bits.
        if (!inverseBindMatrices || p >= boneCount || sv->counts[p] > UINT32_MAX / 3)
            return false;
        sv->usedParts++;
    }
    return true;
}

// The used parts in part order, each built from its triangles (bucketed by part, each bucket in source order).
std::vector<BonePart> allocateParts(const DffGeometry& geometry, uint32_t numVertices, const PartSurvey& sv)
{
    std::vector<TriangleRef> buckets(static_cast<size_t>(sv.offsets[sv.slots]));
    {
        std::vector<uint64_t> next(sv.offsets.begin(), sv.offsets.end() - 1);
        const DffMeshSplit& split = geometry.meshSplit;
        for (uint32_t m = 0; m < sourceMeshCount(geometry); m++) {
            const DffMesh& mesh = split.meshes[m];
            for (uint32_t t = 0; t < uint32_t(mesh.indices.size()) / 3; t++)
                buckets[size_t(next[trianglePart(geometry.skin, mesh.indices[3 * t], sv.numParts)]++)] = {m, 3 * t};
        }
    }
    std::vector<BonePart> parts;
    parts.reserve(sv.usedParts);
    std::vector<int32_t> localIndex(numVertices, -1);
    for (uint32_t p = 0; p < sv.slots; p++) {
        if (sv.counts[p] == 0)
            continue;
        parts.emplace_back();
        buildPart(geometry, p, &buckets[size_t(sv.offsets[p])], size_t(sv.counts[p]), &localIndex, &parts.back());
    }
    return parts;
}

// One vehicle frame per bone frame of the source (the source's root frame is dropped).
void fillPartFrames(const DffClump& source, uint32_t numParts, DffClump* vehicle)
{
    for (uint32_t i = 0; i < numParts; i++) {
        const DffFrame& from = source.frames[i + 1];
        DffFrame& to = vehicle->frames[i];
        std::memcpy(to.right, from.right, sizeof(to.right));
        std::memcpy(to.up, from.up, sizeof(to.up));
        std::memcpy(to.at, from.at, sizeof(to.at));
        std::memcpy(to.position, from.position, sizeof(to.position));
        to.matrixFlags = from.matrixFlags;
        // Bones on the root become roots; a parent at or below 0 cannot be decreased meaningfully.
        to.parent = from.parent > 0 ? from.parent - 1 : -1;
        if (from.name.present && !from.name.text.empty())
            setFrameName(&to.name, from.name.text.c_str());
    }
}

// Geometry g and its atomic: the part's meshes, its vertices in bone space and its materials.
void fillPartGeometry(const DffGeometry& geometry, const BonePart& part, uint32_t g, const float* inverseBindMatrices,
                      const Settings& settings, DffClump* vehicle)
{
    const uint32_t p = part.partIndex;
    const float scale = settings.fScaleMultiplier;
    Matrix4 q;
    std::memcpy(q.m, inverseBindMatrices + size_t(p) * 16, sizeof(q.m));
    if (scale != 1.0f) {
        q.m[12] *= scale;
        q.m[13] *= scale;
        q.m[14] *= scale;
    }

    const uint32_t explicitUvSets = (geometry.format >> 16) & 0xFF;
    DffGeometry& out = vehicle->geometries[g];
    out = makeGeometry(int32_t(part.indexTotal / 3), int32_t(part.partVertices.size()), geometry.format,
                       explicitUvSets, 0.0f, 0.0f, 0.0f, 0.0f);
    fillMeshes(part, &out);

    DffAtomic& atomic = vehicle->atomics[g];
    atomic.frameIndex = int32_t(p);
    atomic.geometryIndex = int32_t(g);
    atomic.flags = kAtomicFlags;

    fillVertices(geometry, part, q, &out);
    fillMaterials(geometry, part, vehicle->frames[p].name.text.c_str(), settings, &out);
}

bool buildVehicle(const DffClump* source, DffClump* target, const float* inverseBindMatrices, uint32_t boneCount,
                  const Settings& settings)
{
    if (!source || !target)
        return false;
    if (source->geometries.empty() || source->frames.size() < 2)
        return false;
    const DffGeometry& geometry = source->geometries[0];
    const uint32_t numVertices = countOf(geometry.numVertices);
    const size_t skinEntries = size_t(numVertices) * 4;
    if (!geometry.skin.present || geometry.skin.boneIndices.size() < skinEntries ||
        geometry.skin.weights.size() < skinEntries)
        return false;

    PartSurvey sv;
    if (!surveyParts(geometry, uint32_t(source->frames.size() - 1), inverseBindMatrices, boneCount, &sv))
        return false;
    std::vector<BonePart> parts = allocateParts(geometry, numVertices, sv);

    // The vehicle clump is built aside and handed over only when complete.
    DffClump vehicle = makeClump(int32_t(sv.usedParts), int32_t(sv.numParts), int32_t(sv.usedParts));
    fillPartFrames(*source, sv.numParts, &vehicle);
    for (uint32_t g = 0; g < sv.usedParts; g++)
        fillPartGeometry(geometry, parts[g], g, inverseBindMatrices, settings, &vehicle);
    *target = std::move(vehicle);
    return true;
}

} // namespace

bool exportAsVehicle(const DffClump* source, DffClump* target, const float* inverseBindMatrices, uint32_t boneCount,
                     const Settings& settings)
{
    try {
        return buildVehicle(source, target, inverseBindMatrices, boneCount, settings);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
