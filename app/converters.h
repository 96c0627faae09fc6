#pragma once
// The four per-format converters, side by side. A converter validates its input, then hands back the outputs it
// will make as an ordered list of steps (app/output_steps.h); it knows nothing of threads, idle workers or release,
// which the scheduler (app/scheduler.h) owns. The functions at the end convert one input alone, in order, for the
// program given a file and for tests.
#include "app/conversion_events.h"
#include "app/output_steps.h"
#include "resource/load_status.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <memory>
#include <string>

class RscFile;

// Test builds: the output whose building is made to fail as a failed allocation would (VELOURAN_TEST_FAIL_OUTPUT).
struct OutputFault {
    std::string fileName; // the output's file name; "" for none

    // True when path names the output to fail.
    bool hits(const std::string& path) const;
};

// What every conversion of a run is handed, read-only: the settings and rules read once at start-up, how inputs
// are read, and in test builds the output made to fail.
struct ConversionSetup {
    Settings settings = defaultSettings();
    ColMaterialRules rules;
    LoadOptions load;
    OutputFault fault;
};

// The formats in the order of their passes.
enum class InputFormat : unsigned { Ytd,
                                    Ydr,
                                    Ydd,
                                    Yft };

// One input to convert: its format, path and the names its outputs take.
struct InputJob {
    InputFormat format = InputFormat::Ytd;
    std::string path;                // the input's name in messages and the file read when loaded is null
    const RscFile* loaded = nullptr; // the resource already in memory, or null to read it from path
    std::string output;              // .ytd and .yft: the output; .ydr: the .obj; .ydd: none
    std::string modelName;           // .yft: names the frame and the collision model
    const char* firstLine = nullptr; // a message written before the input is opened, or null
    ConversionEvents lead;           // the lines shown before the conversion
};

// The input of the input at path under setup, with the lines the run shows before converting it: the progress line
// "Converting <format>: <path>" and, for a plain .ytd or .yft output name, the warning about a too long base name.
InputJob inputJob(InputFormat format, const std::string& path, const ConversionSetup& setup);

// The validate step of an opened input: reads and checks it, sending warnings and refusals to events, and returns
// the steps of its outputs; null when it makes nothing. file must outlive the steps.
std::unique_ptr<InputSteps> validateInput(const InputJob& input, const RscFile& file, const ConversionSetup& setup,
                                          ConversionEvents& events);

// Converts one input alone and in order, its outputs written to temporary files named by files: the events of
// the whole input, within its caps and with its closing lines, for carryOut to release.
ConversionEvents convertAlone(const InputJob& input, const ConversionSetup& setup, TemporaryFiles& files);

// convertAlone of one input of each format, reading it from inputPath (or using file).
ConversionEvents textureDictionaryEvents(const char* inputPath, const char* outputPath, const Settings& settings,
                                         const LoadOptions& load = LoadOptions(),
                                         const OutputFault& fault = OutputFault());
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
                                const LoadOptions& load = LoadOptions(), const OutputFault& fault = OutputFault());
ConversionEvents fragmentEvents(const RscFile& file, const char* inputPath, const char* outputPath,
                                const char* modelName, const Settings& settings, const ColMaterialRules& rules);
