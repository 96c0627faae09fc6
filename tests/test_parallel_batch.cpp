// The parallel batch gives what one thread gives: a tree converted with several iThreads values, with and without
// the zlib-only inflate, must print, log and write exactly the same bytes.
#include "app/driver.h"
#include "app/scheduler.h"
#include "tests/builder/amplification_shapes.h"
#include "tests/builder/damaged_inputs.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#ifndef _WIN32
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A w x h grid of vertices with positions, normals and UVs in the xy plane at height z, two triangles per cell.
GeometryDesc gridGeometry(uint16_t w, uint16_t h, float z)
{
    VertexArrays v;
    v.uvs.resize(1);
    for (uint16_t y = 0; y < h; ++y)
        for (uint16_t x = 0; x < w; ++x) {
            v.positions.insert(v.positions.end(), {float(x) * 0.37f, float(y) * 0.29f, z + float(x % 7) * 0.011f});
            v.normals.insert(v.normals.end(), {0.0f, 0.0f, 1.0f});
            v.uvs[0].insert(v.uvs[0].end(), {float(x) / float(w), float(y) / float(h)});
        }
    return packGeometry(v, gridIndices(w, h));
}

// A drawable of three models of 150 x 150 vertices: more than 65535 vertices together and more than 32767 for the
// collision, so its conversions warn, and large enough for its outputs to be made in parts by the batch's helpers.
DrawableDesc largeDrawable(const std::string& texture)
{
    DrawableDesc d;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", texture)}),
                 makeShader("default", {textureParam("DiffuseSampler", texture + "_b")})};
    for (int m = 0; m < 3; ++m)
        d.models.push_back(singleGeometryModel(gridGeometry(150, 150, float(m)), uint16_t(m % 2)));
    d.boundsMax[0] = d.boundsMax[1] = 60.0f;
    return d;
}

// Damaged resources of every format, same-named drawables in different folders (each also writes mat.mtl),
// and a .ydd and a .yft in one folder that both write 1A2B.dff: the dictionary's drawable 1A2B and the fragment
// 1A2B.yft. Large models of every format and the resources that pass the output budget part way are converted in
// parts by the helpers of a batch.
void writeTree(const std::string& root)
{
    const struct {
        DamagedFormat format;
        const char* folder;
        const char* file;
    } formats[] = {
        {DamagedFormat::TextureDictionary, "ytd", "t.ytd"},
        {DamagedFormat::Drawable, "ydr", "d.ydr"},
        {DamagedFormat::DrawableDictionary, "ydd", "x.ydd"},
        {DamagedFormat::Fragment, "yft", "f.yft"},
    };
    for (const auto& f : formats) {
        DamagedSeries series(f.format);
        for (int round = 0; round < 12; ++round) {
            std::string folder = root + "/damaged/" + f.folder + "/" + std::to_string(round);
            makeDirs(folder);
            ASSERT_TRUE(series.next().writeFile(folder + "/" + f.file));
        }
    }
    for (int i = 0; i < 2; ++i) {
        DrawableDesc d;
        d.shaders = {makeShader("default.sps")};
        d.models = {singleGeometryModel(quadGeometry(float(i + 1)))};
        std::string folder = root + "/same/" + std::string(1, char('a' + i));
        makeDirs(folder);
        ASSERT_TRUE(writeDrawableFile(folder + "/quad.ydr", d));
    }
    makeDirs(root + "/shared");
    ASSERT_TRUE(undamagedResource(DamagedFormat::DrawableDictionary).writeFile(root + "/shared/x.ydd"));
    ASSERT_TRUE(undamagedResource(DamagedFormat::Fragment).writeFile(root + "/shared/1A2B.yft"));

    makeDirs(root + "/large");
    ASSERT_TRUE(writeDrawableFile(root + "/large/big.ydr", largeDrawable("big")));
    ASSERT_TRUE(writeDrawableDictionaryFile(root + "/large/big.ydd", {0x11, 0x22, 0x33},
                                            {largeDrawable("d1"), largeDrawable("d2"), largeDrawable("d3")}));
    FragmentDesc fragment;
    fragment.drawable = largeDrawable("frag");
    ASSERT_TRUE(writeFragmentFile(root + "/large/big.yft", fragment));
    for (const AmplificationShape& shape : amplificationShapes()) {
        // With the skeleton exported, the 200 slots of 32768 bones write hundreds of megabytes in every run.
        if (shape.name == std::string("shared-skeleton-ydd"))
            continue;
        std::string folder = root + "/amplified/" + shape.name;
        makeDirs(folder);
        ASSERT_TRUE(writeAmplificationShape(shape.name, folder + "/" + shape.fileName));
    }
}

