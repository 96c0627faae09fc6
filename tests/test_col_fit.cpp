// Collision meshes over the file's limits with bFitLargeCollision: fitted under both limits through the real
// program and through makeCollisionModel; with the key off, today's dummy and warnings.
#include "collision/col3_writer.h"
#include "collision/col_fit.h"
#include "collision/col_generate.h"
#include "collision/col_mesh_builder.h"
#include "common/namehash.h"
#include "settings/settings.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tests/logged_dir_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kDummyWarning =
    "  WARNING: This model has more than 32767 vertices. I will generate dummy (empty) collision model.";

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A COL3 file read back field by field; every offset, count and index is checked against the file's bytes.
struct Col3 {
    uint32_t flags = 0;
    float boundsMin[3] = {0, 0, 0}, boundsMax[3] = {0, 0, 0};
    std::vector<ColVertex> vertices;
    std::vector<ColFace> faces;
    std::vector<ColFaceGroup> groups;
};

void readCol3(const std::vector<uint8_t>& b, Col3* out)
{
    ASSERT_GE(b.size(), 120u);
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "COL3");
    ASSERT_EQ(readLe32(b, 4) + 8u, b.size());
    const uint32_t faceCount = readLe16(b, 76);
    out->flags = readLe32(b, 80);
    for (int a = 0; a < 3; ++a) {
        out->boundsMin[a] = readLeF32(b, 32 + 4 * a);
        out->boundsMax[a] = readLeF32(b, 44 + 4 * a);
    }
    const uint32_t vertexOffset = readLe32(b, 96), faceOffset = readLe32(b, 100);
    if (faceCount == 0) {
        ASSERT_EQ(b.size(), 120u);
        return;
    }
    ASSERT_EQ(vertexOffset, 116u);
    // Offsets count from byte 4; the groups and their count stand before the faces.
    size_t facesAt = size_t(faceOffset) + 4;
    ASSERT_EQ(facesAt + 8u * faceCount, b.size());
    size_t verticesEnd = facesAt;
    if (out->flags & 8u) {
        const uint32_t groupCount = readLe32(b, facesAt - 4);
        ASSERT_GE(facesAt, 4u + 28u * groupCount + 120u);
        size_t groupsAt = facesAt - 4 - 28 * size_t(groupCount);
        uint32_t next = 0;
        for (uint32_t g = 0; g < groupCount; ++g) {
            ColFaceGroup group;
            for (int a = 0; a < 3; ++a) {
                group.min[a] = readLeF32(b, groupsAt + 28 * g + 4 * a);
                group.max[a] = readLeF32(b, groupsAt + 28 * g + 12 + 4 * a);
            }
            group.startFace = readLe16(b, groupsAt + 28 * g + 24);
            group.endFace = readLe16(b, groupsAt + 28 * g + 26);
            ASSERT_EQ(group.startFace, next) << "group " << g;
            ASSERT_GE(group.endFace, group.startFace);
            next = group.endFace + 1u;
            out->groups.push_back(group);
        }
        ASSERT_EQ(next, faceCount);
        verticesEnd = groupsAt;
    }
    const size_t vertexBytes = verticesEnd - 120;
    const size_t vertexCount = vertexBytes / 6;
    ASSERT_TRUE(vertexBytes % 6 == 0 || (vertexBytes % 6 == 2 && vertexCount % 2 == 1));
    for (size_t v = 0; v < vertexCount; ++v)
        out->vertices.push_back(ColVertex{int16_t(readLe16(b, 120 + 6 * v)), int16_t(readLe16(b, 122 + 6 * v)),
                                          int16_t(readLe16(b, 124 + 6 * v))});
    for (uint32_t f = 0; f < faceCount; ++f) {
        const size_t at = facesAt + 8 * size_t(f);
        ColFace face{readLe16(b, at), readLe16(b, at + 2), readLe16(b, at + 4), b[at + 6], b[at + 7]};
        ASSERT_TRUE(face.a < vertexCount && face.b < vertexCount && face.c < vertexCount) << "face " << f;
        out->faces.push_back(face);
    }
}

