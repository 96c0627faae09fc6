#pragma once
// Builds RSC7 resource files from a plain description, for tests, samples and benchmarks.
//
//   RscBuilder b;
//   RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x40);     // the root record is the first system record
//   RscBuilder::Loc name = b.addString(RscBuilder::System, "wall");
//   b.putPointer(root, 0x28, name);                                // 8-byte pointer, tag 5 or 6
//   b.writeFile("wall.ytd");
#include "common/little_endian.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class RscBuilder {
public:
    enum Block { System = 0,
                 Graphics = 1 };

    // A place in one of the two blocks; a default Loc is the null pointer.
    struct Loc {
        Block block = System;
        uint32_t offset = 0;
        bool valid = false;
        Loc() = default;
        Loc(Block b, uint32_t o) : block(b), offset(o), valid(true) {}
        Loc operator+(uint32_t d) const { return valid ? Loc(block, offset + d) : Loc(); }
    };

    // Appends a zeroed record of size bytes to block b, aligned to align bytes.
    Loc alloc(Block b, size_t size, size_t align = 16);
    // Appends raw bytes (aligned) and returns their place.
    Loc addBytes(Block b, const void* data, size_t size, size_t align = 16);
    // Appends arrays of little-endian values.
    Loc addU16s(Block b, const std::vector<uint16_t>& values, size_t align = 16);
    Loc addU32s(Block b, const std::vector<uint32_t>& values, size_t align = 16);
    Loc addF32s(Block b, const std::vector<float>& values, size_t align = 16);
    // Appends a zero-terminated string.
    Loc addString(Block b, const std::string& text, size_t align = 16);
    // Appends an array of 8-byte pointers (a default Loc gives a null slot).
    Loc addPointerArray(Block b, const std::vector<Loc>& targets);

    // Writes n raw bytes at at + off (the block grows when needed).
    void putBytes(Loc at, uint32_t off, const void* data, size_t n);
    // Writes value little-endian at at + off (8-, 16-, 32- and 64-bit integers and floats).
    template <typename T> void put(Loc at, uint32_t off, T value)
    {
        static_assert(std::is_arithmetic<T>::value && sizeof(T) <= 8, "a scalar field");
        uint8_t bytes[8];
        if constexpr (std::is_floating_point<T>::value) {
            static_assert(sizeof(T) == 4, "a 32-bit float");
            storeLeF32(bytes, value);
        } else if constexpr (sizeof(T) == 1) {
            bytes[0] = uint8_t(value);
        } else if constexpr (sizeof(T) == 2) {
            storeLe16(bytes, uint16_t(value));
        } else if constexpr (sizeof(T) == 4) {
            storeLe32(bytes, uint32_t(value));
        } else {
            storeLe32(bytes, uint32_t(uint64_t(value)));
            storeLe32(bytes + 4, uint32_t(uint64_t(value) >> 32));
        }
        putBytes(at, off, bytes, sizeof(T));
    }
    void putU8(Loc at, uint32_t off, uint8_t v) { put(at, off, v); }
    void putU16(Loc at, uint32_t off, uint16_t v) { put(at, off, v); }
    void putU32(Loc at, uint32_t off, uint32_t v) { put(at, off, v); }
    void putF32(Loc at, uint32_t off, float v) { put(at, off, v); }
    void putFloats(Loc at, uint32_t off, const std::vector<float>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            putF32(at, off + uint32_t(4 * i), v[i]);
    }
    // Writes the 8-byte pointer to target (0 for a null Loc) at at + off.
    void putPointer(Loc at, uint32_t off, Loc target);
    // Writes a raw 64-bit slot value (for damaged or odd pointers).
    void putRawSlot(Loc at, uint32_t off, uint64_t value);
    // Writes a 16-byte list header: items pointer, count, capacity.
    void putList(Loc at, uint32_t off, Loc items, uint16_t count, uint16_t capacity);
    // Writes a pointer list: an array of pointers to targets plus its header at at + off.
    void putPointerList(Loc at, uint32_t off, const std::vector<Loc>& targets);

    // The 8-byte pointer value of a Loc (tag 5 system, 6 graphics).
    static uint64_t pointerValue(Loc target);
    // Page flags whose decoded size is at least size (the padded block size); 0 for 0.
    static uint32_t flagsForSize(uint32_t size);

    // Current unpadded size of a block.
    uint32_t blockSize(Block b) const { return uint32_t(data_[b].size()); }
    // Direct access to a block's bytes.
    std::vector<uint8_t>& blockData(Block b) { return data_[b]; }

    // Header words; the version nibble in bits 28-31 of the page flags is configurable like in real files.
    uint32_t magic = 0x37435352; // "RSC7"
    uint32_t version = 13;
    uint32_t flagsNibble = 0;

    // The whole file: 16-byte header and one raw deflate stream of both padded blocks.
    std::vector<uint8_t> build() const;
    // Writes build() to a file; false on failure.
    bool writeFile(const std::string& path) const;

private:
    std::vector<uint8_t> data_[2];
};

// Raw deflate (no wrapper) of data.
std::vector<uint8_t> rawDeflate(const std::vector<uint8_t>& data);

// Writes bytes to a file; false on failure.
bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
