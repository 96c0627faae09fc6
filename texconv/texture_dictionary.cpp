/*
 * Turns the textures of a resource dictionary into a native texture dictionary in two steps.
 * Planning reads the texture records, checks that names and level data lie inside their blocks and
 * adds up an upper bound of the output size; the first damaged texture ends it with an empty plan.
 * Building works from the plan alone and takes the pixels from the resource, copied or converted,
 * so planning must have succeeded on the same RscFile. The public build functions all end in
 * buildDictionary, which empties the output again when memory runs out.
 */
#include "texconv/texture_dictionary.h"

#include "common/message_sink.h"
#include "resource/rsc_file.h"
#include "resource/texture_records.h"
#include "rwstream/chunk_bounds.h"
#include "texconv/texture_convert.h"
#include "texconv/texture_formats.h"

#include <cstring>
#include <new>

bool shortenTextureName(const char* name, bool extendedNames, char out[64])
{
    size_t limit = extendedNames ? 63 : 31;
    size_t length = std::strlen(name);
    std::memset(out, 0, 64);
    // A name of 64 or more characters fills the buffer without a terminator, so the write at limit
    // must come after the copy. With limit 31, a name of 40 characters ends at index 31, while
    // characters 32 to 39 stay in the buffer behind the terminator.
    std::memcpy(out, name, length < 64 ? length + 1 : 64);
    out[limit] = 0;
    return length > limit;
}

uint32_t sourceLevelSize(uint32_t topSize, uint32_t level)
{
    // Each level has a quarter of the bytes of the one above: a top level of 8 bytes gives 8, 2,
    // 0. Level 16 would shift a 32-bit value by 32 bits, which C++ leaves undefined, hence the
    // test.
    return level < 16 ? topSize >> (2 * level) : 0;
}

