/*
 * Checks the extension chunks of a geometry byte by byte: skin, extra colours, breakable, 2d
 * effects and mesh split. Each test fills a structure, compares its size function with the length
 * of the captured output and then reads fields at offsets worked out from the layout. The counts
 * in a structure, not the lengths of its arrays, decide how much is written, so several tests
 * shorten an array and expect zeros in the same space. The last test writes a whole geometry to
 * check which chunks appear and in what order.
 */
#include "rwstream/extensions.h"
#include "rwstream/geometry.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes any callable that writes to a BinStream and reports success. EXPECT is used because the
// ASSERT macros cannot appear in a function that returns a value; after a failed write the bytes
// captured so far are still returned.
template <class Write>
std::vector<uint8_t> capture(Write write)
{
    MemoryCapture out;
    EXPECT_TRUE(write(out.get()));
    return out.bytes();
}

// A skin whose vertices carry the given weights (4 per vertex) and bone indices.
DffSkin makeSkin(uint32_t numVertices, const float* weights, const uint8_t* bones)
{
    // The bone count, matrices and split data are left for the test to set.
    DffSkin skin;
    skin.present = 1;
    skin.weights.assign(weights, weights + 4 * numVertices);
    skin.boneIndices.assign(bones, bones + 4 * numVertices);
    return skin;
}

} // namespace

TEST(RwExtensions, SkinSizeAndLayout)
{
    const float weights[12] = {1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0};
    const uint8_t bones[12] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    DffSkin skin = makeSkin(3, weights, bones);
    skin.numBones = 2;
    skin.maxWeightsPerVertex = 2;
    skin.inverseBoneMatrices.assign(32, 0.0f);
    skin.inverseBoneMatrices[16] = 3.0f;
    // 12 header, 4 count bytes, 12 bone indices, 48 weight bytes, 2 * 64 matrix bytes and a tail
    // of three words: 216. The parts therefore start at 16, 28, 76 and 204.
    EXPECT_EQ(skinSize(&skin, 3), 216u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeSkin(s, &skin, 3); });
    ASSERT_EQ(b.size(), 216u);
    EXPECT_EQ(readLe32(b, 0), 0x116u);
    EXPECT_EQ(readLe32(b, 4), 204u);
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 12, b.begin() + 16)), (std::vector<uint8_t>{2, 0, 2, 0}));
    EXPECT_EQ(b[16 + 5], 1);                      // vertex 1, second bone
    EXPECT_EQ(readLe32(b, 28 + 16), 0x3F000000u); // vertex 1, first weight 0.5
    EXPECT_EQ(readLe32(b, 76 + 64), 0x40400000u); // bone 1 matrix, first float 3.0
    EXPECT_EQ(readLe32(b, 204), 0u);              // bone limit, split meshes, split runs
    EXPECT_EQ(readLe32(b, 208), 0u);
    EXPECT_EQ(readLe32(b, 212), 0u);

    // Used bones and split data join the payload.
    computeSkinUsedBones(&skin, 3, 2);
    EXPECT_EQ(skin.usedBones.size(), 2u);
    skin.numSplitMeshes = 1;
    skin.numSplitRuns = 1;
    skin.splitData.assign(6, 0);
    skin.splitData[5] = 0x77;
    // The six split bytes come last, so the final one is at 216 + 2 + 6 - 1 = 223.
    EXPECT_EQ(skinSize(&skin, 3), 216u + 2 + 6);
    b = capture([&](BinStream* s) { return writeSkin(s, &skin, 3); });
    ASSERT_EQ(b.size(), 224u);
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[17], 1);
    EXPECT_EQ(b[223], 0x77);

    // Arrays shorter than the counts ask for are completed with zeros.
    skin.weights.resize(4);
    skin.inverseBoneMatrices.clear();
    skin.splitData.clear();
    b = capture([&](BinStream* s) { return writeSkin(s, &skin, 3); });
    ASSERT_EQ(b.size(), 224u);
    EXPECT_EQ(readLe32(b, 30 + 16), 0u); // vertex 1, first weight
    EXPECT_EQ(readLe32(b, 78 + 64), 0u); // bone 1 matrix, first float
    EXPECT_EQ(b[223], 0);

    // A skin that is not present takes no space at all, not even a header.
    DffSkin absent;
    EXPECT_EQ(skinSize(&absent, 3), 0u);
    EXPECT_TRUE(capture([&](BinStream* s) { return writeSkin(s, &absent, 3); }).empty());
}

