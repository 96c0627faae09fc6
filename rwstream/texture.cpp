#include "rwstream/texture.h"

#include "common/message_sink.h"

#include <cstring>

TxdTexture makeNativeTexture(uint32_t filterMode, const char* name, uint32_t rasterFormat, uint32_t d3dFormat,
                             uint16_t width, uint16_t height, uint8_t depth, uint8_t numLevels, bool hasAlpha,
                             bool compressed)
{
    TxdTexture texture;
    texture.platformId = 9;
    // Only the low byte of filterMode is used: 0x206 gives 0x06 + 0x1100 = 0x1106.
    texture.filterAndAddressing = (filterMode & 0xFF) + 0x1100;
    if (name) {
        // The 64-byte name area: the first 32 bytes in name, the rest in maskName; at most 63 characters.
        size_t length = std::strlen(name);
        // The cap leaves the last byte of the zeroed area as a terminator.
        if (length > 63)
            length = 63;
        char area[64] = {};
        std::memcpy(area, name, length);
        // A 40-character name fills name completely, without a terminator there, and puts its last
        // 8 characters in maskName. Code reading the name must treat the two fields as one area.
        std::memcpy(texture.name, area, 32);
        std::memcpy(texture.maskName, area + 32, 32);
    }
    texture.rasterFormat = rasterFormat;
    texture.d3dFormat = d3dFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    texture.numLevels = numLevels;
    texture.rasterType = 4;
    texture.flags = uint8_t((hasAlpha ? kTxdFlagAlpha : 0) | (compressed ? kTxdFlagCompressed : 0));
    // The level entries start without data; the caller fills them. A cube texture needs numLevels
    // x 6 entries, more than this creates.
    texture.levels.resize(numLevels);
    return texture;
}

static uint32_t faceCount(const TxdTexture* texture)
{
    return (texture->flags & kTxdFlagCube) ? 6u : 1u;
}

// Levels written for the platform: 8 writes numLevels, 9 numLevels x faces, others none; never more than the
// level table holds.
static uint32_t writtenLevelCount(const TxdTexture* texture)
{
    uint32_t n = 0;
    if (texture->platformId == 8)
        n = texture->numLevels;
    else if (texture->platformId == 9)
        n = uint32_t(texture->numLevels) * faceCount(texture);
    // Sizing and writing both use this limit, so the index stays inside the table. On platform 9 a
    // cube with 3 levels asks for 18 entries, but a table of 10 yields 10.
    return n < texture->levels.size() ? n : uint32_t(texture->levels.size());
}

uint32_t rasterPaletteBytes(uint32_t rasterFormat)
{
    if (rasterFormat & kRasterPalette4)
        return 128;
    if (rasterFormat & kRasterPalette8)
        return 1024;
    return 0;
}

uint32_t nativeTextureSize(const TxdTexture* texture, MessageSink* errors)
{
    if (texture->platformId != 8 && texture->platformId != 9) {
        sendErrorTo(errors, "Native Texture Size: This platform Id (%d) is not supported", int(texture->platformId));
        return 0;
    }
    uint32_t size = 124 + rasterPaletteBytes(texture->rasterFormat);
    if (texture->hasAnisotropy)
        size += 16;
    uint32_t levels = writtenLevelCount(texture);
    for (uint32_t i = 0; i < levels; i++)
        size += 4 + uint32_t(texture->levels[i].data.size());
    return size;
}

uint32_t textureDictionarySize(const TxdDictionary* dict, MessageSink* errors)
{
    uint32_t size = 40;
    for (const TxdTexture& texture : dict->textures)
        size += nativeTextureSize(&texture, errors);
    return size;
}

bool writeAnisotropyChunk(BinStream* stream, uint32_t hasAnisotropy, int32_t level)
{
    // Absence counts as success, so callers can chain this call. When present the chunk takes 16
    // bytes, the figure used in the extension lengths and size functions.
    if (!hasAnisotropy)
        return true;
    return writeHeader(stream, kChunkAnisotropy, 4) && writeI32(stream, level);
}

