#pragma once
// Sample resources bundled with the quick start. Each sample file registers a writer that lays its
// resources into the output folder (subfolders allowed).
#include <string>

using SampleWriter = bool (*)(const std::string& outputDir);

// Registers a sample writer under a name; returns true (for use in a static initialiser).
bool registerSampleWriter(const char* name, SampleWriter writer);
