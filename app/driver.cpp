#include "app/driver.h"

#include "app/batch_report.h"
#include "app/converters.h"
#include "app/output.h"
#include "app/output_names.h"
#include "common/log.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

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

// The driver's lines before a conversion, captured like the conversion's: the progress line and, for a plain
// output name (checkName), the warning about a too long base name.
ConversionEvents leadLines(const char* format, const char* path, bool checkName)
{
    ConversionEvents lines;
    ScopedLogCapture capture(&lines);
    writeMessage("Converting %s: %s", format, path);
    std::string base = splitPath(path).baseName;
    if (checkName && isNameTooLong(base))
        warnLongName(base);
    return lines;
}

} // namespace

FileResult ytdFileResult(const char* path, const Configuration& config)
{
    const bool hashed = config.settings.bHashedFileNames;
    std::string output = ytdOutputPath(path, hashed);
    FileResult result;
    result.push_back(leadLines("ytd", path, !hashed));
    result.push_back(textureDictionaryEvents(path, output.c_str(), config.settings, config.load, config.outputFault,
                                             result[0].warningsShown()));
    return result;
}

FileResult ydrFileResult(const char* path, const Configuration& config)
{
    FileResult result;
    result.push_back(leadLines("ydr", path, false));
    std::string base = splitPath(path).baseName;
    result.push_back(drawableEvents(path, base.c_str(), config.settings, config.load, config.outputFault));
    return result;
}

FileResult yddFileResult(const char* path, const Configuration& config)
{
    FileResult result;
    result.push_back(leadLines("ydd", path, false));
    result.push_back(drawableDictionaryEvents(path, config.settings, config.rules, config.load, config.outputFault));
    return result;
}

FileResult yftFileResult(const char* path, const Configuration& config)
{
    const bool hashed = config.settings.bHashedFileNames;
    std::string output, model;
    yftOutputNames(path, hashed, &output, &model);
    FileResult result;
    result.push_back(leadLines("yft", path, !hashed));
    result.push_back(fragmentEvents(path, output.c_str(), model.c_str(), config.settings, config.rules, config.load,
                                    config.outputFault, result[0].warningsShown()));
    return result;
}

void onYdrFile(const char* path, const Configuration& config, BatchReportRecorder* report)
{
    if (report) // batch report
        report->beginInput(path, 1);
    releaseFileResult(ydrFileResult(path, config), report);
}

Configuration runStartup()
{
    Configuration config;
    if (loadSettingsFromFile("GeneralSettings.ini", &config.settings) == SmallFileRead::Refused)
        config.startupWarnings.push_back(
            "WARNING: \"GeneralSettings.ini\" is not a regular file of at most 1 MiB; the defaults are used.");
    if (loadColMaterialRulesFromFile("col_gen_materials.dat", &config.rules) == SmallFileRead::Refused)
        config.startupWarnings.push_back("WARNING: \"col_gen_materials.dat\" is not a regular file of at most 1 MiB; "
                                         "no collision material rules are used.");
    config.load = loadOptionsFromEnvironment();
#ifdef VELOURAN_TEST_SEAMS
    if (const char* fail = std::getenv("VELOURAN_TEST_FAIL_OUTPUT"))
        config.outputFault.fileName = fail;
    if (const char* limit = std::getenv("VELOURAN_TEST_THREAD_LIMIT"))
        config.workerStartLimit = unsigned(std::strtoul(limit, nullptr, 10));
#endif
    return config;
}

