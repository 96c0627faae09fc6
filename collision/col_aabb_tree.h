#pragma once
#include "collision/col_model.h"

#include <memory>
#include <vector>

// A node of the temporary bounding-box tree: two children or none; only leaves hold faces.
struct ColTreeNode {
    float boxMin[3];
    float boxMax[3];
    std::unique_ptr<ColTreeNode> left;
    std::unique_ptr<ColTreeNode> right;
    std::vector<ColFace> faces;
};

// Splits node at the middle of its longest axis until a child holds at most 50 faces or an extent
// is no longer greater than 0.0001. Every face index must be below the vertex count.
void splitNode(ColTreeNode* node, const ColVertex* vertices);

// Groups the faces by a bounding-box tree over the model's bounds, reorders them leaf by leaf and sets
// flags value 8. False, with the model unchanged, when a face names no vertex or the faces do not fit
// the 16-bit group fields.
bool buildFaceGroups(ColModel* model);
