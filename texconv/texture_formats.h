#pragma once
#include <cstdint>

// Mapping of source pixel format codes (Direct3D format numbers or four-character codes stored little-endian,
// 'DXT1' = 0x31545844) to the raster fields of a native texture.

// Raster format code of the format (0 when it has none).
uint32_t rasterFormatOf(uint32_t format);

// Bits per pixel of the format (16 for block-compressed formats, 0 when unknown).
uint8_t bitsPerPixelOf(uint32_t format);

// True when the format carries alpha.
bool hasAlphaOf(uint32_t format);

// True for the block-compressed four-character codes DXT1-DXT5, ATI1 and ATI2.
bool isBlockCompressed(uint32_t format);
