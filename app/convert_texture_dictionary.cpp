#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output.h"
#include "resource/rsc_pointer.h"
#include "texconv/texture_dictionary.h"

namespace {

ConversionEvents textureDictionaryEvents(const ConversionInput& input, const char* outputPath, const Settings& settings)
{
    return convertInput(input, [&](ConversionEvents* events, const RscFile& file) {
        TxdDictionary dict;
        if (buildTextureDictionaryChecked(file, rscRoot(file), input.path, settings, &dict))
            addWriterOutput(events, outputPath, true, [&](BinStream* s) { return writeTextureDictionary(s, &dict); });
        else
            events->setSucceeded(false);
    });
}

} // namespace

ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings)
{
    return textureDictionaryEvents(ConversionInput{inputPath, nullptr, nullptr, true}, outputPath, settings);
}

ConversionEvents textureDictionaryEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                         const Settings& settings)
{
    return textureDictionaryEvents(ConversionInput{inputPath, &file, nullptr, true}, outputPath, settings);
}

bool convertTextureDictionaryFile(const char* inputPath, const char* outputPath, const Settings& settings)
{
    return carryOut(textureDictionaryEvents(inputPath, outputPath, settings));
}
