// The report: the reader of the converter's outputs on files the writers emit and on damaged ones, the texture
// decoders, the rasteriser, the page's escaping and velouran-report on a converted folder.
#include "collision/col3_writer.h"
#include "report/batch_report.h"
#include "report/folder_report.h"
#include "report/png_file.h"
#include "report/raster.h"
#include "report/rw_read.h"
#include "report/texture_decode.h"
#include "rwstream/clump.h"
#include "rwstream/texture.h"
#include "tests/builder/bc7_test_encoder.h"
#include "tests/builder/rsc_builder.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"

#include <gtest/gtest.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cmath>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <atomic>
#include <limits>
#include <map>
#include <set>
#include <thread>

namespace {

// texture() treats these two codes as compressed formats. A format such as 21 takes its
// uncompressed settings instead.
constexpr uint32_t kDxt1Code = 0x31545844;
constexpr uint32_t kDxt5Code = 0x35545844;

// Makes a texture whose levels are filled with 0x5A, for tests that look at sizes, names and
// structure rather than colours. The caller works out bytesPerLevel0 from the format, and nothing
// here checks it against width and height.
TxdTexture texture(const char* name, uint32_t format, uint16_t width, uint16_t height, uint8_t levels,
                   uint32_t bytesPerLevel0)
{
    bool compressed = format == kDxt1Code || format == kDxt5Code;
    TxdTexture t = makeNativeTexture(kFilterLinear, name, compressed ? 0x200 : 0x500, format, width, height,
                                     compressed ? 16 : 32, levels, false, compressed);
    uint32_t bytes = bytesPerLevel0;
    // Each level holds a quarter of the bytes of the one before, down to a floor of 8, which is
    // one DXT1 block. A 64 x 32 DXT1 texture starts at 1024 bytes, so its next levels get 256 and
    // 64; an 8 x 8 one goes from 32 to 8.
    for (TxdMipLevel& level : t.levels) {
        level.data.assign(bytes, 0x5A);
        bytes = bytes / 4 > 8 ? bytes / 4 : 8;
    }
    return t;
}

// Serialises the textures with the converter's own writer, so the reader is tested on real output.
// A failed write is recorded as a test failure, yet the bytes collected so far are still returned
// and the test goes on.
std::vector<uint8_t> dictionaryBytes(std::vector<TxdTexture> textures)
{
    TxdDictionary dict;
    dict.textures = std::move(textures);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeToBytes([&](BinStream* s) { return writeTextureDictionary(s, &dict); }, &bytes));
    return bytes;
}

// A clump of one atomic whose geometry is one triangle (or two, side by side) with UVs and one material.
DffClump triangleClump(const char* textureName, const std::vector<float>& positions, uint8_t red = 200)
{
    // The positions must come in whole triangles of nine floats, because vertices are not shared.
    // Nine floats give nv = 3 and one triangle; eighteen give nv = 6 and two.
    int32_t nv = int32_t(positions.size() / 3);
    DffClump clump = makeClump(1, 1, 1);
    DffGeometry& g = clump.geometries[0];
    g = makeGeometry(nv / 3, nv, kGeometryPositions | kGeometryTextured, 0, 0, 0, 0, 1);
    g.morphTargets[0].vertices = positions;
    // The UVs depend on the vertex number alone: vertices 0, 1 and 2 get (0, 0), (0.5, 1) and (1,
    // 0). ReadsBackWhatTheWritersEmit compares against exactly these values, so the formula and
    // that test have to change together.
    for (int32_t i = 0; i < nv; i++) {
        g.texCoords[0][2 * size_t(i)] = float(i % 3) * 0.5f;
        g.texCoords[0][2 * size_t(i) + 1] = float(i % 2);
    }
    // DffTriangle lists its second corner first, then the first corner, the material and the third
    // corner. Triangle 0 is therefore written as {1, 0, 0, 2} and reads back as a = 0, b = 1, c =
    // 2; putting the values in plain a, b, c order would flip the winding.
    for (int32_t t = 0; t < nv / 3; t++)
        g.triangles[size_t(t)] = DffTriangle{uint16_t(3 * t + 1), uint16_t(3 * t), 0, uint16_t(3 * t + 2)};
    DffMaterial m;
    m.colour[0] = red, m.colour[1] = 100, m.colour[2] = 50, m.colour[3] = 255;
    // With a null name the material keeps its untextured default and shows just its colour.
    if (textureName) {
        m.isTextured = 1;
        m.texture = makeTexture(textureName);
    }
    // The material list and the index list run in step, one index for each material. In this
    // format -1 marks a material stored in full, as opposed to one that repeats an earlier entry.
    g.materials.materials.push_back(m);
    g.materials.indices.push_back(-1);
    // An offset other than zero lets the read-back test tell a frame position that was really
    // parsed from one left at its default.
    clump.frames[0].position[0] = 10.0f;
    return clump;
}

// The clump counterpart of dictionaryBytes(): it takes the clump as it stands, so a test can
// damage a field first and still get a file with correct chunk sizes around the bad value.
std::vector<uint8_t> clumpBytes(const DffClump& clump)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeToBytes([&](BinStream* s) { return writeClump(s, &clump); }, &bytes));
    return bytes;
}

// A small model of five vertices and three faces, with or without the optional face group section.
// Both variants must read back with the same vertices and faces, which shows that the reader finds
// its way past the groups.
ColModel collisionModel(bool groups)
{
    ColModel m;
    clearColModel(&m);
    setColModelName(&m, "box");
    // These are the stored 16-bit integers, which the reader returns unscaled. The -128 checks
    // that the sign survives.
    m.vertices = {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {0, 0, 384}, {-128, 64, 32}};
    // A face is three vertex indices, then its material, then one more value. The second face
    // reads back with c = 3 and material 12. Index 4 is the highest that five vertices allow.
    m.faces = {{0, 1, 2, 7, 0}, {0, 2, 3, 12, 1}, {4, 1, 3, 7, 2}};
    if (groups) {
        // The flag and the group entry are set together, so that the header and the data that
        // follows agree.
        m.flags |= kColFlagHasFaceGroups;
        m.faceGroups.push_back(ColFaceGroup{{0, 0, 0}, {2, 2, 3}, 0, 2});
    }
    m.boundsMax[0] = 2.0f;
    return m;
}

// The encoder's result is not checked here; a bad encoding shows up when the caller parses the
// bytes.
std::vector<uint8_t> collisionBytes(const ColModel& m)
{
    std::vector<uint8_t> bytes;
    encodeCol3File(m, &bytes);
    return bytes;
}

// What a test needs from one <img> tag. The alt text is kept as it stands in the page, still
// escaped, so it has to be compared with escaped text.
struct PageImage {
    std::string file;
    uint32_t width = 0, height = 0;
    std::string alt;
};

// The value of the attribute `name="..."` at or after from within the tag ending at end; empty when missing.
std::string attribute(const std::string& page, size_t from, size_t end, const std::string& name)
{
    // The leading space keeps a longer attribute name that merely ends in the wanted one from
    // matching, as "data-width" would for "width".
    size_t at = page.find(" " + name + "=\"", from);
    // A match past the tag's end belongs to a later tag, so it counts as missing here.
    if (at == std::string::npos || at > end)
        return "";
    at += name.size() + 3;
    size_t close = page.find('"', at);
    return close == std::string::npos ? "" : page.substr(at, close - at);
}

// Every <img> tag of the page, in order.
std::vector<PageImage> pageImages(const std::string& page)
{
    std::vector<PageImage> images;
    for (size_t at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1)) {
        // The first '>' closes the tag only because the page escapes that character inside
        // attribute values. A raw '>' in an alt text would cut the tag short, and the attributes
        // after it would come back empty.
        size_t end = page.find('>', at);
        PageImage image;
        image.file = attribute(page, at, end, "src");
        // A missing attribute comes back as an empty string, which strtoul turns into 0, so the
        // test's size comparison fails without a crash here.
        image.width = uint32_t(std::strtoul(attribute(page, at, end, "width").c_str(), nullptr, 10));
        image.height = uint32_t(std::strtoul(attribute(page, at, end, "height").c_str(), nullptr, 10));
        image.alt = attribute(page, at, end, "alt");
        images.push_back(image);
    }
    return images;
}

// The image name the program gives picture n: img-00001.png for the first.
std::string numberedName(int n)
{
    // The number is padded to five digits, so 12 gives img-00012.png and names sort in picture
    // order up to 99999.
    char name[32];
    std::snprintf(name, sizeof name, "img-%05d.png", n);
    return name;
}

} // namespace

