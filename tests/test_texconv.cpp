/*
 * Writes small .ytd texture dictionaries with known pixels, converts them to .txd through
 * textureDictionaryEvents and carryOut, and checks the result by parsing the written chunks back
 * into NativeView records. The fixture holds the round trip: a test fills TextureDesc values,
 * adjusts settings before converting, and then compares header fields, level bytes and the log.
 * The format table and the name shortening are tested directly, without files. Damaged
 * dictionaries are checked both through the conversion, where no .txd may appear, and through the
 * planning functions it shares with embedded dictionaries.
 */
#include "app/converters.h"
#include "app/output.h"
#include "common/log.h"
#include "resource/rsc_file.h"
#include "resource/texture_records.h"
#include "rwstream/binstream.h"
#include "settings/settings.h"
#include "texconv/texture_dictionary.h"
#include "texconv/texture_formats.h"
#include "tests/builder/chunk_reader.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"
#include "tests/logged_dir_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint32_t kDxt1 = 0x31545844;

// One native texture of a written .txd, read back through the chunk reader.
struct NativeView {
    uint32_t platform = 0, filter = 0, rasterFormat = 0, d3dFormat = 0;
    uint16_t width = 0, height = 0;
    uint8_t depth = 0, numLevels = 0, rasterType = 0, flags = 0;
    std::string name; // the whole 64-byte name area up to its terminator
    uint32_t structSize = 0;
    std::vector<std::vector<uint8_t>> levels;
    bool hasAnisotropy = false;
    int32_t anisotropy = 0;
};

// The offsets are relative to the payload of the struct chunk: 88 bytes of fixed fields, an
// optional palette, then the levels, each with its own size in front. A texture without a struct
// chunk comes back as a default view, so the caller's checks fail on its values.
NativeView readNative(const RwDocument& doc, const RwChunk& tex)
{
    NativeView v;
    const RwChunk* st = tex.find(0x1);
    if (!st)
        return v;
    size_t p = st->payload;
    v.structSize = st->size;
    v.platform = doc.u32(p);
    v.filter = doc.u32(p + 4);
    // The 64 bytes span the name field and the mask field behind it. Reading both shows an
    // extended name in full, such as the 40 characters in LongNames.
    v.name = doc.text(p + 8, 64);
    v.rasterFormat = doc.u32(p + 72);
    v.d3dFormat = doc.u32(p + 76);
    v.width = doc.u16(p + 80);
    v.height = doc.u16(p + 82);
    v.depth = doc.u8(p + 84);
    v.numLevels = doc.u8(p + 85);
    v.rasterType = doc.u8(p + 86);
    v.flags = doc.u8(p + 87);
    // The palette size depends on the raster format bits: 128 bytes for 0x4000, 1024 bytes for
    // 0x2000, otherwise none. Without this skip the first level's size would be read out of
    // palette bytes.
    size_t at = p + 88 + ((v.rasterFormat & 0x4000) ? 128 : (v.rasterFormat & 0x2000) ? 1024
                                                                                      : 0);
    // An empty level still has its four-byte size field, so the position moves on by 4 even when
    // the size is 0, as for the last DXT1 level.
    for (uint32_t i = 0; i < v.numLevels; i++) {
        uint32_t size = doc.u32(at);
        v.levels.push_back(doc.slice(at + 4, size));
        at += 4 + size;
    }
    // The anisotropy value sits in a chunk of its own inside the texture's extension, so its
    // absence is recorded separately from a value of 0.
    if (const RwChunk* aniso = tex.path({0x3, 0x127})) {
        v.hasAnisotropy = true;
        v.anisotropy = doc.i32(aniso->payload);
    }
    return v;
}

