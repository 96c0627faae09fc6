/*
 * Builds small resources from descriptions, loads them and checks that the readers return the
 * expected view or refuse with the expected reason. A description goes through a builder, which
 * may have single bytes or pointers patched at the recorded locations, then becomes a loaded
 * resource that readDrawable, readDrawableDictionary or readFragment turns into a view. Patches
 * must come after the records are added and before the resource is loaded. Views hold pointers
 * into the loaded buffer, so the resource has to outlive them. Further tests check the vertex
 * layout arithmetic directly, and one feeds randomly damaged blocks through the reader and the OBJ
 * export.
 */
#include "common/little_endian.h"
#include "common/namehash.h"
#include "objexport/obj_export.h"
#include "resource/drawable_records.h"
#include "resource/fragment_records.h"
#include "resource/source_view.h"
#include "resource/texture_records.h"
#include "tests/builder/drawable_builder.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Loc = RscBuilder::Loc;

// A drawable with one textured shader and one model of one triangle in LOD 0.
DrawableDesc simpleDrawable()
{
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "wall")}));
    d.models.push_back(singleGeometryModel(triangleGeometry()));
    return d;
}

// One geometry packed into a drawable of its own, loaded and read back; the view points into resource's buffer.
struct SingleGeometryRead {
    // Held on the heap so that the loaded object keeps its address when this struct is returned or
    // moved, while the view goes on pointing into its buffer.
    std::unique_ptr<LoadedResource> resource;
    SrcDrawable drawable;
    bool readable = false;
    std::string why;
};

// Packs the geometry as the sole model of a drawable without shaders, which the reader accepts. A
// refusal is not asserted here but handed back in readable and why, so callers can test both
// outcomes and must check readable before they look into the drawable.
SingleGeometryRead readSingleGeometry(const GeometryDesc& g)
{
    DrawableDesc d;
    d.models.push_back(singleGeometryModel(g));
    RscBuilder b;
    addDrawable(b, d);
    SingleGeometryRead r;
    r.resource = std::make_unique<LoadedResource>(b);
    const RscFile& file = r.resource->file;
    r.readable = readDrawable(file, rscRoot(file), true, &r.drawable, &r.why);
    return r;
}

} // namespace

TEST(SourceView, NullElementsAndNullRecords)
{
    DrawableDesc d = simpleDrawable();
    d.shaders.push_back(ShaderDesc());
    // An empty slot still takes up its position: the list reads back with three entries, the
    // middle one not present. Were it dropped, "second" would move from index 2 to 1 and every
    // shader number stored in a model's mapping after it would name the wrong shader.
    d.shaders[1].nullSlot = true;
    d.shaders.push_back(makeShader("second", {vectorParam("matDiffuseColor", 2, 3)}));
    ShaderParamDesc nullTexture = textureParam("DiffuseSampler", "x");
    // This parameter keeps its name hash but points at no data, so it must read back as a
    // parameter with hasData false and a null texture name, not disappear from the list.
    nullTexture.nullData = true;
    d.shaders[2].params.push_back(nullTexture);
    RscBuilder b;
    DrawableLocs locs;
    addDrawable(b, d, true, &locs);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    ASSERT_EQ(v.shaderGroup.shaders.size(), 3u);
    EXPECT_TRUE(v.shaderGroup.shaders[0].present);
    EXPECT_FALSE(v.shaderGroup.shaders[1].present);
    const SrcShader& s2 = v.shaderGroup.shaders[2];
    ASSERT_EQ(s2.parameters.size(), 2u);
    EXPECT_TRUE(s2.parameters[0].hasVector);
    EXPECT_EQ(s2.parameters[0].x, 2.0f);
    EXPECT_EQ(s2.parameters[0].y, 3.0f);
    EXPECT_FALSE(s2.parameters[1].hasData);
    EXPECT_EQ(s2.parameters[1].textureName, nullptr);
    EXPECT_STREQ(v.shaderGroup.shaders[0].parameters[0].textureName, "wall");
    EXPECT_FALSE(v.skeleton.present);
}

TEST(SourceView, ParameterBlockWithHashesAt0x40)
{
    DrawableDesc d;
    d.shaders.push_back(makeShader("s", {textureParam("DiffuseSampler", "a"), vectorParam("emissiveMultiplier", 4, 0),
                                         textureParam("BumpSampler", "c")}));
    // The block size decides where the name hashes are looked up, here 0x40 bytes into the block.
    // Mixing textures and a vector shows that the hashes still pair with the right parameters.
    d.shaders[0].blockSize = 0x40;
    RscBuilder b;
    DrawableLocs locs;
    addDrawable(b, d, true, &locs);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    const std::vector<SrcShaderParameter>& p = v.shaderGroup.shaders[0].parameters;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].nameHash, NameHash("DiffuseSampler"));
    EXPECT_EQ(p[1].nameHash, NameHash("emissiveMultiplier"));
    EXPECT_EQ(p[2].nameHash, NameHash("BumpSampler"));
    EXPECT_STREQ(p[2].textureName, "c");
    EXPECT_EQ(p[1].x, 4.0f);
}

