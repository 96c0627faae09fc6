// The events of a conversion and the output unit that carries them out.
#include "app/convert_common.h"
#include "app/converters.h"
#include "app/output.h"
#include "app/output_files.h"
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
    // Writes an output's temporary file as a step does and adds it to events.
    void addOutput(ConversionEvents* events, const std::string& target, OutputKind kind, const std::string& text,
                   bool complete = true)
    {
        events->addOutput(writeOutputFile(files, target, kind, text.size(), [&](StreamSink* sink) {
            return sink->write(text.data(), text.size()) && complete;
        }));
    }
    // The temporary files left in the test's folder.
    size_t temporaryFiles() const
    {
        size_t n = 0;
        for (const std::string& name : listFileNames(dir_))
            n += name.rfind("~vl", 0) == 0 ? 1 : 0;
        return n;
    }
    TemporaryFiles files;
};

std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST_F(Output, EventsAreReleasedInTheirOrder)
{
    ConversionEvents events;
    sendMessage(events, "first %d", 1);
    sendError(events, "box %s", "two");
    addOutput(&events, path("a.col"), OutputKind::Collision, "COL3");
    sendMessage(events, "after the file");
    // Nothing reached the log or the target while the events were made; the bytes wait in a temporary file.
    EXPECT_FALSE(fileExists(path("a.col")));
    EXPECT_EQ(temporaryFiles(), 1u);
    EXPECT_EQ(takeLog(), "Log started\nLog closed");

    uint32_t errors = reportedErrorCount();
    testing::internal::CaptureStderr();
    InputCap cap;
    carryOut(events, cap);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reportedErrorCount(), errors + 1);
    EXPECT_NE(err.find("Orvandel: box two"), std::string::npos) << err;
    EXPECT_EQ(readFileText(path("a.col")), "COL3");
    EXPECT_EQ(temporaryFiles(), 0u);
    EXPECT_EQ(takeLog(), "Log started\nfirst 1\nafter the file\nLog closed");
}

// Temporary names are unique among the outputs in flight, in the target's folder, and never a name an output takes;
// a file already there under the next name is left alone.
TEST_F(Output, TemporaryNamesAreNewFilesBesideTheTarget)
{
    TemporaryFiles names;
    EXPECT_EQ(names.nextName("a/b/x.dff"), "a/b/~vl0.tmp");
    EXPECT_EQ(names.nextName("mat.mtl"), "~vl1.tmp");
    for (int i = 2; i < 36; ++i)
        names.nextName("x");
    EXPECT_EQ(names.nextName(path("y.col")), path("~vl10.tmp"));

    ASSERT_TRUE(writeTextFile(path("~vl0.tmp"), "somebody's"));
    ConversionEvents events;
    addOutput(&events, path("same.txd"), OutputKind::RenderWare, "one");
    addOutput(&events, path("same.txd"), OutputKind::RenderWare, "two");
    ASSERT_EQ(events.events().size(), 2u);
    EXPECT_NE(events.events()[0].temporary, events.events()[1].temporary);
    InputCap cap;
    carryOut(events, cap);
    // The last one in order stands.
    EXPECT_EQ(readFileText(path("same.txd")), "two");
    EXPECT_EQ(readFileText(path("~vl0.tmp")), "somebody's");
}

