#include "model/vehicle_export.h"
#include "settings/settings.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFormat = kGeometryPositions | kGeometryTextured | kGeometryPrelit | kGeometryNormals | 0x40;

// A merged, skinned source clump as the fragment conversion hands it over: root frame 0, frame b + 1 per bone b
// (bone b hangs on bone b - 1, bone 0 on the root; frame 1 carries a bone hierarchy), one geometry with two UV
// sets, per-vertex data derived from the vertex number, and one identity inverse matrix per bone.
struct VehicleFixture {
    DffClump source;
    std::vector<float> matrices;
    uint32_t boneCount;
    Settings settings = defaultSettings();

    VehicleFixture(uint32_t bones, uint32_t vertices, uint32_t materials) : boneCount(bones)
    {
        source = makeClump(1, int32_t(bones + 1), 1);
        for (uint32_t f = 0; f <= bones; f++) {
            source.frames[f].parent = f == 0 ? -1 : int32_t(f - 1);
            if (f > 0) {
                char name[24];
                std::snprintf(name, sizeof(name), "bone_%u", f - 1);
                setFrameName(&source.frames[f].name, name);
            }
        }
        if (bones > 0) {
            DffBoneHierarchy& h = source.frames[1].boneHierarchy;
            h.present = 1;
            h.version = 0x100;
            h.keyFrameSize = 36;
            h.nodes.resize(1);
        }

        DffGeometry& g = geo();
        g = makeGeometry(0, int32_t(vertices), kFormat, 2, 1.0f, 2.0f, 3.0f, 4.0f);
        DffMorphTarget& t = g.morphTargets[0];
        for (uint32_t v = 0; v < vertices; v++) {
            float f = float(v);
            const float p[3] = {f, f + 0.5f, -f};
            const float n[3] = {0.25f * f, 1.0f, -0.5f};
            std::memcpy(&t.vertices[3 * v], p, sizeof(p));
            std::memcpy(&t.normals[3 * v], n, sizeof(n));
            for (int c = 0; c < 4; c++)
                g.colours[4 * v + c] = uint8_t(v * 4 + c);
            g.texCoords[0][2 * v] = 0.1f * f;
            g.texCoords[0][2 * v + 1] = 0.2f * f;
            g.texCoords[1][2 * v] = 10.0f + f;
            g.texCoords[1][2 * v + 1] = 20.0f + f;
        }
        g.skin.present = 1;
        g.skin.numBones = uint8_t(bones);
        g.skin.maxWeightsPerVertex = 4;
        g.skin.boneIndices.assign(size_t(vertices) * 4, 0);
        g.skin.weights.assign(size_t(vertices) * 4, 0.0f);
        g.extraColours.present = 1;

        g.materials.indices.assign(materials, -1);
        g.materials.materials.resize(materials);
        for (uint32_t j = 0; j < materials; j++) {
            char name[16];
            std::snprintf(name, sizeof(name), "tex%u", j);
            DffMaterial& m = g.materials.materials[j];
            m.flags = 1;
            const uint8_t colour[4] = {uint8_t(10 + j), uint8_t(20 + j), uint8_t(30 + j), uint8_t(40 + j)};
            std::memcpy(m.colour, colour, 4);
            m.reserved = int32_t(j);
            m.isTextured = 1;
            m.ambient = 0.5f + float(j);
            m.specular = 2.0f + float(j);
            m.diffuse = 0.75f + float(j);
            m.texture = makeTexture(name);
            m.normalMap.present = 1;
        }
        g.meshSplit.present = 1;

        matrices.assign(size_t(bones) * 16, 0.0f);
        for (uint32_t b = 0; b < bones; b++)
            for (int d = 0; d < 4; d++)
                matrices[16 * b + 5 * d] = 1.0f;
    }
    VehicleFixture(const VehicleFixture&) = delete;
    VehicleFixture& operator=(const VehicleFixture&) = delete;

    DffGeometry& geo() { return source.geometries[0]; }

    // Gives vertex v its first bone and weight.
    void setBone(uint32_t v, uint8_t bone, float weight)
    {
        geo().skin.boneIndices[4 * v] = bone;
        geo().skin.weights[4 * v] = weight;
    }

