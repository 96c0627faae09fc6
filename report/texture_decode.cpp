/*
 * Turns one stored level of a parsed texture into 8-bit RGBA pixels and scales the result down for
 * display. A single table of formats drives the work: it says whether a Direct3D code can be
 * decoded, how many bytes a level needs and what the format is called. A caller can take a level
 * from thumbnailLevel, pass it to decodeTextureLevel and hand the image to shrinkToFit. Nothing is
 * kept between calls, and failures come back as false with a reason.
 */
#include "report/texture_decode.h"

#include "common/little_endian.h"
#include "texconv/bc7_decode.h"

#include <squish.h>

namespace {

constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    // The casts through uint8_t keep a signed char from spreading its sign into the higher bytes.
    // The first character lands in the lowest byte, so DXT1 becomes 0x31545844.
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

constexpr uint32_t kDxt1 = fourCC('D', 'X', 'T', '1');
constexpr uint32_t kDxt2 = fourCC('D', 'X', 'T', '2');
constexpr uint32_t kDxt3 = fourCC('D', 'X', 'T', '3');
constexpr uint32_t kDxt4 = fourCC('D', 'X', 'T', '4');
constexpr uint32_t kDxt5 = fourCC('D', 'X', 'T', '5');
constexpr uint32_t kBc7 = fourCC('B', 'C', '7', ' ');

// The uncompressed formats decoded, with their Direct3D numbers.
enum : uint32_t {
    kR8G8B8 = 20,
    kA8R8G8B8 = 21,
    kX8R8G8B8 = 22,
    kR5G6B5 = 23,
    kX1R5G5B5 = 24,
    kA1R5G5B5 = 25,
    kA4R4G4B4 = 26,
    kA8 = 28,
    kX4R4G4B4 = 30,
    kA8B8G8R8 = 32,
    kX8B8G8R8 = 33,
    kP8 = 41,
    kL8 = 50,
    kA8L8 = 51,
};

// One of the two byte counts is zero in each table entry, and a non-zero bytesPerBlock is what
// selects the block path.
struct NamedFormat {
    uint32_t code;
    const char* name;
    uint32_t bytesPerPixel; // 0 for block formats
    uint32_t bytesPerBlock;
};

// A format added here also needs a case in decodePixel or a block decoder; without a case its
// pixels come out opaque black.
const NamedFormat kDecoded[] = {
    {kDxt1, "DXT1", 0, 8},         {kDxt2, "DXT2", 0, 16},        {kDxt3, "DXT3", 0, 16},
    {kDxt4, "DXT4", 0, 16},        {kDxt5, "DXT5", 0, 16},        {kBc7, "BC7", 0, 16},
    {kR8G8B8, "R8G8B8", 3, 0},     {kA8R8G8B8, "A8R8G8B8", 4, 0}, {kX8R8G8B8, "X8R8G8B8", 4, 0},
    {kR5G6B5, "R5G6B5", 2, 0},     {kX1R5G5B5, "X1R5G5B5", 2, 0}, {kA1R5G5B5, "A1R5G5B5", 2, 0},
    {kA4R4G4B4, "A4R4G4B4", 2, 0}, {kA8, "A8", 1, 0},             {kX4R4G4B4, "X4R4G4B4", 2, 0},
    {kA8B8G8R8, "A8B8G8R8", 4, 0}, {kX8B8G8R8, "X8B8G8R8", 4, 0}, {kP8, "P8", 1, 0},
    {kL8, "L8", 1, 0},             {kA8L8, "A8L8", 2, 0},
};

// Null means the format is not decoded: levelBytesNeeded then gives 0, formatName spells the code
// out and decodeTextureLevel refuses.
const NamedFormat* findDecoded(uint32_t code)
{
    for (const NamedFormat& f : kDecoded)
        if (f.code == code)
            return &f;
    return nullptr;
}

uint32_t levelSide(uint32_t size, uint32_t level)
{
    // A shift by 32 or more is undefined for a 32-bit value, hence the guard. A side never drops
    // below 1: a 256 x 64 texture at level 7 is 2 x 1.
    uint32_t s = level < 32 ? size >> level : 0;
    return s > 0 ? s : 1;
}

// Widens an n-bit channel value to 8 bits by repeating its top bits.
uint8_t widen(uint32_t v, uint32_t bits)
{
    // The value must fit in its bits. For 5 bits, 22 (10110) moves up to 176, and OR-ing in 176 >>
    // 5 = 5 gives 181; 31 gives 255, so full intensity stays full.
    uint32_t x = v << (8 - bits);
    while (bits < 8) {
        x |= x >> bits;
        bits *= 2;
    }
    return uint8_t(x);
}

// Writes R, G, B, A to o from the bytesPerPixel bytes at p. Pixels are little-endian, so A8R8G8B8
// has blue in its first byte. The X formats ignore their spare bits and come out opaque.
void decodePixel(uint32_t code, const uint8_t* p, const std::vector<uint8_t>& palette, uint8_t* o)
{
    uint32_t v = 0;
    switch (code) {
    case kR8G8B8:
        o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
        break;
    case kA8R8G8B8:
    case kX8R8G8B8:
        o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = code == kA8R8G8B8 ? p[3] : 255;
        break;
    case kA8B8G8R8:
    case kX8B8G8R8:
        o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = code == kA8B8G8R8 ? p[3] : 255;
        break;
    case kR5G6B5:
        v = loadLe16(p);
        o[0] = widen(v >> 11, 5), o[1] = widen((v >> 5) & 63, 6), o[2] = widen(v & 31, 5), o[3] = 255;
        break;
    case kX1R5G5B5:
    case kA1R5G5B5:
        v = loadLe16(p);
        o[0] = widen((v >> 10) & 31, 5), o[1] = widen((v >> 5) & 31, 5), o[2] = widen(v & 31, 5);
        o[3] = code == kA1R5G5B5 ? ((v & 0x8000) ? 255 : 0) : 255;
        break;
    case kA4R4G4B4:
    case kX4R4G4B4:
        v = loadLe16(p);
        o[0] = widen((v >> 8) & 15, 4), o[1] = widen((v >> 4) & 15, 4), o[2] = widen(v & 15, 4);
        o[3] = code == kA4R4G4B4 ? widen(v >> 12, 4) : 255;
        break;
    case kA8:
        o[0] = o[1] = o[2] = 255, o[3] = p[0];
        break;
    case kL8:
        o[0] = o[1] = o[2] = p[0], o[3] = 255;
        break;
    case kA8L8:
        o[0] = o[1] = o[2] = p[0], o[3] = p[1];
        break;
    case kP8: {
        // 256 RGBA entries; a palette shorter than the index reads black.
        size_t at = size_t(p[0]) * 4;
        // A 128-byte palette holds 32 entries, so indices from 32 up give opaque black instead of
        // reading past its end.
        for (int c = 0; c < 4; c++)
            o[c] = at + 3 < palette.size() ? palette[at + size_t(c)] : (c == 3 ? 255 : 0);
        break;
    }
    default:
        o[0] = o[1] = o[2] = 0, o[3] = 255;
    }
}

} // namespace

