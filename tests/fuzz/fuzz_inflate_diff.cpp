// Differential fuzzing of the loader's two inflate paths: a resource file is loaded with the fast inflater and
// with the streaming zlib path alone, and the blocks and load status must be the same. A difference whose cause
// is known (see knownInflateDifference) is counted and printed once per cause; any other one aborts.
#include "common/little_endian.h"
#include "resource/file_read.h"
#include "resource/inflate.h"
#include "resource/rsc_file.h"
#include "tests/builder/inflate_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

struct Loaded {
    LoadStatus status;
    RscFile file;
    Loaded(const uint8_t* data, size_t size, bool fast)
    {
        MemorySource source(data, size);
        LoadOptions options;
        options.fastInflate = fast;
        file = loadResourceFrom(source, size, &status, options);
    }
};

bool same(const Loaded& a, const Loaded& b)
{
    return a.status.outcome == b.status.outcome && a.status.inflatedBytes == b.status.inflatedBytes &&
           a.status.damaged == b.status.damaged && a.file.totalSize() == b.file.totalSize() &&
           (!a.file.systemData() || std::memcmp(a.file.systemData(), b.file.systemData(), a.file.totalSize()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keep each run cheap: blocks of at most 1 MiB (still far past the 32 KiB window).
    if (size < 16 || pageFlagsToSize64(loadLe32(data + 8)) + pageFlagsToSize64(loadLe32(data + 12)) > (1u << 20))
        return 0;
    Loaded fast(data, size, true);
    Loaded zlib(data, size, false);
    if (same(fast, zlib))
        return 0;
    const char* cause = knownInflateDifference(data + 16, size - 16);
    if (!cause) {
        std::fprintf(stderr, "inflate paths differ: fast %d/%llu/%d, zlib %d/%llu/%d\n", int(fast.status.outcome),
                     (unsigned long long)fast.status.inflatedBytes, int(fast.status.damaged),
                     int(zlib.status.outcome), (unsigned long long)zlib.status.inflatedBytes,
                     int(zlib.status.damaged));
        std::abort();
    }
    static std::set<std::string> seen;
    static unsigned long long count = 0;
    ++count;
    if (seen.insert(cause).second || (count & (count - 1)) == 0)
        std::fprintf(stderr, "known difference #%llu: %s\n", count, cause);
    return 0;
}
