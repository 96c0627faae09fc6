/*
 * Reads texture records from a resource block by fixed offsets; readTextureInfo takes the name
 * first, then the scalar fields.
 */
#include "resource/texture_records.h"

RscList textureDictionaryTextures(const RscFile& f, RscRef dict)
{
    return rscList(f, dict, kTexDictTextures);
}

bool readTextureName(const RscFile& f, RscRef texture, const char** name)
{
    static const char kEmpty[] = "";
    RscRef n = rscPointer(f, texture, kTextureName);
    // Without a name pointer the result depends on whether the 8-byte field itself can be read.
    if (!n.present) {
        *name = kEmpty;
        return rscHas(texture, kTextureName, 8);
    }
    return rscString(f, n, name);
}

bool readTextureInfo(const RscFile& f, RscRef texture, RscTextureInfo* out)
{
    if (!readTextureName(f, texture, &out->name))
        return false;
    if (!rscU16(f, texture, kTextureWidth, &out->width) || !rscU16(f, texture, kTextureHeight, &out->height) ||
        !rscU16(f, texture, kTextureStride, &out->stride) || !rscU32(f, texture, kTextureFormat, &out->format) ||
        !rscU8(f, texture, kTextureMipLevels, &out->mipLevels))
        return false;
    // A null pixel pointer does not fail the read, so callers test pixelData.present.
    out->pixelData = rscPointer(f, texture, kTexturePixelData);
    return true;
}
