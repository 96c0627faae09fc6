#include "collision/col_mesh_builder.h"

#include <cstddef>

namespace {

// Material of a geometry: the primary texture first, then each further texture while the result is 0.
uint32_t geometryMaterial(const ColMaterialRules& rules, const ColSourceGeometry& g)
{
    uint32_t material =
        findColMaterial(rules, g.shaderHash, g.hasPrimaryTexture ? g.primaryTexture.c_str() : nullptr);
    for (size_t i = 0; material == 0 && i < g.furtherTextures.size(); ++i)
        material = findColMaterial(rules, g.shaderHash, g.furtherTextures[i].c_str());
    return material;
}

} // namespace

int16_t toFixedCoordinate(float value, bool* clamped)
{
    float v = value * kColUnitsToFixed;
    // Only NaN differs from itself. It must be caught here because it would pass both range
    // checks, and converting it to an integer is undefined.
    if (v != v) {
        *clamped = true;
        return 0;
    }
    // Truncation toward zero keeps values in (-32769, 32768) inside the int16 range.
    if (v >= 32768.0f) {
        *clamped = true;
        return 32767;
    }
    if (v <= -32769.0f) {
        *clamped = true;
        return -32768;
    }
    // For example, 1.5 becomes 192, while 255.999 becomes about 32767.87 and then 32767 without
    // counting as clamped.
    return int16_t(int32_t(v));
}

namespace {

// Fills vertices and faces (sized for every geometry) from the models, returns the clamped vertex count and
// shrinks both arrays to what was written. Index is the face's index type; the sums cannot wrap as the caller
// bounds the vertex count.
template <class Face>
uint32_t fillCollisionMesh(const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices,
                           uint32_t boneMatrixCount, const Settings& settings, const ColMaterialRules& rules,
                           std::vector<ColVertex>* vertices, std::vector<Face>* faces)
{
    using Index = decltype(Face::a);
    const float scale = settings.fScaleMultiplier;
    const uint8_t light = settings.iCollisionModelLighting;
    uint32_t base = 0;
    size_t facesWritten = 0;
    size_t verticesWritten = 0;
    uint32_t clamped = 0;
    for (const ColSourceModel& m : models) {
        const Matrix4* bone = nullptr;
        if (m.boneIndex >= 0 && boneMatrices && uint32_t(m.boneIndex) < boneMatrixCount)
            bone = &boneMatrices[m.boneIndex];
        for (const ColSourceGeometry& g : m.geometries) {
            if (isCollisionSkipped(rules, g.shaderHash, g.hasPrimaryTexture ? g.primaryTexture.c_str() : nullptr))
                continue;
            const uint8_t material = uint8_t(geometryMaterial(rules, g) & 0xFFu);

            // The first two indices are exchanged: the winding is reversed relative to the source.
            size_t triangles = g.indices.size() / 3;
            for (size_t t = 0; t < triangles; ++t) {
                uint32_t i0 = g.indices[3 * t], i1 = g.indices[3 * t + 1], i2 = g.indices[3 * t + 2];
                if (i0 >= g.vertexCount || i1 >= g.vertexCount || i2 >= g.vertexCount)
                    continue; // the reading layer rejects these; never name a vertex of another geometry
                Face& f = (*faces)[facesWritten++];
                f.a = Index(i1 + base);
                f.b = Index(i0 + base);
                f.c = Index(i2 + base);
                f.material = material;
                f.light = light;
            }

            for (uint32_t k = 0; k < g.vertexCount; ++k) {
                ColVertex& out = (*vertices)[verticesWritten + k];
                if (!g.hasPositions || size_t(k) * 3 + 2 >= g.positions.size())
                    continue; // stays (0, 0, 0)
                float p[3] = {g.positions[3 * size_t(k)], g.positions[3 * size_t(k) + 1],
                              g.positions[3 * size_t(k) + 2]};
                if (bone)
                    transformPoint(*bone, p, p);
                bool outside = false;
                out.x = toFixedCoordinate(p[0] * scale, &outside);
                out.y = toFixedCoordinate(p[1] * scale, &outside);
                out.z = toFixedCoordinate(p[2] * scale, &outside);
                if (outside)
                    ++clamped;
            }
            base += g.vertexCount;
            verticesWritten += g.vertexCount;
        }
    }
    vertices->resize(verticesWritten);
    faces->resize(facesWritten);
    return clamped;
}

// Total indices of the models, skipped geometries included.
uint64_t sourceIndices(const std::vector<ColSourceModel>& models)
{
    uint64_t total = 0;
    for (const ColSourceModel& m : models)
        for (const ColSourceGeometry& g : m.geometries)
            total += g.indices.size();
    return total;
}

} // namespace

uint64_t collisionSourceVertices(const std::vector<ColSourceModel>& models)
{
    // In 64 bits so nothing wraps.
    uint64_t total = 0;
    for (const ColSourceModel& m : models)
        for (const ColSourceGeometry& g : m.geometries)
            total += g.vertexCount;
    return total;
}

bool buildCollisionMesh(const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices,
                        uint32_t boneMatrixCount, const Settings& settings, const ColMaterialRules& rules,
                        ColModel* model, uint32_t* clampedCoordinates)
{
    // Totals over every geometry, skipped ones included.
    const uint64_t totalVertices = collisionSourceVertices(models);
    if (totalVertices > kColVertexLimit)
        return false;

    uint64_t totalFaces = sourceIndices(models) / 3;
    if (totalFaces != 0)
        model->flags |= kColFlagHasFaces;
    model->vertices.assign(size_t(totalVertices), ColVertex{0, 0, 0});
    model->faces.assign(size_t(totalFaces), ColFace{0, 0, 0, 0, 0});
    uint32_t clamped =
        fillCollisionMesh(models, boneMatrices, boneMatrixCount, settings, rules, &model->vertices, &model->faces);
    if (clampedCoordinates)
        *clampedCoordinates = clamped;
    return true;
}

bool buildWideCollisionMesh(const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices,
                            uint32_t boneMatrixCount, const Settings& settings, const ColMaterialRules& rules,
                            uint64_t maxVertices, ColWideMesh* mesh)
{
    *mesh = ColWideMesh();
    // The vertices that will be written, and room for every face the source names.
    uint64_t keptVertices = 0;
    for (const ColSourceModel& m : models)
        for (const ColSourceGeometry& g : m.geometries)
            if (!isCollisionSkipped(rules, g.shaderHash, g.hasPrimaryTexture ? g.primaryTexture.c_str() : nullptr))
                keptVertices += g.vertexCount;
    if (keptVertices > maxVertices)
        return false;

    uint64_t totalFaces = sourceIndices(models) / 3;
    if (totalFaces != 0)
        mesh->flags |= kColFlagHasFaces;
    mesh->vertices.assign(size_t(keptVertices), ColVertex{0, 0, 0});
    mesh->faces.assign(size_t(totalFaces), ColWideFace{0, 0, 0, 0, 0});
    mesh->clampedVertices =
        fillCollisionMesh(models, boneMatrices, boneMatrixCount, settings, rules, &mesh->vertices, &mesh->faces);
    return true;
}
