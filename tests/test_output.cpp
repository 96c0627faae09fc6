// The events of a conversion and the output unit that carries them out.
#include "app/convert_common.h"
#include "app/converters.h"
#include "app/output.h"
#include "common/log.h"
#include "platform/replace_file.h"
#include "tests/builder/texture_builder.h"
#include "tests/logged_dir_test.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class Output : public LoggedDirTest {
protected:
    Output() : LoggedDirTest("output") {}
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
};

std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST_F(Output, EventsAreReleasedInTheirOrder)
{
    ConversionEvents events;
    {
        ScopedLogCapture capture(&events);
        writeMessage("first %d", 1);
        reportError("box %s", "two");
    }
    events.addOutput(path("a.col"), OutputKind::Collision, bytes("COL3"), true, 4);
    {
        ScopedLogCapture capture(&events);
        writeMessage("after the file");
    }
    // Nothing reached the log or the disk while the events were made.
    EXPECT_FALSE(fileExists(path("a.col")));
    EXPECT_EQ(takeLog(), "Log started\nLog closed");

    uint32_t errors = reportedErrorCount();
    testing::internal::CaptureStderr();
    carryOut(events);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reportedErrorCount(), errors + 1);
    EXPECT_NE(err.find("Orvandel: box two"), std::string::npos) << err;
    EXPECT_EQ(readFileText(path("a.col")), "COL3");
    EXPECT_EQ(takeLog(), "Log started\nfirst 1\nafter the file\nLog closed");
}

// One input shows at most 1000 warnings and 100 writer errors, counted over the steps appended to it; the closing
// lines say how many of each were left out. Other messages are not counted.
TEST_F(Output, WarningsAndErrorsPastTheirCapsAreCountedAndClosedOnce)
{
    auto warnings = [](ConversionEvents* events, int first, int count) {
        ScopedLogCapture capture(events);
        for (int i = first; i < first + count; ++i)
            writeMessage("  WARNING: number %d", i);
    };
    ConversionEvents events, step;
    warnings(&events, 0, 600);
    warnings(&step, 600, 700); // a step made apart, appended in its turn
    {
        ScopedLogCapture capture(&step);
        for (int i = 0; i < 130; ++i)
            reportError("error %d", i);
        writeMessage("a progress line");
    }
    events.appendFrom(std::move(step));
    events.closeLeftOut("in.ydd");
    events.closeLeftOut("in.ydd"); // nothing more to close

    std::vector<std::string> messages, errors;
    for (const ConversionEvent& e : events.events())
        (e.type == ConversionEvent::Type::Error ? errors : messages).push_back(e.text);
    ASSERT_EQ(messages.size(), 1002u);
    EXPECT_EQ(messages[0], "  WARNING: number 0");
    EXPECT_EQ(messages[999], "  WARNING: number 999");
    EXPECT_EQ(messages[1000], "a progress line");
    EXPECT_EQ(messages[1001], "  WARNING: \"in.ydd\": 300 more warnings were left out.");
    ASSERT_EQ(errors.size(), 101u);
    EXPECT_EQ(errors[99], "error 99");
    EXPECT_EQ(errors[100], "\"in.ydd\": 30 more errors were left out.");
    // The closing lines come last.
    EXPECT_EQ(events.events().back().text, errors[100]);

    // Below the caps nothing is closed.
    ConversionEvents few;
    warnings(&few, 0, 1000);
    few.closeLeftOut("in.ydd");
    EXPECT_EQ(few.events().size(), 1000u);
}

TEST_F(Output, FailuresByKind)
{
    struct Case {
        OutputKind kind;
        bool complete;
        bool createable;
        const char* log;    // what the failure adds to the log, before the target's name
        const char* logEnd; // and after it
        const char* error;  // the error it shows ("" for none)
    };
    const char* const kCollision = "  WARNING: Cannot create the collision file ";
    const char* const kText = "  WARNING: Cannot write ";
    const char* const kTextEnd = "; it was left as it was.";
    const Case cases[] = {
        {OutputKind::RenderWare, true, true, "", "", ""},
        {OutputKind::RenderWare, true, false, "", "", "Error opening the file "},
        // Incomplete bytes are not written: the previous file stays, and nothing is said.
        {OutputKind::RenderWare, false, true, "", "", ""},
        {OutputKind::Collision, true, false, kCollision, ".", ""},
        {OutputKind::Text, true, false, kText, kTextEnd, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        // A file that exists already is replaced whole.
        std::string file = c.createable ? path("out.bin") : path("missing/out.bin");
        if (c.createable) {
            ASSERT_TRUE(writeTextFile(file, std::string(500, 'z')));
        }
        ConversionEvents events;
        events.addOutput(file, c.kind, bytes("payload"), c.complete, 7);
        uint32_t errors = reportedErrorCount();
        testing::internal::CaptureStderr();
        carryOut(events);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFileText(file), !c.createable ? "" : c.complete ? "payload"
                                                                      : std::string(500, 'z'));
        std::string log = takeLog();
        EXPECT_EQ(log, "Log started\n" + (c.log[0] ? c.log + file + c.logEnd + "\n" : "") + "Log closed");
        EXPECT_EQ(reportedErrorCount(), errors + (c.error[0] ? 1 : 0));
        if (c.error[0]) {
            EXPECT_EQ(std::string(lastReportedError()), c.error + file);
        }
    }
}

