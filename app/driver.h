#pragma once
#include "app/batch.h"
#include "app/converters.h"
#include "resource/load_status.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <functional>
#include <string>
#include <vector>

// What start-up reads once, from the working directory and the environment; every conversion is handed it,
// read-only.
struct Configuration {
    Settings settings = defaultSettings();
    ColMaterialRules rules;
    LoadOptions load; // how inputs are read (VELOURAN_ZLIB_ONLY)
    // Warnings about start-up files that were refused: shown before anything else, and logged after "Log started".
    std::vector<std::string> startupWarnings;
    // Test builds only, from the environment: the output whose building fails (VELOURAN_TEST_FAIL_OUTPUT) and how
    // many worker threads can be started (VELOURAN_TEST_THREAD_LIMIT).
    OutputFault outputFault;
    unsigned workerStartLimit = kNoWorkerStartLimit;
};

// Reads the start-up files once, in order: GeneralSettings.ini, then col_gen_materials.dat (defaults and no
// rules for missing files; a file that is not a regular file of at most 1 MiB is refused with a warning); then
// the loader's options (and in test builds the test seams) from the environment.
Configuration runStartup();

// The program: console title, log, tree search or first argument, final line, wait for Enter; returns 1.
int runMain(int argc, char** argv, const Configuration& config);

using FileHandler = std::function<void(const char* path)>;

// Depth-first search: subdirectories first (names starting with '.' skipped), then the files matching pattern.
bool searchFiles(const char* pattern, const FileHandler& handler);

// Per-format conversions of one file: the progress line, the output names and the converter's events.
FileResult ytdFileResult(const char* path, const Configuration& config);
FileResult ydrFileResult(const char* path, const Configuration& config);
FileResult yddFileResult(const char* path, const Configuration& config);
FileResult yftFileResult(const char* path, const Configuration& config);

// Converts the .ydr at path and carries its result out at once (the program given a file), telling the report
// recorder when one is given.
void onYdrFile(const char* path, const Configuration& config, BatchReportRecorder* report = nullptr);
