/*
 * Merges the geometries of many source models into one output geometry, with one mesh per source
 * geometry, shared vertex arrays and, where wanted, skin and breakable data. planGeometry first
 * checks what depends on the chosen bones and skeleton; buildGeometry then relies on those checks
 * and does not repeat them. The build surveys the totals, allocates every array at full size,
 * builds the materials and fills the arrays in model order. A cursor says where each source
 * geometry writes, so survey and fill must visit the same geometries and count them alike. Skin
 * weights are sorted and the skin completed only after all vertices are in place.
 */
#include "model/geometry_builder.h"

#include "common/little_endian.h"
#include "model/materials.h"
#include "rwstream/extensions.h"

#include <cstring>

namespace {

constexpr uint32_t kTexCoord7 = kComponentTexCoord0 + 7;

// One skinned model, or one attached to a bone, is enough to ask for skin data for the whole
// merged geometry. A null boneIndexes means that no model is attached.
bool skinWanted(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes)
{
    for (size_t m = 0; m < models.size(); ++m) {
        // A model without a geometry list takes part in no pass, so its skin flag does not count.
        if (models[m]->hasSkin && models[m]->geometriesPresent)
            return true;
        if (boneIndexes && boneIndexes[m] != -1)
            return true;
    }
    return false;
}

int32_t boneOf(const int32_t* boneIndexes, size_t m)
{
    return boneIndexes ? boneIndexes[m] : -1;
}

} // namespace

// Counts indices and vertices even for geometries without a declaration, since buildGeometry gives
// those a mesh and a vertex range as well. The component flags are a union: one geometry with
// normals is enough to ask for normals for the whole result.
GeometrySurvey surveyGeometry(const std::vector<const SrcModel*>& models)
{
    GeometrySurvey sv;
    for (const SrcModel* model : models) {
        if (!model->geometriesPresent)
            continue;
        sv.meshCount += model->geometries.size();
        for (const SrcGeometry& g : model->geometries) {
            sv.totalIndices += g.indexCount;
            sv.totalVertices += g.vertexCount;
            if (!g.hasDeclaration)
                continue;
            uint32_t mask = g.declaration.componentMask;
            sv.anyPosition |= (mask & (1u << kComponentPosition)) != 0;
            sv.anyNormal |= (mask & (1u << kComponentNormal)) != 0;
            sv.anyColour |= (mask & (1u << kComponentColour0)) != 0;
            // Searches from the highest texture coordinate down and stops at the first one
            // present, so a gap below it does not lower the number of sets.
            for (uint32_t n = kTexCoord7; n >= kComponentTexCoord0; --n) {
                if (mask & (1u << n)) {
                    if (n - 5 > sv.uvSets)
                        sv.uvSets = n - 5;
                    break;
                }
            }
        }
    }
    return sv;
}

// Wanting skin is not enough: skin.hasSkeleton must be set too, so a conversion that exports no
// skeleton yields no skin data even for skinned models.
bool buildsSkinData(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes, const SkinSource& skin)
{
    return skinWanted(models, boneIndexes) && skin.hasSkeleton && skin.skeleton && skin.skeleton->present;
}

namespace {

// True when every blend index of g selects a bone-map entry inside the block (true without blend indices or
// without vertices).
bool boneMapCovers(const SrcGeometry& g)
{
    // A negative maximum stands for no blend indices in use. A maximum of 11 needs at least 12
    // bone-map entries.
    return g.maxBlendIndex < 0 || uint32_t(g.maxBlendIndex) < g.boneMapEntries;
}

} // namespace

