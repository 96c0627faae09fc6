#pragma once
// Texture dictionary and texture records for the resource builder.
#include "tests/builder/rsc_builder.h"

struct TextureDesc {
    std::string name = "tex";
    bool nullName = false;
    uint16_t width = 4;
    uint16_t height = 4;
    uint16_t stride = 2;          // bytes per row of the top level (DXT1 4x4: 8 bytes over 4 rows = 2)
    uint32_t format = 0x31545844; // 'DXT1'
    uint8_t mipLevels = 1;
    std::vector<uint8_t> pixels; // empty: generated from the level sizes
    bool nullPixels = false;
};

// Four-character format code stored little-endian ("DXT1" -> 0x31545844).
uint32_t fourCC(const char* code);

// Total bytes of all levels of a texture: sum of (height * stride) >> 2j.
uint32_t textureDataSize(const TextureDesc& t);

// Appends one texture record (0x90 bytes, system block) with its name and pixel data (graphics block).
RscBuilder::Loc addTexture(RscBuilder& b, const TextureDesc& t);

// Appends a texture dictionary record (call first for a .ytd root) with its hash list and texture list.
RscBuilder::Loc addTextureDictionary(RscBuilder& b, const std::vector<TextureDesc>& textures);