namespace {

// Top-level byte size of a source texture; height x stride of two 16-bit values always fits 32 bits.
uint32_t topLevelSize(const RscTextureInfo& t)
{
    // Without the casts both factors would be promoted to signed int, and 65535 x 65535 would
    // overflow it.
    return uint32_t(t.height) * uint32_t(t.stride);
}

// Bytes of all stored levels; every level must lie inside the pixel data's block.
uint64_t allLevelsSize(const RscTextureInfo& t)
{
    // The sum needs 64 bits: the top level alone can come close to 4 GiB, and the smaller levels
    // add up to a third more.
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
    // A texture without any level bytes passes here whatever its pixel reference is; the build
    // step then reads no pixels for it.
    if (bytes > 0 && !rscHas(info->pixelData, 0, bytes))
        return kTexturePixelsOutside;
    return kTextureIntact;
}

// Fills one native texture from source levels first .. mipLevels-1, which lie inside their block.
void buildNativeTexture(const RscFile& file, const RscTextureInfo& t, uint32_t first, bool warnCutName,
                        const Settings& settings, TxdTexture* out, MessageSink& sink)
{
    char name[64];
    // The shortening stands first in the condition because name must be filled even when no
    // warning is wanted.
    if (shortenTextureName(t.name, settings.bExtendTextureName, name) && warnCutName)
        sendMessage(sink, "  WARNING: Texture \"%s\" has too long name. Renamed to \"%s\"", t.name, name);

    // The caller keeps first below mipLevels, or at 0 when there are no levels; otherwise this
    // subtraction would wrap around.
    uint32_t kept = t.mipLevels - first;
    uint32_t top = topLevelSize(t);
    uint64_t offset = 0;
    uint32_t width = t.width, height = t.height;
    // Levels are packed one after another, so the skipped ones give the offset of the first kept
    // one. For 256 x 64 and first = 2, the offset is top + top / 4 and the size written to the
    // header is 64 x 16. A side stops at 1.
    for (uint32_t j = 0; j < first; j++) {
        offset += sourceLevelSize(top, j);
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }

    // A format the older engine cannot read is decoded and encoded again when the settings ask for it.
    ConvertedTexture converted;
    bool convert = false;
    if (settings.bConvertUnreadableTextures) {
        if (const UnreadableFormat* unreadable = findUnreadableFormat(t.format)) {
            const uint8_t* pixels = allLevelsSize(t) > 0 ? rscSpan(file, t.pixelData, 0, uint32_t(allLevelsSize(t)))
                                                         : nullptr;
            // The converter gets the full-size dimensions and the start of level 0, as it skips to
            // first itself; the halved width and height serve only the native texture's header.
            if (convertBc7Texture(pixels, t.width, t.height, t.stride, t.mipLevels, first, &converted) ==
                ConversionRefusal::kNone) {
                convert = true;
                sendMessage(sink,
                            "  WARNING: Texture \"%s\" is in format %s, which the older engine cannot read; it "
                            "was converted to %s.",
                            t.name, unreadable->name, converted.format == kFormatDxt5 ? "DXT5" : "DXT1");
            } else {
                sendMessage(sink,
                            "  WARNING: Texture \"%s\" is in format %s, which the older engine cannot read; its "
                            "rows do not match its width, so it was copied unchanged.",
                            t.name, unreadable->name);
            }
        }
    }
    // The raster fields below must describe the data actually stored, so they follow the new
    // format after a conversion and the source format otherwise.
    uint32_t format = convert ? converted.format : t.format;

    // The mipmap flag and the filter depend on the kept levels: a texture cut down to one level is
    // written as having no mipmaps.
    uint32_t rasterFormat = rasterFormatOf(format) | (kept > 1 ? kRasterMipmapped : 0);
    *out = makeNativeTexture(kept > 1 ? kFilterLinearMipLinear : kFilterLinear, name, rasterFormat, format,
                             uint16_t(width), uint16_t(height), bitsPerPixelOf(format), uint8_t(kept),
                             hasAlphaOf(format), isBlockCompressed(format));
    if (settings.iAnisotropyLevel != 0) {
        out->hasAnisotropy = 1;
        out->anisotropyLevel = settings.iAnisotropyLevel;
    }
    if (convert) {
        // Both level lists start at the first kept level, hence the index j - first.
        for (uint32_t j = first; j < t.mipLevels; j++)
            out->levels[j - first].data = std::move(converted.levels[j - first]);
        return;
    }
    for (uint32_t j = first; j < t.mipLevels; j++) {
        uint32_t size = sourceLevelSize(top, j);
        // A level whose size has been shifted down to 0 still counts among the kept levels but
        // gets no data assigned.
        if (size > 0) {
            if (const uint8_t* source = rscSpan(file, t.pixelData, uint32_t(offset), size))
                out->levels[j - first].data.assign(source, source + size);
        }
        offset += size;
    }
}

// Builds every texture of the plan; fromLevel leaves out the baseLevel largest levels.
void fillDictionary(const RscFile& file, const TexturePlan& plan, const Settings& settings, TxdDictionary* out,
                    bool fromLevel, int32_t baseLevel, MessageSink& sink)
{
    out->textures.resize(plan.textures.size());
    for (size_t i = 0; i < plan.textures.size(); i++) {
        const RscTextureInfo& t = plan.textures[i];
        uint32_t first = 0;
        // With 5 levels, a baseLevel of 2 starts at level 2 and one of 9 at level 4, the smallest.
        // A negative value becomes a huge unsigned one and also ends at the smallest level. A
        // texture without levels keeps first = 0, as mipLevels - 1 would wrap.
        if (fromLevel && t.mipLevels > 0)
            first = uint32_t(baseLevel) < t.mipLevels ? uint32_t(baseLevel) : t.mipLevels - 1u;
        // Cut names are reported only when no base level is applied; conversions are reported
        // either way.
        buildNativeTexture(file, t, first, !fromLevel, settings, &out->textures[i], sink);
    }
}

// The dictionary starts empty and stays empty when it cannot be built for want of memory.
bool buildDictionary(const RscFile& file, const TexturePlan& plan, const Settings& settings, TxdDictionary* out,
                     bool fromLevel, int32_t baseLevel, MessageSink& sink)
{
    *out = TxdDictionary();
    // Only a failed allocation is caught; any textures finished before it are thrown away with the
    // rest, so the caller never sees a partial dictionary.
    try {
        fillDictionary(file, plan, settings, out, fromLevel, baseLevel, sink);
        return true;
    } catch (const std::bad_alloc&) {
    }
    *out = TxdDictionary();
    return false;
}

} // namespace

