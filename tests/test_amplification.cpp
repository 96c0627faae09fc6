// Small inputs that ask for unbounded work, run through the real program: each is refused with its warning, or
// converted with work that grows with the file; the bytes written for it stay within the input's output budget.
#include "app/work_budget.h"
#include "resource/rsc_file.h"
#include "tests/builder/amplification_shapes.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace {

// Bytes of every file below dir except the input, its settings and log.txt.
uint64_t outputBytes(const std::string& dir, const std::string& input)
{
    uint64_t total = 0;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == input || name == "log.txt" || name == "GeneralSettings.ini")
            continue;
        struct stat st;
        std::string path = dir + "/" + name;
        if (stat(path.c_str(), &st) != 0)
            continue;
        total += S_ISDIR(st.st_mode) ? outputBytes(path, input) : uint64_t(st.st_size);
    }
    closedir(d);
    return total;
}

struct ShapeCase {
    const char* shape;
    const char* warning; // part of the refusal's warning line
    bool budget;         // refused by the output budget (else by the stride rule)
};

class Amplification : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Amplification, IsRefusedWithinTheBudget)
{
    const ShapeCase& c = GetParam();
    const AmplificationShape* shape = nullptr;
    for (const AmplificationShape& s : amplificationShapes())
        if (c.shape == std::string(s.name))
            shape = &s;
    ASSERT_NE(shape, nullptr);
    const std::string fileName = shape->fileName;
    std::string dir = makeTempDir("amplification");
    std::string input = dir + "/" + fileName;
    ASSERT_TRUE(writeAmplificationFolder(*shape, dir));
    RscFile file = loadResource(input.c_str());
    uint64_t limit = outputBudgetLimit(file.totalSize(), file.inflatedBytes());

    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(r.exitCode, 1); // the program's normal end
    // The budget's warning names the input and the budget.
    std::string warning = c.budget ? "  WARNING: \"" + systemPath(input) + "\" was stopped: its outputs would pass the budget of " +
                                         std::to_string(limit) + " bytes (64 times its data plus 1 MiB); the outputs "
                                                                 "before stand."
                                   : c.warning;
    size_t at = r.out.find(warning);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(warning, at + 1), std::string::npos) << "one warning per input\n"
                                                              << r.out;
    EXPECT_NE(r.out.find(fileName), std::string::npos) << r.out;
    EXPECT_LE(outputBytes(dir, fileName), limit);
    removeTree(dir);
}

const char* const kStride = "a vertex stride is smaller than its vertex components";
const char* const kBudget = "was stopped: its outputs would pass the budget of";

