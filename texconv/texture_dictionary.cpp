#include "texconv/texture_dictionary.h"

#include "common/log.h"
#include "common/output_bound.h"
#include "resource/rsc_file.h"
#include "resource/texture_records.h"
#include "texconv/texture_formats.h"

#include <cstring>
#include <new>

bool shortenTextureName(const char* name, bool extendedNames, char out[64])
{
    size_t limit = extendedNames ? 63 : 31;
    size_t length = std::strlen(name);
    std::memset(out, 0, 64);
    std::memcpy(out, name, length < 64 ? length + 1 : 64);
    out[limit] = 0;
    return length > limit;
}

uint32_t sourceLevelSize(uint32_t topSize, uint32_t level)
{
    return level < 16 ? topSize >> (2 * level) : 0;
}

namespace {

// Top-level byte size of a source texture; height x stride of two 16-bit values always fits 32 bits.
uint32_t topLevelSize(const RscTextureInfo& t)
{
    return uint32_t(t.height) * uint32_t(t.stride);
}

// Bytes of all stored levels; every level must lie inside the pixel data's block.
uint64_t allLevelsSize(const RscTextureInfo& t)
{
    uint64_t total = 0;
    for (uint32_t j = 0; j < t.mipLevels; j++)
        total += sourceLevelSize(topLevelSize(t), j);
    return total;
}

// Reads texture i of the list and checks it; kTextureIntact with *info filled when it can be used.
TextureDamage readChecked(const RscFile& file, const RscList& list, uint32_t i, RscTextureInfo* info)
{
    RscRef texture = rscListElement(file, list, i);
    if (!texture.present)
        return kTextureRecordMissing;
    const char* name = nullptr;
    if (!readTextureName(file, texture, &name))
        return kTextureNameUnterminated;
    if (!readTextureInfo(file, texture, info))
        return kTextureRecordMissing;
    uint64_t bytes = allLevelsSize(*info);
    if (bytes > 0 && !rscHas(info->pixelData, 0, bytes))
        return kTexturePixelsOutside;
    return kTextureIntact;
}

// Fills one native texture from source levels first .. mipLevels-1, which lie inside their block.
void buildNativeTexture(const RscFile& file, const RscTextureInfo& t, uint32_t first, bool warnCutName,
                        const Settings& settings, TxdTexture* out)
{
    char name[64];
    if (shortenTextureName(t.name, settings.bExtendTextureName, name) && warnCutName)
        writeMessage("  WARNING: Texture \"%s\" has too long name. Renamed to \"%s\"", t.name, name);

    uint32_t kept = t.mipLevels - first;
    uint32_t top = topLevelSize(t);
    uint64_t offset = 0;
    uint32_t width = t.width, height = t.height;
    for (uint32_t j = 0; j < first; j++) {
        offset += sourceLevelSize(top, j);
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }

    uint32_t rasterFormat = rasterFormatOf(t.format) | (kept > 1 ? kRasterMipmapped : 0);
    *out = makeNativeTexture(kept > 1 ? kFilterLinearMipLinear : kFilterLinear, name, rasterFormat, t.format,
                             uint16_t(width), uint16_t(height), bitsPerPixelOf(t.format), uint8_t(kept),
                             hasAlphaOf(t.format), isBlockCompressed(t.format));
    if (settings.iAnisotropyLevel != 0) {
        out->hasAnisotropy = 1;
        out->anisotropyLevel = settings.iAnisotropyLevel;
    }
    for (uint32_t j = first; j < t.mipLevels; j++) {
        uint32_t size = sourceLevelSize(top, j);
        if (size > 0) {
            if (const uint8_t* source = rscSpan(file, t.pixelData, uint32_t(offset), size))
                out->levels[j - first].data.assign(source, source + size);
        }
        offset += size;
    }
}

// Builds every texture of the dictionary; baseLevel < 0 keeps all levels (the full variant).
bool fillDictionary(const RscFile& file, RscRef dict, const Settings& settings, TxdDictionary* out, bool fromLevel,
                    int32_t baseLevel)
{
    uint32_t badIndex = 0;
    TextureDamage damage = kTextureIntact;
    if (!checkTextureDictionary(file, dict, &badIndex, &damage))
        return false;
    RscList list = textureDictionaryTextures(file, dict);
    if (list.count == 0 || !list.items.present)
        return true;
    out->textures.resize(list.count);
    for (uint32_t i = 0; i < list.count; i++) {
        RscTextureInfo t;
        readChecked(file, list, i, &t);
        uint32_t first = 0;
        if (fromLevel && t.mipLevels > 0)
            first = uint32_t(baseLevel) < t.mipLevels ? uint32_t(baseLevel) : t.mipLevels - 1u;
        buildNativeTexture(file, t, first, !fromLevel, settings, &out->textures[i]);
    }
    return true;
}

// The dictionary starts empty and stays empty when it cannot be built, memory running out included.
bool buildDictionary(const RscFile& file, RscRef dict, const Settings& settings, TxdDictionary* out, bool fromLevel,
                     int32_t baseLevel)
{
    *out = TxdDictionary();
    try {
        if (fillDictionary(file, dict, settings, out, fromLevel, baseLevel))
            return true;
    } catch (const std::bad_alloc&) {
    }
    *out = TxdDictionary();
    return false;
}

} // namespace