TEST(RwExtensions, ComputeSkinUsedBones)
{
    {
        // Non-zero weight counts 1, 3 and 2 give 3.
        const float weights[12] = {1, 0, 0, 0, 0.2f, 0.3f, 0.5f, 0, 0.5f, 0.5f, 0, 0};
        const uint8_t bones[12] = {0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 0, 0};
        DffSkin skin = makeSkin(3, weights, bones);
        // Starts above the true maximum to show that the value is computed anew and can go down,
        // here from 4 to 3.
        skin.maxWeightsPerVertex = 4;
        computeSkinUsedBones(&skin, 3, 8);
        EXPECT_EQ(skin.maxWeightsPerVertex, 3);
        EXPECT_EQ(skin.numBones, 8);
        EXPECT_EQ(skin.usedBones, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    }
    {
        // Bones 5, then 5 and 2: used 5, 2 in order of first use; a zero weight ends a vertex's list.
        const float weights[8] = {1, 0, 0.7f, 0, 0.6f, 0.4f, 0, 0};
        const uint8_t bones[8] = {5, 9, 9, 9, 5, 2, 9, 9};
        DffSkin skin = makeSkin(2, weights, bones);
        computeSkinUsedBones(&skin, 2, 10);
        EXPECT_EQ(skin.maxWeightsPerVertex, 2);
        EXPECT_EQ(skin.usedBones, (std::vector<uint8_t>{5, 2}));
        // The list stops when it reaches the bone count.
        computeSkinUsedBones(&skin, 2, 1);
        EXPECT_EQ(skin.usedBones, (std::vector<uint8_t>{5}));
        // Only the vertices both arrays hold are read.
        computeSkinUsedBones(&skin, 7, 10);
        EXPECT_EQ(skin.usedBones, (std::vector<uint8_t>{5, 2}));
        // Without weights nothing is collected and the weight count stays.
        skin.weights.clear();
        skin.maxWeightsPerVertex = 4;
        computeSkinUsedBones(&skin, 2, 10);
        EXPECT_TRUE(skin.usedBones.empty());
        EXPECT_EQ(skin.maxWeightsPerVertex, 4);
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
    // The flag is 1 only if there are colours and the vertex count is not zero; the second case
    // has colours but no vertices and writes just the flag. With two vertices the total is 12 + 4
    // + 2 * 4 = 24.
    const Case cases[] = {{false, 3, 0, 16}, {true, 0, 0, 16}, {true, 2, 1, 24}};
    for (const Case& c : cases) {
        DffExtraColours extra;
        extra.present = 1;
        const uint8_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        if (c.withColours)
            extra.colours.assign(colours, colours + 8);
        EXPECT_EQ(extraColoursSize(&extra, c.numVertices), c.total);
        std::vector<uint8_t> b = capture([&](BinStream* s) { return writeExtraColours(s, &extra, c.numVertices); });
        ASSERT_EQ(b.size(), c.total);
        EXPECT_EQ(readLe32(b, 0), 0x253F2F9u);
        EXPECT_EQ(readLe32(b, 4), c.total - 12);
        EXPECT_EQ(readLe32(b, 12), c.flag);
        if (c.flag) {
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.end()), std::vector<uint8_t>(colours, colours + 8));
        }
    }
}

TEST(RwExtensions, Breakable)
{
    DffBreakable empty = makeBreakable(0, 0, 0);
    EXPECT_EQ(empty.present, 1);
    EXPECT_EQ(empty.magic, 0u);
    EXPECT_TRUE(empty.vertices.empty());
    // With a magic of 0 the payload ends after that one word, 12 + 4 bytes, and none of the later
    // header fields are written.
    EXPECT_EQ(breakableSize(&empty), 16u);
    std::vector<uint8_t> expected = headerBytes(0x253F2FD, 4);
    append(&expected, {0, 0, 0, 0});
    EXPECT_EQ(capture([&](BinStream* s) { return writeBreakable(s, &empty); }), expected);

    DffBreakable br = makeBreakable(3, 1, 1);
    EXPECT_NE(br.magic, 0u);
    EXPECT_EQ(br.colours.size(), 12u);
    EXPECT_EQ(br.colours[11], 0xFF);
    br.vertices[8] = 2.0f;
    br.triangles[2] = 2;
    br.triangleMaterials[0] = 0;
    // Copies six bytes so that the terminator is included; the name is later read back as a C
    // string.
    std::memcpy(br.textureNames.data(), "glass", 6);
    br.materialColours[2] = 0.5f;
    // 12 header, 14 header words, 36 vertex, 24 texture coordinate, 12 colour, 6 triangle, 2
    // material index, 64 name and 12 material colour bytes: 224.
    EXPECT_EQ(breakableSize(&br), 224u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeBreakable(s, &br); });
    ASSERT_EQ(b.size(), 224u);
    // Words 2, 6 and 9 hold the vertex, triangle and material counts, and word 0 the magic.
    const uint32_t header[14] = {1, 0, 3, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(readLe32(b, 12 + 4 * i), header[i]) << i;
    size_t p = 68;
    EXPECT_EQ(readLe32(b, p + 32), 0x40000000u); // vertex 2, z
    p += 36 + 24;                                // vertices, texCoords
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + p, b.begin() + p + 12), std::vector<uint8_t>(12, 0xFF));
    p += 12;
    EXPECT_EQ(b[p + 4], 2); // triangle corner 3
    p += 6 + 2;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[p])), "glass");
    // Skips the texture name and the mask name, 32 bytes each.
    p += 64;
    EXPECT_EQ(readLe32(b, p + 8), 0x3F000000u);

    // Arrays shorter than the counts ask for are completed with zeros.
    br.colours.clear();
    br.maskNames.clear();
    b = capture([&](BinStream* s) { return writeBreakable(s, &br); });
    ASSERT_EQ(b.size(), 224u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 128, b.begin() + 140), std::vector<uint8_t>(12, 0));
    // The texture name is still found at 148, which shows that the missing colours kept their 12
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[148])), "glass");
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 180, b.begin() + 212), std::vector<uint8_t>(32, 0));
}

