#include "app/converters.h"

#include "app/convert_common.h"
#include "app/work_budget.h"
#include "resource/rsc_pointer.h"
#include "texconv/texture_dictionary.h"

namespace {

ConversionEvents textureDictionaryEvents(const ConversionInput& input, const char* outputPath, const Settings& settings)
{
    return convertInput(input, [&](ConversionEvents* events, const RscFile& file) {
        TexturePlan plan;
        if (!planTextureDictionaryChecked(file, rscRoot(file), input.path, &plan) ||
            !OutputBudget(file, input.path).admit(*events, plan.bound))
            return;
        buildOutput(outputPath, &input.fault, [&] {
            TxdDictionary dict;
            if (buildTextureDictionaryBySettings(file, plan, settings, &dict))
                addWriterOutput(events, outputPath, plan.bound,
                                [&](BinStream* s) { return writeTextureDictionary(s, &dict); });
        });
    });
}

} // namespace

ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings,
                                         const LoadOptions& load, const OutputFault& fault,
                                         uint32_t warningsBefore)
{
    return textureDictionaryEvents(
        ConversionInput{inputPath, nullptr, load, nullptr, outputPath, fault, warningsBefore}, outputPath,
        settings);
}

ConversionEvents textureDictionaryEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                         const Settings& settings)
{
    return textureDictionaryEvents(ConversionInput{inputPath, &file, LoadOptions(), nullptr, outputPath, {}},
                                   outputPath, settings);
}