// Picks the level whose longer side is nearest 256: 1024 x 512 gives level 2, at 256 x 128. The
// strict comparison keeps the earlier level on equal distance. With no levels the result is 0,
// which decodeTextureLevel then refuses.
uint32_t thumbnailLevel(const ReadTexture& texture)
{
    uint32_t faces = (texture.platformId == 9 && (texture.flags & 0x2)) ? 6 : 1;
    uint32_t levels = uint32_t(texture.levels.size()) / faces;
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < levels; i++) {
        uint32_t w = levelSide(texture.width, i), h = levelSide(texture.height, i);
        uint32_t side = w > h ? w : h;
        uint32_t distance = side > 256 ? side - 256 : 256 - side;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

uint64_t levelBytesNeeded(uint32_t d3dFormat, uint32_t width, uint32_t height)
{
    const NamedFormat* f = findDecoded(d3dFormat);
    if (!f)
        return 0;
    // Partial blocks count as whole ones: a 5 x 5 DXT1 level takes 2 x 2 blocks of 8 bytes, 32 in
    // all.
    if (f->bytesPerBlock)
        return uint64_t((width + 3) / 4) * ((height + 3) / 4) * f->bytesPerBlock;
    return uint64_t(width) * height * f->bytesPerPixel;
}

std::string formatName(uint32_t code)
{
    if (const NamedFormat* f = findDecoded(code))
        return f->name;
    // A four-character code needs a non-zero top byte, so small format numbers skip the spelling
    // and read like "format 77".
    bool printable = code > 0xFFFFFF;
    for (int i = 0; i < 4 && printable; i++) {
        uint8_t c = uint8_t(code >> (8 * i));
        printable = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ';
    }
    if (printable) {
        std::string s;
        for (int i = 0; i < 4; i++)
            s.push_back(char(code >> (8 * i)));
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    return "format " + std::to_string(code);
}

// Clears the output first, so a refused level leaves an empty image and not an earlier one.
bool decodeTextureLevel(const ReadTexture& texture, uint32_t level, DecodedImage* out, std::string* reason)
{
    *out = DecodedImage();
    const NamedFormat* f = findDecoded(texture.d3dFormat);
    if (!f) {
        *reason = formatName(texture.d3dFormat) + " is not decoded";
        return false;
    }
    uint32_t faces = (texture.platformId == 9 && (texture.flags & 0x2)) ? 6 : 1;
    // Cube maps use six entries per level, so level 2 reads entry 12 and only one face is decoded.
    size_t index = size_t(level) * faces;
    if (index >= texture.levels.size()) {
        *reason = "level " + std::to_string(level) + " is not stored";
        return false;
    }
    const std::vector<uint8_t>& data = texture.levels[index];
    uint32_t w = levelSide(texture.width, level), h = levelSide(texture.height, level);
    uint64_t needed = levelBytesNeeded(texture.d3dFormat, w, h);
    // This check must come before decoding, because the decoders get a bare pointer and no length.
    // Surplus bytes are accepted and ignored.
    if (data.size() < needed) {
        *reason = "level " + std::to_string(level) + " holds " + std::to_string(data.size()) + " bytes of the " +
                  std::to_string(needed) + " a " + std::to_string(w) + " x " + std::to_string(h) + " " + f->name +
                  " level needs";
        return false;
    }
    out->width = w;
    out->height = h;
    out->rgba.resize(size_t(w) * h * 4);
    uint32_t code = texture.d3dFormat;
    if (code == kBc7) {
        decodeBc7Image(data.data(), w, h, out->rgba.data());
    } else if (f->bytesPerBlock) {
        // DXT2 shares its block layout with DXT3, and DXT4 with DXT5, so each pair uses one squish
        // flag.
        int flags = code == kDxt1 ? squish::kDxt1 : (code == kDxt2 || code == kDxt3) ? squish::kDxt3 : squish::kDxt5;
        squish::DecompressImage(out->rgba.data(), int(w), int(h), data.data(), flags);
    } else {
        for (size_t i = 0; i < size_t(w) * h; i++)
            decodePixel(code, data.data() + i * f->bytesPerPixel, texture.palette, out->rgba.data() + 4 * i);
    }
    return true;
}

DecodedImage shrinkToFit(const DecodedImage& image, uint32_t maxSide)
{
    uint32_t factor = 1;
    // Finds the smallest power of two that brings both sides within maxSide: 1000 x 600 with 256
    // stops at 4 and gives 250 x 150. A maxSide of 0 leaves the image unscaled.
    while (maxSide > 0 && factor < (1u << 16) && (image.width > maxSide * factor || image.height > maxSide * factor))
        factor *= 2;
    if (factor == 1)
        return image;
    DecodedImage out;
    out.width = image.width / factor > 0 ? image.width / factor : 1;
    out.height = image.height / factor > 0 ? image.height / factor : 1;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    // Each pixel averages the block of source pixels it covers, rounded to nearest.
    for (uint32_t y = 0; y < out.height; y++) {
        // Block edges come from proportions, so neighbours meet without gaps or overlap even when
        // the factor does not divide the side. With 1001 pixels shrunk to 250, the last block
        // spans 996 to 1000, five pixels instead of four. The products are 64-bit so that they
        // cannot wrap.
        uint32_t y0 = uint32_t(uint64_t(y) * image.height / out.height);
        uint32_t y1 = uint32_t(uint64_t(y + 1) * image.height / out.height);
        for (uint32_t x = 0; x < out.width; x++) {
            uint32_t x0 = uint32_t(uint64_t(x) * image.width / out.width);
            uint32_t x1 = uint32_t(uint64_t(x + 1) * image.width / out.width);
            uint64_t sum[4] = {};
            for (uint32_t sy = y0; sy < y1; sy++) {
                const uint8_t* p = &image.rgba[(size_t(sy) * image.width + x0) * 4];
                for (uint32_t sx = x0; sx < x1; sx++, p += 4)
                    for (int c = 0; c < 4; c++)
                        sum[c] += p[c];
            }
            // The real block area is the divisor, since blocks vary in size. Adding n / 2 rounds:
            // a sum of 10 over 4 pixels gives 12 / 4 = 3.
            uint64_t n = uint64_t(x1 - x0) * (y1 - y0);
            uint8_t* o = &out.rgba[(size_t(y) * out.width + x) * 4];
            for (int c = 0; c < 4; c++)
                o[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}