// 300 bones take the indices past what a byte holds: 299 cut to 8 bits would be 43. Names, ids,
// parents and matrices each carry a value derived from the bone number, so an entry read from the
// wrong place shows up.
TEST(SourceView, SkeletonOf300Bones)
{
    DrawableDesc d = simpleDrawable();
    d.hasSkeleton = true;
    for (int i = 0; i < 300; ++i) {
        BoneDesc bone;
        bone.name = "b" + std::to_string(i);
        bone.boneId = uint16_t(1000 + i);
        // Forms a single chain: bone 0 gets parent -1 and is the root, bone 250 gets 249. Ids
        // start at 1000 so that an id cannot be mistaken for an index; bone 299 has id 1299.
        bone.parent = int16_t(i - 1);
        bone.local.m[12] = float(i);
        d.skeleton.bones.push_back(bone);
    }
    d.skeleton.bones[7].nullName = true;
    RscBuilder b;
    DrawableLocs locs;
    addDrawable(b, d, true, &locs);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    ASSERT_EQ(v.skeleton.boneCount, 300);
    ASSERT_EQ(v.skeleton.bones.size(), 300u);
    EXPECT_STREQ(v.skeleton.bones[299].name, "b299");
    EXPECT_EQ(v.skeleton.bones[7].name, nullptr);
    EXPECT_EQ(v.skeleton.bones[299].boneId, 1299);
    EXPECT_EQ(v.skeleton.bones[0].parentIndex, -1);
    ASSERT_NE(v.skeleton.localTransforms, nullptr);
    ASSERT_NE(v.skeleton.parentIndices, nullptr);
    EXPECT_EQ(srcMatrix(v.skeleton.localTransforms, 250).m[12], 250.0f);
    EXPECT_EQ(srcParentIndex(v.skeleton, 250), 249);
}

