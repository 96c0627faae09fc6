/*
 * Checks how buildMaterials turns a shader group into the material list of a geometry, and which
 * hashed names count as samplers or shaders of a given sort. Helpers assemble the input from
 * parameters through shaders up to a group, and Built converts it once, in its constructor, and
 * keeps the result. Each test starts from its own default settings and must change them before it
 * constructs a Built, because an existing one is not converted again.
 */
#include "common/namehash.h"
#include "model/materials.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The texture name may be null. hasData stays true even then, so a parameter with data but no name
// remains a different case from one without data, which a test gets by clearing hasData itself.
SrcShaderParameter textureParameter(const char* sampler, const char* texture)
{
    SrcShaderParameter p{};
    p.kind = 0;
    p.nameHash = NameHash(sampler);
    p.hasData = true;
    p.textureName = texture;
    return p;
}

SrcShaderParameter vectorParameter(const char* name, float x, float y)
{
    SrcShaderParameter p{};
    p.kind = 1;
    p.nameHash = NameHash(name);
    p.hasData = true;
    p.hasVector = true;
    p.x = x;
    p.y = y;
    return p;
}

SrcShader shaderOf(const char* name, std::vector<SrcShaderParameter> params)
{
    SrcShader s{};
    s.present = true;
    s.nameHash = NameHash(name);
    s.parameters = std::move(params);
    return s;
}

// Both presence flags are set even for an empty list, so groupOf({}) is a present group without
// shaders, unlike a value-initialised SrcShaderGroup, which is absent altogether.
SrcShaderGroup groupOf(std::vector<SrcShader> shaders)
{
    SrcShaderGroup g{};
    g.present = true;
    g.shadersPresent = true;
    g.shaders = std::move(shaders);
    return g;
}

// Builds the materials of a one-shader group and keeps the geometry for inspection.
struct Built {
    DffGeometry geometry;
    Built(const SrcShaderGroup& g, const Settings& settings) { buildMaterials(g, settings, &geometry); }
    const DffMaterial& m(int i = 0) const { return geometry.materials.materials[i]; }
    std::string texture(int i = 0) const { return m(i).texture.name.text; }
};

class Materials : public ::testing::Test {
protected:
    Settings settings = defaultSettings();
};

} // namespace

TEST_F(Materials, SamplerNameSets)
{
    EXPECT_TRUE(isDiffuseSampler(NameHash("DiffuseSampler")));
    EXPECT_TRUE(isDiffuseSampler(NameHash("baseTextureSampler")));
    EXPECT_TRUE(isDiffuseSampler(NameHash("texturesampler_layer0"))); // names compare without case
    EXPECT_FALSE(isDiffuseSampler(NameHash("BumpSampler")));
    EXPECT_TRUE(isNormalMapSampler(NameHash("BumpSampler2")));
    EXPECT_TRUE(isNormalMapSampler(NameHash("NormalTextureSampler")));
    EXPECT_FALSE(isNormalMapSampler(NameHash("DiffuseSampler")));
    EXPECT_TRUE(isNightEmissiveShader(NameHash("decal_emissivenight_only")));
    EXPECT_TRUE(isDayEmissiveShader(NameHash("normal_spec_emissive")));
    EXPECT_FALSE(isDayEmissiveShader(NameHash("gta_emissivenight")));
    EXPECT_TRUE(isVehicleLightShader(NameHash("gta_vehicle_lightsemissive")));
}

