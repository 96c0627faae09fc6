#include "model/output_bounds.h"

#include "collision/col_generate.h"
#include "model/fragment.h"
#include "model/geometry_builder.h"
#include "model/materials.h"
#include "rwstream/chunk_bounds.h"

#include <algorithm>
#include <cstring>

namespace {

// Bone frames are named by at most 23 characters of the bone's name, or "bone_<n>".
constexpr uint64_t kBoneNameChars = 23;
// A skin's bone indices are bytes: at most this many bones can receive triangles in the vehicle export.
constexpr uint64_t kVehicleParts = 256;

// Characters of a texture name as a material writes it: at most 31, or 63 with bExtendTextureName.
uint64_t writtenNameLength(const char* name, const Settings& settings)
{
    const size_t limit = settings.bExtendTextureName ? 63 : 31;
    return name ? uint64_t(strnlen(name, limit)) : 0;
}

// The material chunks of a shader group, the largest one without its normal map (the vehicle export's), and
// whether any material is normal-mapped (which keeps the normals).
struct MaterialBounds {
    uint64_t count = 0, bytes = 0, largestPlain = 0;
    bool normalMapped = false;
};

MaterialBounds materialBounds(const SrcShaderGroup& group, const Settings& settings)
{
    MaterialBounds m;
    const size_t shaders = group.present ? group.shaders.size() : 0;
    if (shaders == 0) {
        m.count = 1;
        m.bytes = m.largestPlain = materialBound(false, 0, false, 0);
        return m;
    }
    m.count = shaders;
    for (const SrcShader& shader : group.shaders) {
        const ShaderTextures t = findShaderTextures(shader);
        const uint64_t diffuse = writtenNameLength(t.diffuse, settings);
        const bool normalMapped = settings.bExportNormalMap && t.normalMap;
        m.normalMapped |= normalMapped;
        m.bytes += materialBound(t.diffuse != nullptr, diffuse, normalMapped,
                                 normalMapped ? writtenNameLength(t.normalMap, settings) : 0);
        m.largestPlain = std::max(m.largestPlain, materialBound(t.diffuse != nullptr, diffuse, false, 0));
    }
    return m;
}

// UV sets the finished geometry keeps of n: iFirstUVChannel >= 0 leaves one, or two with iSecondUVChannel >= 0.
uint32_t keptUvSets(uint32_t n, const Settings& settings)
{
    if (settings.iFirstUVChannel < 0)
        return n;
    return std::min(n, settings.iSecondUVChannel < 0 ? 1u : 2u);
}

// The shape of the one merged geometry: the streams its sources have that the settings keep (normals without
// bExportNormals only on a normal-mapped geometry, source colours only with bExportVertexColors), day and night
// colours as given.
GeometryShape mergedShape(const GeometrySurvey& sv, const MaterialBounds& materials, bool day, bool night,
                          const Settings& settings)
{
    GeometryShape s;
    s.vertices = sv.totalVertices;
    s.triangles = sv.totalIndices / 3;
    s.uvSets = keptUvSets(sv.uvSets, settings);
    s.positions = sv.anyPosition;
    s.normals = sv.anyNormal && (settings.bExportNormals || materials.normalMapped);
    s.prelit = (sv.anyColour && settings.bExportVertexColors) || day || night;
    s.extraColours = night;
    s.materials = materials.count;
    s.materialBytes = materials.bytes;
    s.meshSplit = true;
    s.meshes = sv.meshCount;
    s.meshIndices = sv.totalIndices;
    return s;
}

// Characters of bone c's frame name: at most 23 of the bone's name, or "bone_<c>".
uint64_t boneNameLength(const SrcBone& bone, uint64_t c)
{
    if (bone.name)
        return strnlen(bone.name, kBoneNameChars);
    uint64_t digits = 1;
    for (; c >= 10; c /= 10)
        ++digits;
    return 5 + digits;
}

// The frames of bone frames, named as bones are, with a hierarchy chunk each (the first listing every node), or
// without hierarchies as the vehicle export copies them.
uint64_t boneFramesBound(const SrcSkeleton& skeleton, bool hierarchy)
{
    const uint64_t n = skeleton.boneCount;
    uint64_t bytes = 0;
    for (uint64_t c = 0; c < n; ++c) {
        const uint64_t name = c < skeleton.bones.size() ? boneNameLength(skeleton.bones[c], c) : kBoneNameChars;
        bytes += frameBound(true, name, hierarchy, c == 0 && hierarchy ? n : 0);
    }
    return bytes;
}

// The frames of a model clump: the root and one frame per bone of the exported skeleton, or one frame with the
// model's name.
uint64_t modelFramesBound(const SrcSkeleton* exported, uint64_t modelNameLength)
{
    return exported ? frameBound(false, 0, false, 0) + boneFramesBound(*exported, true)
                    : frameBound(true, modelNameLength, false, 0);
}

// A clump of one atomic and one geometry of shape.
uint64_t oneGeometryClumpBound(uint64_t frames, const GeometryShape& shape)
{
    return clumpBound(frameListBound(frames), geometryListBound(geometryBound(shape)), 1);
}

// The vehicle clump of a merged geometry of shape: one frame per bone, and per used bone a geometry of the
// triangles whose first corner it holds, with each corner's vertex copied at most once per triangle. Every used
// part holds at least one triangle, and each of its meshes and materials at least one of its triangles.
uint64_t vehicleClumpBound(const GeometryShape& merged, uint64_t sourceMeshes, const SrcSkeleton& skeleton,
                           const MaterialBounds& materials)
{
    const uint64_t triangles = merged.meshIndices / 3;
    const uint64_t parts = std::min({kVehicleParts, uint64_t(skeleton.boneCount), triangles});
    const uint64_t frames = boneFramesBound(skeleton, false);
    if (parts == 0)
        return clumpBound(frameListBound(frames), geometryListBound(0), 0);
    GeometryShape each;
    each.uvSets = merged.uvSets;
    each.positions = merged.positions;
    each.normals = merged.normals;
    each.prelit = merged.prelit;
    each.meshSplit = true;
    // Every count of the shape's bound is summed over the parts; the fixed share counts once per part.
    GeometryShape all = each;
    all.vertices = 3 * triangles;
    all.triangles = triangles;
    all.meshIndices = 3 * triangles;
    all.meshes = std::min(parts * sourceMeshes, triangles);
    all.materials = all.meshes;
    all.materialBytes = all.meshes * materials.largestPlain;
    const uint64_t geometries = geometryBound(all) + (parts - 1) * geometryBound(each);
    return clumpBound(frameListBound(frames), geometryListBound(geometries), parts);
}

} // namespace

