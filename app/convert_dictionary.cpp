#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output.h"
#include "app/output_names.h"
#include "app/work_budget.h"
#include "model/drawable_to_dff.h"
#include "texconv/texture_dictionary.h"
#include "resource/source_view.h"

namespace {

// The outputs of one drawable in their order: the .dff, its .col (with bGenerateCollision), its .internal.txd.
// Each output is admitted by the input's budget before it is built.
void addDrawableOutputs(ConversionEvents* events, OutputBudget* budget, const RscFile& file, const DrawablePlan& plan,
                        const std::string& output, const std::string& name, const char* inputPath,
                        const Settings& settings, const ColMaterialRules& rules)
{
    const SrcDrawable& d = *plan.drawable;
    if (!budget->admit(*events, plan.clumpBound))
        return;
    addClumpOutput(events, output, buildDrawableClump(plan, name.c_str(), settings), false);
    if (plan.withCollision) {
        if (!budget->admit(*events, plan.collisionBound))
            return;
        addCollisionOutput(events, output, name.c_str(), drawableCollisionInput(plan), nullptr, 0, false, d.boundsMin,
                           d.boundsMax, settings, rules);
    }
    TexturePlan textures;
    if (d.shaderGroup.present && d.shaderGroup.textureDictionary.present &&
        planTextureDictionaryChecked(file, d.shaderGroup.textureDictionary, inputPath, &textures) &&
        budget->admit(*events, textures.bound))
        addInternalTextures(events, file, textures, output, settings);
}

// Drawable i is named by hash i; the drawable count alone bounds the loop. A drawable that cannot be converted is
// skipped with a warning, the others go on.
void addDictionaryOutputs(ConversionEvents* events, const RscFile& file, const SrcDrawableDictionary& dict,
                          const char* path, const Settings& settings, const ColMaterialRules& rules)
{
    OutputBudget budget(file, path);
    for (size_t i = 0; i < dict.entries.size() && !budget.stopped(); ++i) {
        const SrcDictionaryEntry& e = dict.entries[i];
        std::string name = hexName(e.hash);
        if (!e.present) {
            writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: its slot is empty.", unsigned(i),
                         name.c_str(), path);
            continue;
        }
        std::string reason = e.whyNot;
        DrawablePlan plan;
        if (!e.readable || !planDrawableConversion(*e.drawable, settings, &plan, &reason)) {
            writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: %s.", unsigned(i), name.c_str(), path,
                         reason.c_str());
            continue;
        }
        produceOrRefuse([&] {
            addDrawableOutputs(events, &budget, file, plan, yddOutputPath(path, name), name, path, settings, rules);
        });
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
            addDictionaryOutputs(events, file, dict, input.path, settings, rules);
    });
}

} // namespace

ConversionEvents drawableDictionaryEvents(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                          const LoadOptions& load)
{
    return drawableDictionaryEvents(ConversionInput{path, nullptr, load, nullptr, false}, settings, rules);
}

ConversionEvents drawableDictionaryEvents(const RscFile& file, const char* path, const Settings& settings,
                                          const ColMaterialRules& rules)
{
    return drawableDictionaryEvents(ConversionInput{path, &file, LoadOptions(), nullptr, false}, settings, rules);
}

bool convertDrawableDictionaryFile(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                   const LoadOptions& load)
{
    return carryOut(drawableDictionaryEvents(path, settings, rules, load));
}
