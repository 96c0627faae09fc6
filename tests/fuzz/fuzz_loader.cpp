// The loader on raw resource files: header checks, the size rules, inflate and the load status with its warning.
#include "resource/load_status.h"
#include "resource/rsc_file.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 16 && fuzzBlockBytes(data) > kFuzzMaxBlocks && fuzzBlockBytes(data) <= kMaxResourceBlocks)
        return 0; // plausible but slow: the blocks would be allocated and zeroed
    MemorySource source(data, size);
    LoadStatus status;
    RscFile file = loadResourceFrom(source, size, &status);
    std::string warning = loadStatusWarning(status, "fuzz.ytd");
    // What the status claims must match the resource it came with.
    bool loaded = status.outcome == LoadOutcome::Loaded;
    bool warns = loaded ? status.damaged : status.outcome != LoadOutcome::NoBlocks;
    if (loaded != (file.systemData() != nullptr) || (loaded && status.blockBytes != file.totalSize()) ||
        status.inflatedBytes > status.blockBytes || warning.empty() == warns)
        std::abort();
    return 0;
}