TEST(ReportReader, ReadsBackWhatTheWritersEmit)
{
    // The level sizes follow from the formats: DXT1 takes half a byte per texel, so 64 x 32 needs
    // 1024 bytes, and format 21 takes four, so 8 x 8 needs 256.
    std::vector<uint8_t> txd =
        dictionaryBytes({texture("Wall_A", kDxt1Code, 64, 32, 3, 64 * 32 / 2), texture("sign", 21, 8, 8, 1, 256)});
    ReadDictionary dict;
    std::string reason;
    // The checks that later lines depend on are ASSERTs, which end the test at once. Indexing
    // textures[0] after a failed parse would read past an empty list.
    ASSERT_TRUE(parseTextureDictionary(txd.data(), txd.size(), &dict, &reason)) << reason;
    ASSERT_EQ(dict.textures.size(), 2u);
    EXPECT_EQ(dict.deviceId, kTxdDeviceId);
    const ReadTexture& wall = dict.textures[0];
    EXPECT_EQ(wall.name, "Wall_A");
    EXPECT_EQ(wall.d3dFormat, kDxt1Code);
    EXPECT_EQ(wall.width, 64);
    EXPECT_EQ(wall.height, 32);
    EXPECT_EQ(wall.numLevels, 3);
    ASSERT_EQ(wall.levels.size(), 3u);
    EXPECT_EQ(wall.levels[0].size(), 1024u);
    // A quarter of level 0: 1024 / 4 = 256, the size texture() gave it.
    EXPECT_EQ(wall.levels[1].size(), 256u);
    EXPECT_TRUE(validateTexture(wall, &reason)) << reason;
    EXPECT_EQ(dict.textures[1].name, "sign");
    EXPECT_EQ(dict.textures[1].d3dFormat, 21u);

    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 2, 0};
    std::vector<uint8_t> dff = clumpBytes(triangleClump("Wall_A", positions));
    ReadClump clump;
    ASSERT_TRUE(parseClump(dff.data(), dff.size(), &clump, &reason)) << reason;
    // Parsing and validating are separate steps: parseClump() reads the structure, and
    // validateClump() judges the result. The damaged-file test runs the two in the same order.
    ASSERT_TRUE(validateClump(clump, &reason)) << reason;
    ASSERT_EQ(clump.frames.size(), 1u);
    EXPECT_EQ(clump.frames[0].position[0], 10.0f);
    ASSERT_EQ(clump.atomics.size(), 1u);
    ASSERT_EQ(clump.geometries.size(), 1u);
    const ReadGeometry& g = clump.geometries[0];
    EXPECT_EQ(g.positions, positions);
    // The UVs triangleClump() computes for vertices 0, 1 and 2, as u, v pairs.
    EXPECT_EQ(g.uvs, (std::vector<float>{0, 0, 0.5f, 1, 1, 0}));
    ASSERT_EQ(g.triangles.size(), 1u);
    EXPECT_EQ(g.triangles[0].a, 0);
    EXPECT_EQ(g.triangles[0].b, 1);
    EXPECT_EQ(g.triangles[0].c, 2);
    ASSERT_EQ(g.materials.size(), 1u);
    EXPECT_TRUE(g.materials[0].textured);
    EXPECT_EQ(g.materials[0].textureName, "Wall_A");
    EXPECT_EQ(g.materials[0].colour[0], 200);

    // The same expectations hold with and without face groups, so a reader that misplaced its
    // offsets when the extra section is present would fail the second round.
    for (bool groups : {false, true}) {
        std::vector<uint8_t> col = collisionBytes(collisionModel(groups));
        ReadCollision collision;
        ASSERT_TRUE(parseCollision(col.data(), col.size(), &collision, &reason)) << reason;
        ASSERT_TRUE(validateCollision(collision, &reason)) << reason;
        ASSERT_EQ(collision.models.size(), 1u);
        const ReadColModel& m = collision.models[0];
        EXPECT_EQ(m.name, "box");
        EXPECT_EQ(m.boundsMax[0], 2.0f);
        EXPECT_EQ(m.vertices, (std::vector<int16_t>{0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0, 384, -128, 64, 32}));
        ASSERT_EQ(m.faces.size(), 3u);
        EXPECT_EQ(m.faces[1].c, 3);
        EXPECT_EQ(m.faces[1].material, 12);
        EXPECT_EQ(m.faces[2].a, 4);
    }
}

TEST(ReportReader, RefusesDamagedFilesWithAReason)
{
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 2, 0};
    std::vector<uint8_t> txd = dictionaryBytes({texture("a", kDxt1Code, 8, 8, 2, 32)});
    std::vector<uint8_t> dff = clumpBytes(triangleClump("a", positions));
    std::vector<uint8_t> col = collisionBytes(collisionModel(true));
    using Parse = std::function<bool(const std::vector<uint8_t>&, std::string*)>;
    // Each of these parsers starts from an empty result, so nothing carries over from one damaged
    // file to the next.
    Parse parseTxd = [](const std::vector<uint8_t>& b, std::string* r) {
        ReadDictionary d;
        return parseTextureDictionary(b.data(), b.size(), &d, r);
    };
    Parse parseDff = [](const std::vector<uint8_t>& b, std::string* r) {
        ReadClump c;
        // The && stops at the first step that fails, so the reason comes from that step: a file
        // that does not parse is never validated.
        return parseClump(b.data(), b.size(), &c, r) && validateClump(c, r);
    };
    Parse parseCol = [](const std::vector<uint8_t>& b, std::string* r) {
        ReadCollision c;
        return parseCollision(b.data(), b.size(), &c, r) && validateCollision(c, r);
    };
    // Every cut of every file is refused with a reason (the reader works on a copy of exactly the kept bytes, so
    // the sanitizers see any read past them).
    for (auto [bytes, parse] : {std::pair<std::vector<uint8_t>, Parse>{txd, parseTxd}, {dff, parseDff},
                                {col, parseCol}}) {
        // The cuts run from 0, an empty file, to one byte short of the whole. The full file is
        // left out because it would be accepted.
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
            std::string reason;
            EXPECT_FALSE(parse(part, &reason)) << "cut at " << cut;
            EXPECT_FALSE(reason.empty()) << "cut at " << cut;
        }
    }

    // One kind of damage: make builds the bytes, parse must refuse them, and reasonPart must occur
    // in the reason. Checking the text shows that the file was refused for this damage and not for
    // some accident of building it.
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        Parse parse;
        const char* reasonPart;
    };
    // The builders capture positions by reference and run in the loop below, while it is still
    // alive. Each one spoils a single value of a file that is otherwise valid.
    const Case cases[] = {
        {"triangle corner past the vertices",
         [&] {
             DffClump c = triangleClump("a", positions);
             // The triangle has vertices 0 to 2, so 3 is the first index past the end and catches
             // an off-by-one check.
             c.geometries[0].triangles[0].c = 3;
             return clumpBytes(c);
         },
         parseDff, "names a vertex"},
        {"triangle material past the list",
         [&] {
             DffClump c = triangleClump("a", positions);
             // With one material in the list only index 0 exists; the reason then reads "has
             // material 1 of 1".
             c.geometries[0].triangles[0].materialIndex = 1;
             return clumpBytes(c);
         },
         parseDff, "has material 1 of 1"},
        {"atomic naming a missing geometry",
         [&] {
             DffClump c = triangleClump("a", positions);
             // The clump holds one geometry, so index 4 names nothing.
             c.atomics[0].geometryIndex = 4;
             return clumpBytes(c);
         },
         parseDff, "do not exist"},
        {"frame whose parent follows it",
         [&] {
             DffClump c = triangleClump("a", positions);
             // Frame 0 becomes its own parent. A parent has to come strictly before its child,
             // which is what rules out loops when the frames are walked.
             c.frames[0].parent = 0;
             return clumpBytes(c);
         },
         parseDff, "does not come before it"},
        {"huge vertex count",
         [&] {
             DffClump c = triangleClump("a", positions);
             std::vector<uint8_t> b = clumpBytes(c);
             // The vertex count of the geometry struct: after the clump's header and struct, the frame list, the
             // geometry list's header and struct, the geometry's and its struct's headers, format and triangles.
             size_t at = 12 + 24 + frameListSize(c.frames) + 28 + 24 + 8;
             // The offset is built from 12-byte chunk headers and the fields between them. Reading
             // the count of 3 back first shows that it still points at the vertex count, should
             // the writer's layout ever change.
             EXPECT_EQ(readLe32(b, at), 3u);
             // The count is little-endian, so this byte is its highest: 3 becomes 0x7F000003, over
             // two billion vertices. The reader has to refuse it from the count itself, before it
             // sizes a buffer by it.
             b[at + 3] = 0x7F;
             return b;
         },
         parseDff, "geometry counts out of range"},
        {"collision face past the vertices",
         [&] {
             ColModel m = collisionModel(false);
             // The model has five vertices, 0 to 4, and the reason names that number.
             m.faces[0].b = 9;
             return collisionBytes(m);
         },
         parseCol, "names a vertex past its 5"},
        {"collision of a wrong magic",
         [&] {
             std::vector<uint8_t> b = collisionBytes(collisionModel(false));
             // The fourth byte of the magic turns COL3 into COL2.
             b[3] = '2';
             return b;
         },
         parseCol, "no COL3 model"},
        {"texture count past the chunks",
         [&] {
             std::vector<uint8_t> b = dictionaryBytes({texture("a", kDxt1Code, 8, 8, 1, 32)});
             // The count follows two 12-byte headers, the dictionary's and its struct's, so it
             // starts at byte 24. The file then claims two textures but holds one, and the reader
             // runs out of chunks looking for the second.
             b[24] = 2;
             return b;
         },
         parseTxd, "texture 2 of 2"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.make();
        std::string reason;
        EXPECT_FALSE(c.parse(bytes, &reason)) << c.what;
        // The actual reason is printed as well, so a change of wording can be told from a refusal
        // for the wrong cause.
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.what << ": " << reason;
    }
}

