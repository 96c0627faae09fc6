#pragma once
// Upper bounds of the .dff and .col files a planned conversion writes, worked out before anything is built from
// the counts of what the build will visit, under the settings at hand, with the writer's own chunk bounds
// (rwstream/chunk_bounds.h, collision/col_generate.h). A model reached through several entries counts once per
// entry, since it is written once per entry.
#include "resource/source_view.h"
#include "settings/settings.h"

#include <cstdint>
#include <vector>

struct FragmentPlan;
struct GeometryPlan;

// The .dff of a drawable whose merged geometry is planned: frames (one per bone when the skeleton is exported,
// else one named by modelNameLength characters), the one geometry with its materials, skin, prelight, night
// colours and lights, and its atomic.
uint64_t drawableClumpBound(const SrcDrawable& drawable, const GeometryPlan& geometry, const Settings& settings,
                            uint64_t modelNameLength);

// The .col of the collision models (bGenerateCollision).
uint64_t collisionModelsBound(const std::vector<const SrcModel*>& models, const Settings& settings);

// The .dff of a fragment without a main drawable: one frame named by modelNameLength characters.
uint64_t emptyFragmentClumpBound(uint64_t modelNameLength);

// The .dff of a surveyed fragment: the merged clump with breakable data and the fragment's lights, or, with
// bExportAsVehicle, the vehicle clump of one geometry per used bone when that can be larger.
uint64_t fragmentClumpBound(const SrcFragment& fragment, const FragmentPlan& plan, const Settings& settings,
                            uint64_t modelNameLength);
