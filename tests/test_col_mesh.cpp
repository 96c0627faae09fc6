/*
 * Drives source geometries through the collision code at several depths: buildCollisionMesh alone,
 * build followed by optimizeCollisionMesh, makeCollisionModel with its limits and bounds, and the
 * whole output step down to the bytes on disk. Tests on the fixture share its settings, rules, log
 * and directory, so a setting changed in a test stays in force for the later calls of that test.
 * takeLog hands over the log and empties it, so it has to be called between two runs whose
 * warnings are counted separately. The last part feeds seeded random meshes to the optimiser and
 * to a reference implementation and demands equal results.
 */
#include "app/convert_common.h"
#include "app/output.h"
#include "app/output_names.h"
#include "collision/col3_writer.h"
#include "collision/col_generate.h"
#include "collision/col_mesh_builder.h"
#include "collision/col_optimize.h"
#include "common/log.h"
#include "common/namehash.h"
#include "settings/col_rules.h"
#include "settings/settings.h"
#include "tests/builder/test_support.h"
#include "tests/logged_dir_test.h"
#include "tests/reference/col_weld_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

ColSourceGeometry geometry(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                           uint32_t shader = 0, const char* primary = nullptr, const Strings& further = {})
{
    // The vertex count is derived from the positions, three floats to a vertex. A null primary
    // name means that the geometry has no primary texture, which is a different input from a
    // texture whose name is empty.
    ColSourceGeometry g;
    g.shaderHash = shader;
    g.hasPrimaryTexture = primary != nullptr;
    g.primaryTexture = primary ? primary : "";
    g.furtherTextures = further;
    g.vertexCount = uint32_t(positions.size() / 3);
    g.hasPositions = true;
    g.positions = positions;
    g.indices = indices;
    return g;
}

ColSourceModel sourceModel(const std::vector<ColSourceGeometry>& geometries, int32_t bone = -1)
{
    // The default bone of -1 leaves the vertices untransformed, so most callers can pass a null
    // bone array.
    ColSourceModel m;
    m.boneIndex = bone;
    m.geometries = geometries;
    return m;
}

// A geometry of vertexCount vertices at distinct positions along x, without triangles.
ColSourceGeometry pointsOnly(uint32_t vertexCount)
{
    // Rows of 200 points, half a unit apart, keep even 32767 vertices well inside the coordinate
    // range: x ends at 99.5 and y at 81.5. No clamping warning can then mix with the warnings
    // about limits.
    std::vector<float> p;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        p.push_back(float(i % 200) * 0.5f);
        p.push_back(float(i / 200) * 0.5f);
        p.push_back(0.0f);
    }
    return geometry(p, {});
}

ColModel cleared()
{
    ColModel m;
    clearColModel(&m);
    return m;
}

