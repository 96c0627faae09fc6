#pragma once
// Decoding of one level of a read-back texture to RGBA8: DXT1/3/5 through libsquish, BC7 through the project's
// decoder, and the uncompressed formats the converter writes. Only the level chosen for the thumbnail is decoded.
#include "report/rw_read.h"

#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // width x height x 4, row by row
};

// Index of the level whose larger side is nearest 256 pixels (on a tie the larger level).
uint32_t thumbnailLevel(const ReadTexture& texture);

// Bytes a width x height level of the format needs (blocks for the block formats); 0 for a format the report
// does not decode.
uint64_t levelBytesNeeded(uint32_t d3dFormat, uint32_t width, uint32_t height);

// Short name of a format code: its four characters ("DXT1"), a Direct3D name ("A8R8G8B8"), else the number.
std::string formatName(uint32_t d3dFormat);

// Decodes level `level` of the texture; false with a reason (unknown format, level too short) and no image.
bool decodeTextureLevel(const ReadTexture& texture, uint32_t level, DecodedImage* out, std::string* reason);

// The image box-filtered down by the smallest power of two that brings its larger side to at most maxSide (each
// side at least 1 pixel); a copy when it already fits.
DecodedImage shrinkToFit(const DecodedImage& image, uint32_t maxSide);
