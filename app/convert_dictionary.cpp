#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output_names.h"
#include "app/work_budget.h"
#include "common/parallel_parts.h"
#include "model/drawable_to_dff.h"
#include "texconv/texture_dictionary.h"
#include "resource/source_view.h"

#include <deque>
#include <memory>

namespace {

void addDrawableClump(ConversionEvents* events, const DrawablePlan& plan, const std::string& output,
                      const std::string& name, const Settings& settings, const OutputFault& fault)
{
    buildOutput(output, &fault, [&] {
        addClumpOutput(events, output, buildDrawableClump(plan, name.c_str(), settings), plan.clumpBound);
    });
}

void addDrawableCollision(ConversionEvents* events, const DrawablePlan& plan, const std::string& output,
                          const std::string& name, const Settings& settings, const ColMaterialRules& rules,
                          const OutputFault& fault)
{
    const SrcDrawable& d = *plan.drawable;
    buildOutput(collisionPath(output), &fault, [&] {
        addCollisionOutput(events, output, name.c_str(), drawableCollisionInput(plan), nullptr, 0, false, d.boundsMin,
                           d.boundsMax, settings, rules, plan.collisionBound);
    });
}

// One drawable of the dictionary as it is planned: convertible, or the reason it is skipped. Its .dff and .col
// steps are null unless they were made ahead.
struct PlannedDrawable {
    bool present = false;
    bool convertible = false;
    std::string name, output, reason;
    DrawablePlan plan;
    std::unique_ptr<StepMadeAhead> clump, collision;