// The pixel bytes the texture builder generates for a texture: byte i = i * 7 + 3.
std::vector<uint8_t> generatedPixels(size_t offset, size_t size)
{
    // The offset counts from the start of the texture's pixel data, so a later level can be
    // compared with its own slice. Since 7 is odd, 256 bytes in a row all differ, and a level
    // taken a few bytes too early or too late is noticed. Byte 36 is 255 and byte 37 wraps round
    // to 6.
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; i++)
        out[i] = uint8_t((offset + i) * 7 + 3);
    return out;
}

// Conversions within one test share the directory and the settings. Writing the same file name
// again replaces the earlier input, and a changed setting stays in force for the next conversion
// until the test changes it back.
class Texconv : public LoggedDirTest {
protected:
    Texconv() : LoggedDirTest("texconv") {}

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string writeYtd(const std::string& name, const std::vector<TextureDesc>& textures)
    {
        RscBuilder b;
        addTextureDictionary(b, textures);
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void. The path is returned even when the write failed.
        EXPECT_TRUE(b.writeFile(path(name)));
        return path(name);
    }

    // Runs the conversion and carries it out; *log is the log text written since the last one.
    void convert(const std::string& in, const std::string& out, std::string* log)
    {
        // The settings are passed at the moment of the call, so a test must change them before
        // converting. Taking the log right afterwards keeps one conversion's warnings out of the
        // next one's checks.
        carryOut(textureDictionaryEvents(in.c_str(), out.c_str(), settings));
        *log = takeLog();
    }

    // Converts and parses the .txd; the native textures in order.
    std::vector<NativeView> convertAndRead(const std::vector<TextureDesc>& textures, std::string* log = nullptr)
    {
        std::string in = writeYtd("in.ytd", textures), out = path("out.txd"), text;
        // Tests call this several times with the same output name. Removing the old .txd first
        // means that the file found afterwards was written by this conversion.
        std::remove(out.c_str());
        convert(in, out, &text);
        EXPECT_TRUE(fileExists(out));
        if (log)
            *log = text;
        RwDocument doc;
        EXPECT_TRUE(loadRwDocument(out, &doc)) << doc.error;
        std::vector<NativeView> views;
        const RwChunk* dict = doc.root(0x16);
        // Without a dictionary chunk the list is empty, which the callers notice through their
        // check of the number of textures.
        if (!dict)
            return views;
        // The dictionary's own struct begins with a 16-bit texture count, which must agree with
        // the number of textures put in, and a second 16-bit value follows it.
        EXPECT_EQ(doc.u16(dict->find(0x1)->payload), textures.size());
        EXPECT_EQ(doc.u16(dict->find(0x1)->payload + 2), 2u);
        for (size_t i = 0; i < dict->count(0x15); i++)
            views.push_back(readNative(doc, *dict->find(0x15, i)));
        // Checked again after the textures were read, so that an error recorded in the document
        // during those reads also fails the test.
        EXPECT_TRUE(doc.error.empty()) << doc.error;
        return views;
    }
};

// The stride counts bytes per pixel row: DXT1 takes half a byte per pixel, so 256 pixels need 128
// bytes and the first level 128 * 256 = 32768. Nine levels lead from 256x256 down to 1x1.
TextureDesc dxt1Big()
{
    TextureDesc t;
    t.name = "road";
    t.width = 256;
    t.height = 256;
    t.stride = 128;
    t.format = kDxt1;
    t.mipLevels = 9;
    return t;
}

} // namespace

