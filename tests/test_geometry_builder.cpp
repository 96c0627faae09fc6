/*
 * Checks how the LOD 0 models of a drawable are merged into one output geometry. Most tests
 * describe a drawable in memory, and Source writes it to resource bytes, loads them and reads the
 * drawable back. buildFrom then runs the input check and the builder on those models with one
 * shared set of arguments. The expectations compare vertices, triangles, the mesh split, skin and
 * breakable data with values worked out by hand. The weight sort is called directly, and the
 * refusal tests stop at the input check.
 */
#include "model/geometry_builder.h"
#include "resource/drawable_records.h"
#include "settings/settings.h"
#include "tests/builder/drawable_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Patch = std::function<void(RscBuilder&, const DrawableLocs&)>;

// A drawable written to a resource file (patch may damage it first), loaded and read back.
struct Source {
    // Starts null because the resource can be loaded only once the builder has been filled and
    // patched.
    std::unique_ptr<LoadedResource> res;
    SrcDrawable d;
    // The constructor records the outcome here, since a fatal gtest assertion cannot be used
    // inside a constructor. A test has to assert it before it relies on d.
    bool readable = false;
    std::string why;

    explicit Source(const DrawableDesc& desc, const Patch& patch = nullptr)
    {
        RscBuilder b;
        DrawableLocs locs;
        addDrawable(b, desc, true, &locs);
        // The patch runs after the records are in place, when locs is filled, and before loading,
        // so whatever it redirects or appends is what the reader sees.
        if (patch)
            patch(b, locs);
        res.reset(new LoadedResource(b));
        RscRef root = rscRoot(res->file);
        readable = readDrawable(res->file, root, true, &d, &why);
    }
    std::vector<const SrcModel*> models(uint32_t level = 0) const { return srcLodModels(d, level); }
    // The skin source of an exported skeleton (hasSkeleton set) or of one that is not exported.
    SkinSource skin(bool exported, const Matrix4* boneMatrices = nullptr, uint32_t count = 0) const
    {
        // The skeleton pointer refers into this Source, so the Source must outlive the result. A
        // drawable without a skeleton gives a null pointer even when exported is true.
        return SkinSource{exported, d.skeleton.present ? &d.skeleton : nullptr, boneMatrices, count};
    }
};

// An output geometry.
struct Built {
    DffGeometry g;
};

// Builds the geometry of LOD 0 of a drawable (checked first, like the converters do).
void buildFrom(const Settings& settings, const Source& s, const SkinSource& skin, Built* out,
               bool withBreakable = false, const int32_t* boneIndexes = nullptr)
{
    // A failed ASSERT returns from this helper only, so the calling test carries on with out as it
    // was passed in.
    ASSERT_TRUE(s.readable) << s.why;
    std::vector<const SrcModel*> models = s.models();
    std::string why;
    // The check gets the same models, bone indexes and skin source as the build below. Passing
    // different arguments to the two would leave the build running on inputs that were not
    // checked.
    ASSERT_TRUE(checkGeometryInputs(models, boneIndexes, skin, &why)) << why;
    EXPECT_TRUE(buildGeometry(models, boneIndexes, s.d.shaderGroup, &out->g, skin, withBreakable, settings));
}

// The tests use elements 12, 13 and 14 of this flat array as the translation, so a test can take
// the identity and overwrite single elements.
Matrix4 identity()
{
    return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// Six vertices in a fan around vertex 0 with twelve indices (four triangles).
GeometryDesc fanGeometry()
{
    VertexArrays v;
    // Vertex i lies at (10 + i, 20 + i, 30 + i), so a position tells which vertex it came from
    // after merging. The points share one line and the triangles have no area, which is fine
    // because the tests compare values, not shapes.
    for (int i = 0; i < 6; ++i) {
        float f = float(i);
        v.positions.insert(v.positions.end(), {10 + f, 20 + f, 30 + f});
        v.normals.insert(v.normals.end(), {0, 1, 0});
    }
    // The u of each vertex is its own number and v is 0, so a texture coordinate also identifies
    // its vertex.
    v.uvs = {{0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}};
    return packGeometry(v, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5});
}

std::vector<uint32_t> meshIndices(const DffGeometry& g, uint32_t k)
{
    return g.meshSplit.meshes[k].indices;
}

// Writes at a byte offset and moves on by 4 for each value. The vector is not grown, so it must
// already reach past the last float.
void putFloats(std::vector<uint8_t>* bytes, size_t at, std::initializer_list<float> values)
{
    for (float v : values) {
        std::memcpy(bytes->data() + at, &v, 4);
        at += 4;
    }
}