// The checks every fitted file passes: within both limits, faces present, no degenerate or repeated face, every
// vertex used, bounds equal to the vertices' box.
void expectValidFit(const Col3& col)
{
    EXPECT_GT(col.faces.size(), 0u);
    EXPECT_LE(col.faces.size(), 32767u);
    EXPECT_LE(col.vertices.size(), 32767u);
    EXPECT_EQ(col.flags & 2u, 2u);
    std::set<uint64_t> seen;
    std::vector<bool> used(col.vertices.size(), false);
    for (const ColFace& f : col.faces) {
        uint16_t k[3] = {f.a, f.b, f.c};
        std::sort(k, k + 3);
        ASSERT_TRUE(k[0] != k[1] && k[1] != k[2]);
        ASSERT_TRUE(seen.insert(uint64_t(k[0]) | (uint64_t(k[1]) << 16) | (uint64_t(k[2]) << 32)).second);
        used[f.a] = used[f.b] = used[f.c] = true;
    }
    int16_t lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
    for (size_t v = 0; v < col.vertices.size(); ++v) {
        EXPECT_TRUE(used[v]) << "vertex " << v;
        widenColBox(lo, hi, col.vertices[v]);
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(col.boundsMin[a], float(lo[a]) / 128.0f);
        EXPECT_EQ(col.boundsMax[a], float(hi[a]) / 128.0f);
    }
}

// A fragment whose main drawable has one model of the given geometries, geometry i with shader i.
FragmentDesc fragmentOf(const std::vector<GeometryDesc>& geometries, const std::vector<std::string>& textures)
{
    FragmentDesc fr;
    ModelDesc m;
    m.geometries = geometries;
    for (size_t i = 0; i < geometries.size(); ++i) {
        m.shaderMapping.push_back(uint16_t(i));
        fr.drawable.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", textures[i])}));
    }
    fr.drawable.models.push_back(m);
    return fr;
}

// A saddle surface of 200 x 200 vertices in one piece: 40 000 vertices, 79 202 triangles, 100 units wide.
GeometryDesc saddleGeometry()
{
    VertexArrays v;
    for (int j = 0; j < 200; ++j)
        for (int i = 0; i < 200; ++i)
            v.positions.insert(v.positions.end(), {float(i) * 0.5f - 50.0f, float(j) * 0.5f - 50.0f,
                                                   float((i - 100) * (i - 100) - (j - 100) * (j - 100)) / 1000.0f});
    return packGeometry(v, gridIndices(200, 200));
}

// 5000 separate quads of half a unit on the cells (i, j) of a 100 x 100 grid with (i + j) even (odd: true).
GeometryDesc separateQuads(bool odd)
{
    VertexArrays v;
    std::vector<uint16_t> indices;
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i) {
            if (((i + j) % 2 == 1) != odd)
                continue;
            const uint16_t base = uint16_t(v.positions.size() / 3);
            const float x = float(i) - 50.0f, y = float(j) - 50.0f;
            v.positions.insert(v.positions.end(), {x, y, 0, x + 0.5f, y, 0, x + 0.5f, y + 0.5f, 0, x, y + 0.5f, 0});
            indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                           uint16_t(base + 3)});
        }
    return packGeometry(v, indices);
}

// Runs the program in a fresh folder holding the fragment as big.yft, the rules and the settings; returns the
// standard output and the bytes of big.col.
struct ProgramRun {
    std::string out;
    std::vector<uint8_t> col;
};

ProgramRun convertFragment(const FragmentDesc& fr, const std::string& settingsText, const std::string& rulesText)
{
    ProgramRun run;
    std::string root = makeTempDir("colfit");
    EXPECT_TRUE(writeFragmentFile(root + "/big.yft", fr));
    EXPECT_TRUE(writeTextFile(root + "/GeneralSettings.ini", "[GENRL]\nbShowMessageBoxes = 0\n" + settingsText));
    EXPECT_TRUE(writeTextFile(root + "/col_gen_materials.dat", rulesText));
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    run.out = r.out;
    run.col = readFileBytes(root + "/big.col");
    removeTree(root);
    return run;
}