size_t countOf(const std::string& text, const std::string& part)
{
    // Tests use this in pairs: the count of the bare warning prefix shows how many warnings there
    // are, and the count of the full text shows that the expected one is among them.
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const char* const kDummyWarning =
    "  WARNING: This model has more than 32767 vertices. I will generate dummy (empty) collision model.";
// Expected when optimisation is off and bSkipLargeCol is on; with optimisation on, the same cut to
// 32767 faces happens without a warning.
const char* const kDeleteWarning =
    "  WARNING: This model has more than 32767 faces. I will delete some faces so it will be a valid colmodel.";
// Expected whenever bSkipLargeCol is off and the mesh is over the face limit, with or without
// optimisation. The faces are then kept, up to the 65535 that the 16-bit count can hold.
const char* const kManualWarning = "  WARNING: This model has more than 32767 faces. You must fix it manually.";

// Runs in a fresh working directory with the log open, default settings and no rules.
class ColMeshTest : public LoggedDirTest {
protected:
    ColMeshTest() : LoggedDirTest("colmesh") {}
    // Makes the collision output of the model at modelPath and carries it out, as a conversion does.
    void generateCollisionFile(const std::string& modelPath, const char* name, const std::vector<ColSourceModel>& models,
                               const Matrix4* bones, uint32_t boneCount, bool fragmentPath, const float* boxMin,
                               const float* boxMax)
    {
        ConversionEvents events;
        // The totals over all models go into collisionFileBound, which gives the size bound passed
        // along with the output. They are 64-bit so that adding up 32-bit counts cannot wrap.
        uint64_t vertices = 0, indices = 0;
        for (const ColSourceModel& m : models)
            for (const ColSourceGeometry& g : m.geometries) {
                vertices += g.vertexCount;
                indices += g.indices.size();
            }
        TemporaryFiles files;
        addCollisionOutput(StepContext{&events, &files, nullptr}, modelPath, name, models, bones, boneCount,
                           fragmentPath, boxMin, boxMax, settings, rules, collisionFileBound(vertices, indices, settings));
        // Nothing may be read back from the directory before this call, since the step above only
        // records its output in the events.
        carryOut(events);
    }
    void useRules(const std::string& text)
    {
        // The rules pass through a real file and the real loader, so a test's rule text has to
        // follow the syntax of a rules file.
        std::string path = dir_ + "/rules.dat";
        ASSERT_TRUE(writeTextFile(path, text));
        ASSERT_EQ(loadColMaterialRulesFromFile(path.c_str(), &rules), SmallFileRead::Read);
    }
};

void expectFace(const ColFace& f, uint16_t a, uint16_t b, uint16_t c, uint8_t material, uint8_t light)
{
    EXPECT_EQ(f.a, a);
    EXPECT_EQ(f.b, b);
    EXPECT_EQ(f.c, c);
    EXPECT_EQ(f.material, material);
    EXPECT_EQ(f.light, light);
}

void expectVertex(const ColVertex& v, int16_t x, int16_t y, int16_t z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

} // namespace

TEST_F(ColMeshTest, BuildReversesWindingAndAddsTheVertexBase)
{
    // 77 differs from the 255 that faces carry under the default settings, so the expected light
    // values prove that the setting reaches each face.
    settings.iCollisionModelLighting = 77;
    std::vector<float> ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(float(i));
        ten.push_back(0.0f);
        ten.push_back(0.0f);
    }
    std::vector<ColSourceModel> models = {
        sourceModel({geometry(ten, {0, 1, 2, 3, 4, 5, 6})}), // the trailing incomplete triple is ignored
        sourceModel({geometry({0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2})}),
    };
    ColModel m = cleared();
    ASSERT_TRUE(buildCollisionMesh(models, nullptr, 0, settings, rules, &m));
    EXPECT_EQ(m.flags, 2u);
    EXPECT_EQ(m.vertices.size(), 13u);
    ASSERT_EQ(m.faces.size(), 3u);
    // The first two corners of a triangle change places: source (0, 1, 2) becomes (1, 0, 2). The
    // second model starts after the ten vertices of the first, so its own (0, 1, 2) becomes (11,
    // 10, 12).
    expectFace(m.faces[0], 1, 0, 2, 0, 77);
    expectFace(m.faces[1], 4, 3, 5, 0, 77);
    expectFace(m.faces[2], 11, 10, 12, 0, 77);
    // One unit is 128 steps in fixed point, so x = 9 is stored as 1152.
    expectVertex(m.vertices[9], 9 * 128, 0, 0);
    expectVertex(m.vertices[12], 256, 256, 256);
}

TEST_F(ColMeshTest, FlagsFollowTheSourceIndexCount)
{
    // Flag 2 depends on the number of source indices summed over all geometries, not on the faces
    // that result. Two indices in one geometry and one in another reach three and set the flag,
    // although neither forms a triangle; a skipped geometry counts as well.
    useRules("skip\nshader: hidden\nend\n");
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case {
        std::vector<ColSourceModel> models;
        uint32_t flags;
        uint32_t faces;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{sourceModel({})}, 0, 0},
        {{sourceModel({geometry(tri, {0, 1})})}, 0, 0},
        {{sourceModel({geometry(tri, {0, 1}), geometry(tri, {2})})}, 2, 0}, // 3 indices in total
        {{sourceModel({geometry(tri, {0, 1, 2}, NameHash("hidden"))})}, 2, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        ColModel m = cleared();
        ASSERT_TRUE(buildCollisionMesh(cases[i].models, nullptr, 0, settings, rules, &m));
        EXPECT_EQ(m.flags, cases[i].flags);
        EXPECT_EQ(m.faces.size(), cases[i].faces);
    }
}

TEST(ColFixedPoint, TruncationAndClamping)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int16_t fixed;
        bool clamped;
    };
    // The value times 128 is truncated towards zero first, and only the truncated number is tested
    // against the 16-bit range. So -256.005 gives -32768.64, truncates to -32768 and is not
    // clamped, while -256.01 gives -32769.28, truncates to -32769 and is. At the top, 255.999
    // still fits as 32767, but 256 would be 32768 and is clamped. NaN becomes 0 and counts as
    // clamped.
    const Case cases[] = {
        {0.001f, 0, false},
        {0.007f, 0, false},
        {0.008f, 1, false},
        {-0.007f, 0, false},
        {-0.008f, -1, false},
        {1.5f, 192, false},
        {255.999f, 32767, false},
        {256.0f, 32767, true},
        {-256.0f, -32768, false},
        {-256.005f, -32768, false},
        {-256.01f, -32768, true},
        {300.0f, 32767, true},
        {-1e30f, -32768, true},
        {inf, 32767, true},
        {-inf, -32768, true},
        {nan, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Starts at false for each row, so a true left by one value cannot satisfy the next.
        bool clamped = false;
        EXPECT_EQ(toFixedCoordinate(c.value, &clamped), c.fixed);
        EXPECT_EQ(clamped, c.clamped);
    }
}

