#include "collision/col_aabb_tree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

const size_t kMaxLeafFaces = 50;
const double kMinExtent = 0.0001;

// A vertex position in units, converted once per model rather than at every box test.
struct UnitPosition {
    float p[3];
};

bool vertexInBox(const UnitPosition& v, const float boxMin[3], const float boxMax[3])
{
    const float* p = v.p;
    for (int i = 0; i < 3; ++i)
        if (!(p[i] >= boxMin[i] && p[i] <= boxMax[i]))
            return false;
    return true;
}

std::unique_ptr<ColTreeNode> childWithBox(const ColTreeNode& parent)
{
    std::unique_ptr<ColTreeNode> child(new ColTreeNode());
    for (int i = 0; i < 3; ++i) {
        child->boxMin[i] = parent.boxMin[i];
        child->boxMax[i] = parent.boxMax[i];
    }
    return child;
}

// Appends the leaves' faces and groups, left subtree before right.
void collectLeaves(const ColTreeNode* node, const ColVertex* vertices, ColModel* model)
{
    while (node) {
        if (node->left || node->right) {
            collectLeaves(node->left.get(), vertices, model);
            node = node->right.get();
            continue;
        }
        if (node->faces.empty())
            return;
        size_t start = model->faces.size();
        ColFaceGroup group;
        group.startFace = uint16_t(start);
        group.endFace = uint16_t(start + node->faces.size() - 1u);
        const ColVertex& first = vertices[node->faces[0].a];
        int16_t lo[3] = {first.x, first.y, first.z};
        int16_t hi[3] = {first.x, first.y, first.z};
        for (const ColFace& face : node->faces) {
            model->faces.push_back(face);
            const uint16_t idx[3] = {face.a, face.b, face.c};
            for (uint16_t k : idx)
                widenColBox(lo, hi, vertices[k]);
        }
        for (int j = 0; j < 3; ++j) {
            group.min[j] = float(lo[j]) * kColFixedToUnits;
            group.max[j] = float(hi[j]) * kColFixedToUnits;
        }
        model->faceGroups.push_back(group);
        return;
    }
}

// The unit positions of vertices[0..count).
std::vector<UnitPosition> unitPositions(const ColVertex* vertices, size_t count)
{
    std::vector<UnitPosition> positions(count);
    for (size_t i = 0; i < count; ++i) {
        const ColVertex& v = vertices[i];
        positions[i] = {{float(v.x) * kColFixedToUnits, float(v.y) * kColFixedToUnits, float(v.z) * kColFixedToUnits}};
    }
    return positions;
}

void splitWith(ColTreeNode* node, const UnitPosition* vertices)
{
    for (;;) {
        float d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = node->boxMax[i] - node->boxMin[i];
        // "Not greater than" also stops on NaN extents.
        for (int i = 0; i < 3; ++i)
            if (!(double(std::fabs(d[i])) > kMinExtent))
                return;

        node->left = childWithBox(*node);
        node->right = childWithBox(*node);
        int axis = (d[0] > d[1] && d[0] > d[2]) ? 0 : (d[1] > d[2] ? 1 : 2);
        float split = node->boxMin[axis] + d[axis] * 0.5f;
        ColTreeNode* left = node->left.get();
        ColTreeNode* right = node->right.get();
        left->boxMax[axis] = split;
        right->boxMin[axis] = split;

        // A face with any vertex in the left box (borders included) goes left, otherwise right.
        for (const ColFace& face : node->faces) {
            bool inLeft = vertexInBox(vertices[face.a], left->boxMin, left->boxMax) ||
                          vertexInBox(vertices[face.b], left->boxMin, left->boxMax) ||
                          vertexInBox(vertices[face.c], left->boxMin, left->boxMax);
            (inLeft ? left : right)->faces.push_back(face);
        }
        std::vector<ColFace>().swap(node->faces);

        if (left->faces.size() > kMaxLeafFaces)
            splitWith(left, vertices);
        if (right->faces.size() <= kMaxLeafFaces)
            return;
        node = right;
    }
}

} // namespace

void splitNode(ColTreeNode* node, const ColVertex* vertices)
{
    size_t count = 0;
    for (const ColFace& f : node->faces)
        count = std::max<size_t>(count, size_t(std::max({f.a, f.b, f.c})) + 1);
    splitWith(node, unitPositions(vertices, count).data());
}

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
    ColTreeNode root;
    for (int i = 0; i < 3; ++i) {
        root.boxMin[i] = model->boundsMin[i];
        root.boxMax[i] = model->boundsMax[i];
    }
    root.faces.swap(model->faces);
    const ColVertex* vertices = model->vertices.data();
    splitWith(&root, unitPositions(vertices, vertexCount).data());

    std::vector<ColFaceGroup>().swap(model->faceGroups);
    model->faces.reserve(faceCount);
    collectLeaves(&root, vertices, model);
    return true;
}