TEST(TexconvFormats, EveryRowOfTheTable)
{
    // One expected result per format code. A raster of 0 alone does not mark an unknown code: 81
    // has raster 0 but still 16 bits per pixel, while an unlisted code gives 0, 0 and false.
    struct Row {
        uint32_t code;
        uint32_t raster;
        uint8_t bpp;
        bool alpha;
    };
    const Row fourCCs[] = {
        {fourCC("DXT1"), 0x200, 16, false},
        {fourCC("DXT2"), 0x300, 16, true},
        {fourCC("DXT3"), 0x300, 16, true},
        {fourCC("DXT4"), 0x300, 16, true},
        {fourCC("DXT5"), 0x300, 16, true},
        {fourCC("ATI1"), 0x300, 16, false},
        {fourCC("ATI2"), 0x300, 16, false},
    };
    const Row numeric[] = {
        {20, 0x600, 24, false},
        {21, 0x500, 32, true},
        {22, 0x600, 32, false},
        {23, 0x200, 16, false},
        {24, 0xA00, 16, false},
        {25, 0x100, 16, true},
        {26, 0x300, 16, true},
        {27, 0, 8, false},
        {28, 0, 8, true},
        {29, 0, 16, true},
        {30, 0x300, 16, false},
        {31, 0, 32, true},
        {32, 0x500, 32, true},
        {33, 0, 32, false},
        {34, 0, 32, false},
        {35, 0, 32, true},
        {36, 0, 64, true},
        {40, 0, 16, true},
        {41, 0x2000, 8, false},
        {50, 0x400, 8, false},
        {51, 0, 16, true},
        {52, 0, 8, true},
        {62, 0, 32, false},
        {63, 0, 32, false},
        {64, 0, 32, false},
        {70, 0x700, 0, false},
        {73, 0x700, 0, false},
        {80, 0x700, 0, false},
        {71, 0x900, 0, false},
        {75, 0x900, 0, false},
        {77, 0x900, 0, false},
        {79, 0x900, 0, false},
        {82, 0x900, 0, false},
        {84, 0x900, 0, false},
        {81, 0, 16, false},
        {110, 0, 64, false},
        {111, 0, 16, false},
        {112, 0, 32, false},
        {113, 0, 64, true},
        {114, 0, 32, false},
        {115, 0, 64, false},
        {116, 0, 128, true},
        {118, 0, 1, true},
        // Codes between the listed ones have no entry.
        {19, 0, 0, false},
        {37, 0, 0, false},
        {42, 0, 0, false},
        {53, 0, 0, false},
        {72, 0, 0, false},
        {74, 0, 0, false},
        {83, 0, 0, false},
        {117, 0, 0, false},
        {0, 0, 0, false},
        {fourCC("DXT0"), 0, 0, false},
        {fourCC("DXT6"), 0, 0, false},
    };
    // Exactly the four-character codes of the table are block-compressed.
    auto check = [](const Row& r, bool compressed) {
        // Names the format code in the output, since the loops run the same four checks for each
        // row.
        SCOPED_TRACE(r.code);
        EXPECT_EQ(rasterFormatOf(r.code), r.raster);
        EXPECT_EQ(bitsPerPixelOf(r.code), r.bpp);
        EXPECT_EQ(hasAlphaOf(r.code), r.alpha);
        EXPECT_EQ(isBlockCompressed(r.code), compressed);
    };
    for (const Row& r : fourCCs)
        check(r, true);
    for (const Row& r : numeric)
        check(r, false);
}

// The result tells whether the name was cut. The limit is 31 characters, or 63 with the extended
// flag, which leaves room for the terminator in a field of 32 or 64 bytes. A name of exactly 31
// characters fits and is not reported as cut.
TEST(TexconvNames, ShortenTextureName)
{
    char out[64];
    std::string name40(40, 'k'), name70(70, 'z');
    EXPECT_TRUE(shortenTextureName(name40.c_str(), false, out));
    EXPECT_EQ(std::string(out), std::string(31, 'k'));
    EXPECT_FALSE(shortenTextureName(std::string(31, 'k').c_str(), false, out));
    EXPECT_EQ(std::string(out), std::string(31, 'k'));
    EXPECT_FALSE(shortenTextureName(name40.c_str(), true, out));
    EXPECT_EQ(std::string(out), name40);
    EXPECT_TRUE(shortenTextureName(name70.c_str(), true, out));
    EXPECT_EQ(std::string(out), std::string(63, 'z'));
}

