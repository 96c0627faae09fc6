#pragma once
#include <cstdint>
#include <cstdio>
#include <unordered_set>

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

// Inflates the raw-deflate payload of file into destination (capacity bytes; excess output is dropped).
// Returns a zlib status: 0 success, -1 read error, -3 data error or early end, -4 out of memory.
int inflateResource(FILE* file, uint8_t* destination, uint32_t capacity);

// Reads and inflates a resource file into r (zero-initialised by the caller). A file that cannot be opened,
// is shorter than 16 bytes, or whose block sizes are implausible or cannot be allocated leaves r without blocks.
RscFile& loadResource(RscFile& r, const char* path);

// Frees the buffer and the set of resolved slots.
void releaseResource(RscFile& r);

// True when the resource holds a root record (a system block of non-zero size).
bool hasRootRecord(const RscFile& r);
