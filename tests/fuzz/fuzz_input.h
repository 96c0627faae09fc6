#pragma once
// What the fuzz targets share: the loader's byte source over the fuzzer's buffer, and the input of the per-format
// targets (one byte of settings choices, the 16-byte header, then the blocks as inflated), so that mutations reach
// the records instead of dying in inflate.
#include "resource/file_read.h"
#include "resource/rsc_file.h"
#include "settings/settings.h"

#include <cstring>
#include <vector>

// Reads a buffer in memory.
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t read(uint8_t* destination, size_t n, bool*) override
    {
        size_t k = n < size_ - pos_ ? n : size_ - pos_;
        if (k)
            std::memcpy(destination, data_ + pos_, k);
        pos_ += k;
        return k;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Largest blocks a fuzz input may declare: enough for every record kind, small enough to keep each run fast.
constexpr uint64_t kFuzzMaxBlocks = uint64_t(1) << 20;

inline uint32_t fuzzLe32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The block sizes a 16-byte header declares, in 64 bits.
inline uint64_t fuzzBlockBytes(const uint8_t* header)
{
    return pageFlagsToSize64(fuzzLe32(header + 8)) + pageFlagsToSize64(fuzzLe32(header + 12));
}

// Settings with the switches that open more conversion paths taken from the bits of choice; each bit also turns
// on the switches that make the outputs of its paths largest (all UV sets, the vehicle split, fragment colours).
inline Settings fuzzSettings(uint8_t choice)
{
    Settings s = defaultSettings();
    s.bEnableLog = false;
    s.bExportSkeleton = choice & 1;
    s.bExportAsVehicle = choice & 1;
    s.bConvertUnreadableTextures = !(choice & 1); // on for the seeds (choice 0)
    s.bExportNormalMap = choice & 2;
    s.bExtendTextureName = choice & 2;
    s.iFirstUVChannel = (choice & 2) ? -1 : 0;
    s.bGenerateBreakableModel = choice & 4;
    s.bGenerateDPForDynamicObjects = choice & 4;
    s.bGenerateNPForDynamicObjects = choice & 4;
    s.bGenerateCollision = !(choice & 8);
    s.bOptimizeCollisionMesh = !(choice & 16);
    s.bSkipLargeCol = !(choice & 16);
    s.bHashedFileNames = choice & 32;
    s.iLodLevel = (choice >> 6) & 3;
    return s;
}

// Loads a per-format input: its blocks are wrapped in a stored deflate stream and read by the real loader, so the
// resource is what a file of those blocks gives (bytes past the input are zero). False when the input is too short
// or declares blocks above kFuzzMaxBlocks.
inline bool loadFuzzBlocks(const uint8_t* data, size_t size, Settings* settings, RscFile* file)
{
    if (size < 17 || fuzzBlockBytes(data + 1) > kFuzzMaxBlocks)
        return false;
    *settings = fuzzSettings(data[0]);
    const uint8_t* blocks = data + 17;
    size_t left = size - 17;
    std::vector<uint8_t> bytes(data + 1, data + 17);
    bytes.reserve(16 + left + left / 65535 * 5 + 5);
    do {
        size_t n = left < 65535 ? left : 65535;
        bool last = n == left;
        uint8_t stored[5] = {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
        bytes.insert(bytes.end(), stored, stored + 5);
        bytes.insert(bytes.end(), blocks, blocks + n);
        blocks += n;
        left -= n;
    } while (left > 0);
    MemorySource source(bytes.data(), bytes.size());
    *file = loadResourceFrom(source, bytes.size());
    return true;
}
