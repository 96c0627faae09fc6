/*
 * Tests the last pass over a converted clump, which prelights, picks UV channels, scales
 * positions, drops unwanted data and sets up normal-map rendering. Most tests build a small clump
 * in TestClump, change the few fields they care about, run finishClump once and compare the result
 * with exact numbers. Where lights are tested, addLightEffects runs before finishClump, so the
 * stored effect positions can be checked after scaling. The two booleans of finishClump switch day
 * prelight and night prelight, in that order. The render-rights test skips the clump and calls
 * attachNormalMapRendering on a bare atomic.
 */
#include "model/finish.h"
#include "rwstream/extensions.h"
#include "rwstream/geometry.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A clump with one atomic and one geometry of n vertices (positions, normals), one mesh over all vertices.
struct TestClump {
    DffClump clump = makeClump(1, 1, 1);
    explicit TestClump(int32_t n, uint32_t format = 0x52, uint32_t uvSets = 1, int32_t materials = 1)
    {
        clump.atomics[0].flags = 5;
        DffGeometry* g = geo();
        *g = makeGeometry(0, n, format, uvSets, 0, 0, 0, 0);
        // There is one material slot and one mesh per requested material. The meshes start without
        // indices, so a test that depends on which vertices a material covers must call setMesh.
        g->materials.indices.assign(size_t(materials), 0);
        g->materials.materials.resize(size_t(materials));
        for (DffMaterial& m : g->materials.materials)
            m.specular = 1.0f;
        g->meshSplit.present = 1;
        g->meshSplit.meshes.resize(size_t(materials));
    }
    // The pointer leads into the clump's geometries vector and lasts only while that vector is not
    // resized.
    DffGeometry* geo() { return &clump.geometries[0]; }
    // Needs a format with the normals bit 0x10, such as the default 0x52. The index is not
    // checked.
    void setNormal(int32_t v, float x, float y, float z)
    {
        float* n = geo()->morphTargets[0].normals.data() + v * 3;
        n[0] = x;
        n[1] = y;
        n[2] = z;
    }
    void setMesh(uint32_t m, uint32_t material, std::initializer_list<uint32_t> indices)
    {
        DffMesh& mesh = geo()->meshSplit.meshes[m];
        mesh.materialIndex = material;
        mesh.indices = indices;
    }
    // Four bytes per vertex. The pointer is only usable while the colours array is filled, so
    // tests check emptiness or presence separately.
    const uint8_t* colour(int32_t v) { return geo()->colours.data() + v * 4; }
    const uint8_t* night(int32_t v) { return geo()->extraColours.colours.data() + v * 4; }
};

void expectRgba(const uint8_t* c, int r, int g, int b, int a)
{
    EXPECT_EQ(c[0], r);
    EXPECT_EQ(c[1], g);
    EXPECT_EQ(c[2], b);
    EXPECT_EQ(c[3], a);
}

} // namespace

TEST(Finish, DayAndNightPrelightWithDefaults)
{
    Settings settings = defaultSettings();
    TestClump t(3);
    // The first two normals are left at length 1.5, so the expected values also depend on normals
    // being normalised.
    t.setNormal(0, 1, 1, 0.5f);    // along the sun
    t.setNormal(1, -1, -1, -0.5f); // facing away
    t.setNormal(2, 0, 0, 0);       // zero normal lights like (0, 0, 1)
    finishClump(&t.clump, true, true, settings);
    expectRgba(t.colour(0), 255, 255, 255, 255);
    expectRgba(t.colour(1), 127, 127, 127, 255);
    // The three values fit half brightness plus half the cosine to the sun, with negative cosines
    // cut to 0. For (0, 0, 1) the cosine is 0.5 / 1.5 = 1/3, giving (0.5 + 0.5 / 3) * 255 = 170;
    // facing away leaves 127.5, stored as 127.
    expectRgba(t.colour(2), 170, 170, 170, 255);
    // Stops the test here if the night colours are missing, since night() would otherwise point
    // into an empty array.
    ASSERT_TRUE(t.geo()->extraColours.present);
    for (int v = 0; v < 3; ++v)
        expectRgba(t.night(v), 102, 102, 102, 255);

    // Format 0x42 lacks the normals bit, so both vertices get the same 127 as one facing away from
    // the sun.
    TestClump flat(2, 0x42);
    finishClump(&flat.clump, true, false, settings);
    expectRgba(flat.colour(1), 127, 127, 127, 255);
    EXPECT_FALSE(flat.geo()->extraColours.present);
}

