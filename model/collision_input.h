#pragma once
// Turns validated source models into the plain input of the collision builder.
#include "collision/collision_source.h"
#include "resource/source_view.h"

#include <string>
#include <vector>

// The models of one collision model as planCollisionInput validated them (pointing into the views).
struct CollisionPlan {
    std::vector<const SrcModel*> models;
    std::vector<int32_t> boneIndexes; // bone per model (-1 for none); empty when no model has one
};

// Validates the collision input of models (with a bone index per model, or null for none): false with a reason
// when a bone index has no matrix.
bool planCollisionInput(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes,
                        uint32_t boneMatrixCount, CollisionPlan* plan, std::string* whyNot);

// The collision input of a validated plan under the drawable's shader group.
std::vector<ColSourceModel> collisionInput(const SrcDrawable& shaderOwner, const CollisionPlan& plan);
