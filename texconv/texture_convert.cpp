#include "texconv/texture_convert.h"

#include "texconv/bc7_decode.h"

#include <squish.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

constexpr uint32_t kBc7 = fourCC('B', 'C', '7', ' ');

const UnreadableFormat kUnreadableFormats[] = {
    {kBc7, "BC7", "a Direct3D 10/11 block format: Direct3D 9 has no such format and cannot create the texture"},
};

// Bytes of level j of a texture whose top level holds top bytes (each level a quarter of the one above).
uint64_t levelBytes(uint64_t top, uint32_t j)
{
    return j < 16 ? top >> (2 * j) : 0;
}

uint32_t levelDimension(uint32_t size, uint32_t j)
{
    uint32_t d = j < 32 ? size >> j : 0;
    return d > 0 ? d : 1;
}

// Bytes of the 4 x 4 blocks covering a width x height level.
uint64_t blockBytes(uint32_t width, uint32_t height, uint32_t perBlock)
{
    return uint64_t((width + 3) / 4) * ((height + 3) / 4) * perBlock;
}

// Decodes a level from its bytes; blocks past the bytes (or cut by them) read as zero bytes.
std::vector<uint8_t> decodeLevel(const uint8_t* data, uint64_t size, uint32_t width, uint32_t height)
{
    uint64_t needed = blockBytes(width, height, 16);
    std::vector<uint8_t> blocks(size_t(needed), 0);
    std::memcpy(blocks.data(), data, size_t(std::min(size, needed)));
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    decodeBc7Image(blocks.data(), width, height, rgba.data());
    return rgba;
}

} // namespace

const UnreadableFormat* findUnreadableFormat(uint32_t code)
{
    for (const UnreadableFormat& f : kUnreadableFormats)
        if (f.code == code)
            return &f;
    return nullptr;
}

uint32_t bc7StrideOf(uint32_t width)
{
    return 4 * ((width + 3) / 4);
}

std::vector<uint8_t> averageLevel(const std::vector<uint8_t>& above, uint32_t aboveWidth, uint32_t aboveHeight,
                                  uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; y++) {
        uint32_t y0 = std::min(2 * y, aboveHeight - 1), y1 = std::min(2 * y + 1, aboveHeight - 1);
        for (uint32_t x = 0; x < width; x++) {
            uint32_t x0 = std::min(2 * x, aboveWidth - 1), x1 = std::min(2 * x + 1, aboveWidth - 1);
            for (uint32_t c = 0; c < 4; c++) {
                uint32_t sum = above[(size_t(y0) * aboveWidth + x0) * 4 + c] +
                               above[(size_t(y0) * aboveWidth + x1) * 4 + c] +
                               above[(size_t(y1) * aboveWidth + x0) * 4 + c] +
                               above[(size_t(y1) * aboveWidth + x1) * 4 + c];
                out[(size_t(y) * width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

std::vector<uint8_t> encodeDxt(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, bool dxt5)
{
    int flags = (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourClusterFit;
    std::vector<uint8_t> blocks(size_t(blockBytes(width, height, dxt5 ? 16 : 8)));
    squish::CompressImage(rgba.data(), int(width), int(height), blocks.data(), flags);
    return blocks;
}

ConversionRefusal convertBc7Texture(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                                    uint32_t mipLevels, uint32_t first, ConvertedTexture* out)
{
    *out = ConvertedTexture();
    if (width == 0 || height == 0 || stride != bc7StrideOf(width))
        return ConversionRefusal::kStrideMismatch;

    uint64_t top = uint64_t(height) * stride;
    std::vector<uint64_t> offsets(mipLevels + 1, 0);
    for (uint32_t j = 0; j < mipLevels; j++)
        offsets[j + 1] = offsets[j] + levelBytes(top, j);
    auto whole = [&](uint32_t j) {
        return levelBytes(top, j) >= blockBytes(levelDimension(width, j), levelDimension(height, j), 16);
    };

    // The first kept level is decoded from its own bytes when they hold all its blocks; else from the nearest
    // dropped level above that does (or level 0 as it is), averaged down.
    uint32_t start = first;
    while (start > 0 && !whole(start))
        start--;
    std::vector<std::vector<uint8_t>> kept;
    std::vector<uint8_t> previous;
    bool alpha = false;
    for (uint32_t j = start; j < mipLevels; j++) {
        uint32_t w = levelDimension(width, j), h = levelDimension(height, j);
        std::vector<uint8_t> texels;
        if (j == start || whole(j))
            texels = decodeLevel(pixels + offsets[j], levelBytes(top, j), w, h);
        else
            texels = averageLevel(previous, levelDimension(width, j - 1), levelDimension(height, j - 1), w, h);
        if (j >= first) {
            for (size_t i = 3; i < texels.size() && !alpha; i += 4)
                alpha = texels[i] < 255;
            kept.push_back(texels);
        }
        previous = std::move(texels);
    }

    out->format = alpha ? kFormatDxt5 : kFormatDxt1;
    uint64_t dxtTop = uint64_t(height) * ((width + 3) / 4) * (alpha ? 4 : 2);
    for (uint32_t j = first; j < mipLevels; j++) {
        uint64_t size = levelBytes(dxtTop, j);
        std::vector<uint8_t> level;
        if (size > 0) {
            level = encodeDxt(kept[j - first], levelDimension(width, j), levelDimension(height, j), alpha);
            level.resize(size_t(size), 0);
        }
        out->levels.push_back(std::move(level));
    }
    return ConversionRefusal::kNone;
}