INSTANTIATE_TEST_SUITE_P(Shapes, Amplification,
                         ::testing::Values(ShapeCase{"stride0-ydd", kStride, false}, ShapeCase{"stride0-yft", kStride, false},
                                           ShapeCase{"stride0-ydr", kStride, false}, ShapeCase{"stride0-wrap-ydd", kStride, false},
                                           ShapeCase{"shared-lod-ydd", kBudget, true},
                                           ShapeCase{"shared-drawable-ydd", kBudget, true},
                                           ShapeCase{"shared-child-yft", kBudget, true},
                                           ShapeCase{"long-names-ydr", kBudget, true},
                                           ShapeCase{"shared-texture-ytd", kBudget, true},
                                           ShapeCase{"shared-skinned-ydd", kBudget, true}),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             std::string name = info.param.shape;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// Lines of text that contain part.
size_t linesWith(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (const std::string& line : splitLines(text))
        if (line.find(part) != std::string::npos)
            ++n;
    return n;
}

struct WorkCase {
    const char* shape;
    const char* line;  // part of a line the run prints, with %s for the input's path; null for none
    size_t times;      // how many lines hold it
    bool mayBeStopped; // the output budget may stop the input (else it is converted and writes outputs)
};

class AmplifiedWork : public ::testing::TestWithParam<WorkCase> {};

// Shapes whose work grew faster than the file: each now converts (or is stopped by the budget) with its outputs
// within the budget, and its one warning printed on the console and in log.txt as often as the case says.
TEST_P(AmplifiedWork, ConvertsWithinTheBudget)
{
    const WorkCase& c = GetParam();
    const AmplificationShape* shape = nullptr;
    for (const AmplificationShape& s : amplificationShapes())
        if (c.shape == std::string(s.name))
            shape = &s;
    ASSERT_NE(shape, nullptr);
    std::string dir = makeTempDir("amplified");
    ASSERT_TRUE(writeAmplificationFolder(*shape, dir));
    std::string input = dir + "/" + shape->fileName;
    RscFile file = loadResource(input.c_str());
    uint64_t limit = outputBudgetLimit(file.totalSize(), file.inflatedBytes());

    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(r.exitCode, 1);
    std::string log = readFileText(dir + "/log.txt");
    if (c.line) {
        std::string line = c.line;
        size_t at = line.find("%s");
        if (at != std::string::npos)
            line.replace(at, 2, systemPath(input));
        EXPECT_EQ(linesWith(r.out, line), c.times) << r.out.substr(0, 4000);
        EXPECT_EQ(linesWith(log, line), c.times);
    }
    uint64_t written = outputBytes(dir, shape->fileName);
    if (!c.mayBeStopped) {
        EXPECT_EQ(r.out.find("was stopped: its outputs would pass the budget"), std::string::npos) << r.out;
        EXPECT_GT(written, 0u);
    }
    EXPECT_LE(written, limit);
    removeTree(dir);
}

const char* const kChainCut = "  WARNING: A bone chain of \"%s\" does not reach a root bone; it was cut there.";

INSTANTIATE_TEST_SUITE_P(
    Shapes, AmplifiedWork,
    ::testing::Values(WorkCase{"looped-bones-yft", kChainCut, 1, false}, WorkCase{"long-chain-yft", kChainCut, 1, false},
                      WorkCase{"shared-skeleton-ydd", nullptr, 0, true},
                      WorkCase{"shared-geometry-ydr", nullptr, 0, true},
                      WorkCase{"long-texture-names-ydd", "WARNING", 0, false},
                      WorkCase{"many-mesh-vehicle-yft", "WARNING", 0, false},
                      WorkCase{"lights-bones-yft", "WARNING", 0, false},
                      // 65535 warnings about the names: the first 1000, then one line for the rest.
                      WorkCase{"long-names-ytd", "has too long name. Renamed to", 1000, false},
                      WorkCase{"long-names-ytd", "  WARNING: \"%s\": 64535 more warnings were left out.", 1, false}),
    [](const ::testing::TestParamInfo<WorkCase>& info) {
        std::string name = info.param.shape + std::string("_") + std::to_string(info.index);
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

// The driver's warning about a too long file name counts towards the input's 1000.
TEST(MessageCap, TheDriversNameWarningCountsTowardsTheInputsWarnings)
{
    std::string dir = makeTempDir("cap");
    std::string input = dir + "/" + std::string(40, 'x') + ".ytd";
    ASSERT_TRUE(writeAmplificationShape("long-names-ytd", input));
    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(linesWith(r.out, "  WARNING: "), 1001u);
    EXPECT_EQ(linesWith(r.out, "has too long name. Rename this file manually"), 1u);
    EXPECT_EQ(linesWith(r.out, "  WARNING: \"" + systemPath(input) + "\": 64536 more warnings were left out."), 1u);
    removeTree(dir);
}

// The limit is 64 times the smaller of the blocks and the inflated bytes, plus 1 MiB, in 64 bits.
TEST(OutputBudget, LimitTakesTheSmallerSizeIn64Bits)
{
    EXPECT_EQ(outputBudgetLimit(1000, 400), 64u * 400 + 1048576u);
    EXPECT_EQ(outputBudgetLimit(400, 1000), 64u * 400 + 1048576u);
    EXPECT_EQ(outputBudgetLimit(uint64_t(1) << 30, uint64_t(1) << 30), (uint64_t(1) << 36) + 1048576u);
}

} // namespace
