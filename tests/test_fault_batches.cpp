// Whole batches through the real program under faults: a disk that fills part way, a re-run where every write
// fails, and a tree where valid files sit among damaged copies of them. The file size cap (RLIMIT_FSIZE, with
// SIGXFSZ ignored) stands in for the full disk; it is a POSIX resource limit, so these tests skip elsewhere.
#include "tests/builder/amplification_shapes.h"
#include "tests/builder/damaged_inputs.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

bool isInput(const fs::path& p)
{
    static const std::set<std::string> kInputs = {".ytd", ".ydr", ".ydd", ".yft"};
    return kInputs.count(p.extension().string()) != 0;
}

// Every regular file under root that is neither an input nor log.txt, by its path relative to root.
Files outputsUnder(const std::string& root)
{
    Files out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || isInput(e.path()) || e.path().filename() == "log.txt")
            continue;
        out[fs::relative(e.path(), root).generic_string()] = readFileBytes(e.path().string());
    }
    return out;
}

// The bundled samples written into a fresh folder.
std::string sampleTree(const char* tag)
{
    std::string root = makeTempDir(tag);
#ifdef VELOURAN_MAKE_SAMPLES
    EXPECT_EQ(runProgram(VELOURAN_MAKE_SAMPLES, {root}, root).exitCode, 0);
#endif
    return root;
}

// The outputs of a clean run over the samples.
const Files& cleanOutputs()
{
    static Files clean = [] {
        std::string root = sampleTree("clean");
        EXPECT_EQ(runProgram(VELOURAN_EXE, {}, root).exitCode, 1);
        Files files = outputsUnder(root);
        removeTree(root);
        return files;
    }();
    return clean;
}

} // namespace

class FaultBatches : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the file size cap and FIFOs are POSIX features";
#endif
#ifndef VELOURAN_MAKE_SAMPLES
        GTEST_SKIP() << "needs the sample generator (VELOURAN_TOOLS)";
#endif
        ASSERT_FALSE(cleanOutputs().empty());
    }
};

// (a) Whatever the cap, every output left behind is the clean run's, whole; the program ends normally and no
// temporary file stays.
TEST_F(FaultBatches, DiskFillingPartWayLeavesOnlyCompleteOutputs)
{
    size_t largest = 0;
    for (const auto& kv : cleanOutputs())
        largest = std::max(largest, kv.second.size());
    for (uint64_t cap : {uint64_t(100), uint64_t(1024), uint64_t(4096), uint64_t(largest / 2), uint64_t(largest - 1)}) {
        SCOPED_TRACE(cap);
        std::string root = sampleTree("fill");
        RunResult r = runProgram(VELOURAN_EXE, {}, root, "\n", cap);
        EXPECT_EQ(r.exitCode, 1);
        Files left = outputsUnder(root);
        size_t written = 0;
        for (const auto& kv : left) {
            auto clean = cleanOutputs().find(kv.first);
            ASSERT_NE(clean, cleanOutputs().end()) << "unexpected file " << kv.first;
            EXPECT_EQ(kv.second, clean->second) << kv.first << " is not the clean run's";
            written++;
        }
        EXPECT_LT(written, cleanOutputs().size()) << "the cap stopped no output";
        removeTree(root);
    }
}

// (b) A re-run over the outputs of a good run, where no write can succeed: every earlier output is intact.
TEST_F(FaultBatches, FailedRerunKeepsEveryEarlierOutput)
{
    std::string root = sampleTree("rerun");
    ASSERT_EQ(runProgram(VELOURAN_EXE, {}, root).exitCode, 1);
    Files before = outputsUnder(root);
    ASSERT_EQ(before, cleanOutputs());
    RunResult r = runProgram(VELOURAN_EXE, {}, root, "\n", 1);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(outputsUnder(root), before);
    removeTree(root);
}

