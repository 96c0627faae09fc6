#pragma once
// Drawable to clump: the clump of one drawable (frames, merged geometry, effects, finishing) and what its
// collision model is built from.
#include "collision/collision_source.h"
#include "common/message_sink.h"
#include "model/collision_input.h"
#include "model/geometry_builder.h"
#include "resource/source_view.h"
#include "rwstream/clump.h"
#include "settings/settings.h"

#include <cstdint>
#include <string>
#include <vector>

// Flags of bone-hierarchy node i: bit 0 when no bone has i as parent, bit 1 when no later bone shares its parent.
uint32_t hierarchyNodeFlags(uint32_t i, const SrcBone* bones, uint32_t n);

// hierarchyNodeFlags of every node 0..n-1, in one pass over the bones each way.
std::vector<uint32_t> hierarchyNodeFlagsOfAll(const SrcBone* bones, uint32_t n);

// Fills frames 0..boneCount of a new clump (its frames as makeClump made them) from the skeleton: root frame, one
// frame per bone with its local transform, name (cut to 23 characters or "bone_%d") and bone hierarchy (the full
// node list on frame 1).
void buildSkeletonFrames(const SrcSkeleton& skeleton, DffClump* clump);

// A model clump with one atomic on frame 0 and one empty geometry: with an exported skeleton the root and one
// frame per bone, without (null) one frame named modelName.
DffClump makeModelClump(const SrcSkeleton* skeleton, const char* modelName);

// Sets the geometry's bounding sphere from a box (sphereFromBox).
void setBoundingSphere(const float boxMin[3], const float boxMax[3], DffGeometry* geometry);

// Warns sink that a model's one geometry has 65535 vertices or more.
void warnLargeMesh(const DffGeometry& geometry, MessageSink& sink);

// One drawable's conversion as planDrawableConversion validated it, with the upper bounds of its outputs. It points
// into the drawable's views, which must outlive it.
struct DrawablePlan {
    const SrcDrawable* drawable = nullptr;
    GeometryPlan geometry;       // the level from iLodLevel down
    bool withCollision = false;  // bGenerateCollision: the collision plan is validated
    CollisionPlan collision;     // the least detailed level
    uint64_t clumpBound = 0;     // the .dff
    uint64_t collisionBound = 0; // the .col (0 without collision)
};

// Validates everything one drawable's .dff (and with bGenerateCollision its .col) reads: the skeleton's local
// transforms when it is exported, the geometry, then the collision input; the bounds count modelName as the .dff's
// frame name. False with the first failing reason.
bool planDrawableConversion(const SrcDrawable& drawable, const char* modelName, const Settings& settings,
                            DrawablePlan* plan, std::string* whyNot);

// The clump of a validated drawable: frames (one per bone with bExportSkeleton), the merged geometry of the level
// from iLodLevel down with its materials, bounding sphere, 2D light effects and finishing; warns sink at 65535
// vertices.
DffClump buildDrawableClump(const DrawablePlan& plan, const char* modelName, const Settings& settings,
                            MessageSink& sink);

// The collision builder's input of a validated drawable: the models of its least detailed level.
std::vector<ColSourceModel> drawableCollisionInput(const DrawablePlan& plan);
