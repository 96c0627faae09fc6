#pragma once
#include "collision/col_model.h"
#include "collision/collision_source.h"
#include "common/vecmath.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <cstdint>
#include <vector>

// Fills vertices, faces and flags of a cleared model from the source models: skip and material rules per
// geometry, reversed winding, optional bone transform, scale (fScaleMultiplier) x 128 in fixed point, lighting
// byte iCollisionModelLighting.
// Coordinates beyond the 16-bit range are clamped; *clampedCoordinates (when given) receives the number
// of vertices with a clamped coordinate.
// False, with the model untouched, when the models hold more than 32767 vertices (skipped ones included).
bool buildCollisionMesh(const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices,
                        uint32_t boneMatrixCount, const Settings& settings, const ColMaterialRules& rules,
                        ColModel* model, uint32_t* clampedCoordinates = nullptr);

// Total vertices of the models, skipped geometries included: what buildCollisionMesh compares with 32767.
uint64_t collisionSourceVertices(const std::vector<ColSourceModel>& models);

// Builds the mesh of buildCollisionMesh with 32-bit indices, for any vertex count up to maxVertices (counted
// without the skipped geometries). False, with the mesh empty, above that.
bool buildWideCollisionMesh(const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices,
                            uint32_t boneMatrixCount, const Settings& settings, const ColMaterialRules& rules,
                            uint64_t maxVertices, ColWideMesh* mesh);

// Converts one scaled coordinate to fixed point (x 128, truncated); values beyond the int16 range (and
// NaN, which gives 0) are clamped, and *clamped is set.
int16_t toFixedCoordinate(float value, bool* clamped);