// The line of a run's output that tells how the collision was fitted; empty when there is none.
std::string fitWarning(const std::string& out)
{
    for (const std::string& line : splitLines(out))
        if (line.find("Its collision was") != std::string::npos)
            return line;
    return "";
}

} // namespace

TEST(ColFitProgram, OnePieceOf40000VerticesIsSimplifiedUnderBothLimits)
{
    const FragmentDesc fr = fragmentOf({saddleGeometry()}, {"body"});
    ProgramRun on = convertFragment(fr, "bFitLargeCollision = 1\n", "");
    Col3 col;
    ASSERT_NO_FATAL_FAILURE(readCol3(on.col, &col));
    expectValidFit(col);
    EXPECT_EQ(col.flags, 10u); // face groups as for any mesh of more than 80 faces
    EXPECT_EQ(countOf(on.out, "  WARNING: "), 1u) << on.out;
    EXPECT_EQ(fitWarning(on.out), "  WARNING: This model has more than 32767 vertices. Its collision was simplified "
                                  "from 79202 to " +
                                      std::to_string(col.faces.size()) + " faces.");
    // A closed sheet simplified towards the face limit keeps most of it, and its outline: the corners stay.
    EXPECT_GT(col.faces.size(), 30000u);
    EXPECT_EQ(col.boundsMin[0], -50.0f);
    EXPECT_EQ(col.boundsMax[0], 49.5f);
    EXPECT_EQ(col.boundsMin[1], -50.0f);
    EXPECT_EQ(col.boundsMax[1], 49.5f);

    ProgramRun off = convertFragment(fr, "", "");
    EXPECT_EQ(off.col.size(), 120u);
    EXPECT_EQ(countOf(off.out, kDummyWarning), 1u) << off.out;
    EXPECT_EQ(countOf(off.out, "  WARNING: "), 1u) << off.out;
}

TEST(ColFitProgram, TenThousandSeparateQuadsKeepBothRuleMaterials)
{
    const FragmentDesc fr = fragmentOf({separateQuads(false), separateQuads(true)}, {"metal_panel", "wood_plank"});
    const std::string rules = "material: 10\ntexture: metal\nend\nmaterial: 20\ntexture: wood\nend\n";
    ProgramRun on = convertFragment(fr, "bFitLargeCollision = 1\n", rules);
    Col3 col;
    ASSERT_NO_FATAL_FAILURE(readCol3(on.col, &col));
    expectValidFit(col);
    EXPECT_EQ(fitWarning(on.out), "  WARNING: This model has more than 32767 vertices. Its collision was simplified "
                                  "from 20000 to " +
                                      std::to_string(col.faces.size()) + " faces.");
    std::map<int, size_t> byMaterial;
    for (const ColFace& f : col.faces)
        ++byMaterial[f.material];
    ASSERT_EQ(byMaterial.size(), 2u);
    // Both materials survive, each on its own cells: a face of material 10 lies on a cell with i + j even.
    EXPECT_GT(byMaterial[10], 4000u);
    EXPECT_GT(byMaterial[20], 4000u);
    for (const ColFace& f : col.faces) {
        const ColVertex& v = col.vertices[f.a];
        const int i = (v.x + 50 * 128) / 128, j = (v.y + 50 * 128) / 128;
        ASSERT_EQ((i + j) % 2 == 0 ? 10 : 20, f.material) << v.x << " " << v.y;
    }
    // Open borders are not locked: quads shrink to one triangle or go.
    EXPECT_LT(col.faces.size(), 20000u);

    ProgramRun off = convertFragment(fr, "bFitLargeCollision = 0\n", rules);
    EXPECT_EQ(off.col.size(), 120u);
    EXPECT_EQ(countOf(off.out, kDummyWarning), 1u) << off.out;
}

