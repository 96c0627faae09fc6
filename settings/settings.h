#pragma once
#include "platform/input_file.h"

#include <cstdint>
#include <functional>
#include <string>

// How the text of a key becomes its field.
enum class SettingKind {
    Flag,     // bool: any nonzero integer is true
    Integer,  // int32_t: integer, saturated to 32 bits
    LodLevel, // int32_t: integer taken as unsigned, above 3 becomes 3
    LowByte,  // uint8_t: low 8 bits of the integer
    Real,     // float: real number narrowed to 32 bits
};

template <SettingKind> struct SettingType;
template <> struct SettingType<SettingKind::Flag> {
    using type = bool;
};
template <> struct SettingType<SettingKind::Integer> {
    using type = int32_t;
};
template <> struct SettingType<SettingKind::LodLevel> {
    using type = int32_t;
};
template <> struct SettingType<SettingKind::LowByte> {
    using type = uint8_t;
};
template <> struct SettingType<SettingKind::Real> {
    using type = float;
};

// The keys of section GENRL of GeneralSettings.ini, one row per field of Settings, in field order:
// X(member, key, kind, default). The three sun colour components all come from the one key iPrelightSunColorR.
#define VELOURAN_SETTINGS(X) \
    X(bEnableLog, "bEnableLog", Flag, true) \
    X(bHashedFileNames, "bHashedFileNames", Flag, false) \
    X(iLodLevel, "iLodLevel", LodLevel, 0) \
    X(fScaleMultiplier, "fScaleMultiplier", Real, 1.0f) \
    X(iAnisotropyLevel, "iAnisotropyLevel", Integer, 0) \
    X(iBaseTextureLevel, "iBaseTextureLevel", Integer, 0) \
    X(bExtendTextureName, "bExtendTextureName", Flag, false) \
    X(bConvertUnreadableTextures, "bConvertUnreadableTextures", Flag, false) \
    X(bExportSkeleton, "bExportSkeleton", Flag, false) \
    X(bExportVertexColors, "bExportVertexColors", Flag, true) \
    X(bExportNormals, "bExportNormals", Flag, true) \
    X(fMaterialDiffuse, "fMaterialDiffuse", Real, 1.0f) \
    X(fMaterialAmbient, "fMaterialAmbient", Real, 1.0f) \
    X(bExportNormalMap, "bExportNormalMap", Flag, false) \
    X(bGenerateDayPrelight, "bGenerateDayPrelight", Flag, true) \
    X(bGenerateNightPrelight, "bGenerateNightPrelight", Flag, true) \
    X(bGenerateDPForDynamicObjects, "bGenerateDPForDynamicObjects", Flag, false) \
    X(bGenerateNPForDynamicObjects, "bGenerateNPForDynamicObjects", Flag, false) \
    X(fNightPrelightBaseLevel, "fNightPrelightBaseLevel", Real, 0.4f) \
    X(fNightPrelightMultiplier, "fNightPrelightMultiplier", Real, 1.0f) \
    X(fPrelightSunX, "fPrelightSunX", Real, 1.0f) \
    X(fPrelightSunY, "fPrelightSunY", Real, 1.0f) \
    X(fPrelightSunZ, "fPrelightSunZ", Real, 0.5f) \
    X(sunColorRed, "iPrelightSunColorR", LowByte, 255) \
    X(sunColorGreen, "iPrelightSunColorR", LowByte, 255) \
    X(sunColorBlue, "iPrelightSunColorR", LowByte, 255) \
    X(fPrelightSunRangeA, "fPrelightSunRangeA", Real, 0.5f) \
    X(fPrelightSunRangeB, "fPrelightSunRangeB", Real, 1.0f) \
    X(f2dfxCoronaSizeMultiplier, "f2dfxCoronaSizeMultiplier", Real, 1.3f) \
    X(f2dfxPointlightSizeMultiplier, "f2dfxPointlightSizeMultiplier", Real, 1.0f) \
    X(f2dfxShadowSizeMultiplier, "f2dfxShadowSizeMultiplier", Real, 1.0f) \
    X(f2dfxCoronaFarClip, "f2dfxCoronaFarClip", Real, 150.0f) \
    X(bGenerateCollision, "bGenerateCollision", Flag, true) \
    X(iCollisionModelLighting, "iCollisionModelLighting", LowByte, 255) \
    X(bOptimizeCollisionMesh, "bOptimizeCollisionMesh", Flag, true) \
    X(bGenerateCollisionAABBTree, "bGenerateCollisionAABBTree", Flag, true) \
    X(bSkipLargeCol, "bSkipLargeCol", Flag, true) \
    X(bFitLargeCollision, "bFitLargeCollision", Flag, false) \
    X(bGenerateBreakableModel, "bGenerateBreakableModel", Flag, false) \
    X(fBreakableLighting, "fBreakableLighting", Real, 0.3f) \
    X(fBrokenLighting, "fBrokenLighting", Real, 0.2f) \
    X(iFirstUVChannel, "iFirstUVChannel", Integer, 0) \
    X(iSecondUVChannel, "iSecondUVChannel", Integer, -1) \
    X(bExportAsVehicle, "bExportAsVehicle", Flag, false) \
    X(bExportVehicleLightMaterials, "bExportVehicleLightMaterials", Flag, true) \
    X(bExportImVehFtLightMaterials, "bExportImVehFtLightMaterials", Flag, true) \
    X(bShowMessageBoxes, "bShowMessageBoxes", Flag, true) \
    X(iThreads, "iThreads", Integer, 0) \
    X(bWriteReport, "bWriteReport", Flag, false)

// One field per row of the table above.
struct Settings {
#define VELOURAN_SETTING_FIELD(member, key, kind, value) SettingType<SettingKind::kind>::type member;
    VELOURAN_SETTINGS(VELOURAN_SETTING_FIELD)
#undef VELOURAN_SETTING_FIELD
};

// Returns a record holding every default value.
constexpr Settings defaultSettings()
{
    Settings s{};
#define VELOURAN_SETTING_DEFAULT(member, key, kind, value) s.member = value;
    VELOURAN_SETTINGS(VELOURAN_SETTING_DEFAULT)
#undef VELOURAN_SETTING_DEFAULT
    return s;
}

// The text a settings file gives for a key of section GENRL; "" when it has no such key.
using SettingsText = std::function<std::string(const char* key)>;

// Fills *out from the texts of every key; a key without a readable number keeps its default.
void readSettings(const SettingsText& textOf, Settings* out);

// Fills *out from the text of a settings file (defaults for every key it does not give).
void readSettingsText(const std::string& text, Settings* out);

// Reads the settings file at path into *out when it is a regular file of at most kMaxConfigFileBytes; otherwise
// *out holds the defaults. Reports nothing; the result tells which it was.
SmallFileRead loadSettingsFromFile(const char* path, Settings* out);
