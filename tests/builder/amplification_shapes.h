#pragma once
// Small, structurally valid resources that ask for far more work than their size: the converter must refuse
// each, by the stride rule or by the output budget, instead of doing that work.
#include <string>
#include <vector>

struct AmplificationShape {
    const char* name;     // short label
    const char* fileName; // the input's name, with the extension that selects its converter
    const char* settings; // the GeneralSettings.ini it is converted with, or null for none (the defaults)
};

// Every shape, in a fixed order.
const std::vector<AmplificationShape>& amplificationShapes();

// Writes the shape of the given name to path, and its settings (when it has any) as GeneralSettings.ini beside it;
// false when the name is unknown or a file cannot be written.
bool writeAmplificationShape(const std::string& name, const std::string& path);
