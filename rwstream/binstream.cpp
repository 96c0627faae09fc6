/*
 * Encodes integers, floats, arrays and string chunks as little-endian bytes and hands them to the
 * stream's sink. The scalar writers fill a small stack buffer and the array writers a 4096-byte
 * batch, and both end in writeStream, which makes the sink's write call. A refused write comes
 * back from there as null and from the field writers as false, so callers can chain calls with &&
 * and stop at the first failure. Bytes the sink took before that stay in it. A chunk's header goes
 * out ahead of its payload, so the payload size has to be known first.
 */
#include "rwstream/binstream.h"

#include "common/little_endian.h"
#include "common/message_sink.h"

#include <cstdlib>
#include <cstring>
#include <new>

uint32_t libraryStamp()
{
    // With libraryBuild at 0xFFFF this gives 0x1803FFFF.
    return 0x18030000u | uint32_t(libraryBuild);
}

void initSinkStream(BinStream* stream, StreamSink* sink, MessageSink* errors)
{
    // The record only borrows both pointers, so the sink and any error receiver must outlive its
    // use. BinStream gives sink no default, so this has to run before the first write.
    stream->sink = sink;
    stream->errors = errors;
}

bool ByteSink::write(const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    try {
        // A failed allocation leaves the vector as it was, so the bytes of earlier writes survive
        // it.
        bytes.insert(bytes.end(), p, p + length);
    } catch (const std::bad_alloc&) {
        // Nothing here clears the flag again; writeToBytes reads it after the writer has finished,
        // to tell a lack of memory from other failures.
        exhausted = true;
        return false;
    }
    return true;
}

void ByteSink::expect(uint64_t length)
{
    // Only a hint: when the room cannot be had, the writes that follow grow the vector (or fail) as they would.
    try {
        // Comparing with the room left, rather than adding length to the size, keeps a huge 64-bit
        // length from wrapping round and keeps reserve within max_size.
        if (length <= bytes.max_size() - bytes.size())
            bytes.reserve(bytes.size() + size_t(length));
    } catch (const std::bad_alloc&) {
    }
}

void expectStreamBytes(BinStream* stream, uint64_t length)
{
    stream->sink->expect(length);
}

BinStream* writeStream(BinStream* stream, const void* bytes, size_t length)
{
    return stream->sink->write(bytes, length) ? stream : nullptr;
}

BinStream* writeChunkHeader(BinStream* stream, uint32_t type, uint32_t size, uint16_t build)
{
    uint8_t bytes[12];
    storeLe32(bytes, type);
    storeLe32(bytes + 4, size);
    // The build is 16 bits wide, so it fills the low half of the stamp and cannot disturb the high
    // half.
    storeLe32(bytes + 8, 0x18030000u | uint32_t(build));
    return writeStream(stream, bytes, sizeof(bytes));
}

void closeStream(BinStream* stream)
{
    stream->sink->close();
}

bool writeHeader(BinStream* stream, uint32_t type, uint32_t size)
{
    return writeChunkHeader(stream, type, size, libraryBuild) != nullptr;
}

bool writeU8(BinStream* stream, uint8_t value)
{
    return writeStream(stream, &value, 1) != nullptr;
}

bool writeU16(BinStream* stream, uint16_t value)
{
    uint8_t bytes[2];
    storeLe16(bytes, value);
    return writeStream(stream, bytes, 2) != nullptr;
}

bool writeU32(BinStream* stream, uint32_t value)
{
    uint8_t bytes[4];
    storeLe32(bytes, value);
    return writeStream(stream, bytes, 4) != nullptr;
}

bool writeI32(BinStream* stream, int32_t value)
{
    // The conversion keeps the two's complement bits: -1 goes out as FF FF FF FF.
    return writeU32(stream, uint32_t(value));
}

bool writeF32(BinStream* stream, float value)
{
    uint8_t bytes[4];
    storeLeF32(bytes, value);
    return writeStream(stream, bytes, 4) != nullptr;
}

// Encodes arrays in batches so large vertex arrays do not cost one stream call per value.
static const size_t kBatchBytes = 4096;

// Writes count values of width bytes each, encoded little-endian by encode(value, out), batch by batch;
// a null array writes zeros.
template <typename T, typename Encode>
static bool writeArrayBatched(BinStream* stream, const T* values, uint64_t count, size_t width, Encode encode)
{
    if (!values)
        return writeZeros(stream, count * width);
    uint8_t batch[kBatchBytes];
    // A batch holds whole values: 1024 of 4 bytes or 2048 of 2 bytes.
    const uint64_t perBatch = kBatchBytes / width;
    for (uint64_t done = 0; done < count;) {
        // The last batch takes what is left: 2500 floats go out as 1024, 1024 and 452.
        uint64_t n = count - done < perBatch ? count - done : perBatch;
        for (uint64_t i = 0; i < n; i++)
            encode(values[done + i], batch + width * i);
        if (!writeStream(stream, batch, size_t(n * width)))
            return false;
        done += n;
    }
    return true;
}