// A write that fails part way (a full disk, here the file size cap) gives its kind's message once, naming the
// target, and leaves the previous file as it was with no temporary file beside it.
TEST_F(Output, FailedWriteLeavesThePreviousFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "the file size cap is a POSIX resource limit";
#else
    struct Case {
        OutputKind kind;
        const char* name;
        const char* logBefore; // the warning's text before the target's name ("" for none)
        const char* logAfter;  // and after it
        const char* error;     // the error shown ("" for none)
    } cases[] = {
        {OutputKind::RenderWare, "x.dff", "", "", "Write error on stream"},
        {OutputKind::Collision, "x.col", "  WARNING: Cannot create the collision file ", ".", ""},
        {OutputKind::Text, "x.obj", "  WARNING: Cannot write ", "; it was left as it was.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = path(c.name);
        ASSERT_TRUE(writeTextFile(file, "old"));
        ConversionEvents events;
        events.addOutput(file, c.kind, std::vector<uint8_t>(4096, 'n'), true, 4096);
        uint32_t errors = reportedErrorCount();
        testing::internal::CaptureStderr();
        {
            ScopedFileSizeLimit cap(1024);
            carryOut(events);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFileText(file), "old");
        EXPECT_FALSE(fileExists(replacementName(file)));
        std::string expected = c.logBefore[0] ? std::string(c.logBefore) + file + c.logAfter + "\n" : "";
        EXPECT_EQ(takeLog(), "Log started\n" + expected + "Log closed");
        EXPECT_EQ(reportedErrorCount(), errors + (c.error[0] ? 1 : 0));
        if (c.error[0]) {
            EXPECT_STREQ(lastReportedError(), c.error);
        }
    }
#endif
}

// The replacement is a new file: a stale temporary file is removed first, a symbolic link at the target is replaced
// rather than written through, and the mode is 0666 less the umask.
TEST_F(Output, ReplacementIsANewFileBesideTheTarget)
{
    EXPECT_EQ(replacementName("a/x.dff"), "a/x.df~");
    EXPECT_EQ(replacementName("mat.mtl"), "mat.mt~");
    ASSERT_TRUE(writeTextFile(path("x.df~"), "stale"));
    ASSERT_EQ(replaceFile(path("x.dff"), bytes("new").data(), 3, false), ReplaceOutcome::Replaced);
    EXPECT_EQ(readFileText(path("x.dff")), "new");
    EXPECT_FALSE(fileExists(path("x.df~")));
#ifndef _WIN32
    ASSERT_TRUE(writeTextFile(path("real.txd"), "kept"));
    ASSERT_EQ(symlink("real.txd", path("link.txd").c_str()), 0);
    mode_t mask = umask(027);
    ASSERT_EQ(replaceFile(path("link.txd"), bytes("new").data(), 3, false), ReplaceOutcome::Replaced);
    umask(mask);
    EXPECT_EQ(readFileText(path("real.txd")), "kept");
    struct stat info;
    ASSERT_EQ(lstat(path("link.txd").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
    // A folder at the target cannot be replaced: the temporary file goes again.
    makeDirs(path("dir.dff"));
    EXPECT_EQ(replaceFile(path("dir.dff"), bytes("new").data(), 3, false), ReplaceOutcome::CannotReplace);
    EXPECT_FALSE(fileExists(path("dir.df~")));
}

TEST_F(Output, ConverterMakesEventsAndTheOutputUnitWritesThem)
{
    RscBuilder b;
    TextureDesc t;
    t.name = "x";
    addTextureDictionary(b, {t});
    std::string in = path("in.ytd"), out = path("in.txd");
    ASSERT_TRUE(b.writeFile(in));
    ConversionEvents events = textureDictionaryEvents(in.c_str(), out.c_str(), settings);
    ASSERT_EQ(events.events().size(), 1u);
    const ConversionEvent& e = events.events()[0];
    EXPECT_EQ(e.type, ConversionEvent::Type::Output);
    EXPECT_EQ(e.text, out);
    EXPECT_FALSE(fileExists(out));
    carryOut(events);
    EXPECT_EQ(readFileBytes(out), e.bytes);
    ASSERT_GE(e.bytes.size(), 12u);
    EXPECT_EQ(e.bytes[0], 0x16);
}
