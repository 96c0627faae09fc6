#pragma once
#include <cstdint>
#include <string>

// How the loader reads its inputs; chosen once at start-up.
struct LoadOptions {
    bool fastInflate = true; // use the whole-buffer inflater where it is built in
};

// Options from the environment: VELOURAN_ZLIB_ONLY=1 turns the fast inflater off.
LoadOptions loadOptionsFromEnvironment();

enum class LoadOutcome {
    Loaded,         // blocks loaded; see damaged
    NoBlocks,       // cannot be opened, shorter than its header, no or implausible block sizes, or no memory
    NotRegularFile, // a FIFO, device, socket or directory: not opened
    ReadError,      // reading failed before the end of the file: those bytes are not the file's
    TooLarge,       // the blocks add up to more than kMaxResourceBlocks
    Encrypted,      // starts with "FXAP": an encrypted resource, refused after its first four bytes
};

// Largest resource accepted: the sum of both blocks.
constexpr uint64_t kMaxResourceBlocks = uint64_t(1) << 30;

// What loading one file found out.
struct LoadStatus {
    LoadOutcome outcome = LoadOutcome::NoBlocks;
    uint64_t blockBytes = 0;    // the blocks' size from the header (64-bit sum, also when refused for size)
    uint64_t inflatedBytes = 0; // block bytes the stream filled
    bool damaged = false;       // the stream is corrupt or ends early, and left part of the blocks unfilled
};

// The warning line for a status, or an empty string when there is nothing to say. A file without blocks gets
// none here: the converters report it as holding no resource data.
std::string loadStatusWarning(const LoadStatus& status, const char* path);
