#include "collision/col_fit.h"

#include "collision/col_optimize.h"

#include <meshoptimizer.h>

#include <cfloat>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace {

// The vertex and the face limit, both 32767.
const size_t kLimit = kColFaceLimit;
static_assert(kColFaceLimit == kColVertexLimit, "one limit for vertices and faces");
// Rounds of each stage; every round lowers the target, and the targets shrink geometrically.
const int kSimplifyRounds = 32;
const int kSloppyRounds = 32;
// Margin below the estimated target, so that a round rarely lands just above a limit.
const double kTargetMargin = 0.97;

// The mesh as the simplifier sees it: one vertex per (position, material, lighting byte), so that two materials
// meeting at a position have two vertices there.
struct CopyMesh {
    std::vector<float> positions;     // x, y, z per copy (the fixed-point values, exact in float)
    std::vector<uint32_t> position;   // welded vertex of each copy
    std::vector<uint16_t> attributes; // material | light << 8 of each copy
    std::vector<uint32_t> indices;    // three copies per face
};

uint16_t faceAttributes(const ColWideFace& f) { return uint16_t(f.material | (uint32_t(f.light) << 8)); }

void buildCopies(const std::vector<ColVertex>& vertices, const std::vector<ColWideFace>& faces, CopyMesh* out)
{
    std::unordered_map<uint64_t, uint32_t> copyOf;
    copyOf.reserve(vertices.size() * 2);
    out->indices.reserve(faces.size() * 3);
    for (const ColWideFace& f : faces) {
        const uint16_t attributes = faceAttributes(f);
        const uint32_t corners[3] = {f.a, f.b, f.c};
        for (uint32_t v : corners) {
            auto found = copyOf.emplace((uint64_t(v) << 16) | attributes, uint32_t(out->position.size()));
            if (found.second) {
                out->position.push_back(v);
                out->attributes.push_back(attributes);
                out->positions.push_back(float(vertices[v].x));
                out->positions.push_back(float(vertices[v].y));
                out->positions.push_back(float(vertices[v].z));
            }
            out->indices.push_back(found.first->second);
        }
    }
}

// Welds the faces given as copy indices back onto the welded vertices; true when the result holds at least one
// face and is within both limits.
bool weldCopies(const std::vector<ColVertex>& vertices, const CopyMesh& copies, const std::vector<uint32_t>& indices,
                std::vector<ColVertex>* outVertices, std::vector<ColWideFace>* outFaces, int16_t lo[3], int16_t hi[3])
{
    std::vector<ColWideFace> faces(indices.size() / 3);
    for (size_t t = 0; t < faces.size(); ++t) {
        // Every corner of a simplified face is a copy of the face's own attributes: the simplifier moves a copy
        // only onto another copy of the same attributes, and seam pairs together.
        const uint16_t attributes = copies.attributes[indices[3 * t]];
        faces[t] = ColWideFace{copies.position[indices[3 * t]], copies.position[indices[3 * t + 1]],
                               copies.position[indices[3 * t + 2]], uint8_t(attributes & 0xFF),
                               uint8_t(attributes >> 8)};
    }
    weldWideMesh(vertices, faces, outVertices, outFaces, lo, hi);
    return !outFaces->empty() && outFaces->size() <= kLimit && outVertices->size() <= kLimit;
}

// The next face target below current (faces now) for a mesh of `vertices` vertices and `faces` faces after
// welding: scaled by the tighter of the two limits' ratios, with a margin, and always lower than current.
size_t nextTarget(size_t current, size_t vertices, size_t faces)
{
    double ratio = 1.0;
    if (vertices > kLimit)
        ratio = double(kLimit) / double(vertices);
    if (faces > kLimit && double(kLimit) / double(faces) < ratio)
        ratio = double(kLimit) / double(faces);
    size_t target = size_t(double(current) * ratio * kTargetMargin);
    if (target > kLimit)
        target = kLimit;
    if (current > 0 && target >= current)
        target = current - 1;
    return target;
}

