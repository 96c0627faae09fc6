/*
 * Checks the logging functions through what they leave behind: the text of log.txt, the last
 * reported error, the error count and captured standard error. Texts either go out at once or are
 * sent to a sink, which keeps them until the test releases them. The log and the error state are
 * shared by the whole process, so tests close the log and put back the error output they changed.
 */
#include "common/log.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Collects the texts it is sent in order, tagged M (message) or E (error).
struct Collected : MessageSink {
    std::vector<std::pair<char, std::string>> texts;
    void message(const std::string& text) override { texts.emplace_back('M', text); }
    void error(const std::string& text) override { texts.emplace_back('E', text); }
};

} // namespace

TEST(Log, LifetimeAndCutting)
{
    std::string dir = makeTempDir("msg");
    // openLog creates log.txt in the current folder, so the folder must change before the log
    // opens.
    ScopedCwd cwd(dir);
    writeMessage("silent %d", 1);
    EXPECT_FALSE(fileExists(dir + "/log.txt"));
    ASSERT_TRUE(openLog());
    // The percent signs arrive as an argument, so they must reach the log without being formatted
    // again.
    writeMessage("%s", "100%s %d done");
    writeMessage("%s", std::string(2000, 'x').c_str());
    closeLog();
    writeMessage("after close");
    std::string text = readFileText(dir + "/log.txt");
    EXPECT_EQ(text, "Log started\n100%s %d done\n" + std::string(1023, 'x') + "\nLog closed");
    // Opening again starts the file afresh: the earlier lines are gone.
    ASSERT_TRUE(openLog());
    closeLog();
    EXPECT_EQ(readFileText(dir + "/log.txt"), "Log started\nLog closed");
    removeTree(dir);
}

TEST(Log, ReportErrorCutsAt511)
{
    std::string longText(700, 'x');
    // The 700 characters and the "!" are formatted first, then cut to 511, so the "!" is lost.
    EXPECT_FALSE(reportError("%s!", longText.c_str()));
    EXPECT_EQ(std::string(lastReportedError()), std::string(511, 'x'));
    reportError("count %d of %s", 3, "abc");
    EXPECT_STREQ(lastReportedError(), "count 3 of abc");
}

TEST(Log, SinkHoldsTextsBackUntilReleased)
{
    std::string dir = makeTempDir("capture");
    ScopedCwd cwd(dir);
    ASSERT_TRUE(openLog());
    // The count runs on across tests, so only its difference is compared.
    uint32_t errors = reportedErrorCount();
    Collected outer;
    sendMessage(outer, "first %d", 1);
    EXPECT_FALSE(sendError(outer, "%s", std::string(600, 'e').c_str()));
    EXPECT_FALSE(sendErrorTo(nullptr, "dropped"));
    sendMessage(outer, "%s", std::string(1500, 'm').c_str());
    // Nothing was printed, logged or shown while sent; the texts arrive cut, in order.
    EXPECT_EQ(readFileText(dir + "/log.txt"), "Log started\n");
    EXPECT_EQ(reportedErrorCount(), errors);
    ASSERT_EQ(outer.texts.size(), 3u);
    EXPECT_EQ(outer.texts[0], std::make_pair('M', std::string("first 1")));
    EXPECT_EQ(outer.texts[1], std::make_pair('E', std::string(511, 'e')));
    EXPECT_EQ(outer.texts[2], std::make_pair('M', std::string(1023, 'm')));

    testing::internal::CaptureStderr();
    configureErrorOutput(ErrorOutput::StandardError);
    // Replaying by tag sends the two messages to the log and the one error to standard error,
    // which raises the count by one.
    for (const auto& t : outer.texts) {
        if (t.first == 'M')
            releaseMessage(t.second);
        else
            releaseError(t.second);
    }
    configureErrorOutput(ErrorOutput::MessageBox);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Orvandel: " + std::string(511, 'e') + "\n");
    EXPECT_EQ(reportedErrorCount(), errors + 1);
    closeLog();
    EXPECT_EQ(readFileText(dir + "/log.txt"),
              "Log started\nfirst 1\n" + std::string(1023, 'm') + "\nLog closed");
    // Released while no log is open, a message is silent.
    releaseMessage("late");
    EXPECT_EQ(readFileText(dir + "/log.txt"), "Log started\nfirst 1\n" + std::string(1023, 'm') + "\nLog closed");
    removeTree(dir);
}