TEST_F(Texconv, Dxt1AllLevels)
{
    std::vector<NativeView> v = convertAndRead({dxt1Big()});
    ASSERT_EQ(v.size(), 1u);
    const NativeView& t = v[0];
    EXPECT_EQ(t.platform, 9u);
    EXPECT_EQ(t.filter, 0x1106u);
    EXPECT_EQ(t.name, "road");
    // The table's raster format 0x200 with 0x8000 added, which appears when more than one level is
    // written. The filter changes along with it: 0x1106 with several levels, 0x1102 with one or
    // none.
    EXPECT_EQ(t.rasterFormat, 0x8200u);
    EXPECT_EQ(t.d3dFormat, kDxt1);
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 256);
    EXPECT_EQ(t.depth, 16);
    EXPECT_EQ(t.rasterType, 4);
    EXPECT_EQ(t.flags, 0x08);
    EXPECT_FALSE(t.hasAnisotropy);
    // Each size is a quarter of the one before in whole numbers, so 2 is followed by 0. The empty
    // last level is still written and counted, which keeps the level count at 9.
    const uint32_t sizes[9] = {32768, 8192, 2048, 512, 128, 32, 8, 2, 0};
    ASSERT_EQ(t.levels.size(), 9u);
    // The levels lie one after another in the source without gaps, so a level's offset is the sum
    // of the sizes before it.
    size_t offset = 0;
    for (int j = 0; j < 9; j++) {
        EXPECT_EQ(t.levels[j], generatedPixels(offset, sizes[j])) << j;
        offset += sizes[j];
    }
}

TEST_F(Texconv, Dxt1BaseLevels)
{
    struct Case {
        int32_t baseLevel;
        uint16_t size;
        uint32_t levels;
        size_t offset;
        uint32_t raster, filter;
    };
    // Base level 2 drops the 256 and 128 pixel levels: 32768 + 8192 = 40960 bytes are skipped and
    // 9 - 2 = 7 levels remain. For the last level the offset is the sum of all nine sizes, 43690,
    // because that level is itself empty.
    const Case cases[] = {
        {2, 64, 7, 40960, 0x8200, 0x1106},
        {8, 1, 1, 43690, 0x200, 0x1102},
        {20, 1, 1, 43690, 0x200, 0x1102}, // past the last level: only the last one stays
        {-1, 1, 1, 43690, 0x200, 0x1102}, // negative counts as past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseLevel);
        settings.iBaseTextureLevel = c.baseLevel;
        std::vector<NativeView> v = convertAndRead({dxt1Big()});
        ASSERT_EQ(v.size(), 1u);
        const NativeView& t = v[0];
        EXPECT_EQ(t.width, c.size);
        EXPECT_EQ(t.height, c.size);
        EXPECT_EQ(t.rasterFormat, c.raster);
        EXPECT_EQ(t.filter, c.filter);
        ASSERT_EQ(t.levels.size(), c.levels);
        size_t offset = c.offset;
        for (uint32_t j = 0; j < c.levels; j++) {
            // 9 - levels + j is the level's number in the source, and each step divides the size
            // by four. With 7 levels and j = 0 it is source level 2: 32768 >> 4 = 2048 bytes.
            uint32_t size = (256u * 128u) >> (2 * (9 - c.levels + j));
            EXPECT_EQ(t.levels[j], generatedPixels(offset, size)) << j;
            offset += size;
        }
    }
}