// Appends bytes so that they end exactly at the padded end of the system block (nothing readable after them).
RscBuilder::Loc addAtSystemBlockEnd(RscBuilder& b, const std::vector<uint8_t>& bytes)
{
    // A reference, because the resize below has to change the builder's own block and not a copy.
    std::vector<uint8_t>& sys = b.blockData(RscBuilder::System);
    // Rounding the used size up to 16 leaves room for alignment padding before the size flags are
    // chosen.
    size_t used = (sys.size() + 15) / 16 * 16;
    uint32_t f = RscBuilder::flagsForSize(uint32_t(used + bytes.size()));
    // Recomputes the block size from the flags: 8192 shifted by the low four bits, times the
    // seven-bit count that starts at bit 17. With a shift of 0 and a count of 1 the block has 8192
    // bytes.
    size_t end = size_t((uint64_t(8192) << (f & 15u)) * ((f >> 17) & 0x7Fu));
    // Zero fill up to the place where the new bytes must start. For 4 bytes in a block of 8192 it
    // stops at 8188, so the bytes take 8188 to 8191. Anything added to the system block later
    // would lie behind them, so this must be the last addition.
    sys.resize(end - bytes.size(), 0);
    return b.addBytes(RscBuilder::System, bytes.data(), bytes.size(), 1);
}

// Copies the bytes instead of casting the pointer, as a byte offset need not be aligned for a
// float.
float floatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class GeometryBuilder : public ::testing::Test {
protected:
    // gtest makes a new fixture object for each test, so a test may change its settings without
    // affecting the others.
    Settings settings = defaultSettings();
};

} // namespace

TEST_F(GeometryBuilder, ModelsMergeWithShiftedIndicesAndOneMeshPerGeometry)
{
    // The quad brings 4 vertices and 2 triangles, the fan 6 vertices and 4 triangles. The fan's
    // indices therefore move up by 4, and the empty model between them adds neither vertices nor a
    // mesh.
    DrawableDesc desc;
    desc.shaders = {makeShader("default", {textureParam("DiffuseSampler", "first")}),
                    makeShader("default", {textureParam("DiffuseSampler", "second")})};
    desc.models.push_back(singleGeometryModel(quadGeometry(), 0));
    desc.models.push_back(ModelDesc()); // no geometries: skipped
    desc.models.push_back(singleGeometryModel(fanGeometry(), 1));
    Source s(desc);
    Built b;
    buildFrom(settings, s, s.skin(false), &b);
    const DffGeometry& g = b.g;

    EXPECT_EQ(g.numVertices, 10);
    EXPECT_EQ(g.triangles.size(), 6u);
    EXPECT_EQ(g.format, 0x00010056u); // positions, one UV set, normals, 0x40; explicit UV-set count 1
    ASSERT_EQ(g.materials.materials.size(), 2u);
    ASSERT_EQ(g.meshSplit.present, 1);
    EXPECT_EQ(g.meshSplit.flags, 0u);
    ASSERT_EQ(g.meshSplit.meshes.size(), 2u);
    // The quad's 6 indices plus the fan's 12.
    EXPECT_EQ(g.meshSplit.totalIndices, 18u);
    EXPECT_EQ(g.meshSplit.meshes[0].materialIndex, 0u);
    EXPECT_EQ(meshIndices(g, 0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(g.meshSplit.meshes[1].materialIndex, 1u);
    EXPECT_EQ(meshIndices(g, 1), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7, 4, 7, 8, 4, 8, 9}));

    // The triangle list must hold the same shifted corners as the meshes, so fan triangle 0, 2, 3
    // appears as 4, 6, 7.
    const uint16_t corners[6][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {4, 7, 8}, {4, 8, 9}};
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(g.triangles[t].a, corners[t][0]);
        EXPECT_EQ(g.triangles[t].b, corners[t][1]);
        EXPECT_EQ(g.triangles[t].c, corners[t][2]);
        EXPECT_EQ(g.triangles[t].materialIndex, t < 2 ? 0 : 1);
    }
    const float* p = g.morphTargets[0].vertices.data();
    const float* n = g.morphTargets[0].normals.data();
    // Vertex 2 of the quad, then vertex 3 of the fan at output index 7.
    EXPECT_EQ(std::vector<float>(p + 6, p + 9), (std::vector<float>{1, 1, 0}));
    // Output vertex 7 starts at float 21, three floats per vertex. It is fan vertex 3, whose
    // position is 10 + 3, 20 + 3, 30 + 3.
    EXPECT_EQ(std::vector<float>(p + 21, p + 24), (std::vector<float>{13, 23, 33}));
    EXPECT_EQ(std::vector<float>(n + 21, n + 24), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(g.texCoords[0][2 * 7], 3.0f);
    EXPECT_EQ(g.texCoords[0][2 * 2 + 1], 1.0f);
    EXPECT_TRUE(g.colours.empty()); // no colour 0 anywhere
    EXPECT_EQ(g.skin.present, 0);
    EXPECT_EQ(g.breakable.present, 0);
}