TEST_F(ColMeshTest, ScaleBoneTransformAndMissingPositions)
{
    // The scale has to be applied after the bone. For (1, 2, 3) the bone gives (8, 21, 33),
    // doubled to (16, 42, 66); scaling first would give (6, 22, 36).
    settings.fScaleMultiplier = 2.0f;
    Matrix4 bones[2];
    // Bone 0 stays all zero, so a model that wrongly used it would collapse to the origin instead
    // of keeping its own coordinates.
    std::memset(bones, 0, sizeof(bones));
    // Bone 1: a quarter turn about z (x axis to y) and a translation (10, 20, 30).
    const float m1[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    std::memcpy(bones[1].m, m1, sizeof(m1));
    ColSourceGeometry noPositions = geometry({5, 5, 5}, {});
    // The array still holds (5, 5, 5), but the flag decides: the vertex is counted, so later
    // indices keep their meaning, and it is placed at the origin.
    noPositions.hasPositions = false;
    std::vector<ColSourceModel> models = {
        sourceModel({geometry({1.5f, -0.25f, 3.0f}, {})}),
        sourceModel({geometry({1, 2, 3}, {})}, 1),
        sourceModel({geometry({1, 2, 3}, {})}, 5), // no such bone: untransformed
        sourceModel({noPositions}),
    };
    ColModel m = cleared();
    ASSERT_TRUE(buildCollisionMesh(models, bones, 2, settings, rules, &m));
    ASSERT_EQ(m.vertices.size(), 4u);
    expectVertex(m.vertices[0], 384, -64, 768);
    expectVertex(m.vertices[1], 16 * 128, 42 * 128, 66 * 128); // (8, 21, 33) x 2
    expectVertex(m.vertices[2], 256, 512, 768);
    expectVertex(m.vertices[3], 0, 0, 0);
}

TEST_F(ColMeshTest, ClampedCoordinatesWarnOncePerModel)
{
    // Two of the four vertices are out of range, one above in x and one below in y. They must be
    // counted together in one warning rather than reported one by one.
    std::vector<ColSourceModel> models = {
        sourceModel({geometry({300, 0, 0, 0, -400, 0, 0, 0, 1, 1, 1, 1}, {0, 1, 2, 1, 2, 3})})};
    ColModel m;
    makeCollisionModel("bigrock", models, nullptr, 0, false, nullptr, nullptr, settings, rules, &m, released);
    std::string log = takeLog();
    EXPECT_EQ(countOf(log, "  WARNING: "), 1u) << log;
    EXPECT_EQ(countOf(log, "  WARNING: 2 collision vertices of bigrock lie outside the range -256 to 256; they "
                           "were clamped to it."),
              1u)
        << log;
    // After welding the first face (1, 0, 2) numbers its vertices first.
    ASSERT_EQ(m.vertices.size(), 4u);
    expectVertex(m.vertices[0], 0, -32768, 0);
    expectVertex(m.vertices[1], 32767, 0, 0);
    // The bounds come from the clamped coordinates, so the upper limit is 32767 / 128, just under
    // 256, and not the source value of 300.
    EXPECT_EQ(m.boundsMax[0], 32767.0f / 128.0f);
    EXPECT_EQ(m.boundsMin[1], -256.0f);

    // The same model object is filled again with a mesh inside the range; the silence shows that
    // the count of clamped vertices does not carry over from the call before.
    makeCollisionModel("pebble", {sourceModel({geometry({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2})})}, nullptr, 0,
                       false, nullptr, nullptr, settings, rules, &m, released);
    EXPECT_EQ(takeLog().find("WARNING"), std::string::npos);
}

TEST_F(ColMeshTest, WeldingUsesTheTruncatedFixedPoint)
{
    // Vertices 0 (x = 0.001) and 1 (x = 0.007) both truncate to 0 and are welded; 0.008 gives 1.
    std::vector<float> p = {0.001f, 0, 0, 0.007f, 0, 0, 0.008f, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<ColSourceModel> models = {sourceModel({geometry(p, {3, 0, 4, 4, 1, 2})})};
    ColModel m = cleared();
    ASSERT_TRUE(buildCollisionMesh(models, nullptr, 0, settings, rules, &m));
    // The build keeps both vertices although they are now equal. Merging them is the work of
    // optimizeCollisionMesh, which compares the fixed-point values and not the source floats.
    expectVertex(m.vertices[0], 0, 0, 0);
    expectVertex(m.vertices[1], 0, 0, 0);
    expectVertex(m.vertices[2], 1, 0, 0);
    optimizeCollisionMesh(&m, settings);
    ASSERT_EQ(m.faces.size(), 2u);
    ASSERT_EQ(m.vertices.size(), 4u); // (0,0,0) is shared by both faces
    // Face 0 is (0, 3, 4) after the winding swap: new numbering 0 -> 0, 3 -> 1, 4 -> 2.
    expectFace(m.faces[0], 0, 1, 2, 0, 255);
    // Face 1 is (1, 4, 2): position of 1 is that of new vertex 0, 4 is new 2, 2 is new 3.
    expectFace(m.faces[1], 0, 2, 3, 0, 255);
    expectVertex(m.vertices[3], 1, 0, 0);
}

TEST_F(ColMeshTest, OptimiseDropsDegenerateAndRepeatedFaces)
{
    // The two materials show which of several equal faces survives: the earliest one, with its own
    // material.
    useRules("material: 5\nshader: first\nend\nmaterial: 6\nshader: second\nend\n");
    // Vertex 0 is far away and only used by a degenerate first face: it still starts the running box.
    std::vector<float> p = {100, 100, 100, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 3};
    // Source triangles (before the winding swap), all over the positions 1..5 (5 repeats 4):
    std::vector<uint16_t> a = {
        0, 0, 1, // equal indices
        1, 2, 3, // kept: face (2, 1, 3)
        4, 5, 1, // two vertices share a position
        2, 3, 4, // kept
    };
    std::vector<uint16_t> b = {
        3, 2, 1, // opposite winding of (1, 2, 3), other material: dropped
        1, 2, 3, // identical, other material: dropped
        2, 1, 5, // (1, 2, 5): origin, x = 1 and z = 3, a new set of positions: kept
        3, 5, 2, // same positions as (2, 3, 4) in another order: dropped
    };
    std::vector<ColSourceModel> models = {
        sourceModel({geometry(p, a, NameHash("first"))}),
        sourceModel({geometry(std::vector<float>(p.begin() + 3, p.end()), {}, NameHash("second"))}),
    };
    // The second model shares the positions of vertices 1..5 of the first through its own vertices 0..4.
    for (uint16_t& i : b)
        i = uint16_t(i - 1);
    // The indices can be set only after the shift by one, because the second model's vertices
    // leave out vertex 0 of the first.
    models[1].geometries[0].indices = b;
    ColModel m = cleared();
    ASSERT_TRUE(buildCollisionMesh(models, nullptr, 0, settings, rules, &m));
    ASSERT_EQ(m.faces.size(), 8u);
    optimizeCollisionMesh(&m, settings);
    // Two faces are the same when their three positions form the same set, whatever their order,
    // winding, material or vertex numbers. Of the eight faces two are degenerate and three repeat
    // an earlier one, which leaves three.
    ASSERT_EQ(m.faces.size(), 3u);
    // Kept: (2,1,3) mat 5, (3,2,4) mat 5, then the second model's (1,2,5) -> new numbering.
    expectFace(m.faces[0], 0, 1, 2, 5, 255); // positions x=1, origin, y=2
    expectFace(m.faces[1], 2, 0, 3, 5, 255);
    expectFace(m.faces[2], 1, 0, 3, 6, 255);
    ASSERT_EQ(m.vertices.size(), 4u);
    expectVertex(m.vertices[0], 128, 0, 0);
    expectVertex(m.vertices[1], 0, 0, 0);
    expectVertex(m.vertices[2], 0, 256, 0);
    expectVertex(m.vertices[3], 0, 0, 384);
    EXPECT_EQ(m.boundsMin[0], 0.0f);
    // The maximum of 100 comes from vertex 0, which is no longer among the four vertices left. The
    // optimised bounds may therefore be wider than the mesh that is kept.
    EXPECT_EQ(m.boundsMax[0], 100.0f);
    EXPECT_EQ(m.boundsMax[1], 100.0f);
    EXPECT_EQ(m.boundsMax[2], 100.0f);
    float c[3], r;
    sphereFromBox(m.boundsMin, m.boundsMax, c, &r);
    EXPECT_EQ(m.boundsCentre[0], c[0]);
    EXPECT_EQ(m.boundsRadius, r);
}

TEST_F(ColMeshTest, MaterialSearchAndSkipRule)
{
    // A rule with material 0 matches but lets the search go on, and a skip rule drops the whole
    // geometry. The rule for lamp is met by the hash of gta_lamp, as the expected 44 shows: 300 -
    // 256.
    useRules("material: 0\ntexture: brick\nend\n"
             "material: 7\ntexture: moss\nend\n"
             "material: 300\nshader: lamp\nend\n"
             "skip\ntexture: glass\nend\n");
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<ColSourceModel> models = {sourceModel({
        geometry(tri, {0, 1, 2}, 0, "brick_1", {"moss_2"}),      // rule 0 does not end the search: 7
        geometry(tri, {0, 1, 2}, 0, "window_glass", {"moss"}),   // skipped: no faces, no vertices
        geometry(tri, {0, 1, 2}, 0, nullptr, {"glass", "moss"}), // only the primary name is tested: 7
        geometry(tri, {0, 1, 2}, 0, "stone", {"brick", "wood"}), // nothing nonzero: 0
        geometry(tri, {0, 1, 2}, NameHash("gta_lamp"), nullptr), // 300 keeps its low 8 bits: 44
        geometry(tri, {0, 1, 2}, 0, "moss", {}),
    })};
    ColModel m = cleared();
    ASSERT_TRUE(buildCollisionMesh(models, nullptr, 0, settings, rules, &m));
    ASSERT_EQ(m.faces.size(), 5u);
    // A skipped geometry adds no vertices either, so five geometries of three vertices remain and
    // the i-th kept one starts at vertex 3 * i.
    EXPECT_EQ(m.vertices.size(), 15u);
    const uint8_t materials[5] = {7, 7, 0, 44, 7};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        expectFace(m.faces[i], uint16_t(3 * i + 1), uint16_t(3 * i), uint16_t(3 * i + 2), materials[i], 255);
    }
}

TEST_F(ColMeshTest, GenerateWritesTheFileBesideTheModel)
{
    EXPECT_EQ(collisionPath("dir/tree.dff"), "dir/tree.col");
    EXPECT_EQ(collisionPath("a.yft"), "a.col");
    const float box[2][3] = {{-1, -2, -3}, {4, 5, 6}};
    std::vector<ColSourceModel> models = {sourceModel({geometry({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})})};
    const std::string name25 = "abcdefghijklmnopqrstuvwxy";
    std::string modelPath = dir_ + "/tree.dff";
    generateCollisionFile(modelPath, name25.c_str(), models, nullptr, 0, false, box[0], box[1]);
    std::vector<uint8_t> b = readFileBytes(dir_ + "/tree.col");
    // 120 bytes of header, three vertices of 6 bytes, 2 bytes of padding and one face of 8 bytes
    // make 148.
    ASSERT_EQ(b.size(), 148u);
    // The name field is 22 bytes long but takes at most 20 characters, so a name of 25 is cut and
    // two zero bytes follow it.
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 30), name25.substr(0, 20) + std::string(2, '\0'));
    // The next two bytes are the model id, -1 in 16 bits.
    EXPECT_EQ(b[30], 0xFF);
    EXPECT_EQ(b[31], 0xFF);
    EXPECT_EQ(readLeF32(b, 44), 1.0f); // optimised bounds
    EXPECT_EQ(readLe32(b, 80), 2u);

    // Without optimisation the bounds are not computed from the mesh, and the box handed in by the
    // caller is written instead. The second run replaces the file of the first.
    settings.bOptimizeCollisionMesh = false;
    generateCollisionFile(modelPath, "tree", models, nullptr, 0, false, box[0], box[1]);
    b = readFileBytes(dir_ + "/tree.col");
    ASSERT_EQ(b.size(), 148u);
    EXPECT_EQ(readLeF32(b, 32), -1.0f); // the drawable's box
    EXPECT_EQ(readLeF32(b, 52), 6.0f);
    EXPECT_EQ(takeLog().find("WARNING"), std::string::npos);
}

