/*
 * Derives output paths and model names purely from strings, without touching the disk. Hashed
 * names replace the whole file part, while plain names swap the last three characters and so rely
 * on a three-letter extension.
 */
#include "app/output_names.h"

#include "common/namehash.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

std::string replaceFilePart(const std::string& path, const std::string& fileName)
{
    size_t sep = path.find_last_of(pathSeparator());
    return (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + fileName;
}

// "a.ytd" with "txd" keeps "a." and gives "a.txd". A path under three characters is dropped and
// the extension returned alone.
std::string replaceLastThree(const std::string& path, const char* ext)
{
    if (path.size() < 3)
        return ext;
    return path.substr(0, path.size() - 3) + ext;
}

} // namespace

std::string hexName(uint32_t value)
{
    // A 32-bit value needs at most 8 hexadecimal digits, so the text always fits.
    char text[16];
    std::snprintf(text, sizeof(text), "%X", value);
    return text;
}

bool isNameTooLong(const std::string& baseName)
{
    return baseName.size() > 20;
}

std::string ytdOutputPath(const std::string& path, bool hashed)
{
    std::string base = splitPath(path).baseName;
    if (hashed)
        return replaceFilePart(path, hexName(NameHash(base.c_str())) + ".txd");
    return replaceLastThree(path, "txd");
}

// In plain mode only the model name is cut: a 30-character base keeps its full output path but
// gives a 23-character model name.
void yftOutputNames(const std::string& path, bool hashed, std::string* outputPath, std::string* modelName)
{
    std::string base = splitPath(path).baseName;
    if (hashed) {
        *modelName = hexName(NameHash(base.c_str()));
        *outputPath = replaceFilePart(path, *modelName + ".dff");
    } else {
        *outputPath = replaceLastThree(path, "dff");
        *modelName = base.substr(0, 23);
    }
}

std::string yddOutputPath(const std::string& inputPath, const std::string& modelName)
{
    PathParts parts = splitPath(inputPath);
    return parts.drive + parts.directory + modelName + ".dff";
}

std::string collisionPath(const std::string& modelPath)
{
    std::string path = modelPath;
    // Unlike in replaceLastThree, a shorter path is kept: "ab" gives "abcol".
    if (path.size() >= 3)
        path.resize(path.size() - 3);
    return path + "col";
}

std::string internalTxdPath(const std::string& modelPath)
{
    // "x.dff" gives "x.internal.txd"; without a dot, "x" gives "xinternal.txd".
    size_t dot = modelPath.find_last_of('.');
    if (dot == std::string::npos)
        return modelPath + "internal.txd";
    return modelPath.substr(0, dot + 1) + "internal.txd";
}

std::string objMaterialPath()
{
    return "mat.mtl";
}

std::string objPath(const std::string& baseName)
{
    return baseName + ".obj";
}