uint64_t drawableClumpBound(const SrcDrawable& d, const GeometryPlan& geometry, const Settings& settings,
                            uint64_t modelNameLength)
{
    const GeometrySurvey sv = surveyGeometry(geometry.models);
    GeometryShape shape = mergedShape(sv, materialBounds(d.shaderGroup, settings), settings.bGenerateDayPrelight,
                                      settings.bGenerateNightPrelight, settings);
    shape.skin = geometry.withSkin;
    shape.skinBones = geometry.withSkin ? geometry.skin.skeleton->boneCount & 0xFFu : 0;
    shape.effects = d.lights.size();
    const SrcSkeleton* exported = geometry.skin.hasSkeleton ? &d.skeleton : nullptr;
    return oneGeometryClumpBound(modelFramesBound(exported, modelNameLength), shape);
}

uint64_t collisionModelsBound(const std::vector<const SrcModel*>& models, const Settings& settings)
{
    uint64_t vertices = 0, indices = 0;
    for (const SrcModel* m : models)
        for (const SrcGeometry& g : m->geometries) {
            vertices += g.vertexCount;
            indices += g.indexCount;
        }
    return collisionFileBound(vertices, indices, settings);
}

uint64_t emptyFragmentClumpBound(uint64_t modelNameLength)
{
    return clumpBound(frameListBound(frameBound(true, modelNameLength, false, 0)), geometryListBound(0), 0);
}

uint64_t fragmentClumpBound(const SrcFragment& fragment, const FragmentPlan& plan, const Settings& settings,
                            uint64_t modelNameLength)
{
    const GeometrySurvey sv = surveyGeometry(plan.geometry.models);
    const MaterialBounds materials = materialBounds(fragment.drawable.shaderGroup, settings);
    GeometryShape shape = mergedShape(sv, materials, settings.bGenerateDPForDynamicObjects,
                                      settings.bGenerateNPForDynamicObjects, settings);
    shape.skin = plan.geometry.withSkin;
    shape.skinBones = plan.geometry.withSkin ? plan.skeleton->boneCount & 0xFFu : 0;
    shape.effects = fragment.lights.size();
    if (settings.bGenerateBreakableModel) {
        shape.breakable = true;
        shape.breakableVertices = sv.totalVertices;
        shape.breakableTriangles = sv.totalIndices / 3;
        shape.breakableMaterials = sv.meshCount;
    }
    const SrcSkeleton* exported = plan.hasSkeleton ? plan.skeleton : nullptr;
    uint64_t bound = oneGeometryClumpBound(modelFramesBound(exported, modelNameLength), shape);
    if (settings.bExportAsVehicle && exported)
        bound = std::max(bound, vehicleClumpBound(shape, sv.meshCount, *exported, materials));
    return bound;
}
