#pragma once
#include "resource/load_status.h"
#include "resource/rsc_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// Where the loader's bytes come from: an open file, or in tests a source that fails on purpose.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes into destination and returns how many were read. Fewer than n means the end of the
    // data, or a read error when *failed was set.
    virtual size_t read(uint8_t* destination, size_t n, bool* failed) = 0;
};

// Reads an open file.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(FILE* file) : file_(file) {}
    size_t read(uint8_t* destination, size_t n, bool* failed) override;

private:
    FILE* file_;
};

// What the loader reads from a resource file before inflating it.
struct ResourceBytes {
    RscHeader header{};
    uint64_t systemSize = 0;
    uint64_t graphicsSize = 0;
    std::unique_ptr<uint8_t[]> payload; // the deflate stream as read
    size_t payloadSize = 0;
};

// Byte size of a block from its page flags, in 64 bits: the largest encodable size does not fit in 32.
uint64_t pageFlagsToSize64(uint32_t flags);

// Most payload bytes a stream of blocks totalling total bytes can need: the blocks, a thousandth for block
// headers and stored-block framing, and 64 KiB of slack. Reading more cannot change what the blocks receive.
uint64_t payloadReadLimit(uint64_t total);

// Reads the 16-byte header of a file of fileSize bytes and sets status->blockBytes; true when the blocks it claims
// are plausible and within kMaxResourceBlocks, so that the payload is to be read. A file starting "FXAP" is
// refused as encrypted before anything past the header is read.
bool readResourceHeader(ByteSource& source, uint64_t fileSize, ResourceBytes* bytes, LoadStatus* status);

// Reads the 16-byte header and then the payload of a file of fileSize bytes, the payload in one read of at most
// payloadReadLimit bytes. Sets status->outcome (Loaded when the blocks are to be inflated) and blockBytes.
bool readResourceFile(ByteSource& source, uint64_t fileSize, ResourceBytes* bytes, LoadStatus* status);
