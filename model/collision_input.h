#pragma once
// Turns validated source models into the plain input of the collision builder.
#include "collision/collision_source.h"
#include "resource/source_view.h"

#include <string>
#include <vector>

// The collision input of models (with a bone index per model, or null for none) under the drawable's shader group.
std::vector<ColSourceModel> collisionInput(const SrcDrawable& shaderOwner, const std::vector<const SrcModel*>& models,
                                           const int32_t* boneIndexes);

// Validate pass for the collision input: false with a reason when a bone index has no matrix.
bool checkCollisionInput(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes, uint32_t boneMatrixCount,
                         std::string* whyNot);
