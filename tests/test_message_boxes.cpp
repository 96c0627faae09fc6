// Message boxes: the platform's replaceable box function, and the choice between boxes and standard error that
// bShowMessageBoxes makes for the writer's errors.
#include "common/log.h"
#include "platform/platform.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// A box written as the line "<caption>: <text>" on standard error, as systems without boxes show it.
void boxOnStandardError(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

// For the whole test program every box becomes a standard-error line: tests read boxes from captured standard
// error on every system, and no modal window ever waits for a click.
class BoxesOnStandardError : public ::testing::Environment {
public:
    void SetUp() override { replaceMessageBoxFunction(boxOnStandardError); }
};

::testing::Environment* const kBoxesOnStandardError = ::testing::AddGlobalTestEnvironment(new BoxesOnStandardError);

std::vector<std::pair<std::string, std::string>> gShownBoxes;

void recordBox(const char* caption, const char* text)
{
    gShownBoxes.emplace_back(caption, text);
}

} // namespace

TEST(MessageBoxes, ErrorsGoToTheBoxFunctionOrToStandardError)
{
    gShownBoxes.clear();
    MessageBoxFunction previous = replaceMessageBoxFunction(recordBox);

    configureErrorOutput(ErrorOutput::MessageBox);
    testing::internal::CaptureStderr();
    reportError("Error opening the file %s", "a.dff");
    std::string boxErr = testing::internal::GetCapturedStderr();

    configureErrorOutput(ErrorOutput::StandardError);
    testing::internal::CaptureStderr();
    reportError("%s", std::string(600, 'x').c_str());
    std::string lineErr = testing::internal::GetCapturedStderr();

    configureErrorOutput(ErrorOutput::MessageBox);
    replaceMessageBoxFunction(previous);

    ASSERT_EQ(gShownBoxes.size(), 1u);
    EXPECT_EQ(gShownBoxes[0], std::make_pair(std::string("Orvandel"), std::string("Error opening the file a.dff")));
    EXPECT_EQ(boxErr, "");
    EXPECT_EQ(lineErr, "Orvandel: " + std::string(511, 'x') + "\n");
}

TEST(MessageBoxes, ShowMessageBoxesKeyOfTheProgram)
{
    std::string dir = makeTempDir("boxes");
    FragmentDesc fr;
    fr.drawable.models.push_back(singleGeometryModel(quadGeometry()));
    ASSERT_TRUE(writeFragmentFile(dir + "/car.yft", fr));
    const std::vector<std::string> vehicleLines = {"Orvandel: Export as vehicle :0"};

    // Off: every box text is a standard-error line, on every system.
    writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\nbShowMessageBoxes = 0\n");
    RunResult off = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_EQ(splitLines(off.err), vehicleLines);

    // Default: modal boxes where the system has them, so nothing reaches standard error; elsewhere the same lines.
    std::remove((dir + "/GeneralSettings.ini").c_str());
    RunResult on = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(on.exitCode, 1);
#ifdef _WIN32
    EXPECT_EQ(on.err, "");
#else
    EXPECT_EQ(splitLines(on.err), vehicleLines);
#endif
    EXPECT_NE(on.out.find("Converting yft: "), std::string::npos) << on.out;
    removeTree(dir);
}
