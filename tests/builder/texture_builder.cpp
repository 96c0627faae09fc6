/*
 * Builds texture dictionaries and their records inside a resource under construction. The
 * dictionary record is allocated before anything it points to, so a dictionary added first sits at
 * the start of the system block. Names, hashes and records go to the system block, pixels to the
 * graphics block.
 */
#include "tests/builder/texture_builder.h"

#include "common/little_endian.h"
#include "common/namehash.h"

uint32_t fourCC(const char* code)
{
    return loadLe32(reinterpret_cast<const uint8_t*>(code));
}

uint32_t textureDataSize(const TextureDesc& t)
{
    uint32_t total = 0;
    // The limit of 16 keeps the 32-bit shift below 32, since mipLevels can reach 255. Height 4 and
    // stride 2 with three levels give 8 + 2 + 0 = 10 bytes.
    for (uint32_t j = 0; j < t.mipLevels; ++j)
        total += j < 16 ? (uint32_t(t.height) * t.stride) >> (2 * j) : 0;
    return total;
}

RscBuilder::Loc addTexture(RscBuilder& b, const TextureDesc& t)
{
    RscBuilder::Loc rec = b.alloc(RscBuilder::System, 0x90);
    if (!t.nullName)
        b.putPointer(rec, 0x28, b.addString(RscBuilder::System, t.name));
    b.putU16(rec, 0x50, t.width);
    b.putU16(rec, 0x52, t.height);
    b.putU16(rec, 0x56, t.stride);
    b.putU32(rec, 0x58, t.format);
    b.putU8(rec, 0x5D, t.mipLevels);
    if (!t.nullPixels) {
        std::vector<uint8_t> pixels = t.pixels;
        // Pixels given by the caller are stored as they are, whatever size the levels add up to.
        if (pixels.empty()) {
            pixels.resize(textureDataSize(t));
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(i * 7 + 3);
        }
        if (!pixels.empty())
            b.putPointer(rec, 0x70, b.addBytes(RscBuilder::Graphics, pixels.data(), pixels.size()));
    }
    return rec;
}

RscBuilder::Loc addTextureDictionary(RscBuilder& b, const std::vector<TextureDesc>& textures)
{
    RscBuilder::Loc dict = b.alloc(RscBuilder::System, 0x40);
    std::vector<uint32_t> hashes;
    for (const TextureDesc& t : textures)
        hashes.push_back(NameHash(t.name.c_str()));
    // Hash i belongs to texture i, in the caller's order, and is taken from the name even with
    // nullName set.
    if (!hashes.empty()) {
        RscBuilder::Loc h = b.addU32s(RscBuilder::System, hashes);
        b.putList(dict, 0x20, h, uint16_t(hashes.size()), uint16_t(hashes.size()));
    }
    std::vector<RscBuilder::Loc> recs;
    for (const TextureDesc& t : textures)
        recs.push_back(addTexture(b, t));
    b.putPointerList(dict, 0x30, recs);
    return dict;
}