bool writeU32Array(BinStream* stream, const uint32_t* values, uint64_t count)
{
    return writeArrayBatched(stream, values, count, 4, [](uint32_t v, uint8_t* out) { storeLe32(out, v); });
}

bool writeF32Array(BinStream* stream, const float* values, uint64_t count)
{
    return writeArrayBatched(stream, values, count, 4, [](float v, uint8_t* out) { storeLeF32(out, v); });
}

bool writeU16Array(BinStream* stream, const uint16_t* values, uint64_t count)
{
    return writeArrayBatched(stream, values, count, 2, [](uint16_t v, uint8_t* out) { storeLe16(out, v); });
}

bool writeBytes(BinStream* stream, const void* bytes, uint64_t length)
{
    if (!bytes)
        return writeZeros(stream, length);
    // An empty array ends here without a call to the sink.
    if (length == 0)
        return true;
    return writeStream(stream, bytes, size_t(length)) != nullptr;
}

bool writeZeros(BinStream* stream, uint64_t length)
{
    static const uint8_t zeros[kBatchBytes] = {};
    while (length > 0) {
        size_t n = length > kBatchBytes ? kBatchBytes : size_t(length);
        if (!writeStream(stream, zeros, n))
            return false;
        length -= n;
    }
    return true;
}

// Entries taken from an owned array of which count are written: its size, or count when it holds more.
template <typename T>
static uint64_t heldCount(const std::vector<T>& values, uint64_t count)
{
    // The result never exceeds count, so the callers' count - n cannot wrap below zero.
    return values.size() < count ? values.size() : count;
}

bool writeF32Array(BinStream* stream, const std::vector<float>& values, uint64_t count)
{
    uint64_t n = heldCount(values, count);
    // With 3 floats held and a count of 5, this writes 12 bytes of values and then 8 zero bytes.
    // An empty vector has n = 0, so whatever pointer data() returns is not read.
    return writeF32Array(stream, values.data(), n) && writeZeros(stream, 4 * (count - n));
}

bool writeU16Array(BinStream* stream, const std::vector<uint16_t>& values, uint64_t count)
{
    uint64_t n = heldCount(values, count);
    return writeU16Array(stream, values.data(), n) && writeZeros(stream, 2 * (count - n));
}

bool writeBytes(BinStream* stream, const std::vector<uint8_t>& bytes, uint64_t length)
{
    uint64_t n = heldCount(bytes, length);
    return writeBytes(stream, bytes.data(), n) && writeZeros(stream, length - n);
}

// Payload length of a string chunk: text plus terminator rounded up to 4 (4 for an empty text).
static uint32_t stringPayloadSize(const ChunkString& string)
{
    uint64_t length = string.text.size();
    // Adding 4 and clearing the low two bits leaves room for a terminator: 3 characters take 4
    // bytes and 4 take 8. In wide form 3 characters take 8 bytes, 6 of text and 2 of terminator.
    uint64_t n = string.wide ? (2 * length + 4) & ~uint64_t(3) : (length + 4) & ~uint64_t(3);
    return uint32_t(n);
}

uint32_t stringChunkSize(const ChunkString& string)
{
    return 12 + stringPayloadSize(string);
}

bool writeStringChunk(BinStream* stream, const ChunkString& string)
{
    uint32_t n = stringPayloadSize(string);
    if (!writeHeader(stream, string.wide ? kChunkUnicodeString : kChunkString, n))
        return false;
    // The zero fill supplies the terminator and the padding, so only the text is copied in. n is
    // at least 4, even for an empty text.
    uint8_t* buffer = static_cast<uint8_t*>(std::calloc(n, 1));
    if (!buffer)
        return sendErrorTo(stream->errors, "Unable to allocate %u bytes of memory", unsigned(n));
    size_t length = string.text.size();
    if (string.wide) {
        for (size_t i = 0; i < length; i++) {
            // Each byte widens as a signed 8-bit value: 0x80..0xFF become 0xFF80..0xFFFF.
            uint16_t unit = uint16_t(int16_t(int8_t(uint8_t(string.text[i]))));
            buffer[2 * i] = uint8_t(unit);
            buffer[2 * i + 1] = uint8_t(unit >> 8);
        }
    } else {
        std::memcpy(buffer, string.text.data(), length);
    }
    // The result is kept so that the buffer is freed whether or not the write succeeds.
    bool ok = writeStream(stream, buffer, n) != nullptr;
    std::free(buffer);
    return ok;
}
