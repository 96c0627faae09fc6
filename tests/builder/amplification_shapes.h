#pragma once
// Small, structurally valid resources that ask for far more work than their size: the converter must refuse
// each, by the stride rule or by the output budget, or do only work that grows with what the file holds.
#include <string>
#include <vector>

struct AmplificationShape {
    const char* name;     // short label
    const char* fileName; // the input's name, with the extension that selects its converter
    const char* settings; // the GeneralSettings.ini the shape is run with; null for the defaults
    bool named;           // under default settings a warning names the input (it is refused, stopped or cut)
};

// Every shape, in a fixed order.
const std::vector<AmplificationShape>& amplificationShapes();

// Writes the shape of the given name to path; false when the name is unknown or the file cannot be written.
bool writeAmplificationShape(const std::string& name, const std::string& path);

// Writes the shape into dir: its input and, when it has settings, GeneralSettings.ini; false on failure.
bool writeAmplificationFolder(const AmplificationShape& shape, const std::string& dir);
