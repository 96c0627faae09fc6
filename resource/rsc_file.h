#pragma once
#include "resource/load_status.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

class ByteSource;
class RscFile;

// The first 16 bytes of a resource file.
struct RscHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t systemFlags;
    uint32_t graphicsFlags;
};

// One loaded resource: both blocks back to back in one buffer the value owns. Move-only; a moved-from or
// default-constructed value holds no blocks.
class RscFile {
public:
    RscFile() = default;
    RscFile(RscFile&& other) noexcept;
    RscFile& operator=(RscFile&& other) noexcept;
    RscFile(const RscFile&) = delete;
    RscFile& operator=(const RscFile&) = delete;

    const RscHeader& header() const { return header_; }
    uint32_t systemSize() const { return systemSize_; }
    uint32_t graphicsSize() const { return graphicsSize_; }
    uint32_t totalSize() const { return systemSize_ + graphicsSize_; }
    // Start of the buffer (the system block); null without blocks.
    const uint8_t* systemData() const { return buffer_.get(); }
    uint8_t* systemData() { return buffer_.get(); }
    // Start of the graphics block (systemData + systemSize); null without blocks.
    const uint8_t* graphicsData() const { return buffer_ ? buffer_.get() + systemSize_ : nullptr; }
    // zlib status of inflating the payload (see inflatePayload); 0 also when nothing was inflated.
    int inflateStatus() const { return inflateStatus_; }
    // Block bytes the stream filled (at most totalSize).
    uint64_t inflatedBytes() const { return inflatedBytes_; }

private:
    friend RscFile loadResourceFrom(ByteSource& source, uint64_t fileSize, LoadStatus* status,
                                    const LoadOptions& options);
    struct FreeBuffer {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    RscHeader header_{};
    uint32_t systemSize_ = 0;
    uint32_t graphicsSize_ = 0;
    std::unique_ptr<uint8_t, FreeBuffer> buffer_;
    int inflateStatus_ = 0;
    uint64_t inflatedBytes_ = 0;
};

// Byte size of a block from its page flags (bits 28-31 ignored).
uint32_t pageFlagsToSize(uint32_t flags);

// Reads and inflates a resource file. A file that cannot be opened or is not a regular file, is shorter than 16
// bytes, cannot be read, or whose block sizes are implausible, above kMaxResourceBlocks or cannot be allocated
// gives a resource without blocks. The bytes a damaged stream leaves unfilled are zero. When status is given it
// receives what the load found.
RscFile loadResource(const char* path, LoadStatus* status = nullptr, const LoadOptions& options = LoadOptions());

// loadResource on the bytes of source, a file of fileSize bytes.
RscFile loadResourceFrom(ByteSource& source, uint64_t fileSize, LoadStatus* status = nullptr,
                         const LoadOptions& options = LoadOptions());

// The bytes of blocks loadResource would allocate for the file at path, from its header alone; 0 when it would
// allocate none.
uint64_t resourceBlockBytes(const char* path);

// True when the resource holds a root record (a system block of non-zero size).
bool hasRootRecord(const RscFile& r);