TEST(ReportDecode, DecodesDxtAndUncompressedLevels)
{
    // One texture is reused through the whole test: each step sets the size, format and bytes that
    // differ and leaves the rest as the step before had them.
    ReadTexture t;
    t.platformId = 9;
    t.width = t.height = 4;
    t.numLevels = 1;
    // DXT1: colour 0 pure red, colour 1 pure blue, texel i takes code i % 4 (0: red, 1: blue, 2: 2/3 red).
    t.d3dFormat = kDxt1Code;
    // The two colours are little-endian 5:6:5 values, 0xF800 and 0x001F. Each 0xE4 is one row,
    // read from the low bits up: binary 11 10 01 00 gives the codes 0, 1, 2, 3. Since the first
    // colour is the larger number, the block uses the mode with two blended colours, which makes
    // code 2 mostly red.
    t.levels = {{0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}};
    DecodedImage image;
    std::string reason;
    ASSERT_TRUE(decodeTextureLevel(t, 0, &image, &reason)) << reason;
    ASSERT_EQ(image.rgba.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(image.rgba.begin(), image.rgba.begin() + 8),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    EXPECT_GT(image.rgba[8], image.rgba[10]); // code 2 leans to red

    // DXT5: alpha endpoints 255 and 0 with every alpha index 1 gives alpha 0 over a white colour block.
    t.d3dFormat = kDxt5Code;
    // The six bytes after the endpoints hold sixteen 3-bit indices. 0x49, 0x92, 0x24 read as the
    // little-endian number 0x249249, which is 001 eight times over, so each texel picks the second
    // endpoint, alpha 0.
    t.levels = {{0xFF, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}};
    ASSERT_TRUE(decodeTextureLevel(t, 0, &image, &reason)) << reason;
    EXPECT_EQ(image.rgba[0], 255);
    EXPECT_EQ(image.rgba[3], 0);
    // Byte 63 is the alpha of the last texel, so the second half of the index bits is checked too.
    EXPECT_EQ(image.rgba[63], 0);

    // A8R8G8B8 is stored B, G, R, A; R5G6B5 widens its channels.
    t.width = 2, t.height = 1;
    t.d3dFormat = 21;
    // The values within a texel all differ, so any two swapped channels would show.
    t.levels = {{10, 20, 30, 40, 1, 2, 3, 4}};
    ASSERT_TRUE(decodeTextureLevel(t, 0, &image, &reason)) << reason;
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{30, 20, 10, 40, 3, 2, 1, 4}));
    t.d3dFormat = 23;
    t.levels = {{0x00, 0xF8, 0xE0, 0x07}};
    ASSERT_TRUE(decodeTextureLevel(t, 0, &image, &reason)) << reason;
    // 0xF800 has its five red bits set and 0x07E0 its six green ones. Full channels must widen to
    // exactly 255, and alpha is 255 because the format stores none.
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));

    // BC7 goes through the converter's decoder: a mode-6 encoding of a flat colour decodes to that colour.
    std::vector<uint8_t> flat;
    for (int i = 0; i < 16; i++)
        flat.insert(flat.end(), {40, 160, 220, 255});
    t.width = t.height = 4;
    t.d3dFormat = 0x20374342; // 'BC7 '
    t.levels = {encodeBc7Mode6(flat, 4, 4)};
    ASSERT_TRUE(decodeTextureLevel(t, 0, &image, &reason)) << reason;
    // The comparison allows a difference of 2 because mode 6 rounds its endpoints: the channels of
    // an endpoint share their lowest bit, so even values such as 40 and the odd 255 cannot all be
    // exact in one endpoint.
    for (size_t i = 0; i < 64; i++)
        EXPECT_NEAR(int(image.rgba[i]), int(flat[i]), 2) << i;

    // Refusals: a short level, a format the report does not decode.
    t.width = 2, t.height = 1;
    t.d3dFormat = 23;
    // 2 x 1 texels of two bytes need four, and the level holds two. The reason gives both numbers.
    t.levels = {{0x00, 0xF8}};
    EXPECT_FALSE(decodeTextureLevel(t, 0, &image, &reason));
    EXPECT_NE(reason.find("holds 2 bytes of the 4"), std::string::npos) << reason;
    t.d3dFormat = 0x32495441; // ATI2
    EXPECT_FALSE(decodeTextureLevel(t, 0, &image, &reason));
    EXPECT_EQ(reason, "ATI2 is not decoded");

    // The level nearest 256 pixels on its larger side.
    struct LevelCase {
        uint16_t width, height;
        uint8_t levels;
        uint32_t expected;
    };
    // Level n has the size divided by 2 to the n. For 384 the choice is between 384 (128 away) and
    // 192 (64 away), so level 1 wins; for 320 it is 64 against 96, so level 0 does. A 2048-wide
    // texture with two levels stops at 1024, the closest it has.
    for (LevelCase c : {LevelCase{1024, 1024, 10, 2}, {1024, 64, 3, 2}, {384, 384, 3, 1}, {320, 320, 3, 0}, {128, 128, 8, 0},
                        {2048, 512, 2, 1}}) {
        ReadTexture s;
        s.platformId = 9;
        s.width = c.width, s.height = c.height, s.numLevels = c.levels;
        // The levels stay empty, since the choice rests on the dimensions and the level count
        // alone.
        s.levels.resize(c.levels);
        EXPECT_EQ(thumbnailLevel(s), c.expected) << c.width << " x " << c.height;
    }
}

TEST(ReportDecode, ShrinksALevelLargerThanAThumbnailByAveragingBlocks)
{
    struct ShrinkCase {
        uint32_t width, height, expectedWidth, expectedHeight;
    };
    // The block size is a whole number that brings the larger side to 256 or less. 2048 x 1024 is
    // divided by 8; 300 needs 2 and ends at 150, not 256. A side shorter than the block still
    // gives one texel, as in 1024 x 2, which becomes 256 x 1.
    for (ShrinkCase c : {ShrinkCase{256, 256, 256, 256}, {512, 512, 256, 256}, {2048, 1024, 256, 128},
                         {2048, 16, 256, 2}, {1024, 2, 256, 1}, {300, 1, 150, 1}, {100, 3, 100, 3}}) {
        DecodedImage image;
        image.width = c.width, image.height = c.height;
        image.rgba.resize(size_t(c.width) * c.height * 4);
        // Alternating black and white columns, alpha rising with the row.
        for (uint32_t y = 0; y < c.height; y++)
            for (uint32_t x = 0; x < c.width; x++) {
                uint8_t* p = &image.rgba[(size_t(y) * c.width + x) * 4];
                p[0] = p[1] = p[2] = (x % 2) ? 255 : 0;
                // The value wraps at 256 on tall images. The checks below still hold, because the
                // first and last blocks do not straddle a wrap: rows 1016 to 1023 store 248 to
                // 255.
                p[3] = uint8_t(y);
            }
        DecodedImage small = shrinkToFit(image, 256);
        ASSERT_EQ(small.width, c.expectedWidth) << c.width << " x " << c.height;
        ASSERT_EQ(small.height, c.expectedHeight) << c.width << " x " << c.height;
        ASSERT_EQ(small.rgba.size(), size_t(small.width) * small.height * 4);
        // An image that already fits must come back unchanged, so the averages below do not apply
        // to it.
        if (small.width == c.width && small.height == c.height) {
            EXPECT_EQ(small.rgba, image.rgba);
            continue;
        }
        // A pair of columns averages to mid grey (127.5 rounds up); alpha is the mean of the rows covered.
        uint32_t rows = c.height / small.height;
        // The last texel is checked along with the first, so a wrong stride or a block misplaced
        // at the far corner would be seen.
        const uint8_t* last = &small.rgba[small.rgba.size() - 4];
        EXPECT_EQ(small.rgba[0], 128);
        EXPECT_EQ(last[0], 128);
        // The mean of rows 0 to rows - 1, halves rounded up. Eight rows average 3.5 and give (7 +
        // 1) / 2 = 4; a single row gives 0.
        EXPECT_EQ(small.rgba[3], uint8_t((rows - 1 + 1) / 2));
        // The same mean over the last rows. With 1024 rows in blocks of 8 it is (1016 + 1023 + 1)
        // / 2 = 1020, which as a byte is 252, just as the wrapped values 248 to 255 average to
        // 251.5 and round up.
        EXPECT_EQ(last[3], uint8_t((uint32_t(c.height - rows) + c.height - 1 + 1) / 2));
    }
}

