// The texture dictionary converter on inflated blocks (see fuzz_input.h); its outputs stay events in memory.
#include "app/converters.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Settings settings;
    RscFile file;
    if (loadFuzzBlocks(data, size, &settings, &file))
        textureDictionaryEvents(file, "fuzz.ytd", "fuzz.txd", settings);
    return 0;
}
