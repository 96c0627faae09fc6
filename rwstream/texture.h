#pragma once
#include "rwstream/binstream.h"

#include <cstdint>

// Texture dictionaries of Direct3D native textures (chunks 0x16, 0x15) and material texture references (0x6).

struct TxdMipLevel {
    uint32_t size; // bytes
    uint8_t* data; // malloc'd, size bytes
};

// The first eleven fields are the 88-byte raster header, written in this order.
struct TxdTexture {
    uint32_t platformId;          // 9 (8 is accepted too)
    uint32_t filterAndAddressing; // bits 0-7 filter, 8-11 U addressing, 12-15 V addressing
    char name[32];                // name and maskName form one 64-byte area: long names run on into maskName
    char maskName[32];
    uint32_t rasterFormat; // raster format code, 0x8000 set when more than one level is stored
    uint32_t d3dFormat;    // D3DFORMAT number or four-character code
    uint16_t width;
    uint16_t height;
    uint8_t depth;      // bits per pixel
    uint8_t numLevels;  // stored mip levels
    uint8_t rasterType; // 4
    uint8_t flags;      // bit 0 alpha, bit 1 cube (six faces per level), bit 3 block-compressed
    uint8_t* palette;   // malloc'd: 128 bytes for raster bit 0x4000, 1024 for 0x2000; null writes zeros
    TxdMipLevel* levels; // numLevels x faces entries
    uint32_t hasAnisotropy;
    int32_t anisotropyLevel;
};

struct TxdDictionary {
    uint16_t textureCount;
    uint16_t deviceId; // 2
    TxdTexture* textures; // calloc'd, textureCount entries
};

// Texture reference of a material.
struct DffTexture {
    uint32_t filterAndAddressing; // 0x00001106
    ChunkString name;             // owned text
    ChunkString maskName;         // owned text or null
    uint32_t hasAnisotropy;
    int32_t anisotropyLevel;
};

constexpr uint32_t kTxdFlagAlpha = 0x1;
constexpr uint32_t kTxdFlagCube = 0x2;
constexpr uint32_t kTxdFlagCompressed = 0x8;
constexpr uint32_t kRasterPalette8 = 0x2000;
constexpr uint32_t kRasterPalette4 = 0x4000;
constexpr uint32_t kRasterMipmapped = 0x8000;
constexpr uint32_t kFilterLinear = 2;          // one level
constexpr uint32_t kFilterLinearMipLinear = 6; // more than one level
constexpr uint16_t kTxdDeviceId = 2;           // the device id of every texture dictionary

// Clears the texture and fills the raster header; allocates a zeroed table of numLevels levels.
void initNativeTexture(TxdTexture* texture, uint32_t filterMode, const char* name, uint32_t rasterFormat,
                       uint32_t d3dFormat, uint16_t width, uint16_t height, uint8_t depth, uint8_t numLevels,
                       bool hasAlpha, bool compressed);

// Frees the palette, the level data and the level table, then clears the record (safe on a cleared record).
void destroyNativeTexture(TxdTexture* texture);

// Destroys every native texture and frees the array; the dictionary is left empty.
void destroyTextureDictionary(TxdDictionary* dict);

// Writes the texture dictionary chunk 0x16; stops at the first texture that fails.
bool writeTextureDictionary(BinStream* stream, TxdDictionary* dict);

// Total size of the texture dictionary chunk.
uint32_t textureDictionarySize(const TxdDictionary* dict);

// Writes one native texture chunk 0x15; a failed palette or level write destroys the texture.
bool writeNativeTexture(BinStream* stream, TxdTexture* texture);

// Total size of a native texture chunk; 0 with an error box for an unsupported platform id.
uint32_t nativeTextureSize(const TxdTexture* texture);

// Clears the reference, sets filter 0x1106 and stores an owned copy of name (null stays null).
void initTexture(DffTexture* texture, const char* name);

// Frees the name and mask texts of a texture reference and clears it.
void destroyTexture(DffTexture* texture);

// Writes a texture reference chunk 0x6.
bool writeTexture(BinStream* stream, const DffTexture* texture);

// Total size of a texture reference chunk.
uint32_t textureSize(const DffTexture* texture);

// Writes the anisotropy chunk 0x127 holding level; nothing when hasAnisotropy is zero.
bool writeAnisotropyChunk(BinStream* stream, uint32_t hasAnisotropy, int32_t level);

// Duplicates a NUL-terminated text with malloc; null for null.
char* duplicateText(const char* text);
