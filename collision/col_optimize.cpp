#include "collision/col_optimize.h"

#include "collision/col_aabb_tree.h"
#include "common/vecmath.h"

#include <cstddef>

namespace {

const uint32_t kEmpty = 0xFFFFFFFFu;
// Face groups are built only for models with more than this many faces.
const size_t kMinGroupedFaces = 80;

uint64_t packPosition(const ColVertex& v)
{
    return uint64_t(uint16_t(v.x)) | (uint64_t(uint16_t(v.y)) << 16) | (uint64_t(uint16_t(v.z)) << 32);
}

uint64_t mix64(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

uint64_t hashTriple(const uint64_t k[3])
{
    return mix64(k[0] * 0x9E3779B97F4A7C15ull + k[1] * 0xBF58476D1CE4E5B9ull + k[2] * 0x94D049BB133111EBull);
}

// Smallest power of two not below twice count (at least 16), so the tables stay at most half full.
size_t tableSize(size_t count)
{
    size_t n = 16;
    while (n < count * 2)
        n *= 2;
    return n;
}

void sort3(uint64_t k[3])
{
    uint64_t t;
    if (k[0] > k[1]) {
        t = k[0];
        k[0] = k[1];
        k[1] = t;
    }
    if (k[1] > k[2]) {
        t = k[1];
        k[1] = k[2];
        k[2] = t;
    }
    if (k[0] > k[1]) {
        t = k[0];
        k[0] = k[1];
        k[1] = t;
    }
}

// The welding's hash tables and keys, kept by each thread from one model to the next so that their memory is
// allocated once rather than per model. Nothing of one model's contents is read by the next.
struct WeldTables {
    std::vector<uint64_t> vertexKeys;
    std::vector<uint32_t> vertexTable;
    std::vector<uint64_t> faceKeys;
    std::vector<uint32_t> faceTable;
};

thread_local WeldTables tWeldTables;

} // namespace

void weldBoxStart(const ColModel& model, int16_t lo[3], int16_t hi[3])
{
    ColVertex start{0, 0, 0};
    if (!model.faces.empty() && model.faces[0].a < model.vertices.size())
        start = model.vertices[model.faces[0].a];
    lo[0] = hi[0] = start.x;
    lo[1] = hi[1] = start.y;
    lo[2] = hi[2] = start.z;
}

void finishWeldedMesh(ColModel* model, std::vector<ColVertex>* vertices, std::vector<ColFace>* faces,
                      const int16_t lo[3], const int16_t hi[3], const Settings& settings)
{
    for (int i = 0; i < 3; ++i) {
        model->boundsMin[i] = float(lo[i]) * kColFixedToUnits;
        model->boundsMax[i] = float(hi[i]) * kColFixedToUnits;
    }
    sphereFromBox(model->boundsMin, model->boundsMax, model->boundsCentre, &model->boundsRadius);

    model->vertices.swap(*vertices);
    model->faces.swap(*faces);
    std::vector<ColVertex>().swap(*vertices);
    std::vector<ColFace>().swap(*faces);

    // The file holds a 16-bit face count: cut before grouping so no group names an unwritten face.
    limitColFaces(model, settings.bSkipLargeCol);

    if (settings.bGenerateCollisionAABBTree && model->faces.size() > kMinGroupedFaces)
        buildFaceGroups(model);
}

void optimizeCollisionMesh(ColModel* model, const Settings& settings)
{
    if (model->faces.empty())
        return;
    const size_t faceCount = model->faces.size();
    const size_t vertexCount = model->vertices.size();
    const ColVertex* oldVertices = model->vertices.data();

    int16_t lo[3], hi[3];
    weldBoxStart(*model, lo, hi);

    std::vector<ColFace> faces;
    std::vector<ColVertex> vertices;
    faces.reserve(faceCount);
    vertices.reserve(vertexCount);

    // Vertex table: packed position -> new vertex index; face table: sorted position triple -> kept face.
    WeldTables& tables = tWeldTables;
    std::vector<uint64_t>& vertexKeys = tables.vertexKeys;
    vertexKeys.clear();
    vertexKeys.reserve(vertexCount);
    std::vector<uint32_t>& vertexTable = tables.vertexTable;
    vertexTable.assign(tableSize(vertexCount), kEmpty);
    const size_t vertexMask = vertexTable.size() - 1;
    std::vector<uint64_t>& faceKeys = tables.faceKeys;
    faceKeys.clear();
    faceKeys.reserve(faceCount * 3);
    std::vector<uint32_t>& faceTable = tables.faceTable;
    faceTable.assign(tableSize(faceCount), kEmpty);
    const size_t faceMask = faceTable.size() - 1;

    for (size_t i = 0; i < faceCount; ++i) {
        const ColFace& f = model->faces[i];
        if (f.a == f.b || f.b == f.c || f.a == f.c)
            continue;
        if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount)
            continue;
        const uint16_t idx[3] = {f.a, f.b, f.c};
        uint64_t key[3] = {packPosition(oldVertices[f.a]), packPosition(oldVertices[f.b]),
                           packPosition(oldVertices[f.c])};
        if (key[0] == key[1] || key[1] == key[2] || key[0] == key[2])
            continue;

        uint64_t sorted[3] = {key[0], key[1], key[2]};
        sort3(sorted);
        size_t bucket = size_t(hashTriple(sorted)) & faceMask;
        bool repeated = false;
        for (size_t probe = 1; faceTable[bucket] != kEmpty; ++probe) {
            const uint64_t* kept = &faceKeys[size_t(faceTable[bucket]) * 3];
            if (kept[0] == sorted[0] && kept[1] == sorted[1] && kept[2] == sorted[2]) {
                repeated = true;
                break;
            }
            bucket = (bucket + probe) & faceMask;
        }
        if (repeated)
            continue;
        faceTable[bucket] = uint32_t(faces.size());
        faceKeys.insert(faceKeys.end(), sorted, sorted + 3);

        ColFace out = f;
        uint16_t* outIndex[3] = {&out.a, &out.b, &out.c};
        for (int k = 0; k < 3; ++k) {
            size_t vb = size_t(mix64(key[k])) & vertexMask;
            for (size_t probe = 1; vertexTable[vb] != kEmpty; ++probe) {
                if (vertexKeys[vertexTable[vb]] == key[k])
                    break;
                vb = (vb + probe) & vertexMask;
            }
            if (vertexTable[vb] == kEmpty) {
                const ColVertex& p = oldVertices[idx[k]];
                vertexTable[vb] = uint32_t(vertices.size());
                vertexKeys.push_back(key[k]);
                vertices.push_back(p);
                widenColBox(lo, hi, p);
            }
            *outIndex[k] = uint16_t(vertexTable[vb]);
        }
        faces.push_back(out);
    }
    finishWeldedMesh(model, &vertices, &faces, lo, hi, settings);
}
