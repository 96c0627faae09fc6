#pragma once
#include <cstdint>

// The keys of section GENRL of GeneralSettings.ini, one field per key, in file-table order.
struct Settings {
    bool bEnableLog;
    bool bHashedFileNames;
    int32_t iLodLevel;
    float fScaleMultiplier;
    int32_t iAnisotropyLevel;
    int32_t iBaseTextureLevel;
    bool bExtendTextureName;
    bool bExportSkeleton;
    bool bExportVertexColors;
    bool bExportNormals;
    float fMaterialDiffuse;
    float fMaterialAmbient;
    bool bExportNormalMap;
    bool bGenerateDayPrelight;
    bool bGenerateNightPrelight;
    bool bGenerateDPForDynamicObjects;
    bool bGenerateNPForDynamicObjects;
    float fNightPrelightBaseLevel;
    float fNightPrelightMultiplier;
    float fPrelightSunX;
    float fPrelightSunY;
    float fPrelightSunZ;
    uint8_t sunColorRed;
    uint8_t sunColorGreen;
    uint8_t sunColorBlue;
    float fPrelightSunRangeA;
    float fPrelightSunRangeB;
    float f2dfxCoronaSizeMultiplier;
    float f2dfxPointlightSizeMultiplier;
    float f2dfxShadowSizeMultiplier;
    float f2dfxCoronaFarClip;
    bool bGenerateCollision;
    uint8_t iCollisionModelLighting;
    bool bOptimizeCollisionMesh;
    bool bGenerateCollisionAABBTree;
    bool bSkipLargeCol;
    bool bGenerateBreakableModel;
    float fBreakableLighting;
    float fBrokenLighting;
    int32_t iFirstUVChannel;
    int32_t iSecondUVChannel;
    bool bExportAsVehicle;
    bool bExportVehicleLightMaterials;
    bool bExportImVehFtLightMaterials;
};

// Returns a record holding every default value.
constexpr Settings defaultSettings()
{
    Settings s{};
    s.bEnableLog = true;
    s.bHashedFileNames = false;
    s.iLodLevel = 0;
    s.fScaleMultiplier = 1.0f;
    s.iAnisotropyLevel = 0;
    s.iBaseTextureLevel = 0;
    s.bExtendTextureName = false;
    s.bExportSkeleton = false;
    s.bExportVertexColors = true;
    s.bExportNormals = true;
    s.fMaterialDiffuse = 1.0f;
    s.fMaterialAmbient = 1.0f;
    s.bExportNormalMap = false;
    s.bGenerateDayPrelight = true;
    s.bGenerateNightPrelight = true;
    s.bGenerateDPForDynamicObjects = false;
    s.bGenerateNPForDynamicObjects = false;
    s.fNightPrelightBaseLevel = 0.4f;
    s.fNightPrelightMultiplier = 1.0f;
    s.fPrelightSunX = 1.0f;
    s.fPrelightSunY = 1.0f;
    s.fPrelightSunZ = 0.5f;
    s.sunColorRed = 255;
    s.sunColorGreen = 255;
    s.sunColorBlue = 255;
    s.fPrelightSunRangeA = 0.5f;
    s.fPrelightSunRangeB = 1.0f;
    s.f2dfxCoronaSizeMultiplier = 1.3f;
    s.f2dfxPointlightSizeMultiplier = 1.0f;
    s.f2dfxShadowSizeMultiplier = 1.0f;
    s.f2dfxCoronaFarClip = 150.0f;
    s.bGenerateCollision = true;
    s.iCollisionModelLighting = 255;
    s.bOptimizeCollisionMesh = true;
    s.bGenerateCollisionAABBTree = true;
    s.bSkipLargeCol = true;
    s.bGenerateBreakableModel = false;
    s.fBreakableLighting = 0.3f;
    s.fBrokenLighting = 0.2f;
    s.iFirstUVChannel = 0;
    s.iSecondUVChannel = -1;
    s.bExportAsVehicle = false;
    s.bExportVehicleLightMaterials = true;
    s.bExportImVehFtLightMaterials = true;
    return s;
}

// Reads the settings file at path into *out (defaults for a missing file or key); reports nothing.
void loadSettingsFromFile(const char* path, Settings* out);
