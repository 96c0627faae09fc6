/*
 * Converts one texture dictionary into a single output event. The work runs inside produceOrRefuse
 * while a log capture directs messages into the same events, and convertTextureDictionaryFile
 * carries the result out.
 */
#include "app/converters.h"

#include "app/convert_common.h"
#include "app/output.h"
#include "resource/rsc_pointer.h"
#include "texconv/texture_dictionary.h"

ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings,
                                         const LoadOptions& load)
{
    ConversionEvents events;
    // Declared after events, so it is destroyed first and cannot outlive the object it points to.
    ScopedLogCapture capture(&events);
    bool produced = produceOrRefuse([&] {
        RscFile file;
        if (!openResource(inputPath, &file, load)) {
            events.setSucceeded(false);
            return;
        }
        TxdDictionary dict;
        if (buildTextureDictionaryChecked(file, rscRoot(file), inputPath, settings, &dict))
            addWriterOutput(&events, outputPath, true, [&](BinStream* s) { return writeTextureDictionary(s, &dict); });
        else
            events.setSucceeded(false);
    });
    // Work that was cut short may not have reached its own setSucceeded call, so the verdict is
    // withdrawn here.
    if (!produced)
        events.setSucceeded(false);
    return events;
}

bool convertTextureDictionaryFile(const char* inputPath, const char* outputPath, const Settings& settings,
                                  const LoadOptions& load)
{
    return carryOut(textureDictionaryEvents(inputPath, outputPath, settings, load));
}