TEST_F(ColMeshTest, MoreThan32767VerticesGiveTheDummyModel)
{
    // The limit counts source vertices before any skip rule takes effect: 32767 visible ones and a
    // single hidden one make 32768, and the model is rejected although the hidden vertex would
    // never be written.
    useRules("skip\nshader: hidden\nend\n");
    ColSourceGeometry hidden = pointsOnly(1);
    hidden.shaderHash = NameHash("hidden");
    // One triple of indices is enough for flag 2 in a normal build, so the flags of 0 expected
    // below show that the model was really reset to the dummy.
    hidden.indices = {0, 0, 0};
    std::vector<ColSourceModel> models = {sourceModel({pointsOnly(32767)}), sourceModel({hidden})};
    const float box[2][3] = {{-1, -2, -3}, {4, 5, 6}};

    ColModel m;
    // bSkipLargeCol concerns faces only; too many vertices lead to the dummy with either value.
    for (bool skipLarge : {true, false}) {
        settings.bSkipLargeCol = skipLarge;
        makeCollisionModel("big", models, nullptr, 0, false, box[0], box[1], settings, rules, &m, released);
        EXPECT_EQ(m.vertices.size(), 0u);
        EXPECT_EQ(m.faces.size(), 0u);
        EXPECT_EQ(m.flags, 0u);
        EXPECT_EQ(m.boundsMax[2], 0.0f);
        EXPECT_EQ(m.boundsRadius, 0.0f);
        EXPECT_EQ(countOf(takeLog(), kDummyWarning), 1u);
    }
    // On the fragment path the dummy keeps the caller's box and a sphere made from it, where the
    // other path leaves the bounds at zero.
    makeCollisionModel("big", models, nullptr, 0, true, box[0], box[1], settings, rules, &m, released);
    EXPECT_EQ(m.boundsMin[1], -2.0f);
    EXPECT_EQ(m.boundsMax[2], 6.0f);
    float c[3], r;
    sphereFromBox(box[0], box[1], c, &r);
    EXPECT_EQ(m.boundsRadius, r);
    // Throws away the warning of the fragment run, so that the count after the file run sees only
    // its own.
    takeLog();

    std::string modelPath = dir_ + "/big.dff";
    generateCollisionFile(modelPath, "big", models, nullptr, 0, false, box[0], box[1]);
    EXPECT_EQ(readFileBytes(dir_ + "/big.col").size(), 120u);
    EXPECT_EQ(countOf(takeLog(), kDummyWarning), 1u);

    // 32767 vertices in total are still accepted.
    models.pop_back();
    // With the hidden model gone the total is exactly at the limit, which is inclusive.
    ASSERT_TRUE(buildCollisionMesh(models, nullptr, 0, settings, rules, &m));
    EXPECT_EQ(m.vertices.size(), 32767u);
}