// One input shows at most 1000 warnings and 100 writer errors, counted over all its lists in order, the failed
// writes' messages included; the closing lines say how many of each were left out. Other messages are not counted.
TEST_F(Output, WarningsAndErrorsPastTheirCapsAreCountedAndClosedOnce)
{
    auto warnings = [](ConversionEvents* events, int first, int count) {
        for (int i = first; i < first + count; ++i)
            sendMessage(*events, "  WARNING: number %d", i);
    };
    ConversionEvents events, step;
    warnings(&events, 0, 600);
    warnings(&step, 600, 1300); // a list of its own keeps 1000 and counts the rest
    EXPECT_EQ(step.warningsLeftOut(), 300u);
    for (int i = 0; i < 130; ++i)
        sendError(step, "error %d", i);
    sendMessage(step, "a progress line");
    addOutput(&step, path("missing/x.col"), OutputKind::Collision, "COL3");

    InputCap cap;
    carryOut(events, cap);
    carryOut(step, cap);
    InputCap closing;
    carryOut(cap.closingLines("in.ydd"), closing);
    EXPECT_EQ(cap.closingLines("in.ydd").events().size(), 0u); // nothing more to close

    testing::internal::CaptureStderr();
    std::vector<std::string> lines = splitLines(takeLog());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(lines.size(), 1004u);
    EXPECT_EQ(lines[1], "  WARNING: number 0");
    EXPECT_EQ(lines[1000], "  WARNING: number 999");
    EXPECT_EQ(lines[1001], "a progress line");
    // 300 and 600 warnings left out by the list and by the input's cap, and the failed write's warning.
    EXPECT_EQ(lines[1002], "  WARNING: \"in.ydd\": 901 more warnings were left out.");

    // Below the caps nothing is closed.
    ConversionEvents few;
    warnings(&few, 0, 1000);
    InputCap fewCap;
    carryOut(few, fewCap);
    EXPECT_EQ(fewCap.closingLines("in.ydd").events().size(), 0u);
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
        addOutput(&events, file, c.kind, "payload", c.complete);
        EXPECT_EQ(events.events()[0].size, 7u); // counted whether or not it could be written
        uint32_t errors = reportedErrorCount();
        testing::internal::CaptureStderr();
        InputCap cap;
        carryOut(events, cap);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFileText(file), !c.createable ? "" : c.complete ? "payload"
                                                                      : std::string(500, 'z'));
        std::string log = takeLog();
        EXPECT_EQ(log, "Log started\n" + (c.log[0] ? c.log + file + c.logEnd + "\n" : "") + "Log closed");
        EXPECT_EQ(reportedErrorCount(), errors + (c.error[0] ? 1 : 0));
        if (c.error[0]) {
            EXPECT_EQ(std::string(lastReportedError()), c.error + file);
        }
        EXPECT_EQ(temporaryFiles(), 0u);
    }
}

// A write that fails part way (a full disk, here the file size cap) gives its kind's message once, at the output's
// place in the order, naming the target, and leaves the previous file as it was with no temporary file beside it.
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
        sendMessage(events, "before");
        {
            ScopedFileSizeLimit cap(1024);
            addOutput(&events, file, c.kind, std::string(1 << 20, 'n'));
        }
        sendMessage(events, "after");
        EXPECT_EQ(events.events()[1].size, uint64_t(1) << 20);
        uint32_t errors = reportedErrorCount();
        testing::internal::CaptureStderr();
        InputCap cap;
        carryOut(events, cap);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFileText(file), "old");
        EXPECT_EQ(temporaryFiles(), 0u);
        std::string expected = c.logBefore[0] ? std::string(c.logBefore) + file + c.logAfter + "\n" : "";
        EXPECT_EQ(takeLog(), "Log started\nbefore\n" + expected + "after\nLog closed");
        EXPECT_EQ(reportedErrorCount(), errors + (c.error[0] ? 1 : 0));
        if (c.error[0]) {
            EXPECT_STREQ(lastReportedError(), c.error);
        }
    }
#endif
}

// The output is a new file renamed over the target: a symbolic link at the target is replaced rather than written
// through, the mode is 0666 less the umask, and a folder at the target cannot be replaced.
TEST_F(Output, ReplacementIsANewFileBesideTheTarget)
{
#ifndef _WIN32
    ASSERT_TRUE(writeTextFile(path("real.txd"), "kept"));
    ASSERT_EQ(symlink("real.txd", path("link.txd").c_str()), 0);
    mode_t mask = umask(027);
    ConversionEvents events;
    addOutput(&events, path("link.txd"), OutputKind::RenderWare, "new");
    umask(mask);
    InputCap cap;
    carryOut(events, cap);
    EXPECT_EQ(readFileText(path("link.txd")), "new");
    EXPECT_EQ(readFileText(path("real.txd")), "kept");
    struct stat info;
    ASSERT_EQ(lstat(path("link.txd").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
    makeDirs(path("dir.dff"));
    ConversionEvents toFolder;
    addOutput(&toFolder, path("dir.dff"), OutputKind::Text, "new");
    InputCap folderCap;
    carryOut(toFolder, folderCap);
    EXPECT_EQ(takeLog().find("Cannot write " + path("dir.dff")) != std::string::npos, true);
    EXPECT_EQ(temporaryFiles(), 0u);
    // The whole-file helper of the benchmarks does the same through its own temporary name.
    EXPECT_EQ(replaceFile(path("dir.dff"), bytes("new").data(), 3, false), ReplaceOutcome::CannotReplace);
    ASSERT_EQ(replaceFile(path("x.dff"), bytes("new").data(), 3, false), ReplaceOutcome::Replaced);
    EXPECT_EQ(readFileText(path("x.dff")), "new");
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
    EXPECT_EQ(e.outcome, WriteOutcome::Written);
    EXPECT_FALSE(fileExists(out));
    carryOut(events);
    std::vector<uint8_t> written = readFileBytes(out);
    EXPECT_EQ(written.size(), e.size);
    ASSERT_GE(written.size(), 12u);
    EXPECT_EQ(written[0], 0x16);
}