bool planTextureDictionary(const RscFile& file, RscRef dict, TexturePlan* plan, uint32_t* badIndex,
                           TextureDamage* damage)
{
    *plan = TexturePlan();
    // The bound starts with the cost of a dictionary without textures and grows by one texture per
    // pass of the loop.
    plan->bound = textureDictionaryBound(0);
    *badIndex = 0;
    *damage = kTextureIntact;
    // A list header cut off by the end of the block is damage, not an empty dictionary.
    if (dict.present && !rscHas(dict, kTexDictTextures, 10)) {
        *damage = kTextureListOutside;
        // No texture has been read yet, so badIndex stays 0 and means nothing for this kind of
        // damage.
        return false;
    }
    RscList list = textureDictionaryTextures(file, dict);
    // An empty list is a success: the plan has no textures and the bound of an empty dictionary.
    if (list.count == 0 || !list.items.present)
        return true;
    plan->textures.resize(list.count);
    for (uint32_t i = 0; i < list.count; i++) {
        TextureDamage d = readChecked(file, list, i, &plan->textures[i]);
        if (d != kTextureIntact) {
            *plan = TexturePlan();
            *badIndex = i;
            *damage = d;
            return false;
        }
        // Every stored level, as dropping the largest ones (iBaseTextureLevel) only takes bytes away.
        const RscTextureInfo& t = plan->textures[i];
        // The level sizes are those of the source format. They also cover converted pixels, as BC7
        // and DXT5 both take 16 bytes per 4 x 4 block and DXT1 takes 8.
        plan->bound += nativeTextureBound(rasterPaletteBytes(rasterFormatOf(t.format)), t.mipLevels, allLevelsSize(t));
    }
    return true;
}

bool buildTextureDictionary(const RscFile& file, const TexturePlan& plan, const Settings& settings,
                            TxdDictionary* out, MessageSink& sink)
{
    return buildDictionary(file, plan, settings, out, false, 0, sink);
}

bool buildTextureDictionaryFromLevel(const RscFile& file, const TexturePlan& plan, const Settings& settings,
                                     TxdDictionary* out, int32_t baseLevel, MessageSink& sink)
{
    return buildDictionary(file, plan, settings, out, true, baseLevel, sink);
}

bool buildTextureDictionaryBySettings(const RscFile& file, const TexturePlan& plan, const Settings& settings,
                                      TxdDictionary* out, MessageSink& sink)
{
    // Level 0 takes the path that keeps all levels and reports cut names; any other value takes
    // the one that is silent about them.
    if (settings.iBaseTextureLevel != 0)
        return buildTextureDictionaryFromLevel(file, plan, settings, out, settings.iBaseTextureLevel, sink);
    return buildTextureDictionary(file, plan, settings, out, sink);
}

bool planTextureDictionaryChecked(const RscFile& file, RscRef dict, const char* inputPath, TexturePlan* plan,
                                  MessageSink& sink)
{
    uint32_t index = 0;
    TextureDamage damage = kTextureIntact;
    // Planning stops at the first damage, so at most one warning is sent per dictionary.
    if (!planTextureDictionary(file, dict, plan, &index, &damage)) {
        switch (damage) {
        case kTextureNameUnterminated:
            sendMessage(sink, "  WARNING: Texture %u of \"%s\" has a name without a terminator inside its block. "
                              "No .txd written.",
                        index, inputPath);
            break;
        case kTexturePixelsOutside:
            sendMessage(sink, "  WARNING: Texture %u of \"%s\" has pixel data reaching past its block. No .txd written.",
                        index, inputPath);
            break;
        case kTextureListOutside:
            sendMessage(sink, "  WARNING: The texture list of \"%s\" lies past its block. No .txd written.",
                        inputPath);
            break;
        // Of the damage kinds that planning reports, kTextureRecordMissing is the one left for
        // this branch.
        default:
            sendMessage(sink, "  WARNING: Texture %u of \"%s\" is missing or its record lies outside its block. "
                              "No .txd written.",
                        index, inputPath);
            break;
        }
        return false;
    }
    return true;
}
