#pragma once
// Little-endian loads and stores of the file formats' 16-bit, 32-bit and float fields (and of 64-bit words, which
// the text writers use to move eight characters at once), at any alignment and on a host of either byte order. Every reader and writer of file bytes goes through these.
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t loadLe16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t loadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t loadLe64(const uint8_t* p)
{
    return uint64_t(loadLe32(p)) | (uint64_t(loadLe32(p + 4)) << 32);
}

inline float loadLeF32(const uint8_t* p)
{
    uint32_t bits = loadLe32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// count floats from p to out.
inline void loadLeF32s(const uint8_t* p, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = loadLeF32(p + 4 * i);
}

inline void storeLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void storeLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void storeLe64(uint8_t* p, uint64_t v)
{
    storeLe32(p, uint32_t(v));
    storeLe32(p + 4, uint32_t(v >> 32));
}

inline void storeLeF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    storeLe32(p, bits);
}

// count floats from values to p.
inline void storeLeF32s(uint8_t* p, const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        storeLeF32(p + 4 * i, values[i]);
}