// (c) Valid files among damaged copies of them: the valid ones convert as in a clean run, and each copy whose
// damage can be seen (a cut stream, an empty file, a FIFO, an amplification shape) is named in a warning.
TEST_F(FaultBatches, ValidOutputsSurviveDamagedNeighbours)
{
#ifndef _WIN32
    std::string root = sampleTree("mixed");
    // The damaged copies sit in a folder searched before the samples' own, so a valid .ydr writes mat.mtl last.
    std::string damaged = root + "/0damaged";
    makeDirs(damaged);
    std::vector<std::string> detectable;
    std::mt19937 rng(2024);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || !isInput(e.path()) || e.path().string().rfind(damaged, 0) == 0)
            continue;
        std::vector<uint8_t> bytes = readFileBytes(e.path().string());
        std::string stem = damaged + "/" + e.path().stem().string(), ext = e.path().extension().string();
        for (int percent : {10, 50, 90}) {
            std::string cut = stem + "_cut" + std::to_string(percent) + ext;
            writeBytesToFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * percent / 100));
            detectable.push_back(cut);
        }
        std::vector<uint8_t> header = bytes, records = bytes;
        header[8 + rng() % 8] ^= uint8_t(1u << (rng() % 8));
        writeBytesToFile(stem + "_header" + ext, header);
        for (int i = 0; i < 8; ++i)
            records[16 + rng() % (records.size() - 16)] ^= uint8_t(1u << (rng() % 8));
        writeBytesToFile(stem + "_stream" + ext, records);
        writeBytesToFile(stem + "_empty" + ext, {});
        detectable.push_back(stem + "_empty" + ext);
    }
    // Record damage that inflates cleanly, from the resource builder's damaged series.
    for (DamagedFormat format : {DamagedFormat::TextureDictionary, DamagedFormat::Drawable,
                                 DamagedFormat::DrawableDictionary, DamagedFormat::Fragment}) {
        static const char* const kExt[] = {".ytd", ".ydr", ".ydd", ".yft"};
        DamagedSeries series(format);
        series.next();
        for (int i = 0; i < 4; ++i)
            series.next().writeFile(damaged + "/records" + std::to_string(i) + kExt[int(format)]);
    }
    ASSERT_EQ(mkfifo((damaged + "/x.ytd").c_str(), 0644), 0);
    detectable.push_back(damaged + "/x.ytd");
    // Small files that ask for unbounded work: refused by the stride rule, stopped by the output budget, or
    // converted with a warning (those that convert without one are only written).
    for (const AmplificationShape& shape : amplificationShapes()) {
        std::string path = damaged + "/" + shape.name + "_" + shape.fileName;
        ASSERT_TRUE(writeAmplificationShape(shape.name, path)) << shape.name;
        if (shape.named)
            detectable.push_back(path);
    }

    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_EQ(r.exitCode, 1);
    Files mixed = outputsUnder(root);
    for (const auto& kv : cleanOutputs()) {
        auto found = mixed.find(kv.first);
        ASSERT_NE(found, mixed.end()) << kv.first << " is missing";
        EXPECT_EQ(found->second, kv.second) << kv.first << " differs from the clean run's";
    }
    for (const std::string& path : detectable) {
        bool named = false;
        for (const std::string& line : splitLines(r.out))
            named = named || (line.rfind("  WARNING: ", 0) == 0 && line.find("\"" + path + "\"") != std::string::npos);
        EXPECT_TRUE(named) << path << " is not named in a warning";
    }
    removeTree(root);
#endif
}

namespace {

// Sets an environment variable of this process, which the program inherits, for the object's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) { set(value.c_str()); }
    ~ScopedEnvironment() { set(""); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const char* value)
    {
#ifdef _WIN32
        _putenv_s(name_, value);
#else
        if (*value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
#endif
    }
    const char* name_;
};

// A folder with the undamaged resource of every input kind, converted with iThreads = threads.
std::string kindsTree(const char* tag, int threads)
{
    std::string root = makeTempDir(tag);
    const std::pair<DamagedFormat, const char*> kinds[] = {{DamagedFormat::TextureDictionary, "/t.ytd"},
                                                           {DamagedFormat::Drawable, "/d.ydr"},
                                                           {DamagedFormat::DrawableDictionary, "/dd.ydd"},
                                                           {DamagedFormat::Fragment, "/f.yft"}};
    for (const auto& k : kinds)
        EXPECT_TRUE(writeBytesToFile(root + k.second, undamagedResource(k.first).build()));
    writeTextFile(root + "/GeneralSettings.ini",
                  "[GENRL]\nbShowMessageBoxes = 0\niThreads = " + std::to_string(threads) + "\n");
    return root;
}

// text with every occurrence of the folder root's path left out.
std::string withoutRoot(std::string text, const std::string& root)
{
    const std::string path = systemPath(root);
    for (size_t at; (at = text.find(path)) != std::string::npos;)
        text.erase(at, path.size());
    return text;
}

// The outputs of a tree, without the settings file.
Files treeOutputs(const std::string& root)
{
    Files files = outputsUnder(root);
    files.erase("GeneralSettings.ini");
    return files;
}

} // namespace

