#include "app/driver.h"

#include "app/converters.h"
#include "app/output_names.h"
#include "common/log.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

int runMain(int argc, char** argv, const Configuration& config)
{
    setConsoleTitle("Velouran");
    configureErrorOutput(config.settings.bShowMessageBoxes ? ErrorOutput::MessageBox : ErrorOutput::StandardError);
    if (config.settings.bEnableLog)
        openLog();
    auto with = [&config](void (*handler)(const char*, const Configuration&)) {
        return [&config, handler](const char* path) { handler(path, config); };
    };
    if (argc < 2) {
        writeMessage("No arguments. Searching file..");
        writeMessage("Searching for ytd...");
        searchFiles("*.ytd", with(onYtdFile));
        writeMessage("Searching for ydr...");
        searchFiles("*.ydr", with(onYdrFile));
        writeMessage("Searching for ydd...");
        searchFiles("*.ydd", with(onYddFile));
        writeMessage("Searching for yft...");
        searchFiles("*.yft", with(onYftFile));
    } else {
        std::printf("argc=%d\n", argc);
        for (int i = 1; i < argc; ++i)
            if (argv[i])
                std::printf("arg%d\t%s\n", i, argv[i]);
        std::fflush(stdout);
        const char* first = argv[1];
        size_t n = first ? std::strlen(first) : 0;
        if (n >= 3 && std::strcmp(first + n - 3, "ydr") == 0)
            onYdrFile(first, config);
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

bool searchFiles(const char* pattern, const FileHandler& handler)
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

namespace {

void warnLongName(const std::string& baseName)
{
    writeMessage("  WARNING: File \"%s\" has too long name. Rename this file manually or use \"bHashedFileNames\" option",
                 baseName.c_str());
}

} // namespace

void onYtdFile(const char* path, const Configuration& config)
{
    writeMessage("Converting ytd: %s", path);
    std::string base = splitPath(path).baseName;
    const bool hashed = config.settings.bHashedFileNames;
    std::string output = ytdOutputPath(path, hashed);
    if (!hashed && isNameTooLong(base))
        warnLongName(base);
    convertTextureDictionaryFile(path, output.c_str(), config.settings, config.load);
}

void onYdrFile(const char* path, const Configuration& config)
{
    writeMessage("Converting ydr: %s", path);
    std::string base = splitPath(path).baseName;
    convertDrawableFile(path, base.c_str(), config.settings, config.load);
}

void onYddFile(const char* path, const Configuration& config)
{
    writeMessage("Converting ydd: %s", path);
    convertDrawableDictionaryFile(path, config.settings, config.rules, config.load);
}

void onYftFile(const char* path, const Configuration& config)
{
    writeMessage("Converting yft: %s", path);
    std::string base = splitPath(path).baseName;
    const bool hashed = config.settings.bHashedFileNames;
    std::string output, model;
    yftOutputNames(path, hashed, &output, &model);
    if (!hashed && isNameTooLong(base))
        warnLongName(base);
    convertFragmentFile(path, output.c_str(), model.c_str(), config.settings, config.rules, config.load);
}

Configuration runStartup()
{
    Configuration config;
    loadSettingsFromFile("GeneralSettings.ini", &config.settings);
    loadColMaterialRulesFromFile("col_gen_materials.dat", &config.rules);
    config.load = loadOptionsFromEnvironment();
    return config;
}