TEST_F(Texconv, A8R8G8B8SingleLevelAndAnisotropy)
{
    TextureDesc t;
    t.name = "glass";
    t.width = 64;
    t.height = 64;
    t.stride = 256;
    t.format = 21;
    t.mipLevels = 1;
    // The copy has the same size and pixel pattern and differs only in name, so both textures must
    // give the same header and the same bytes.
    TextureDesc u = t;
    u.name = "glass2";
    settings.iAnisotropyLevel = 4;
    std::vector<NativeView> v = convertAndRead({t, u});
    ASSERT_EQ(v.size(), 2u);
    for (const NativeView& n : v) {
        EXPECT_EQ(n.rasterFormat, 0x500u);
        EXPECT_EQ(n.filter, 0x1102u);
        EXPECT_EQ(n.depth, 32);
        // The flags hold 0x01 for a format with alpha; the compressed DXT1 texture without alpha
        // has 0x08 instead.
        EXPECT_EQ(n.flags, 0x01);
        ASSERT_EQ(n.levels.size(), 1u);
        // A stride of 64 * 4 = 256 bytes times 64 rows gives 16384.
        EXPECT_EQ(n.levels[0].size(), 16384u);
        EXPECT_TRUE(n.hasAnisotropy);
        EXPECT_EQ(n.anisotropy, 4);
    }
    EXPECT_EQ(v[1].name, "glass2");
    EXPECT_EQ(v[1].levels[0], generatedPixels(0, 16384)); // each texture's pixels are its own block
}

TEST_F(Texconv, LongNames)
{
    std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    TextureDesc t;
    t.name = name40;
    std::string log;
    std::vector<NativeView> v = convertAndRead({t}, &log);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, name40.substr(0, 31));
    // The warning quotes the full old name and the cut one, here the alphabet followed by 01234,
    // so that a user can match the renamed texture.
    EXPECT_NE(log.find("  WARNING: Texture \"" + name40 + "\" has too long name. Renamed to \"" + name40.substr(0, 31) +
                       "\""),
              std::string::npos)
        << log;

    settings.iBaseTextureLevel = 1; // the base-level variant cuts silently
    v = convertAndRead({t}, &log);
    EXPECT_EQ(v[0].name, name40.substr(0, 31));
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;

    // Puts the base level back as well; otherwise the conversion below would still run with base
    // level 1 from the step before.
    settings = defaultSettings();
    settings.bExtendTextureName = true;
    v = convertAndRead({t}, &log);
    EXPECT_EQ(v[0].name, name40); // runs on into the mask area
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
}

TEST_F(Texconv, NoMipLevels)
{
    TextureDesc t;
    t.width = 32;
    t.height = 16;
    t.stride = 64;
    t.mipLevels = 0;
    // With no levels there is nothing to skip, so base level 3 must give the same result as 0: the
    // width and height stay at 32x16 and the struct ends right after its 88 fixed bytes.
    for (int32_t base : {0, 3}) {
        SCOPED_TRACE(base);
        settings.iBaseTextureLevel = base;
        std::vector<NativeView> v = convertAndRead({t});
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].numLevels, 0);
        EXPECT_EQ(v[0].rasterFormat, 0x200u);
        EXPECT_EQ(v[0].filter, 0x1102u);
        EXPECT_EQ(v[0].width, 32);
        EXPECT_EQ(v[0].height, 16);
        EXPECT_EQ(v[0].structSize, 88u);
    }
}

TEST_F(Texconv, PaletteFormatGetsZeroPalette)
{
    TextureDesc t;
    t.format = 41;
    t.width = 8;
    t.height = 8;
    t.stride = 8;
    t.mipLevels = 1;
    // Uses convert and the chunk reader directly, because NativeView skips the palette and its
    // bytes are what matters here.
    std::string in = writeYtd("p8.ytd", {t}), out = path("p8.txd"), log;
    convert(in, out, &log);
    RwDocument doc;
    ASSERT_TRUE(loadRwDocument(out, &doc)) << doc.error;
    const RwChunk* st = doc.root(0x16)->path({0x15, 0x1});
    ASSERT_NE(st, nullptr);
    // Fixed fields, 256 palette entries of four bytes, the level's size field, and 8 * 8 pixels of
    // one byte.
    EXPECT_EQ(st->size, 88u + 1024u + 4u + 64u);
    EXPECT_EQ(doc.u32(st->payload + 72), 0x2000u);
    EXPECT_EQ(doc.slice(st->payload + 88, 1024), std::vector<uint8_t>(1024, 0));
    EXPECT_EQ(doc.u32(st->payload + 88 + 1024), 64u);
}