namespace {

// Compares colour only, not alpha. A mesh drawn in exactly the background colour would pass for
// empty, so tests that rely on this need a colour well away from it.
bool isBackground(const DecodedImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(size_t(y) * image.width + size_t(x)) * 4];
    return p[0] == kRasterBackground[0] && p[1] == kRasterBackground[1] && p[2] == kRasterBackground[2];
}

// Makes a mesh with one material from unshared vertices, indexed in order. It takes further
// triangles too, nine floats each.
RasterMesh oneTriangle(const std::vector<float>& positions, uint8_t red)
{
    RasterMesh mesh;
    mesh.positions = positions;
    for (uint32_t i = 0; i < positions.size() / 3; i++)
        mesh.indices.push_back(i);
    // There is one material entry per triangle, not per vertex: nine floats give one entry, and it
    // names material 0.
    mesh.material.assign(positions.size() / 9, 0);
    RasterMaterial m;
    m.colour[0] = red, m.colour[1] = 0, m.colour[2] = 0;
    mesh.materials.push_back(m);
    return mesh;
}

// Signed distance-like edge value of pixel centre p against the edge a -> b.
float edge(const float* a, const float* b, float px, float py)
{
    // The result is twice the signed area of the triangle a, b, p: zero on the line, with a sign
    // that tells the side. For a = (0, 0), b = (4, 0) and p = (1, 2) it is 4 * 2 - 0 * 1 = 8.
    return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
}

} // namespace

TEST(ReportRaster, OneTriangleCoversThePixelsInsideItsProjection)
{
    // The second triangle has negative coordinates and more depth, so the framing is not tested
    // only on a shape that starts at the origin.
    for (const std::vector<float>& positions :
         {std::vector<float>{0, 0, 0, 4, 0, 0, 0, 3, 1}, std::vector<float>{-1, 2, 0, 1, 1, 3, 2, -2, -1}}) {
        RasterMesh mesh = oneTriangle(positions, 255);
        RenderResult result;
        // The budget of 1 << 20 is sixteen times the 256 x 256 picture, far more than one triangle
        // needs, so the render has to report itself complete.
        renderMesh(mesh, 256, 1u << 20, &result);
        ASSERT_TRUE(result.complete);
        // Called with the same mesh and size as the render, so the corners projected here land
        // where the rasteriser put them. A different size would shift the comparison.
        RasterView view = frameView(mesh, 256);
        float screen[3][2], invDepth;
        for (int i = 0; i < 3; i++)
            projectPoint(view, &positions[3 * size_t(i)], &screen[i][0], &screen[i][1], &invDepth);
        float area = edge(screen[0], screen[1], screen[2][0], screen[2][1]);
        // A triangle seen edge-on would have no area, and the divisions below would give no usable
        // numbers.
        ASSERT_NE(area, 0.0f);
        int inside = 0, checked = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++) {
                float px = x + 0.5f, py = y + 0.5f;
                // Dividing by the signed area makes the three values positive inside the triangle
                // whichever way it winds on screen. e[k] belongs to the edge opposite corner k,
                // and the three add up to 1.
                float e[3] = {edge(screen[1], screen[2], px, py) / area, edge(screen[2], screen[0], px, py) / area,
                              edge(screen[0], screen[1], px, py) / area};
                float length[3];
                for (int k = 0; k < 3; k++) {
                    // The edge opposite corner k runs from corner k + 1 to corner k + 2, the same
                    // pairs as in e[k]. They have to match, or the distances below would be
                    // divided by the wrong length.
                    const float* a = screen[(k + 1) % 3];
                    const float* b = screen[(k + 2) % 3];
                    length[k] = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
                }
                // Pixel centres within a hundredth of a pixel of an edge may go either way.
                bool nearEdge = false, in = true;
                for (int k = 0; k < 3; k++) {
                    // Undoes the division by the area and divides by the edge's length, which
                    // leaves the distance from the edge in pixels.
                    float distance = e[k] * std::fabs(area) / length[k];
                    nearEdge = nearEdge || std::fabs(distance) < 0.01f;
                    in = in && e[k] > 0;
                }
                if (nearEdge)
                    continue;
                checked++;
                inside += in;
                // Checked in both directions: a pixel inside must be painted and a pixel outside
                // must be left as background.
                EXPECT_EQ(!isBackground(result.image, x, y), in) << x << ", " << y;
            }
        // Framed: the triangle covers a visible part of the picture and stays inside it.
        EXPECT_GT(inside, 500);
        // The skipped pixels near an edge must stay few, under 2000 of the 65536. Otherwise the
        // loop could pass by having compared almost nothing.
        EXPECT_GT(checked, 256 * 256 - 2000);
        for (auto& s : screen) {
            EXPECT_GE(s[0], 0.0f);
            EXPECT_LE(s[0], 256.0f);
            EXPECT_GE(s[1], 0.0f);
            EXPECT_LE(s[1], 256.0f);
        }
    }
}

TEST(ReportRaster, NearerTriangleHidesFartherInEitherOrder)
{
    // Two triangles over the same spot, one shifted along x; the one nearer the camera must show at the centre.
    std::vector<float> a = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    std::vector<float> b = a;
    // Moves the copy as a whole, so the two triangles stay parallel and one cannot cut through the
    // other.
    for (size_t i = 0; i < b.size(); i += 3)
        b[i] += 0.5f, b[i + 1] -= 0.5f, b[i + 2] += 0.25f;
    // Both drawing orders must give the same picture. With one order alone, a rasteriser that
    // simply let the last triangle win could pass by luck.
    for (bool aFirst : {true, false}) {
        RasterMesh mesh;
        const std::vector<float>& first = aFirst ? a : b;
        const std::vector<float>& second = aFirst ? b : a;
        mesh.positions = first;
        mesh.positions.insert(mesh.positions.end(), second.begin(), second.end());
        mesh.indices = {0, 1, 2, 3, 4, 5};
        // The material numbers swap with the order, so a stays red and b stays blue whichever
        // comes first.
        mesh.material = {aFirst ? 0u : 1u, aFirst ? 1u : 0u};
        RasterMaterial ma, mb;
        ma.colour[0] = 255, ma.colour[1] = 0, ma.colour[2] = 0;
        mb.colour[0] = 0, mb.colour[1] = 0, mb.colour[2] = 255;
        mesh.materials = {ma, mb};
        RasterView view = frameView(mesh, 256);
        // The centroid of each, projected; a pixel at the midpoint of both lies inside both.
        float ca[3] = {0, -1.0f / 3, 0}, cb[3] = {0.5f, -1.0f / 3 - 0.5f, 0.25f};
        float xa, ya, da, xb, yb, db;
        projectPoint(view, ca, &xa, &ya, &da);
        projectPoint(view, cb, &xb, &yb, &db);
        RenderResult result;
        renderMesh(mesh, 256, 1u << 20, &result);
        // Dropping the fraction gives the pixel that contains the midpoint.
        int x = int((xa + xb) / 2), y = int((ya + yb) / 2);
        const uint8_t* p = &result.image.rgba[(size_t(y) * 256 + size_t(x)) * 4];
        // projectPoint() returns the inverse of the depth, so the larger value is the nearer one.
        // The test takes the expected winner from the camera instead of fixing it in advance.
        bool aNearer = da > db;
        // Compares with zero and not with 255, since shading may darken the colour. A red pixel
        // has no blue and the reverse, so the two checks together name the winner.
        EXPECT_EQ(p[0] > 0, aNearer) << "a first: " << aFirst;
        EXPECT_EQ(p[2] > 0, !aNearer) << "a first: " << aFirst;
    }
}

