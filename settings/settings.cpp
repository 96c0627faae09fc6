#include "settings/settings.h"

#include <INIReader.h>

#include <climits>

namespace {

const char* const kSection = "GENRL";

// Integer lookup parsed like strtol with base 0, saturated to the 32-bit range.
int32_t readSettingInt(const INIReader& reader, const char* key, int32_t fallback)
{
    long v = reader.GetInteger(kSection, key, fallback);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// Real lookup parsed like strtod; the 32-bit default is widened and the result narrowed.
float readSettingFloat(const INIReader& reader, const char* key, float fallback)
{
    return float(reader.GetReal(kSection, key, double(fallback)));
}

bool readBool(const INIReader& reader, const char* key, bool fallback)
{
    return readSettingInt(reader, key, fallback ? 1 : 0) != 0;
}

} // namespace

void loadSettingsFromFile(const char* path, Settings* out)
{
    Settings d = defaultSettings();
    Settings& s = *out;
    INIReader reader(path);
    s.bEnableLog = readBool(reader, "bEnableLog", d.bEnableLog);
    s.bHashedFileNames = readBool(reader, "bHashedFileNames", d.bHashedFileNames);
    uint32_t lod = uint32_t(readSettingInt(reader, "iLodLevel", d.iLodLevel));
    s.iLodLevel = lod > 3u ? 3 : int32_t(lod);
    s.fScaleMultiplier = readSettingFloat(reader, "fScaleMultiplier", d.fScaleMultiplier);
    s.iBaseTextureLevel = readSettingInt(reader, "iBaseTextureLevel", d.iBaseTextureLevel);
    s.iAnisotropyLevel = readSettingInt(reader, "iAnisotropyLevel", d.iAnisotropyLevel);
    s.bExtendTextureName = readBool(reader, "bExtendTextureName", d.bExtendTextureName);
    s.bExportSkeleton = readBool(reader, "bExportSkeleton", d.bExportSkeleton);
    s.bExportVertexColors = readBool(reader, "bExportVertexColors", d.bExportVertexColors);
    s.bExportNormals = readBool(reader, "bExportNormals", d.bExportNormals);
    s.bGenerateDayPrelight = readBool(reader, "bGenerateDayPrelight", d.bGenerateDayPrelight);
    s.bGenerateNightPrelight = readBool(reader, "bGenerateNightPrelight", d.bGenerateNightPrelight);
    s.bGenerateDPForDynamicObjects = readBool(reader, "bGenerateDPForDynamicObjects", d.bGenerateDPForDynamicObjects);
    s.bGenerateNPForDynamicObjects = readBool(reader, "bGenerateNPForDynamicObjects", d.bGenerateNPForDynamicObjects);
    s.fMaterialDiffuse = readSettingFloat(reader, "fMaterialDiffuse", d.fMaterialDiffuse);
    s.fMaterialAmbient = readSettingFloat(reader, "fMaterialAmbient", d.fMaterialAmbient);
    s.bExportNormalMap = readBool(reader, "bExportNormalMap", d.bExportNormalMap);
    s.fPrelightSunX = readSettingFloat(reader, "fPrelightSunX", d.fPrelightSunX);
    s.fPrelightSunY = readSettingFloat(reader, "fPrelightSunY", d.fPrelightSunY);
    s.fPrelightSunZ = readSettingFloat(reader, "fPrelightSunZ", d.fPrelightSunZ);
    // One key gives all three sun colour components: the sun is always a grey level.
    s.sunColorRed = uint8_t(uint32_t(readSettingInt(reader, "iPrelightSunColorR", d.sunColorRed)) & 0xFFu);
    s.sunColorGreen = uint8_t(uint32_t(readSettingInt(reader, "iPrelightSunColorR", d.sunColorGreen)) & 0xFFu);
    s.sunColorBlue = uint8_t(uint32_t(readSettingInt(reader, "iPrelightSunColorR", d.sunColorBlue)) & 0xFFu);
    s.fPrelightSunRangeA = readSettingFloat(reader, "fPrelightSunRangeA", d.fPrelightSunRangeA);
    s.fPrelightSunRangeB = readSettingFloat(reader, "fPrelightSunRangeB", d.fPrelightSunRangeB);
    s.fNightPrelightBaseLevel = readSettingFloat(reader, "fNightPrelightBaseLevel", d.fNightPrelightBaseLevel);
    s.fNightPrelightMultiplier = readSettingFloat(reader, "fNightPrelightMultiplier", d.fNightPrelightMultiplier);
    s.bGenerateCollision = readBool(reader, "bGenerateCollision", d.bGenerateCollision);
    s.iCollisionModelLighting =
        uint8_t(uint32_t(readSettingInt(reader, "iCollisionModelLighting", d.iCollisionModelLighting)) & 0xFFu);
    s.bOptimizeCollisionMesh = readBool(reader, "bOptimizeCollisionMesh", d.bOptimizeCollisionMesh);
    s.bGenerateCollisionAABBTree = readBool(reader, "bGenerateCollisionAABBTree", d.bGenerateCollisionAABBTree);
    s.bSkipLargeCol = readBool(reader, "bSkipLargeCol", d.bSkipLargeCol);
    s.f2dfxCoronaSizeMultiplier = readSettingFloat(reader, "f2dfxCoronaSizeMultiplier", d.f2dfxCoronaSizeMultiplier);
    s.f2dfxPointlightSizeMultiplier =
        readSettingFloat(reader, "f2dfxPointlightSizeMultiplier", d.f2dfxPointlightSizeMultiplier);
    s.f2dfxShadowSizeMultiplier = readSettingFloat(reader, "f2dfxShadowSizeMultiplier", d.f2dfxShadowSizeMultiplier);
    s.f2dfxCoronaFarClip = readSettingFloat(reader, "f2dfxCoronaFarClip", d.f2dfxCoronaFarClip);
    s.bGenerateBreakableModel = readBool(reader, "bGenerateBreakableModel", d.bGenerateBreakableModel);
    s.fBreakableLighting = readSettingFloat(reader, "fBreakableLighting", d.fBreakableLighting);
    s.fBrokenLighting = readSettingFloat(reader, "fBrokenLighting", d.fBrokenLighting);
    s.iFirstUVChannel = readSettingInt(reader, "iFirstUVChannel", d.iFirstUVChannel);
    s.iSecondUVChannel = readSettingInt(reader, "iSecondUVChannel", d.iSecondUVChannel);
    s.bExportAsVehicle = readBool(reader, "bExportAsVehicle", d.bExportAsVehicle);
    s.bExportVehicleLightMaterials = readBool(reader, "bExportVehicleLightMaterials", d.bExportVehicleLightMaterials);
    s.bExportImVehFtLightMaterials = readBool(reader, "bExportImVehFtLightMaterials", d.bExportImVehFtLightMaterials);
}
