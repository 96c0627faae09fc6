/*
 * Covers geometries, materials and material lists, from the allocation done by makeGeometry to the
 * bytes on the stream. Two helpers write an object, compare the output length with its size
 * function and parse the result, after which the tests read single fields by offset. The format
 * bits and the vertex count together decide which arrays a geometry writes, and missing data is
 * filled in rather than left out. For materials, flags and presence marks select the optional
 * chunks, whose order is fixed.
 */
#include "rwstream/geometry.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>


namespace {

// Some tests call this repeatedly with one RwDocument and rely on each parse replacing the earlier
// content. Offsets and chunk pointers taken before a call must be looked up again.
void writeAndParse(const DffGeometry* g, RwDocument* doc)
{
    MemoryCapture out;
    ASSERT_TRUE(writeGeometry(out.get(), g));
    ASSERT_EQ(out.size(), geometrySize(g));
    ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), doc)) << doc->error;
}

// Does the same for a single material, whose root chunk is 0x7 instead of 0xF.
void writeMaterialAndParse(const DffMaterial* m, RwDocument* doc)
{
    MemoryCapture out;
    ASSERT_TRUE(writeMaterial(out.get(), m));
    ASSERT_EQ(out.size(), materialSize(m));
    ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), doc)) << doc->error;
}

DffMaterial plainMaterial()
{
    // White with all three factors at 1 and no texture or extension, so a test sees just what it
    // adds itself.
    DffMaterial m;
    m.colour[0] = m.colour[1] = m.colour[2] = m.colour[3] = 0xFF;
    m.ambient = 1.0f;
    m.specular = 1.0f;
    m.diffuse = 1.0f;
    return m;
}

} // namespace

TEST(RwGeometry, TexCoordSetCount)
{
    EXPECT_EQ(texCoordSetCount(0x00030084), 3u); // explicit count wins
    // Without a count in the upper half, the low bits decide: 0x80 gives two sets, 0x04 gives one,
    // and 0x52 has neither.
    EXPECT_EQ(texCoordSetCount(0x84), 2u);
    EXPECT_EQ(texCoordSetCount(0x04), 1u);
    EXPECT_EQ(texCoordSetCount(0x52), 0u);
}

TEST(RwGeometry, MakeAllocatesByFormat)
{
    // 0x8E asks for positions, colours and texture coordinates but has no 0x10 bit, so the normals
    // stay empty.
    DffGeometry g = makeGeometry(2, 3, 0x00050000 | 0x8E, 2, 1, 2, 3, 4); // explicit count 2 replaces the 5
    EXPECT_EQ(g.format, 0x0002008Eu);
    ASSERT_EQ(g.morphTargets.size(), 1u);
    ASSERT_EQ(g.triangles.size(), 2u);
    // New triangles start with 0xFFFF as their material index, not with 0, which would be a valid
    // material.
    EXPECT_EQ(g.triangles[0].materialIndex, 0xFFFF);
    EXPECT_EQ(g.triangles[1].materialIndex, 0xFFFF);
    // Three vertices need 3 * 4 colour bytes, 3 * 2 floats in each texture coordinate set and 3 *
    // 3 position floats.
    EXPECT_EQ(g.colours.size(), 12u);
    EXPECT_EQ(g.texCoords[0].size(), 6u);
    EXPECT_EQ(g.texCoords[1].size(), 6u);
    EXPECT_TRUE(g.texCoords[2].empty());
    EXPECT_EQ(g.morphTargets[0].vertices.size(), 9u);
    EXPECT_TRUE(g.morphTargets[0].normals.empty());
    EXPECT_EQ(g.morphTargets[0].sphereRadius, 4.0f);
}

