#pragma once
// Fragment conversion: the main drawable and every physics child merged into one model, optionally split per
// bone as a vehicle. A conversion surveys the fragment into a plan (checked whole), then builds the clump from it.
#include "collision/collision_source.h"
#include "common/message_sink.h"
#include "common/vecmath.h"
#include "model/collision_input.h"
#include "model/geometry_builder.h"
#include "resource/source_view.h"
#include "rwstream/clump.h"
#include "settings/settings.h"

#include <string>
#include <vector>

// Model-space matrix of every bone: its local transform times those of its parents up to the root, left to right
// along its own chain. A chain is cut (*chainCut set) where it names a parent outside the skeleton, where it would
// reach a bone a second time (loops are found beforehand in one pass), or after 256 parents. The skeleton must have
// bones, local transforms and parent indices.
std::vector<Matrix4> computeBoneMatrices(const SrcSkeleton& skeleton, bool* chainCut);

// Models with the bone index each is attached to (-1 for none).
struct FragmentModels {
    std::vector<const SrcModel*> models;
    std::vector<int32_t> bones;
};

// What one fragment conversion reads, gathered and validated by surveyFragment. It points into the fragment's views
// and into itself (the geometry plan's bone matrices), so it is neither copied nor moved.
struct FragmentPlan {
    FragmentPlan() = default;
    FragmentPlan(const FragmentPlan&) = delete;
    FragmentPlan& operator=(const FragmentPlan&) = delete;
    FragmentPlan(FragmentPlan&&) = delete;
    FragmentPlan& operator=(FragmentPlan&&) = delete;

    const SrcSkeleton* skeleton = nullptr; // the main skeleton; null when absent or treated as absent
    bool hasSkeleton = false;              // a frame per bone (bExportSkeleton with a skeleton)
    std::vector<Matrix4> boneMatrices;     // model-space matrix per bone (none without a skeleton)
    FragmentModels render;                 // main level from iLodLevel down, then each child's own level
    FragmentModels collision;              // main least detailed level, then each child's list at the main level
    float boxMin[3];                       // the main drawable's box grown by the rendered children's boxes
    float boxMax[3];
    GeometryPlan geometry;       // the validated render models (pointing into boneMatrices)
    CollisionPlan collisionPlan; // the validated collision models (with bGenerateCollision)
    uint64_t clumpBound = 0;     // upper bound of the .dff
    uint64_t collisionBound = 0; // upper bound of the .col (0 without bGenerateCollision)

    // The skeleton as geometry building takes it (pointing into boneMatrices).
    SkinSource skin() const;
};

// Survey of a fragment with a main drawable: the skeleton (warned about and treated as absent when it lacks bones,
// local transforms or parent indices; a cut bone chain warned about), render and collision models and the box;
// then every check of what the build reads, and the bounds (modelName counted as the .dff's frame name). False with
// the reason when the fragment cannot be converted. The warnings go to sink.
bool surveyFragment(const SrcFragment& fragment, const char* inputPath, const char* modelName, const Settings& settings,
                    FragmentPlan* plan, std::string* whyNot, MessageSink& sink);

// The clump of a fragment without a main drawable: one frame named modelName and nothing else.
DffClump emptyFragmentClump(const char* modelName);

// The clump of a surveyed fragment: frames, then (with render models) the merged geometry, bounding sphere, lights
// and finishing, and the vehicle export with its notices when bExportAsVehicle is set; warns at 65535 vertices.
// Warnings and notices go to sink.
DffClump buildFragmentClump(const SrcFragment& fragment, const FragmentPlan& plan, const char* modelName,
                            const Settings& settings, MessageSink& sink);

// The collision builder's input of a surveyed fragment.
std::vector<ColSourceModel> fragmentCollisionInput(const SrcFragment& fragment, const FragmentPlan& plan);
