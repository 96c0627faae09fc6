#include "collision/col_optimize.h"

#include "collision/col_aabb_tree.h"
#include "common/thread_scratch.h"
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

const uint64_t kNoFace = ~uint64_t(0);

// The welding's tables, kept by each thread from one model to the next so that their memory is allocated
// once rather than per model. Nothing of one model's contents is read by the next.
struct WeldTables {
    std::vector<uint32_t> remap;       // source vertex index -> new vertex index, once a face named it
    std::vector<uint64_t> vertexKeys;  // packed position of each new vertex
    std::vector<uint32_t> vertexTable; // packed position -> new vertex index
    std::vector<uint64_t> faceKeys;    // sorted new vertex indices of each face left after welding
    std::vector<uint64_t> faceTable;   // the keys of the kept faces
};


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

namespace {

// Bits of each sorted vertex index in a face's repeat key: three fit in 64 bits below the empty-slot value.
template <class Index> constexpr int faceKeyBits() { return sizeof(Index) == 2 ? 16 : 21; }

// The welding of optimizeCollisionMesh over faces of either index width: fills vertices and faces (kept faces in
// order, their indices renumbered) and widens lo/hi by every kept vertex.
template <class Face>
void weldFaces(const ColVertex* oldVertices, size_t vertexCount, const std::vector<Face>& inFaces,
               std::vector<ColVertex>* outVertices, std::vector<Face>* outFaces, int16_t lo[3], int16_t hi[3])
{
    using Index = decltype(Face::a);
    const int keyBits = faceKeyBits<Index>();
    const size_t faceCount = inFaces.size();
    std::vector<Face>& faces = *outFaces;
    std::vector<ColVertex>& vertices = *outVertices;
    faces.clear();
    vertices.clear();
    faces.reserve(faceCount);
    vertices.reserve(vertexCount);

    // Equal positions weld to one new vertex, so two faces hold the same three positions exactly when they
    // name the same three new vertices: the kept faces are a set of sorted new index triples. A source
    // index that an earlier face named is remapped without a position lookup.
    WeldTables& tables = threadScratch<WeldTables>();
    std::vector<uint32_t>& remap = tables.remap;
    remap.assign(vertexCount, kEmpty);
    std::vector<uint64_t>& vertexKeys = tables.vertexKeys;
    vertexKeys.clear();
    vertexKeys.reserve(vertexCount);
    std::vector<uint32_t>& vertexTable = tables.vertexTable;
    vertexTable.assign(tableSize(vertexCount), kEmpty);
    const size_t vertexMask = vertexTable.size() - 1;
    std::vector<uint64_t>& faceKeys = tables.faceKeys;
    faceKeys.clear();
    faceKeys.reserve(faceCount);
    std::vector<uint64_t>& faceTable = tables.faceTable;
    faceTable.assign(tableSize(faceCount), kNoFace);
    const size_t faceMask = faceTable.size() - 1;

    for (size_t i = 0; i < faceCount; ++i) {
        const Face& f = inFaces[i];
        if (f.a == f.b || f.b == f.c || f.a == f.c)
            continue;
        if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount)
            continue;
        const Index idx[3] = {f.a, f.b, f.c};
        const uint64_t key[3] = {packPosition(oldVertices[f.a]), packPosition(oldVertices[f.b]),
                                 packPosition(oldVertices[f.c])};
        if (key[0] == key[1] || key[1] == key[2] || key[0] == key[2])
            continue;

        // A repeated face finds all three positions welded already, so welding every face before the repeat
        // test adds the same vertices in the same order as welding only the faces kept.
        Index welded[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t& mapped = remap[idx[k]];
            if (mapped == kEmpty) {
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
                mapped = vertexTable[vb];
            }
            welded[k] = Index(mapped);
        }

        uint64_t sorted[3] = {welded[0], welded[1], welded[2]};
        sort3(sorted);
        faceKeys.push_back(sorted[0] | (sorted[1] << keyBits) | (sorted[2] << (2 * keyBits)));
        Face out = f;
        out.a = welded[0];
        out.b = welded[1];
        out.c = welded[2];
        faces.push_back(out);
    }

    // The repeat test, with every key known in advance: the table slot of a later face is fetched while this
    // one is probed. Kept faces move to the front in their order.
    const size_t candidates = faces.size();
    const size_t kAhead = 8;
    size_t kept = 0;
    for (size_t i = 0; i < candidates; ++i) {
        if (i + kAhead < candidates)
            __builtin_prefetch(&faceTable[size_t(mix64(faceKeys[i + kAhead])) & faceMask]);
        const uint64_t faceKey = faceKeys[i];
        size_t bucket = size_t(mix64(faceKey)) & faceMask;
        bool repeated = false;
        for (size_t probe = 1; faceTable[bucket] != kNoFace; ++probe) {
            if (faceTable[bucket] == faceKey) {
                repeated = true;
                break;
            }
            bucket = (bucket + probe) & faceMask;
        }
        if (repeated)
            continue;
        faceTable[bucket] = faceKey;
        faces[kept++] = faces[i];
    }
    faces.resize(kept);
}

} // namespace

void optimizeCollisionMesh(ColModel* model, const Settings& settings)
{
    if (model->faces.empty())
        return;
    int16_t lo[3], hi[3];
    weldBoxStart(*model, lo, hi);
    std::vector<ColFace> faces;
    std::vector<ColVertex> vertices;
    weldFaces(model->vertices.data(), model->vertices.size(), model->faces, &vertices, &faces, lo, hi);
    finishWeldedMesh(model, &vertices, &faces, lo, hi, settings);
}

bool weldWideMesh(const std::vector<ColVertex>& vertices, const std::vector<ColWideFace>& faces,
                  std::vector<ColVertex>* outVertices, std::vector<ColWideFace>* outFaces, int16_t lo[3],
                  int16_t hi[3])
{
    ColVertex start{0, 0, 0};
    if (!faces.empty() && faces[0].a < vertices.size())
        start = vertices[faces[0].a];
    lo[0] = hi[0] = start.x;
    lo[1] = hi[1] = start.y;
    lo[2] = hi[2] = start.z;
    if (vertices.size() >= kWeldWideMaxVertices) {
        outVertices->clear();
        outFaces->clear();
        return false;
    }
    weldFaces(vertices.data(), vertices.size(), faces, outVertices, outFaces, lo, hi);
    return true;
}
