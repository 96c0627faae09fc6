#include "collision/col_aabb_tree.h"

#include "common/thread_scratch.h"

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
//
// Beside each face goes the mask of its corners inside the node's box (bit k for corner k). A child's box is
// its parent's with one bound moved to the plane, and the plane lies within the parent's bounds on that axis
// (or is NaN, which no comparison passes), so a corner is inside a child's box exactly when it is inside the
// parent's and on the child's side of the plane: one comparison per corner instead of six. The one way the
// plane leaves the bounds, an extent that overflows to infinity, needs a bound beyond 1e31, far outside the
// 16-bit fixed-point positions.
class FaceGrouper {
public:
    FaceGrouper(const ColVertex* vertices, const UnitPosition* positions, ColFace* faces, uint8_t* masks,
                ColFace* scratch, uint8_t* scratchMasks, std::vector<ColFaceGroup>* groups)
        : vertices_(vertices), positions_(positions), faces_(faces), masks_(masks), scratch_(scratch),
          scratchMasks_(scratchMasks), groups_(groups)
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

            size_t mid = partition(axis, plane, begin, end);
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
    // Moves the faces of [begin, end) with a corner in the lower box (inside the node's box and at or below
    // the plane) to the front, both sides in their order, with their masks for the child's box; returns where
    // the upper side starts.
    size_t partition(int axis, float plane, size_t begin, size_t end)
    {
        size_t kept = begin;
        size_t moved = 0;
        for (size_t i = begin; i < end; ++i) {
            const ColFace face = faces_[i];
            const unsigned mask = masks_[i];
            const float a = positions_[face.a].p[axis], b = positions_[face.b].p[axis],
                        c = positions_[face.c].p[axis];
            const unsigned below = unsigned(a <= plane) | (unsigned(b <= plane) << 1) | (unsigned(c <= plane) << 2);
            const unsigned lowerMask = mask & below;
            // Both stores are made and one position advances; kept never passes i, so no unread face is lost.
            // A face that goes up has each corner of its mask above the plane, so its mask stays (with a NaN
            // plane the upper box has a NaN extent and is not split again).
            faces_[kept] = face;
            masks_[kept] = uint8_t(lowerMask);
            scratch_[moved] = face;
            scratchMasks_[moved] = uint8_t(mask);
            const size_t inLower = lowerMask != 0 ? 1u : 0u;
            kept += inLower;
            moved += 1u - inLower;
        }
        if (moved) {
            std::memcpy(faces_ + kept, scratch_, moved * sizeof(ColFace));
            std::memcpy(masks_ + kept, scratchMasks_, moved);
        }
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
    uint8_t* masks_;
    ColFace* scratch_;
    uint8_t* scratchMasks_;
    std::vector<ColFaceGroup>* groups_;
};

// Unit positions, corner masks and the partition's scratch, kept by each thread from one model to the next.
struct GroupingBuffers {
    std::vector<UnitPosition> positions;
    std::vector<uint8_t> inRoot; // per vertex: inside the root box
    std::vector<uint8_t> masks;
    std::vector<ColFace> scratch;
    std::vector<uint8_t> scratchMasks;
};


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
    GroupingBuffers& buffers = threadScratch<GroupingBuffers>();
    if (buffers.positions.size() < vertexCount) {
        buffers.positions.resize(vertexCount);
        buffers.inRoot.resize(vertexCount);
    }
    if (buffers.scratch.size() < faceCount) {
        buffers.masks.resize(faceCount);
        buffers.scratch.resize(faceCount);
        buffers.scratchMasks.resize(faceCount);
    }
    Box root;
    for (int i = 0; i < 3; ++i) {
        root.min[i] = model->boundsMin[i];
        root.max[i] = model->boundsMax[i];
    }
    UnitPosition* positions = buffers.positions.data();
    uint8_t* inRoot = buffers.inRoot.data();
    for (size_t i = 0; i < vertexCount; ++i) {
        const ColVertex& v = vertices[i];
        positions[i] = {{float(v.x) * kColFixedToUnits, float(v.y) * kColFixedToUnits, float(v.z) * kColFixedToUnits}};
        inRoot[i] = vertexInBox(positions[i], root) ? 1 : 0;
    }
    ColFace* faces = model->faces.data();
    uint8_t* masks = buffers.masks.data();
    for (size_t i = 0; i < faceCount; ++i)
        masks[i] = uint8_t(inRoot[faces[i].a] | (inRoot[faces[i].b] << 1) | (inRoot[faces[i].c] << 2));

    std::vector<ColFaceGroup>().swap(model->faceGroups);
    FaceGrouper grouper(vertices, positions, faces, masks, buffers.scratch.data(), buffers.scratchMasks.data(),
                        &model->faceGroups);
    grouper.split(root, 0, faceCount);
    return true;
}
