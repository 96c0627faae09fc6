#include "tests/builder/bc7_test_encoder.h"

#include <algorithm>

namespace {

// Appends value's low count bits to the block, from the lowest bit of byte 0 upward.
struct BitWriter {
    uint8_t* block;
    int position = 0;

    void put(uint32_t value, int count)
    {
        for (int i = 0; i < count; i++, position++)
            if ((value >> i) & 1)
                block[position >> 3] |= uint8_t(1u << (position & 7));
    }
};

void encodeBlock(const uint8_t texels[64], uint8_t block[16])
{
    int lo[4], hi[4];
    for (int c = 0; c < 4; c++) {
        lo[c] = 255;
        hi[c] = 0;
        for (int i = 0; i < 16; i++) {
            lo[c] = std::min<int>(lo[c], texels[4 * i + c]);
            hi[c] = std::max<int>(hi[c], texels[4 * i + c]);
        }
    }
    // Endpoint values are (q << 1) | p: the high end rounds up (p = 1); the low end rounds down (p = 0) unless
    // its alpha is odd, so that opaque blocks stay at alpha 255.
    uint32_t p0 = uint32_t(lo[3] & 1), p1 = 1;
    int e0[4], e1[4];
    for (int c = 0; c < 4; c++) {
        e0[c] = (lo[c] & ~1) | int(p0);
        e1[c] = hi[c] | 1;
    }
    int d[4], dd = 0;
    for (int c = 0; c < 4; c++) {
        d[c] = e1[c] - e0[c];
        dd += d[c] * d[c];
    }
    int index[16];
    for (int i = 0; i < 16; i++) {
        int dot = 0;
        for (int c = 0; c < 4; c++)
            dot += (texels[4 * i + c] - e0[c]) * d[c];
        index[i] = dd > 0 ? std::clamp((dot * 15 + dd / 2) / dd, 0, 15) : 0;
    }
    // The anchor (texel 0) has no top index bit: swap the endpoints when its index needs it.
    if (index[0] >= 8) {
        std::swap(e0, e1);
        std::swap(p0, p1);
        for (int& k : index)
            k = 15 - k;
    }
    std::fill(block, block + 16, uint8_t(0));
    BitWriter bits{block};
    bits.put(1u << 6, 7);
    for (int c = 0; c < 4; c++) {
        bits.put(uint32_t(e0[c] >> 1), 7);
        bits.put(uint32_t(e1[c] >> 1), 7);
    }
    bits.put(p0, 1);
    bits.put(p1, 1);
    for (int i = 0; i < 16; i++)
        bits.put(uint32_t(index[i]), i == 0 ? 3 : 4);
}

} // namespace

std::vector<uint8_t> encodeBc7Mode6(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
{
    uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    std::vector<uint8_t> out(size_t(bw) * bh * 16);
    uint8_t texels[64];
    for (uint32_t by = 0; by < bh; by++)
        for (uint32_t bx = 0; bx < bw; bx++) {
            for (uint32_t y = 0; y < 4; y++)
                for (uint32_t x = 0; x < 4; x++) {
                    uint32_t sx = std::min(bx * 4 + x, width - 1), sy = std::min(by * 4 + y, height - 1);
                    for (int c = 0; c < 4; c++)
                        texels[4 * (y * 4 + x) + c] = rgba[(size_t(sy) * width + sx) * 4 + c];
                }
            encodeBlock(texels, out.data() + 16 * (size_t(by) * bw + bx));
        }
    return out;
}