bool checkTextureDictionary(const RscFile& file, RscRef dict, uint32_t* badIndex, TextureDamage* damage)
{
    *badIndex = 0;
    *damage = kTextureIntact;
    // A list header cut off by the end of the block is damage, not an empty dictionary.
    if (dict.present && !rscHas(dict, kTexDictTextures, 10)) {
        *damage = kTextureListOutside;
        return false;
    }
    RscList list = textureDictionaryTextures(file, dict);
    if (list.count == 0 || !list.items.present)
        return true;
    for (uint32_t i = 0; i < list.count; i++) {
        RscTextureInfo info;
        TextureDamage d = readChecked(file, list, i, &info);
        if (d != kTextureIntact) {
            *badIndex = i;
            *damage = d;
            return false;
        }
    }
    return true;
}

uint64_t textureDictionaryBound(const RscFile& file, RscRef dict)
{
    if (dict.present && !rscHas(dict, kTexDictTextures, 10))
        return kBoundPerTexture;
    RscList list = textureDictionaryTextures(file, dict);
    if (list.count == 0 || !list.items.present)
        return kBoundPerTexture;
    uint64_t total = kBoundPerTexture;
    for (uint32_t i = 0; i < list.count; i++) {
        RscTextureInfo info;
        // A damaged texture refuses the whole dictionary before anything is built.
        if (readChecked(file, list, i, &info) != kTextureIntact)
            return kBoundPerTexture;
        total += kBoundPerTexture + allLevelsSize(info);
    }
    return total;
}

bool buildTextureDictionary(const RscFile& file, RscRef dict, const Settings& settings, TxdDictionary* out)
{
    return buildDictionary(file, dict, settings, out, false, 0);
}

bool buildTextureDictionaryFromLevel(const RscFile& file, RscRef dict, const Settings& settings, TxdDictionary* out,
                                     int32_t baseLevel)
{
    return buildDictionary(file, dict, settings, out, true, baseLevel);
}

bool buildTextureDictionaryChecked(const RscFile& file, RscRef dict, const char* inputPath, const Settings& settings,
                                   TxdDictionary* out)
{
    *out = TxdDictionary();
    uint32_t index = 0;
    TextureDamage damage = kTextureIntact;
    if (!checkTextureDictionary(file, dict, &index, &damage)) {
        switch (damage) {
        case kTextureNameUnterminated:
            writeMessage("  WARNING: Texture %u of \"%s\" has a name without a terminator inside its block. "
                         "No .txd written.",
                         index, inputPath);
            break;
        case kTexturePixelsOutside:
            writeMessage("  WARNING: Texture %u of \"%s\" has pixel data reaching past its block. No .txd written.",
                         index, inputPath);
            break;
        case kTextureListOutside:
            writeMessage("  WARNING: The texture list of \"%s\" lies past its block. No .txd written.",
                         inputPath);
            break;
        default:
            writeMessage("  WARNING: Texture %u of \"%s\" is missing or its record lies outside its block. "
                         "No .txd written.",
                         index, inputPath);
            break;
        }
        return false;
    }
    if (settings.iBaseTextureLevel != 0)
        return buildTextureDictionaryFromLevel(file, dict, settings, out, settings.iBaseTextureLevel);
    return buildTextureDictionary(file, dict, settings, out);
}