TEST(ReportRaster, SamplesBilinearlyAndStopsAtItsWorkBound)
{
    DecodedImage image;
    image.width = image.height = 2;
    // The four texels, row by row: black, red 200, green 100 and blue 40. Each colour occurs in
    // one texel only, so a result shows which texels went into it.
    image.rgba = {0, 0, 0, 255, 200, 0, 0, 255, 0, 100, 0, 255, 0, 0, 40, 255};
    float rgba[4];
    sampleBilinear(image, 0.25f, 0.25f, rgba); // the centre of texel 0
    EXPECT_EQ(rgba[0], 0.0f);
    // 0.75 of a width of 2 is 1.5, the centre of the second texel, where its neighbours have no
    // weight.
    sampleBilinear(image, 0.75f, 0.25f, rgba);
    EXPECT_EQ(rgba[0], 200.0f);
    sampleBilinear(image, 0.5f, 0.5f, rgba); // between all four
    // Each texel weighs a quarter here: 200 / 4 = 50, and likewise 100 / 4 = 25 and 40 / 4 = 10.
    EXPECT_EQ(rgba[0], 50.0f);
    EXPECT_EQ(rgba[1], 25.0f);
    EXPECT_EQ(rgba[2], 10.0f);
    // 1.25 and -0.75 both wrap to 0.25, so a negative coordinate has to wrap upwards and not be
    // mirrored to 0.75.
    sampleBilinear(image, 1.25f, -0.75f, rgba); // wraps to texel 0
    EXPECT_EQ(rgba[0], 0.0f);
    // Coordinates that are not finite, as a hostile file's can be, sample at 0 instead of giving no colour.
    float atZero[4];
    sampleBilinear(image, 0.0f, 0.0f, atZero);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // The second coordinate is negated so that infinity is tried with both signs.
        sampleBilinear(image, bad, -bad, rgba);
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(rgba[c], atZero[c]) << bad;
    }

    // A thousand copies of a full-picture triangle: drawing stops within its budget and says so.
    RasterMesh mesh = oneTriangle({-1, -1, 0, 1, -1, 0, 0, 1, 0}, 255);
    // The copies reuse the same three vertices. Indices and materials grow together, because the
    // mesh needs one material entry for each three indices.
    for (int i = 1; i < 1000; i++) {
        mesh.indices.insert(mesh.indices.end(), {0, 1, 2});
        mesh.material.push_back(0);
    }
    RenderResult result;
    // The budget is four times the picture's pixels. The test expects at least four of the
    // thousand triangles to be drawn and fewer than a hundred, so the bound must neither stop at
    // once nor be ignored.
    renderMesh(mesh, 256, 4 * 256 * 256, &result);
    EXPECT_FALSE(result.complete);
    EXPECT_GE(result.trianglesDrawn, 4u);
    EXPECT_LT(result.trianglesDrawn, 100u);
}