TEST(Finish, EmissiveBrighteningOncePerVertexAndPass)
{
    Settings settings = defaultSettings();
    // Without normals every vertex starts from the same base, 127 by day and 102 by night, so a
    // difference can only come from the emissive meshes.
    TestClump t(4, 0x42, 1, 2);
    // This pointer is read again after finishClump, so it relies on the materials vector keeping
    // its storage.
    DffMaterial* mats = t.geo()->materials.materials.data();
    mats[0].flags = 3; // day emissive
    // The added brightness follows specular: 0.2 * 255 = 51, so day gives 127 + 51 = 178 and night
    // 102 + 51 = 153.
    mats[0].specular = 0.2f;
    mats[1].flags = 2; // night emissive
    mats[1].specular = 0.2f;
    // Vertex 1 is listed twice here and once more in the second mesh. Adding per index instead of
    // per vertex would give it 229 by day.
    t.setMesh(0, 0, {0, 1, 1});
    t.setMesh(1, 1, {1, 2});
    finishClump(&t.clump, true, true, settings);
    // Day: only the day-emissive mesh adds 51, once per vertex.
    expectRgba(t.colour(0), 178, 178, 178, 255);
    expectRgba(t.colour(1), 178, 178, 178, 255);
    expectRgba(t.colour(2), 127, 127, 127, 255);
    // Night: both meshes qualify (bit 1); vertex 1 is brightened once, by the first mesh.
    expectRgba(t.night(0), 153, 153, 153, 255);
    expectRgba(t.night(1), 153, 153, 153, 255);
    expectRgba(t.night(2), 153, 153, 153, 255);
    // Vertex 3 belongs to no mesh and keeps the plain night level.
    expectRgba(t.night(3), 102, 102, 102, 255);
    // Markers are cleared down to the vehicle-light bit and specular goes to 0.
    EXPECT_EQ(mats[0].flags, 0);
    EXPECT_EQ(mats[0].specular, 0.0f);
}

TEST(Finish, ColoursRemovedAndRecreated)
{
    Settings settings = defaultSettings();
    // Stays off for all three clumps below: colours are dropped when no prelight is asked for, yet
    // night prelight still produces day colours.
    settings.bExportVertexColors = false;
    TestClump t(2, 0x4A);
    t.geo()->colours[0] = 9;
    finishClump(&t.clump, false, false, settings);
    EXPECT_TRUE(t.geo()->colours.empty());
    // The format bit must go together with the array, because readers use it to decide whether
    // colours follow.
    EXPECT_EQ(t.geo()->format & 0x8, 0u);

    TestClump n(2, 0x4A);
    finishClump(&n.clump, false, true, settings);
    expectRgba(n.colour(0), 255, 255, 255, 255);

    // A breakable geometry without colours gets the breakable lighting level.
    TestClump b(2, 0x42);
    b.geo()->breakable = makeBreakable(2, 0, 0);
    finishClump(&b.clump, false, true, settings);
    // 76 is 0.3 * 255 = 76.5 cut to a whole number.
    expectRgba(b.colour(1), 76, 76, 76, 255);
    expectRgba(b.geo()->breakable.colours.data() + 4, 76, 76, 76, 255);
}

TEST(Finish, NormalsRemovedUnlessNormalMapped)
{
    Settings settings = defaultSettings();
    settings.bExportNormals = false;
    TestClump t(2, 0x52);
    finishClump(&t.clump, false, false, settings);
    EXPECT_EQ(t.geo()->format & 0x10, 0u);
    EXPECT_TRUE(t.geo()->morphTargets[0].normals.empty());

    // Three UV sets plus a normal map: the normals survive bExportNormals being off, the sets are
    // reduced to one, and bit 0x20 is switched on.
    TestClump m(2, 0x52 | 0x80, 3);
    m.geo()->materials.materials[0].normalMap.present = 1;
    finishClump(&m.clump, false, false, settings);
    EXPECT_FALSE(m.geo()->morphTargets[0].normals.empty());
    EXPECT_EQ(texCoordSetCount(m.geo()->format), 1u);
    EXPECT_EQ(m.geo()->format & 0x80, 0u);
    EXPECT_NE(m.geo()->format & 0x20, 0u);
    // The surplus arrays must be emptied too, not just left out of the count in the format.
    EXPECT_TRUE(m.geo()->texCoords[1].empty());
    EXPECT_TRUE(m.geo()->texCoords[2].empty());
    const DffRenderRights& r = m.clump.atomics[0].renderRights[0];
    EXPECT_TRUE(r.present && r.pluginId == 0x133 && r.extraData == 1);
}

