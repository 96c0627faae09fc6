#pragma once
#include "resource/load_status.h"
#include "settings/col_rules.h"
#include "settings/settings.h"

#include <functional>
#include <string>

// What start-up reads once, from the working directory and the environment; every conversion is handed it,
// read-only.
struct Configuration {
    Settings settings = defaultSettings();
    ColMaterialRules rules;
    LoadOptions load; // how inputs are read (VELOURAN_ZLIB_ONLY)
};

// Reads the start-up files once, in order: GeneralSettings.ini, then col_gen_materials.dat (defaults and no
// rules for missing files); then the loader's options from the environment.
Configuration runStartup();

// The program: console title, log, tree search or first argument, final line, wait for Enter; returns 1.
int runMain(int argc, char** argv, const Configuration& config);

using FileHandler = std::function<void(const char* path)>;

// Depth-first search: subdirectories first (names starting with '.' skipped), then the files matching pattern.
bool searchFiles(const char* pattern, const FileHandler& handler);

// Per-format handlers: print the progress line, form the output name and call the converter.
void onYtdFile(const char* path, const Configuration& config);
void onYdrFile(const char* path, const Configuration& config);
void onYddFile(const char* path, const Configuration& config);
void onYftFile(const char* path, const Configuration& config);