// ---------------------------------------------------------------------------------------------------------------
// makeCollisionModel with the key on

namespace {

ColSourceGeometry sourceGeometry(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                                 uint32_t shader = 0)
{
    ColSourceGeometry g;
    g.shaderHash = shader;
    g.hasPrimaryTexture = false;
    g.vertexCount = uint32_t(positions.size() / 3);
    g.hasPositions = true;
    g.positions = positions;
    g.indices = indices;
    return g;
}

ColSourceModel sourceModel(const std::vector<ColSourceGeometry>& geometries)
{
    ColSourceModel m;
    m.boneIndex = -1;
    m.geometries = geometries;
    return m;
}

// A w x h grid of unit cells at x0, two triangles per cell, heights from a saddle.
ColSourceGeometry gridGeometry(int w, int h, float x0, uint32_t shader = 0)
{
    std::vector<float> p;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            p.insert(p.end(), {x0 + float(i) * 0.25f, float(j) * 0.25f - 20.0f,
                               float((i - w / 2) * (i - w / 2) - (j - h / 2) * (j - h / 2)) / 2000.0f});
    return sourceGeometry(p, gridIndices(uint32_t(w), uint32_t(h)), shader);
}

class ColFitTest : public LoggedDirTest {
protected:
    ColFitTest() : LoggedDirTest("colfit") { settings.bFitLargeCollision = true; }
    void useRules(const std::string& text)
    {
        std::string path = dir_ + "/rules.dat";
        ASSERT_TRUE(writeTextFile(path, text));
        ASSERT_EQ(loadColMaterialRulesFromFile(path.c_str(), &rules), SmallFileRead::Read);
    }
    std::vector<uint8_t> make(const std::vector<ColSourceModel>& models, const Settings& s, bool fragment = false)
    {
        const float box[2][3] = {{-1, -2, -3}, {4, 5, 6}};
        ColModel m;
        makeCollisionModel("fit", models, nullptr, 0, fragment, box[0], box[1], s, rules, &m, released);
        std::vector<uint8_t> bytes;
        encodeCol3File(m, &bytes);
        releaseColModel(&m);
        return bytes;
    }
};

} // namespace

TEST_F(ColFitTest, WithinBothLimitsTheKeyChangesNothing)
{
    useRules("skip\nshader: hidden\nend\n");
    // Duplicate positions, a skipped geometry, a clamped vertex and 32767 source vertices in all.
    std::vector<ColSourceModel> models = {
        sourceModel({gridGeometry(120, 120, -10.0f)}),
        sourceModel({sourceGeometry({300, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}, {0, 1, 2, 1, 2, 3})}),
        sourceModel({gridGeometry(95, 193, 20.0f, NameHash("hidden"))}),
    };
    models[2].geometries[0].vertexCount = 32767 - 14400 - 4;
    models[2].geometries[0].positions.resize(3 * models[2].geometries[0].vertexCount);
    models[2].geometries[0].indices.resize(300);
    for (bool optimise : {true, false})
        for (bool fragment : {false, true}) {
            SCOPED_TRACE(optimise * 2 + fragment);
            Settings off = settings;
            off.bFitLargeCollision = false;
            off.bOptimizeCollisionMesh = optimise;
            Settings on = off;
            on.bFitLargeCollision = true;
            std::vector<uint8_t> withoutKey = make(models, off, fragment);
            std::string logOff = takeLog();
            std::vector<uint8_t> withKey = make(models, on, fragment);
            EXPECT_EQ(takeLog(), logOff);
            EXPECT_EQ(withKey, withoutKey);
            EXPECT_GT(withKey.size(), 1000u);
            EXPECT_EQ(countOf(logOff, "  WARNING: "), 1u) << logOff; // the clamped vertex
        }
}

