#pragma once
// PNG encoding of the report's images.
#include "report/texture_decode.h"

#include <cstdint>
#include <vector>

// Encodes an RGBA image as PNG bytes (RGB when every pixel is opaque); false when the image is empty or the
// encoder fails.
bool encodePng(const DecodedImage& image, std::vector<uint8_t>* out);
