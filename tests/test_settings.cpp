#include "settings/settings.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

Settings loadText(const std::string& text)
{
    std::string dir = makeTempDir("ini");
    writeTextFile(dir + "/GeneralSettings.ini", text);
    Settings s{};
    loadSettingsFromFile((dir + "/GeneralSettings.ini").c_str(), &s);
    removeTree(dir);
    return s;
}

} // namespace

TEST(Settings, MissingFileGivesDefaults)
{
    Settings s{};
    loadSettingsFromFile("/nonexistent/GeneralSettings.ini", &s);
    Settings d = defaultSettings();
    EXPECT_TRUE(s.bEnableLog);
    EXPECT_TRUE(s.bGenerateCollision);
    EXPECT_TRUE(s.bOptimizeCollisionMesh && s.bGenerateCollisionAABBTree && s.bSkipLargeCol);
    EXPECT_EQ(s.iSecondUVChannel, -1);
    EXPECT_EQ(s.iCollisionModelLighting, 255);
    EXPECT_FLOAT_EQ(s.f2dfxCoronaSizeMultiplier, 1.3f);
    EXPECT_FLOAT_EQ(s.fNightPrelightBaseLevel, 0.4f);
    EXPECT_EQ(s.iLodLevel, d.iLodLevel);
    EXPECT_EQ(s.fScaleMultiplier, 1.0f);
    EXPECT_EQ(s.sunColorGreen, 255);
    EXPECT_TRUE(s.bExportVertexColors && s.bExportNormals && s.bGenerateDayPrelight && s.bGenerateNightPrelight);
    EXPECT_FALSE(s.bHashedFileNames || s.bExportSkeleton || s.bExportAsVehicle || s.bGenerateBreakableModel);
    EXPECT_TRUE(s.bExportVehicleLightMaterials && s.bExportImVehFtLightMaterials);
    EXPECT_FLOAT_EQ(s.fBrokenLighting, 0.2f);
    EXPECT_FLOAT_EQ(s.f2dfxCoronaFarClip, 150.0f);
}

TEST(Settings, ConversionsOnLoad)
{
    struct Case {
        const char* text;
        bool (*check)(const Settings&);
    } cases[] = {
        {"bGenerateCollision=false", [](const Settings& s) { return s.bGenerateCollision; }},
        {"bGenerateCollision=0", [](const Settings& s) { return !s.bGenerateCollision; }},
        {"iLodLevel=7", [](const Settings& s) { return s.iLodLevel == 3; }},
        {"iLodLevel=-1", [](const Settings& s) { return s.iLodLevel == 3; }},
        {"iLodLevel=2", [](const Settings& s) { return s.iLodLevel == 2; }},
        {"iCollisionModelLighting=300", [](const Settings& s) { return s.iCollisionModelLighting == 44; }},
        {"iCollisionModelLighting=-1", [](const Settings& s) { return s.iCollisionModelLighting == 255; }},
        {"iPrelightSunColorR=128",
         [](const Settings& s) { return s.sunColorRed == 128 && s.sunColorGreen == 128 && s.sunColorBlue == 128; }},
        {"iSecondUVChannel=010", [](const Settings& s) { return s.iSecondUVChannel == 8; }},
        {"iSecondUVChannel=0x10", [](const Settings& s) { return s.iSecondUVChannel == 16; }},
        {"iFirstUVChannel=99999999999", [](const Settings& s) { return s.iFirstUVChannel == INT32_MAX; }},
        {"fScaleMultiplier=2,5", [](const Settings& s) { return s.fScaleMultiplier == 2.0f; }},
        {"fScaleMultiplier=abc", [](const Settings& s) { return s.fScaleMultiplier == 1.0f; }},
        {"fScaleMultiplier=1e1", [](const Settings& s) { return s.fScaleMultiplier == 10.0f; }},
        {"bEnableLog=0 ; no log", [](const Settings& s) { return !s.bEnableLog; }},
        {"BENABLELOG=0", [](const Settings& s) { return !s.bEnableLog; }},
        {"iLodLevel=1\niLodLevel=2", [](const Settings& s) { return s.iLodLevel == 1; }},
        {"bEnableLog=1\n  bHashedFileNames=1", [](const Settings& s) { return s.bEnableLog && !s.bHashedFileNames; }},
        {"iLodLevel : 2", [](const Settings& s) { return s.iLodLevel == 2; }},
        {"; bEnableLog=0\n# iLodLevel=2", [](const Settings& s) { return s.bEnableLog && s.iLodLevel == 0; }},
        {"malformed line\niLodLevel=2", [](const Settings& s) { return s.iLodLevel == 2; }},
    };
    for (const Case& c : cases) {
        Settings s = loadText(std::string("[GENRL]\n") + c.text + "\n");
        EXPECT_TRUE(c.check(s)) << c.text;
    }
}

TEST(Settings, SectionRules)
{
    EXPECT_FALSE(loadText("[genrl]\nbEnableLog=0\n").bEnableLog);
    EXPECT_TRUE(loadText("bEnableLog=0\n[GENRL]\n").bEnableLog);
    EXPECT_TRUE(loadText("[OTHER]\nbEnableLog=0\n").bEnableLog);
    EXPECT_FALSE(loadText("\xEF\xBB\xBF[GENRL]\nbEnableLog=0\n").bEnableLog);
    EXPECT_EQ(loadText("[GENRL]\niLodLevel=1\n[OTHER]\niLodLevel=2\n").iLodLevel, 1);
}
