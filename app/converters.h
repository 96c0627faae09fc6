#pragma once
// The four per-format converters, side by side. Each ...Events function converts one input into the ordered
// events of its conversion and touches neither the console, the log nor the disk; the output unit (app/output.h)
// carries those events out. load says how the input is read; fault, in test builds, makes one output's building
// fail.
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

// A .ytd to the .txd at outputPath.
ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings,
                                         const LoadOptions& load = LoadOptions(),
                                         const OutputFault& fault = OutputFault(), uint32_t warningsBefore = 0);
ConversionEvents textureDictionaryEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                         const Settings& settings);

// A .ydr to mat.mtl and <baseName>.obj in the working directory.
ConversionEvents drawableEvents(const char* path, const char* baseName, const Settings& settings,
                                const LoadOptions& load = LoadOptions(), const OutputFault& fault = OutputFault());
ConversionEvents drawableEvents(const RscFile& file, const char* path, const char* baseName, const Settings& settings);

// A .ydd to <HASH>.dff (with .col and .internal.txd) per drawable, in the input's directory.
ConversionEvents drawableDictionaryEvents(const char* path, const Settings& settings, const ColMaterialRules& rules,
                                          const LoadOptions& load = LoadOptions(),
                                          const OutputFault& fault = OutputFault());
ConversionEvents drawableDictionaryEvents(const RscFile& file, const char* path, const Settings& settings,
                                          const ColMaterialRules& rules);

// A .yft to the .dff at outputPath, its .col and .internal.txd; modelName names the frame and the collision model.
ConversionEvents fragmentEvents(const char* inputPath, const char* outputPath, const char* modelName,
                                const Settings& settings, const ColMaterialRules& rules,
                                const LoadOptions& load = LoadOptions(), const OutputFault& fault = OutputFault(),
                                uint32_t warningsBefore = 0);
ConversionEvents fragmentEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                const char* modelName, const Settings& settings, const ColMaterialRules& rules);