// The plan is reset first and filled only after every check has passed, so a false return leaves
// it empty with the reason in *whyNot.
bool planGeometry(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes, const SkinSource& skin,
                  GeometryPlan* plan, std::string* whyNot)
{
    *plan = GeometryPlan();
    bool withSkin = buildsSkinData(models, boneIndexes, skin);
    // The output skin stores the low byte of the bone count, so the matrices are required only
    // when that byte is not zero.
    if (withSkin && (skin.skeleton->boneCount & 0xFF) != 0 && !skin.skeleton->inverseBindMatrices) {
        *whyNot = "its skeleton has no readable inverse bind matrices";
        return false;
    }
    for (size_t m = 0; m < models.size(); ++m) {
        const SrcModel& model = *models[m];
        if (!model.geometriesPresent)
            continue;
        int32_t b = boneOf(boneIndexes, m);
        for (const SrcGeometry& g : model.geometries) {
            // buildGeometry never passes such geometries to fillVertices, so their bones and blend
            // indices are not read and need no check.
            if (g.vertexCount == 0 || !g.hasDeclaration)
                continue;
            // Every component span was checked by the reader; what remains depends on this conversion.
            const SrcVertexDeclaration& d = g.declaration;
            // Only positions are moved by the bone matrix, so the bone index has to be in range
            // only when the geometry has positions.
            if (b != -1 && srcHasComponent(d, kComponentPosition) && (!skin.boneMatrices || uint32_t(b) >= skin.boneMatrixCount)) {
                *whyNot = "a model's bone index lies beyond the skeleton";
                return false;
            }
            // fillVertices looks up the bone map for every vertex without a range check of its
            // own; this one stands in for it.
            if (withSkin && srcHasComponent(d, kComponentBlendIndices) && !boneMapCovers(g)) {
                *whyNot = "blend indices lie beyond the bone map";
                return false;
            }
        }
    }
    plan->models = models;
    // With a null boneIndexes the list stays empty, and buildGeometry turns an empty list back
    // into null.
    if (boneIndexes)
        plan->boneIndexes.assign(boneIndexes, boneIndexes + models.size());
    // Copies the view, not the matrices or the skeleton; both must stay alive and in place until
    // the geometry is built.
    plan->skin = skin;
    plan->withSkin = withSkin;
    return true;
}

// Sorts the four weights in descending order and moves each bone index along with its weight.
// Weights 0.2, 0.5, 0.5, 0.1 are taken in the order 1, 2, 0, 3 and become 0.5, 0.5, 0.2, 0.1. If
// the first two are equal, the second one goes first.
void sortSkinWeights(float weights[4], uint8_t indices[4])
{
    int order[4];
    int n = 0;
    if (weights[0] > weights[1]) {
        order[0] = 0;
        order[1] = 1;
    } else {
        order[0] = 1;
        order[1] = 0;
    }
    n = 2;
    // Insertion into the sorted part: a weight moves forward only past strictly smaller ones, so
    // slots 2 and 3 stay behind the equal weights placed before them.
    for (int p = 2; p < 4; ++p) {
        int pos = n;
        while (pos > 0 && weights[p] > weights[order[pos - 1]])
            --pos;
        for (int k = n; k > pos; --k)
            order[k] = order[k - 1];
        order[pos] = p;
        ++n;
    }
    // The sorted values go through temporaries, because writing straight into the inputs would
    // overwrite entries that are still to be read.
    float w[4];
    uint8_t ix[4];
    for (int k = 0; k < 4; ++k) {
        w[k] = weights[order[k]];
        ix[k] = indices[order[k]];
    }
    std::memcpy(weights, w, sizeof(w));
    std::memcpy(indices, ix, sizeof(ix));
}