TEST(RwGeometry, StructLayoutOfSmallMesh)
{
    DffGeometry g = makeGeometry(1, 3, 0x56, 1, 0.5f, 0, 0, 2);
    for (int i = 0; i < 3; i++) {
        g.texCoords[0][2 * i] = float(i);
        g.texCoords[0][2 * i + 1] = float(i) + 0.5f;
        for (int k = 0; k < 3; k++) {
            // Vertex and axis can be read off the value: 21 is vertex 2, y. A wrong stride or
            // offset would give another number.
            g.morphTargets[0].vertices[3 * i + k] = float(10 * i + k);
            g.morphTargets[0].normals[3 * i + k] = k == 2 ? 1.0f : 0.0f;
        }
    }
    g.triangles[0] = DffTriangle{1, 0, 0, 2};
    // 16 header, 24 texture coordinate, 8 triangle, 16 sphere, 8 flag, 36 position and 36 normal
    // bytes: 144. The parts start at 16, 40, 48, 64, 72 and 108.
    EXPECT_EQ(geometryStructSize(&g), 144u);
    RwDocument doc;
    writeAndParse(&g, &doc);
    const RwChunk* geo = doc.root(0xF);
    ASSERT_EQ(geo->children.size(), 3u);
    const RwChunk& st = geo->children[0];
    EXPECT_EQ(st.size, 144u);
    size_t p = st.payload;
    // The set count of 1 has been added to the format in the upper half, although 0x56 was passed
    // without it.
    EXPECT_EQ(doc.u32(p), 0x00010056u);
    EXPECT_EQ(doc.i32(p + 4), 1);
    EXPECT_EQ(doc.i32(p + 8), 3);
    EXPECT_EQ(doc.i32(p + 12), 1);
    EXPECT_EQ(doc.f32(p + 16 + 8 * 2 + 4), 2.5f);                                    // v of vertex 2
    EXPECT_EQ(doc.slice(p + 40, 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 2, 0})); // b, a, material, c
    EXPECT_EQ(doc.f32(p + 48), 0.5f);                                                // sphere x
    EXPECT_EQ(doc.f32(p + 60), 2.0f);                                                // radius
    EXPECT_EQ(doc.i32(p + 64), 1);
    EXPECT_EQ(doc.i32(p + 68), 1);
    EXPECT_EQ(doc.f32(p + 72 + 12 * 2 + 4), 21.0f); // vertex 2, y
    EXPECT_EQ(doc.f32(p + 108 + 8), 1.0f);          // normal 0, z
    EXPECT_EQ(geo->children[1].type, 0x8u);
    EXPECT_EQ(geo->children[1].total(), 28u); // empty material list
    EXPECT_EQ(geo->children[2].type, 0x3u);
    EXPECT_EQ(geo->children[2].size, 0u); // no extensions
}

TEST(RwGeometry, MissingUvSetsRepeatSetZeroOrZeros)
{
    // 0x84 means two sets, so with two vertices 32 bytes follow the 16-byte header: set 0 at 16
    // and set 1 at 32.
    DffGeometry g = makeGeometry(0, 2, 0x84, 0, 0, 0, 0, 1);
    for (int i = 0; i < 4; i++)
        g.texCoords[0][i] = float(i + 1);
    g.texCoords[1].clear();
    RwDocument doc;
    writeAndParse(&g, &doc);
    size_t p = doc.root(0xF)->find(0x1)->payload + 16;
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(doc.f32(p + 4 * i), float(i + 1));
        EXPECT_EQ(doc.f32(p + 16 + 4 * i), float(i + 1)); // set 1 = copy of set 0
    }
    // With set 0 gone as well there is nothing to copy, and both sets become zeros without
    // changing the size.
    g.texCoords[0].clear();
    writeAndParse(&g, &doc);
    EXPECT_EQ(doc.slice(doc.root(0xF)->find(0x1)->payload + 16, 32), std::vector<uint8_t>(32, 0));

    // A set shorter than the vertex count is completed with zeros.
    g.texCoords[0] = {7, 8};
    writeAndParse(&g, &doc);
    size_t q = doc.root(0xF)->find(0x1)->payload + 16;
    EXPECT_EQ(doc.f32(q + 4), 8.0f);
    EXPECT_EQ(doc.slice(q + 8, 8), std::vector<uint8_t>(8, 0));
    // Set 1 is still empty, so it repeats set 0 including the zeros that complete it.
    EXPECT_EQ(doc.f32(q + 16 + 4), 8.0f);
    EXPECT_EQ(doc.slice(q + 24, 8), std::vector<uint8_t>(8, 0));
}