TEST_F(Materials, DiffuseTextureChoice)
{
    // The name is filled in although the data is marked missing, so "never" would show up as the
    // texture if hasData were ignored.
    SrcShaderParameter nullData = textureParameter("DiffuseSampler", "never");
    nullData.hasData = false;
    struct Case {
        std::vector<SrcShaderParameter> params;
        const char* expected; // null: untextured
    };
    // The first usable diffuse sampler in parameter order wins, whatever its name: "a" beats "b"
    // although DiffuseSampler comes second. An empty or null texture name does not end the search,
    // so "c" and "d" are found behind one. Missing data, a vector parameter under a sampler's name
    // and a bump sampler all leave the material untextured.
    const Case cases[] = {
        {{textureParameter("TextureSampler", "a"), textureParameter("DiffuseSampler", "b")}, "a"},
        {{textureParameter("DiffuseSampler", ""), textureParameter("BaseSampler", "c")}, "c"},
        {{textureParameter("DiffuseSampler", nullptr), textureParameter("gDiffuse", "d")}, "d"},
        {{nullData, vectorParameter("DiffuseSampler", 1, 1)}, nullptr},
        {{textureParameter("BumpSampler", "n")}, nullptr},
    };
    for (const Case& c : cases) {
        Built b(groupOf({shaderOf("default", c.params)}), settings);
        ASSERT_EQ(b.geometry.materials.materials.size(), 1u);
        const DffMaterial& m = b.m();
        EXPECT_EQ(m.isTextured, c.expected ? 1 : 0) << (c.expected ? c.expected : "untextured");
        if (c.expected) {
            EXPECT_EQ(b.texture(), c.expected);
        }
        EXPECT_EQ(std::memcmp(m.colour, "\xFF\xFF\xFF\xFF", 4), 0);
        EXPECT_EQ(m.specular, 1.0f);
        EXPECT_EQ(m.flags, 0);
    }
}

TEST_F(Materials, LongTextureNamesAreCut)
{
    // The limits are 31 characters by default and 63 with bExtendTextureName. Forty lies between
    // them, so the setting alone decides whether it is cut; seventy exceeds both. Its digits start
    // after 60 letters, so the longer cut must end in "012".
    const std::string forty(40, 'x');
    const std::string seventy = std::string(60, 'y') + "0123456789";
    settings.bExportNormalMap = true;
    SrcShaderGroup g = groupOf({shaderOf("s", {textureParameter("DiffuseSampler", forty.c_str()),
                                               textureParameter("NormalSampler", seventy.c_str())})});
    {
        Built b(g, settings);
        EXPECT_EQ(b.texture(), forty.substr(0, 31));
        EXPECT_EQ(b.m().normalMap.normalTexture.name.text, seventy.substr(0, 31));
    }
    settings.bExtendTextureName = true;
    {
        Built b(g, settings);
        EXPECT_EQ(b.texture(), forty);
        EXPECT_EQ(b.m().normalMap.normalTexture.name.text, seventy.substr(0, 63));
    }
}

