/*
 * Adds up upper bounds in bytes from the counts of records, vertices and indices, without
 * converting anything. The fragment total combines the per-drawable and per-model sums, and the
 * settings decide which model lists are counted and how often.
 */
#include "model/output_bounds.h"

#include "model/fragment.h"

#include <unordered_map>

uint64_t modelVisitsBound(const std::vector<const SrcModel*>& models)
{
    // Keyed by model address. For the list A, B, A the geometries of A are walked once, but its
    // bound is added twice.
    std::unordered_map<const SrcModel*, uint64_t> known;
    uint64_t total = 0;
    for (const SrcModel* m : models) {
        auto found = known.find(m);
        if (found == known.end()) {
            uint64_t bound = kBoundPerRecord;
            for (const SrcGeometry& g : m->geometries)
                bound += kBoundPerRecord + kBoundPerVertex * g.vertexCount + kBoundPerIndex * g.indexCount;
            found = known.emplace(m, bound).first;
        }
        total += found->second;
    }
    return total;
}

uint64_t drawableRecordsBound(const SrcDrawable& d)
{
    // The leading 1 is the drawable itself: 3 shaders, 10 bones and 2 lights make 16 records.
    uint64_t records = 1 + d.shaderGroup.shaders.size() + d.skeleton.bones.size() + d.lights.size();
    return kBoundPerRecord * records;
}

uint64_t fragmentOutputsBound(const SrcFragment& fragment, const FragmentPlan& plan, const Settings& settings)
{
    uint64_t total = drawableRecordsBound(fragment.drawable) + kBoundPerRecord * fragment.lights.size();
    for (const SrcFragmentChild& c : fragment.children)
        total += kBoundPerRecord + (c.hasDrawable ? drawableRecordsBound(c.drawable) : 0);
    uint64_t render = modelVisitsBound(plan.render.models);
    total += settings.bExportAsVehicle ? 2 * render : render;
    if (settings.bGenerateCollision)
        total += kBoundPerRecord + modelVisitsBound(plan.collision.models);
    return total;
}
