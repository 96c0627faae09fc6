#include "rwstream/extensions.h"
#include "rwstream/geometry.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

template <class Write>
std::vector<uint8_t> capture(Write write)
{
    MemoryCapture out;
    EXPECT_TRUE(write(out.get()));
    return out.bytes();
}

// A skin whose vertices carry the given weights (4 per vertex) and bone indices.
void makeSkin(DffSkin* skin, uint32_t numVertices, const float* weights, const uint8_t* bones)
{
    *skin = DffSkin{};
    skin->present = 1;
    skin->weights = static_cast<float*>(std::malloc(numVertices * 16));
    skin->boneIndices = static_cast<uint8_t*>(std::malloc(numVertices * 4));
    std::memcpy(skin->weights, weights, numVertices * 16);
    std::memcpy(skin->boneIndices, bones, numVertices * 4);
}

} // namespace

TEST(RwExtensions, SkinSizeAndLayout)
{
    const float weights[12] = {1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0};
    const uint8_t bones[12] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    DffSkin skin;
    makeSkin(&skin, 3, weights, bones);
    skin.numBones = 2;
    skin.maxWeightsPerVertex = 2;
    skin.inverseBoneMatrices = static_cast<float*>(std::calloc(32, sizeof(float)));
    skin.inverseBoneMatrices[16] = 3.0f;
    EXPECT_EQ(skinSize(&skin, 3), 216u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeSkin(s, &skin, 3); });
    ASSERT_EQ(b.size(), 216u);
    EXPECT_EQ(le32(b, 0), 0x116u);
    EXPECT_EQ(le32(b, 4), 204u);
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 12, b.begin() + 16)), (std::vector<uint8_t>{2, 0, 2, 0}));
    EXPECT_EQ(b[16 + 5], 1); // vertex 1, second bone
    EXPECT_EQ(le32(b, 28 + 16), 0x3F000000u); // vertex 1, first weight 0.5
    EXPECT_EQ(le32(b, 76 + 64), 0x40400000u); // bone 1 matrix, first float 3.0
    EXPECT_EQ(le32(b, 204), 0u);              // bone limit, split meshes, split runs
    EXPECT_EQ(le32(b, 208), 0u);
    EXPECT_EQ(le32(b, 212), 0u);

    // Used bones and split data join the payload.
    computeSkinUsedBones(&skin, 3, 2);
    EXPECT_EQ(skin.numUsedBones, 2);
    skin.numSplitMeshes = 1;
    skin.numSplitRuns = 1;
    skin.splitData = static_cast<uint8_t*>(std::calloc(6, 1));
    skin.splitData[5] = 0x77;
    EXPECT_EQ(skinSize(&skin, 3), 216u + 2 + 6);
    b = capture([&](BinStream* s) { return writeSkin(s, &skin, 3); });
    ASSERT_EQ(b.size(), 224u);
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[17], 1);
    EXPECT_EQ(b[223], 0x77);
    destroySkin(&skin);

    DffSkin absent = {};
    EXPECT_EQ(skinSize(&absent, 3), 0u);
    EXPECT_TRUE(capture([&](BinStream* s) { return writeSkin(s, &absent, 3); }).empty());
}

