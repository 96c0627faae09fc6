// Writes every amplification shape into its own folder below DIR: DIR/<shape>/<file> (with the shape's
// GeneralSettings.ini when it has one), and lists the folders.
#include "tests/builder/amplification_shapes.h"
#include "tests/builder/test_support.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const AmplificationShape& s : amplificationShapes()) {
        std::string dir = std::string(argv[1]) + "/" + s.name;
        makeDirs(dir);
        if (!writeAmplificationFolder(s, dir)) {
            std::fprintf(stderr, "cannot write %s\n", dir.c_str());
            return 1;
        }
        std::printf("%s\n", s.name);
    }
    return 0;
}
