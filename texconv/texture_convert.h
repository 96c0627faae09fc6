#pragma once
// Textures in formats that the older engine's Direct3D 9 renderer cannot create, decoded and encoded again as
// DXT1 or DXT5 (bConvertUnreadableTextures).
#include <cstdint>
#include <vector>

// The format codes of the encoded result.
constexpr uint32_t kFormatDxt1 = 0x31545844; // 'DXT1'
constexpr uint32_t kFormatDxt5 = 0x35545844; // 'DXT5'

// A source format the older engine cannot read, with the reason.
struct UnreadableFormat {
    uint32_t code;      // four-character code, little-endian
    const char* name;   // as named in warnings
    const char* reason; // why Direct3D 9 cannot create it
};

// The entry of the unreadable-format table for a format code; nullptr when the older engine reads it.
const UnreadableFormat* findUnreadableFormat(uint32_t code);

// One texture encoded again: its new format code ('DXT1' or 'DXT5') and its levels, largest first.
struct ConvertedTexture {
    uint32_t format = 0;
    std::vector<std::vector<uint8_t>> levels;
};

// Why a texture could not be converted.
enum class ConversionRefusal {
    kNone,
    kStrideMismatch, // the stride is not the BC7 row size of the width, so the blocks cannot be laid out
    kNoLevels,       // nothing is kept
};

// Byte size of a BC7 texture's top level rows: 16 bytes per 4 x 4 block, per row of texels.
uint32_t bc7StrideOf(uint32_t width);

// Decodes the BC7 levels first .. mipLevels - 1 of a width x height texture (all levels, from level 0, lie in
// pixels; level j holds (height * stride) >> 2j bytes) and encodes them as DXT5 when any decoded texel has alpha
// below 255, else DXT1. Output level j holds (height * dxtStride) >> 2j bytes, dxtStride being the DXT row size
// of the width. A level whose data holds fewer bytes than its blocks is the 2 x 2 average of the level above.
ConversionRefusal convertBc7Texture(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                                    uint32_t mipLevels, uint32_t first, ConvertedTexture* out);

// Width x height RGBA texels averaged 2 x 2 from a level of twice the size (clamped at its edges).
std::vector<uint8_t> averageLevel(const std::vector<uint8_t>& above, uint32_t aboveWidth, uint32_t aboveHeight,
                                  uint32_t width, uint32_t height);

// Encodes width x height RGBA texels with libsquish's cluster fit; dxt5 chooses DXT5, else DXT1.
std::vector<uint8_t> encodeDxt(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, bool dxt5);