struct Outcome {
    int exitCode;
    std::string output;                                // standard output and standard error as one stream
    std::map<std::string, std::vector<uint8_t>> files; // the tree's files after the run but the settings file
};

// Sets (or with an empty value removes) an environment variable of this process, which the program inherits.
void setEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    if (*value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

Outcome convertCopy(const std::string& source, const std::string& run, int threads, bool zlibOnly)
{
    removeTree(run);
    fs::copy(source, run, fs::copy_options::recursive);
    writeTextFile(run + "/GeneralSettings.ini", "[GENRL]\nbEnableLog = 1\nbShowMessageBoxes = 0\nbGenerateCollision = 1\n"
                                                "bExportSkeleton = 1\niThreads = " +
                                                    std::to_string(threads) + "\n");
    setEnvironment("VELOURAN_ZLIB_ONLY", zlibOnly ? "1" : "");
    RunResult r = runProgramMerged(VELOURAN_EXE, {}, run);
    setEnvironment("VELOURAN_ZLIB_ONLY", "");
    Outcome o{r.exitCode, r.out, {}};
    for (const auto& entry : fs::recursive_directory_iterator(run))
        if (entry.is_regular_file() && entry.path().filename() != "GeneralSettings.ini")
            o.files[fs::relative(entry.path(), run).generic_string()] = readFileBytes(entry.path().string());
    return o;
}

TEST(ParallelBatch, EveryThreadCountGivesTheBytesOfOneThread)
{
    std::string dir = makeTempDir("parallel");
    std::string source = dir + "/source", run = dir + "/run";
    writeTree(source);
    Outcome reference = convertCopy(source, run, 1, false);
    // The tree exercises what it is meant to: outputs several inputs write, and warnings of damaged files.
    ASSERT_TRUE(reference.files.count("quad.obj"));
    ASSERT_TRUE(reference.files.count("mat.mtl"));
    ASSERT_TRUE(reference.files.count("shared/1A2B.dff"));
    ASSERT_TRUE(reference.files.count("log.txt"));
    ASSERT_TRUE(reference.files.count("big.obj"));
    ASSERT_TRUE(reference.files.count("large/big.col"));
    EXPECT_NE(reference.output.find("WARNING"), std::string::npos);
    EXPECT_NE(reference.output.find("more than 65535 vertices"), std::string::npos);
    EXPECT_NE(reference.output.find("more than 32767 vertices"), std::string::npos);
    EXPECT_NE(reference.output.find("was stopped: its outputs would pass the budget"), std::string::npos);
    // Every output was put in place: no temporary file is left.
    for (const auto& [name, bytes] : reference.files)
        EXPECT_EQ(name.find("~vl"), std::string::npos) << name;
    for (int threads : {1, 2, 8, 15})
        for (bool zlibOnly : {false, true}) {
            if (threads == 1 && !zlibOnly)
                continue;
            SCOPED_TRACE("iThreads " + std::to_string(threads) + (zlibOnly ? ", zlib only" : ""));
            Outcome o = convertCopy(source, run, threads, zlibOnly);
            EXPECT_EQ(o.exitCode, reference.exitCode);
            EXPECT_EQ(o.output, reference.output);
            EXPECT_EQ(o.files.size(), reference.files.size());
            for (const auto& [name, bytes] : reference.files) {
                auto found = o.files.find(name);
                ASSERT_NE(found, o.files.end()) << name;
                EXPECT_TRUE(found->second == bytes) << name << " differs";
            }
        }
    removeTree(dir);
}

TEST(ParallelBatch, WorkerCountFollowsTheSetting)
{
    const struct {
        int32_t setting;
        unsigned cores, workers;
    } cases[] = {
        {0, 8, 8},
        {0, 15, 15},
        {0, 40, 16},
        {0, 0, 1},
        {-1, 8, 1},
        {INT32_MIN, 8, 1},
        {1, 8, 1},
        {3, 8, 3},
        {12, 2, 12},
        {64, 8, 64},
        {65, 8, 64},
        {INT32_MAX, 0, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workerCount(c.setting, c.cores), c.workers) << c.setting << " on " << c.cores << " cores";
}

TEST(ParallelBatch, InFlightMemoryIsHalfWhatTheProcessCanUseUpTo2GiB)
{
    const uint64_t gib = uint64_t(1) << 30;
    EXPECT_EQ(inFlightMemoryLimit(0), 2 * gib);
    EXPECT_EQ(inFlightMemoryLimit(1 * gib), gib / 2);
    EXPECT_EQ(inFlightMemoryLimit(4 * gib), 2 * gib);
    EXPECT_EQ(inFlightMemoryLimit(64 * gib), 2 * gib);
}

// The files a run leaves in dir, by their path below it.
std::map<std::string, std::vector<uint8_t>> treeFiles(const std::string& dir)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).generic_string()] = readFileBytes(entry.path().string());
    return files;
}