// A dictionary without textures is still converted: convertAndRead expects the .txd to exist. A
// null name pointer is accepted too and becomes an empty name, unlike a name that lacks its
// terminator, which refuses the dictionary.
TEST_F(Texconv, EmptyDictionaryAndNullName)
{
    std::vector<NativeView> v = convertAndRead({});
    EXPECT_TRUE(v.empty());
    TextureDesc t;
    t.nullName = true;
    v = convertAndRead({t});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, "");
}

// Three bytes are too short to hold any record, so the input is reported by its path in the log
// and no empty .txd is left behind.
TEST_F(Texconv, NoRootRecordWritesNothing)
{
    std::string in = path("short.ytd"), out = path("short.txd"), log;
    ASSERT_TRUE(writeTextFile(in, "RSC"));
    convert(in, out, &log);
    EXPECT_FALSE(fileExists(out));
    EXPECT_NE(log.find("  WARNING: \"" + in + "\""), std::string::npos) << log;
}

TEST_F(Texconv, UnwritableOutput)
{
    std::string in = writeYtd("in.ytd", {TextureDesc()}), out = path("missing_dir/out.txd"), log;
    // The error count is a running total, so it is compared with its value just before the
    // conversion. Exactly one error may be reported for the output that cannot be opened.
    uint32_t boxes = reportedErrorCount();
    convert(in, out, &log);
    EXPECT_FALSE(fileExists(out));
    EXPECT_EQ(reportedErrorCount(), boxes + 1);
    EXPECT_EQ(std::string(lastReportedError()), "Error opening the file " + out);
}

// A .txd that the disk cannot take (the file size cap) fails with one "Write error on stream", and the .txd of an
// earlier run stays as it was until a write succeeds.
TEST_F(Texconv, FailedWriteKeepsThePreviousFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "the file size cap is a POSIX resource limit";
#else
    TextureDesc large;
    large.width = large.height = 256;
    large.stride = 128;
    // Both sizes must exceed the cap of 128 bytes. Even a texture without levels does: its 88
    // fixed bytes, 4 bytes of dictionary struct and four 12-byte chunk headers make 140.
    for (const TextureDesc& t : {TextureDesc(), large}) {
        SCOPED_TRACE(t.width);
        std::string in = writeYtd("in.ytd", {t}), log;
        ASSERT_TRUE(writeTextFile(path("in.txd"), "old"));
        uint32_t boxes = reportedErrorCount();
        {
            ScopedFileSizeLimit cap(128);
            convert(in, path("in.txd"), &log);
        }
        EXPECT_EQ(reportedErrorCount(), boxes + 1);
        EXPECT_STREQ(lastReportedError(), "Write error on stream");
        EXPECT_EQ(readFileText(path("in.txd")), "old");
        convert(in, path("in.txd"), &log);
        // The count has not moved since the failed write, so the repeated conversion reported no
        // error, and the parsed file shows that it replaced the old text.
        EXPECT_EQ(reportedErrorCount(), boxes + 1) << log;
        RwDocument doc;
        EXPECT_TRUE(loadRwDocument(path("in.txd"), &doc)) << doc.error;
    }
#endif
}

