// Writes a .ytd whose one texture is named "<img src=x onerror=alert(1)>", for the browser check of the report:
// the page must show that name as text and run nothing.
//
//   browser_markup_ytd <path>
#include "tests/builder/texture_builder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: browser_markup_ytd <path>\n");
        return 2;
    }
    TextureDesc texture;
    texture.name = "<img src=x onerror=alert(1)>";
    texture.width = 16;
    texture.height = 16;
    texture.stride = 8; // DXT1: 8 bytes per block row of four pixel rows
    RscBuilder b;
    addTextureDictionary(b, {texture});
    return b.writeFile(argv[1]) ? 0 : 1;
}