// Converts a fresh copy of source at run in this process, with the given workers and in-flight memory limit.
std::map<std::string, std::vector<uint8_t>> scheduleCopy(const std::string& source, const std::string& run,
                                                         unsigned workers, uint64_t memoryLimit)
{
    removeTree(run);
    fs::copy(source, run, fs::copy_options::recursive);
    ScopedCwd cwd(run);
    ConversionSetup setup;
    setup.settings.bGenerateCollision = true;
    setup.settings.bExportSkeleton = true;
    std::vector<PassEntry> entries;
    DiscardMessages quiet;
    const struct {
        const char* pattern;
        InputFormat format;
    } passes[] = {{"*.ytd", InputFormat::Ytd}, {"*.ydr", InputFormat::Ydr}, {"*.ydd", InputFormat::Ydd}, {"*.yft", InputFormat::Yft}};
    for (const auto& pass : passes)
        searchFiles(
            pass.pattern, [&](const char* path) { entries.push_back(PassFile{path, pass.format}); }, quiet);
    Scheduler scheduler(workers, memoryLimit);
    EXPECT_EQ(scheduler.startedWorkers(), workers);
    size_t released = 0;
    scheduler.run(entries, setup, [&] { ++released; });
    EXPECT_EQ(released, entries.size());
    return treeFiles(run);
}

// A memory limit below every input's blocks and every step's bounds: each input, and each step, then waits until
// it can go on alone, and the run still ends with every output of one thread.
TEST(ParallelBatch, TinyMemoryLimitMakesEveryStepWaitYetWritesEverything)
{
    std::string dir = makeTempDir("tinylimit");
    std::string source = dir + "/source", run = dir + "/run";
    writeTree(source);
    const auto reference = scheduleCopy(source, run, 1, inFlightMemoryLimit(0));
    ASSERT_TRUE(reference.count("large/big.col"));
    const auto tight = scheduleCopy(source, run, 8, 1024);
    EXPECT_EQ(tight.size(), reference.size());
    for (const auto& [name, bytes] : reference) {
        auto found = tight.find(name);
        ASSERT_NE(found, tight.end()) << name;
        EXPECT_TRUE(found->second == bytes) << name << " differs";
    }
    removeTree(dir);
}

#ifndef _WIN32
// Runs the program in dir on a pseudo-terminal, so that standard output is a terminal, with Enter typed; returns
// everything it wrote to the terminal.
std::string runInTerminal(const std::string& dir, std::vector<std::string> args)
{
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        std::string exe = VELOURAN_EXE;
        argv.push_back(&exe[0]);
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (chdir(dir.c_str()) == 0)
            execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0)
        return "";
    if (write(terminal, "\n", 1) != 1)
        return "";
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    return out;
}

// On a terminal the title counts the files of all four passes as they are released and ends as "Velouran";
// with a file argument there is no progress.
TEST(TitleProgress, CountsEveryFileOnATerminal)
{
    std::string dir = makeTempDir("title");
    ASSERT_TRUE(undamagedResource(DamagedFormat::TextureDictionary).writeFile(dir + "/t.ytd"));
    makeDirs(dir + "/sub");
    ASSERT_TRUE(undamagedResource(DamagedFormat::Drawable).writeFile(dir + "/sub/d.ydr"));
    ASSERT_TRUE(undamagedResource(DamagedFormat::Fragment).writeFile(dir + "/f.yft"));
    writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\nbShowMessageBoxes = 0\niThreads = 2\n");
    const std::string title = "\033]0;";
    std::string out = runInTerminal(dir, {});
    size_t first = out.find(title + "Velouran - 1 of 3 files\007");
    size_t second = out.find(title + "Velouran - 2 of 3 files\007");
    size_t third = out.find(title + "Velouran - 3 of 3 files\007");
    size_t last = out.rfind(title + "Velouran\007");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_GT(last, third);
    // The second file's title comes after its own lines, released in walk order (the .ydr before the .yft).
    EXPECT_LT(out.find("Converting ydr:"), second);

    out = runInTerminal(dir, {dir + "/sub/d.ydr"});
    EXPECT_NE(out.find(title + "Velouran\007"), std::string::npos) << out;
    EXPECT_EQ(out.find(" of 3 files"), std::string::npos);
    removeTree(dir);
}
#endif

} // namespace