namespace {

// A dictionary whose texture 1 is damaged in the given way (texture 0 is always fine).
enum Damage { kNullElement,
              kUnterminatedName,
              kPixelsPastBlock,
              kNullPixels,
              kLevelsPastBlockEnd };

// The order of allocations matters, because two kinds of damage depend on data ending exactly at
// the padded end of a block. The dictionary record is reserved first and gets its pointers once
// both textures exist.
void buildDamaged(RscBuilder& b, Damage damage)
{
    RscBuilder::Loc dict = b.alloc(RscBuilder::System, 0x40);
    TextureDesc good;
    RscBuilder::Loc t0 = addTexture(b, good);
    TextureDesc bad;
    bad.name = "bad";
    // Stays unset for kNullElement, so the second entry of the texture list points to no record.
    RscBuilder::Loc t1;
    switch (damage) {
    case kNullElement:
        break;
    case kUnterminatedName:
        // Leaves the name pointer empty for now; it is set at the end of the function, once
        // nothing else will be added to the system block.
        bad.nullName = true;
        t1 = addTexture(b, bad);
        break;
    case kPixelsPastBlock:
        // The record claims 8192 * 4096 bytes for its first level, while only 16 are stored.
        bad.width = bad.height = 4096;
        bad.stride = 8192;
        bad.pixels = std::vector<uint8_t>(16, 1);
        t1 = addTexture(b, bad);
        break;
    case kNullPixels:
        bad.nullPixels = true;
        t1 = addTexture(b, bad);
        break;
    case kLevelsPastBlockEnd: {
        // 8192 pixel bytes end exactly at the padded end of the graphics block; the level claims one more.
        uint32_t used = b.blockSize(RscBuilder::Graphics);
        // Blocks are padded to multiples of 8192. With 100 bytes used, the end is 16384; a filler
        // of 8092 bytes then puts the pixels at 8192 to 16383. The sum relies on the texture
        // record, added with null pixels, taking no graphics bytes itself.
        uint32_t padded = (used + 8192 + 8191) / 8192 * 8192;
        bad.height = 1;
        bad.stride = 8193;
        bad.mipLevels = 1;
        bad.nullPixels = true;
        t1 = addTexture(b, bad);
        std::vector<uint8_t> pixels(8192, 5);
        // An alignment of 1, here and for the pixels, keeps the builder from inserting bytes that
        // would move the pixels off the block's end.
        b.alloc(RscBuilder::Graphics, padded - 8192 - used, 1);
        b.putPointer(t1, kTexturePixelData, b.addBytes(RscBuilder::Graphics, pixels.data(), pixels.size(), 1));
        break;
    }
    }
    b.putPointerList(dict, kTexDictTextures, {t0, t1});
    if (damage == kUnterminatedName) {
        // Fill the system block to its padded end with a name that never terminates.
        uint32_t used = b.blockSize(RscBuilder::System);
        // The added 1 guarantees at least one character. With 100 bytes used, the text takes 8092
        // bytes up to 8192; with exactly 8192 used, it fills another whole 8192. No padding zero
        // is left that could end the name.
        uint32_t padded = (used + 1 + 8191) / 8192 * 8192;
        std::vector<uint8_t> text(padded - used, 'x');
        RscBuilder::Loc name = b.addBytes(RscBuilder::System, text.data(), text.size(), 1);
        b.putPointer(t1, kTextureName, name);
    }
}

} // namespace

TEST_F(Texconv, DamagedTexturesRefuseTheDictionary)
{
    struct Case {
        Damage damage;
        const char* reason;
    };
    const Case cases[] = {
        {kNullElement, "is missing or its record lies outside its block"},
        {kUnterminatedName, "has a name without a terminator inside its block"},
        {kPixelsPastBlock, "has pixel data reaching past its block"},
        {kNullPixels, "has pixel data reaching past its block"},
        {kLevelsPastBlockEnd, "has pixel data reaching past its block"},
    };
    // One damaged texture refuses the whole dictionary, even though texture 0 is intact, and the
    // message gives the index of the damaged one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        RscBuilder b;
        buildDamaged(b, c.damage);
        std::string in = path("bad.ytd"), out = path("bad.txd"), log;
        ASSERT_TRUE(b.writeFile(in));
        convert(in, out, &log);
        EXPECT_FALSE(fileExists(out));
        EXPECT_NE(log.find(std::string("  WARNING: Texture 1 of \"") + in + "\" " + c.reason + ". No .txd written."),
                  std::string::npos)
            << log;

        // The same validate step serves embedded dictionaries: refused with the damaged texture's index, the plan
        // left empty.
        RscFile file = loadResource(in.c_str());
        RscRef root = rscRoot(file);
        TexturePlan plan;
        EXPECT_FALSE(planTextureDictionaryChecked(file, root, in.c_str(), &plan, released));
        EXPECT_TRUE(plan.textures.empty());
        // Starts at a value that is not a valid index here, so the 1 checked below must have been
        // written by the call.
        uint32_t index = 9;
        TextureDamage damage = kTextureIntact;
        EXPECT_FALSE(planTextureDictionary(file, root, &plan, &index, &damage));
        EXPECT_EQ(index, 1u);
        EXPECT_TRUE(plan.textures.empty());
    }
}