TEST_F(ColMeshTest, AllGeometriesSkipped)
{
    useRules("skip\ntexture: glass\nend\n");
    std::vector<ColSourceModel> models = {
        sourceModel({geometry({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0, "glass_a")}),
        sourceModel({geometry({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0, "glass_b")}),
    };
    const float box[2][3] = {{-1, -2, -3}, {4, 5, 6}};
    struct Case {
        bool optimise;
        bool fragment;
        float maxZ;
    };
    // The caller's box is lost in one combination only: optimisation on, outside the fragment
    // path, where the bounds of the empty mesh are zero. On the fragment path an empty mesh leaves
    // the preset box in place.
    const Case cases[] = {{true, false, 0.0f}, {false, false, 6.0f}, {true, true, 6.0f}, {false, true, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optimise * 2 + c.fragment);
        settings.bOptimizeCollisionMesh = c.optimise;
        ColModel m;
        makeCollisionModel("glass", models, nullptr, 0, c.fragment, box[0], box[1], settings, rules, &m, released);
        // The two geometries bring six source indices, so flag 2 is set although no face is left.
        // That tells this result from the dummy for too many vertices, whose flags are 0.
        EXPECT_EQ(m.flags, 2u);
        EXPECT_EQ(m.faces.size(), 0u);
        EXPECT_EQ(m.vertices.size(), 0u);
        EXPECT_EQ(m.boundsMax[2], c.maxZ);
        std::vector<uint8_t> b;
        encodeCol3File(m, &b);
        EXPECT_EQ(b.size(), 120u);
        EXPECT_EQ(readLe32(b, 80), 2u);
    }
}

TEST_F(ColMeshTest, FragmentPathBounds)
{
    const float box[2][3] = {{-10, -10, -10}, {10, 10, 10}};
    ColModel m;
    // Without models there is no mesh to take bounds from, so the preset box must survive with
    // optimisation on.
    makeCollisionModel("frag", {}, nullptr, 0, true, box[0], box[1], settings, rules, &m, released);
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.boundsMin[0], -10.0f);
    EXPECT_EQ(m.modelId, -1);

    std::vector<ColSourceModel> models = {sourceModel({geometry({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})})};
    makeCollisionModel("frag", models, nullptr, 0, true, box[0], box[1], settings, rules, &m, released);
    EXPECT_EQ(m.boundsMin[0], 0.0f); // the mesh replaces the preset box
    EXPECT_EQ(m.boundsMax[1], 1.0f);
    settings.bOptimizeCollisionMesh = false;
    makeCollisionModel("frag", models, nullptr, 0, true, box[0], box[1], settings, rules, &m, released);
    EXPECT_EQ(m.boundsMin[0], -10.0f);
    EXPECT_EQ(m.faces.size(), 1u);
}

namespace {

// A 181 x 181 vertex grid (32761 vertices) with 2 or 4 distinct triangles per cell (64800 or 129600).
std::vector<ColSourceModel> gridModels(int trianglesPerCell)
{
    // 181 x 181 is 32761 vertices, just inside the vertex limit, so only the face limit can take
    // effect. Two triangles per cell give 64800 faces, over 32767 but within 16 bits; four give
    // 129600, beyond 16 bits as well.
    const int n = 181;
    std::vector<float> p;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            p.push_back(float(i - 90));
            p.push_back(float(j - 90));
            p.push_back(float((i * j) % 7) * 0.5f);
        }
    }
    std::vector<uint16_t> idx;
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            uint16_t v00 = uint16_t(j * n + i), v10 = uint16_t(v00 + 1), v01 = uint16_t(v00 + n),
                     v11 = uint16_t(v01 + 1);
            // The first two triangles split the cell along one diagonal, the last two along the
            // other. All four have different corner sets, so the optimiser cannot drop any as a
            // repeat and lower the count the test relies on.
            const uint16_t t[12] = {v00, v10, v11, v00, v11, v01, v00, v10, v01, v10, v11, v01};
            idx.insert(idx.end(), t, t + 3 * trianglesPerCell);
        }
    }
    return {sourceModel({geometry(p, idx)})};
}

} // namespace

