#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output.h"
#include "model/fragment.h"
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
    DffClump clump = buildFragmentClump(frag, plan, modelName, settings);
    if (settings.bGenerateCollision) {
        SkinSource skin = plan.skin();
        addCollisionOutput(events, outputPath, modelName, fragmentCollisionInput(frag, plan), skin.boneMatrices,
                           skin.boneMatrixCount, true, plan.boxMin, plan.boxMax, settings, rules);
    }
    addClumpOutput(events, outputPath, clump, true);
    clump = DffClump(); // released before the embedded textures are built
    const SrcShaderGroup& group = frag.drawable.shaderGroup;
    if (group.present && group.textureDictionary.present)
        addInternalTextures(events, file, group.textureDictionary, outputPath, inputPath, settings);
}

} // namespace

ConversionEvents fragmentEvents(const char* inputPath, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules, const LoadOptions& load)
{
    ConversionEvents events;
    ScopedLogCapture capture(&events);
    bool produced = produceOrRefuse([&] {
        RscFile file;
        SrcFragment frag;
        std::string whyNot;
        if (!openResource(inputPath, &file, load)) {
            events.setSucceeded(false);
        } else if (!readFragment(file, rscRoot(file), &frag, &whyNot)) {
            warnSkipped(inputPath, whyNot);
            events.setSucceeded(false);
        } else if (!frag.hasDrawable) {
            addClumpOutput(&events, outputPath, emptyFragmentClump(modelName), true);
        } else {
            addFragmentOutputs(&events, file, frag, inputPath, outputPath, modelName, settings, rules);
        }
    });
    if (!produced)
        events.setSucceeded(false);
    return events;
}

bool convertFragmentFile(const char* inputPath, const char* outputPath, const char* modelName, const Settings& settings,
                         const ColMaterialRules& rules, const LoadOptions& load)
{
    return carryOut(fragmentEvents(inputPath, outputPath, modelName, settings, rules, load));
}