TEST_F(Materials, VehicleColourMarkers)
{
    struct Case {
        std::vector<SrcShaderParameter> params;
        uint8_t colour[4];
    };
    // x = 2 marks a paint colour and y from 1 to 4 selects which one. With y = 5, or with no
    // parameter whose x is 2, the material stays white.
    const Case cases[] = {
        {{vectorParameter("matDiffuseColor", 2, 1)}, {60, 255, 0, 255}},
        {{vectorParameter("matDiffuseColor", 2, 2)}, {255, 0, 175, 255}},
        {{vectorParameter("matDiffuseColor", 2, 3)}, {0, 255, 255, 255}},
        {{vectorParameter("matDiffuseColor", 2, 4)}, {255, 0, 255, 255}},
        {{vectorParameter("matDiffuseColor", 2, 5)}, {255, 255, 255, 255}},
        {{vectorParameter("matDiffuseColor", 1, 2)}, {255, 255, 255, 255}},
        // A parameter with another x is passed over; the next one with x = 2 counts.
        {{vectorParameter("matDiffuseColor", 1, 1), vectorParameter("matDiffuseColor", 2, 3)}, {0, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Built b(groupOf({shaderOf("vehicle_paint", c.params)}), settings);
        EXPECT_EQ(std::memcmp(b.m().colour, c.colour, 4), 0)
            << int(b.m().colour[0]) << "," << int(b.m().colour[1]) << "," << int(b.m().colour[2]);
    }
}

TEST_F(Materials, EmissiveAndVehicleLightMarkers)
{
    struct Case {
        const char* shader;
        bool withMultiplier;
        bool night, day, vehicle;
        int32_t flags;
        float specular;
    };
    // A night shader needs the night setting and a day shader the day setting; both also need the
    // multiplier. Then flags become 2 or 3 and specular takes the multiplier's x, here 4. If one
    // condition fails, flags stay 0 and specular 1. Vehicle lights need only bExportAsVehicle:
    // they get flags 4 without a multiplier and keep specular 1. The default shader gets no marker
    // even with everything switched on.
    const Case cases[] = {
        {"gta_emissivenight", true, true, true, false, 2, 4.0f},
        {"gta_emissivenight", true, false, true, false, 0, 1.0f},
        {"emissive", true, true, true, false, 3, 4.0f},
        {"emissive", true, true, false, false, 0, 1.0f},
        {"emissive", false, true, true, false, 0, 1.0f},
        {"vehicle_lightsemissive", false, true, true, true, 4, 1.0f},
        {"vehicle_lightsemissive", false, true, true, false, 0, 1.0f},
        {"default", true, true, true, true, 0, 1.0f},
    };
    for (const Case& c : cases) {
        // All three settings are assigned on every pass, so no case inherits a value from the one
        // before.
        settings.bGenerateNightPrelight = c.night;
        settings.bGenerateDayPrelight = c.day;
        settings.bExportAsVehicle = c.vehicle;
        std::vector<SrcShaderParameter> params;
        if (c.withMultiplier)
            params.push_back(vectorParameter("emissiveMultiplier", 4, 0));
        Built b(groupOf({shaderOf(c.shader, params)}), settings);
        EXPECT_EQ(b.m().flags, c.flags) << c.shader << " night " << c.night << " day " << c.day;
        EXPECT_EQ(b.m().specular, c.specular) << c.shader;
    }
}

TEST_F(Materials, OneMaterialPerShaderOrOneWhiteMaterial)
{
    settings.fMaterialAmbient = 0.5f;
    settings.fMaterialDiffuse = 0.25f;
    {
        // A shader that is not present still takes a slot, which keeps material numbers equal to
        // shader numbers: "c" must be found at 2, not at 1.
        SrcShader nullShader{};
        Built b(groupOf({shaderOf("a", {}), nullShader, shaderOf("c", {textureParameter("DiffuseSampler", "t")})}), settings);
        ASSERT_EQ(b.geometry.materials.materials.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b.geometry.materials.indices[i], -1);
        EXPECT_EQ(b.m(1).isTextured, 0);
        EXPECT_EQ(b.texture(2), "t");
        EXPECT_EQ(b.m(2).ambient, 0.5f);
    }
    SrcShaderGroup absent{};
    // An absent group and a present but empty one must give the same result: a single white,
    // untextured material. Its ambient and diffuse still come from the settings, while specular is
    // 1.
    for (const SrcShaderGroup& g : {absent, groupOf({})}) {
        Built b(g, settings);
        ASSERT_EQ(b.geometry.materials.materials.size(), 1u);
        EXPECT_EQ(b.geometry.materials.indices[0], -1);
        const DffMaterial& m = b.m();
        EXPECT_EQ(m.isTextured, 0);
        EXPECT_EQ(std::memcmp(m.colour, "\xFF\xFF\xFF\xFF", 4), 0);
        EXPECT_EQ(m.ambient, 0.5f);
        EXPECT_EQ(m.diffuse, 0.25f);
        EXPECT_EQ(m.specular, 1.0f);
    }
}

TEST_F(Materials, NormalMapsOnlyWithTheSetting)
{
    // The bump sampler comes first on purpose: the diffuse texture must still be "diffuse",
    // whatever the order of the parameters.
    SrcShaderGroup g = groupOf({shaderOf("s", {textureParameter("BumpSampler", "bump"),
                                               textureParameter("DiffuseSampler", "diffuse")})});
    {
        Built b(g, settings);
        EXPECT_EQ(b.m().normalMap.present, 0);
    }
    settings.bExportNormalMap = true;
    Built b(g, settings);
    EXPECT_EQ(b.m().normalMap.present, 1);
    EXPECT_EQ(b.m().normalMap.flags, 1u);
    EXPECT_EQ(b.m().normalMap.envCoefficient, 0.0f);
    EXPECT_EQ(b.m().normalMap.normalTexture.name.text, "bump");
    EXPECT_EQ(b.texture(), "diffuse");
}