TEST(VertexLayout, ComponentSizesAndOffsets)
{
    EXPECT_EQ(componentSize(0), 2u);
    EXPECT_EQ(componentSize(6), 12u);
    EXPECT_EQ(componentSize(7), 16u);
    EXPECT_EQ(componentSize(10), 4u);
    // Codes 11 to 15 have size 0, so a component with such a code adds nothing to the offsets
    // after it.
    for (uint32_t code = 11; code <= 15; ++code)
        EXPECT_EQ(componentSize(code), 0u) << code;

    // Packs one 4-bit type code per component, with component n in bits 4n to 4n+3. The pair {3,
    // 6} gives 6 << 12, or 0x6000. Component 14 lands at bit 56, so the shift must be done in 64
    // bits.
    auto types = [](std::initializer_list<std::pair<uint32_t, uint32_t>> codes) {
        uint64_t t = 0;
        for (auto c : codes)
            t |= uint64_t(c.second) << (4 * c.first);
        return t;
    };
    struct Case {
        uint32_t mask;
        uint64_t types;
        bool alternative;
        uint32_t component;
        uint32_t offset;
    };
    uint64_t standard = types({{0, 6}, {3, 6}, {4, 9}, {6, 5}});
    uint64_t alt = types({{0, 6}, {3, 6}, {6, 5}, {14, 7}});
    uint64_t withColour1 = types({{0, 6}, {4, 9}, {5, 8}, {6, 5}});
    uint64_t zeroSized = types({{0, 13}, {3, 6}});
    // Offsets are the sizes of the present components that come earlier in the chosen order. For
    // mask 0x71 the standard order gives 12 + 4 + 4 = 20 for component 6. The alternative order
    // skips colour 1 and puts component 6 ahead of colour 0, so they land at 12 and 12 + 8 = 20.
    // For mask 0x4049 the 16-byte tangent at 24 counts twice, which puts component 6 at 24 + 32 =
    // 56.
    const Case cases[] = {
        // mask 0, 3, 4, 6 with codes 6, 6, 9, 5 in the standard layout
        {0x59, standard, false, 0, 0},
        {0x59, standard, false, 3, 12},
        {0x59, standard, false, 4, 24},
        {0x59, standard, false, 6, 28},
        // mask 0, 3, 6, 14 with codes 6, 6, 5, 7 in the alternative layout: tangent counted twice
        {0x4049, alt, true, 3, 12},
        {0x4049, alt, true, 14, 24},
        {0x4049, alt, true, 6, 56},
        // colour 1 takes its size in the standard layout and none in the alternative one
        {0x71, withColour1, false, 6, 20},
        {0x71, withColour1, true, 6, 12},
        {0x71, withColour1, true, 4, 20},
        // a type code of 11 to 15 takes no space
        {0x09, zeroSized, false, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(componentOffset(c.mask, c.types, c.alternative, c.component), c.offset)
            << "mask " << c.mask << " component " << c.component << " alternative " << c.alternative;
}

TEST(VertexLayout, PackedGeometriesReadBackInBothLayouts)
{
    VertexArrays a;
    a.positions = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    a.normals = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    a.colours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    a.weights = {255, 0, 0, 0, 128, 127, 0, 0, 0, 0, 0, 255};
    a.blendIndices = {0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0};
    a.uvs = {{0.25f, 0.75f, 0.5f, 0.5f, 1, 0}, {9, 8, 7, 6, 5, 4}};
    // The same arrays are packed in both orders and must read back identically, with the component
    // offsets taken from the declaration. The stride is 52 in either case, since neither a tangent
    // nor colour 1 is present and the two orders then differ only in sequence.
    for (uint8_t layout : {0, 1}) {
        GeometryDesc g = packGeometry(a, {0, 1, 2}, layout);
        g.boneMap = {10, 11, 12};
        SingleGeometryRead r = readSingleGeometry(g);
        ASSERT_TRUE(r.readable) << r.why;
        const SrcGeometry& sg = r.drawable.models[0].geometries[0];
        ASSERT_EQ(sg.vertexCount, 3u);
        const SrcVertexDeclaration& decl = sg.declaration;
        EXPECT_EQ(decl.vertexStride, 12 + 12 + 4 + 4 + 4 + 8 + 8);
        // Vertex 2 is the last one, so a wrong stride or offset would shift it the furthest. Its
        // position is 7, 8, 9, so the float 8 bytes in is 9; its second texture coordinate pair is
        // 5, 4, so the float 4 bytes in is 4.
        const uint8_t* v2 = srcVertex(sg, 2);
        EXPECT_EQ(loadLeF32(v2 + srcComponentOffset(decl, kComponentPosition) + 8), 9.0f);
        EXPECT_EQ(loadLeF32(v2 + srcComponentOffset(decl, kComponentNormal)), 1.0f);
        EXPECT_EQ(v2[srcComponentOffset(decl, kComponentColour0) + 3], 12);
        EXPECT_EQ(v2[srcComponentOffset(decl, kComponentBlendWeights) + 3], 255);
        EXPECT_EQ(loadLeF32(v2 + srcComponentOffset(decl, kComponentTexCoord0 + 1) + 4), 4.0f);
        EXPECT_EQ(sg.maxBlendIndex, 2);
        // The map written here has three entries, yet 256 are reported: the resource gives no
        // length for it, so the figure is the room left after its start, capped at 256.
        EXPECT_EQ(sg.boneMapEntries, 256u); // bounded by what a byte selects
        EXPECT_EQ(srcBoneMapEntry(sg, 2), 12);
    }
}

TEST(SourceView, VertexCountFromTheVertexBuffer)
{
    struct Case {
        int32_t ownCount;
        uint32_t bufferCount;
        uint32_t vertices; // vertices actually stored
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 3, 3, 3},             // geometry count 0: the buffer's count
        {3, 99, 3, 3},            // a set count wins
        {0, 70000, 70000, 70000}, // beyond 16 bits
    };
    for (const Case& c : cases) {
        VertexArrays a;
        for (uint32_t i = 0; i < c.vertices; ++i)
            a.positions.insert(a.positions.end(), {float(i), 0, 0});
        // Indices are 16 bits wide, so even with 70000 vertices the last index stays at 65534.
        // With three vertices it is 1. Either way it lies below the vertex count, and the test
        // depends on the count alone.
        GeometryDesc g = packGeometry(a, {0, 1, 2, 0, 2, uint16_t(c.vertices >= 65535 ? 65534 : 1)});
        g.vertexCount = c.ownCount;
        g.bufferVertexCount = c.bufferCount;
        SingleGeometryRead r = readSingleGeometry(g);
        ASSERT_TRUE(r.readable) << r.why;
        EXPECT_EQ(r.drawable.models[0].geometries[0].vertexCount, c.expected);
    }
}

// A stride below the span of the present components (in the declaration's own layout) is refused once a geometry
// has more than one vertex; the vertex buffer's count counts when the geometry's own is 0.
TEST(SourceView, StrideBelowTheComponentsSpanIsRefused)
{
    constexpr uint64_t kFourBytes = 8; // type code of a 4-byte component
    struct Case {
        const char* what;
        uint8_t layoutOrder;
        uint32_t extraMask; // components of 4 bytes beside the position (12 bytes)
        uint32_t span;      // expected span
        uint8_t stride;
        int32_t ownCount;     // the geometry's own vertex count (-1: the vertices stored)
        uint32_t bufferCount; // the vertex buffer's count
        bool readable;
    };
    const uint32_t tangent = 1u << kComponentTangent, colour1 = 1u << kComponentColour1;
    // Spans follow from 12 bytes of position plus 4 for each time the extra component is counted:
    // 16 with colour 1 in the standard layout, 20 with the tangent in the alternative one, and 12
    // where the layout leaves the extra out. A stride equal to the span passes, one byte less is
    // refused. Stride 0 passes with one vertex, as no second vertex has to be reached.
    const Case cases[] = {
        {"standard, stride = span", 0, colour1, 16, 16, -1, 0, true},
        {"standard, stride = span - 1", 0, colour1, 16, 15, -1, 0, false},
        {"the standard layout leaves the tangent out", 0, tangent, 12, 12, -1, 0, true},
        {"the alternative layout counts the tangent twice", 1, tangent, 20, 19, -1, 0, false},
        {"alternative, stride = span", 1, tangent, 20, 20, -1, 0, true},
        {"the alternative layout leaves colour 1 out", 1, colour1, 12, 12, -1, 0, true},
        {"a single vertex may have any stride", 0, 0, 12, 0, 1, 0, true},
        {"the buffer's count is the count in use", 0, 0, 12, 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VertexArrays a;
        a.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // All three indices are 0 so that they stay valid in the case with a vertex count of 1;
        // otherwise the index check would refuse it and mask the stride result.
        GeometryDesc g = packGeometry(a, {0, 0, 0}, c.layoutOrder);
        g.componentMask |= c.extraMask;
        // The type word has room for 16 codes of 4 bits. The codes are merged in after packing,
        // since the arrays given to packGeometry hold positions only.
        for (uint32_t n = 0; n < 16; ++n)
            if (c.extraMask & (1u << n))
                g.componentTypes |= kFourBytes << (4 * n);
        SrcVertexDeclaration decl{};
        decl.componentMask = g.componentMask;
        decl.componentTypes = g.componentTypes;
        decl.layoutOrder = c.layoutOrder;
        EXPECT_EQ(srcDeclarationSpan(decl), c.span);
        g.stride = c.stride;
        // Supplies span times three bytes, enough for three vertices at any stride in the table,
        // so a refusal can come only from the stride and not from missing vertex data.
        g.vertexBytes.assign(size_t(c.span) * 3, 0);
        g.vertexCount = c.ownCount;
        g.bufferVertexCount = c.bufferCount;
        SingleGeometryRead r = readSingleGeometry(g);
        EXPECT_EQ(r.readable, c.readable) << r.why;
        if (!c.readable) {
            EXPECT_EQ(r.why, "a vertex stride is smaller than its vertex components");
        }
    }
}

// The number of geometries read is the smaller of the model's own count and the list's count: 5
// against 2 gives two, and 1 against 2 gives one. The view still reports the raw values 5 and 2.
TEST(SourceView, ModelReadsAtMostTheListCountOfGeometrySlots)
{
    DrawableDesc d;
    ModelDesc m;
    m.geometries = {triangleGeometry(), quadGeometry()};
    m.shaderMapping = {0, 7};
    m.geometryCount = 5; // more than the list holds
    m.nullGeometrySlots = {false, false};
    d.models.push_back(m);
    ModelDesc fewer = m;
    fewer.geometryCount = 1;
    d.models.push_back(fewer);
    RscBuilder b;
    addDrawable(b, d);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    ASSERT_EQ(v.models.size(), 2u);
    EXPECT_EQ(v.models[0].listCount, 2);
    EXPECT_EQ(v.models[0].geometryCount, 5);
    EXPECT_EQ(v.models[0].geometries.size(), 2u);
    EXPECT_EQ(v.models[1].geometries.size(), 1u);
    // A mapping entry beyond the shader list reads but names no shader.
    EXPECT_EQ(v.models[0].shaderMapping[1], 7);
    EXPECT_EQ(srcShaderFor(v, v.models[0], 1), nullptr);
}

// A geometry record reached through many slots is read once and gives each slot the same view; an index buffer two
// geometries share is scanned once, but each geometry is still checked against its own vertex count.
TEST(SourceView, SharedGeometriesAndBuffersAreCheckedOnceAgainstEachGeometry)
{
    VertexArrays two;
    two.positions = {0, 0, 0, 1, 0, 0};
    // Both orders matter because the scan result of the shared index buffer is reused. With the
    // triangle first, the buffer passes for three vertices, and its highest index 2 must then
    // still be compared with the second geometry's count of 2 and refused.
    for (bool smallFirst : {false, true}) {
        SCOPED_TRACE(smallFirst);
        DrawableDesc d;
        ModelDesc m;
        m.geometries = {triangleGeometry(), packGeometry(two, {0, 1, 1})};
        if (smallFirst)
            std::swap(m.geometries[0], m.geometries[1]);
        m.shaderMapping = {0, 0};
        d.models.push_back(m);
        RscBuilder b;
        DrawableLocs locs;
        addDrawable(b, d, true, &locs);
        // Both geometries read the triangle's indices 0 1 2; the two-vertex one must be refused.
        const size_t triangle = smallFirst ? 1 : 0;
        b.putPointer(locs.geometries[0][1 - triangle], 0x38, locs.indexBuffers[0][triangle]);
        LoadedResource l(b);
        SrcDrawable v;
        std::string why;
        EXPECT_FALSE(readDrawable(l.file, rscRoot(l.file), true, &v, &why));
        EXPECT_EQ(why, "an index is at or beyond the vertex count");
    }

    DrawableDesc d;
    d.models.push_back(singleGeometryModel(triangleGeometry()));
    RscBuilder b;
    DrawableLocs locs;
    addDrawable(b, d, true, &locs);
    // Five slots name one geometry record. The shader mapping has to grow to five entries with
    // them, because each slot looks up its own shader.
    std::vector<RscBuilder::Loc> slots(5, locs.geometries[0][0]);
    b.putPointerList(locs.models[0], 0x08, slots);
    b.putU16(locs.models[0], 0x12, 5);
    b.putPointer(locs.models[0], 0x20, b.addU16s(RscBuilder::System, std::vector<uint16_t>(5, 0)));
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    ASSERT_EQ(v.models[0].geometries.size(), 5u);
    for (const SrcGeometry& g : v.models[0].geometries) {
        EXPECT_EQ(g.vertexCount, 3u);
        EXPECT_EQ(g.indexCount, 3u);
        // Compares addresses, not contents: the slots must view the same bytes in the buffer.
        EXPECT_EQ(g.indices, v.models[0].geometries[0].indices);
        EXPECT_EQ(g.vertexData, v.models[0].geometries[0].vertexData);
    }
}

TEST(SourceView, LodListsKeepNullEntriesAndShareModels)
{
    DrawableDesc d;
    d.models = {singleGeometryModel(triangleGeometry()), singleGeometryModel(quadGeometry())};
    // -1 stands for a null entry. Level 0 keeps it in its raw list of three, while srcLodModels
    // returns just the two real models. Model 1 is named by levels 0 and 1 but appears once in the
    // view's model list, so the lists hold indices into it.
    d.lods[0] = {true, {0, -1, 1}};
    d.lods[1] = {true, {1}};
    d.lods[2] = {true, {}};
    RscBuilder b;
    addDrawable(b, d);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    EXPECT_EQ(v.models.size(), 2u);
    EXPECT_EQ(v.lods[0].models, (std::vector<int32_t>{0, -1, 1}));
    EXPECT_EQ(v.lods[1].models, (std::vector<int32_t>{1}));
    EXPECT_TRUE(v.lods[2].present);
    EXPECT_FALSE(srcLodFilled(v, 2));
    EXPECT_FALSE(v.lods[3].present);
    EXPECT_EQ(srcLodModels(v, 0).size(), 2u);
    // Level choice: from the wanted level down to a filled one.
    EXPECT_EQ(srcChooseLod(v, 3), 1u);
    EXPECT_EQ(srcChooseLod(v, 0), 0u);
    bool filled[4] = {false, false, true, false};
    EXPECT_EQ(chooseLodLevel(filled, 3), 2u);
    bool none[4] = {false, false, false, false};
    EXPECT_EQ(chooseLodLevel(none, 3), 0u);
}

TEST(SourceView, LightsAndBounds)
{
    DrawableDesc d = simpleDrawable();
    LightDesc light;
    light.position[0] = 1.5f;
    light.colour[1] = 7;
    light.boneId = -2;
    light.coronaSize = 3.25f;
    d.lights = {LightDesc(), light};
    d.boundsMin[2] = -4;
    RscBuilder b;
    addDrawable(b, d);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    ASSERT_EQ(v.lights.size(), 2u);
    EXPECT_EQ(v.lights[1].position[0], 1.5f);
    EXPECT_EQ(v.lights[1].colour[1], 7);
    EXPECT_EQ(v.lights[1].boneId, -2);
    EXPECT_EQ(v.lights[1].coronaSize, 3.25f);
    EXPECT_EQ(v.boundsMin[2], -4.0f);
    EXPECT_EQ(v.boundsMax[0], 1.0f);
    // Without lights (fragment variant) the list is not read.
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), false, &v, &why)) << why;
    EXPECT_TRUE(v.lights.empty());
}