TEST(Finish, UvChannelChoice)
{
    Settings settings = defaultSettings();
    struct Case {
        int32_t first, second;
        uint32_t sets;
        uint32_t expectSets;
        // The second value is ignored when one set is expected.
        float expect0, expect1; // u of vertex 0 in output sets 0 and 1 (set s holds u = s + 1)
    } cases[] = {
        {5, -1, 2, 1, 2, 0}, // first clamped to the last set; second -1 leaves one set
        {1, 0, 3, 2, 2, 2},  // set 1 over 0, then the new set 0 over set 1
        {0, 2, 3, 2, 1, 3},
        {-1, 0, 3, 3, 1, 2}, // -1 leaves the sets alone
        {-5, 0, 3, 3, 1, 2}, // below -1 acts like -1
        {0, -7, 3, 1, 1, 0}, // below -1 acts like -1 for the second channel too
    };
    for (const Case& c : cases) {
        // The settings object is shared by all cases, so both channels are assigned on every pass.
        settings.iFirstUVChannel = c.first;
        settings.iSecondUVChannel = c.second;
        TestClump t(1, 0x42 | 0x80, c.sets);
        for (uint32_t s = 0; s < c.sets; ++s)
            t.geo()->texCoords[s][0] = float(s + 1);
        finishClump(&t.clump, false, false, settings);
        // The choices apply in order and in place. For {1, 0, 3} the u values 1, 2, 3 become 2, 2,
        // 3 after the first channel, then set 1 takes the already replaced set 0, giving 2 and 2.
        EXPECT_EQ(texCoordSetCount(t.geo()->format), c.expectSets) << c.first << "," << c.second;
        EXPECT_EQ(t.geo()->texCoords[0][0], c.expect0) << c.first << "," << c.second;
        if (c.expectSets > 1)
            EXPECT_EQ(t.geo()->texCoords[1][0], c.expect1) << c.first << "," << c.second;
        else
            EXPECT_EQ(t.geo()->format & 0x80, 0u);
    }
}

TEST(Finish, ScalingAndLights)
{
    Settings settings = defaultSettings();
    settings.fScaleMultiplier = 2.0f;
    TestClump t(1, 0x42);
    t.geo()->morphTargets[0].vertices[0] = 1.5f;
    t.geo()->morphTargets[0].sphereRadius = 3.0f;
    t.clump.frames[0].position[2] = -1.0f;
    // A reference into the geometry, so the checks below see the matrices as finishClump left
    // them.
    DffSkin& skin = t.geo()->skin;
    skin.present = 1;
    skin.numBones = 1;
    skin.inverseBoneMatrices.assign(16, 0.0f);
    skin.inverseBoneMatrices[12] = 0.5f;
    skin.inverseBoneMatrices[15] = 1.0f;
    std::vector<SrcLight> lights = {{{1, 2, 3}, {10, 20, 30}, 0, 0.0f}, {{4, 5, 6}, {1, 2, 3}, 7, 1.5f}};
    // Without a skeleton the bone ids 0 and 7 have no effect and the lights keep their own
    // positions.
    addLightEffects(lights, nullptr, nullptr, settings, t.geo());
    finishClump(&t.clump, false, false, settings);
    EXPECT_EQ(t.geo()->morphTargets[0].vertices[0], 3.0f);
    // The radius is expected to stay at 3 while the positions double.
    EXPECT_EQ(t.geo()->morphTargets[0].sphereRadius, 3.0f);
    EXPECT_EQ(t.clump.frames[0].position[2], -2.0f);
    EXPECT_EQ(skin.inverseBoneMatrices[12], 1.0f);
    // Only the translation elements are scaled; element 15 must stay 1.
    EXPECT_EQ(skin.inverseBoneMatrices[15], 1.0f);
    ASSERT_EQ(t.geo()->effects2d.entries.size(), 2u);
    const Dff2dEffect& e0 = t.geo()->effects2d.entries[0];
    const Dff2dEffect& e1 = t.geo()->effects2d.entries[1];
    // 3 * 2 = 6: the position is scaled once, although both calls receive the settings.
    EXPECT_EQ(e0.position[2], 6.0f);
    EXPECT_EQ(e0.data[kLightFlags], 72);
    EXPECT_EQ(e1.data[kLightFlags], 64);
    float corona;
    // The effect data is raw bytes, so the float is copied out rather than read through a cast
    // pointer.
    std::memcpy(&corona, e1.data + kLightCoronaSize, 4);
    EXPECT_EQ(corona, 1.5f * 1.3f);
    EXPECT_EQ(e0.data[kLightColour + 1], 20);
}

