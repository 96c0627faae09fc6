/*
 * Pins the binary layout of texture dictionaries, native textures and texture references. Textures
 * built by the helpers are written to memory, then read back by offset or through RwDocument, and
 * the size functions must agree with the bytes produced, because a chunk header carries its
 * payload size ahead of the payload. A sink with a byte budget and an unknown platform id drive
 * the failure paths, where the writer also changes the texture it was given.
 */
#include "common/log.h"
#include "rwstream/texture.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The 'D' sits in the lowest byte, so a little-endian write puts the four letters into the file in
// reading order.
const uint32_t kDxt1 = 0x31545844; // 'DXT1'

// A 4x4 DXT1 texture with one 8-byte level holding 0..7.
TxdTexture dxt1Texture()
{
    TxdTexture t = makeNativeTexture(2, "wall", 0x200, kDxt1, 4, 4, 16, 1, false, true);
    t.levels[0].data = {0, 1, 2, 3, 4, 5, 6, 7};
    return t;
}

} // namespace

TEST(RwTexture, EmptyDictionary)
{
    TxdDictionary dict;
    MemoryCapture out;
    ASSERT_TRUE(writeTextureDictionary(out.get(), &dict));
    // 28 is the struct chunk (12 + 4) plus an empty extension header (12); the dictionary's own
    // header brings the total to 40.
    std::vector<uint8_t> expected = headerBytes(0x16, 28);
    append(&expected, headerBytes(0x1, 4));
    append(&expected, {0, 0, 2, 0});
    append(&expected, headerBytes(0x3, 0));
    EXPECT_EQ(out.bytes(), expected);
    EXPECT_EQ(textureDictionarySize(&dict), 40u);
}

TEST(RwTexture, Dxt1NativeTextureLayout)
{
    TxdTexture t = dxt1Texture();
    // 136 = 12 (texture header) + 12 (struct header) + 88 (raster header) + 4 (level size) + 8
    // (level data) + 12 (empty extension). The chunk sizes checked below leave out their own
    // headers: 136 - 12 = 124 for the texture and 88 + 4 + 8 = 100 for the struct.
    EXPECT_EQ(nativeTextureSize(&t), 136u);
    MemoryCapture out;
    ASSERT_TRUE(writeNativeTexture(out.get(), &t));
    RwDocument doc;
    ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), &doc)) << doc.error;
    const RwChunk* tex = doc.root(0x15);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->total(), 136u);
    EXPECT_EQ(tex->size, 124u);
    const RwChunk* st = tex->find(0x1);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->size, 100u);
    // Offsets from here on count from the struct payload. The 64 bytes at 8 hold the name and then
    // the mask name, 32 bytes each.
    size_t p = st->payload;
    EXPECT_EQ(doc.u32(p + 0), 9u);
    EXPECT_EQ(doc.u32(p + 4), 0x1102u);
    EXPECT_EQ(doc.text(p + 8, 64), "wall");
    EXPECT_EQ(doc.u32(p + 72), 0x200u);
    EXPECT_EQ(doc.u32(p + 76), kDxt1);
    EXPECT_EQ(doc.u16(p + 80), 4u);
    EXPECT_EQ(doc.u16(p + 82), 4u);
    EXPECT_EQ(doc.u8(p + 84), 16u);
    EXPECT_EQ(doc.u8(p + 85), 1u);
    EXPECT_EQ(doc.u8(p + 86), 4u);
    EXPECT_EQ(doc.u8(p + 87), 0x08u);
    EXPECT_EQ(doc.u32(p + 88), 8u);
    EXPECT_EQ(doc.slice(p + 92, 8), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const RwChunk* ext = tex->find(0x3);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->size, 0u);
    EXPECT_TRUE(doc.error.empty()) << doc.error;

    // With anisotropy the struct keeps its size and the extension holds chunk 0x127 = level.
    t.hasAnisotropy = 1;
    t.anisotropyLevel = 4;
    // The added 16 bytes are one chunk header and a 4-byte level, all of it inside the extension.
    EXPECT_EQ(nativeTextureSize(&t), 152u);
    MemoryCapture out2;
    ASSERT_TRUE(writeNativeTexture(out2.get(), &t));
    ASSERT_TRUE(parseRwDocument(out2.bytes().data(), out2.size(), &doc)) << doc.error;
    // doc now holds the second parse, so chunks are looked up again instead of through tex, st or
    // ext, which belong to the first one.
    EXPECT_EQ(doc.root(0x15)->total(), 152u);
    EXPECT_EQ(doc.root(0x15)->find(0x1)->size, 100u);
    const RwChunk* aniso = doc.root(0x15)->path({0x3, 0x127});
    ASSERT_NE(aniso, nullptr);
    EXPECT_EQ(doc.root(0x15)->find(0x3)->size, 16u);
    EXPECT_EQ(aniso->size, 4u);
    EXPECT_EQ(doc.i32(aniso->payload), 4);
}