TEST(RwExtensions, ComputeSkinUsedBones)
{
    {
        // Non-zero weight counts 1, 3 and 2 give 3.
        const float weights[12] = {1, 0, 0, 0, 0.2f, 0.3f, 0.5f, 0, 0.5f, 0.5f, 0, 0};
        const uint8_t bones[12] = {0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 0, 0};
        DffSkin skin;
        makeSkin(&skin, 3, weights, bones);
        skin.maxWeightsPerVertex = 4;
        computeSkinUsedBones(&skin, 3, 8);
        EXPECT_EQ(skin.maxWeightsPerVertex, 3);
        EXPECT_EQ(skin.numBones, 8);
        ASSERT_EQ(skin.numUsedBones, 6);
        EXPECT_EQ(std::vector<uint8_t>(skin.usedBones, skin.usedBones + 6),
                  (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
        destroySkin(&skin);
    }
    {
        // Bones 5, then 5 and 2: used 5, 2 in order of first use; a zero weight ends a vertex's list.
        const float weights[8] = {1, 0, 0.7f, 0, 0.6f, 0.4f, 0, 0};
        const uint8_t bones[8] = {5, 9, 9, 9, 5, 2, 9, 9};
        DffSkin skin;
        makeSkin(&skin, 2, weights, bones);
        computeSkinUsedBones(&skin, 2, 10);
        EXPECT_EQ(skin.maxWeightsPerVertex, 2);
        ASSERT_EQ(skin.numUsedBones, 2);
        EXPECT_EQ(skin.usedBones[0], 5);
        EXPECT_EQ(skin.usedBones[1], 2);
        // The list stops when it reaches the bone count.
        computeSkinUsedBones(&skin, 2, 1);
        ASSERT_EQ(skin.numUsedBones, 1);
        EXPECT_EQ(skin.usedBones[0], 5);
        // Without weights nothing is collected.
        std::free(skin.weights);
        skin.weights = nullptr;
        computeSkinUsedBones(&skin, 2, 10);
        EXPECT_EQ(skin.numUsedBones, 0);
        EXPECT_EQ(skin.usedBones, nullptr);
        destroySkin(&skin);
    }
}

TEST(RwExtensions, ExtraColours)
{
    struct Case {
        bool withColours;
        uint32_t numVertices;
        uint32_t flag;
        uint32_t total;
    };
    const Case cases[] = {{false, 3, 0, 16}, {true, 0, 0, 16}, {true, 2, 1, 24}};
    for (const Case& c : cases) {
        DffExtraColours extra = {};
        extra.present = 1;
        uint8_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        if (c.withColours)
            extra.colours = colours;
        EXPECT_EQ(extraColoursSize(&extra, c.numVertices), c.total);
        std::vector<uint8_t> b = capture([&](BinStream* s) { return writeExtraColours(s, &extra, c.numVertices); });
        ASSERT_EQ(b.size(), c.total);
        EXPECT_EQ(le32(b, 0), 0x253F2F9u);
        EXPECT_EQ(le32(b, 4), c.total - 12);
        EXPECT_EQ(le32(b, 12), c.flag);
        if (c.flag) {
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.end()), std::vector<uint8_t>(colours, colours + 8));
        }
    }
}

TEST(RwExtensions, Breakable)
{
    DffBreakable empty;
    initBreakable(&empty, 0, 0, 0);
    EXPECT_EQ(empty.present, 1);
    EXPECT_EQ(empty.magic, 0u);
    EXPECT_EQ(empty.vertices, nullptr);
    EXPECT_EQ(breakableSize(&empty), 16u);
    std::vector<uint8_t> expected = headerBytes(0x253F2FD, 4);
    append(&expected, {0, 0, 0, 0});
    EXPECT_EQ(capture([&](BinStream* s) { return writeBreakable(s, &empty); }), expected);
    destroyBreakable(&empty);

    DffBreakable br;
    initBreakable(&br, 3, 1, 1);
    EXPECT_NE(br.magic, 0u);
    EXPECT_EQ(br.colours[11], 0xFF);
    br.vertices[8] = 2.0f;
    br.triangles[2] = 2;
    br.triangleMaterials[0] = 0;
    std::strcpy(br.textureNames, "glass");
    br.materialColours[2] = 0.5f;
    EXPECT_EQ(breakableSize(&br), 224u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeBreakable(s, &br); });
    ASSERT_EQ(b.size(), 224u);
    const uint32_t header[14] = {1, 0, 3, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(le32(b, 12 + 4 * i), header[i]) << i;
    size_t p = 68;
    EXPECT_EQ(le32(b, p + 32), 0x40000000u); // vertex 2, z
    p += 36 + 24;                             // vertices, texCoords
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + p, b.begin() + p + 12), std::vector<uint8_t>(12, 0xFF));
    p += 12;
    EXPECT_EQ(b[p + 4], 2); // triangle corner 3
    p += 6 + 2;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[p])), "glass");
    p += 64;
    EXPECT_EQ(le32(b, p + 8), 0x3F000000u);
    destroyBreakable(&br);
}