namespace {

// The flags decide which per-vertex arrays the geometry is asked to have. One set of texture
// coordinates sets the single-texture flag; two or more set both flags.
uint32_t geometryFormat(const GeometrySurvey& sv)
{
    uint32_t format = kGeometryModulateMaterialColour;
    if (sv.anyPosition)
        format |= kGeometryPositions;
    if (sv.anyNormal)
        format |= kGeometryNormals;
    if (sv.anyColour)
        format |= kGeometryPrelit;
    if (sv.uvSets == 1)
        format |= kGeometryTextured;
    else if (sv.uvSets >= 2)
        format |= kGeometryTextured | kGeometryTextured2;
    return format;
}

// Sizes every array of the geometry from the survey (the totals fit 32 bits: the output budget bounds them).
void allocateGeometry(const GeometrySurvey& sv, bool withSkin, const SkinSource& skin, bool withBreakable,
                      DffGeometry* geometry)
{
    *geometry = makeGeometry(int32_t(sv.totalIndices / 3), int32_t(sv.totalVertices), geometryFormat(sv), sv.uvSets,
                             0, 0, 0, 0);
    DffMeshSplit& split = geometry->meshSplit;
    split.present = 1;
    split.flags = 0;
    split.totalIndices = uint32_t(sv.totalIndices);
    split.meshes.resize(sv.meshCount);
    if (withSkin) {
        DffSkin& sk = geometry->skin;
        sk = DffSkin();
        sk.present = 1;
        sk.maxWeightsPerVertex = 4;
        sk.numBones = uint8_t(skin.skeleton->boneCount & 0xFF);
        // Everything starts at zero, so a vertex whose source has no weights and that follows no
        // single bone keeps four zero weights.
        sk.inverseBoneMatrices.assign(size_t(sk.numBones) * 16, 0.0f);
        sk.boneIndices.assign(size_t(sv.totalVertices) * 4, 0);
        sk.weights.assign(size_t(sv.totalVertices) * 4, 0.0f);
    }
    if (withBreakable)
        geometry->breakable =
            makeBreakable(uint32_t(sv.totalVertices), uint32_t(sv.totalIndices / 3), uint32_t(sv.meshCount));
}

// Where the fill of one source geometry writes: mesh k, vertices from base, triangles from tri.
struct FillCursor {
    // Moved on in two places: fillTriangles advances tri, while buildGeometry advances k and base
    // after the vertices are filled, because both fills of a geometry need the same base.
    uint32_t k = 0, base = 0, tri = 0;
};

// Mesh k's indices and the geometry's triangles (and breakable triangles) of source geometry g with material s,
// in one pass over the source indices.
void fillTriangles(const SrcGeometry& g, uint32_t s, bool withBreakable, FillCursor* at, DffGeometry* geometry)
{
    DffMesh& mesh = geometry->meshSplit.meshes[at->k];
    mesh.materialIndex = s;
    mesh.indices.resize(g.indexCount);
    uint32_t* indices = mesh.indices.data();
    // Source indices count from the geometry's own first vertex; adding base turns them into
    // indices of the merged arrays. With base 100, the source triangle 0, 1, 2 becomes 100, 101,
    // 102.
    const uint32_t base = at->base;
    // Rounded down per geometry, so the sum never exceeds the allocated total divided by three.
    // Geometries of 8 and 7 indices fill 2 + 2 triangles, while 15 / 3 = 5 are allocated.
    const uint32_t triangles = g.indexCount / 3;
    DffTriangle* out = geometry->triangles.data() + at->tri;
    DffBreakable& br = geometry->breakable;
    const bool breakable = withBreakable && !br.triangles.empty();
    uint16_t* brTriangles = breakable ? br.triangles.data() + size_t(at->tri) * 3 : nullptr;
    uint16_t* brMaterials = breakable ? br.triangleMaterials.data() + at->tri : nullptr;
    // Breakable triangles refer to the mesh number, not to material s, because
    // fillBreakableMaterial stores one colour and one name entry per mesh.
    const uint16_t k = uint16_t(at->k);
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t j0 = srcIndex(g, 3 * t) + base, j1 = srcIndex(g, 3 * t + 1) + base,
                       j2 = srcIndex(g, 3 * t + 2) + base;
        indices[3 * t] = j0;
        indices[3 * t + 1] = j1;
        indices[3 * t + 2] = j2;
        const uint16_t i0 = uint16_t(j0), i1 = uint16_t(j1), i2 = uint16_t(j2);
        out[t].a = i0;
        out[t].b = i1;
        out[t].c = i2;
        out[t].materialIndex = uint16_t(s);
        if (breakable) {
            brTriangles[size_t(t) * 3] = i0;
            brTriangles[size_t(t) * 3 + 1] = i1;
            brTriangles[size_t(t) * 3 + 2] = i2;
            brMaterials[t] = k;
        }
    }
    // Indices left over after the last whole triangle go into the mesh alone: with 8 indices,
    // numbers 6 and 7 are copied here and form no triangle.
    for (uint32_t i = triangles * 3; i < g.indexCount; ++i)
        indices[i] = srcIndex(g, i) + base;
    at->tri += triangles;
}

// The breakable data of mesh k: its colour and the texture name of material s, cut into two 31-character halves.
void fillBreakableMaterial(uint32_t k, uint32_t s, float broken, DffGeometry* geometry)
{
    // All three colour components get the same value. Meshes that share a material each receive
    // their own copy of its data.
    DffBreakable& br = geometry->breakable;
    for (int c = 0; c < 3; ++c)
        br.materialColours[k * 3 + c] = broken;
    // Needs s to be a valid material number, which buildGeometry arranges by turning larger values
    // into 0; the material list must therefore not be empty.
    const DffMaterial& mat = geometry->materials.materials[s];
    const std::string& name = mat.texture.name.text;
    if (mat.isTextured && !name.empty()) {
        size_t len = name.size();
        // Slots are 32 bytes apart and at most 31 are written, so a name never reaches the next
        // slot. A name of 40 characters puts 31 here and the other 9 into the mask names; anything
        // beyond 62 is dropped.
        std::memcpy(br.textureNames.data() + k * 32, name.data(), len < 31 ? len : 31);
        if (len > 31) {
            size_t rest = len - 31;
            std::memcpy(br.maskNames.data() + k * 32, name.data() + 31, rest < 31 ? rest : 31);
        }
    }
}

// What the vertex fill of one model needs besides the geometry.
struct VertexFill {
    const SrcModel* model;
    int32_t bone;       // bone the model is attached to, -1 for none
    Matrix4 boneMatrix; // that bone's model-space matrix (zero when it has none)
    bool withSkin;
    uint32_t uvSets;
};