TEST_F(ColMeshTest, FaceLimits)
{
    struct Case {
        bool optimise;
        bool skipLarge;
        int perCell;
        uint32_t written;
        const char* warning; // null: no warning
    };
    const Case cases[] = {
        {true, true, 2, 32767, nullptr},
        {true, true, 4, 32767, nullptr},
        {true, false, 2, 64800, kManualWarning},
        {true, false, 4, 65535, kManualWarning},
        {false, true, 2, 32767, kDeleteWarning},
        {false, false, 2, 64800, kManualWarning},
        {false, false, 4, 65535, kManualWarning},
    };
    const std::vector<ColSourceModel> grids[2] = {gridModels(2), gridModels(4)};
    {
        // The build keeps every face, beyond the 16-bit range of the file.
        ColModel m = cleared();
        ASSERT_TRUE(buildCollisionMesh(grids[1], nullptr, 0, settings, rules, &m));
        EXPECT_EQ(m.faces.size(), 129600u);
    }
    // Empties the log, so that the first case counts only the warnings of its own run.
    takeLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.optimise) + std::to_string(c.skipLarge) + std::to_string(c.perCell));
        settings.bOptimizeCollisionMesh = c.optimise;
        settings.bSkipLargeCol = c.skipLarge;
        std::string modelPath = dir_ + "/grid.dff";
        // The division picks the grid: 2 / 4 is 0 and 4 / 4 is 1.
        generateCollisionFile(modelPath, "grid", grids[c.perCell / 4], nullptr, 0, false, nullptr, nullptr);
        std::string log = takeLog();
        EXPECT_EQ(countOf(log, "  WARNING: "), c.warning ? 1u : 0u) << log;
        if (c.warning) {
            EXPECT_EQ(countOf(log, c.warning), 1u) << log;
        }

        std::vector<uint8_t> b = readFileBytes(dir_ + "/grid.col");
        ASSERT_GE(b.size(), 120u);
        const uint32_t faces = readLe16(b, 76);
        EXPECT_EQ(faces, c.written);
        const uint32_t flags = readLe32(b, 80);
        // 10 is flag 2 plus flag 8, which says that face groups are present; here only the
        // optimised meshes have them.
        EXPECT_EQ(flags, c.optimise ? 10u : 2u);
        // The file holds exactly the named faces, and the groups cover exactly those.
        const uint32_t faceStart = readLe32(b, 100) + 4;
        // Offsets in the header count from byte 4, hence the 4 added above. An exact size shows
        // that the faces cut off left no bytes behind.
        EXPECT_EQ(b.size(), size_t(faceStart) + 8u * faces);
        EXPECT_EQ(readLe32(b, 4) + 8u, b.size());
        if (flags & 8u) {
            // The number of groups stands in the four bytes before the faces, and the 28-byte
            // groups end right before it. The last group is thus found by going back from the
            // faces.
            uint32_t g = readLe32(b, faceStart - 4);
            size_t lastGroup = faceStart - 4 - 28;
            ASSERT_GT(g, 0u);
            // The end face is inclusive, so it is 32766 when 32767 faces are written. Groups made
            // for the uncut mesh would point past the end of the face list.
            EXPECT_EQ(uint32_t(readLe16(b, lastGroup + 26)), faces - 1);
        }
    }
}

