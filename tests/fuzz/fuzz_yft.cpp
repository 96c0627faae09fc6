// The fragment converter on inflated blocks (see fuzz_input.h); its outputs stay events in memory.
#include "app/converters.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Settings settings;
    RscFile file;
    ColMaterialRules rules;
    if (loadFuzzBlocks(data, size, &settings, &file))
        fragmentEvents(file, "fuzz.yft", "fuzz.dff", "fuzz", settings, rules);
    return 0;
}
