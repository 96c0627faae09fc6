// Writes a tree of randomly damaged resources (the fixed-seed series of the damaged-input tests) into a folder:
// <folder>/<format>/<round>/<file>, one file per folder so that outputs named by content do not overwrite
// one another. Round 0 of each format is undamaged.
#include "tests/builder/damaged_inputs.h"
#include "tests/builder/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct FormatFiles {
    DamagedFormat format;
    const char* folder;
    const char* file;
};

const FormatFiles kFormats[] = {
    {DamagedFormat::TextureDictionary, "ytd", "t.ytd"},
    {DamagedFormat::Drawable, "ydr", "d.ydr"},
    {DamagedFormat::DrawableDictionary, "ydd", "x.ydd"},
    {DamagedFormat::Fragment, "yft", "f.yft"},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_damaged_tree <output folder> [rounds per format, default 300]\n");
        return 2;
    }
    std::string dir = argv[1];
    int rounds = argc == 3 ? std::atoi(argv[2]) : 300;
    if (rounds < 1) {
        std::fprintf(stderr, "make_damaged_tree: rounds must be at least 1\n");
        return 2;
    }
    for (const FormatFiles& f : kFormats) {
        DamagedSeries series(f.format);
        for (int round = 0; round < rounds; ++round) {
            char sub[16];
            std::snprintf(sub, sizeof sub, "%03d", round);
            std::string folder = dir + "/" + f.folder + "/" + sub;
            makeDirs(folder);
            if (!series.next().writeFile(folder + "/" + f.file)) {
                std::fprintf(stderr, "make_damaged_tree: cannot write %s/%s\n", folder.c_str(), f.file);
                return 1;
            }
        }
    }
    return 0;
}