// A failed allocation while an output is built refuses that output alone, with a warning naming it; the other
// outputs of the input and of the batch are written as without the failure, and one thread or several give the
// same lines. Every output of the tree fails in turn.
TEST(FailuresThatSaySo, AnOutputWhoseMemoryFailsIsNamedAndTheRestWritten)
{
    std::string cleanRoot = kindsTree("oomclean", 1);
    RunResult clean = runProgram(VELOURAN_EXE, {}, cleanRoot);
    ASSERT_EQ(clean.exitCode, 1);
    const Files cleanFiles = treeOutputs(cleanRoot);
    removeTree(cleanRoot);
    ASSERT_GE(cleanFiles.size(), 6u);
    for (const auto& target : cleanFiles) {
        const std::string name = fs::path(target.first).filename().string();
        if (name == "mat.mtl")
            continue; // built with the .obj, whose failure names the .obj
        SCOPED_TRACE(name);
        ScopedEnvironment fail("VELOURAN_TEST_FAIL_OUTPUT", name);
        std::string lines;
        for (int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            std::string root = kindsTree("oom", threads);
            RunResult r = runProgram(VELOURAN_EXE, {}, root);
            EXPECT_EQ(r.exitCode, 1);
            size_t warnings = 0;
            for (const std::string& line : splitLines(r.out)) {
                if (line.find("could not be built") == std::string::npos)
                    continue;
                ++warnings;
                std::string expected = name + "\" could not be built: out of memory; nothing written.";
                EXPECT_EQ(line.rfind("  WARNING: \"", 0), 0u) << line;
                EXPECT_TRUE(line.size() > expected.size() &&
                            line.compare(line.size() - expected.size(), expected.size(), expected) == 0)
                    << line;
            }
            EXPECT_EQ(warnings, 1u) << r.out;
            Files expected = cleanFiles;
            expected.erase(target.first);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0)
                expected.erase("mat.mtl");
            EXPECT_EQ(treeOutputs(root), expected);
            std::string out = withoutRoot(r.out, root);
            if (threads == 1)
                lines = out;
            else
                EXPECT_EQ(out, lines) << "several threads give other lines";
            removeTree(root);
        }
    }
}

// When the worker threads cannot all be started, a warning says how many could, and the batch runs on one
// thread with the lines and outputs of iThreads = 1.
TEST(FailuresThatSaySo, WorkersThatCannotStartLeaveOneThread)
{
    std::string oneRoot = kindsTree("onethread", 1);
    RunResult one = runProgram(VELOURAN_EXE, {}, oneRoot);
    ASSERT_EQ(one.exitCode, 1);
    const Files oneFiles = treeOutputs(oneRoot);
    removeTree(oneRoot);
    for (unsigned started : {0u, 3u}) {
        SCOPED_TRACE(started);
        ScopedEnvironment limit("VELOURAN_TEST_THREAD_LIMIT", std::to_string(started));
        std::string root = kindsTree("threadlimit", 8);
        RunResult r = runProgram(VELOURAN_EXE, {}, root);
        EXPECT_EQ(r.exitCode, 1);
        std::string warning =
            "  WARNING: only " + std::to_string(started) + " of 8 worker threads could be started.\n";
        EXPECT_EQ(withoutRoot(r.out, root), warning + withoutRoot(one.out, oneRoot));
        EXPECT_EQ(treeOutputs(root), oneFiles);
        removeTree(root);
    }
}
