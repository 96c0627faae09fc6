#pragma once
// Completes a built clump before writing: 2D light effects, normal-map rendering, day and night prelight,
// emissive brightening, normal and colour removal, marker clearing, UV channel choice and scaling.
#include "common/vecmath.h"
#include "resource/source_view.h"
#include "rwstream/clump.h"
#include "settings/settings.h"

#include <cstdint>
#include <vector>

// The first count bones sorted by id, equal ids in bone order, for finding bones by id.
std::vector<uint32_t> bonesById(const std::vector<SrcBone>& bones, size_t count);

// Index of the first bone whose id equals id (16-bit comparison), searched in a bonesById order; -1 for none.
int32_t firstBoneWithId(const std::vector<SrcBone>& bones, const std::vector<uint32_t>& byId, uint16_t id);

// Turns lights into 2D light effects of geometry. With a skeleton of bones and its bone matrices (one per bone),
// a light whose bone id matches bone j is placed by bone matrix j.
void addLightEffects(const std::vector<SrcLight>& lights, const SrcSkeleton* skeleton, const Matrix4* boneMatrices,
                     const Settings& settings, DffGeometry* geometry);

// Runs the finishing steps over every geometry of the clump, then scales the frames.
void finishClump(DffClump* clump, bool dayPrelight, bool nightPrelight, const Settings& settings);

// Gives an atomic the normal-map render rights and drops its material-effects rights.
void attachNormalMapRendering(DffAtomic* atomic);
