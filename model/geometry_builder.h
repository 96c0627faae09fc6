#pragma once
// Merges the models of one level of detail (or of a fragment) into the single geometry of a clump.
#include "common/vecmath.h"
#include "resource/source_view.h"
#include "rwstream/geometry.h"
#include "settings/settings.h"

#include <string>
#include <vector>

// What model conversion hands to geometry building about the skeleton.
struct SkinSource {
    bool hasSkeleton;             // the skeleton is exported
    const SrcSkeleton* skeleton;  // the drawable's skeleton (may be null or absent)
    const Matrix4* boneMatrices;  // per-bone model-space matrices, or null
    uint32_t boneMatrixCount;     // entries of boneMatrices
};

// True when the geometry gets skin data from these inputs.
bool buildsSkinData(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes, const SkinSource& skin);

// Validate pass over what only this conversion reads (the reader has checked the vertex components): false with a
// reason for blend indices beyond the bone map, a bone index without its matrix, or missing inverse bind matrices.
bool checkGeometryInputs(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes, const SkinSource& skin,
                         std::string* whyNot);

// Fills the cleared geometry from the models (checked by checkGeometryInputs): vertices, triangles, one mesh per
// source geometry, materials from the shader group, skin and optional breakable data. Always true.
bool buildGeometry(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes,
                   const SrcShaderGroup& shaderGroup, DffGeometry* geometry, const SkinSource& skin, bool withBreakable,
                   const Settings& settings);

// Sorts one vertex's four (weight, index) pairs by weight, largest first, in the stable insertion order.
void sortSkinWeights(float weights[4], uint8_t indices[4]);