// Reduces each material's faces of indices on its own with the sloppy simplifier, to shares of target faces in
// proportion to the faces they hold now; a material whose share is below one face disappears.
void sloppyPerMaterial(const CopyMesh& copies, const std::vector<uint32_t>& indices, size_t target,
                       std::vector<uint32_t>* out)
{
    out->clear();
    const size_t faceCount = indices.size() / 3;
    // The materials in the order of their first face, each with its faces.
    std::vector<uint16_t> order;
    std::unordered_map<uint16_t, std::vector<uint32_t>> groups;
    for (size_t t = 0; t < faceCount; ++t) {
        const uint16_t attributes = copies.attributes[indices[3 * t]];
        auto found = groups.find(attributes);
        if (found == groups.end()) {
            order.push_back(attributes);
            found = groups.emplace(attributes, std::vector<uint32_t>()).first;
        }
        found->second.insert(found->second.end(), indices.begin() + 3 * t, indices.begin() + 3 * t + 3);
    }

    const uint32_t kUnset = 0xFFFFFFFFu;
    std::vector<uint32_t> local(copies.position.size(), kUnset);
    std::vector<uint32_t> global;
    std::vector<float> positions;
    std::vector<uint32_t> localIndices, simplified;
    for (uint16_t attributes : order) {
        const std::vector<uint32_t>& group = groups[attributes];
        const size_t groupFaces = group.size() / 3;
        const size_t share = size_t(uint64_t(target) * groupFaces / faceCount);
        if (share == 0)
            continue;
        if (share >= groupFaces) {
            out->insert(out->end(), group.begin(), group.end());
            continue;
        }
        // The group's own vertices only, so that its grid spans its own extent.
        global.clear();
        positions.clear();
        localIndices.clear();
        for (uint32_t c : group) {
            if (local[c] == kUnset) {
                local[c] = uint32_t(global.size());
                global.push_back(c);
                positions.insert(positions.end(), copies.positions.begin() + 3 * size_t(c),
                                 copies.positions.begin() + 3 * size_t(c) + 3);
            }
            localIndices.push_back(local[c]);
        }
        simplified.resize(localIndices.size());
        size_t n = meshopt_simplifySloppy(simplified.data(), localIndices.data(), localIndices.size(),
                                          positions.data(), global.size(), 3 * sizeof(float), 3 * share, 1.0f,
                                          nullptr);
        for (size_t i = 0; i < n; ++i)
            out->push_back(global[simplified[i]]);
        for (uint32_t c : global)
            local[c] = kUnset;
    }
}

void narrowInto(const std::vector<ColVertex>& vertices, const std::vector<ColWideFace>& faces, ColFitResult* result)
{
    result->vertices = vertices;
    result->faces.resize(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        const ColWideFace& f = faces[i];
        result->faces[i] = ColFace{uint16_t(f.a), uint16_t(f.b), uint16_t(f.c), f.material, f.light};
    }
}

} // namespace

void fitCollisionMesh(const ColWideMesh& mesh, ColFitResult* result)
{
    *result = ColFitResult();
    if (mesh.vertices.size() > kColFitMaxVertices)
        return;
    std::vector<ColVertex> welded, fittedVertices;
    std::vector<ColWideFace> weldedFaces, fittedFaces;
    if (!weldWideMesh(mesh.vertices, mesh.faces, &welded, &weldedFaces, result->lo, result->hi))
        return;
    if (welded.size() <= kLimit && weldedFaces.size() <= kLimit) {
        narrowInto(welded, weldedFaces, result);
        result->outcome = ColFitOutcome::Welded;
        return;
    }

    CopyMesh copies;
    buildCopies(welded, weldedFaces, &copies);
    const size_t copyCount = copies.position.size();

    // Simplification of the whole mesh, each round from the result of the one before.
    std::vector<uint32_t> current = copies.indices, next;
    size_t vertices = welded.size(), faces = weldedFaces.size();
    size_t target = faces < kLimit ? faces : kLimit;
    for (int round = 0; round < kSimplifyRounds; ++round) {
        const size_t currentFaces = current.size() / 3;
        if (target < currentFaces) {
            next.resize(current.size());
            size_t n = meshopt_simplify(next.data(), current.data(), current.size(), copies.positions.data(),
                                        copyCount, 3 * sizeof(float), 3 * target, FLT_MAX, 0, nullptr);
            next.resize(n);
            current.swap(next);
        }
        if (weldCopies(welded, copies, current, &fittedVertices, &fittedFaces, result->lo, result->hi)) {
            narrowInto(fittedVertices, fittedFaces, result);
            result->outcome = ColFitOutcome::Simplified;
            return;
        }
        vertices = fittedVertices.size();
        faces = fittedFaces.size();
        if (faces == 0 || current.size() / 3 > target)
            break; // nothing left, or the simplifier can collapse no further
        target = nextTarget(current.size() / 3, vertices, faces);
    }

    // What the simplifier kept, reduced per material by the sloppy simplifier, each round from that same mesh: the
    // target shrinks until the result fits, then bisection between the largest target that fits (or keeps nothing)
    // and the smallest that does not looks for a result closer to the limits.
    if (current.empty())
        return;
    size_t low = 0, high = current.size() / 3; // all of the faces are known not to fit
    bool fitted = false;
    int16_t lo[3], hi[3];
    target = nextTarget(high, vertices, faces);
    for (int round = 0; round < kSloppyRounds && target > low && target < high; ++round) {
        sloppyPerMaterial(copies, current, target, &next);
        const bool fits = weldCopies(welded, copies, next, &fittedVertices, &fittedFaces, lo, hi);
        if (fits && (!fitted || fittedFaces.size() > result->faces.size())) {
            narrowInto(fittedVertices, fittedFaces, result);
            std::memcpy(result->lo, lo, sizeof(lo));
            std::memcpy(result->hi, hi, sizeof(hi));
            result->outcome = ColFitOutcome::Simplified;
            fitted = true;
        }
        if (fits || fittedFaces.empty())
            low = target;
        else
            high = target;
        const size_t nearLimit = kLimit - kLimit / 32;
        if (fits && (fittedFaces.size() >= nearLimit || fittedVertices.size() >= nearLimit))
            break; // close enough to a limit
        if (high - low <= 1 + low / 64)
            break; // the bisection has converged
        target = low > 0 ? low + (high - low) / 2 : nextTarget(target, fittedVertices.size(), fittedFaces.size());
    }
}