static bool writeRasterHeader(BinStream* stream, const TxdTexture* t)
{
    // These fields total 88 bytes, the base of structSize in writeNativeTexture; adding or
    // resizing one changes that figure and the 124 in nativeTextureSize.
    return writeU32(stream, t->platformId) && writeU32(stream, t->filterAndAddressing) &&
           writeBytes(stream, t->name, 32) && writeBytes(stream, t->maskName, 32) &&
           writeU32(stream, t->rasterFormat) && writeU32(stream, t->d3dFormat) && writeU16(stream, t->width) &&
           writeU16(stream, t->height) && writeU8(stream, t->depth) && writeU8(stream, t->numLevels) &&
           writeU8(stream, t->rasterType) && writeU8(stream, t->flags);
}

bool writeNativeTexture(BinStream* stream, TxdTexture* texture)
{
    uint32_t total = nativeTextureSize(texture, stream->errors);
    uint32_t palette = rasterPaletteBytes(texture->rasterFormat);
    uint32_t levels = writtenLevelCount(texture);
    uint32_t structSize = 88 + palette;
    for (uint32_t i = 0; i < levels; i++)
        structSize += 4 + uint32_t(texture->levels[i].data.size());

    if (!writeHeader(stream, kChunkNativeTexture, total - 12) || !writeHeader(stream, kChunkStruct, structSize) ||
        !writeRasterHeader(stream, texture))
        return false;
    // A palettised raster without a palette gets an all-zero palette.
    if (!writeBytes(stream, texture->palette, palette)) {
        *texture = TxdTexture();
        return false;
    }
    if (texture->platformId != 8 && texture->platformId != 9)
        return sendErrorTo(stream->errors, "Writing Native Texture: This platform Id (%d) is not supported",
                           int(texture->platformId));
    for (uint32_t i = 0; i < levels; i++) {
        const std::vector<uint8_t>& data = texture->levels[i].data;
        if (!writeU32(stream, uint32_t(data.size())) || !writeBytes(stream, data.data(), data.size())) {
            *texture = TxdTexture();
            return false;
        }
    }
    return writeHeader(stream, kChunkExtension, texture->hasAnisotropy ? 16 : 0) &&
           writeAnisotropyChunk(stream, texture->hasAnisotropy, texture->anisotropyLevel);
}

bool writeTextureDictionary(BinStream* stream, TxdDictionary* dict)
{
    uint32_t total = textureDictionarySize(dict, stream->errors);
    expectStreamBytes(stream, total);
    if (!writeHeader(stream, kChunkTextureDictionary, total - 12) || !writeHeader(stream, kChunkStruct, 4) ||
        !writeU16(stream, uint16_t(dict->textures.size())) || !writeU16(stream, dict->deviceId))
        return false;
    for (TxdTexture& texture : dict->textures)
        if (!writeNativeTexture(stream, &texture))
            return false;
    return writeHeader(stream, kChunkExtension, 0);
}

DffTexture makeTexture(const char* name)
{
    DffTexture texture;
    texture.filterAndAddressing = 0x00001106;
    // A null name becomes an empty string, as std::string cannot be assigned from a null pointer.
    texture.name.text = name ? name : "";
    return texture;
}

uint32_t textureSize(const DffTexture* texture)
{
    // 40 is three headers and the filter word; 56 adds the 16-byte anisotropy chunk. The name
    // chunks are sized separately.
    return stringChunkSize(texture->name) + stringChunkSize(texture->maskName) + (texture->hasAnisotropy ? 56 : 40);
}

bool writeTexture(BinStream* stream, const DffTexture* texture)
{
    return writeHeader(stream, kChunkTexture, textureSize(texture) - 12) && writeHeader(stream, kChunkStruct, 4) &&
           writeU32(stream, texture->filterAndAddressing) && writeStringChunk(stream, texture->name) &&
           writeStringChunk(stream, texture->maskName) &&
           writeHeader(stream, kChunkExtension, texture->hasAnisotropy ? 16 : 0) &&
           writeAnisotropyChunk(stream, texture->hasAnisotropy, texture->anisotropyLevel);
}
