#pragma once
#include "collision/col_model.h"
#include "collision/collision_source.h"
#include "common/message_sink.h"
#include "common/vecmath.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <cstdint>
#include <string>
#include <vector>

// Fills a collision model for one output model: name, build, optimisation or fallback bounds, face limits,
// with their warnings. fragmentPath presets the bounds from the box (otherwise the box is the fallback
// when optimisation is off). With bFitLargeCollision a mesh over the vertex or face limit is fitted under both
// (see fitCollisionMesh) instead; the warnings go to sink. The caller releases the model.
void makeCollisionModel(const char* modelName, const std::vector<ColSourceModel>& models,
                        const Matrix4* boneMatrices, uint32_t boneCount, bool fragmentPath,
                        const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules, ColModel* model, MessageSink& sink);

// Most bytes of the COL3 file that makeCollisionModel and encodeCol3File give for source models of sourceVertices
// vertices and sourceIndices indices together: the empty model over 32767 vertices unless bFitLargeCollision fits
// the mesh, otherwise at most 32767 vertices, the faces within the limit bSkipLargeCol sets, and with
// bGenerateCollisionAABBTree at most one face group per face.
uint64_t collisionFileBound(uint64_t sourceVertices, uint64_t sourceIndices, const Settings& settings);