// Vertices of source geometry g from vertex base on: positions (moved by the model's bone), skin weights and
// indices, normals, colours and texture coordinates. What each vertex gets is decided once per geometry: a
// destination is null when the vertex writes nothing there.
void fillVertices(const SrcGeometry& g, const VertexFill& f, uint32_t base, DffGeometry* geometry)
{
    const SrcVertexDeclaration& d = g.declaration;
    const bool hasPos = srcHasComponent(d, kComponentPosition), hasNrm = srcHasComponent(d, kComponentNormal),
               hasCol = srcHasComponent(d, kComponentColour0), hasW = srcHasComponent(d, kComponentBlendWeights),
               hasIx = srcHasComponent(d, kComponentBlendIndices);
    const uint32_t posOff = srcComponentOffset(d, kComponentPosition), nrmOff = srcComponentOffset(d, kComponentNormal),
                   colOff = srcComponentOffset(d, kComponentColour0), wOff = srcComponentOffset(d, kComponentBlendWeights),
                   ixOff = srcComponentOffset(d, kComponentBlendIndices);
    std::vector<float>& positionArray = geometry->morphTargets[0].vertices;
    std::vector<float>& normalArray = geometry->morphTargets[0].normals;
    DffSkin& sk = geometry->skin;
    const int32_t b = f.bone;
    const bool withSkin = f.withSkin;
    // The source must have the component and the output must have the array; otherwise the pointer
    // is null and the vertex loop skips it, leaving the allocated values as they are.
    float* const positions = hasPos && !positionArray.empty() ? positionArray.data() + size_t(base) * 3 : nullptr;
    float* const weights = withSkin && hasW && !sk.weights.empty() ? sk.weights.data() + size_t(base) * 4 : nullptr;
    uint8_t* const boneIndices =
        withSkin && hasIx && !sk.boneIndices.empty() ? sk.boneIndices.data() + size_t(base) * 4 : nullptr;
    float* const normals = hasNrm && !normalArray.empty() ? normalArray.data() + size_t(base) * 3 : nullptr;
    uint8_t* const colours =
        hasCol && !geometry->colours.empty() ? geometry->colours.data() + size_t(base) * 4 : nullptr;
    // A model without skin of its own attached to a bone follows that bone alone.
    const bool rigid = withSkin && !f.model->hasSkin && b != -1 && !sk.weights.empty();
    // Both arrays exist here, since allocateGeometry sizes weights and bone indices together.
    float* const rigidWeights = rigid ? sk.weights.data() + size_t(base) * 4 : nullptr;
    uint8_t* const rigidIndices = rigid ? sk.boneIndices.data() + size_t(base) * 4 : nullptr;
    struct UvCopy {
        uint32_t offset;
        float* out;
    } uvs[kTexCoord7 - kComponentTexCoord0 + 1];
    uint32_t uvCount = 0;
    for (uint32_t n = kComponentTexCoord0; n <= kTexCoord7; ++n) {
        uint32_t set = n - kComponentTexCoord0;
        // Gathers only the sets that will really be copied, so the vertex loop runs over uvCount
        // entries without testing the declaration again.
        if (srcHasComponent(d, n) && set < f.uvSets && !geometry->texCoords[set].empty())
            uvs[uvCount++] = UvCopy{srcComponentOffset(d, n), geometry->texCoords[set].data() + size_t(base) * 2};
    }

    for (uint32_t j = 0; j < g.vertexCount; ++j) {
        const uint8_t* src = srcVertex(g, j);
        if (positions) {
            float p[3] = {loadLeF32(src + posOff), loadLeF32(src + posOff + 4), loadLeF32(src + posOff + 8)};
            if (b != -1)
                transformPoint(f.boneMatrix, p, p);
            std::memcpy(positions + size_t(j) * 3, p, 12);
        }
        // Weights are stored as bytes, and dividing by 255 maps them to 0 to 1: byte 51 becomes
        // 0.2 and byte 255 becomes 1.
        if (weights)
            for (int c = 0; c < 4; ++c)
                weights[size_t(j) * 4 + c] = float(src[wOff + c]) / 255.0f;
        // The source index selects an entry of this geometry's bone map, and that entry is the
        // bone number stored. Different geometries can therefore use the same source index for
        // different bones.
        if (boneIndices)
            for (int c = 0; c < 4; ++c)
                boneIndices[size_t(j) * 4 + c] = uint8_t(srcBoneMapEntry(g, src[ixOff + c]) & 0xFF);
        if (normals)
            loadLeF32s(src + nrmOff, normals + size_t(j) * 3, 3);
        if (colours)
            std::memcpy(colours + size_t(j) * 4, src + colOff, 4);
        for (uint32_t u = 0; u < uvCount; ++u)
            loadLeF32s(src + uvs[u].offset, uvs[u].out + size_t(j) * 2, 2);
        // Runs after the weight and index copies above, so that full weight on the model's bone
        // replaces whatever the source vertex held.
        if (rigid) {
            float w1[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            uint8_t i1[4] = {uint8_t(b), 0, 0, 0};
            std::memcpy(rigidWeights + size_t(j) * 4, w1, sizeof(w1));
            std::memcpy(rigidIndices + size_t(j) * 4, i1, sizeof(i1));
        }
    }
}

// Inverse bind matrices, weights sorted per vertex, and the used-bone list of the filled skin.
void finishSkin(const SkinSource& skin, uint64_t totalVertices, DffSkin* sk)
{
    // Loads only as many matrices as the output skin has room for.
    if (sk->numBones && skin.skeleton->inverseBindMatrices)
        loadLeF32s(skin.skeleton->inverseBindMatrices, sk->inverseBoneMatrices.data(), size_t(sk->numBones) * 16);
    // Sorts weights and bone indices in step, one vertex at a time. This needs the completed
    // arrays, hence a pass of its own after the fill.
    for (uint64_t v = 0; v < totalVertices && !sk->weights.empty(); ++v)
        sortSkinWeights(sk->weights.data() + size_t(v) * 4, sk->boneIndices.data() + size_t(v) * 4);
    computeSkinUsedBones(sk, uint32_t(totalVertices), uint8_t(skin.skeleton->boneCount & 0xFF));
}

} // namespace