namespace {

// A random mesh with many repeated positions, repeated, rotated and reversed triangles and degenerate faces.
ColModel randomMesh(uint32_t seed)
{
    // The generator's raw output is fixed by the C++ standard, so a seed names the same mesh on
    // every platform and a failing seed can be rerun.
    std::mt19937 rng(seed);
    ColModel m;
    clearColModel(&m);
    const uint32_t vertexCount = 1 + rng() % 1500;
    const uint32_t faceCount = 1 + rng() % 3000;
    const int range = 1 + int(rng() % 6); // small coordinate ranges give many equal positions
    for (uint32_t i = 0; i < vertexCount; ++i) {
        ColVertex v;
        v.x = int16_t(int(rng() % (2 * range + 1)) - range);
        v.y = int16_t(int(rng() % (2 * range + 1)) - range);
        // A quarter of the vertices take z from the full 16-bit range; the others have only three
        // heights. With the narrowest x and y range those others share 27 positions, so many of
        // them coincide.
        v.z = (rng() % 4 == 0) ? int16_t(int16_t(rng())) : int16_t(int(rng() % 3));
        m.vertices.push_back(v);
    }
    for (uint32_t i = 0; i < faceCount; ++i) {
        ColFace f;
        uint32_t kind = rng() % 8;
        // Three of the eight kinds copy an earlier face, and kind 3 makes a degenerate one by
        // repeating its first index. The first face has nothing to copy and always gets random
        // indices.
        if (kind < 3 && !m.faces.empty()) {
            // A copy of an earlier face, rotated or reversed, with other material and light.
            const ColFace& e = m.faces[rng() % m.faces.size()];
            const uint16_t t[3] = {e.a, e.b, e.c};
            uint32_t r = rng() % 3;
            bool reverse = (rng() & 1) != 0;
            f.a = t[r];
            // With r = 1 the corners (a, b, c) become (b, c, a), or (b, a, c) when reversed, so
            // the copy has the same corner set in any of its six orders.
            f.b = t[(r + (reverse ? 2 : 1)) % 3];
            f.c = t[(r + (reverse ? 1 : 2)) % 3];
        } else {
            f.a = uint16_t(rng() % vertexCount);
            f.b = uint16_t(kind == 3 ? f.a : rng() % vertexCount);
            f.c = uint16_t(rng() % vertexCount);
        }
        // Copies usually differ in material and light, so the comparison also notices when the two
        // methods keep different copies of a face.
        f.material = uint8_t(rng());
        f.light = uint8_t(rng());
        m.faces.push_back(f);
    }
    m.flags = 2;
    return m;
}

void expectSameModel(const ColModel& x, const ColModel& y)
{
    // The sizes are asserted first because the loops below index both models by the length of x.
    ASSERT_EQ(x.faces.size(), y.faces.size());
    ASSERT_EQ(x.vertices.size(), y.vertices.size());
    EXPECT_EQ(x.flags, y.flags);
    for (size_t i = 0; i < x.faces.size(); ++i) {
        const ColFace &f = x.faces[i], &g = y.faces[i];
        ASSERT_TRUE(f.a == g.a && f.b == g.b && f.c == g.c && f.material == g.material && f.light == g.light)
            << "face " << i;
    }
    for (size_t i = 0; i < x.vertices.size(); ++i)
        ASSERT_TRUE(x.vertices[i].x == y.vertices[i].x && x.vertices[i].y == y.vertices[i].y &&
                    x.vertices[i].z == y.vertices[i].z)
            << "vertex " << i;
    // The boxes are compared as bytes, 12 for three floats, so even zeros of different sign count
    // as a difference.
    EXPECT_EQ(0, std::memcmp(x.boundsMin, y.boundsMin, 12));
    EXPECT_EQ(0, std::memcmp(x.boundsMax, y.boundsMax, 12));
    EXPECT_EQ(0, std::memcmp(x.boundsCentre, y.boundsCentre, 12));
    EXPECT_EQ(x.boundsRadius, y.boundsRadius);
    ASSERT_EQ(x.faceGroups.size(), y.faceGroups.size());
    for (uint32_t i = 0; i < x.faceGroups.size(); ++i) {
        EXPECT_EQ(x.faceGroups[i].startFace, y.faceGroups[i].startFace);
        EXPECT_EQ(x.faceGroups[i].endFace, y.faceGroups[i].endFace);
        EXPECT_EQ(0, std::memcmp(x.faceGroups[i].min, y.faceGroups[i].min, 12));
        EXPECT_EQ(0, std::memcmp(x.faceGroups[i].max, y.faceGroups[i].max, 12));
    }
}

} // namespace

