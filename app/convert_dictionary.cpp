#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output.h"
#include "app/output_names.h"
#include "model/drawable_to_dff.h"
#include "resource/source_view.h"

namespace {

// The outputs of one drawable in their order: the .dff, its .col (with bGenerateCollision), its .internal.txd.
void addDrawableOutputs(ConversionEvents* events, const RscFile& file, const SrcDrawable& d, const std::string& output,
                        const std::string& name, const char* inputPath, const Settings& settings,
                        const ColMaterialRules& rules)
{
    addClumpOutput(events, output, buildDrawableClump(d, name.c_str(), settings), false);
    if (settings.bGenerateCollision)
        addCollisionOutput(events, output, name.c_str(), drawableCollisionInput(d), nullptr, 0, false, d.boundsMin,
                           d.boundsMax, settings, rules);
    if (d.shaderGroup.present && d.shaderGroup.textureDictionary.present)
        addInternalTextures(events, file, d.shaderGroup.textureDictionary, output, inputPath, settings);
}

// Drawable i is named by hash i; the drawable count alone bounds the loop. A drawable that cannot be converted is
// skipped with a warning, the others go on.
void addDictionaryOutputs(ConversionEvents* events, const RscFile& file, const SrcDrawableDictionary& dict,
                          const char* path, const Settings& settings, const ColMaterialRules& rules)
{
    for (size_t i = 0; i < dict.entries.size(); ++i) {
        const SrcDictionaryEntry& e = dict.entries[i];
        std::string name = hexName(e.hash);
        if (!e.present) {
            writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: its slot is empty.", unsigned(i),
                         name.c_str(), path);
            continue;
        }
        std::string reason = e.whyNot;
        if (!e.readable || !checkDrawableConversion(e.drawable, settings, &reason)) {
            writeMessage("  WARNING: Drawable %u (%s) of \"%s\" was skipped: %s.", unsigned(i), name.c_str(), path,
                         reason.c_str());
            continue;
        }
        produceOrRefuse([&] {
            addDrawableOutputs(events, file, e.drawable, yddOutputPath(path, name), name, path, settings, rules);
        });
    }
}

} // namespace

ConversionEvents drawableDictionaryEvents(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                          const LoadOptions& load)
{
    ConversionEvents events;
    ScopedLogCapture capture(&events);
    produceOrRefuse([&] {
        RscFile file;
        if (!openResource(path, &file, load))
            return;
        SrcDrawableDictionary dict;
        std::string whyNot;
        if (!readDrawableDictionary(file, rscRoot(file), &dict, &whyNot)) {
            warnSkipped(path, whyNot);
            return;
        }
        if (dict.count != 0 && dict.hashesPresent && dict.drawablesPresent)
            addDictionaryOutputs(&events, file, dict, path, settings, rules);
    });
    return events;
}

bool convertDrawableDictionaryFile(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                   const LoadOptions& load)
{
    return carryOut(drawableDictionaryEvents(path, settings, rules, load));
}
