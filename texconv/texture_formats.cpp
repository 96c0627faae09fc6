/*
 * Looks up a pixel format code in one constant table and answers four questions about it: raster
 * code, bits per pixel, alpha and block compression. Each public function runs the same linear
 * search and reads one field of the entry found. A code without an entry gives 0 or false, so
 * callers get no separate sign that a format is unknown. Nothing is modified after initialisation,
 * so the calls can come in any order.
 */
#include "texconv/texture_formats.h"

namespace {

// The first character lands in the lowest byte, so 'A', 'T', 'I', '2' gives 0x32495441.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    // Going through uint8_t keeps a negative char from sign-extending over the higher bytes.
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

struct FormatInfo {
    uint32_t code;
    // 0 when the format has no raster code, which rasterFormatOf returns just as it does for an
    // unlisted format.
    uint32_t rasterFormat;
    // The depth formats hold 0 here, so a 0 from bitsPerPixelOf does not prove that the code is
    // unlisted.
    uint8_t bitsPerPixel;
    bool alpha;
    bool compressed;
};

// Codes must stay unique, since the search stops at the first match; the order is otherwise free.
const FormatInfo kFormats[] = {
    {fourCC('D', 'X', 'T', '1'), 0x200, 16, false, true},
    {fourCC('D', 'X', 'T', '2'), 0x300, 16, true, true},
    {fourCC('D', 'X', 'T', '3'), 0x300, 16, true, true},
    {fourCC('D', 'X', 'T', '4'), 0x300, 16, true, true},
    {fourCC('D', 'X', 'T', '5'), 0x300, 16, true, true},
    {fourCC('A', 'T', 'I', '1'), 0x300, 16, false, true},
    {fourCC('A', 'T', 'I', '2'), 0x300, 16, false, true},
    {20, 0x600, 24, false, false}, // R8G8B8
    {21, 0x500, 32, true, false},  // A8R8G8B8
    {22, 0x600, 32, false, false}, // X8R8G8B8
    {23, 0x200, 16, false, false}, // R5G6B5
    {24, 0xA00, 16, false, false}, // X1R5G5B5
    {25, 0x100, 16, true, false},  // A1R5G5B5
    {26, 0x300, 16, true, false},  // A4R4G4B4
    {27, 0, 8, false, false},      // R3G3B2
    {28, 0, 8, true, false},       // A8
    {29, 0, 16, true, false},      // A8R3G3B2
    {30, 0x300, 16, false, false}, // X4R4G4B4
    {31, 0, 32, true, false},      // A2B10G10R10
    {32, 0x500, 32, true, false},  // A8B8G8R8
    {33, 0, 32, false, false},     // X8B8G8R8
    {34, 0, 32, false, false},     // G16R16
    {35, 0, 32, true, false},      // A2R10G10B10
    {36, 0, 64, true, false},      // A16B16G16R16
    {40, 0, 16, true, false},      // A8P8
    {41, 0x2000, 8, false, false}, // P8
    {50, 0x400, 8, false, false},  // L8
    {51, 0, 16, true, false},      // A8L8
    {52, 0, 8, true, false},       // A4L4
    {62, 0, 32, false, false},     // X8L8V8U8
    {63, 0, 32, false, false},     // Q8W8V8U8
    {64, 0, 32, false, false},     // V16U16
    {70, 0x700, 0, false, false},  // D16_LOCKABLE
    {73, 0x700, 0, false, false},  // D15S1
    {80, 0x700, 0, false, false},  // D16
    {71, 0x900, 0, false, false},  // D32
    {75, 0x900, 0, false, false},  // D24S8
    {77, 0x900, 0, false, false},  // D24X8
    {79, 0x900, 0, false, false},  // D24X4S4
    {82, 0x900, 0, false, false},  // D32F_LOCKABLE
    {84, 0x900, 0, false, false},  // D24FS8
    {81, 0, 16, false, false},     // L16
    {110, 0, 64, false, false},    // Q16W16V16U16
    {111, 0, 16, false, false},    // R16F
    {112, 0, 32, false, false},    // G16R16F
    {113, 0, 64, true, false},     // A16B16G16R16F
    {114, 0, 32, false, false},    // R32F
    {115, 0, 64, false, false},    // G32R32F
    {116, 0, 128, true, false},    // A32B32G32R32F
    {118, 0, 1, true, false},      // A1
};

// The result points into the static table and stays valid; it is null for an unlisted code, so
// callers test it before reading a field.
const FormatInfo* findFormat(uint32_t code)
{
    for (const FormatInfo& f : kFormats)
        if (f.code == code)
            return &f;
    return nullptr;
}

} // namespace

uint32_t rasterFormatOf(uint32_t format)
{
    const FormatInfo* f = findFormat(format);
    return f ? f->rasterFormat : 0;
}

uint8_t bitsPerPixelOf(uint32_t format)
{
    const FormatInfo* f = findFormat(format);
    return f ? f->bitsPerPixel : 0;
}

// DXT1 is listed without alpha, so it gives false here, while DXT2 to DXT5 give true.
bool hasAlphaOf(uint32_t format)
{
    const FormatInfo* f = findFormat(format);
    return f && f->alpha;
}

bool isBlockCompressed(uint32_t format)
{
    const FormatInfo* f = findFormat(format);
    return f && f->compressed;
}