TEST(ColWeld, FastMethodMatchesTheReference)
{
    Settings settings = defaultSettings();
    uint32_t dropped = 0, kept = 0, withGroups = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        // Every third seed runs without face groups, so both ways through the optimiser are
        // compared.
        settings.bGenerateCollisionAABBTree = (seed % 3) != 0;
        ColModel fast = randomMesh(seed);
        // The copy must be taken before the optimiser runs, since both methods change their mesh
        // in place.
        ColModel reference = fast;
        optimizeCollisionMesh(&fast, settings);
        optimizeCollisionMeshReference(&reference, settings);
        expectSameModel(fast, reference);
        // An ASSERT in the helper leaves only the helper, so the loop has to be stopped here;
        // otherwise one defect could be reported for up to 300 seeds.
        if (HasFatalFailure())
            break;
        kept += uint32_t(fast.faces.size());
        // The original face count is gone after the optimisation, so the mesh is made again from
        // its seed.
        dropped += uint32_t(randomMesh(seed).faces.size() - fast.faces.size());
        withGroups += fast.faceGroups.size() > 0 ? 1u : 0u;
    }
    // The meshes exercise both outcomes and the face groups.
    EXPECT_GT(kept, 1000u);
    // These minimums keep the comparison from passing on meshes where nothing is dropped or no
    // groups are made.
    EXPECT_GT(dropped, 1000u);
    EXPECT_GT(withGroups, 50u);
}