TEST(ReportPage, EscapesEveryTextAndAllowsNoScript)
{
    struct EscapeCase {
        const char* text;
        const char* escaped;
    };
    // Beyond the five markup characters, control bytes are written out as visible \x text: a tab
    // becomes \x09. The single quote matters as much as the double one, since either can delimit
    // an attribute.
    for (EscapeCase c : {EscapeCase{"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
                         {"a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
                         {"tab\there\x01", "tab\\x09here\\x01"}})
        EXPECT_EQ(escapeHtml(c.text), c.escaped);

    std::string dir = makeTempDir("report_escape");
    const char* hostile = "<img src=x onerror=alert(1)>";
    // The hostile text is the texture's name, which reaches the page through the caption and
    // through the picture's alt text.
    std::vector<uint8_t> txd = dictionaryBytes({texture(hostile, kDxt1Code, 4, 4, 1, 8)});
    // Windows file names cannot hold < > or ", so there the file names carry & and ' alone.
#ifdef _WIN32
    const std::string markupName = "&b'x.txd", escapedName = "&amp;b&#39;x.txd", cutName = "cut'&.txd",
                      escapedCut = "cut&#39;&amp;.txd";
#else
    const std::string markupName = "<b>x.txd", escapedName = "&lt;b&gt;x.txd", cutName = "cut'\".txd",
                      escapedCut = "cut&#39;&quot;.txd";
#endif
    ASSERT_TRUE(writeBytesToFile(dir + "/" + markupName, txd));
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 2, 0};
    ASSERT_TRUE(writeBytesToFile(dir + "/m.dff", clumpBytes(triangleClump("<script>alert(2)</script>", positions))));
    // 40 bytes keep the dictionary's header and struct (12 + 12 + 4) and one more 12-byte chunk
    // header, with no texture behind it. The file is listed with a reason, and its hostile name
    // has to be escaped in that message as well.
    std::vector<uint8_t> cut = txd;
    cut.resize(40);
    ASSERT_TRUE(writeBytesToFile(dir + "/" + cutName, cut));

    ReportFigures figures;
    std::string error;
    ASSERT_TRUE(writeFolderReport(dir, &figures, &error)) << error;
    std::string page = readFileText(dir + "/velouran-report/index.html");
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(page.find(escapedName), std::string::npos);
    EXPECT_NE(page.find("textures not found: &lt;script&gt;alert(2)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find(escapedCut + "</b>: cannot be read back:"), std::string::npos);
    // Finding the escaped forms is not enough, because a second place could still print the raw
    // text. These checks show that the raw forms occur nowhere in the page.
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>x"), std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
    // With no script-src of its own, the policy falls back to default-src 'none' for scripts.
    // Adding a script-src would replace that fallback.
    EXPECT_EQ(page.find("script-src"), std::string::npos);
    EXPECT_EQ(figures.unreadable, 1u);
    // Every image the page names is one the program numbered, and the page names no other source.
    std::vector<PageImage> images = pageImages(page);
    // One picture for the texture and one for the model; the cut file gives none.
    ASSERT_EQ(images.size(), 2u);
    for (size_t i = 0; i < images.size(); i++)
        EXPECT_EQ(images[i].file, numberedName(int(i) + 1));
    size_t sources = 0;
    // Counts src attributes anywhere in the page, not just those in <img> tags, so another element
    // that loads something would make the two numbers differ.
    for (size_t at = page.find("src=\""); at != std::string::npos; at = page.find("src=\"", at + 1))
        sources++;
    EXPECT_EQ(sources, images.size());
    removeTree(dir);
}

namespace {

// A 4 x 4 DXT1 texture of one flat 5:6:5 colour.
TxdTexture flatTexture(const char* name, uint16_t colour)
{
    // The colour goes in as the block's first colour, low byte first, and the index bits are all
    // zero, so each texel takes it. 0x07E0 is stored as E0 07 and gives a pure green texture.
    TxdTexture t = texture(name, kDxt1Code, 4, 4, 1, 8);
    t.levels[0].data = {uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0, 0, 0};
    return t;
}

// Counts the pixels of the PNG whose strongest channel is red, green or blue, the background left out.
std::array<int, 3> dominantChannels(const std::string& path)
{
    std::vector<uint8_t> png = readFileBytes(path);
    int w = 0, h = 0, n = 0;
    std::array<int, 3> counts = {0, 0, 0};
    // Asking for four channels makes stb_image return RGBA whatever the file holds, so the steps
    // of four below fit.
    uint8_t* pixels = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
    // A picture that does not decode counts as zero pixels, which fails the callers' checks for
    // more than 1000.
    if (!pixels)
        return counts;
    for (int i = 0; i < w * h; i++) {
        const uint8_t* p = pixels + 4 * i;
        if (p[0] == kRasterBackground[0] && p[1] == kRasterBackground[1] && p[2] == kRasterBackground[2])
            continue;
        // A later channel must be strictly greater to win, so ties go to the earlier one: grey
        // (90, 90, 90) counts as red, and (10, 200, 30) as green.
        int best = p[1] > p[0] ? 1 : 0;
        best = p[2] > p[best] ? 2 : best;
        counts[size_t(best)]++;
    }
    stbi_image_free(pixels);
    return counts;
}

// The image file the page shows for the figure whose alt text is alt.
std::string imageOf(const std::string& page, const std::string& alt)
{
    // Returns the first match or an empty string. The alt text in the page is escaped, so a name
    // with markup characters would have to be passed in its escaped form.
    for (const PageImage& image : pageImages(page))
        if (image.alt == alt)
            return image.file;
    return "";
}

} // namespace

TEST(ReportPage, ATextureOfOneLargeLevelGetsAThumbnailShrunkToFit)
{
    std::string dir = makeTempDir("report_shrink");
    // One 1024 x 512 DXT1 level (8 bytes per 4 x 4 block), no smaller level to show.
    ASSERT_TRUE(writeBytesToFile(dir + "/big.txd",
                                 dictionaryBytes({texture("Big", kDxt1Code, 1024, 512, 1, 1024 / 4 * 512 / 4 * 8)})));
    ReportFigures figures;
    std::string error;
    ASSERT_TRUE(writeFolderReport(dir, &figures, &error)) << error;
    std::string page = readFileText(dir + "/velouran-report/index.html");
    std::vector<PageImage> images = pageImages(page);
    ASSERT_EQ(images.size(), 1u);
    // The larger side decides the block: 1024 / 256 = 4, so the height becomes 512 / 4 = 128 and
    // the shape is kept.
    EXPECT_EQ(images[0].width, 256u);
    EXPECT_EQ(images[0].height, 128u);
    std::vector<uint8_t> png = readFileBytes(dir + "/velouran-report/" + images[0].file);
    int w = 0, h = 0, n = 0;
    // The size in the PNG itself must agree with the tag. Otherwise the browser would be scaling a
    // large image and the shrinking would not have happened.
    ASSERT_TRUE(stbi_info_from_memory(png.data(), int(png.size()), &w, &h, &n));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 128);
    // The caption still gives the texture's own size.
    EXPECT_NE(page.find("DXT1, 1024 x 512, 1 level"), std::string::npos);
    removeTree(dir);
}

TEST(ReportPage, ModelTexturesComeFromTheInternalDictionaryThenTheFolderInNameOrder)
{
    std::string dir = makeTempDir("report_lookup");
    // A quad of two triangles using the texture "Wall".
    std::vector<float> quad = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
    DffClump clump = triangleClump("Wall", quad, 255);
    // Together with the red of 255 this makes the material white, so the model takes the colour of
    // whichever texture was found.
    clump.geometries[0].materials.materials[0].colour[1] = 255;
    clump.geometries[0].materials.materials[0].colour[2] = 255;
    ASSERT_TRUE(writeBytesToFile(dir + "/m.dff", clumpBytes(clump)));
    // The order of a.txd and B.txd tells a comparison that ignores case from one by bytes, which
    // would put 'B' before 'a'. The texture's name is spelled with different capitals in each
    // dictionary, so finding it also has to ignore case.
    ASSERT_TRUE(writeBytesToFile(dir + "/B.txd", dictionaryBytes({flatTexture("wall", 0xF800)})));  // red
    ASSERT_TRUE(writeBytesToFile(dir + "/a.txd", dictionaryBytes({flatTexture("WALL", 0x07E0)})));  // green
    // The first texture here is red and has another name, so taking the internal dictionary's
    // first entry instead of searching by name would show the wrong colour.
    ASSERT_TRUE(writeBytesToFile(dir + "/m.internal.txd", dictionaryBytes({flatTexture("other", 0xF800),
                                                                             flatTexture("wAll", 0x001F)}))); // blue
    struct Step {
        const char* remove; // removed before this run
        int channel;        // the colour the model must show
    };
    // The removals add up. First the internal dictionary wins with blue, then a.txd with green,
    // and at last only B.txd is left with red.
    for (Step step : {Step{nullptr, 2}, {"m.internal.txd", 1}, {"a.txd", 0}}) {
        if (step.remove)
            std::filesystem::remove(dir + "/" + step.remove);
        ReportFigures figures;
        std::string error;
        ASSERT_TRUE(writeFolderReport(dir, &figures, &error)) << error;
        std::string page = readFileText(dir + "/velouran-report/index.html");
        std::string image = imageOf(page, "m.dff");
        ASSERT_FALSE(image.empty()) << page;
        std::array<int, 3> counts = dominantChannels(dir + "/velouran-report/" + image);
        // The other two channels must count exactly zero pixels, so a model drawn partly from a
        // second dictionary fails as well.
        for (int c = 0; c < 3; c++) {
            if (c == step.channel)
                EXPECT_GT(counts[size_t(c)], 1000) << "channel " << c;
            else
                EXPECT_EQ(counts[size_t(c)], 0) << "channel " << c;
        }
        EXPECT_EQ(page.find("textures not found"), std::string::npos);
    }
    std::filesystem::remove(dir + "/B.txd");
    ReportFigures figures;
    std::string error;
    ASSERT_TRUE(writeFolderReport(dir, &figures, &error)) << error;
    std::string page = readFileText(dir + "/velouran-report/index.html");
    EXPECT_NE(page.find("textures not found: Wall"), std::string::npos);
    // Drawn in the material's colour, white: grey pixels, which count as red (no channel above it).
    std::array<int, 3> counts = dominantChannels(dir + "/velouran-report/" + imageOf(page, "m.dff"));
    EXPECT_GT(counts[0], 1000);
    EXPECT_EQ(counts[1] + counts[2], 0);
    removeTree(dir);
}

TEST(ReportBatch, RefusalsAreTheMessagesThatLeaveAnInputOrAPartOfItUnwritten)
{
    struct Case {
        const char* text;
        bool refusal;
    };
    // The refusals here say that something was not written, was skipped or was stopped. The last
    // three must not count: a renamed texture and too many faces are warnings about output that
    // exists, and the final line reports an error without any such wording.
    for (Case c : {Case{"WARNING: \"a.ytd\" holds no resource data (unreadable, too short, damaged or empty); "
                        "nothing written.", true},
                   {"WARNING: \"a.ytd\" is not a regular file; it was skipped.", true},
                   {"WARNING: Drawable 2 (x) of \"a.ydd\" was skipped: its slot is empty.", true},
                   {"WARNING: \"a.yft\" was stopped: its outputs would pass the budget of 9 bytes", true},
                   {"WARNING: Drawable \"d\" cannot be exported safely (x); no OBJ or MTL file written.", true},
                   {"WARNING: \"a.ydr\" could not be converted: out of memory; nothing more written.", true},
                   {"WARNING: The texture list of \"a.ytd\" lies past its block. No .txd written.", true},
                   {"WARNING: \"a.ytd\" is encrypted; nothing written.", true},
                   {"WARNING: Texture \"t\" has too long name. Renamed to \"t\"", false},
                   {"WARNING: This model has more than 32767 faces. You must fix it manually.", false},
                   {"Error opening the file x.dff", false}})
        EXPECT_EQ(isRefusalMessage(c.text), c.refusal) << c.text;
}

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> folderBytes(const std::string& dir)
{
    // Keyed by name, so that two folders compare equal whatever order the system lists them in.
    // Subfolders are not entered, and a folder that cannot be opened gives an empty map.
    std::map<std::string, std::vector<uint8_t>> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        files[e.path().filename().string()] = readFileBytes(e.path().string());
    return files;
}

// Runs the parts from the last to the first, shared by four threads.
void reversedOnThreads(size_t count, const std::function<void(size_t)>& part)
{
    // Each increment hands out one index, so a part runs exactly once however the threads
    // interleave. With a count of 5 the parts start as 4, 3, 2, 1, 0, which exposes code that
    // relies on earlier parts having finished.
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++)
                part(count - 1 - i);
        });
    // The threads use count, part and next by reference, so they have to end before this function
    // returns. The caller may also count on the parts being done by then.
    for (std::thread& t : threads)
        t.join();
}

} // namespace

