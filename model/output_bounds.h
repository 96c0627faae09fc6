#pragma once
// Upper bounds of the bytes an output can hold, from what its conversion visits: every record counts as often as
// the conversion reaches it, so a model shared by many slots counts once per slot.
#include "common/output_bound.h"
#include "resource/source_view.h"
#include "settings/settings.h"

#include <cstdint>
#include <vector>

struct FragmentPlan;

// The models in visiting order, each with its geometries, vertices and indices; the bound of a model reached
// through several entries is worked out once and counted per entry.
uint64_t modelVisitsBound(const std::vector<const SrcModel*>& models);

// The drawable's own records that a clump or text output carries: the drawable, its shaders, bones and lights.
uint64_t drawableRecordsBound(const SrcDrawable& drawable);

// The .dff (and with bGenerateCollision the .col) of a surveyed fragment: the main drawable's and every child's
// records, the render models (twice when split as a vehicle) and the collision models.
uint64_t fragmentOutputsBound(const SrcFragment& fragment, const FragmentPlan& plan, const Settings& settings);
