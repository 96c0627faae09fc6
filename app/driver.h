#pragma once
#include "app/converters.h"
#include "app/scheduler.h"
#include "resource/load_status.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <functional>
#include <string>
#include <vector>

// What start-up reads once, from the working directory and the environment; every conversion is handed it,
// read-only.
struct Configuration {
    // The settings, the rules, how inputs are read (VELOURAN_ZLIB_ONLY) and in test builds the output whose
    // building fails (VELOURAN_TEST_FAIL_OUTPUT).
    ConversionSetup setup;
    // Warnings about start-up files that were refused: shown before anything else, and logged after "Log started".
    std::vector<std::string> startupWarnings;
    // Test builds only, from the environment: how many worker threads can be started (VELOURAN_TEST_THREAD_LIMIT).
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
// The search's warnings go to sink.
bool searchFiles(const char* pattern, const FileHandler& handler, MessageSink& sink);

class BatchReportRecorder;

// Converts the .ydr at path and carries its events out as they are made (the program given a file); a report
// recorder, when given, records it.
void onYdrFile(const char* path, const Configuration& config, BatchReportRecorder* report = nullptr);