TEST(RwGeometry, NoVerticesWritesOnlyHeaderAndMorphTarget)
{
    // The format asks for colours, two texture coordinate sets and normals, but without vertices
    // they are all left out, and so are the two triangles. What remains is the 16-byte header and
    // 24 bytes of sphere and flags.
    DffGeometry g = makeGeometry(2, 0, 0x9E, 0, 0, 0, 0, 1);
    EXPECT_EQ(geometryStructSize(&g), 40u);
    RwDocument doc;
    writeAndParse(&g, &doc);
    const RwChunk* st = doc.root(0xF)->find(0x1);
    EXPECT_EQ(st->size, 40u);
    EXPECT_EQ(doc.i32(st->payload + 4), 2);  // numTriangles still stated
    EXPECT_EQ(doc.i32(st->payload + 32), 0); // hasVertices
    EXPECT_EQ(doc.i32(st->payload + 36), 0); // hasNormals
}

TEST(RwGeometry, PlainMaterialIs64Bytes)
{
    DffMaterial m = plainMaterial();
    EXPECT_EQ(materialSize(&m), 64u);
    MemoryCapture out;
    ASSERT_TRUE(writeMaterial(out.get(), &m));
    // 52 = 12 + 28 for the struct and 12 for the empty extension; the material's own header brings
    // the total to 64.
    std::vector<uint8_t> expected = headerBytes(0x7, 52);
    append(&expected, headerBytes(0x1, 28));
    // Flags, colour, an unused word and the textured mark, four bytes each. The three factors
    // follow as 1.0f in little-endian order.
    append(&expected, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
    append(&expected, {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F});
    append(&expected, headerBytes(0x3, 0));
    EXPECT_EQ(out.bytes(), expected);

    m.isTextured = 1;
    m.texture = makeTexture("wall");
    EXPECT_EQ(materialSize(&m), 64u + 76u);
    RwDocument doc;
    writeMaterialAndParse(&m, &doc);
    EXPECT_NE(doc.root(0x7)->find(0x6), nullptr);
}

TEST(RwGeometry, NormalMapFlags)
{
    struct Case {
        uint32_t flags;
        bool writesTexture, writesEnv;
    };
    // The environment part needs both bits: 0x10 alone writes neither texture, although both are
    // set in the structure.
    const Case cases[] = {{0x11, true, true}, {0x10, false, false}, {0x01, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DffMaterial m = plainMaterial();
        m.normalMap.present = 1;
        m.normalMap.flags = c.flags;
        m.normalMap.normalTexture = makeTexture("wall_n");
        m.normalMap.envTexture = makeTexture("env");
        m.normalMap.envCoefficient = 0.25f;
        // 16 is the header and the flags word; the environment part adds a 4-byte coefficient in
        // front of its texture.
        uint32_t expectedTotal = 16 + (c.writesTexture ? textureSize(&m.normalMap.normalTexture) : 0) +
                                 (c.writesEnv ? 4 + textureSize(&m.normalMap.envTexture) : 0);
        EXPECT_EQ(normalMapSize(&m.normalMap), expectedTotal);
        RwDocument doc;
        writeMaterialAndParse(&m, &doc);
        const RwChunk* nm = doc.root(0x7)->path({0x3, 0x133});
        ASSERT_NE(nm, nullptr);
        EXPECT_EQ(nm->total(), expectedTotal);
        EXPECT_EQ(doc.u32(nm->payload), c.flags);
        if (c.writesEnv) {
            size_t afterNormal = nm->payload + 4 + textureSize(&m.normalMap.normalTexture);
            EXPECT_EQ(doc.f32(afterNormal), 0.25f);
            std::vector<RwChunk> env;
            std::string error;
            // The coefficient lies between the two texture chunks, so the payload is no plain list
            // of chunks, and the second texture has to be parsed from its own offset.
            ASSERT_TRUE(parseRwChunksAt(doc, afterNormal + 4, nm->end(), &env, &error)) << error;
            ASSERT_EQ(env.size(), 1u);
            EXPECT_EQ(doc.text(env[0].find(0x2)->payload, 8), "env");
        }
    }
}

TEST(RwGeometry, MaterialExtensionsInOrder)
{
    DffMaterial m = plainMaterial();
    m.normalMap.present = 1;
    // With flags of 0 the normal map still gets its chunk, which holds the flags word and no
    // textures.
    m.normalMap.flags = 0;
    m.hasSpecular = 1;
    m.specularData[0] = 0x5A;
    m.hasReflection = 1;
    m.reflection[23] = 0xA5;
    m.animationNames.present = 1;
    m.animationNames.slotWord = 3;
    m.animationNames.names.resize(2);
    m.animationNames.names[1][0] = 'x';
    m.effects.present = 1;
    m.effects.effectType = 1;
    m.effects.slots[0].type = 1;
    m.effects.slots[0].bumpValue = 0.5f;
    m.effects.slots[0].hasBumpTextureA = 1;
    m.effects.slots[0].bumpTextureA = makeTexture("bump");
    m.effects.slots[1].type = 0;
    uint32_t bumpTexture = textureSize(&m.effects.slots[0].bumpTextureA);
    // Header and effect type take 16. Slot A has its type, the bump value and two texture marks,
    // 16 more, plus the texture. Slot B is of type 0 and takes its type word alone.
    EXPECT_EQ(materialEffectsSize(&m.effects), 16 + (16 + bumpTexture) + 4);
    // Two headers and the slot word give 28, and each name takes a fixed 32 bytes.
    EXPECT_EQ(animationNamesSize(&m.animationNames), 28u + 64u);
    RwDocument doc;
    writeMaterialAndParse(&m, &doc);
    const RwChunk* ext = doc.root(0x7)->find(0x3);
    std::vector<uint32_t> order;
    for (const RwChunk& c : ext->children)
        order.push_back(c.type);
    // The order is effects, animation names, reflection, specular, normal map, the reverse of the
    // order in which they were set above.
    EXPECT_EQ(order, (std::vector<uint32_t>{0x120, 0x135, 0x253F2FC, 0x253F2F6, 0x133}));
    const RwChunk* names = ext->find(0x135)->find(0x1);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->size, 68u);
    EXPECT_EQ(doc.u32(names->payload), 3u);
    EXPECT_EQ(doc.text(names->payload + 4 + 32, 32), "x");
    const RwChunk* fx = ext->find(0x120);
    size_t p = fx->payload;
    EXPECT_EQ(doc.u32(p), 1u);     // effect type
    EXPECT_EQ(doc.u32(p + 4), 1u); // slot A: bump
    EXPECT_EQ(doc.f32(p + 8), 0.5f);
    EXPECT_EQ(doc.i32(p + 12), 1);
    EXPECT_EQ(doc.u32(p + 16), 0x6u);             // texture chunk follows
    // The mark for texture B comes after the whole texture A chunk, so its offset moves with the
    // length of that texture's names.
    EXPECT_EQ(doc.i32(p + 16 + bumpTexture), 0);  // no texture B
    EXPECT_EQ(doc.u32(p + 20 + bumpTexture), 0u); // slot B: none
    EXPECT_EQ(doc.u8(ext->find(0x253F2FC)->payload + 23), 0xA5);
    EXPECT_EQ(doc.u8(ext->find(0x253F2F6)->payload), 0x5A);
    EXPECT_EQ(ext->find(0x253F2F6)->size, 28u);
}

TEST(RwGeometry, MaterialList)
{
    struct Case {
        std::vector<int32_t> indices;
        std::vector<uint8_t> structPayload;
    };
    // Every material is written; one without an index entry is stored in the list (-1).
    const Case cases[] = {
        {{-1, -1}, {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{5}, {2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        DffMaterialList list;
        list.indices = c.indices;
        list.materials = {plainMaterial(), plainMaterial()};
        // 28 is two headers and the count, 8 the two indices and 128 two plain materials of 64
        // bytes.
        EXPECT_EQ(materialListSize(&list), 28u + 8u + 128u);
        MemoryCapture out;
        ASSERT_TRUE(writeMaterialList(out.get(), &list));
        RwDocument doc;
        ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), &doc)) << doc.error;
        const RwChunk* st = doc.root(0x8)->find(0x1);
        EXPECT_EQ(st->size, 12u);
        EXPECT_EQ(doc.payloadOf(*st), c.structPayload);
        EXPECT_EQ(doc.root(0x8)->count(0x7), 2u);
    }
}
