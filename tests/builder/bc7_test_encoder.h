#pragma once
// A small BC7 encoder for test inputs: every block in mode 6 (one subset, 7-bit endpoints with a p-bit each,
// 4-bit indices), endpoints at the block's per-channel minimum and maximum.
#include <cstdint>
#include <vector>

// Encodes width x height RGBA texels (row by row) into ceil(width/4) x ceil(height/4) blocks of 16 bytes;
// texels past the image edge repeat the edge.
std::vector<uint8_t> encodeBc7Mode6(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