    // Bytes its .dff and .col can take together.
    uint64_t aheadBound() const
    {
        return convertible ? plan.clumpBound + (plan.withCollision ? plan.collisionBound : 0) : 0;
    }
};

PlannedDrawable planDictionaryDrawable(const SrcDictionaryEntry& e, const char* path, const Settings& settings)
{
    PlannedDrawable p;
    p.name = hexName(e.hash);
    p.present = e.present;
    if (!p.present)
        return p;
    p.reason = e.whyNot;
    p.convertible = e.readable && planDrawableConversion(*e.drawable, p.name.c_str(), settings, &p.plan, &p.reason);
    if (p.convertible)
        p.output = yddOutputPath(path, p.name);
    return p;
}

// The outputs of a convertible drawable in their order: the .dff, its .col (with bGenerateCollision), its
// .internal.txd. Each output is admitted by the input's budget before it is built, or replayed when made ahead.
void addDrawableOutputs(ConversionEvents* events, OutputBudget* budget, const RscFile& file, const PlannedDrawable& p,
                        const char* inputPath, const Settings& settings, const ColMaterialRules& rules,
                        const OutputFault& fault)
{
    const SrcDrawable& d = *p.plan.drawable;
    if (!budget->admit(*events, p.plan.clumpBound))
        return;
    if (p.clump)
        p.clump->replayInto(events);
    else
        addDrawableClump(events, p.plan, p.output, p.name, settings, fault);
    if (p.plan.withCollision) {
        if (!budget->admit(*events, p.plan.collisionBound))
            return;
        if (p.collision)
            p.collision->replayInto(events);
        else
            addDrawableCollision(events, p.plan, p.output, p.name, settings, rules, fault);
    }
    if (d.shaderGroup.present && d.shaderGroup.textureDictionary.present)
        buildOutput(internalTxdPath(p.output), &fault, [&] {
            TexturePlan textures;
            if (planTextureDictionaryChecked(file, d.shaderGroup.textureDictionary, inputPath, &textures) &&
                budget->admit(*events, textures.bound))
                addInternalTextures(events, file, textures, p.output, settings);
        });
}

// Outputs made ahead together stay within this many bytes (by their bounds), so that a dictionary's outputs do
// not all wait in memory for their turn.
constexpr uint64_t kAheadBytes = uint64_t(32) << 20;

// Drawable i is named by hash i; the drawable count alone bounds the loop. A drawable that cannot be converted is
// skipped with a warning, the others go on. When the batch has helpers, the .dff and .col files of the next
// drawables are made ahead at once, as long as their bounds fit both kAheadBytes and what the budget has left, so
// no budget refusal can waste more work than it allows; everything is still added in the one-by-one order.
void addDictionaryOutputs(ConversionEvents* events, const RscFile& file, const SrcDrawableDictionary& dict,
                          const char* path, const Settings& settings, const ColMaterialRules& rules,
                          const OutputFault& fault)
{
    OutputBudget budget(file, path);
    const size_t count = dict.entries.size();
    const bool helped = partHelpersAvailable();
    // Drawables planned and not yet added, from drawable i on; each is planned once.
    std::deque<PlannedDrawable> planned;
    for (size_t i = 0; i < count && !budget.stopped();) {
        if (planned.empty())
            planned.push_back(planDictionaryDrawable(dict.entries[i], path, settings));
        // The drawables added in this round, planned[0, size); with helpers they are made ahead together.
        size_t size = 1;
        const uint64_t left = budget.left(*events);
        uint64_t aheadBytes = planned[0].aheadBound();
        if (helped && aheadBytes <= left) {
            // A failed allocation while planning ahead only ends the group.
            produceOrRefuse([&] {
                while (i + size < count) {
                    if (planned.size() == size)
                        planned.push_back(planDictionaryDrawable(dict.entries[i + size], path, settings));
                    const uint64_t next = aheadBytes + planned[size].aheadBound();
                    if (next > kAheadBytes || next > left)
                        break;
                    aheadBytes = next;
                    ++size;
                }
            });
            for (size_t k = 0; k < size; ++k) {
                PlannedDrawable& p = planned[k];
                if (p.convertible)
                    p.clump = std::make_unique<StepMadeAhead>();
                if (p.convertible && p.plan.withCollision)
                    p.collision = std::make_unique<StepMadeAhead>();
            }
            // Part 2k makes drawable k's .dff, part 2k + 1 its .col.
            runParts(2 * size, [&](size_t part) {
                PlannedDrawable& p = planned[part / 2];
                if (part % 2 == 0 && p.clump)
                    p.clump->make(
                        [&](ConversionEvents* e) { addDrawableClump(e, p.plan, p.output, p.name, settings, fault); });
                else if (part % 2 == 1 && p.collision)
                    p.collision->make([&](ConversionEvents* e) {
                        addDrawableCollision(e, p.plan, p.output, p.name, settings, rules, fault);
                    });
            });
        }
        for (size_t k = 0; k < size && !budget.stopped(); ++k, ++i) {
            const PlannedDrawable& p = planned.front();
            if (!p.present)
                writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: its slot is empty.", unsigned(i),
                             p.name.c_str(), path);
            else if (!p.convertible)
                writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: %s.", unsigned(i), p.name.c_str(),
                             path, p.reason.c_str());
            else // what no output's own building caught is named by the drawable's .dff
                buildOutput(p.output, nullptr,
                            [&] { addDrawableOutputs(events, &budget, file, p, path, settings, rules, fault); });
            planned.pop_front();
        }
    }
}

ConversionEvents drawableDictionaryEvents(const ConversionInput& input, const Settings& settings,
                                          const ColMaterialRules& rules)
{
    return convertInput(input, [&](ConversionEvents* events, const RscFile& file) {
        SrcDrawableDictionary dict;
        std::string whyNot;
        if (!readDrawableDictionary(file, rscRoot(file), &dict, &whyNot)) {
            warnSkipped(input.path, whyNot);
            return;
        }
        if (dict.count != 0 && dict.hashesPresent && dict.drawablesPresent)
            addDictionaryOutputs(events, file, dict, input.path, settings, rules, input.fault);
    });
}

} // namespace

ConversionEvents drawableDictionaryEvents(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                          const LoadOptions& load, const OutputFault& fault)
{
    return drawableDictionaryEvents(ConversionInput{path, nullptr, load, nullptr, nullptr, fault}, settings, rules);
}

ConversionEvents drawableDictionaryEvents(const RscFile& file, const char* path, const Settings& settings,
                                          const ColMaterialRules& rules)
{
    return drawableDictionaryEvents(ConversionInput{path, &file, LoadOptions(), nullptr, nullptr, {}}, settings, rules);
}