TEST_F(GeometryBuilder, ComponentsAreFoundByLayoutAndTypeCodesOnlyStep)
{
    // Components 0 position, 3 normal, 4 colour 0, 5 colour 1, 6 UV 0, 14 tangent; offsets by the layout rules.
    struct Case {
        const char* what;
        // Bit n declares component n: 0x49 sets bits 0, 3 and 6 for position, normal and UV 0, and
        // 0x4049 adds bit 14 for the tangent.
        uint32_t mask;
        uint64_t types;
        uint8_t layout;
        uint8_t stride;
        uint32_t nrmOff, uvOff;
        int32_t colOff; // -1 without colour 0
    };
    // Each component has a four-bit type code at bit 4 times its number, so the normal (3) sits at
    // bit 12, UV 0 (6) at bit 24 and the tangent (14) at bit 56.
    const uint64_t pos6 = 6, nrm6 = 6ull << 12, col9 = 9ull << 16, col1_9 = 9ull << 20, uv5 = 5ull << 24,
                   tan7 = 7ull << 56;
    // Offsets follow from the sizes of the components before them. In the standard layout with
    // both colours, position and normal take 24 bytes, colour 0 sits at 24, colour 1 at 28, the
    // UVs at 32, and the stride is 40. In the alternative layout the UVs follow the normal at 24,
    // colour 0 comes at 32, and the stride is 36.
    const Case cases[] = {
        {"standard 12, 12, 8", 0x49, pos6 | nrm6 | uv5, 0, 32, 12, 24, -1},
        {"alternative with tangent", 0x4049, pos6 | nrm6 | uv5 | tan7, 1, 64, 12, 56, -1},
        {"standard colour 1 between colours and UVs", 0x79, pos6 | nrm6 | col9 | col1_9 | uv5, 0, 40, 12, 32, 24},
        {"alternative: colour 1 takes no space, colour 0 last", 0x79, pos6 | nrm6 | col9 | col1_9 | uv5, 1, 36, 12,
         24, 32},
        // A normal of type code 3 takes 8 bytes; it is still read as three floats.
        {"type code only sizes", 0x49, pos6 | (3ull << 12) | uv5, 0, 28, 12, 20, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryDesc geo;
        geo.componentMask = c.mask;
        geo.componentTypes = c.types;
        geo.layoutOrder = c.layout;
        geo.stride = c.stride;
        // The filler makes a read from a wrong offset show up, because bytes that no component
        // writes do not match the expected values.
        geo.vertexBytes.assign(3u * c.stride, 0xEE);
        for (uint32_t j = 0; j < 3; ++j) {
            size_t v = size_t(j) * c.stride;
            float f = float(j);
            putFloats(&geo.vertexBytes, v, {f, 2 * f, 3 * f});
            putFloats(&geo.vertexBytes, v + c.nrmOff, {0.5f + f, -1.0f, 0.25f});
            // Must follow the normal. In the last case the UVs start at 20, where the third float
            // of the normal also lies (12 + 8), and the final check expects the UV's u there.
            putFloats(&geo.vertexBytes, v + c.uvOff, {0.1f * f, 0.7f});
            if (c.colOff >= 0) {
                const uint8_t colour[4] = {uint8_t(10 + j), 20, 30, 40};
                std::memcpy(geo.vertexBytes.data() + v + c.colOff, colour, 4);
            }
        }
        geo.indices = {0, 1, 2};
        DrawableDesc desc;
        desc.models.push_back(singleGeometryModel(geo));
        Source s(desc);
        Built b;
        buildFrom(settings, s, s.skin(false), &b);
        const DffGeometry& g = b.g;
        ASSERT_EQ(g.numVertices, 3);
        // A colour 0 component adds bit 0x8 to the format; a declared colour 1 or tangent does not
        // change it.
        EXPECT_EQ(g.format & 0xFFFF, 0x56u | (c.colOff >= 0 ? 0x8u : 0u));
        EXPECT_EQ((g.format >> 16) & 0xFF, 1u);
        for (uint32_t j = 0; j < 3; ++j) {
            size_t v = size_t(j) * c.stride;
            EXPECT_EQ(g.morphTargets[0].vertices[3 * j + 2], 3.0f * float(j));
            // The expected normal comes from the vertex bytes, not from the constants written
            // above, because the UVs overwrite its z in the last case.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(g.morphTargets[0].normals[3 * j + k], floatAt(geo.vertexBytes, v + c.nrmOff + 4 * k));
            EXPECT_EQ(g.texCoords[0][2 * j], floatAt(geo.vertexBytes, v + c.uvOff));
            EXPECT_EQ(g.texCoords[0][2 * j + 1], 0.7f);
            if (c.colOff >= 0) {
                EXPECT_EQ(std::vector<uint8_t>(g.colours.begin() + 4 * j, g.colours.begin() + 4 * j + 4),
                          (std::vector<uint8_t>{uint8_t(10 + j), 20, 30, 40}));
            }
        }
        // The overlapping read of the last case: the normal's z is the UV's u.
        if (c.uvOff == 20) {
            EXPECT_EQ(g.morphTargets[0].normals[3 * 1 + 2], 0.1f);
        }
    }
}

TEST_F(GeometryBuilder, UvSetCountAndFormatFromAllDeclarations)
{
    // Makes a triangle without normals, so bit 0x10 is missing from the formats expected below.
    auto withUvs = [](std::vector<std::vector<float>> uvs, bool colours) {
        VertexArrays v;
        v.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        v.uvs = std::move(uvs);
        if (colours)
            v.colours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        return packGeometry(v, {0, 1, 2});
    };
    const std::vector<float> uv = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        std::vector<GeometryDesc> geometries;
        uint32_t format; // low 16 bits
        uint32_t uvSets;
    };
    // Sets 0 to 6 stay empty and only set 7 has data. The expected count is still 8, as it follows
    // the highest declared set and not the number of sets that are filled.
    std::vector<std::vector<float>> onlySet7(8);
    onlySet7[7] = uv;
    // The low format bits start at 0x42. One UV set adds 0x4, more than one set adds 0x80 as well,
    // and colours in any one geometry add 0x8, which gives 0xCE for the mixed case.
    std::vector<Case> cases = {
        {"no texture coordinates", {withUvs({}, false)}, 0x42, 0},
        {"set 0", {withUvs({uv}, false)}, 0x46, 1},
        {"highest component 13", {withUvs(onlySet7, false)}, 0xC6, 8},
        {"sets 0 and 1 beside set 0 only", {withUvs({uv, uv}, false), withUvs({uv}, true)}, 0xCE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawableDesc desc;
        ModelDesc m;
        m.geometries = c.geometries;
        desc.models.push_back(m);
        Source s(desc);
        Built b;
        buildFrom(settings, s, s.skin(false), &b);
        EXPECT_EQ(b.g.format & 0xFFFF, c.format);
        // Comparing the whole upper half also requires the top byte to be zero.
        EXPECT_EQ(b.g.format >> 16, c.uvSets);
        EXPECT_EQ(texCoordSetCount(b.g.format), c.uvSets);
    }

    // The mixed case in detail: the second geometry has zero UVs in set 1 and the first black, transparent colours.
    DrawableDesc desc;
    ModelDesc m;
    m.geometries = {withUvs({uv, {7, 8, 9, 10, 11, 12}}, false), withUvs({uv}, true)};
    desc.models.push_back(m);
    Source s(desc);
    Built b;
    buildFrom(settings, s, s.skin(false), &b);
    const DffGeometry& g = b.g;
    ASSERT_EQ(g.numVertices, 6);
    ASSERT_EQ(g.texCoords[1].size(), 12u);
    // Set 1 holds two floats per vertex, so the first six belong to the first geometry and the
    // last six to the second, which has no set 1.
    EXPECT_EQ(std::vector<float>(g.texCoords[1].begin(), g.texCoords[1].begin() + 6),
              (std::vector<float>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(std::vector<float>(g.texCoords[1].begin() + 6, g.texCoords[1].end()), std::vector<float>(6, 0.0f));
    EXPECT_EQ(std::vector<float>(g.texCoords[0].begin() + 6, g.texCoords[0].end()), uv);
    ASSERT_EQ(g.colours.size(), 24u);
    // Four bytes for each of the first geometry's three vertices. The output array covers every
    // vertex as soon as one geometry has colours.
    EXPECT_EQ(std::vector<uint8_t>(g.colours.begin(), g.colours.begin() + 12), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(std::vector<uint8_t>(g.colours.begin() + 12, g.colours.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(g.texCoords[2].empty());
}

TEST_F(GeometryBuilder, LeftoverIndicesCountOnlyInTheMesh)
{
    GeometryDesc geo = quadGeometry();
    // Seven indices make two whole triangles and leave one index over. The mesh keeps all seven,
    // while the triangle list drops the last.
    geo.indices = {0, 1, 2, 0, 2, 3, 1};
    DrawableDesc desc;
    desc.models.push_back(singleGeometryModel(geo));
    Source s(desc);
    Built b;
    buildFrom(settings, s, s.skin(false), &b);
    EXPECT_EQ(b.g.triangles.size(), 2u);
    ASSERT_EQ(b.g.meshSplit.meshes.size(), 1u);
    EXPECT_EQ(b.g.meshSplit.totalIndices, 7u);
    EXPECT_EQ(meshIndices(b.g, 0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 1}));
    EXPECT_EQ(b.g.triangles[1].c, 3);
}

TEST_F(GeometryBuilder, ShaderMappingBeyondTheMaterialsGivesMaterialZero)
{
    DrawableDesc desc;
    desc.shaders = {makeShader("default"), makeShader("default")};
    ModelDesc m;
    m.geometries = {triangleGeometry(), triangleGeometry(), triangleGeometry()};
    // With two shaders, 1 is the last valid entry, 2 is the first one past the end and 700 is far
    // beyond; both of the latter fall back to material 0.
    m.shaderMapping = {1, 2, 700};
    desc.models.push_back(m);
    Source s(desc);
    Built b;
    buildFrom(settings, s, s.skin(false), &b);
    ASSERT_EQ(b.g.materials.materials.size(), 2u);
    ASSERT_EQ(b.g.meshSplit.meshes.size(), 3u);
    const uint32_t expected[3] = {1, 0, 0};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(b.g.meshSplit.meshes[k].materialIndex, expected[k]) << k;
        EXPECT_EQ(b.g.triangles[k].materialIndex, expected[k]) << k;
    }

    // Without a shader group there is one white material, and every mapping names it.
    desc.hasShaderGroup = false;
    Source none(desc);
    Built w;
    buildFrom(settings, none, none.skin(false), &w);
    ASSERT_EQ(w.g.materials.materials.size(), 1u);
    EXPECT_EQ(w.g.meshSplit.meshes[0].materialIndex, 0u);
    EXPECT_EQ(w.g.triangles[2].materialIndex, 0);
}

TEST_F(GeometryBuilder, SkinWeightSortKeepsEarlierPairsOnTies)
{
    struct Case {
        float w[4];
        uint8_t ix[4];
        float wantW[4];
        uint8_t wantIx[4];
    };
    // Fixes the exact order for equal weights, which is not always the input order. Four weights
    // of 0.25 with indices 0, 1, 2, 3 must give 1, 0, 2, 3, so replacing the routine with a plain
    // stable sort would fail here.
    const Case cases[] = {
        {{0.25f, 0.25f, 0.5f, 0}, {3, 4, 5, 6}, {0.5f, 0.25f, 0.25f, 0}, {5, 4, 3, 6}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}, {0.25f, 0.25f, 0.25f, 0.25f}, {1, 0, 2, 3}},
        {{0.6f, 0.1f, 0.2f, 0.1f}, {9, 8, 7, 6}, {0.6f, 0.2f, 0.1f, 0.1f}, {9, 7, 8, 6}},
        {{0, 0, 0, 1}, {1, 2, 3, 4}, {1, 0, 0, 0}, {4, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        float w[4];
        uint8_t ix[4];
        // The sort works in place, so it gets copies of the constant case data.
        std::memcpy(w, c.w, sizeof(w));
        std::memcpy(ix, c.ix, sizeof(ix));
        sortSkinWeights(w, ix);
        // Weights and indices are compared separately but must move as pairs, including those with
        // weight zero: index 6 stays beside the 0 in the first case.
        EXPECT_EQ(std::vector<float>(w, w + 4), std::vector<float>(c.wantW, c.wantW + 4));
        EXPECT_EQ(std::vector<uint8_t>(ix, ix + 4), std::vector<uint8_t>(c.wantIx, c.wantIx + 4));
    }
}

namespace {

// A skeleton of n bones whose inverse bind matrices carry their bone number in the translation.
SkeletonDesc numberedSkeleton(uint32_t n)
{
    SkeletonDesc k;
    for (uint32_t i = 0; i < n; ++i) {
        BoneDesc bone;
        bone.name = "b" + std::to_string(i);
        // The ids start at 100 so that they differ from the bone numbers. Output that held ids in
        // place of numbers would not match the expected indices.
        bone.boneId = uint16_t(100 + i);
        // Bone 0 is the root and the other bones are its direct children.
        bone.parent = int16_t(i == 0 ? -1 : 0);
        bone.inverseBind.m[12] = float(i);
        bone.inverseBind.m[13] = -float(i);
        // Makes every matrix differ from the identity, bone 0 included, whose translation is zero.
        bone.inverseBind.m[0] = 2.0f;
        k.bones.push_back(bone);
    }
    return k;
}

// A skinned triangle: weights and blend indices per vertex, the given bone map.
ModelDesc skinnedTriangle(const std::vector<uint8_t>& weights, const std::vector<uint8_t>& blend,
                          const std::vector<uint16_t>& boneMap)
{
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.weights = weights;
    v.blendIndices = blend;
    GeometryDesc g = packGeometry(v, {0, 1, 2});
    g.boneMap = boneMap;
    ModelDesc m = singleGeometryModel(g);
    // Set after packing, so a test can clear the flag again while the vertices still carry weights
    // and blend indices.
    m.hasSkin = true;
    return m;
}

} // namespace

TEST_F(GeometryBuilder, SkinThroughTheBoneMapSortedWithInverseBinds)
{
    DrawableDesc desc;
    desc.hasSkeleton = true;
    desc.skeleton = numberedSkeleton(8);
    // Vertex 0: weights 0.2, 0.2, 0.4, 0 on map entries 0..3; vertex 1: one weight on entry 4 (0x0107, low byte 7);
    // vertex 2: two weights on entries 1 and 0.
    desc.models.push_back(skinnedTriangle({51, 51, 102, 0, 255, 0, 0, 0, 0, 153, 102, 0},
                                          {0, 1, 2, 3, 4, 0, 0, 0, 1, 1, 0, 0}, {3, 4, 5, 6, 0x0107}));
    Source s(desc);
    Built b;
    buildFrom(settings, s, s.skin(true), &b);
    const DffSkin& sk = b.g.skin;
    ASSERT_EQ(sk.present, 1);
    // All bones of the skeleton count, not just the five entries of the bone map.
    EXPECT_EQ(sk.numBones, 8);
    // Bytes are divided by 255 and sorted by falling weight. Vertex 0 starts as 51, 51, 102, 0 on
    // bones 3, 4, 5, 6 and ends as 102, 51, 51, 0 on bones 5, 4, 3, 6.
    const float w[12] = {102 / 255.0f, 51 / 255.0f, 51 / 255.0f, 0, 1, 0, 0, 0, 153 / 255.0f, 102 / 255.0f, 0, 0};
    // Zero weights go through the bone map too: the unused slots of vertex 1 point at map entry 0
    // and so hold bone 3.
    const uint8_t ix[12] = {5, 4, 3, 6, 7, 3, 3, 3, 4, 3, 4, 3};
    EXPECT_EQ(sk.weights, std::vector<float>(w, w + 12));
    EXPECT_EQ(sk.boneIndices, std::vector<uint8_t>(ix, ix + 12));
    // The inverse bind matrices in bone order.
    ASSERT_EQ(sk.inverseBoneMatrices.size(), 8u * 16u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(sk.inverseBoneMatrices[16 * i + 0], 2.0f);
        EXPECT_EQ(sk.inverseBoneMatrices[16 * i + 12], float(i));
        EXPECT_EQ(sk.inverseBoneMatrices[16 * i + 13], -float(i));
        EXPECT_EQ(sk.inverseBoneMatrices[16 * i + 15], 1.0f);
    }
    // Used bones in order of first use over the leading non-zero weights.
    EXPECT_EQ(sk.maxWeightsPerVertex, 3);
    // Vertex 0 gives 5, 4, 3 and vertex 1 adds 7, while vertex 2 uses 4 and 3 again. Bone 6 is
    // left out because its weight is zero.
    EXPECT_EQ(sk.usedBones, (std::vector<uint8_t>{5, 4, 3, 7}));
}

TEST_F(GeometryBuilder, SkinOnlyForSkinnedModelsOrBoneIndexesWithAnExportedSkeleton)
{
    struct Case {
        const char* what;
        bool hasSkin;
        bool exported;
        bool withSkeleton;
        bool boneIndexes;
        bool expected;
    };
    // Skin data needs a skeleton that is present and exported, and then either a skinned model or
    // bone indexes. Each refused case lacks one of these conditions.
    const Case cases[] = {
        {"skinned model, exported skeleton", true, true, true, false, true},
        {"no skinned model, no bone indexes", false, true, true, false, false},
        {"skinned model, skeleton not exported", true, false, true, false, false},
        {"skinned model, no skeleton", true, true, false, false, false},
        {"bone indexes, exported skeleton", false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawableDesc desc;
        desc.hasSkeleton = c.withSkeleton;
        desc.skeleton = numberedSkeleton(2);
        ModelDesc m = skinnedTriangle({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
                                      {0, 1});
        m.hasSkin = c.hasSkin;
        desc.models.push_back(m);
        Source s(desc);
        const Matrix4 bones[2] = {identity(), identity()};
        // One entry per model. A skinned model gets -1, which binds it to no bone; a rigid one is
        // bound to bone 1, inside the two matrices passed below.
        const int32_t boneIndexes[1] = {c.hasSkin ? -1 : 1};
        const int32_t* indexes = c.boneIndexes ? boneIndexes : nullptr;
        SkinSource skin = s.skin(c.exported, bones, 2);
        // The prediction made before building must agree with what the builder then produces.
        EXPECT_EQ(buildsSkinData(s.models(), indexes, skin), c.expected);
        Built b;
        buildFrom(settings, s, skin, &b, false, indexes);
        EXPECT_EQ(b.g.skin.present, c.expected ? 1 : 0);
        EXPECT_EQ(!b.g.skin.weights.empty(), c.expected);
    }
}

TEST_F(GeometryBuilder, BoneIndexesPlaceRigidModelsAndBindThemToTheirBone)
{
    DrawableDesc desc;
    desc.hasSkeleton = true;
    desc.skeleton = numberedSkeleton(3);
    desc.models.push_back(singleGeometryModel(triangleGeometry()));
    desc.models.push_back(singleGeometryModel(triangleGeometry()));
    Source s(desc);
    Matrix4 bones[3] = {identity(), identity(), identity()};
    bones[2].m[0] = 2.0f; // x doubled, then moved by (10, 20, 30)
    bones[2].m[12] = 10.0f;
    bones[2].m[13] = 20.0f;
    bones[2].m[14] = 30.0f;
    // One entry per model: the first stays where it is, the second is placed by the matrix of bone
    // 2.
    const int32_t boneIndexes[2] = {-1, 2};
    Built b;
    buildFrom(settings, s, s.skin(true, bones, 3), &b, false, boneIndexes);
    const DffGeometry& g = b.g;
    ASSERT_EQ(g.numVertices, 6);
    const float* p = g.morphTargets[0].vertices.data();
    EXPECT_EQ(std::vector<float>(p, p + 9), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // Corner (1, 0, 0) becomes (2 * 1 + 10, 20, 30) = (12, 20, 30), and (0, 1, 0) becomes (10, 1 +
    // 20, 30) = (10, 21, 30).
    EXPECT_EQ(std::vector<float>(p + 9, p + 18), (std::vector<float>{10, 20, 30, 12, 20, 30, 10, 21, 30}));
    EXPECT_EQ(g.morphTargets[0].normals[3 * 4 + 2], 1.0f); // normals are not placed
    ASSERT_EQ(g.skin.present, 1);
    const float* weights = g.skin.weights.data();
    const uint8_t* boneIndices = g.skin.boneIndices.data();
    // A rigid model without a bone still gets skin entries, as the arrays cover every vertex, but
    // all of its weights are zero.
    EXPECT_EQ(std::vector<float>(weights, weights + 4), std::vector<float>(4, 0.0f));
    // Vertex 3 is the first of the bound model and starts at slot 12, four slots per vertex. Its
    // whole weight is in the first slot.
    EXPECT_EQ(std::vector<float>(weights + 12, weights + 16), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(boneIndices + 20, boneIndices + 24), (std::vector<uint8_t>{2, 0, 0, 0}));

    // A bone index without its matrix is refused before building.
    std::string why;
    // Two matrices cover bones 0 and 1 only, so index 2 has none.
    EXPECT_FALSE(checkGeometryInputs(s.models(), boneIndexes, s.skin(true, bones, 2), &why));
    EXPECT_FALSE(why.empty());
}

TEST_F(GeometryBuilder, BreakableDataPerTriangleAndMesh)
{
    settings.bExtendTextureName = true; // keep up to 63 characters in the material's texture name
    settings.fBrokenLighting = 0.75f;
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // 70 characters, more than the two name fields of the breakable data can hold together.
    const std::string seventy = forty + "EFGHIJKLMNOPQRSTUVWXYZ-_+=abcd";
    DrawableDesc desc;
    desc.shaders = {makeShader("default", {textureParam("DiffuseSampler", forty)}),
                    makeShader("default", {textureParam("DiffuseSampler", "short")}), makeShader("default"),
                    makeShader("default", {textureParam("DiffuseSampler", seventy)})};
    ModelDesc m;
    m.geometries = {quadGeometry(), triangleGeometry(), triangleGeometry(), triangleGeometry()};
    m.shaderMapping = {0, 1, 2, 3};
    desc.models.push_back(m);
    Source s(desc);
    Built b;
    buildFrom(settings, s, s.skin(false), &b, true);
    const DffBreakable& br = b.g.breakable;
    ASSERT_EQ(br.present, 1);
    EXPECT_NE(br.magic, 0u);
    // 4 vertices from the quad and 3 from each of the three triangles.
    EXPECT_EQ(br.numVertices, 13u);
    ASSERT_EQ(br.numTriangles, 5u);
    ASSERT_EQ(br.numMaterials, 4u);
    EXPECT_EQ(br.triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // One material per triangle, so material 0 appears twice for the two triangles of the quad.
    EXPECT_EQ(br.triangleMaterials, (std::vector<uint16_t>{0, 0, 1, 2, 3}));
    // A long name is split: 31 characters go to the texture name and up to 31 more to the mask
    // name. The 40 characters give 31 and 9; of the 70, the last 8 are lost. The shader without a
    // texture gives two empty names.
    const struct {
        std::string texture, mask;
    } names[4] = {{forty.substr(0, 31), forty.substr(31)},
                  {"short", ""},
                  {"", ""},
                  {seventy.substr(0, 31), seventy.substr(31, 31)}};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // Names lie in slots of 32 bytes and are read up to their zero byte, which is why a part
        // holds at most 31 characters.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(br.textureNames.data()) + 32 * k), names[k].texture);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(br.maskNames.data()) + 32 * k), names[k].mask);
        // The broken lighting setting fills all three colour components of every material, and
        // 0.75 is exact in binary, so plain equality works.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(br.materialColours[3 * k + c], 0.75f);
    }
}

TEST_F(GeometryBuilder, ValidatePassRefusesDamagedSkinInputs)
{
    // Blend index 5 on a bone map of two entries that ends its block.
    const std::vector<uint8_t> weights = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    DrawableDesc desc;
    desc.hasSkeleton = true;
    desc.skeleton = numberedSkeleton(2);
    desc.models.push_back(skinnedTriangle(weights, {0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}, {0, 1}));
    auto mapAtBlockEnd = [](RscBuilder& b, const DrawableLocs& locs) {
        // The four bytes are the two 16-bit entries 0 and 1. Index 5 would be read 10 bytes after
        // the start of the map, past the end of the block. Anywhere else in the block, other data
        // could follow the map and the read would stay inside.
        b.putPointer(locs.geometries[0][0], kGeometryBoneMap, addAtSystemBlockEnd(b, {0, 0, 1, 0}));
    };
    {
        Source s(desc, mapAtBlockEnd);
        // The redirected pointer is valid in itself, so reading succeeds and it is the input check
        // that has to refuse the blend index.
        ASSERT_TRUE(s.readable) << s.why;
        std::string why;
        EXPECT_FALSE(checkGeometryInputs(s.models(), nullptr, s.skin(true), &why));
        // The exact text is compared, so rewording the message in the checker means changing it
        // here too.
        EXPECT_EQ(why, "blend indices lie beyond the bone map");
        // Without skin data the bone map is never read.
        EXPECT_TRUE(checkGeometryInputs(s.models(), nullptr, s.skin(false), &why));
    }
    {
        // Index 1 stays inside the same two entries.
        DrawableDesc inside = desc;
        inside.models = {skinnedTriangle(weights, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 1})};
        Source s(inside, mapAtBlockEnd);
        std::string why;
        EXPECT_TRUE(checkGeometryInputs(s.models(), nullptr, s.skin(true), &why)) << why;
        Built b;
        buildFrom(settings, s, s.skin(true), &b);
        // Slot 4 is the first of vertex 1, whose blend index 1 maps to bone 1.
        EXPECT_EQ(b.g.skin.boneIndices[4], 1);
    }
    {
        // A skinned model with no bone map at all.
        DrawableDesc noMap = desc;
        // All blend indices are 0, the lowest possible, so the refusal cannot come from one index
        // being too high for the others.
        noMap.models = {skinnedTriangle(weights, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {})};
        Source s(noMap);
        std::string why;
        EXPECT_FALSE(checkGeometryInputs(s.models(), nullptr, s.skin(true), &why));
    }
    {
        // Inverse bind matrices missing while skin data is built.
        DrawableDesc noMatrices = desc;
        noMatrices.models = {skinnedTriangle(weights, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 1})};
        // The drawable itself must still read well; the missing matrices matter only once skin
        // data is wanted, as the two checks below show.
        noMatrices.skeleton.nullMatrices = true;
        Source s(noMatrices);
        ASSERT_TRUE(s.readable) << s.why;
        std::string why;
        EXPECT_FALSE(checkGeometryInputs(s.models(), nullptr, s.skin(true), &why));
        EXPECT_EQ(why, "its skeleton has no readable inverse bind matrices");
        EXPECT_TRUE(checkGeometryInputs(s.models(), nullptr, s.skin(false), &why));
    }
}

// A model without a geometry list takes part in no pass of the geometry building, its skin flag included: a
// skinned but empty model next to a rigid one gives no skin data.
TEST_F(GeometryBuilder, SkinFlagOfAModelWithoutGeometriesIsIgnored)
{
    // Both runs must give the same result, which shows that the empty model's flag has no effect.
    for (bool emptyModelSkinned : {false, true}) {
        SCOPED_TRACE(emptyModelSkinned ? "empty model skinned" : "empty model rigid");
        DrawableDesc desc;
        desc.hasSkeleton = true;
        desc.skeleton = numberedSkeleton(2);
        desc.models.push_back(singleGeometryModel(triangleGeometry()));
        ModelDesc empty; // no geometries: the list's items pointer stays null
        empty.hasSkin = emptyModelSkinned;
        desc.models.push_back(empty);
        Source s(desc);
        ASSERT_TRUE(s.readable) << s.why;
        std::vector<const SrcModel*> models = s.models();
        // The reader keeps the empty model in the list, so it is the geometry code that has to
        // pass over it.
        ASSERT_EQ(models.size(), 2u);
        ASSERT_FALSE(models[1]->geometriesPresent);
        // The skeleton is present and exported here, so the missing skin data can only come from
        // how the models are judged.
        EXPECT_FALSE(buildsSkinData(models, nullptr, s.skin(true)));
        Built b;
        buildFrom(settings, s, s.skin(true), &b);
        EXPECT_EQ(b.g.numVertices, 3);
        EXPECT_EQ(b.g.skin.present, 0);
        EXPECT_TRUE(b.g.skin.weights.empty());
    }
}