namespace {

using ResultOf = FileResult (*)(const char* path, const Configuration& config);

// The four format passes in their order.
struct FormatPass {
    const char* pattern;
    const char* searching;
    ResultOf resultOf;
};

const FormatPass kPasses[4] = {
    {"*.ytd", "Searching for ytd...", ytdFileResult},
    {"*.ydr", "Searching for ydr...", ydrFileResult},
    {"*.ydd", "Searching for ydd...", yddFileResult},
    {"*.yft", "Searching for yft...", yftFileResult},
};

// Takes the walk's own lines as entries of the pass, in walk order between its files.
class PassCapture : public LogCapture {
public:
    explicit PassCapture(std::vector<PassEntry>* entries) : entries_(entries) {}
    void captureMessage(const std::string& text) override { entries_->push_back(PassMessage{text}); }
    void captureError(const std::string& text) override { entries_->push_back(PassMessage{text}); }

private:
    std::vector<PassEntry>* entries_;
};

// Carries out each relayed event on the converting thread, outside the conversion's capture.
class ReleaseAtOnce : public EventRelay {
public:
    explicit ReleaseAtOnce(BatchReportRecorder* report) : report_(report) {}
    void relay(ConversionEvent event) override
    {
        ScopedLogCapture uncaptured(nullptr);
        carryOutEvent(event, report_);
    }

private:
    BatchReportRecorder* report_;
};

// Swallows the lines of the counting walk.
class SilentCapture : public LogCapture {
public:
    void captureMessage(const std::string&) override {}
    void captureError(const std::string&) override {}
};

// The files the four passes will find, counted by a walk that prints nothing.
uint32_t countInputFiles()
{
    SilentCapture silent;
    ScopedLogCapture capture(&silent);
    uint32_t count = 0;
    for (const FormatPass& pass : kPasses)
        searchFiles(pass.pattern, [&count](const char*) { ++count; });
    return count;
}

// Shows "Velouran - <done> of <total> files" as the console title.
void showProgress(uint32_t done, uint32_t total)
{
    std::string title = "Velouran - " + std::to_string(done) + " of " + std::to_string(total) + " files";
    setConsoleTitle(title.c_str());
}

// Converts the tree pass by pass. With one worker each file is converted and released as the walk finds it;
// with more, all four passes are walked first and their files converted by the batch, released in walk order.
// With bWriteReport the report is written last, its pictures drawn by the batch's workers.
void convertTree(const Configuration& config)
{
    // Batch report: recorded while the files are released, written once the last output is in place.
    std::unique_ptr<BatchReportRecorder> report(config.settings.bWriteReport ? new BatchReportRecorder : nullptr);
    const uint32_t total = countInputFiles();
    uint32_t done = 0;
    auto afterFile = [&done, total] { showProgress(++done, total); };
    const unsigned workers = workerCount(config.settings.iThreads, std::thread::hardware_concurrency());
    std::unique_ptr<Batch> batch;
    if (workers > 1) {
        batch.reset(new Batch(workers, config.workerStartLimit));
        if (batch->startedWorkers() < workers) {
            // The batch then runs on this thread alone, as with iThreads = 1.
            writeMessage("  WARNING: only %u of %u worker threads could be started.", batch->startedWorkers(),
                         workers);
            batch.reset();
        }
    }
    writeMessage("No arguments. Searching file..");
    if (!batch) {
        // Each event is carried out as soon as the conversion makes it, so an output's bytes are freed before
        // the next output of the same file is made.
        ReleaseAtOnce release(report.get());
        ScopedEventRelay relaying(&release);
        for (unsigned p = 0; p < 4; ++p) {
            const FormatPass& pass = kPasses[p];
            writeMessage("%s", pass.searching);
            searchFiles(pass.pattern, [&](const char* path) {
                if (report) // batch report
                    report->beginInput(path, p);
                releaseFileResult(pass.resultOf(path, config), report.get());
                afterFile();
            });
        }
        if (report) // batch report
            report->write(".", serialReportParts);
        setConsoleTitle("Velouran");
        return;
    }
    // The batch walks all four passes first: the walk finds inputs only, which no output of an earlier pass can
    // be, so the next pass's files are converted while the one before is still being released.
    std::vector<PassEntry> entries;
    for (unsigned p = 0; p < 4; ++p) {
        entries.push_back(PassMessage{kPasses[p].searching});
        PassCapture walkLines(&entries);
        ScopedLogCapture capture(&walkLines);
        searchFiles(kPasses[p].pattern, [&entries, p](const char* path) { entries.push_back(PassFile{path, p}); });
    }
    batch->run(
        entries, [&config](const PassFile& f) { return kPasses[f.pass].resultOf(f.path.c_str(), config); },
        afterFile, report.get());
    if (report) // batch report, its pictures drawn by the workers
        report->write(".", [&batch](size_t count, const std::function<void(size_t)>& part) {
            batch->runParts(count, part);
        });
    setConsoleTitle("Velouran");
}

} // namespace

int runMain(int argc, char** argv, const Configuration& config)
{
    for (const std::string& warning : config.startupWarnings)
        std::printf("%s\n", warning.c_str());
    std::fflush(stdout);
    setConsoleTitle("Velouran");
    configureErrorOutput(config.settings.bShowMessageBoxes ? ErrorOutput::MessageBox : ErrorOutput::StandardError);
    if (config.settings.bEnableLog)
        openLog(config.startupWarnings);
    if (argc < 2) {
        convertTree(config);
    } else {
        std::printf("argc=%d\n", argc);
        for (int i = 1; i < argc; ++i)
            if (argv[i])
                std::printf("arg%d\t%s\n", i, argv[i]);
        std::fflush(stdout);
        const char* first = argv[1];
        size_t n = first ? std::strlen(first) : 0;
        // Batch report of the one file.
        std::unique_ptr<BatchReportRecorder> report(config.settings.bWriteReport ? new BatchReportRecorder : nullptr);
        if (n >= 3 && std::strcmp(first + n - 3, "ydr") == 0)
            onYdrFile(first, config, report.get());
        if (report) // batch report
            report->write(".", serialReportParts);
    }
    closeLog();
    std::printf("\nConversion finished.");
    std::fflush(stdout);
    readConsoleChar();
    return 1;
}
