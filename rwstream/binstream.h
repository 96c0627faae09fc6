#pragma once
#include "common/message_sink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The output stream, chunk headers and string chunks of the RenderWare writer. Every byte the writer emits goes
// through writeStream into the stream's sink; all integers are little-endian, encoded field by field.

// Receives the bytes of a stream. A sink that refuses bytes fails the writer without an error.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // Takes length bytes; false when it refuses them.
    virtual bool write(const void* bytes, size_t length) = 0;
    // Called once by closeStream.
    virtual void close() {}
    // Told that about length more bytes will follow, so that it can make room for them at once.
    virtual void expect(uint64_t length) { (void)length; }
};

// A sink that appends every byte to a vector; a failed allocation refuses the bytes and sets exhausted.
class ByteSink : public StreamSink {
public:
    bool write(const void* bytes, size_t length) override;
    void expect(uint64_t length) override;
    std::vector<uint8_t> bytes;
    bool exhausted = false;
};

struct BinStream {
    StreamSink* sink;              // receives every byte; owned by the caller
    MessageSink* errors = nullptr; // takes the writer's errors; null drops them
};

struct ChunkHeader {
    uint32_t type;
    uint32_t size; // payload bytes after the header, nested chunks included
    uint32_t stamp;
};

struct ChunkString {
    std::string text;  // 8-bit text without NUL bytes; an empty text writes four zero bytes
    uint32_t wide = 0; // non-zero: UTF-16 chunk 0x13; zero: 8-bit chunk 0x2
};

enum ChunkType : uint32_t {
    kChunkStruct = 0x1,
    kChunkString = 0x2,
    kChunkExtension = 0x3,
    kChunkTexture = 0x6,
    kChunkMaterial = 0x7,
    kChunkMaterialList = 0x8,
    kChunkFrameList = 0xE,
    kChunkGeometry = 0xF,
    kChunkClump = 0x10,
    kChunkUnicodeString = 0x13,
    kChunkAtomic = 0x14,
    kChunkNativeTexture = 0x15,
    kChunkTextureDictionary = 0x16,
    kChunkGeometryList = 0x1A,
    kChunkRenderRights = 0x1F,
    kChunkSkin = 0x116,
    kChunkBoneHierarchy = 0x11E,
    kChunkMaterialEffects = 0x120,
    kChunkAnisotropy = 0x127,
    kChunkNormalMap = 0x133,
    kChunkAnimationNames = 0x135,
    kChunkMeshSplit = 0x50E,
    kChunkPipeline = 0x253F2F3,
    kChunkSpecular = 0x253F2F6,
    kChunkEffects2d = 0x253F2F8,
    kChunkExtraColours = 0x253F2F9,
    kChunkReflection = 0x253F2FC,
    kChunkBreakable = 0x253F2FD,
    kChunkFrameName = 0x253F2FE,
};

// The 16-bit build number combined into every header stamp.
constexpr uint16_t libraryBuild = 0xFFFF;

// The stamp of every chunk header: 0x18030000 | libraryBuild.
uint32_t libraryStamp();

// Sets up a caller-owned record as a stream into sink, with errors taking the writer's errors (both owned by the
// caller; errors may be null).
void initSinkStream(BinStream* stream, StreamSink* sink, MessageSink* errors = nullptr);

// Appends length bytes; returns the stream, or null when the sink refused them.
BinStream* writeStream(BinStream* stream, const void* bytes, size_t length);

// Tells the stream that a chunk of length bytes follows: a byte sink makes room for it in one allocation.
void expectStreamBytes(BinStream* stream, uint64_t length);

// Writes a 12-byte chunk header: type, size, 0x18030000 | build.
BinStream* writeChunkHeader(BinStream* stream, uint32_t type, uint32_t size, uint16_t build);

// Closes the stream: its sink is told once.
void closeStream(BinStream* stream);

// Writes a string chunk (8-bit 0x2 or UTF-16 0x13); false on a failed write.
bool writeStringChunk(BinStream* stream, const ChunkString& string);

// Total size of the string chunk, header included (16 for an empty text).
uint32_t stringChunkSize(const ChunkString& string);

// Little-endian field writers used by every chunk writer; each returns false on a failed write.

// Writes a chunk header stamped with libraryStamp().
bool writeHeader(BinStream* stream, uint32_t type, uint32_t size);
// Writes one unsigned 8-bit value.
bool writeU8(BinStream* stream, uint8_t value);
// Writes one unsigned 16-bit value.
bool writeU16(BinStream* stream, uint16_t value);
// Writes one unsigned 32-bit value.
bool writeU32(BinStream* stream, uint32_t value);
// Writes one signed 32-bit value.
bool writeI32(BinStream* stream, int32_t value);
// Writes one 32-bit float by its bit pattern.
bool writeF32(BinStream* stream, float value);
// Writes count floats; a null array writes count zero floats.
bool writeF32Array(BinStream* stream, const float* values, uint64_t count);
// Writes count unsigned 32-bit values; a null array writes zeros.
bool writeU32Array(BinStream* stream, const uint32_t* values, uint64_t count);
// Writes count unsigned 16-bit values; a null array writes zeros.
bool writeU16Array(BinStream* stream, const uint16_t* values, uint64_t count);
// Writes length raw bytes; a null pointer writes zeros.
bool writeBytes(BinStream* stream, const void* bytes, uint64_t length);
// Writes length zero bytes.
bool writeZeros(BinStream* stream, uint64_t length);

// Writers of owned arrays: count values from the front of the array, completed with zeros when it holds fewer
// (an empty array writes count zeros).
bool writeF32Array(BinStream* stream, const std::vector<float>& values, uint64_t count);
bool writeU16Array(BinStream* stream, const std::vector<uint16_t>& values, uint64_t count);
bool writeBytes(BinStream* stream, const std::vector<uint8_t>& bytes, uint64_t length);

// A signed record count as an unsigned count (negative counts count as 0).
inline uint32_t countOf(int32_t n)
{
    return n > 0 ? uint32_t(n) : 0u;
}

// Runs writer(BinStream*) on a stream into *bytes and closes it; false when a write failed (the bytes then stop
// where it failed). *outOfMemory (when given) tells whether the failure was a failed allocation of the bytes;
// errors takes the writer's errors.
template <typename Writer>
bool writeToBytes(Writer writer, std::vector<uint8_t>* bytes, bool* outOfMemory = nullptr,
                  MessageSink* errors = nullptr)
{
    ByteSink sink;
    BinStream stream;
    initSinkStream(&stream, &sink, errors);
    bool ok = writer(&stream);
    closeStream(&stream);
    bytes->swap(sink.bytes);
    if (outOfMemory)
        *outOfMemory = sink.exhausted;
    return ok;
}