TEST(Finish, LightsPlacedByTheirBone)
{
    Settings settings = defaultSettings();
    TestClump t(1, 0x42);
    SrcSkeleton skeleton{};
    skeleton.present = true;
    // The ids 3 and 9 differ from the indices 0 and 1, so a lookup by index instead of id would
    // fail.
    skeleton.bones = {SrcBone{-1, nullptr, 3}, SrcBone{0, nullptr, 9}};
    Matrix4 m[2] = {};
    for (Matrix4& x : m)
        for (int i = 0; i < 4; ++i)
            x.m[i * 5] = 1.0f;
    // Elements 12 to 14 hold the translation. The light on id 9 uses this matrix: 1 + 10 = 11.
    m[1].m[12] = 10.0f;
    std::vector<SrcLight> lights = {{{1, 0, 0}, {0, 0, 0}, 9, 1.0f}, {{1, 0, 0}, {0, 0, 0}, 4, 1.0f}};
    addLightEffects(lights, &skeleton, m, settings, t.geo());
    EXPECT_EQ(t.geo()->effects2d.entries[0].position[0], 11.0f);
    EXPECT_EQ(t.geo()->effects2d.entries[1].position[0], 1.0f); // no bone with id 4: keeps its position
}

// The breakable model receives the finished vertices: positions after scaling, the UV set chosen as set 0 and
// the colours after prelighting.
TEST(Finish, BreakableCopiesTakeTheFinishedGeometry)
{
    Settings settings = defaultSettings();
    settings.fScaleMultiplier = 2.0f;
    settings.iFirstUVChannel = 1;
    settings.iSecondUVChannel = -1;
    settings.fBreakableLighting = 0.3f;
    TestClump t(2, 0x42 | 0x80, 2);
    DffGeometry* g = t.geo();
    // Its vertex count must match the geometry's, because the finished arrays are copied vertex by
    // vertex.
    g->breakable = makeBreakable(2, 0, 1);
    const float positions[6] = {1, 2, 3, -4, 5, 0.5f};
    g->morphTargets[0].vertices.assign(positions, positions + 6);
    const float uv1[4] = {0.25f, 0.5f, 0.75f, 1};
    // Only set 1 holds these values, so copying before the channel choice would hand over the old
    // set 0.
    g->texCoords[1].assign(uv1, uv1 + 4);
    finishClump(&t.clump, false, true, settings);

    const DffBreakable& br = g->breakable;
    const float scaled[6] = {2, 4, 6, -8, 10, 1};
    EXPECT_EQ(br.vertices, std::vector<float>(scaled, scaled + 6));
    EXPECT_EQ(br.texCoords, std::vector<float>(uv1, uv1 + 4));
    // No day prelight: night prelight creates colours at the breakable lighting level, and they are copied.
    const uint8_t colours[8] = {76, 76, 76, 255, 76, 76, 76, 255};
    EXPECT_EQ(br.colours, std::vector<uint8_t>(colours, colours + 8));
}

// Normal-map rendering takes the first free render-rights slot and drops the material-effects rights.
TEST(Finish, NormalMapRenderRightsSlots)
{
    // "Slot 1" in the case names is array index 0. The extra value written is 1, or 2 when skin
    // rights are present; rights already attached keep theirs, here 5.
    struct Case {
        const char* what;
        DffRenderRights before[2];
        DffRenderRights after[2];
    };
    const Case cases[] = {
        {"no rights", {{0, 0, 0}, {0, 0, 0}}, {{1, 0x133, 1}, {0, 0, 0}}},
        {"skin rights in slot 1", {{1, 0x116, 7}, {0, 0, 0}}, {{1, 0x116, 7}, {1, 0x133, 2}}},
        {"other rights in slot 1", {{1, 0x118, 0}, {0, 0, 0}}, {{1, 0x118, 0}, {1, 0x133, 1}}},
        {"material effects in slot 1 are cleared first", {{1, 0x120, 1}, {0, 0, 0}}, {{1, 0x133, 1}, {0, 0, 0}}},
        {"already attached", {{0, 0, 0}, {1, 0x133, 5}}, {{0, 0, 0}, {1, 0x133, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DffAtomic a;
        a.renderRights[0] = c.before[0];
        a.renderRights[1] = c.before[1];
        // Set beforehand so that clearing is visible. An atomic that already has the rights is
        // left untouched, this flag included.
        a.hasMaterialEffects = 1;
        a.materialEffects = 9;
        attachNormalMapRendering(&a);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(a.renderRights[k].present, c.after[k].present) << k;
            EXPECT_EQ(a.renderRights[k].pluginId, c.after[k].pluginId) << k;
            EXPECT_EQ(a.renderRights[k].extraData, c.after[k].extraData) << k;
        }
        // Looks at index 1 only, where the one already attached case has its rights. A new case
        // with them at index 0 needs this widened.
        bool attachedBefore = c.before[1].pluginId == 0x133;
        EXPECT_EQ(a.hasMaterialEffects, attachedBefore ? 1 : 0);
    }
}