TEST_F(ColFitTest, WeldingAloneMayBringTheVerticesUnder)
{
    // Two identical grids of 17 000 vertices, whose first 30 000 triangles (88 rows of cells and 128 cells) cover
    // 89 x 170 + 129 = 15 259 of them: welded to one.
    ColSourceGeometry grid = gridGeometry(170, 100, -25.0f);
    grid.indices.resize(3 * 30000);
    std::vector<ColSourceModel> models = {sourceModel({grid}), sourceModel({grid})};
    Col3 col;
    ASSERT_NO_FATAL_FAILURE(readCol3(make(models, settings), &col));
    expectValidFit(col);
    EXPECT_EQ(col.vertices.size(), 15259u);
    EXPECT_EQ(col.faces.size(), 30000u);
    const std::string log = takeLog();
    EXPECT_EQ(countOf(log, "  WARNING: "), 1u) << log;
    EXPECT_EQ(countOf(log, "  WARNING: This model has more than 32767 vertices. Its collision was welded to 15259 "
                           "vertices."),
              1u)
        << log;

    settings.bFitLargeCollision = false;
    EXPECT_EQ(make(models, settings).size(), 120u);
    EXPECT_EQ(countOf(takeLog(), kDummyWarning), 1u);
}

TEST_F(ColFitTest, FaceLimitAlone)
{
    // 32761 vertices with 64 800 faces, each face given twice: welding leaves 32 400, still over the face limit.
    ColSourceGeometry grid = gridGeometry(181, 181, -20.0f);
    std::vector<uint16_t> twice = grid.indices;
    twice.insert(twice.end(), grid.indices.begin(), grid.indices.end());
    grid.indices = twice;
    // With optimisation the repeats go anyway and nothing changes; without it the welding is the fix.
    ColSourceGeometry repeated = gridGeometry(120, 120, -20.0f);
    const std::vector<uint16_t> once = repeated.indices;
    for (int k = 0; k < 2; ++k)
        repeated.indices.insert(repeated.indices.end(), once.begin(), once.end());
    struct Case {
        const ColSourceGeometry* geometry;
        bool optimise;
        const char* warning; // the fit warning; null: none, the result is that of the key off
    };
    const Case cases[] = {
        {&grid, true, "  WARNING: This model has more than 32767 faces. Its collision was simplified from 129600 to "},
        {&grid, false, "  WARNING: This model has more than 32767 faces. Its collision was simplified from 129600 to "},
        {&repeated, true, nullptr},
        {&repeated, false, "  WARNING: This model has more than 32767 faces. Its collision was simplified from 84966 "
                           "to 28322 faces."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.geometry == &grid) + std::to_string(c.optimise));
        std::vector<ColSourceModel> models = {sourceModel({*c.geometry})};
        settings.bOptimizeCollisionMesh = c.optimise;
        Col3 col;
        std::vector<uint8_t> bytes = make(models, settings);
        ASSERT_NO_FATAL_FAILURE(readCol3(bytes, &col));
        expectValidFit(col);
        const std::string log = takeLog();
        if (c.warning) {
            EXPECT_EQ(countOf(log, "  WARNING: "), 1u) << log;
            EXPECT_EQ(countOf(log, c.warning), 1u) << log;
        } else {
            EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
            Settings off = settings;
            off.bFitLargeCollision = false;
            EXPECT_EQ(bytes, make(models, off));
        }
    }
}

