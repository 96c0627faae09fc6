#pragma once
// BC7 (BPTC unorm) block decoder, written from the published block format: a 16-byte block codes 4 x 4 texels
// in one of eight modes, chosen by the position of the lowest set bit of the first byte.
//
//   mode  subsets  partition bits  rotation  index select  colour  alpha  p-bits       indices
//   0     3        4               -         -             4       -      1 per end    3
//   1     2        6               -         -             6       -      1 per subset 3
//   2     3        6               -         -             5       -      -            2
//   3     2        6               -         -             7       -      1 per end    2
//   4     1        -               2 bits    1 bit         5       6      -            2 and 3
//   5     1        -               2 bits    -             7       8      -            2 and 2
//   6     1        -               -         -             7       7      1 per end    4
//   7     2        6               -         -             5       5      1 per end    2
//
// Endpoints are stored channel by channel (all red values, then green, blue, alpha), each channel subset by
// subset, two endpoints per subset. A p-bit is appended below the endpoint's bits; values are then widened to 8
// bits by repeating their top bits. The first index of every subset (its anchor) is stored with one bit less.
// Colours are interpolated as ((64 - w) * e0 + w * e1 + 32) >> 6 with the format's weight tables. A block whose
// first byte is zero is reserved and decodes to transparent black.
#include <cstdint>

// Decodes one block into 16 texels, row by row, 4 bytes each (R, G, B, A).
void decodeBc7Block(const uint8_t block[16], uint8_t rgba[64]);

// The mode of a block (0..7), or 8 for the reserved block whose first byte is zero.
int bc7BlockMode(const uint8_t block[16]);

// Subset (0..subsets-1) of texel i (0..15, row by row) in partition p (0..63) of a 2- or 3-subset mode.
int bc7PartitionSubset(int subsets, int partition, int texel);

// Anchor texel of subset s (1..subsets-1) in partition p; subset 0 is anchored at texel 0.
int bc7AnchorTexel(int subsets, int partition, int subset);

// Decodes a width x height image of blocks (row by row, ceil(width/4) blocks per row) into width x height RGBA
// texels; texels of the edge blocks outside the image are left out.
void decodeBc7Image(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba);
