/*
 * Pins down the lowest layer of the writer: 12-byte chunk headers, padded string chunks, and
 * streams that write to a growing memory buffer, a caller's sink or a file. The tests write
 * through a stream and compare the resulting bytes, or provoke a failure and look at the return
 * value and the last reported error. The count of reported errors runs on across calls, so it is
 * taken first and the difference compared. Closing a memory stream leaves its buffer to the owner,
 * while a record from openFileStream must not be used after closeStream.
 */
#include "common/log.h"
#include "rwstream/binstream.h"
#include "rwstream/texture.h"
#include "tests/builder/test_support.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(RwStream, ChunkHeaderIsLittleEndianWithStamp)
{
    MemoryCapture out;
    ASSERT_NE(writeChunkHeader(out.get(), 0x16, 0x01020304, libraryBuild), nullptr);
    EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{0x16, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0x03, 0x18}));
    EXPECT_EQ(libraryStamp(), 0x1803FFFFu);
    // The low 16 bits of the stamp are the build number passed in: 0xFFFF gives 0x1803FFFF, 0x0012
    // gives 0x18030012.
    MemoryCapture other;
    writeChunkHeader(other.get(), 1, 0, 0x0012);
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
    // 0xE9 is negative as a signed char, so widening to 16 bits gives 0xFFE9, stored as E9 FF.
    char high[] = "\xE9";
    // The payload is text plus terminator, zero-filled to a multiple of 4: "abcd" takes 5 bytes
    // and becomes 8, wide "ab" takes 6 and becomes 8.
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

// Growth is the larger of 512 and the length being written: 10 bytes give 512, and 600 more need
// 610, so the capacity becomes 512 + 600 = 1112.
TEST(RwStream, MemoryStreamGrowsBySteps)
{
    MemoryCapture out;
    std::vector<uint8_t> a(10, 0xAA), b(600, 0xBB);
    ASSERT_NE(writeStream(out.get(), a.data(), a.size()), nullptr);
    EXPECT_EQ(out.stream.memoryCapacity, 512u);
    ASSERT_NE(writeStream(out.get(), b.data(), b.size()), nullptr);
    EXPECT_EQ(out.stream.memoryCapacity, 1112u);
    ASSERT_NE(writeStream(out.get(), a.data(), 5), nullptr); // 610 + 5 still fits
    EXPECT_EQ(out.stream.memoryCapacity, 1112u);
    std::vector<uint8_t> c(498, 0xCC); // 615 + 498 = 1113 > 1112: grows by the minimum step
    ASSERT_NE(writeStream(out.get(), c.data(), c.size()), nullptr);
    EXPECT_EQ(out.stream.memoryCapacity, 1624u);
    std::vector<uint8_t> bytes = out.bytes();
    // Bytes 0 to 9 come from a, 10 to 609 from b, 610 to 614 from a again and 615 to 1112 from c.
    ASSERT_EQ(bytes.size(), 1113u);
    EXPECT_EQ(bytes[9], 0xAA);
    EXPECT_EQ(bytes[10], 0xBB);
    EXPECT_EQ(bytes[609], 0xBB);
    EXPECT_EQ(bytes[614], 0xAA);
    EXPECT_EQ(bytes[1112], 0xCC);

    // Closing keeps the buffer; the owner releases it.
    uint8_t* buffer = out.stream.memoryBuffer;
    EXPECT_TRUE(closeStream(out.get()));
    EXPECT_EQ(out.stream.memoryBuffer, buffer);
    EXPECT_EQ(out.stream.memoryBuffer[0], 0xAA);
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
    // This chunk needs 12 + 4 = 16 bytes, more than the 6 allowed, so a write has to be refused.
    ChunkString s{"abc", 0};
    EXPECT_FALSE(writeStringChunk(&stream, s));
    EXPECT_EQ(reportedErrorCount(), boxes);
    EXPECT_TRUE(closeStream(&stream));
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
    // The 14 bytes of the first call are gone: the result replaces the vector's content instead of
    // extending it.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7}));
}

TEST(RwStream, InvalidKindShowsBoxAndCloseFreesRecord)
{
    // The record comes from calloc because closeStream frees it even for an invalid kind; a record
    // on the stack would not do. calloc also zeroes the remaining fields.
    BinStream* stream = static_cast<BinStream*>(std::calloc(1, sizeof(BinStream)));
    stream->kind = 7;
    stream->ownsSelf = 0; // freed anyway
    uint32_t boxes = reportedErrorCount();
    uint8_t byte = 1;
    EXPECT_EQ(writeStream(stream, &byte, 1), nullptr);
    EXPECT_EQ(reportedErrorCount(), boxes + 1);
    EXPECT_STREQ(lastReportedError(), "Invalid stream type.");
    EXPECT_FALSE(closeStream(stream)); // a leak here would be reported by the leak checker
    EXPECT_EQ(reportedErrorCount(), boxes + 2);
    EXPECT_STREQ(lastReportedError(), "Invalid stream type.");
}

TEST(RwStream, FileStreams)
{
    std::string path = testing::TempDir() + "rw_stream_file.bin";
    BinStream* stream = openFileStream(path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->kind, uint32_t(kStreamOwnedFile));
    EXPECT_EQ(stream->access, 2u);
    EXPECT_EQ(stream->ownsSelf, 1u);
    ASSERT_TRUE(writeHeader(stream, 0x10, 0));
    EXPECT_TRUE(closeStream(stream));
    RwDocument doc;
    ASSERT_TRUE(loadRwDocument(path, &doc)) << doc.error;
    EXPECT_EQ(doc.bytes, headerBytes(0x10, 0));
    std::remove(path.c_str());

    uint32_t boxes = reportedErrorCount();
    std::string bad = testing::TempDir() + "no_such_dir_for_rw/out.txd";
    EXPECT_EQ(openFileStream(bad.c_str()), nullptr);
    EXPECT_EQ(reportedErrorCount(), boxes + 1);
    EXPECT_EQ(std::string(lastReportedError()), "Error opening the file " + bad);

    // A device that takes no bytes: a write that does not fit the file buffer is refused with "Write error on
    // stream", and the close that flushes the rest fails too.
    if (!fileExists("/dev/full"))
        return;
    BinStream* full = openFileStream("/dev/full");
    ASSERT_NE(full, nullptr);
    std::vector<uint8_t> block(1 << 16, 0x5A);
    EXPECT_FALSE(writeBytes(full, block.data(), block.size()));
    EXPECT_STREQ(lastReportedError(), "Write error on stream");
    ASSERT_TRUE(writeU8(full, 1)); // buffered
    EXPECT_FALSE(closeStream(full));
}
