#pragma once
// Every rule that names an output file or a model: one place for the names a run writes.
#include <cstdint>
#include <string>

// Upper-case hexadecimal text of value without leading zeros ("%X"): hashed file and model names.
std::string hexName(uint32_t value);

// True when a base name draws the too-long-name warning (more than 20 characters, plain names only).
bool isNameTooLong(const std::string& baseName);

// Output path of a .ytd: the hashed "%X.txd" name or the path with "txd" for its last three characters.
std::string ytdOutputPath(const std::string& path, bool hashed);

// Output path and model name of a .yft (hashed or plain, the name cut to 23 characters).
void yftOutputNames(const std::string& path, bool hashed, std::string* outputPath, std::string* modelName);

// Output path of drawable modelName of a .ydd: the input's directory, the model name and ".dff".
std::string yddOutputPath(const std::string& inputPath, const std::string& modelName);

// The collision file path: the model path with its last three characters replaced by "col".
std::string collisionPath(const std::string& modelPath);

// The embedded textures' path: the model path cut after its last '.' plus "internal.txd".
std::string internalTxdPath(const std::string& modelPath);

// The OBJ export's files in the working directory: "mat.mtl" and "<baseName>.obj".
std::string objMaterialPath();
std::string objPath(const std::string& baseName);
