#pragma once
#include "resource/load_status.h"

#include <cstdint>
#include <unordered_set>

class ByteSource;

// The first 16 bytes of a resource file.
struct RscHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t systemFlags;
    uint32_t graphicsFlags;
};

// One loaded resource: both blocks back to back in one buffer of totalSize bytes.
struct RscFile {
    RscHeader header;
    uint32_t systemSize;
    uint32_t graphicsSize;
    uint8_t* systemData;   // start of the buffer (the system block); null without blocks
    uint8_t* graphicsData; // systemData + systemSize
    uint32_t totalSize;
    // Buffer offsets of the pointer slots already visited by resolution; each slot is decoded once.
    std::unordered_set<uint32_t>* resolvedSlots;
    uint64_t slotDecodes; // number of slot decodes so far (bookkeeping, read by tests)
};

// Byte size of a block from its page flags (bits 28-31 ignored).
uint32_t pageFlagsToSize(uint32_t flags);

// Reads and inflates a resource file into r (zero-initialised by the caller). A file that cannot be opened or is
// not a regular file, is shorter than 16 bytes, cannot be read, or whose block sizes are implausible, above
// kMaxResourceBlocks or cannot be allocated leaves r without blocks. The bytes a damaged stream leaves unfilled
// are zero. When status is given it receives what the load found.
RscFile& loadResource(RscFile& r, const char* path, LoadStatus* status = nullptr,
                      const LoadOptions& options = LoadOptions());

// loadResource on bytes from source, a file of fileSize bytes.
RscFile& loadResourceFrom(RscFile& r, ByteSource& source, uint64_t fileSize, LoadStatus* status = nullptr,
                          const LoadOptions& options = LoadOptions());

// Frees the buffer and the set of resolved slots.
void releaseResource(RscFile& r);

// True when the resource holds a root record (a system block of non-zero size).
bool hasRootRecord(const RscFile& r);
