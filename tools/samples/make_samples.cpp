// Writes the bundled sample resources into the folder given as the only argument.
#include "tools/samples/samples.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    SampleWriter writer;
};

// The function-local static is built on the first call, so writers registered during static
// initialisation find a live vector whichever source file initialises first.
std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

bool registerSampleWriter(const char* name, SampleWriter writer)
{
    registry().push_back(Entry{name, writer});
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <output folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<Entry> entries = registry();
    // Initialisation order across source files is not fixed, so sorting by name keeps the run
    // order and output stable.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    int failures = 0;
    for (const Entry& e : entries) {
        bool ok = e.writer(dir);
        std::printf("%s samples: %s\n", e.name.c_str(), ok ? "written" : "FAILED");
        // A failed writer does not stop the later ones; one or more failures make the exit code 1.
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