TEST_F(ColFitTest, MaterialBordersStayWhereTheyAre)
{
    // One sheet of 2 x 120 x 160 vertices: the left half material 1, the right half material 2, the two halves
    // sharing the column x = 0 as their border.
    useRules("material: 1\nshader: left\nend\nmaterial: 2\nshader: right\nend\n");
    std::vector<ColSourceModel> models = {sourceModel({gridGeometry(121, 160, -30.0f, NameHash("left")),
                                                       gridGeometry(121, 160, 0.0f, NameHash("right"))})};
    Col3 col;
    ASSERT_NO_FATAL_FAILURE(readCol3(make(models, settings), &col));
    expectValidFit(col);
    size_t onBorder = 0;
    std::map<int, size_t> byMaterial;
    for (const ColFace& f : col.faces) {
        ++byMaterial[f.material];
        for (uint16_t k : {f.a, f.b, f.c}) {
            const int16_t x = col.vertices[k].x;
            if (f.material == 1)
                ASSERT_LE(x, 0);
            else
                ASSERT_GE(x, 0);
        }
    }
    for (const ColVertex& v : col.vertices)
        onBorder += v.x == 0;
    EXPECT_EQ(byMaterial.size(), 2u);
    EXPECT_GT(onBorder, 2u); // the border is a line of shared vertices, not only its two ends
}

TEST_F(ColFitTest, TooLargeToFitGivesTheDummy)
{
    std::vector<float> p;
    const uint32_t n = uint32_t(kColFitMaxVertices) + 1;
    for (uint32_t i = 0; i < n; ++i)
        p.insert(p.end(), {float(i % 1024) * 0.125f, float(i / 1024) * 0.125f - 64.0f, 0.0f});
    std::vector<ColSourceModel> models = {sourceModel({sourceGeometry(p, {0, 1, 2})})};
    EXPECT_EQ(make(models, settings).size(), 120u);
    const std::string log = takeLog();
    EXPECT_EQ(countOf(log, kDummyWarning), 1u) << log;
    EXPECT_EQ(countOf(log, "  WARNING: "), 1u) << log;
}

TEST_F(ColFitTest, WhereTheSimplifierIsStuckTheSloppySimplifierFinishes)
{
    // Triangles that touch only at corners, on the cells (i, j) of a 200 x 200 vertex grid with i + j even: every
    // vertex is either shared by two triangles without a shared edge or alone on a border between two such
    // vertices, so no edge can be collapsed. The rows below 100 have material 1, the others material 2.
    useRules("material: 1\nshader: low\nend\nmaterial: 2\nshader: high\nend\n");
    std::vector<float> p;
    for (int j = 0; j < 200; ++j)
        for (int i = 0; i < 200; ++i)
            p.insert(p.end(), {float(i) * 0.5f - 50.0f, float(j) * 0.5f - 50.0f, float((i * 7 + j * 3) % 5) * 0.125f});
    std::vector<uint16_t> low, high;
    for (int j = 0; j + 1 < 200; ++j)
        for (int i = 0; i + 1 < 200; ++i)
            if ((i + j) % 2 == 0) {
                const uint16_t a = uint16_t(j * 200 + i);
                (j < 100 ? low : high).insert((j < 100 ? low : high).end(), {a, uint16_t(a + 1), uint16_t(a + 201)});
            }
    std::vector<ColSourceModel> models = {
        sourceModel({sourceGeometry(p, low, NameHash("low"))}),
        sourceModel({sourceGeometry(p, high, NameHash("high"))}),
    };
    Col3 col;
    ASSERT_NO_FATAL_FAILURE(readCol3(make(models, settings), &col));
    expectValidFit(col);
    const std::string log = takeLog();
    EXPECT_EQ(countOf(log, "  WARNING: This model has more than 32767 vertices. Its collision was simplified from " +
                               std::to_string((low.size() + high.size()) / 3) + " to " +
                               std::to_string(col.faces.size()) + " faces."),
              1u)
        << log;
    std::map<int, size_t> byMaterial;
    for (const ColFace& f : col.faces) {
        ++byMaterial[f.material];
        // Each material keeps to its own rows (row 100 is the border both may reach).
        for (uint16_t k : {f.a, f.b, f.c}) {
            if (f.material == 1)
                ASSERT_LE(col.vertices[k].y, 0);
            else
                ASSERT_GE(col.vertices[k].y, 0);
        }
    }
    EXPECT_EQ(byMaterial.size(), 2u);
    EXPECT_GT(byMaterial[1], 1000u);
    EXPECT_GT(byMaterial[2], 1000u);
}
