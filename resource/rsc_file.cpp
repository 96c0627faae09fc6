/*
 * Loads a resource file into one owned buffer and reports what the load found. loadResource opens
 * the path and hands the open file to loadResourceFrom, which reads header and payload, allocates
 * room for both blocks and inflates into it. resourceBlockBytes stops after the header. A refused
 * file comes back as a value without a buffer, with the reason in the LoadStatus when one is
 * given.
 */
#include "resource/rsc_file.h"

#include "platform/input_file.h"
#include "resource/file_read.h"
#include "resource/inflate.h"

#include <utility>

// Clamps instead of wrapping: a size of exactly 4 GiB gives 0xFFFFFFFF, where a plain cast would
// give 0.
uint32_t pageFlagsToSize(uint32_t f)
{
    uint64_t size = pageFlagsToSize64(f);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
}

// The sizes are zeroed in the source because moving the pointer empties only the buffer; sizes
// left behind would let rscDecodePointer accept offsets with no data behind them.
RscFile::RscFile(RscFile&& other) noexcept
    : header_(other.header_), systemSize_(std::exchange(other.systemSize_, 0)),
      graphicsSize_(std::exchange(other.graphicsSize_, 0)), buffer_(std::move(other.buffer_)),
      inflateStatus_(std::exchange(other.inflateStatus_, 0)), inflatedBytes_(std::exchange(other.inflatedBytes_, 0))
{
}

// Moving the pointer frees the buffer held before. Assigning a value to itself keeps it intact,
// since each exchange returns the old number and stores it back.
RscFile& RscFile::operator=(RscFile&& other) noexcept
{
    header_ = other.header_;
    systemSize_ = std::exchange(other.systemSize_, 0);
    graphicsSize_ = std::exchange(other.graphicsSize_, 0);
    buffer_ = std::move(other.buffer_);
    inflateStatus_ = std::exchange(other.inflateStatus_, 0);
    inflatedBytes_ = std::exchange(other.inflatedBytes_, 0);
    return *this;
}

RscFile loadResource(const char* path, LoadStatus* status, const LoadOptions& options)
{
    FILE* file = nullptr;
    uint64_t fileSize = 0;
    InputOpen opened = openRegularFile(path, &file, &fileSize);
    if (opened != InputOpen::Opened) {
        if (status) {
            *status = LoadStatus();
            // Other failures to open keep the default outcome, NoBlocks.
            if (opened == InputOpen::NotRegularFile)
                status->outcome = LoadOutcome::NotRegularFile;
        }
        return RscFile();
    }
    FileByteSource source(file);
    RscFile r = loadResourceFrom(source, fileSize, status, options);
    std::fclose(file);
    return r;
}

RscFile loadResourceFrom(ByteSource& source, uint64_t fileSize, LoadStatus* status, const LoadOptions& options)
{
    RscFile r;
    LoadStatus found;
    ResourceBytes in;
    bool readable = readResourceFile(source, fileSize, &in, &found);
    // Kept even when the load is refused, so a header may be present without blocks.
    r.header_ = in.header;
    if (readable) {
        uint64_t total = in.systemSize + in.graphicsSize;
        // Not zeroed here: the inflate leaves every byte it does not fill zero.
        r.buffer_.reset(static_cast<uint8_t*>(std::malloc(size_t(total))));
        if (r.buffer_) {
            r.systemSize_ = uint32_t(in.systemSize);
            r.graphicsSize_ = uint32_t(in.graphicsSize);
            InflateResult inflated =
                inflatePayload(in.payload.get(), in.payloadSize, r.buffer_.get(), r.totalSize(), options.fastInflate);
            r.inflateStatus_ = inflated.status;
            // produced also counts dropped output: a stream of 5000 bytes for 4096 bytes of blocks
            // is reported as 4096.
            found.inflatedBytes = inflated.produced < total ? inflated.produced : total;
            r.inflatedBytes_ = found.inflatedBytes;
            // A bad end after the blocks are full is not damage, as no block byte is missing.
            found.damaged = inflated.status != 0 && found.inflatedBytes < total;
        } else {
            found.outcome = LoadOutcome::NoBlocks;
        }
    }
    if (status)
        *status = found;
    return r;
}

bool hasRootRecord(const RscFile& r)
{
    return r.systemData() != nullptr && r.systemSize() > 0;
}

uint64_t resourceBlockBytes(const char* path)
{
    FILE* file = nullptr;
    uint64_t fileSize = 0;
    if (openRegularFile(path, &file, &fileSize) != InputOpen::Opened)
        return 0;
    FileByteSource source(file);
    ResourceBytes bytes;
    LoadStatus status;
    bool loads = readResourceHeader(source, fileSize, &bytes, &status);
    std::fclose(file);
    // blockBytes is also set for a file refused for its size, so it counts only when the header
    // was accepted.
    return loads ? status.blockBytes : 0;
}
