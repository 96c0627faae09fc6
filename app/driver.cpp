/*
 * Runs the program from start-up to exit. runStartup loads the settings and rules and collects
 * warnings, and runMain prints them, sets up error output and the log, then either converts the
 * working directory's tree or handles the file named as first argument. For a tree, the folders
 * are walked before anything is converted, and the found files and the walk's messages form one
 * ordered list that a Scheduler works through. The optional report is recorded during that run and
 * written after it.
 */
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
    // The extra 1 is room for the terminating null: kMaxPath - 1 characters still fit, which is
    // the number the warnings print.
    return path.size() + 1 <= kMaxPath;
}

} // namespace

// Walks depth first: the files below the subdirectories reach the handler before those of the
// directory itself. False means this level gave up after sending a warning; a directory that
// cannot be listed is passed over without a message, and the result is still true.
bool searchFiles(const char* pattern, const FileHandler& handler, MessageSink& sink)
{
    std::string full;
    if (!absolutePath(pattern, &full)) {
        sendMessage(sink, "  WARNING: Cannot form a full path for \"%s\" (longer than %u characters); it was not searched.",
                    pattern, unsigned(kMaxPath - 1));
        return false;
    }
    std::string dir, filePattern;
    splitFilePart(full, &dir, &filePattern);

    std::vector<DirEntry> entries;
    if (listDirectory(dir + "*.*", &entries)) {
        for (const DirEntry& e : entries) {
            // Skipping names that start with a dot keeps out "." and "..", which would make the
            // recursion endless, and any other directory named that way. Files are not held to
            // this rule.
            if (e.name[0] == '.' || !e.isDirectory)
                continue;
            std::string sub = dir + e.name + pathSeparator() + filePattern;
            if (!fitsPath(sub)) {
                sendMessage(sink, "  WARNING: Directory \"%s%s\" was not searched: its path is longer than %u characters.",
                            dir.c_str(), e.name.c_str(), unsigned(kMaxPath - 1));
                return false;
            }
            // The result is ignored on purpose: a subdirectory that gives up has sent its own
            // warning, and its siblings are still searched. The call has its own entries vector,
            // so the one being looped over here is not disturbed.
            searchFiles(sub.c_str(), handler, sink);
        }
    }
    // Here the caller's pattern selects the files, while the listing above used a general one to
    // find the directories.
    if (listDirectory(full, &entries)) {
        for (const DirEntry& e : entries) {
            if (e.isDirectory)
                continue;
            std::string path = dir + e.name;
            if (!fitsPath(path)) {
                sendMessage(sink, "  WARNING: Files of directory \"%s\" were not searched: a path is longer than %u characters.",
                            dir.c_str(), unsigned(kMaxPath - 1));
                return false;
            }
            handler(path.c_str());
        }
    }
    return true;
}

void onYdrFile(const char* path, const Configuration& config, BatchReportRecorder* report)
{
    // One file needs one thread, and there is no progress to show, so the callback after each file
    // is empty. report may be null.
    Scheduler alone(1, inFlightMemoryLimit(usableMemoryBytes()));
    alone.run(
        {PassFile{path, InputFormat::Ydr}}, config.setup, [] {}, report);
}

Configuration runStartup()
{
    Configuration config;
    // Refused is the one result that leads to a warning; with any other the run goes on without a
    // word. The warnings are kept in the configuration because the log is not open yet; runMain
    // prints them and hands them to openLog.
    if (loadSettingsFromFile("GeneralSettings.ini", &config.setup.settings) == SmallFileRead::Refused)
        config.startupWarnings.push_back(
            "WARNING: \"GeneralSettings.ini\" is not a regular file of at most 1 MiB; the defaults are used.");
    if (loadColMaterialRulesFromFile("col_gen_materials.dat", &config.setup.rules) == SmallFileRead::Refused)
        config.startupWarnings.push_back("WARNING: \"col_gen_materials.dat\" is not a regular file of at most 1 MiB; "
                                         "no collision material rules are used.");
    config.setup.load = loadOptionsFromEnvironment();
#ifdef VELOURAN_TEST_SEAMS
    if (const char* fail = std::getenv("VELOURAN_TEST_FAIL_OUTPUT"))
        config.setup.fault.fileName = fail;
    // strtoul gives 0 for text that does not begin with a number.
    if (const char* limit = std::getenv("VELOURAN_TEST_THREAD_LIMIT"))
        config.workerStartLimit = unsigned(std::strtoul(limit, nullptr, 10));
#endif
    return config;
}

