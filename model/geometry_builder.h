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
    bool hasSkeleton;            // the skeleton is exported
    const SrcSkeleton* skeleton; // the drawable's skeleton (may be null or absent)
    const Matrix4* boneMatrices; // per-bone model-space matrices, or null
    uint32_t boneMatrixCount;    // entries of boneMatrices
};

// Totals and vertex streams of the merged geometry of models, in 64 bits so that no sum of counts wraps.
struct GeometrySurvey {
    uint64_t totalIndices = 0, totalVertices = 0, meshCount = 0;
    uint32_t uvSets = 0; // one past the highest texture-coordinate set any declaration has
    bool anyPosition = false, anyNormal = false, anyColour = false;
};

// Counts the vertices, indices and meshes of the models that have a geometry list, and the streams their
// declarations name.
GeometrySurvey surveyGeometry(const std::vector<const SrcModel*>& models);

// True when the geometry gets skin data from these inputs.
bool buildsSkinData(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes, const SkinSource& skin);

// One merged geometry as planGeometry validated it. It points into the views (and into the bone matrices of the
// skin source), which must outlive it.
struct GeometryPlan {
    std::vector<const SrcModel*> models; // in merge order
    std::vector<int32_t> boneIndexes;    // bone per model (-1 for none); empty when no model has one
    SkinSource skin{};
    bool withSkin = false; // the geometry gets skin data
};

// Validates what merging the models reads beyond the reader's checks: false with a reason for missing inverse bind
// matrices, a bone index without its matrix, or blend indices beyond the bone map. boneIndexes may be null.
bool planGeometry(const std::vector<const SrcModel*>& models, const int32_t* boneIndexes, const SkinSource& skin,
                  GeometryPlan* plan, std::string* whyNot);

// Fills the cleared geometry from a validated plan: vertices, triangles, one mesh per source geometry, materials
// from the shader group, skin and optional breakable data. Always true.
bool buildGeometry(const GeometryPlan& plan, const SrcShaderGroup& shaderGroup, DffGeometry* geometry,
                   bool withBreakable, const Settings& settings);

// Sorts one vertex's four (weight, index) pairs by weight, largest first, in the stable insertion order.
void sortSkinWeights(float weights[4], uint8_t indices[4]);