// Expects a plan that planGeometry has accepted, and replaces whatever geometry held before.
// Returns true on every path.
bool buildGeometry(const GeometryPlan& plan, const SrcShaderGroup& shaderGroup, DffGeometry* geometry,
                   bool withBreakable, const Settings& settings)
{
    const std::vector<const SrcModel*>& models = plan.models;
    const int32_t* boneIndexes = plan.boneIndexes.empty() ? nullptr : plan.boneIndexes.data();
    const SkinSource& skin = plan.skin;
    // The survey runs over the plan's own models, so the sizes allocated from it match what the
    // loops below write.
    const GeometrySurvey sv = surveyGeometry(models);
    const bool withSkin = plan.withSkin;
    allocateGeometry(sv, withSkin, skin, withBreakable, geometry);
    // Must follow the allocation, which replaces the whole geometry, and precede the fill, which
    // needs the material count and the texture names.
    buildMaterials(shaderGroup, settings, geometry);
    const uint32_t numMaterials = uint32_t(geometry->materials.materials.size());

    FillCursor at;
    for (size_t mi = 0; mi < models.size(); ++mi) {
        const SrcModel& model = *models[mi];
        if (!model.geometriesPresent)
            continue;
        VertexFill fill{&model, boneOf(boneIndexes, mi), Matrix4{}, withSkin, sv.uvSets};
        // For an accepted plan this condition can fail on an attached model only if none of its
        // geometries has positions to fill, so the zero matrix is never applied to a vertex.
        if (fill.bone != -1 && skin.boneMatrices && uint32_t(fill.bone) < skin.boneMatrixCount)
            fill.boneMatrix = skin.boneMatrices[fill.bone];
        for (size_t gi = 0; gi < model.geometries.size(); ++gi) {
            const SrcGeometry& g = model.geometries[gi];
            // A geometry without an entry in the shader mapping uses material 0.
            uint32_t s = gi < model.shaderMapping.size() ? model.shaderMapping[gi] : 0;
            // A mapping at or beyond the material list names material 0.
            if (s >= numMaterials)
                s = 0;
            fillTriangles(g, s, withBreakable, &at, geometry);
            if (withBreakable && !geometry->breakable.materialColours.empty())
                fillBreakableMaterial(at.k, s, settings.fBrokenLighting, geometry);
            // Without vertices or a declaration only the indices and the mesh are written; any
            // vertices it counts keep their allocated values.
            if (g.vertexCount && g.hasDeclaration)
                fillVertices(g, fill, at.base, geometry);
            ++at.k;
            // Advances even when the vertex fill was skipped, because the survey counted those
            // vertices too. After geometries of 100 and 50 vertices the third one starts at 150.
            at.base += g.vertexCount;
        }
    }
    if (withSkin)
        finishSkin(skin, sv.totalVertices, &geometry->skin);
    return true;
}
