/*
 * Checks the lowest layer of the stream writer byte for byte: chunk headers, string chunks and the
 * ways to collect output. Each test writes into memory or a sink and compares the result with
 * bytes spelled out by hand or joined from headerBytes. Failures are provoked too, by a sink with
 * a byte budget and by a writer that returns false.
 */
#include "common/log.h"
#include "rwstream/binstream.h"
#include "rwstream/texture.h"
#include "tests/builder/test_support.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <string>

TEST(RwStream, ChunkHeaderIsLittleEndianWithStamp)
{
    MemoryCapture out;
    ASSERT_NE(writeChunkHeader(out.get(), 0x16, 0x01020304, libraryBuild), nullptr);
    EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{0x16, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0x03, 0x18}));
    EXPECT_EQ(libraryStamp(), 0x1803FFFFu);
    MemoryCapture other;
    writeChunkHeader(other.get(), 1, 0, 0x0012);
    // The build argument fills only the low 16 bits of the stamp; the high half 0x1803 stays, so
    // 0x0012 gives 0x18030012.
    EXPECT_EQ(readLe32(other.bytes(), 8), 0x18030012u);
}

TEST(RwStream, StringChunks)
{
    struct Case {
        const char* text;
        uint32_t wide;
        uint32_t type;
        std::vector<uint8_t> payload;
    };
    char high[] = "\xE9";
    // The payload takes a terminator and is then padded with zeros to a multiple of four: "abcd"
    // needs 5 bytes and gets 8, wide "ab" needs 6 and gets 8.
    const Case cases[] = {
        {"abc", 0, 0x2, {'a', 'b', 'c', 0}},
        {"abcd", 0, 0x2, {'a', 'b', 'c', 'd', 0, 0, 0, 0}},
        {"", 0, 0x2, {0, 0, 0, 0}},
        {"", 1, 0x13, {0, 0, 0, 0}},
        {"abc", 1, 0x13, {'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {"ab", 1, 0x13, {'a', 0, 'b', 0, 0, 0, 0, 0}},
        {high, 1, 0x13, {0xE9, 0xFF, 0, 0}}, // bytes widen as signed values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChunkString s{c.text, c.wide};
        MemoryCapture out;
        ASSERT_TRUE(writeStringChunk(out.get(), s));
        std::vector<uint8_t> expected = headerBytes(c.type, uint32_t(c.payload.size()));
        append(&expected, c.payload);
        EXPECT_EQ(out.bytes(), expected);
        EXPECT_EQ(stringChunkSize(s), out.size());
    }
}

TEST(RwStream, SinkStream)
{
    LimitedSink sink;
    BinStream stream;
    initSinkStream(&stream, &sink);
    ASSERT_TRUE(writeU32(&stream, 0x11223344));
    EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));

    // A refusing sink fails the writer without an error box.
    sink.budget = 6;
    uint32_t boxes = reportedErrorCount();
    // The header alone takes 12 bytes, so a budget of 6 runs out before any of the text.
    ChunkString s{"abc", 0};
    EXPECT_FALSE(writeStringChunk(&stream, s));
    EXPECT_EQ(reportedErrorCount(), boxes);
    closeStream(&stream);
    EXPECT_EQ(sink.closes, 1);
}

TEST(RwStream, WriteToBytes)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeToBytes([](BinStream* s) { return writeHeader(s, 0x10, 0) && writeU16(s, 0xBEEF); }, &bytes));
    std::vector<uint8_t> expected = headerBytes(0x10, 0);
    append(&expected, {0xEF, 0xBE});
    EXPECT_EQ(bytes, expected);
    // A failing writer is reported, with the bytes written before the failure.
    EXPECT_FALSE(writeToBytes([](BinStream* s) { return writeU8(s, 7) && false; }, &bytes));
    // The vector still held the 14 bytes of the first call, so a lone 7 also shows that old
    // contents are replaced.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7}));
}
