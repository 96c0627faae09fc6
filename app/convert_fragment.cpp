#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output.h"
#include "app/work_budget.h"
#include "common/parallel_parts.h"
#include "model/fragment.h"
#include "texconv/texture_dictionary.h"
#include "resource/source_view.h"

namespace {

// The outputs of a fragment with a main drawable in their order: the .col (with bGenerateCollision), the .dff,
// the .internal.txd.
void addFragmentOutputs(ConversionEvents* events, const RscFile& file, const SrcFragment& frag, const char* inputPath,
                        const char* outputPath, const char* modelName, const Settings& settings,
                        const ColMaterialRules& rules)
{
    FragmentPlan plan;
    std::string whyNot;
    if (!surveyFragment(frag, inputPath, settings, &plan, &whyNot)) {
        warnSkipped(inputPath, whyNot);
        events->setSucceeded(false);
        return;
    }
    OutputBudget budget(file, inputPath);
    if (!budget.admit(*events, plan.outputsBound)) {
        events->setSucceeded(false);
        return;
    }
    auto addCollision = [&](ConversionEvents* to) {
        SkinSource skin = plan.skin();
        addCollisionOutput(to, outputPath, modelName, fragmentCollisionInput(frag, plan), skin.boneMatrices,
                           skin.boneMatrixCount, true, plan.boxMin, plan.boxMax, settings, rules);
    };
    if (settings.bGenerateCollision && partHelpersAvailable()) {
        // The clump and the collision are made at once; the clump's messages come first, then the collision's
        // events, then the .dff, as in the order below.
        DffClump clump;
        StepMadeAhead clumpMade, collisionMade, clumpAdded;
        runParts(2, [&](size_t k) {
            if (k == 0) {
                clumpMade.make([&](ConversionEvents*) { clump = buildFragmentClump(frag, plan, modelName, settings); });
                if (!clumpMade.failed())
                    clumpAdded.make([&](ConversionEvents* to) { addClumpOutput(to, outputPath, clump, true); });
                clump = DffClump();
            } else {
                collisionMade.make(addCollision);
            }
        });
        clumpMade.replayInto(events);
        collisionMade.replayInto(events);
        clumpAdded.replayInto(events);
    } else {
        DffClump clump = buildFragmentClump(frag, plan, modelName, settings);
        if (settings.bGenerateCollision)
            addCollision(events);
        addClumpOutput(events, outputPath, clump, true);
    }
    // The clump is released before the embedded textures are built.
    const SrcShaderGroup& group = frag.drawable.shaderGroup;
    TexturePlan textures;
    if (group.present && group.textureDictionary.present &&
        planTextureDictionaryChecked(file, group.textureDictionary, inputPath, &textures) &&
        budget.admit(*events, textures.bound))
        addInternalTextures(events, file, textures, outputPath, settings);
}

ConversionEvents fragmentEvents(const ConversionInput& input, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules)
{
    return convertInput(input, [&](ConversionEvents* events, const RscFile& file) {
        SrcFragment frag;
        std::string whyNot;
        if (!readFragment(file, rscRoot(file), &frag, &whyNot)) {
            warnSkipped(input.path, whyNot);
            events->setSucceeded(false);
        } else if (!frag.hasDrawable) {
            addClumpOutput(events, outputPath, emptyFragmentClump(modelName), true);
        } else {
            addFragmentOutputs(events, file, frag, input.path, outputPath, modelName, settings, rules);
        }
    });
}

} // namespace

ConversionEvents fragmentEvents(const char* inputPath, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules, const LoadOptions& load,
                                uint32_t warningsBefore)
{
    return fragmentEvents(ConversionInput{inputPath, nullptr, load, nullptr, true, warningsBefore}, outputPath,
                          modelName, settings, rules);
}

ConversionEvents fragmentEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                const char* modelName, const Settings& settings, const ColMaterialRules& rules)
{
    return fragmentEvents(ConversionInput{inputPath, &file, LoadOptions(), nullptr, true}, outputPath, modelName,
                          settings, rules);
}

bool convertFragmentFile(const char* inputPath, const char* outputPath, const char* modelName, const Settings& settings,
                         const ColMaterialRules& rules, const LoadOptions& load)
{
    return carryOut(fragmentEvents(inputPath, outputPath, modelName, settings, rules, load));
}