    // Appends a mesh of the given material to the source mesh split.
    void addMesh(uint32_t material, const std::vector<uint32_t>& indices)
    {
        DffMeshSplit& split = geo().meshSplit;
        split.meshes.push_back(DffMesh{material, indices});
        split.totalIndices += uint32_t(indices.size());
    }

    // Sets row r of bone b's inverse matrix.
    void setRow(uint32_t b, int r, float x, float y, float z)
    {
        float* m = &matrices[16 * b + 4 * r];
        m[0] = x;
        m[1] = y;
        m[2] = z;
    }

    bool run(DffClump* out) { return exportAsVehicle(&source, out, matrices.data(), boneCount, settings); }
};

// The clump an export writes into.
struct Target {
    DffClump clump;
};

std::vector<uint32_t> meshIndices(const DffMesh& mesh)
{
    return mesh.indices;
}

std::vector<uint16_t> corners(const DffTriangle& t)
{
    return {t.a, t.b, t.c, t.materialIndex};
}

std::vector<float> vec3(const float* p)
{
    return {p[0], p[1], p[2]};
}

std::vector<uint8_t> rgba(const uint8_t* c)
{
    return {c[0], c[1], c[2], c[3]};
}

} // namespace

// Bones 0 and 3 of 10 receive triangles: ten frames without the root, two atomics and geometries, local vertex
// numbers in order of first use, vertices in the space of their bone, and a vertex shared by both parts in each.
TEST(VehicleExport, SplitsByBoneIntoPartsInBoneSpace)
{
    VehicleFixture fx(10, 9, 2);
    for (uint32_t v : {0u, 1u, 2u, 6u})
        fx.setBone(v, 0, 1.0f);
    for (uint32_t v : {3u, 4u, 5u, 7u, 8u})
        fx.setBone(v, 3, 1.0f);
    fx.addMesh(0, {0, 1, 2, 3, 4, 5, 2, 1, 6});
    fx.addMesh(1, {5, 7, 3, 1, 7, 8});
    fx.setRow(0, 3, 1.0f, 0.0f, 0.0f);
    // Bone 3: a quarter turn about z, z stretched by 2, translation (10, 20, 30).
    fx.setRow(3, 0, 0.0f, 1.0f, 0.0f);
    fx.setRow(3, 1, -1.0f, 0.0f, 0.0f);
    fx.setRow(3, 2, 0.0f, 0.0f, 2.0f);
    fx.setRow(3, 3, 10.0f, 20.0f, 30.0f);

    Target t;
    ASSERT_TRUE(fx.run(&t.clump));
    DffClump& c = t.clump;
    ASSERT_EQ(c.frames.size(), 10u);
    ASSERT_EQ(c.atomics.size(), 2u);
    ASSERT_EQ(c.geometries.size(), 2u);
    for (int f = 0; f < 10; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(c.frames[f].parent, f - 1);
        EXPECT_EQ(c.frames[f].name.text, "bone_" + std::to_string(f));
        EXPECT_EQ(c.frames[f].boneHierarchy.present, 0);
        EXPECT_TRUE(c.frames[f].boneHierarchy.nodes.empty());
    }
    EXPECT_EQ(c.atomics[0].frameIndex, 0);
    EXPECT_EQ(c.atomics[0].geometryIndex, 0);
    EXPECT_EQ(c.atomics[1].frameIndex, 3);
    EXPECT_EQ(c.atomics[1].geometryIndex, 1);
    for (int a = 0; a < 2; a++) {
        EXPECT_EQ(c.atomics[a].flags, 5);
        EXPECT_EQ(c.atomics[a].geometry, nullptr);
    }

    // Part 0: triangles (0,1,2), (2,1,6) of mesh 0 and (1,7,8) of mesh 1 -> source vertices 0,1,2,6,7,8.
    const DffGeometry& g0 = c.geometries[0];
    EXPECT_EQ(g0.format, kFormat | 0x20000u);
    ASSERT_EQ(g0.numVertices, 6);
    ASSERT_EQ(g0.triangles.size(), 3u);
    EXPECT_EQ(g0.meshSplit.present, 1);
    EXPECT_EQ(g0.meshSplit.flags, 0u);
    ASSERT_EQ(g0.meshSplit.meshes.size(), 2u);
    EXPECT_EQ(g0.meshSplit.totalIndices, 9u);
    EXPECT_EQ(meshIndices(g0.meshSplit.meshes[0]), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(meshIndices(g0.meshSplit.meshes[1]), (std::vector<uint32_t>{1, 4, 5}));
    EXPECT_EQ(corners(g0.triangles[0]), (std::vector<uint16_t>{0, 1, 2, 0}));
    EXPECT_EQ(corners(g0.triangles[1]), (std::vector<uint16_t>{2, 1, 3, 0}));
    EXPECT_EQ(corners(g0.triangles[2]), (std::vector<uint16_t>{1, 4, 5, 1}));
    const uint32_t part0[] = {0, 1, 2, 6, 7, 8};
    for (uint32_t k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        float v = float(part0[k]);
        EXPECT_EQ(vec3(&g0.morphTargets[0].vertices[3 * k]), (std::vector<float>{v + 1.0f, v + 0.5f, -v}));
        EXPECT_EQ(vec3(&g0.morphTargets[0].normals[3 * k]), (std::vector<float>{0.25f * v, 1.0f, -0.5f}));
        EXPECT_EQ(g0.colours[4 * k], uint8_t(part0[k] * 4));
        EXPECT_EQ(g0.colours[4 * k + 3], uint8_t(part0[k] * 4 + 3));
        EXPECT_EQ(g0.texCoords[0][2 * k + 1], 0.2f * v);
        EXPECT_EQ(g0.texCoords[1][2 * k], 10.0f + v);
    }

    // Part 3: (3,4,5) of mesh 0 and (5,7,3) of mesh 1 -> source vertices 3,4,5,7.
    const DffGeometry& g1 = c.geometries[1];
    ASSERT_EQ(g1.numVertices, 4);
    ASSERT_EQ(g1.triangles.size(), 2u);
    ASSERT_EQ(g1.meshSplit.meshes.size(), 2u);
    EXPECT_EQ(meshIndices(g1.meshSplit.meshes[0]), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(meshIndices(g1.meshSplit.meshes[1]), (std::vector<uint32_t>{2, 3, 0}));
    EXPECT_EQ(corners(g1.triangles[1]), (std::vector<uint16_t>{2, 3, 0, 1}));
    const uint32_t part3[] = {3, 4, 5, 7};
    for (uint32_t k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        float v = float(part3[k]);
        // (x, y, z) -> (-y + 10, x + 20, 2z + 30); normals without translation and not renormalised.
        EXPECT_EQ(vec3(&g1.morphTargets[0].vertices[3 * k]),
                  (std::vector<float>{-(v + 0.5f) + 10.0f, v + 20.0f, 2.0f * -v + 30.0f}));
        EXPECT_EQ(vec3(&g1.morphTargets[0].normals[3 * k]), (std::vector<float>{-1.0f, 0.25f * v, -1.0f}));
        EXPECT_EQ(g1.texCoords[0][2 * k], 0.1f * v);
    }

    // Nothing of the source's skin, extra colours, material extensions or bounding sphere is carried over.
    for (int i = 0; i < 2; i++) {
        const DffGeometry& g = c.geometries[i];
        EXPECT_EQ(g.skin.present, 0);
        EXPECT_EQ(g.extraColours.present, 0);
        EXPECT_EQ(g.morphTargets[0].sphereRadius, 0.0f);
        EXPECT_EQ(g.morphTargets[0].sphereCentre[0], 0.0f);
        ASSERT_EQ(g.materials.materials.size(), 2u);
        EXPECT_EQ(g.materials.materials[0].normalMap.present, 0);
    }
    // The source is left as it was.
    EXPECT_EQ(fx.source.frames.size(), 11u);
    EXPECT_EQ(fx.source.frames[1].boneHierarchy.present, 1);
}

// The first vertex decides: a zero first weight sends the triangle to part 0, as does a bone without a part;
// a trailing incomplete triple is ignored.
TEST(VehicleExport, TriangleDistributionByFirstVertex)
{
    VehicleFixture fx(4, 7, 1);
    fx.setBone(0, 2, 0.0f); // bone 2 but no weight
    fx.setBone(1, 1, 1.0f);
    fx.setBone(2, 1, 1.0f);
    fx.setBone(3, 7, 1.0f); // beyond the 4 parts
    fx.setBone(4, 3, 0.5f);
    fx.geo().skin.boneIndices[4 * 4 + 1] = 1; // only the first bone counts
    fx.geo().skin.weights[4 * 4 + 1] = 0.5f;
    fx.addMesh(0, {0, 1, 2, 3, 1, 2, 1, 0, 3});
    fx.addMesh(0, {4, 5, 6, 0, 1});

    Target t;
    ASSERT_TRUE(fx.run(&t.clump));
    ASSERT_EQ(t.clump.atomics.size(), 3u);
    EXPECT_EQ(t.clump.atomics[0].frameIndex, 0);
    EXPECT_EQ(t.clump.atomics[1].frameIndex, 1);
    EXPECT_EQ(t.clump.atomics[2].frameIndex, 3);
    const DffGeometry* g = t.clump.geometries.data();
    ASSERT_EQ(g[0].meshSplit.meshes.size(), 1u);
    EXPECT_EQ(meshIndices(g[0].meshSplit.meshes[0]), (std::vector<uint32_t>{0, 1, 2, 3, 1, 2}));
    EXPECT_EQ(g[0].numVertices, 4);
    ASSERT_EQ(g[1].meshSplit.meshes.size(), 1u);
    EXPECT_EQ(meshIndices(g[1].meshSplit.meshes[0]), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(g[1].morphTargets[0].vertices[0], 1.0f); // source vertex 1 first
    ASSERT_EQ(g[2].meshSplit.meshes.size(), 1u);
    EXPECT_EQ(g[2].meshSplit.totalIndices, 3u);
    EXPECT_EQ(g[2].numVertices, 3);
    EXPECT_EQ(g[2].triangles.size(), 1u);
}

// A part using source materials 5 and 2 (in that mesh order) of 6 gets two materials numbered in source order;
// meshes and triangles take the new numbers; the copied material loses its flags.
TEST(VehicleExport, MaterialsRenumberedInSourceOrder)
{
    VehicleFixture fx(2, 9, 6);
    for (uint32_t v = 6; v < 9; v++)
        fx.setBone(v, 1, 1.0f);
    fx.geo().materials.materials[5].isTextured = 0;
    fx.addMesh(5, {0, 1, 2});
    fx.addMesh(2, {3, 4, 5});
    fx.addMesh(3, {6, 7, 8});

    Target t;
    ASSERT_TRUE(fx.run(&t.clump));
    ASSERT_EQ(t.clump.geometries.size(), 2u);
    const DffGeometry& g = t.clump.geometries[0];
    ASSERT_EQ(g.materials.materials.size(), 2u);
    EXPECT_EQ(g.materials.indices, (std::vector<int32_t>{-1, -1}));
    ASSERT_EQ(g.meshSplit.meshes.size(), 2u);
    EXPECT_EQ(g.meshSplit.meshes[0].materialIndex, 1u);
    EXPECT_EQ(g.meshSplit.meshes[1].materialIndex, 0u);
    EXPECT_EQ(g.triangles[0].materialIndex, 1);
    EXPECT_EQ(g.triangles[1].materialIndex, 0);

    const DffMaterial& m0 = g.materials.materials[0]; // source material 2
    EXPECT_EQ(m0.flags, 0);
    EXPECT_EQ(rgba(m0.colour), (std::vector<uint8_t>{12, 22, 32, 42}));
    EXPECT_EQ(m0.reserved, 2);
    EXPECT_EQ(m0.isTextured, 1);
    EXPECT_EQ(m0.ambient, 2.5f);
    EXPECT_EQ(m0.specular, 4.0f);
    EXPECT_EQ(m0.diffuse, 2.75f);
    EXPECT_EQ(m0.texture.name.text, "tex2");
    EXPECT_EQ(m0.texture.filterAndAddressing, 0x1106u);
    const DffMaterial& m1 = g.materials.materials[1]; // source material 5, untextured
    EXPECT_EQ(m1.reserved, 5);
    EXPECT_EQ(m1.isTextured, 0);
    EXPECT_EQ(m1.texture.name.text, "");

    const DffGeometry& other = t.clump.geometries[1];
    ASSERT_EQ(other.materials.materials.size(), 1u);
    EXPECT_EQ(other.materials.materials[0].reserved, 3);
    EXPECT_EQ(other.meshSplit.meshes[0].materialIndex, 0u);
}

// Vehicle-light materials take a marker colour by the exact name of their part's frame, each group only with
// its setting; other materials keep their colour. All lose their flags.
TEST(VehicleExport, LightMarkerColours)
{
    struct Case {
        const char* frame;
        int32_t flags;
        bool vehicleLights;
        bool extendedLights;
        std::vector<uint8_t> colour;
    };
    const std::vector<uint8_t> plain = {10, 20, 30, 40};
    const Case cases[] = {
        {"indicator_lm", 4, true, true, {182, 255, 0, 255}},
        {"indicator_lm", 4, true, false, plain},
        {"indicator_lm", 5, false, true, {182, 255, 0, 255}},
        {"headlight_l", 4, true, false, {255, 175, 0, 255}},
        {"headlight_l", 4, false, true, plain},
        {"Headlight_L", 4, true, true, plain},
        {"headlight_l ", 4, true, true, plain},
        {"taillight_r", 4, true, true, {255, 60, 0, 255}},
        {"reversinglight_r", 4, false, true, {0, 255, 198, 255}},
        {"indicator_rr", 4, false, true, {255, 56, 0, 255}},
        {"headlight_r", 3, true, true, plain}, // no vehicle-light flag
        {nullptr, 4, true, true, plain},       // unnamed frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame ? c.frame : "(null)") + " flags " + std::to_string(c.flags) + " " +
                     std::to_string(c.vehicleLights) + std::to_string(c.extendedLights));
        VehicleFixture fx(1, 3, 1);
        setFrameName(&fx.source.frames[1].name, c.frame);
        if (!c.frame)
            fx.source.frames[1].name.present = 0;
        fx.geo().materials.materials[0].flags = c.flags;
        fx.addMesh(0, {0, 1, 2});
        fx.settings.bExportVehicleLightMaterials = c.vehicleLights;
        fx.settings.bExportImVehFtLightMaterials = c.extendedLights;
        Target t;
        ASSERT_TRUE(fx.run(&t.clump));
        ASSERT_EQ(t.clump.geometries.size(), 1u);
        const DffMaterial& m = t.clump.geometries[0].materials.materials[0];
        EXPECT_EQ(rgba(m.colour), c.colour);
        EXPECT_EQ(m.flags, 0);
    }
}

// The inverse matrices' translations follow the scale multiplier (the positions are already scaled); the
// rotation rows and the caller's matrices stay as they are.
TEST(VehicleExport, ScaleMultiplierScalesInverseTranslations)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        VehicleFixture fx(1, 3, 1);
        fx.setRow(0, 0, 0.5f, 0.0f, 0.0f);
        fx.setRow(0, 3, 1.0f, 2.0f, 3.0f);
        fx.addMesh(0, {0, 1, 2});
        fx.settings.fScaleMultiplier = scale;
        Target t;
        ASSERT_TRUE(fx.run(&t.clump));
        const float* v = t.clump.geometries[0].morphTargets[0].vertices.data();
        // Source vertex 2 is (2, 2.5, -2).
        EXPECT_EQ(vec3(&v[6]), (std::vector<float>{1.0f + 1.0f * scale, 2.5f + 2.0f * scale, -2.0f + 3.0f * scale}));
        EXPECT_EQ(fx.matrices[12], 1.0f);
        EXPECT_EQ(fx.matrices[14], 3.0f);
    }
}