namespace {

// The four format passes in their order.
struct FormatPass {
    const char* pattern;
    const char* searching;
    InputFormat format;
};

// This order fixes the order of conversion: the entries of one pass all come before those of the
// next.
const FormatPass kPasses[4] = {
    {"*.ytd", "Searching for ytd...", InputFormat::Ytd},
    {"*.ydr", "Searching for ydr...", InputFormat::Ydr},
    {"*.ydd", "Searching for ydd...", InputFormat::Ydd},
    {"*.yft", "Searching for yft...", InputFormat::Yft},
};

// Takes the walk's own lines as entries of the run, in walk order between its files.
class WalkLines : public MessageSink {
public:
    // The list is borrowed and must outlive this sink. Messages and errors both become PassMessage
    // entries, so the difference between them is not kept.
    explicit WalkLines(std::vector<PassEntry>* entries) : entries_(entries) {}
    void message(const std::string& text) override { entries_->push_back(PassMessage{text}); }
    void error(const std::string& text) override { entries_->push_back(PassMessage{text}); }

private:
    std::vector<PassEntry>* entries_;
};

// The files the four passes will find, counted by a walk that says nothing.
uint32_t countInputFiles()
{
    // The walk is repeated when the entries are gathered, and its warnings are recorded then;
    // sending them here too would show them twice.
    DiscardMessages silent;
    uint32_t count = 0;
    for (const FormatPass& pass : kPasses)
        searchFiles(
            pass.pattern, [&count](const char*) { ++count; }, silent);
    return count;
}

// Shows "Velouran - <done> of <total> files" as the console title.
void showProgress(uint32_t done, uint32_t total)
{
    std::string title = "Velouran - " + std::to_string(done) + " of " + std::to_string(total) + " files";
    setConsoleTitle(title.c_str());
}

// Converts the tree: all four passes are walked first (the walk finds inputs only, which no output can be), then
// the scheduler converts their files and releases everything in walk order. With bWriteReport the report is
// written last, its pictures drawn by the scheduler's workers.
void convertTree(const Configuration& config)
{
    // Batch report: recorded while the files are released, written once the last output is in place.
    std::unique_ptr<BatchReportRecorder> report(config.setup.settings.bWriteReport ? new BatchReportRecorder
                                                                                   : nullptr);
    // Used for the progress title alone; the files that are converted come from the later walk.
    const uint32_t total = countInputFiles();
    uint32_t done = 0;
    // done is captured by reference and raised before it is shown, so the first finished file of
    // 12 reads "1 of 12". It has to outlive the scheduler's run.
    auto afterFile = [&done, total] { showProgress(++done, total); };
    const unsigned workers = workerCount(config.setup.settings.iThreads, std::thread::hardware_concurrency());
    const uint64_t memoryLimit = inFlightMemoryLimit(usableMemoryBytes());
    std::unique_ptr<Scheduler> scheduler(new Scheduler(workers, memoryLimit, config.workerStartLimit));
    // The pool is used in full or not at all: with 8 workers wanted and 5 started, the warning
    // says 5 of 8 and a scheduler for one thread takes over. The warning comes before the reset
    // because it reads the count from the old scheduler.
    if (scheduler->startedWorkers() < workers) {
        // The run then goes on this thread alone, as with iThreads = 1.
        writeMessage("  WARNING: only %u of %u worker threads could be started.", scheduler->startedWorkers(), workers);
        scheduler.reset(new Scheduler(1, memoryLimit));
    }
    writeMessage("No arguments. Searching file..");
    std::vector<PassEntry> entries;
    for (const FormatPass& pass : kPasses) {
        // The heading goes into the list and is not printed at once, so it comes out just before
        // the messages and files of its pass.
        entries.push_back(PassMessage{pass.searching});
        WalkLines walkLines(&entries);
        searchFiles(
            pass.pattern, [&entries, &pass](const char* path) { entries.push_back(PassFile{path, pass.format}); },
            walkLines);
    }
    scheduler->run(entries, config.setup, afterFile, report.get());
    // Comes after run has returned, when the recording is complete. The scheduler is still alive
    // at this point because the report draws its parts through runParts.
    if (report)
        report->write(".", [&scheduler](size_t count, const std::function<void(size_t)>& part) {
            scheduler->runParts(count, part);
        });
    setConsoleTitle("Velouran");
}

} // namespace

int runMain(int argc, char** argv, const Configuration& config)
{
    // Printed directly, since neither the error output nor the log is set up yet.
    for (const std::string& warning : config.startupWarnings)
        std::printf("%s\n", warning.c_str());
    std::fflush(stdout);
    setConsoleTitle("Velouran");
    configureErrorOutput(config.setup.settings.bShowMessageBoxes ? ErrorOutput::MessageBox : ErrorOutput::StandardError);
    if (config.setup.settings.bEnableLog)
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
        // A null first argument counts as length 0, which the test below turns away.
        size_t n = first ? std::strlen(first) : 0;
        // Batch report of the one file.
        std::unique_ptr<BatchReportRecorder> report(config.setup.settings.bWriteReport ? new BatchReportRecorder
                                                                                       : nullptr);
        // Compares the last three characters, case-sensitively and without asking for a dot:
        // "house.ydr" has length 9 and is compared from position 6. The length test keeps the
        // pointer from going before the start of a shorter text. Any other argument is echoed
        // above but not converted.
        if (n >= 3 && std::strcmp(first + n - 3, "ydr") == 0)
            onYdrFile(first, config, report.get());
        if (report)
            report->write(".", serialReportParts);
    }
    // Called whether or not bEnableLog had the log opened.
    closeLog();
    std::printf("\nConversion finished.");
    // The closing text does not end in a newline, so without the flush it could stay in the buffer
    // while the program waits for a key.
    std::fflush(stdout);
    readConsoleChar();
    return 1;
}
