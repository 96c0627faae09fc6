#include "collision/col_aabb_tree.h"

#include <cmath>
#include <cstddef>

namespace {

const size_t kMaxLeafFaces = 50;
const double kMinExtent = 0.0001;
const float kFixedToUnits = 1.0f / 128.0f;

bool vertexInBox(const ColVertex& v, const float boxMin[3], const float boxMax[3])
{
    float p[3] = {float(v.x) * kFixedToUnits, float(v.y) * kFixedToUnits, float(v.z) * kFixedToUnits};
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

uint32_t countFilledLeaves(const ColTreeNode* node)
{
    uint32_t n = 0;
    while (node) {
        if (!node->left && !node->right)
            return n + (node->faces.empty() ? 0u : 1u);
        n += countFilledLeaves(node->left.get());
        node = node->right.get();
    }
    return n;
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
        uint32_t n = uint32_t(node->faces.size());
        ColFaceGroup group;
        group.startFace = uint16_t(model->numFaces);
        group.endFace = uint16_t(model->numFaces + n - 1u);
        const ColVertex& first = vertices[node->faces[0].a];
        int16_t lo[3] = {first.x, first.y, first.z};
        int16_t hi[3] = {first.x, first.y, first.z};
        for (uint32_t i = 0; i < n; ++i) {
            const ColFace& face = node->faces[i];
            model->faces[model->numFaces + i] = face;
            const uint16_t idx[3] = {face.a, face.b, face.c};
            for (uint16_t k : idx)
                widenColBox(lo, hi, vertices[k]);
        }
        for (int j = 0; j < 3; ++j) {
            group.min[j] = float(lo[j]) * kFixedToUnits;
            group.max[j] = float(hi[j]) * kFixedToUnits;
        }
        model->faceGroups[model->numFaceGroups] = group;
        model->numFaceGroups += 1;
        model->numFaces += n;
        return;
    }
}

} // namespace

void splitNode(ColTreeNode* node, const ColVertex* vertices)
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
            splitNode(left, vertices);
        if (right->faces.size() <= kMaxLeafFaces)
            return;
        node = right;
    }
}

bool buildFaceGroups(ColModel* model)
{
    uint32_t count = model->numFaces;
    if (count > 0xFFFFu || count > model->faces.size() || model->numVertices > model->vertices.size())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const ColFace& f = model->faces[i];
        if (f.a >= model->numVertices || f.b >= model->numVertices || f.c >= model->numVertices)
            return false;
    }

    model->flags |= kColFlagHasFaceGroups;
    ColTreeNode root;
    for (int i = 0; i < 3; ++i) {
        root.boxMin[i] = model->boundsMin[i];
        root.boxMax[i] = model->boundsMax[i];
    }
    root.faces.assign(model->faces.begin(), model->faces.begin() + count);
    const ColVertex* vertices = model->vertices.data();
    splitNode(&root, vertices);

    uint32_t groups = countFilledLeaves(&root);
    std::vector<ColFaceGroup>().swap(model->faceGroups);
    model->faceGroups.resize(groups);
    model->numFaceGroups = 0;
    model->numFaces = 0;
    collectLeaves(&root, vertices, model);
    return true;
}