// Every refusal leaves the target byte for byte as it was.
TEST(VehicleExport, FailuresLeaveTargetUntouched)
{
    struct Case {
        const char* what;
        uint32_t bones;
        std::function<void(VehicleFixture&)> change;
        bool nullMatrices;
    };
    const Case cases[] = {
        {"no geometry", 4, [](VehicleFixture& fx) { fx.source.geometries.clear(); }, false},
        {"root frame only", 0, [](VehicleFixture&) {}, false},
        {"no skin", 4, [](VehicleFixture& fx) { fx.geo().skin.present = 0; }, false},
        {"skin without weights", 4, [](VehicleFixture& fx) { fx.geo().skin.weights.clear(); }, false},
        {"bone indices short of the vertices", 4, [](VehicleFixture& fx) { fx.geo().skin.boneIndices.resize(20); },
         false},
        {"no inverse matrices", 4, [](VehicleFixture&) {}, true},
        {"matrix of a used part missing", 4, [](VehicleFixture& fx) { fx.boneCount = 3; }, false},
        {"vertex index out of range", 4, [](VehicleFixture& fx) { fx.addMesh(0, {0, 1, 6}); }, false},
        {"material index out of range", 4, [](VehicleFixture& fx) { fx.addMesh(2, {0, 1, 2}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleFixture fx(c.bones, 6, 2);
        fx.setBone(3, 3, 1.0f);
        fx.addMesh(0, {0, 1, 2});
        fx.addMesh(1, {3, 4, 5});
        c.change(fx);
        DffClump target = makeClump(0, 1, 0);
        setFrameName(&target.frames[0].name, "kept");
        target.numLights = 7;
        EXPECT_FALSE(exportAsVehicle(&fx.source, &target, c.nullMatrices ? nullptr : fx.matrices.data(),
                                     fx.boneCount, fx.settings));
        ASSERT_EQ(target.frames.size(), 1u);
        EXPECT_EQ(target.frames[0].name.text, "kept");
        EXPECT_EQ(target.numLights, 7);
        EXPECT_TRUE(target.geometries.empty());
        EXPECT_TRUE(target.atomics.empty());
    }

    // The unchanged fixture does export, with the matrices only of the parts that are used.
    VehicleFixture fx(4, 6, 2);
    fx.setBone(3, 3, 1.0f);
    fx.addMesh(0, {0, 1, 2});
    fx.addMesh(1, {3, 4, 5});
    Target t;
    EXPECT_TRUE(exportAsVehicle(&fx.source, &t.clump, fx.matrices.data(), 4, fx.settings));
    EXPECT_EQ(t.clump.atomics.size(), 2u);
}

// A source without triangles still gives the bone frames, with no atomic or geometry.
TEST(VehicleExport, NoTrianglesKeepsFramesOnly)
{
    VehicleFixture fx(3, 3, 1);
    fx.addMesh(0, {0, 1}); // incomplete
    Target t;
    ASSERT_TRUE(exportAsVehicle(&fx.source, &t.clump, nullptr, 0, fx.settings));
    EXPECT_EQ(t.clump.frames.size(), 3u);
    EXPECT_TRUE(t.clump.atomics.empty());
    EXPECT_TRUE(t.clump.geometries.empty());
}

// The written vehicle clump parses back with the expected frames (names only where the bone had one, no bone
// hierarchy), atomics, geometries (mesh split but no skin) and materials.
TEST(VehicleExport, WrittenClumpReadsBack)
{
    VehicleFixture fx(3, 6, 3);
    setFrameName(&fx.source.frames[1].name, "chassis");
    fx.source.frames[2].name.text.clear(); // bones whose name records hold an empty text
    fx.source.frames[3].name.text.clear();
    for (uint32_t v = 3; v < 6; v++)
        fx.setBone(v, 2, 1.0f);
    fx.addMesh(0, {0, 1, 2});
    fx.addMesh(1, {3, 4, 5});
    fx.addMesh(2, {5, 4, 3, 0, 2, 1});

    Target t;
    ASSERT_TRUE(fx.run(&t.clump));
    EXPECT_EQ(t.clump.frames[1].name.present, 0);
    EXPECT_EQ(t.clump.frames[2].name.present, 0);

    MemoryCapture out;
    ASSERT_TRUE(writeClump(out.get(), &t.clump));
    std::vector<uint8_t> bytes = out.bytes();
    RwDocument doc;
    ASSERT_TRUE(parseRwDocument(bytes.data(), bytes.size(), &doc)) << doc.error;
    SCOPED_TRACE(dumpRwTree(doc));
    const RwChunk* clump = doc.root(0x10);
    ASSERT_NE(clump, nullptr);
    EXPECT_EQ(clump->total(), clumpSize(&t.clump));
    EXPECT_EQ(doc.u32(clump->find(0x1)->payload), 2u);

    const RwChunk* frames = clump->find(0xE);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(doc.u32(frames->find(0x1)->payload), 3u);
    ASSERT_EQ(frames->count(0x3), 3u);
    const RwChunk* named = frames->find(0x3, 0)->find(0x253F2FE);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(doc.text(named->payload, named->size), "chassis");
    for (size_t f = 0; f < 3; f++) {
        EXPECT_EQ(frames->find(0x3, f)->count(0x11E), 0u);
        if (f > 0) {
            EXPECT_EQ(frames->find(0x3, f)->size, 0u) << "frame " << f;
        }
    }
    // Parents: chassis is a root, frame 1 hangs on frame 0.
    EXPECT_EQ(doc.i32(frames->find(0x1)->payload + 4 + 48), -1);
    EXPECT_EQ(doc.i32(frames->find(0x1)->payload + 4 + 56 + 48), 0);

    ASSERT_EQ(clump->count(0x14), 2u);
    for (size_t a = 0; a < 2; a++) {
        size_t s = clump->find(0x14, a)->find(0x1)->payload;
        EXPECT_EQ(doc.i32(s), a == 0 ? 0 : 2);
        EXPECT_EQ(doc.i32(s + 4), int32_t(a));
        EXPECT_EQ(doc.i32(s + 8), 5);
    }

    const RwChunk* list = clump->find(0x1A);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(0xF), 2u);
    const uint32_t expectedMaterials[] = {2, 2}; // part 0: materials 0, 2; part 2: materials 1, 2
    const uint32_t expectedTriangles[] = {2, 2};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const RwChunk* geometry = list->find(0xF, i);
        size_t s = geometry->find(0x1)->payload;
        EXPECT_EQ(doc.u32(s), kFormat | 0x20000u);
        EXPECT_EQ(doc.u32(s + 4), expectedTriangles[i]);
        EXPECT_EQ(doc.u32(s + 8), 3u);
        const RwChunk* materials = geometry->find(0x8);
        ASSERT_NE(materials, nullptr);
        EXPECT_EQ(materials->count(0x7), expectedMaterials[i]);
        EXPECT_EQ(materials->find(0x7)->path({0x6})->count(0x2), 2u); // texture name and mask
        const RwChunk* ext = geometry->find(0x3);
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->count(0x50E), 1u);
        EXPECT_EQ(ext->count(0x116), 0u);
        EXPECT_EQ(ext->count(0x253F2F9), 0u);
    }
    EXPECT_TRUE(doc.error.empty()) << doc.error;
}