TEST(RwTexture, LongNameRunsIntoMaskArea)
{
    std::string name40(40, 'n');
    // Changing letters make a shifted or cut copy visible, which a run of one letter would hide.
    for (int i = 0; i < 40; i++)
        name40[i] = char('a' + i % 26);
    TxdTexture t = makeNativeTexture(2, name40.c_str(), 0x500, 21, 1, 1, 32, 0, true, false);
    MemoryCapture out;
    ASSERT_TRUE(writeNativeTexture(out.get(), &t));
    std::vector<uint8_t> b = out.bytes();
    size_t p = 24; // struct payload
    // The 40 letters fill offsets 8 to 47, eight of them past the start of the mask area at 40,
    // and the terminator follows at 48.
    EXPECT_EQ(std::string(b.begin() + p + 8, b.begin() + p + 48), name40);
    EXPECT_EQ(b[p + 48], 0);
    EXPECT_EQ(b[p + 87], 0x01); // alpha flag

    // A name longer than 63 characters keeps 63 and its terminator inside the 64-byte area.
    std::string name70(70, 'q');
    t = makeNativeTexture(2, name70.c_str(), 0, 21, 1, 1, 32, 0, false, false);
    // Of the 63 characters kept, 32 fill the name field and the other 31 land in maskName, whose
    // last byte is the terminator.
    EXPECT_EQ(std::string(t.maskName, 31), std::string(31, 'q'));
    EXPECT_EQ(t.maskName[31], 0);
}

TEST(RwTexture, PalettesAreWrittenEvenWhenMissing)
{
    struct Case {
        uint32_t rasterFormat;
        uint32_t paletteBytes;
        uint32_t given; // palette bytes held; the rest is written as zeros
    };
    // The raster format alone decides the palette size, whatever the texture holds. 0x6000
    // contains both the 0x2000 and the 0x4000 bit and gets the 128 bytes of 0x4000, not 1024.
    const Case cases[] = {
        {0x2000, 1024, 0},
        {0x2000, 1024, 1024},
        {0x4000, 128, 0},
        {0x6000, 128, 128},
        {0x4000, 128, 50},
        {0x500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rasterFormat);
        TxdTexture t = makeNativeTexture(2, "p", c.rasterFormat, 41, 2, 2, 8, 1, false, false);
        t.levels[0].data.assign(4, 0);
        // The pattern has no zero among its first 50 bytes, so in the case with 50 given bytes the
        // change to zero filling shows exactly at index 50.
        for (uint32_t i = 0; i < c.given; i++)
            t.palette.push_back(uint8_t(i * 7 + 1));
        MemoryCapture out;
        ASSERT_TRUE(writeNativeTexture(out.get(), &t));
        EXPECT_EQ(out.size(), nativeTextureSize(&t));
        std::vector<uint8_t> b = out.bytes();
        // The final 8 is the one level: its 4-byte size and 4 data bytes. With a 1024-byte palette
        // the struct has 88 + 1024 + 8 = 1120 bytes.
        EXPECT_EQ(readLe32(b, 16), 88 + c.paletteBytes + 8); // struct size
        for (uint32_t i = 0; i < c.paletteBytes; i++)
            ASSERT_EQ(b[24 + 88 + i], i < c.given ? uint8_t(i * 7 + 1) : 0) << i;
        EXPECT_EQ(readLe32(b, 24 + 88 + c.paletteBytes), 4u); // first level size follows the palette
    }
}

TEST(RwTexture, UnsupportedPlatform)
{
    TxdTexture t = dxt1Texture();
    t.platformId = 7;
    // Collects the error texts in order, so the test can check which step reported what; plain
    // messages are dropped.
    struct Errors : MessageSink {
        std::vector<std::string> texts;
        void message(const std::string&) override {}
        void error(const std::string& text) override { texts.push_back(text); }
    } errors;
    EXPECT_EQ(nativeTextureSize(&t), 0u); // measured alone it says nothing
    EXPECT_EQ(nativeTextureSize(&t, &errors), 0u);
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0], "Native Texture Size: This platform Id (7) is not supported");
    LimitedSink sink;
    BinStream stream;
    initSinkStream(&stream, &sink, &errors);
    EXPECT_FALSE(writeNativeTexture(&stream, &t));
    // The size error again (for the header), then the write error.
    ASSERT_EQ(errors.texts.size(), 3u);
    EXPECT_EQ(errors.texts[1], errors.texts[0]);
    EXPECT_EQ(errors.texts[2], "Writing Native Texture: This platform Id (7) is not supported");
    // The platform is refused only when the level data is due, so 112 bytes have already gone out
    // when the write fails.
    EXPECT_EQ(sink.bytes.size(), 12u + 12u + 88u); // headers and raster header only

    // Platform 8 writes numLevels levels like 9.
    t = dxt1Texture();
    t.platformId = 8;
    MemoryCapture out;
    ASSERT_TRUE(writeNativeTexture(out.get(), &t));
    // The same total as the platform 9 texture in Dxt1NativeTextureLayout, since both have a
    // single level.
    EXPECT_EQ(out.size(), 136u);
}

