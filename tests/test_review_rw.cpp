// Writer and texture conversion cases the area tests leave open: every row of the format table, and the level
// counts of cube textures on platforms 9 and 8.
#include "rwstream/binstream.h"
#include "rwstream/texture.h"
#include "texconv/texture_formats.h"
#include "tests/builder/texture_builder.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <vector>

// Checks each code against the raster lookup, the bit depth lookup, the alpha lookup and the block
// compression test. The columns need separate checks because none follows from another: DXT1 and
// DXT2 both have 16 bits, yet differ in raster format and alpha.
TEST(ReviewRw, FormatTableEveryRow)
{
    struct Row {
        uint32_t code;
        uint32_t raster;
        uint8_t bpp;
        bool alpha;
    };
    // These rows are kept apart because isBlockCompressed must be true for them. DXT0 is also
    // built by fourCC but sits in the other table, where the answer must be false.
    const Row fourCCs[] = {
        {fourCC("DXT1"), 0x200, 16, false}, {fourCC("DXT2"), 0x300, 16, true}, {fourCC("DXT3"), 0x300, 16, true},
        {fourCC("DXT4"), 0x300, 16, true},  {fourCC("DXT5"), 0x300, 16, true}, {fourCC("ATI1"), 0x300, 16, false},
        {fourCC("ATI2"), 0x300, 16, false},
    };
    // A depth of 0 does not by itself mark a code without an entry: 70 has 0 bits but raster
    // 0x700, while 19 has 0 in both columns.
    const Row numeric[] = {
        {20, 0x600, 24, false}, {21, 0x500, 32, true},  {22, 0x600, 32, false}, {23, 0x200, 16, false},
        {24, 0xA00, 16, false}, {25, 0x100, 16, true},  {26, 0x300, 16, true},  {27, 0, 8, false},
        {28, 0, 8, true},       {29, 0, 16, true},      {30, 0x300, 16, false}, {31, 0, 32, true},
        {32, 0x500, 32, true},  {33, 0, 32, false},     {34, 0, 32, false},     {35, 0, 32, true},
        {36, 0, 64, true},      {40, 0, 16, true},      {41, 0x2000, 8, false}, {50, 0x400, 8, false},
        {51, 0, 16, true},      {52, 0, 8, true},       {62, 0, 32, false},     {63, 0, 32, false},
        {64, 0, 32, false},     {70, 0x700, 0, false},  {73, 0x700, 0, false},  {80, 0x700, 0, false},
        {71, 0x900, 0, false},  {75, 0x900, 0, false},  {77, 0x900, 0, false},  {79, 0x900, 0, false},
        {82, 0x900, 0, false},  {84, 0x900, 0, false},  {81, 0, 16, false},     {110, 0, 64, false},
        {111, 0, 16, false},    {112, 0, 32, false},    {113, 0, 64, true},     {114, 0, 32, false},
        {115, 0, 64, false},    {116, 0, 128, true},    {118, 0, 1, true},
        // Codes between the listed ones have no entry.
        {19, 0, 0, false},      {37, 0, 0, false},      {42, 0, 0, false},      {53, 0, 0, false},
        {72, 0, 0, false},      {74, 0, 0, false},      {83, 0, 0, false},      {117, 0, 0, false},
        {fourCC("DXT0"), 0, 0, false},
    };
    for (const Row& r : fourCCs) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(rasterFormatOf(r.code), r.raster);
        EXPECT_EQ(bitsPerPixelOf(r.code), r.bpp);
        EXPECT_EQ(hasAlphaOf(r.code), r.alpha);
        EXPECT_TRUE(isBlockCompressed(r.code));
    }
    for (const Row& r : numeric) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(rasterFormatOf(r.code), r.raster);
        EXPECT_EQ(bitsPerPixelOf(r.code), r.bpp);
        EXPECT_EQ(hasAlphaOf(r.code), r.alpha);
        EXPECT_FALSE(isBlockCompressed(r.code));
    }
}

TEST(ReviewRw, CubeAndPlatform8LevelCounts)
{
    // Two levels of six faces; level entry i holds size i + 1 filled with i.
    struct Case {
        uint32_t platform;
        uint32_t written;
    };
    // Platform 9 writes all twelve entries, 12 * 4 + 78 = 126 level bytes, 250 in total. Platform
    // 8 writes the first two, 5 + 6 = 11 level bytes, 135 in total, although twelve are held.
    for (const Case& c : {Case{9, 12}, Case{8, 2}}) {
        SCOPED_TRACE(c.platform);
        TxdTexture t = makeNativeTexture(6, "sky", 0x8500, 21, 2, 2, 32, 2, false, false);
        t.platformId = c.platform;
        t.flags |= kTxdFlagCube;
        t.levels.resize(12);
        uint32_t levelBytes = 0;
        for (uint32_t i = 0; i < 12; i++) {
            // Each entry has its own size and fill, so a skipped or swapped entry shows up in the
            // walk below.
            t.levels[i].data.assign(i + 1, uint8_t(i));
            if (i < c.written)
                levelBytes += 4 + i + 1;
        }
        // The 124 bytes are the outer header, the struct header, 88 fixed bytes and the header of
        // an empty extension: 12 + 12 + 88 + 12.
        EXPECT_EQ(nativeTextureSize(&t), 124 + levelBytes);
        MemoryCapture out;
        ASSERT_TRUE(writeNativeTexture(out.get(), &t));
        std::vector<uint8_t> b = out.bytes();
        ASSERT_EQ(b.size(), 124 + levelBytes);
        // Offset 16 is the size field of the struct header, which starts at 12. It counts the
        // levels but not the extension.
        EXPECT_EQ(le32(b, 16), 88 + levelBytes);
        size_t p = 24 + 88;
        for (uint32_t i = 0; i < c.written; i++) {
            ASSERT_EQ(le32(b, p), i + 1) << i;
            EXPECT_EQ(b[p + 4 + i], uint8_t(i)) << i;
            p += 4 + i + 1;
        }
        EXPECT_EQ(le32(b, p), 0x3u); // the extension follows the last written level
    }
}