// The counterpart of the refused case: the same file is loaded, and one byte less of claimed pixel
// data makes it valid. This fixes the limit at exactly the block's end.
TEST_F(Texconv, LevelsEndingAtBlockEndAreAccepted)
{
    RscBuilder b;
    buildDamaged(b, kLevelsPastBlockEnd);
    std::string in = path("edge.ytd");
    ASSERT_TRUE(b.writeFile(in));
    RscFile file = loadResource(in.c_str());
    RscRef root = rscRoot(file);
    RscRef tex1 = rscListElement(file, textureDictionaryTextures(file, root), 1);
    ASSERT_TRUE(tex1.present);
    // With a stride of 8192 instead of 8193, texture 1 ends exactly at the end of its block.
    file.systemData()[tex1.pos + kTextureStride] = 0x00;
    file.systemData()[tex1.pos + kTextureStride + 1] = 0x20;
    TexturePlan plan;
    ASSERT_TRUE(planTextureDictionaryChecked(file, root, in.c_str(), &plan, released));
    TxdDictionary dict;
    ASSERT_TRUE(buildTextureDictionaryBySettings(file, plan, settings, &dict, released));
    ASSERT_EQ(dict.textures.size(), 2u);
    ASSERT_EQ(dict.textures[1].numLevels, 1);
    ASSERT_EQ(dict.textures[1].levels[0].data.size(), 8192u);
    // The last byte of the level is the last byte of the block, and 5 is the value buildDamaged
    // filled the pixels with.
    EXPECT_EQ(dict.textures[1].levels[0].data[8191], 5);
}

TEST_F(Texconv, DictionaryWhoseTextureListIsCutByItsBlockIsRefused)
{
    // An embedded dictionary record placed at the end of the system block: its list header (items slot and
    // count, 10 bytes) runs 2 bytes past the block. That is damage, not an empty dictionary.
    std::string in = writeYtd("in.ytd", {TextureDesc()});
    RscFile file = loadResource(in.c_str());
    ASSERT_TRUE(hasRootRecord(file));
    // The reference is made by hand from a position, the end of its block and a presence flag.
    // Only 8 of the 10 header bytes lie before that end.
    RscRef cut{file.systemSize() - kTexDictTextures - 8, file.systemSize(), true};
    TexturePlan plan;
    EXPECT_FALSE(planTextureDictionaryChecked(file, cut, in.c_str(), &plan, released));
    EXPECT_TRUE(plan.textures.empty());
    std::string log = takeLog();
    EXPECT_NE(log.find("  WARNING: The texture list of \"" + in + "\" lies past its block. No .txd written."),
              std::string::npos)
        << log;

    // A header that just fits is read: zero bytes there make an empty dictionary.
    RscRef fits{file.systemSize() - kTexDictTextures - 10, file.systemSize(), true};
    ASSERT_TRUE(planTextureDictionaryChecked(file, fits, in.c_str(), &plan, released));
    EXPECT_TRUE(plan.textures.empty());
    TxdDictionary dict;
    // An empty plan builds successfully into an empty dictionary. The refused case above also
    // leaves the plan empty, so callers must go by the returned value and not by the number of
    // textures.
    EXPECT_TRUE(buildTextureDictionaryBySettings(file, plan, settings, &dict, released));
    EXPECT_TRUE(dict.textures.empty());
}