TEST(RwTexture, FailedLevelWriteClearsTextureAndStopsDictionary)
{
    TxdDictionary dict;
    dict.textures = {dxt1Texture(), dxt1Texture()};
    LimitedSink sink;
    // The sum is 144 bytes and ends just before the first texture's 8 data bytes, so it is the
    // write of the level data that fails. The 28 is 12 + 12 + 4.
    sink.budget = 28 + 12 + 12 + 88 + 4; // dictionary header and struct, texture headers, raster header, level size
    BinStream stream;
    initSinkStream(&stream, &sink);
    EXPECT_FALSE(writeTextureDictionary(&stream, &dict));
    // The writer takes the texture by pointer and empties it on failure, so a caller can't simply
    // write the same dictionary again.
    EXPECT_TRUE(dict.textures[0].levels.empty()); // cleared by the failed write
    EXPECT_EQ(dict.textures[0].numLevels, 0u);
    EXPECT_EQ(dict.textures[0].platformId, 0u);
    EXPECT_EQ(dict.textures[1].levels.size(), 1u); // never reached
}

TEST(RwTexture, TextureReference)
{
    DffTexture t = makeTexture("wall");
    // 76 = 12 (own header) + 16 (struct) + 20 (name) + 16 (empty mask name) + 12 (extension).
    // "wall" needs 5 bytes with its terminator and is padded to 8.
    EXPECT_EQ(textureSize(&t), 76u);
    MemoryCapture out;
    ASSERT_TRUE(writeTexture(out.get(), &t));
    std::vector<uint8_t> expected = headerBytes(0x6, 64);
    append(&expected, headerBytes(0x1, 4));
    append(&expected, {0x06, 0x11, 0, 0});
    append(&expected, headerBytes(0x2, 8));
    append(&expected, {'w', 'a', 'l', 'l', 0, 0, 0, 0});
    append(&expected, headerBytes(0x2, 4));
    append(&expected, {0, 0, 0, 0});
    append(&expected, headerBytes(0x3, 0));
    EXPECT_EQ(out.bytes(), expected);

    t.hasAnisotropy = 1;
    t.anisotropyLevel = 8;
    EXPECT_EQ(textureSize(&t), 92u);
    MemoryCapture out2;
    ASSERT_TRUE(writeTexture(out2.get(), &t));
    EXPECT_EQ(out2.size(), 92u);
    std::vector<uint8_t> b = out2.bytes();
    // The extension starts at 64 = 12 + 16 + 20 + 16. Its header is followed at 76 by the
    // anisotropy chunk, with the level itself at 88.
    EXPECT_EQ(readLe32(b, 64), 0x3u);
    EXPECT_EQ(readLe32(b, 68), 16u);
    EXPECT_EQ(readLe32(b, 76), 0x127u);
    EXPECT_EQ(readLe32(b, 80), 4u);
    EXPECT_EQ(readLe32(b, 88), 8u);

    // A null name becomes an empty string, whose chunk still has 4 payload bytes instead of the 8
    // of "wall", hence 72.
    t = makeTexture(nullptr);
    EXPECT_EQ(t.name.text, "");
    EXPECT_EQ(textureSize(&t), 72u);
}

// Cube textures write six faces per level on platform 9; platform 8 writes one entry per level.
TEST(RwTexture, CubeAndPlatform8LevelCounts)
{
    // Two levels of six faces; level entry i holds size i + 1 filled with i.
    struct Case {
        uint32_t platform;
        uint32_t written;
    };
    for (const Case& c : {Case{9, 12}, Case{8, 2}}) {
        SCOPED_TRACE(c.platform);
        TxdTexture t = makeNativeTexture(6, "sky", 0x8500, 21, 2, 2, 32, 2, false, false);
        t.platformId = c.platform;
        t.flags |= kTxdFlagCube;
        // makeNativeTexture was asked for 2 levels; a cube needs an entry for each face, 2 * 6 =
        // 12.
        t.levels.resize(12);
        uint32_t levelBytes = 0;
        for (uint32_t i = 0; i < 12; i++) {
            // Each entry has its own length and fill value, so a skipped or swapped face shows up
            // in the sizes as well as in the data.
            t.levels[i].data.assign(i + 1, uint8_t(i));
            if (i < c.written)
                levelBytes += 4 + i + 1;
        }
        // 124 is the texture without levels: 12 + 12 + 88 + 12. Twelve entries add 48 + 78 = 126
        // bytes, two entries add 5 + 6 = 11.
        EXPECT_EQ(nativeTextureSize(&t), 124 + levelBytes);
        MemoryCapture out;
        ASSERT_TRUE(writeNativeTexture(out.get(), &t));
        std::vector<uint8_t> b = out.bytes();
        ASSERT_EQ(b.size(), 124 + levelBytes);
        EXPECT_EQ(readLe32(b, 16), 88 + levelBytes);
        size_t p = 24 + 88;
        for (uint32_t i = 0; i < c.written; i++) {
            ASSERT_EQ(readLe32(b, p), i + 1) << i;
            // Looks at the last byte of the entry, which has i + 1 bytes.
            EXPECT_EQ(b[p + 4 + i], uint8_t(i)) << i;
            p += 4 + i + 1;
        }
        EXPECT_EQ(readLe32(b, p), 0x3u); // the extension follows the last written level
    }
}