TEST(ReportBatch, SectionsFollowTheWalkWithSummaryMessagesOutputsAndPicturesWhateverTheRunner)
{
    std::string dir = makeTempDir("report_batch");
    makeDirs(dir + "/t");
    makeDirs(dir + "/m");
    const char* hostile = "<img src=x onerror=alert(1)>";
    std::vector<uint8_t> txd = dictionaryBytes({flatTexture(hostile, 0xF800), flatTexture("two", 0x001F)});
    ASSERT_TRUE(writeBytesToFile(dir + "/t/x.txd", txd));
    std::vector<float> quad = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
    DffClump clump = triangleClump("Wall", quad, 255);
    clump.geometries[0].materials.materials[0].colour[1] = 255;
    clump.geometries[0].materials.materials[0].colour[2] = 255;
    std::vector<uint8_t> dff = clumpBytes(clump);
    ASSERT_TRUE(writeBytesToFile(dir + "/m/y.dff", dff));
    std::vector<uint8_t> col = collisionBytes(collisionModel(false));
    ASSERT_TRUE(writeBytesToFile(dir + "/m/y.col", col));
    std::vector<uint8_t> internal = dictionaryBytes({flatTexture("wall", 0x07E0)}); // green
    // The model asks for "Wall", and this dictionary beside it has "wall" in green, a colour the
    // white material cannot produce by itself.
    ASSERT_TRUE(writeBytesToFile(dir + "/m/y.internal.txd", internal));
    // A readable model whose write failed: the file on disk is not this run's and is not drawn.
    ASSERT_TRUE(writeBytesToFile(dir + "/m/z.dff", dff));

    ReportBatch batch;
    // A fixed time, so that two reports of this batch can be compared byte for byte.
    batch.seconds = 1.25;
    // An input holds its path, the number of its format (0 shows up as ytd and 2 as ydd), its
    // messages, whether it was refused, and its outputs. An output is a path, a size and whether
    // it was written.
    ReportInput ytd{systemPath(dir + "/t/x.ytd"), 0, {"WARNING: Texture \"<b>long</b>\" has too long name."}, false,
                    {{dir + "/t/x.txd", txd.size(), true}}};
    ReportInput refused{dir + "/t/bad.ytd", 0,
                        {"WARNING: \"bad.ytd\" holds no resource data (unreadable, too short, damaged or empty); "
                         "nothing written."},
                        true, {}};
    // Two outputs are special: z.dff exists on disk but is marked as not written, and mat.mtl was
    // never created here. The second is listed with the size of 12 given to it, so the table
    // relies on the batch's figures and not on the disk.
    ReportInput ydd{dir + "/m/y.ydd", 2, {"Error opening the file z.dff"}, false,
                    {{dir + "/m/y.dff", dff.size(), true},
                     {dir + "/m/y.col", col.size(), true},
                     {dir + "/m/y.internal.txd", internal.size(), true},
                     {dir + "/m/z.dff", dff.size(), false},
                     {dir + "/m/mat.mtl", 12, true}}};
    batch.inputs = {ytd, refused, ydd};

    ReportFigures figures;
    std::string error;
    ASSERT_TRUE(writeBatchReport(dir, batch, serialReportParts, &figures, &error)) << error;
    std::string report = dir + "/velouran-report";
    std::string page = readFileText(report + "/index.html");

    // Summary: per format, found / converted / refused / with warnings / outputs written / bytes written.
    EXPECT_NE(page.find("<tr><td>.ytd</td><td>2</td><td>1</td><td>1</td><td>1</td><td>1</td><td>" +
                        std::to_string(txd.size()) + "</td></tr>"),
              std::string::npos)
        << page;
    // Four of the five outputs count, because z.dff was not written, and its bytes stay out of the
    // sum. The message about z.dff makes this an input with warnings, though not a refused one.
    EXPECT_NE(page.find("<tr><td>.ydd</td><td>1</td><td>1</td><td>0</td><td>1</td><td>4</td><td>" +
                        std::to_string(dff.size() + col.size() + internal.size() + 12) + "</td></tr>"),
              std::string::npos);
    // A format without any input still gets its row, filled with zeros.
    EXPECT_NE(page.find("<tr><td>.yft</td><td>0</td><td>0</td><td>0</td><td>0</td><td>0</td><td>0</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("Converted in 1.25 s"), std::string::npos);
    // Sections in walk order, each with its messages, outputs and pictures.
    size_t first = page.find("<h2>ytd: "), second = page.find("<h2>ytd: ", first + 1), third = page.find("<h2>ydd: ");
    // If the second ytd heading were missing, the search would give npos and the comparison with
    // third below would fail, so asserting the last one is enough.
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // Inputs inside the report's folder are shown from it.
    EXPECT_NE(page.find("<h2>ytd: " + systemPath("t/x.ytd") + "</h2>"), std::string::npos);
    // An ordinary warning has the class "warn", while the message of a refusal has "bad", as the
    // next check shows.
    EXPECT_NE(page.find("<li class=\"warn\">WARNING: Texture &quot;&lt;b&gt;long&lt;/b&gt;&quot; has too long name."),
              std::string::npos);
    EXPECT_NE(page.find("<li class=\"bad\">WARNING: &quot;bad.ytd&quot; holds no resource data"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>z.dff</td><td>" + std::to_string(dff.size()) +
                        " <span class=\"bad\">not written</span></td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>mat.mtl</td><td>12</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("<b>long"), std::string::npos);

    // Two textures, then the internal dictionary's one, the model and its collision; z.dff is not drawn.
    std::vector<PageImage> images = pageImages(page);
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(figures.images, 5u);
    // The internal dictionary's texture comes before the model, although the outputs list it
    // third. The picture numbers follow this order.
    std::vector<std::string> alts = {hostile, "two", "wall", "y.dff", "y.col"};
    for (size_t i = 0; i < images.size(); i++) {
        EXPECT_EQ(images[i].file, numberedName(int(i) + 1));
        EXPECT_EQ(std::string(images[i].alt), escapeHtml(alts[i]));
    }
    EXPECT_EQ(page.find("alt=\"z.dff\""), std::string::npos);
    // The model found its texture in its folder's internal dictionary: green.
    std::array<int, 3> counts = dominantChannels(report + "/" + imageOf(page, "y.dff"));
    EXPECT_GT(counts[1], 1000);
    EXPECT_EQ(counts[0] + counts[2], 0);

    // Any runner gives the same folder, byte for byte.
    std::map<std::string, std::vector<uint8_t>> serial = folderBytes(report);
    // Five pictures and index.html. This is read before the second run, which writes to the same
    // folder.
    EXPECT_EQ(serial.size(), 6u);
    // Here the parts run backwards and on four threads. Picture numbers therefore cannot depend on
    // which part finishes first.
    ASSERT_TRUE(writeBatchReport(dir, batch, reversedOnThreads, &figures, &error)) << error;
    EXPECT_TRUE(folderBytes(report) == serial);
    removeTree(dir);
}

#if defined(VELOURAN_MAKE_SAMPLES)
namespace {

// Names alone, without contents, for checking which files came and went.
std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(ReportProgram, WritesNumberedImagesOfAConvertedFolderAfresh)
{
    std::string dir = makeTempDir("report_program");
    ASSERT_EQ(runProgram(VELOURAN_MAKE_SAMPLES, {dir}, dir).exitCode, 0);
    ASSERT_TRUE(writeTextFile(dir + "/GeneralSettings.ini", readFileText(VELOURAN_SOURCE_DIR
                                                                            "/samples/GeneralSettings.ini")));
    ASSERT_TRUE(writeBytesToFile(dir + "/col_gen_materials.dat",
                                 readFileBytes(VELOURAN_SOURCE_DIR "/samples/col_gen_materials.dat")));
    runProgram(VELOURAN_EXE, {}, dir);
    std::vector<uint8_t> model = readFileBytes(dir + "/vehicles/sample_car.dff");
    // The converter's exit code is not checked here. What the rest of the test needs is this
    // model, so its presence is.
    ASSERT_FALSE(model.empty());
    // Half the file breaks off in the middle of a chunk, which the report must list as unreadable
    // while it still draws the other files.
    model.resize(model.size() / 2);
    ASSERT_TRUE(writeBytesToFile(dir + "/vehicles/half_car.dff", model));

    RunResult run = runProgram(VELOURAN_REPORT_EXE, {dir}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Report: "), std::string::npos);
    std::string report = dir + "/velouran-report";
    std::string page = readFileText(report + "/index.html");
    std::set<std::string> files = filesIn(report);

    // Every picture the page shows is there, numbered 1..n, with the size the page gives it.
    int n = 0, models = 0;
    for (const PageImage& image : pageImages(page)) {
        n++;
        EXPECT_EQ(image.file, numberedName(n));
        std::vector<uint8_t> png = readFileBytes(report + "/" + image.file);
        // A PNG starts with an 8-byte signature, then the length and the type of its first chunk,
        // 4 bytes each. The width is therefore at bytes 16 to 19 and the height at 20 to 23,
        // highest byte first, and 24 bytes are needed to read them.
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(uint32_t(png[16]) << 24 | uint32_t(png[17]) << 16 | uint32_t(png[18]) << 8 | png[19], image.width);
        EXPECT_EQ(uint32_t(png[20]) << 24 | uint32_t(png[21]) << 16 | uint32_t(png[22]) << 8 | png[23], image.height);
        // Counts the square 256-pixel pictures, the size at which models are drawn. A texture of
        // that size would count too, so the check below is only a lower bound.
        models += image.width == 256 && image.height == 256;
        EXPECT_LE(image.width, 256u);
        EXPECT_LE(image.height, 256u);
    }
    EXPECT_GE(n, 20);
    EXPECT_GE(models, 8);
    // The pictures and index.html, nothing else: a file written but not shown on the page would
    // make the numbers differ.
    EXPECT_EQ(files.size(), size_t(n) + 1);
    EXPECT_NE(page.find("sample_car.dff"), std::string::npos);
    EXPECT_NE(page.find("<b>half_car.dff</b>: cannot be read back: "), std::string::npos);
    EXPECT_NE(page.find("textures not found:"), std::string::npos);

    // A rerun makes the folder afresh: a stale file goes, the images come out the same.
    std::vector<uint8_t> firstImage = readFileBytes(report + "/img-00001.png");
    ASSERT_TRUE(writeTextFile(report + "/stale.png", "x"));
    ASSERT_EQ(runProgram(VELOURAN_REPORT_EXE, {dir}, dir).exitCode, 0);
    // The set of names must match the first run exactly, so stale.png has to be gone and nothing
    // may be missing or added.
    EXPECT_EQ(filesIn(report), files);
    EXPECT_EQ(readFileBytes(report + "/img-00001.png"), firstImage);
    EXPECT_EQ(readFileText(report + "/index.html"), page);

    // Default folder: the working directory.
    ASSERT_EQ(runProgram(VELOURAN_REPORT_EXE, {}, dir + "/vehicles").exitCode, 0);
    EXPECT_TRUE(fileExists(dir + "/vehicles/velouran-report/index.html"));

#ifndef _WIN32
    // A symbolic link named velouran-report is replaced, never followed.
    std::string elsewhere = makeTempDir("report_elsewhere");
    ASSERT_TRUE(writeTextFile(elsewhere + "/keep.txt", "keep"));
    // The real folder has to go first, or the link could not take its name.
    removeTree(report);
    std::filesystem::create_directory_symlink(elsewhere, report);
    ASSERT_EQ(runProgram(VELOURAN_REPORT_EXE, {dir}, dir).exitCode, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(report));
    EXPECT_TRUE(fileExists(report + "/index.html"));
    // The folder behind the link must still hold its one file and nothing more. This rules out
    // both clearing the target through the link and writing the report into it.
    EXPECT_EQ(filesIn(elsewhere), std::set<std::string>{"keep.txt"});
    removeTree(elsewhere);
#endif
    removeTree(dir);
}
#endif

#if defined(VELOURAN_MAKE_SAMPLES)
namespace {

// The images of a report folder, by name.
std::map<std::string, std::vector<uint8_t>> reportImages(const std::string& report)
{
    // The page is left out because it carries the time taken, which differs between runs even when
    // the pictures are the same.
    std::map<std::string, std::vector<uint8_t>> images = folderBytes(report);
    images.erase("index.html");
    return images;
}

// The page without its one line that changes from run to run, the time taken.
std::string timeless(std::string page)
{
    size_t at = page.find("Converted in ");
    // Cuts from "Converted in " up to the " s;" that follows. If either text is missing, end is
    // npos and the page stays whole, so a comparison of two such pages is still exact.
    size_t end = at == std::string::npos ? at : page.find(" s;", at);
    if (end != std::string::npos)
        page.erase(at, end - at);
    return page;
}

} // namespace

TEST(ReportProgram, BatchReportComesLastWithTheSameImagesAtAnyThreadCountAsVelouranReport)
{
    std::string dir = makeTempDir("report_batch_program");
    ASSERT_EQ(runProgram(VELOURAN_MAKE_SAMPLES, {dir}, dir).exitCode, 0);
    std::string settings = readFileText(VELOURAN_SOURCE_DIR "/samples/GeneralSettings.ini");
    // The runs below depend on the sample settings turning the report on, so a change to that file
    // fails here with a clear cause.
    ASSERT_NE(settings.find("bWriteReport = 1"), std::string::npos);
    ASSERT_TRUE(writeBytesToFile(dir + "/col_gen_materials.dat",
                                 readFileBytes(VELOURAN_SOURCE_DIR "/samples/col_gen_materials.dat")));
    std::string report = dir + "/velouran-report";
    std::map<std::string, std::vector<uint8_t>> firstImages;
    std::string firstPage;
    // One thread and then eight; the first round is kept as the reference for the second.
    for (const char* threads : {"1", "8"}) {
        // The first value of a repeated key wins.
        ASSERT_TRUE(writeTextFile(dir + "/GeneralSettings.ini",
                                  std::string("[GENRL]\niThreads = ") + threads + "\n" + settings));
        RunResult run = runProgram(VELOURAN_EXE, {}, dir);
        EXPECT_EQ(run.exitCode, 1);
        // The one console line comes right before the last line, and is not logged.
        EXPECT_NE(run.out.find("\nReport: velouran-report/index.html\n\nConversion finished."), std::string::npos)
            << run.out;
        // The line is printed to the console only, so the log stays free of it.
        EXPECT_EQ(readFileText(dir + "/log.txt").find("Report:"), std::string::npos);
        std::string page = readFileText(report + "/index.html");
        EXPECT_NE(page.find("<h2>ytd: "), std::string::npos);
        EXPECT_NE(page.find("<h2>yft: "), std::string::npos);
        std::map<std::string, std::vector<uint8_t>> images = reportImages(report);
        // As many files as pictures on the page, so no image is left over from the round before.
        EXPECT_EQ(images.size(), pageImages(page).size());
        if (firstImages.empty()) {
            firstImages = images;
            firstPage = page;
            EXPECT_GE(images.size(), 20u);
        } else {
            EXPECT_TRUE(images == firstImages) << "iThreads " << threads;
            EXPECT_EQ(timeless(page), timeless(firstPage));
        }
    }
    // velouran-report on the converted folder draws the very same images (numbered in its own order).
    ASSERT_EQ(runProgram(VELOURAN_REPORT_EXE, {dir}, dir).exitCode, 0);
    // The two programs number the pictures in different orders, so they are compared by content
    // alone. A multiset keeps duplicates: two identical pictures on one side must be matched by
    // two on the other.
    std::multiset<std::vector<uint8_t>> batchImages, folderImages;
    for (const auto& image : firstImages)
        batchImages.insert(image.second);
    for (const auto& image : reportImages(report))
        folderImages.insert(image.second);
    EXPECT_TRUE(batchImages == folderImages);

    // Without the key: no report, no line.
    removeTree(report);
    ASSERT_TRUE(writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\n"));
    RunResult plain = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(plain.out.find("Report:"), std::string::npos);
    EXPECT_FALSE(fileExists(report));

    // Argument mode, with no log: the report of the one file.
    std::string one = makeTempDir("report_batch_one");
    ASSERT_TRUE(writeTextFile(one + "/GeneralSettings.ini", "[GENRL]\nbEnableLog = 0\nbWriteReport = 1\n"));
    // The input lies in dir, but the program runs in another folder, and that is where the report
    // must appear.
    RunResult single = runProgram(VELOURAN_EXE, {dir + "/models/street_bench.ydr"}, one);
    EXPECT_NE(single.out.find("Report: velouran-report/index.html\n\nConversion finished."), std::string::npos)
        << single.out;
    std::string page = readFileText(one + "/velouran-report/index.html");
    // The input is outside the report's folder, so the heading gives its path as it was passed and
    // not a shortened one.
    EXPECT_NE(page.find("<h2>ydr: " + escapeHtml(dir + "/models/street_bench.ydr") + "</h2>"), std::string::npos);
    EXPECT_NE(page.find("street_bench.obj"), std::string::npos);
    EXPECT_FALSE(fileExists(one + "/log.txt"));
    removeTree(one);
    removeTree(dir);
}

#ifndef _WIN32
TEST(ReportProgram, AReportThatCannotBeWrittenIsAWarningAndTheBatchStands)
{
    std::string dir = makeTempDir("report_batch_full");
    RscBuilder b;
    addTextureDictionary(b, {TextureDesc{}});
    ASSERT_TRUE(b.writeFile(dir + "/small.ytd"));
    ASSERT_TRUE(writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\nbWriteReport = 1\niThreads = 2\n"));
    // The outputs and the log fit, the page does not: as on a nearly full disk.
    RunResult run = runProgram(VELOURAN_EXE, {}, dir, "\n", 1500);
    EXPECT_EQ(run.exitCode, 1);
    // The failure is printed as a warning, and the closing line still follows, so the run ends in
    // the normal way.
    EXPECT_NE(run.out.find("\n  WARNING: The report was not written: cannot write the report's files in "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n\nConversion finished."), std::string::npos);
    // The success line must not appear as well. The search does not trip over the warning, which
    // writes "report" in small letters and without the colon.
    EXPECT_EQ(run.out.find("Report:"), std::string::npos);
    // The converted texture file is kept: a failed report does not undo the conversion.
    EXPECT_FALSE(readFileBytes(dir + "/small.txd").empty());
    EXPECT_FALSE(fileExists(dir + "/velouran-report"));
    // Neither the report nor the folder with the temporary name may remain, so a reader never
    // finds half a report.
    EXPECT_FALSE(fileExists(dir + "/velouran-report.new~"));
    removeTree(dir);
}
#endif
#endif
