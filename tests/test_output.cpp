// The events of a conversion and the output unit that carries them out.
#include "app/convert_common.h"
#include "app/converters.h"
#include "app/output.h"
#include "common/log.h"
#include "tests/builder/texture_builder.h"
#include "tests/logged_dir_test.h"

#include <gtest/gtest.h>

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
    events.addOutput(path("a.col"), OutputKind::Collision, bytes("COL3"), true, false);
    {
        ScopedLogCapture capture(&events);
        writeMessage("after the file");
    }
    // Nothing reached the log or the disk while the events were made.
    EXPECT_FALSE(fileExists(path("a.col")));
    EXPECT_EQ(takeLog(), "Log started\nLog closed");

    uint32_t errors = reportedErrorCount();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(carryOut(events));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reportedErrorCount(), errors + 1);
    EXPECT_NE(err.find("Orvandel: box two"), std::string::npos) << err;
    EXPECT_EQ(readFileText(path("a.col")), "COL3");
    EXPECT_EQ(takeLog(), "Log started\nfirst 1\nafter the file\nLog closed");
}

TEST_F(Output, FailuresByKindAndTheResult)
{
    struct Case {
        OutputKind kind;
        bool decidesResult;
        bool complete;
        bool createable;
        bool result;
        const char* log;   // what the failure adds to the log
        const char* error; // the error it shows ("" for none)
    };
    const Case cases[] = {
        {OutputKind::RenderWare, true, true, true, true, "", ""},
        {OutputKind::RenderWare, true, true, false, false, "", "Error opening the file "},
        {OutputKind::RenderWare, false, true, false, true, "", "Error opening the file "},
        {OutputKind::RenderWare, true, false, true, false, "", ""}, // incomplete bytes are written, and fail
        {OutputKind::Collision, true, true, false, false, "  WARNING: Cannot create the collision file ", ""},
        {OutputKind::Text, true, true, false, false, "", ""},
        {OutputKind::Text, false, true, false, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        // A file that exists already is replaced whole.
        std::string file = c.createable ? path("out.bin") : path("missing/out.bin");
        if (c.createable) {
            ASSERT_TRUE(writeTextFile(file, std::string(500, 'z')));
        }
        ConversionEvents events;
        events.addOutput(file, c.kind, bytes("payload"), c.complete, c.decidesResult);
        uint32_t errors = reportedErrorCount();
        testing::internal::CaptureStderr();
        EXPECT_EQ(carryOut(events), c.result);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFileText(file), c.createable ? "payload" : "");
        std::string log = takeLog();
        EXPECT_EQ(log, "Log started\n" + (c.log[0] ? std::string(c.log) + file + ".\n" : "") + "Log closed");
        EXPECT_EQ(reportedErrorCount(), errors + (c.error[0] ? 1 : 0));
        if (c.error[0]) {
            EXPECT_EQ(std::string(lastReportedError()), c.error + file);
        }
    }
    // A converter's own refusal is the result, whatever its outputs do.
    ConversionEvents refused;
    refused.setSucceeded(false);
    EXPECT_FALSE(carryOut(refused));
}

// A write or a close that fails reaches the result. /dev/full opens for writing and refuses every byte: a small
// clump fails when the file is closed (no box), a large one on the write itself ("Write error on stream").
TEST_F(Output, FailedClumpWriteOrCloseIsReturned)
{
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "this system has no /dev/full";
    DffClump clump = makeClump(0, 1, 0);
    auto carryOutClump = [&](const std::string& file) {
        ConversionEvents events;
        addClumpOutput(&events, file, clump, true);
        return carryOut(events);
    };
    uint32_t boxes = reportedErrorCount();
    EXPECT_FALSE(carryOutClump("/dev/full"));
    EXPECT_EQ(reportedErrorCount(), boxes);
    setFrameName(&clump.frames[0].name, std::string(100000, 'n').c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(carryOutClump("/dev/full"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reportedErrorCount(), boxes + 1);
    EXPECT_STREQ(lastReportedError(), "Write error on stream");
    EXPECT_TRUE(carryOutClump(path("ok.dff")));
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
    ASSERT_TRUE(carryOut(events));
    EXPECT_EQ(readFileBytes(out), e.bytes);
    ASSERT_GE(e.bytes.size(), 12u);
    EXPECT_EQ(e.bytes[0], 0x16);
}