TEST(RwExtensions, LightEffect)
{
    DffEffects2d fx;
    initEffects2d(&fx, 1);
    initLightEffect(&fx.entries[0], 1, 2, 3, 10, 20, 30, 150.0f, 1.0f, 1.3f, 0.5f, 72);
    EXPECT_EQ(effects2dSize(&fx), 112u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeEffects2d(s, &fx); });
    ASSERT_EQ(b.size(), 112u);
    EXPECT_EQ(le32(b, 0), 0x253F2F8u);
    EXPECT_EQ(le32(b, 4), 100u); // count, 20-byte entry head, 76 data bytes
    EXPECT_EQ(le32(b, 12), 1u);          // count
    EXPECT_EQ(le32(b, 16), 0x3F800000u); // x
    EXPECT_EQ(le32(b, 28), 0u);          // light
    EXPECT_EQ(le32(b, 32), 76u);
    const uint8_t* d = &b[36];
    EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{10, 20, 30, 200}));
    EXPECT_EQ(le32(b, 36 + 4), 0x43160000u); // far clip 150
    EXPECT_EQ((std::vector<uint8_t>(d + 20, d + 25)), (std::vector<uint8_t>{0, 1, 0, 100, 72}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 25), 10), "coronastar");
    EXPECT_EQ(std::vector<uint8_t>(d + 35, d + 49), std::vector<uint8_t>(14, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 49)), "shad_exp");
    EXPECT_EQ((std::vector<uint8_t>(d + 73, d + 76)), (std::vector<uint8_t>{0, 0, 0}));
    destroyEffects2d(&fx);

    DffEffects2d none;
    initEffects2d(&none, 0);
    EXPECT_EQ(none.entries, nullptr);
    EXPECT_EQ(effects2dSize(&none), 16u);
    destroyEffects2d(&none);
}

TEST(RwExtensions, MeshSplit)
{
    DffMeshSplit split = {};
    split.present = 1;
    split.numMeshes = 2;
    split.totalIndices = 5;
    split.meshes = static_cast<DffMesh*>(std::calloc(2, sizeof(DffMesh)));
    split.meshes[0] = DffMesh{3, 0, static_cast<uint32_t*>(std::malloc(12))};
    split.meshes[1] = DffMesh{2, 1, static_cast<uint32_t*>(std::malloc(8))};
    for (uint32_t i = 0; i < 3; i++)
        split.meshes[0].indices[i] = i;
    split.meshes[1].indices[0] = 7;
    split.meshes[1].indices[1] = 0x10000;
    EXPECT_EQ(meshSplitSize(&split), 24u + 20u + 16u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeMeshSplit(s, &split, 8); });
    ASSERT_EQ(b.size(), 60u);
    const uint32_t words[12] = {0, 2, 5, 3, 0, 0, 1, 2, 2, 1, 7, 0x10000};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(le32(b, 12 + 4 * i), words[i]) << i;
    destroyMeshSplit(&split);
    EXPECT_EQ(split.meshes, nullptr);
}

TEST(RwExtensions, GeometryExtensionOrder)
{
    DffGeometry g;
    initGeometry(&g, 0, 2, 0x42, 0, 0, 0, 0, 1);
    RwDocument doc;
    {
        MemoryCapture out;
        ASSERT_TRUE(writeGeometry(out.get(), &g));
        ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), &doc)) << doc.error;
        EXPECT_EQ(doc.root(0xF)->find(0x3)->size, 0u); // all five absent
    }
    initEffects2d(&g.effects2d, 0);
    initBreakable(&g.breakable, 0, 0, 0);
    g.extraColours.present = 1;
    g.skin.present = 1;
    g.skin.maxWeightsPerVertex = 1;
    g.meshSplit.present = 1;
    MemoryCapture out;
    ASSERT_TRUE(writeGeometry(out.get(), &g));
    ASSERT_EQ(out.size(), geometrySize(&g));
    ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), &doc)) << doc.error;
    const RwChunk* ext = doc.root(0xF)->find(0x3);
    std::vector<uint32_t> order;
    for (const RwChunk& c : ext->children)
        order.push_back(c.type);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x50E, 0x116, 0x253F2F9, 0x253F2FD, 0x253F2F8}));
    EXPECT_EQ(ext->size, 24u + (16u + 40u) + 16u + 16u + 16u);
    destroyGeometry(&g);
}