TEST(RwExtensions, LightEffect)
{
    DffEffects2d fx;
    fx.present = 1;
    fx.entries.push_back(makeLightEffect(1, 2, 3, 10, 20, 30, 150.0f, 1.0f, 1.3f, 0.5f, 72));
    EXPECT_EQ(effects2dSize(&fx), 112u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeEffects2d(s, &fx); });
    ASSERT_EQ(b.size(), 112u);
    EXPECT_EQ(readLe32(b, 0), 0x253F2F8u);
    EXPECT_EQ(readLe32(b, 4), 100u);         // count, 20-byte entry head, 76 data bytes
    EXPECT_EQ(readLe32(b, 12), 1u);          // count
    EXPECT_EQ(readLe32(b, 16), 0x3F800000u); // x
    EXPECT_EQ(readLe32(b, 28), 0u);          // light
    EXPECT_EQ(readLe32(b, 32), 76u);
    const uint8_t* d = &b[36];
    EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{10, 20, 30, 200}));
    EXPECT_EQ(readLe32(b, 36 + 4), 0x43160000u); // far clip 150
    // These single bytes follow the four floats at 4 to 19; the last one is the 72 passed in.
    EXPECT_EQ((std::vector<uint8_t>(d + 20, d + 25)), (std::vector<uint8_t>{0, 1, 0, 100, 72}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 25), 10), "coronastar");
    // Names take 24 bytes each, so ten letters leave 14 zeros and the second name starts at 25 +
    // 24 = 49.
    EXPECT_EQ(std::vector<uint8_t>(d + 35, d + 49), std::vector<uint8_t>(14, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 49)), "shad_exp");
    EXPECT_EQ((std::vector<uint8_t>(d + 73, d + 76)), (std::vector<uint8_t>{0, 0, 0}));

    DffEffects2d none;
    none.present = 1;
    // Present but without entries still writes the header and a count of 0.
    EXPECT_EQ(effects2dSize(&none), 16u);
}

TEST(RwExtensions, MeshSplit)
{
    DffMeshSplit split;
    split.present = 1;
    split.totalIndices = 5;
    // Index 0x10000 does not fit in 16 bits, so it shows that indices are stored as 32-bit words.
    split.meshes = {DffMesh{0, {0, 1, 2}}, DffMesh{1, {7, 0x10000}}};
    // Header and three words give 24; each mesh adds two words and its indices, 8 + 12 and 8 + 8.
    EXPECT_EQ(meshSplitSize(&split), 24u + 20u + 16u);
    std::vector<uint8_t> b = capture([&](BinStream* s) { return writeMeshSplit(s, &split, 8); });
    ASSERT_EQ(b.size(), 60u);
    // Each mesh is written with its index count before its material: 3, 0 and then 2, 1.
    const uint32_t words[12] = {0, 2, 5, 3, 0, 0, 1, 2, 2, 1, 7, 0x10000};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(readLe32(b, 12 + 4 * i), words[i]) << i;
}

TEST(RwExtensions, GeometryExtensionOrder)
{
    DffGeometry g = makeGeometry(0, 2, 0x42, 0, 0, 0, 0, 1);
    RwDocument doc;
    {
        MemoryCapture out;
        ASSERT_TRUE(writeGeometry(out.get(), &g));
        ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), &doc)) << doc.error;
        EXPECT_EQ(doc.root(0xF)->find(0x3)->size, 0u); // all five absent
    }
    // The parts are set in the reverse of the order in which they are written, so the output order
    // cannot come from the order of these lines.
    g.effects2d.present = 1;
    g.breakable = makeBreakable(0, 0, 0);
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
    // The skin has no bones: after 16 bytes of header and counts come 2 * 4 index and 2 * 16
    // weight bytes, filled with zeros, and no three-word tail.
    EXPECT_EQ(ext->size, 24u + (16u + 40u) + 16u + 16u + 16u);
}
