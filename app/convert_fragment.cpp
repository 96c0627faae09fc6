#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output_names.h"
#include "app/work_budget.h"
#include "common/parallel_parts.h"
#include "model/fragment.h"
#include "model/output_bounds.h"
#include "texconv/texture_dictionary.h"
#include "resource/source_view.h"

#include <cstring>

namespace {

// The outputs of a fragment with a main drawable in their order: the .col (with bGenerateCollision), the .dff,
// the .internal.txd.
void addFragmentOutputs(ConversionEvents* events, const RscFile& file, const SrcFragment& frag, const char* inputPath,
                        const char* outputPath, const char* modelName, const Settings& settings,
                        const ColMaterialRules& rules, const OutputFault& fault)
{
    FragmentPlan plan;
    std::string whyNot;
    if (!surveyFragment(frag, inputPath, modelName, settings, &plan, &whyNot)) {
        warnSkipped(inputPath, whyNot);
        return;
    }
    OutputBudget budget(file, inputPath);
    if (!budget.admit(*events, plan.clumpBound + plan.collisionBound))
        return;
    auto addCollision = [&](ConversionEvents* to) {
        buildOutput(collisionPath(outputPath), &fault, [&] {
            SkinSource skin = plan.skin();
            addCollisionOutput(to, outputPath, modelName, fragmentCollisionInput(frag, plan), skin.boneMatrices,
                               skin.boneMatrixCount, true, plan.boxMin, plan.boxMax, settings, rules,
                               plan.collisionBound);
        });
    };
    // The .dff is built, then added after the collision: a failure of either names the .dff.
    auto buildClump = [&](DffClump* clump) {
        return buildOutput(outputPath, &fault, [&] { *clump = buildFragmentClump(frag, plan, modelName, settings); });
    };
    auto addClump = [&](ConversionEvents* to, const DffClump& clump) {
        buildOutput(outputPath, nullptr, [&] { addClumpOutput(to, outputPath, clump, plan.clumpBound); });
    };
    if (settings.bGenerateCollision && partHelpersAvailable()) {
        // The clump and the collision are made at once; the clump's messages come first, then the collision's
        // events, then the .dff, as in the order below.
        DffClump clump;
        bool built = false;
        StepMadeAhead clumpMade, collisionMade, clumpAdded;
        runParts(2, [&](size_t k) {
            if (k == 0) {
                clumpMade.make([&](ConversionEvents*) { built = buildClump(&clump); });
                if (!clumpMade.failed() && built)
                    clumpAdded.make([&](ConversionEvents* to) { addClump(to, clump); });
                clump = DffClump();
            } else {
                collisionMade.make(addCollision);
            }
        });
        clumpMade.replayInto(events);
        collisionMade.replayInto(events);
        clumpAdded.replayInto(events);
    } else {
        DffClump clump;
        bool built = buildClump(&clump);
        if (settings.bGenerateCollision)
            addCollision(events);
        if (built)
            addClump(events, clump);
    }
    // The clump is released before the embedded textures are built.
    const SrcShaderGroup& group = frag.drawable.shaderGroup;
    if (group.present && group.textureDictionary.present)
        buildOutput(internalTxdPath(outputPath), &fault, [&] {
            TexturePlan textures;
            if (planTextureDictionaryChecked(file, group.textureDictionary, inputPath, &textures) &&
                budget.admit(*events, textures.bound))
                addInternalTextures(events, file, textures, outputPath, settings);
        });
}

ConversionEvents fragmentEvents(const ConversionInput& input, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules)
{
    return convertInput(input, [&](ConversionEvents* events, const RscFile& file) {
        SrcFragment frag;
        std::string whyNot;
        if (!readFragment(file, rscRoot(file), &frag, &whyNot)) {
            warnSkipped(input.path, whyNot);
        } else if (!frag.hasDrawable) {
            buildOutput(outputPath, &input.fault, [&] {
                addClumpOutput(events, outputPath, emptyFragmentClump(modelName),
                               emptyFragmentClumpBound(std::strlen(modelName)));
            });
        } else {
            addFragmentOutputs(events, file, frag, input.path, outputPath, modelName, settings, rules, input.fault);
        }
    });
}

} // namespace

ConversionEvents fragmentEvents(const char* inputPath, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules, const LoadOptions& load,
                                const OutputFault& fault, uint32_t warningsBefore)
{
    return fragmentEvents(ConversionInput{inputPath, nullptr, load, nullptr, outputPath, fault, warningsBefore},
                          outputPath, modelName, settings, rules);
}

ConversionEvents fragmentEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                const char* modelName, const Settings& settings, const ColMaterialRules& rules)
{
    return fragmentEvents(ConversionInput{inputPath, &file, LoadOptions(), nullptr, outputPath, {}}, outputPath,
                          modelName, settings, rules);
}
