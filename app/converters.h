#pragma once
// The four per-format converters, side by side. Each ...Events function converts one input into the ordered
// events of its conversion and touches neither the console, the log nor the disk; each convert...File function
// carries those events out (app/output.h) and gives the conversion's result. load says how the input is read;
// fault, in test builds, makes one output's building fail.
#include "app/conversion_events.h"
#include "resource/load_status.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <string>

// Test builds: the output whose building is made to fail as a failed allocation would (VELOURAN_TEST_FAIL_OUTPUT).
struct OutputFault {
    std::string fileName; // the output's file name; "" for none

    // True when path names the output to fail.
    bool hits(const std::string& path) const;
};

// Each ...Events function also takes the resource already in memory (file), named inputPath in its messages.
// warningsBefore counts the warnings the driver showed for the input before its conversion, towards its cap.
class RscFile;

// A .ytd to the .txd at outputPath. Result: false when nothing was written (no root record, damage, or the
// output could not be written).
ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings,
                                         const LoadOptions& load = LoadOptions(),
                                         const OutputFault& fault = OutputFault(), uint32_t warningsBefore = 0);
ConversionEvents textureDictionaryEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                         const Settings& settings);
bool convertTextureDictionaryFile(const char* inputPath, const char* outputPath, const Settings& settings,
                                  const LoadOptions& load = LoadOptions());

// A .ydr to mat.mtl and <baseName>.obj in the working directory. Result: false when the drawable was refused.
ConversionEvents drawableEvents(const char* path, const char* baseName, const Settings& settings,
                                const LoadOptions& load = LoadOptions(), const OutputFault& fault = OutputFault());
ConversionEvents drawableEvents(const RscFile& file, const char* path, const char* baseName, const Settings& settings);
bool convertDrawableFile(const char* path, const char* baseName, const Settings& settings,
                         const LoadOptions& load = LoadOptions());

// A .ydd to <HASH>.dff (with .col and .internal.txd) per drawable, in the input's directory. Result: always true.
ConversionEvents drawableDictionaryEvents(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                          const LoadOptions& load = LoadOptions(),
                                          const OutputFault& fault = OutputFault());
ConversionEvents drawableDictionaryEvents(const RscFile& file, const char* path, const Settings& settings,
                                          const ColMaterialRules& rules);
bool convertDrawableDictionaryFile(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                   const LoadOptions& load = LoadOptions());

// A .yft to the .dff at outputPath, its .col and .internal.txd; modelName names the frame and the collision model.
// Result: true when the .dff was written completely.
ConversionEvents fragmentEvents(const char* inputPath, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules,
                                const LoadOptions& load = LoadOptions(), const OutputFault& fault = OutputFault(),
                                uint32_t warningsBefore = 0);
ConversionEvents fragmentEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                const char* modelName, const Settings& settings, const ColMaterialRules& rules);
bool convertFragmentFile(const char* inputPath, const char* outputPath, const char* modelName, const Settings& settings,
                         const ColMaterialRules& rules, const LoadOptions& load = LoadOptions());
