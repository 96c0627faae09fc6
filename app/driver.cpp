#include "app/driver.h"

#include "common/log.h"
#include "common/namehash.h"
#include "model/fragment.h"
#include "settings/col_rules.h"
#include "texconv/texture_dictionary.h"
#include "platform/platform.h"
#include "settings/settings.h"

#include <cstdio>
#include <cstring>

int runMain(int argc, char** argv)
{
    setConsoleTitle("Velouran");
    configureErrorOutput(gSettings.bShowMessageBoxes ? ErrorOutput::MessageBox : ErrorOutput::StandardError);
    if (gSettings.bEnableLog)
        openLog();
    if (argc < 2) {
        writeMessage("No arguments. Searching file..");
        writeMessage("Searching for ytd...");
        searchFiles("*.ytd", onYtdFile);
        writeMessage("Searching for ydr...");
        searchFiles("*.ydr", onYdrFile);
        writeMessage("Searching for ydd...");
        searchFiles("*.ydd", onYddFile);
        writeMessage("Searching for yft...");
        searchFiles("*.yft", onYftFile);
    } else {
        std::printf("argc=%d\n", argc);
        for (int i = 1; i < argc; ++i)
            if (argv[i])
                std::printf("arg%d\t%s\n", i, argv[i]);
        std::fflush(stdout);
        const char* first = argv[1];
        size_t n = first ? std::strlen(first) : 0;
        if (n >= 3 && std::strcmp(first + n - 3, "ydr") == 0)
            onYdrFile(first);
    }
    closeLog();
    std::printf("\nConversion finished.");
    std::fflush(stdout);
    readConsoleChar();
    return 1;
}

namespace {

// Splits an absolute path into its directory (with the trailing separator) and its file part.
void splitFilePart(const std::string& full, std::string* dir, std::string* file)
{
    size_t sep = full.find_last_of(pathSeparator());
    if (sep == std::string::npos) {
        dir->clear();
        *file = full;
    } else {
        *dir = full.substr(0, sep + 1);
        *file = full.substr(sep + 1);
    }
}

bool fitsPath(const std::string& path)
{
    return path.size() + 1 <= kMaxPath;
}

} // namespace

bool searchFiles(const char* pattern, FileHandler handler)
{
    std::string full;
    if (!absolutePath(pattern, &full)) {
        writeMessage("  WARNING: Cannot form a full path for \"%s\" (longer than %u characters); it was not searched.",
                     pattern, unsigned(kMaxPath - 1));
        return false;
    }
    std::string dir, filePattern;
    splitFilePart(full, &dir, &filePattern);

    std::vector<DirEntry> entries;
    if (listDirectory(dir + "*.*", &entries)) {
        for (const DirEntry& e : entries) {
            if (e.name[0] == '.' || !e.isDirectory)
                continue;
            std::string sub = dir + e.name + pathSeparator() + filePattern;
            if (!fitsPath(sub)) {
                writeMessage("  WARNING: Directory \"%s%s\" was not searched: its path is longer than %u characters.",
                             dir.c_str(), e.name.c_str(), unsigned(kMaxPath - 1));
                return false;
            }
            searchFiles(sub.c_str(), handler);
        }
    }
    if (listDirectory(full, &entries)) {
        for (const DirEntry& e : entries) {
            if (e.isDirectory)
                continue;
            std::string path = dir + e.name;
            if (!fitsPath(path)) {
                writeMessage("  WARNING: Files of directory \"%s\" were not searched: a path is longer than %u characters.",
                             dir.c_str(), unsigned(kMaxPath - 1));
                return false;
            }
            handler(path.c_str());
        }
    }
    return true;
}

bool isNameTooLong(const std::string& baseName)
{
    return baseName.size() > 20;
}

namespace {

std::string hexName(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%X", value);
    return text;
}

std::string replaceFilePart(const std::string& path, const std::string& fileName)
{
    size_t sep = path.find_last_of(pathSeparator());
    return (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + fileName;
}

std::string replaceLastThree(const std::string& path, const char* ext)
{
    if (path.size() < 3)
        return ext;
    return path.substr(0, path.size() - 3) + ext;
}

void warnLongName(const std::string& baseName)
{
    writeMessage("  WARNING: File \"%s\" has too long name. Rename this file manually or use \"bHashedFileNames\" option",
                 baseName.c_str());
}

} // namespace

std::string ytdOutputPath(const std::string& path, bool hashed)
{
    std::string base = splitPath(path).baseName;
    if (hashed)
        return replaceFilePart(path, hexName(NameHash(base.c_str())) + ".txd");
    return replaceLastThree(path, "txd");
}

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

void onYtdFile(const char* path)
{
    writeMessage("Converting ytd: %s", path);
    std::string base = splitPath(path).baseName;
    std::string output = ytdOutputPath(path, gSettings.bHashedFileNames);
    if (!gSettings.bHashedFileNames && isNameTooLong(base))
        warnLongName(base);
    convertTextureDictionaryFile(path, output.c_str());
}

void onYdrFile(const char* path)
{
    writeMessage("Converting ydr: %s", path);
    std::string base = splitPath(path).baseName;
    convertDrawableFile(path, base.c_str());
}

void onYddFile(const char* path)
{
    writeMessage("Converting ydd: %s", path);
    convertDrawableDictionaryFile(path);
}

void onYftFile(const char* path)
{
    writeMessage("Converting yft: %s", path);
    std::string base = splitPath(path).baseName;
    std::string output, model;
    yftOutputNames(path, gSettings.bHashedFileNames, &output, &model);
    if (!gSettings.bHashedFileNames && isNameTooLong(base))
        warnLongName(base);
    convertFragmentFile(path, output.c_str(), model.c_str());
}

void runStartup()
{
    loadSettings();
    loadColMaterialRules();
}
