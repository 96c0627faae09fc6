#pragma once
#include "rwstream/binstream.h"

#include <cstdint>
#include <vector>

// Texture dictionaries of Direct3D native textures (chunks 0x16, 0x15) and material texture references (0x6).

struct TxdMipLevel {
    std::vector<uint8_t> data; // the level's bytes; their count is written before them
};

// The first eleven fields are the 88-byte raster header, written in this order.
struct TxdTexture {
    uint32_t platformId = 0;          // 9 (8 is accepted too)
    uint32_t filterAndAddressing = 0; // bits 0-7 filter, 8-11 U addressing, 12-15 V addressing
    char name[32] = {};               // name and maskName form one 64-byte area: long names run on into maskName
    char maskName[32] = {};
    uint32_t rasterFormat = 0; // raster format code, 0x8000 set when more than one level is stored
    uint32_t d3dFormat = 0;    // D3DFORMAT number or four-character code
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;               // bits per pixel
    uint8_t numLevels = 0;           // stored mip levels
    uint8_t rasterType = 0;          // 4
    uint8_t flags = 0;               // bit 0 alpha, bit 1 cube (six faces per level), bit 3 block-compressed
    std::vector<uint8_t> palette;    // 128 bytes for raster bit 0x4000, 1024 for 0x2000; missing bytes write zeros
    std::vector<TxdMipLevel> levels; // numLevels x faces entries; the platform decides how many are written
    uint32_t hasAnisotropy = 0;
    int32_t anisotropyLevel = 0;
};

constexpr uint16_t kTxdDeviceId = 2; // Direct3D 9

struct TxdDictionary {
    uint16_t deviceId = kTxdDeviceId;
    std::vector<TxdTexture> textures; // at most 65535: the count is written as 16 bits
};

// Texture reference of a material.
struct DffTexture {
    uint32_t filterAndAddressing = 0; // 0x00001106
    ChunkString name;
    ChunkString maskName;
    uint32_t hasAnisotropy = 0;
    int32_t anisotropyLevel = 0;
};

constexpr uint32_t kTxdFlagAlpha = 0x1;
constexpr uint32_t kTxdFlagCube = 0x2;
constexpr uint32_t kTxdFlagCompressed = 0x8;
constexpr uint32_t kRasterPalette8 = 0x2000;
constexpr uint32_t kRasterPalette4 = 0x4000;
constexpr uint32_t kRasterMipmapped = 0x8000;
constexpr uint32_t kFilterLinear = 2;          // one level
constexpr uint32_t kFilterLinearMipLinear = 6; // more than one level

// A native texture with its raster header filled (platform 9, the filter mode with U and V addressing 1, at most
// 63 characters of name) and a table of numLevels empty levels.
TxdTexture makeNativeTexture(uint32_t filterMode, const char* name, uint32_t rasterFormat, uint32_t d3dFormat,
                             uint16_t width, uint16_t height, uint8_t depth, uint8_t numLevels, bool hasAlpha,
                             bool compressed);

// Palette bytes written for a raster format word: 128 for 0x4000, 1024 for 0x2000, none otherwise.
uint32_t rasterPaletteBytes(uint32_t rasterFormat);

// Writes the texture dictionary chunk 0x16; stops at the first texture that fails.
bool writeTextureDictionary(BinStream* stream, TxdDictionary* dict);

// Total size of the texture dictionary chunk; errors (when not null) takes its textures' errors.
uint32_t textureDictionarySize(const TxdDictionary* dict, MessageSink* errors = nullptr);

// Writes one native texture chunk 0x15; a failed palette or level write clears the texture.
bool writeNativeTexture(BinStream* stream, TxdTexture* texture);

// Total size of a native texture chunk; 0, with an error to errors when it is not null, for an unsupported
// platform id.
uint32_t nativeTextureSize(const TxdTexture* texture, MessageSink* errors = nullptr);

// A texture reference of filter 0x1106 named name (null gives an empty name).
DffTexture makeTexture(const char* name);

// Writes a texture reference chunk 0x6.
bool writeTexture(BinStream* stream, const DffTexture* texture);

// Total size of a texture reference chunk.
uint32_t textureSize(const DffTexture* texture);

// Writes the anisotropy chunk 0x127 holding level; nothing when hasAnisotropy is zero.
bool writeAnisotropyChunk(BinStream* stream, uint32_t hasAnisotropy, int32_t level);
