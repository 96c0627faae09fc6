// The real program reads both configuration files at start-up, settings first, then the collision rules.
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Startup, ProgramAppliesSettingsAndCollisionRules)
{
    std::string dir = makeTempDir("startup");
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "brick_wall")}));
    d.models.push_back(singleGeometryModel(quadGeometry()));
    ASSERT_TRUE(writeDrawableDictionaryFile(dir + "/props.ydd", {0x1A2B}, {d}));
    // For material 12 to reach the face, the rule text "brick" has to match the texture name
    // "brick_wall".
    writeTextFile(dir + "/col_gen_materials.dat", "material: 12\ntexture: brick -dirty\nend\n");
    writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\niCollisionModelLighting=77\n");

    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The output is named after the dictionary hash 0x1A2B given above.
    std::vector<uint8_t> col = readFileBytes(dir + "/1A2B.col");
    ASSERT_GE(col.size(), 120u);
    EXPECT_EQ(std::memcmp(col.data(), "COL3", 4), 0);
    // The offset counts from byte 4, just after the COL3 tag. The face takes 8 bytes, with the
    // material at byte 6 and the lighting at byte 7, so the size check has to come before these
    // reads.
    uint32_t faceOffset = readLe32(col, 100);
    ASSERT_NE(faceOffset, 0u);
    ASSERT_GE(col.size(), faceOffset + 4 + 8);
    EXPECT_EQ(col[faceOffset + 4 + 6], 12) << "material from col_gen_materials.dat";
    EXPECT_EQ(col[faceOffset + 4 + 7], 77) << "lighting from GeneralSettings.ini";
    removeTree(dir);
}
