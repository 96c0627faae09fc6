#include "collision/col_aabb_tree.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

const size_t kMaxLeafFaces = 50;
const double kMinExtent = 0.0001;

// A vertex position in units, converted once per model rather than at every box test.
struct UnitPosition {
    float p[3];
};

struct Box {
    float min[3];
    float max[3];
};

// Every comparison is made (none has a side effect), so the test runs without branches.
bool vertexInBox(const UnitPosition& v, const Box& box)
{
    const float* p = v.p;
    return (p[0] >= box.min[0]) & (p[0] <= box.max[0]) & (p[1] >= box.min[1]) & (p[1] <= box.max[1]) &
           (p[2] >= box.min[2]) & (p[2] <= box.max[2]);
}

// The tree is never stored: each node is a range of the one face array, split in place by a stable
// partition (lower child first, each side in its input order), so the leaves end up as consecutive ranges
// in the order a left-first walk of the tree visits them.
class FaceGrouper {
public:
    FaceGrouper(const ColVertex* vertices, const UnitPosition* positions, ColFace* faces, ColFace* scratch,
                std::vector<ColFaceGroup>* groups)
        : vertices_(vertices), positions_(positions), faces_(faces), scratch_(scratch), groups_(groups)
    {
    }

    void split(Box box, size_t begin, size_t end)
    {
        for (;;) {
            float d[3];
            for (int i = 0; i < 3; ++i)
                d[i] = box.max[i] - box.min[i];
            // "Not greater than" also stops on NaN extents.
            for (int i = 0; i < 3; ++i) {
                if (!(double(std::fabs(d[i])) > kMinExtent)) {
                    leaf(begin, end);
                    return;
                }
            }

            int axis = (d[0] > d[1] && d[0] > d[2]) ? 0 : (d[1] > d[2] ? 1 : 2);
            float plane = box.min[axis] + d[axis] * 0.5f;
            Box lower = box;
            lower.max[axis] = plane;
            Box upper = box;
            upper.min[axis] = plane;

            size_t mid = partition(lower, begin, end);
            if (mid - begin > kMaxLeafFaces)
                split(lower, begin, mid);
            else
                leaf(begin, mid);
            if (end - mid <= kMaxLeafFaces) {
                leaf(mid, end);
                return;
            }
            box = upper;
            begin = mid;
        }
    }

private:
    // Moves the faces of [begin, end) with a vertex in the lower box to the front, both sides in their
    // order; returns where the upper side starts.
    size_t partition(const Box& lower, size_t begin, size_t end)
    {
        size_t kept = begin;
        size_t moved = 0;
        for (size_t i = begin; i < end; ++i) {
            const ColFace face = faces_[i];
            bool inLower = vertexInBox(positions_[face.a], lower) | vertexInBox(positions_[face.b], lower) |
                           vertexInBox(positions_[face.c], lower);
            // Both stores are made and one position advances; kept never passes i, so no unread face is lost.
            faces_[kept] = face;
            scratch_[moved] = face;
            kept += inLower ? 1u : 0u;
            moved += inLower ? 0u : 1u;
        }
        if (moved)
            std::memcpy(faces_ + kept, scratch_, moved * sizeof(ColFace));
        return kept;
    }

    // The group of the leaf [begin, end) with the tight box of its vertices; an empty leaf has none.
    void leaf(size_t begin, size_t end)
    {
        if (begin == end)
            return;
        ColFaceGroup group;
        group.startFace = uint16_t(begin);
        group.endFace = uint16_t(end - 1u);
        const ColVertex& first = vertices_[faces_[begin].a];
        int16_t lo[3] = {first.x, first.y, first.z};
        int16_t hi[3] = {first.x, first.y, first.z};
        for (size_t i = begin; i < end; ++i) {
            const ColFace& face = faces_[i];
            widenColBox(lo, hi, vertices_[face.a]);
            widenColBox(lo, hi, vertices_[face.b]);
            widenColBox(lo, hi, vertices_[face.c]);
        }
        for (int j = 0; j < 3; ++j) {
            group.min[j] = float(lo[j]) * kColFixedToUnits;
            group.max[j] = float(hi[j]) * kColFixedToUnits;
        }
        groups_->push_back(group);
    }

    const ColVertex* vertices_;
    const UnitPosition* positions_;
    ColFace* faces_;
    ColFace* scratch_;
    std::vector<ColFaceGroup>* groups_;
};

// Unit positions and the partition's scratch faces, kept by each thread from one model to the next.
struct GroupingBuffers {
    std::vector<UnitPosition> positions;
    std::vector<ColFace> scratch;
};

thread_local GroupingBuffers tGroupingBuffers;

} // namespace

bool buildFaceGroups(ColModel* model)
{
    const size_t faceCount = model->faces.size();
    if (faceCount > kColFileFaceLimit)
        return false;
    const size_t vertexCount = model->vertices.size();
    for (const ColFace& f : model->faces) {
        if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount)
            return false;
    }

    model->flags |= kColFlagHasFaceGroups;
    const ColVertex* vertices = model->vertices.data();
    GroupingBuffers& buffers = tGroupingBuffers;
    if (buffers.positions.size() < vertexCount)
        buffers.positions.resize(vertexCount);
    if (buffers.scratch.size() < faceCount)
        buffers.scratch.resize(faceCount);
    UnitPosition* positions = buffers.positions.data();
    for (size_t i = 0; i < vertexCount; ++i) {
        const ColVertex& v = vertices[i];
        positions[i] = {{float(v.x) * kColFixedToUnits, float(v.y) * kColFixedToUnits, float(v.z) * kColFixedToUnits}};
    }

    Box root;
    for (int i = 0; i < 3; ++i) {
        root.min[i] = model->boundsMin[i];
        root.max[i] = model->boundsMax[i];
    }
    std::vector<ColFaceGroup>().swap(model->faceGroups);
    FaceGrouper grouper(vertices, positions, model->faces.data(), buffers.scratch.data(), &model->faceGroups);
    grouper.split(root, 0, faceCount);
    return true;
}