namespace {

// Fills the system block up to its padded end with letters and points the slot at offset off of rec there.
void pointAtUnterminatedText(RscBuilder& b, Loc rec, uint32_t off)
{
    std::vector<uint8_t>& sys = b.blockData(RscBuilder::System);
    // Asking for one byte more than the current size guarantees room for at least one letter, even
    // when the block already ends on a padded boundary.
    uint32_t padded = pageFlagsToSize(RscBuilder::flagsForSize(uint32_t(sys.size()) + 1));
    // Alignment 1 keeps the allocator from inserting padding, so the text ends exactly at the
    // padded size. Nothing may be allocated in the system block after this, or the letters would
    // no longer run to its end.
    Loc text = b.alloc(RscBuilder::System, padded - uint32_t(sys.size()), 1);
    std::fill(sys.begin() + text.offset, sys.end(), 'A');
    b.putPointer(rec, off, text);
}

} // namespace

TEST(SourceView, DamagedDrawablesAreRefused)
{
    struct Case {
        const char* name;
        void (*damage)(DrawableDesc& d);
        void (*patch)(RscBuilder& b, const DrawableLocs& locs);
        const char* reason;
    };
    // Damage comes in two stages: damage edits the description before it is built, patch
    // overwrites bytes afterwards using the recorded locations. Either may be null. The reason is
    // a part of the message, which shows that the intended check refused the drawable and not some
    // other one.
    const Case cases[] = {
        {"vertex data past the block",
         [](DrawableDesc& d) { d.models[0].geometries[0].vertexCount = 60000; }, nullptr, "vertex data"},
        {"index at the vertex count", [](DrawableDesc& d) { d.models[0].geometries[0].indices[2] = 3; }, nullptr,
         "index"},
        {"vertex buffer count with no data behind it",
         [](DrawableDesc& d) {
             // With the geometry's own count at 0, the vertex buffer's 5000000 becomes the count
             // in use and is checked against the stored data.
             d.models[0].geometries[0].vertexCount = 0;
             d.models[0].geometries[0].bufferVertexCount = 5000000;
         },
         nullptr, "vertex data"},
        {"bone name without terminator",
         [](DrawableDesc& d) {
             d.hasSkeleton = true;
             d.skeleton.bones.resize(2);
         },
         [](RscBuilder& b, const DrawableLocs& l) { pointAtUnterminatedText(b, l.bones + kBoneSize, kBoneName); },
         "bone name"},
        {"texture name without terminator", nullptr,
         [](RscBuilder& b, const DrawableLocs& l) {
             // Point the parameter at a fresh texture whose name runs to the end of the block.
             Loc tex = b.alloc(RscBuilder::System, 0x90);
             b.putPointer(l.parameterBlocks[0], kParameterData, tex);
             pointAtUnterminatedText(b, tex, kTextureName);
         },
         "texture name"},
        {"parameter hashes past the block", nullptr,
         [](RscBuilder& b, const DrawableLocs& l) { b.putU16(l.shaders[0], kShaderParameterBlockSize, 0xFFF0); },
         "name hashes"},
        {"geometry without index data", [](DrawableDesc& d) { d.models[0].geometries[0].nullIndexBuffer = true; },
         nullptr, "index data"},
        {"missing shader mapping", [](DrawableDesc& d) { d.models[0].nullShaderMapping = true; }, nullptr,
         "shader mapping"},
    };
    for (const Case& c : cases) {
        DrawableDesc d = simpleDrawable();
        if (c.damage)
            c.damage(d);
        RscBuilder b;
        DrawableLocs locs;
        addDrawable(b, d, true, &locs);
        if (c.patch)
            c.patch(b, locs);
        LoadedResource l(b);
        SrcDrawable v;
        std::string why;
        EXPECT_FALSE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

namespace {

// Grows the system block to its padded end and returns its last 4 bytes: nothing readable follows them.
Loc lastFourSystemBytes(RscBuilder& b)
{
    std::vector<uint8_t>& sys = b.blockData(RscBuilder::System);
    uint32_t padded = pageFlagsToSize(RscBuilder::flagsForSize(uint32_t(sys.size()) + 4));
    Loc tail = b.alloc(RscBuilder::System, padded - uint32_t(sys.size()), 1);
    // Moves from the start of the new space to offset padded - 4. If the block were 0x1F00 bytes
    // and padded to 0x2000, the space would start at 0x1F00 and the result would be 0x1FFC.
    return tail + (padded - 4 - tail.offset);
}

} // namespace

TEST(SourceView, BlendIndicesBeyondTheBoneMap)
{
    VertexArrays a;
    a.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    a.blendIndices = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    GeometryDesc g = packGeometry(a, {0, 1, 2});
    DrawableDesc d;
    d.models.push_back(singleGeometryModel(g));
    RscBuilder b;
    DrawableLocs locs;
    addDrawable(b, d, true, &locs);
    // A bone map of two entries at the very end of the system block: index 2 lies outside.
    Loc entries = lastFourSystemBytes(b);
    b.putU16(entries, 0, 5);
    b.putU16(entries, 2, 6);
    b.putPointer(locs.geometries[0][0], kGeometryBoneMap, entries);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    ASSERT_TRUE(readDrawable(l.file, rscRoot(l.file), true, &v, &why)) << why;
    const SrcGeometry& sg = v.models[0].geometries[0];
    // Four bytes remain from the start of the map to the end of the block, which makes two 16-bit
    // entries. The drawable is still accepted although blend index 2 has no entry; the view
    // reports both numbers so that the two can be compared.
    EXPECT_EQ(sg.boneMapEntries, 2u);
    EXPECT_EQ(sg.maxBlendIndex, 2);
}

TEST(SourceView, ColourAndEmissiveVectorsPastTheBlockAreRefused)
{
    // The vector of parameter 0 is moved to the last 4 bytes of the system block: its x lies inside, its y not.
    struct Case {
        const char* parameter;
        bool refused;
    } cases[] = {
        {"matDiffuseColor", true},
        {"emissiveMultiplier", true},
        {"someOtherVector", false}, // not read by any converter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        DrawableDesc d;
        d.shaders.push_back(makeShader("emissive", {vectorParam(c.parameter, 2, 3)}));
        d.models.push_back(singleGeometryModel(triangleGeometry()));
        RscBuilder b;
        DrawableLocs locs;
        addDrawable(b, d, true, &locs);
        Loc tail = lastFourSystemBytes(b);
        b.putF32(tail, 0, 2.0f);
        b.putPointer(locs.parameterBlocks[0], kParameterData, tail);
        LoadedResource l(b);
        // Confirms that the system block ends right after x. Without this the read of y could land
        // on valid bytes and the test would prove nothing.
        ASSERT_EQ(l.file.systemSize(), tail.offset + 4);
        SrcDrawable v;
        std::string why;
        bool read = readDrawable(l.file, rscRoot(l.file), true, &v, &why);
        EXPECT_EQ(read, !c.refused) << why;
        if (c.refused) {
            EXPECT_NE(why.find("vector"), std::string::npos) << why;
        } else {
            EXPECT_FALSE(v.shaderGroup.shaders[0].parameters[0].hasVector);
        }
    }
}

TEST(DictionaryView, HashesNameDrawablesAndShortHashArraysRefuse)
{
    std::vector<DrawableDesc> drawables = {simpleDrawable(), simpleDrawable()};
    // Marks the second drawable, so that finding 77 under entry 1 proves hash 0xFF00 was paired
    // with the right one.
    drawables[1].shaders[0].nameHash = 77;
    {
        RscBuilder b;
        addDrawableDictionary(b, {0x1A2B, 0xFF00}, drawables);
        LoadedResource l(b);
        SrcDrawableDictionary x;
        std::string why;
        ASSERT_TRUE(readDrawableDictionary(l.file, rscRoot(l.file), &x, &why)) << why;
        ASSERT_EQ(x.entries.size(), 2u);
        EXPECT_EQ(x.entries[1].hash, 0xFF00u);
        ASSERT_TRUE(x.entries[1].readable);
        EXPECT_EQ(x.entries[1].drawable->shaderGroup.shaders[0].nameHash, 77u);
    }
    {
        RscBuilder b;
        // Two drawables with just one hash: the second would have no name, so the whole dictionary
        // is refused.
        addDrawableDictionary(b, {0x1A2B}, drawables, 1);
        LoadedResource l(b);
        SrcDrawableDictionary x;
        std::string why;
        EXPECT_FALSE(readDrawableDictionary(l.file, rscRoot(l.file), &x, &why));
        EXPECT_NE(why.find("hash"), std::string::npos) << why;
    }
}

TEST(FragmentView, ChildrenSharedDrawablesAndNullSlots)
{
    FragmentDesc fr;
    fr.drawable = simpleDrawable();
    fr.drawable.hasSkeleton = true;
    fr.drawable.skeleton.bones.resize(3);
    FragmentChildDesc c0;
    c0.boneId = 5;
    c0.drawable = simpleDrawable();
    FragmentChildDesc c1;
    c1.nullSlot = true;
    FragmentChildDesc c2;
    c2.boneId = -3;
    // Child 2 points at the drawable of child 0 and must still get a full view of its own, with
    // one model. The null slot between them keeps its place, so children can be addressed by slot
    // number.
    c2.shareDrawableOf = 0;
    fr.children = {c0, c1, c2};
    fr.lights.resize(2);

    RscBuilder b;
    addFragment(b, fr);
    LoadedResource l(b);
    SrcFragment v;
    std::string why;
    ASSERT_TRUE(readFragment(l.file, rscRoot(l.file), &v, &why)) << why;
    EXPECT_TRUE(v.hasDrawable);
    EXPECT_EQ(v.drawable.skeleton.bones.size(), 3u);
    // The fragment holds its lights itself. Its drawable is read without them, so the two lights
    // appear in the fragment's list and not in both.
    EXPECT_TRUE(v.drawable.lights.empty());
    ASSERT_EQ(v.children.size(), 3u);
    EXPECT_TRUE(v.children[0].present);
    EXPECT_EQ(v.children[0].boneId, 5);
    EXPECT_FALSE(v.children[1].present);
    EXPECT_EQ(v.children[2].boneId, -3);
    ASSERT_TRUE(v.children[2].hasDrawable);
    EXPECT_EQ(v.children[2].drawable.models.size(), 1u);
    EXPECT_EQ(v.lights.size(), 2u);

    // A null first physics LOD means no children; no physics group likewise.
    for (int variant = 0; variant < 2; ++variant) {
        FragmentDesc none = fr;
        if (variant == 0)
            none.nullFirstLod = true;
        else
            none.hasPhysicsLodGroup = false;
        RscBuilder b2;
        addFragment(b2, none);
        LoadedResource l2(b2);
        SrcFragment v2;
        ASSERT_TRUE(readFragment(l2.file, rscRoot(l2.file), &v2, &why)) << why;
        EXPECT_TRUE(v2.children.empty());
    }
}

namespace {

bool insideBuffer(const RscFile& f, const uint8_t* p, uint64_t n)
{
    // The first comparison is needed because a pointer before the buffer would wrap. One byte
    // before the start with n = 1 gives 2^64 - 1 + 1 = 0, which would pass the size test. A range
    // that ends exactly at the total size is inside.
    return p >= f.systemData() && uint64_t(p - f.systemData()) + n <= f.totalSize();
}

// Checks the promises of a successfully read view: everything it points at lies inside the buffer.
void expectViewInsideBuffer(const RscFile& f, const SrcDrawable& v)
{
    for (const SrcModel& m : v.models) {
        ASSERT_EQ(m.shaderMapping.size(), m.geometries.size());
        for (const SrcGeometry& g : m.geometries) {
            if (g.vertexCount) {
                ASSERT_TRUE(insideBuffer(f, g.vertexData, g.vertexDataBytes));
                ASSERT_GE(g.vertexDataBytes, uint64_t(g.vertexCount) * g.declaration.vertexStride);
            }
            if (g.indexCount) {
                ASSERT_TRUE(insideBuffer(f, g.indices, uint64_t(g.indexCount) * 2));
                for (uint32_t i = 0; i < g.indexCount; ++i)
                    ASSERT_LT(srcIndex(g, i), g.vertexCount);
            }
            if (g.boneMap) {
                ASSERT_TRUE(insideBuffer(f, g.boneMap, uint64_t(g.boneMapEntries) * 2));
            }
        }
    }
    const SrcSkeleton& k = v.skeleton;
    if (k.localTransforms) {
        ASSERT_TRUE(insideBuffer(f, k.localTransforms, uint64_t(k.boneCount) * 64));
    }
    if (k.inverseBindMatrices) {
        ASSERT_TRUE(insideBuffer(f, k.inverseBindMatrices, uint64_t(k.boneCount) * 64));
    }
    if (k.parentIndices) {
        ASSERT_TRUE(insideBuffer(f, k.parentIndices, uint64_t(k.boneCount) * 2));
    }
    for (const SrcBone& b : k.bones)
        if (b.name) {
            ASSERT_TRUE(insideBuffer(f, reinterpret_cast<const uint8_t*>(b.name), std::strlen(b.name) + 1));
        }
}

} // namespace

TEST(SourceView, RandomlyDamagedDrawablesStayInsideTheBuffer)
{
    DrawableDesc d = simpleDrawable();
    d.hasSkeleton = true;
    d.skeleton.bones.resize(4);
    d.models.push_back(singleGeometryModel(quadGeometry(), 3));
    d.lods[0] = {true, {0, 1}};
    d.lods[2] = {true, {1}};
    d.lights.resize(2);
    d.embeddedTextures.resize(1);
    RscBuilder clean;
    addDrawable(clean, d);
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 rng(12345);
    int readable = 0;
    for (int round = 0; round < 300; ++round) {
        // Each round starts from a fresh copy, so damage never builds up beyond three words.
        RscBuilder b = clean;
        std::vector<uint8_t>& sys = b.blockData(RscBuilder::System);
        uint32_t words = uint32_t(sys.size() / 4);
        for (int k = 0; k < 3; ++k) {
            uint32_t at = 4 * (rng() % words);
            uint32_t value;
            // Mixes plausible values with noise, since plausible ones get further into the reader.
            // The first kind has offsets up to 63 bytes past the block's current size, the third
            // reaches slightly over the 16-bit limit, and the last is any 32-bit value.
            switch (rng() % 4) {
            case 0: value = 0x50000000u | (rng() % (sys.size() + 64)); break;
            case 1: value = 0x60000000u | (rng() % 0x3000); break;
            case 2: value = rng() % 70000; break;
            default: value = rng(); break;
            }
            storeLe32(&sys[at], value);
        }
        LoadedResource l(b);
        SrcDrawable v;
        std::string why;
        if (!readDrawable(l.file, rscRoot(l.file), true, &v, &why)) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        ++readable;
        expectViewInsideBuffer(l.file, v);
        // The OBJ text is built from the view alone (run under the sanitizers in CI).
        ObjPlan plan;
        if (planObjExport(v, Settings(), &plan, &why))
            buildObjText(plan);
    }
    // Most single-word damage hits fields that keep the drawable readable.
    EXPECT_GT(readable, 30);
}

TEST(SourceView, HeavilySharedRecordsAreRefusedWhenTheyWouldExplode)
{
    DrawableDesc d = simpleDrawable();
    for (int i = 0; i < 254; ++i)
        d.shaders[0].params.push_back(vectorParam("p", 1, 2));
    RscBuilder b;
    DrawableLocs locs;
    addDrawable(b, d, true, &locs);
    // 65535 shader slots all naming the one shader of 255 parameters.
    std::vector<Loc> slots(65535, locs.shaders[0]);
    b.putList(locs.shaderGroup, kShaderGroupShaders, b.addPointerArray(RscBuilder::System, slots), 65535, 65535);
    LoadedResource l(b);
    SrcDrawable v;
    std::string why;
    EXPECT_FALSE(readDrawable(l.file, rscRoot(l.file), true, &v, &why));
    EXPECT_NE(why.find("shared"), std::string::npos) << why;
}