// A part past 65535 vertices keeps full 32-bit local numbers in its mesh split, numbered in order of first use.
TEST(VehicleExport, LargePartNumbersWithoutWrap)
{
    const uint32_t n = 70002;
    VehicleFixture fx(1, n, 1);
    std::vector<uint32_t> indices(n);
    for (uint32_t i = 0; i < n; i++)
        indices[i] = n - 1 - i;
    fx.addMesh(0, indices);
    fx.addMesh(0, {0, 1, 2}); // already numbered vertices
    Target t;
    ASSERT_TRUE(fx.run(&t.clump));
    const DffGeometry& g = t.clump.geometries[0];
    ASSERT_EQ(g.numVertices, int32_t(n));
    ASSERT_EQ(g.triangles.size(), size_t(n / 3 + 1));
    const DffMesh& first = g.meshSplit.meshes[0];
    ASSERT_EQ(first.indices.size(), size_t(n));
    EXPECT_EQ(first.indices[n - 1], n - 1);
    EXPECT_EQ(meshIndices(g.meshSplit.meshes[1]), (std::vector<uint32_t>{n - 1, n - 2, n - 3}));
    EXPECT_EQ(g.meshSplit.totalIndices, n + 3);
    EXPECT_EQ(g.morphTargets[0].vertices[0], float(n - 1));
    EXPECT_EQ(g.morphTargets[0].vertices[3 * (n - 1)], 0.0f);
    const DffTriangle& last = g.triangles[n / 3 - 1];
    EXPECT_EQ(last.a, uint16_t(n - 3));
    EXPECT_EQ(last.c, uint16_t(n - 1));
}
