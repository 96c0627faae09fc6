#pragma once
#include "resource/rsc_pointer.h"

// Field offsets of a texture dictionary record.
constexpr uint32_t kTexDictTextures = 0x30;

// Field offsets of a texture record.
constexpr uint32_t kTextureName = 0x28;
constexpr uint32_t kTextureWidth = 0x50;
constexpr uint32_t kTextureHeight = 0x52;
constexpr uint32_t kTextureStride = 0x56;
constexpr uint32_t kTextureFormat = 0x58;
constexpr uint32_t kTextureMipLevels = 0x5D;
constexpr uint32_t kTexturePixelData = 0x70;

// The texture list of a dictionary.
RscList textureDictionaryTextures(const RscFile& f, RscRef dict);

// The fields of one source texture as the converters read them.
struct RscTextureInfo {
    const char* name; // never null: "" for a null name pointer
    uint16_t width;
    uint16_t height;
    uint16_t stride;
    uint32_t format;
    uint8_t mipLevels;
    RscRef pixelData;
};

// Reads a texture's header fields; false when one lies outside the block or the name has no terminator in its block.
bool readTextureInfo(const RscFile& f, RscRef texture, RscTextureInfo* out);

// Reads only the texture's name ("" for a null name pointer); false when the name has no terminator in its block.
bool readTextureName(const RscFile& f, RscRef texture, const char** name);
