#include "app/converters.h"
#include "app/output.h"
#include "texconv/bc7_decode.h"
#include "texconv/texture_convert.h"
#include "tests/builder/bc7_test_encoder.h"
#include "tests/builder/chunk_reader.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"
#include "tests/logged_dir_test.h"

#include <squish.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef VELOURAN_SOURCE_DIR
#define VELOURAN_SOURCE_DIR "."
#endif

namespace {

// --- BC7 blocks from their fields -----------------------------------------------------------------------------

// A block assembled field by field, each (value, bit count) from the lowest bit of byte 0 upward.
struct Field {
    uint32_t value;
    int bits;
};

std::vector<uint8_t> packBlock(const std::vector<Field>& fields)
{
    std::vector<uint8_t> block(16, 0);
    int position = 0;
    for (const Field& f : fields)
        for (int i = 0; i < f.bits; i++, position++)
            if ((f.value >> i) & 1)
                block[position >> 3] |= uint8_t(1u << (position & 7));
    EXPECT_EQ(position, 128) << "the fields must fill the block";
    return block;
}

// The 16 index fields of a block: anchors get one bit less.
std::vector<Field> indexFields(const std::vector<uint32_t>& values, int bits, std::vector<int> anchors)
{
    std::vector<Field> out;
    for (int i = 0; i < 16; i++) {
        bool anchor = false;
        for (int a : anchors)
            anchor = anchor || a == i;
        out.push_back({values[i], bits - (anchor ? 1 : 0)});
    }
    return out;
}

// Endpoint fields: per channel list, the values in endpoint order.
std::vector<Field> channelFields(const std::vector<std::vector<uint32_t>>& channels, int bits)
{
    std::vector<Field> out;
    for (const std::vector<uint32_t>& values : channels)
        for (uint32_t v : values)
            out.push_back({v, bits});
    return out;
}

std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint32_t> indices(std::initializer_list<std::pair<int, uint32_t>> set)
{
    std::vector<uint32_t> out(16, 0);
    for (const auto& p : set)
        out[size_t(p.first)] = p.second;
    return out;
}

struct Texel {
    int index;
    uint8_t r, g, b, a;
};

struct HandBlock {
    const char* what;
    std::vector<uint8_t> block;
    int mode;
    std::vector<Texel> texels; // worked by hand from the fields; other texels are not checked
};

std::vector<HandBlock> handBlocks()
{
    std::vector<HandBlock> cases;
    // Mode 0, partition 0 (three subsets, anchors 0, 3, 15), 4-bit colours with a p-bit per endpoint:
    // e0 = (15,0,0)+1 -> (255,8,8); e1 = 0; e2 = (0,15,0)+0 -> (0,247,0); e3 = 0+1 -> (8,8,8);
    // e4 = (0,0,15)+1 -> (8,8,255); e5 = 0.
    cases.push_back(
        {"mode 0",
         packBlock(std::vector<Field>{{1, 1}, {0, 4}} +
                   channelFields({{15, 0, 0, 0, 0, 0}, {0, 0, 15, 0, 0, 0}, {0, 0, 0, 0, 15, 0}}, 4) +
                   std::vector<Field>{{1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {0, 1}} +
                   indexFields(indices({{1, 7}, {3, 3}, {9, 4}, {15, 3}}), 3, {0, 3, 15})),
         0,
         {{0, 255, 8, 8, 255}, {1, 0, 0, 0, 255}, {3, 3, 146, 3, 255}, {9, 3, 3, 108, 255}, {15, 5, 5, 147, 255}}});
    // Mode 1, partition 0 (columns 2 and 3 are subset 1, anchor 15), 6-bit colours, one shared p-bit per subset:
    // e0 = (63,0,0)+1 -> (255,2,2); e1 = (0,0,0)+1 -> (2,2,2); e2 = (0,63,0)+0 -> (0,253,0); e3 -> (0,0,253).
    cases.push_back({"mode 1",
                     packBlock(std::vector<Field>{{2, 2}, {0, 6}} +
                               channelFields({{63, 0, 0, 0}, {0, 0, 63, 0}, {0, 0, 0, 63}}, 6) +
                               std::vector<Field>{{1, 1}, {0, 1}} +
                               indexFields(indices({{1, 7}, {2, 4}, {15, 3}}), 3, {0, 15})),
                     1,
                     {{0, 255, 2, 2, 255}, {1, 2, 2, 2, 255}, {2, 0, 107, 146, 255}, {15, 0, 146, 107, 255}}});
    // Mode 2, partition 8 (rows 0-1, row 2, row 3; anchors 0, 8, 15), 5-bit colours, no p-bits:
    // e0 = (255,0,0), e1 = 0, e2 = (0,255,0), e3 = (0,0,255), e4 = (132,132,132), e5 = (255,255,255).
    cases.push_back({"mode 2",
                     packBlock(std::vector<Field>{{4, 3}, {8, 6}} +
                               channelFields({{31, 0, 0, 0, 16, 31}, {0, 0, 31, 0, 16, 31}, {0, 0, 0, 31, 16, 31}}, 5) +
                               indexFields(indices({{0, 1}, {8, 1}, {12, 2}, {15, 1}}), 2, {0, 8, 15})),
                     2,
                     {{0, 171, 0, 0, 255}, {8, 0, 171, 84, 255}, {12, 215, 215, 215, 255}, {15, 172, 172, 172, 255}}});
    // Mode 3, partition 13 (rows 2 and 3 are subset 1, anchor 15), 7-bit colours with a p-bit per endpoint:
    // e0 = (127,0,0)+1 -> (255,1,1); e1 = 0; e2 = (0,127,0)+0 -> (0,254,0); e3 = (0,0,127)+1 -> (1,1,255).
    cases.push_back({"mode 3",
                     packBlock(std::vector<Field>{{8, 4}, {13, 6}} +
                               channelFields({{127, 0, 0, 0}, {0, 0, 127, 0}, {0, 0, 0, 127}}, 7) +
                               std::vector<Field>{{1, 1}, {0, 1}, {0, 1}, {1, 1}} +
                               indexFields(indices({{5, 3}, {15, 1}, {10, 2}}), 2, {0, 15})),
                     3,
                     {{0, 255, 1, 1, 255}, {5, 0, 0, 0, 255}, {8, 0, 254, 0, 255}, {15, 0, 171, 84, 255},
                      {10, 1, 84, 171, 255}}});
    // Mode 4, no rotation, index selection 1 (colour takes the 3-bit set, alpha the 2-bit set): 5-bit colours
    // e0 = (255,0,132), e1 = (0,255,132); 6-bit alpha e0 = 255, e1 = 0.
    cases.push_back({"mode 4",
                     packBlock(std::vector<Field>{{16, 5}, {0, 2}, {1, 1}} +
                               channelFields({{31, 0}, {0, 31}, {16, 16}}, 5) + channelFields({{63, 0}}, 6) +
                               indexFields(indices({{1, 2}}), 2, {0}) +
                               indexFields(indices({{1, 7}, {2, 4}}), 3, {0})),
                     4,
                     {{0, 255, 0, 132, 255}, {1, 0, 255, 132, 84}, {2, 108, 147, 132, 255}}});
    // Mode 5, rotation 1 (alpha and red swap after interpolation): 7-bit colours e0 = (255,129,0),
    // e1 = (0,129,255); 8-bit alpha 16 and 240.
    cases.push_back({"mode 5",
                     packBlock(std::vector<Field>{{32, 6}, {1, 2}} + channelFields({{127, 0}, {64, 64}, {0, 127}}, 7) +
                               channelFields({{16, 240}}, 8) + indexFields(indices({{1, 3}, {2, 1}}), 2, {0}) +
                               indexFields(indices({{1, 1}, {2, 3}}), 2, {0})),
                     5,
                     {{0, 16, 129, 0, 255}, {1, 90, 129, 255, 0}, {2, 240, 129, 84, 171}}});
    // Mode 6: 7-bit RGBA with a p-bit per endpoint: e0 = (127,0,64,127)+1 -> (255,1,129,255),
    // e1 = (0,127,64,127)+0 -> (0,254,128,254); 4-bit indices.
    cases.push_back({"mode 6",
                     packBlock(std::vector<Field>{{64, 7}} +
                               channelFields({{127, 0}, {0, 127}, {64, 64}, {127, 127}}, 7) +
                               std::vector<Field>{{1, 1}, {0, 1}} + indexFields(indices({{1, 15}, {2, 8}}), 4, {0})),
                     6,
                     {{0, 255, 1, 129, 255}, {1, 0, 254, 128, 254}, {2, 120, 135, 128, 254}}});
    // Mode 7, partition 1 (column 3 is subset 1, anchor 15), 5-bit RGBA with a p-bit per endpoint:
    // e0 = (31,0,0,31)+1 -> (255,4,4,255); e1 = 0; e2 = (0,0,31,16)+0 -> (0,0,251,130); e3 = 0+1 -> (4,4,4,4).
    cases.push_back({"mode 7",
                     packBlock(std::vector<Field>{{128, 8}, {1, 6}} +
                               channelFields({{31, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 31, 0}, {31, 0, 16, 0}}, 5) +
                               std::vector<Field>{{1, 1}, {0, 1}, {0, 1}, {1, 1}} +
                               indexFields(indices({{1, 2}, {3, 3}, {15, 1}}), 2, {0, 15})),
                     7,
                     {{0, 255, 4, 4, 255}, {1, 84, 1, 1, 84}, {3, 4, 4, 4, 4}, {15, 1, 1, 170, 89}}});
    // A first byte of zero is the reserved mode: transparent black.
    std::vector<uint8_t> reserved(16, 0xFF);
    reserved[0] = 0;
    cases.push_back({"reserved", reserved, 8, {{0, 0, 0, 0, 0}, {7, 0, 0, 0, 0}, {15, 0, 0, 0, 0}}});
    return cases;
}

} // namespace

TEST(Bc7Decode, HandWorkedBlockOfEveryMode)
{
    for (const HandBlock& c : handBlocks()) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.block.size(), 16u);
        EXPECT_EQ(bc7BlockMode(c.block.data()), c.mode);
        uint8_t rgba[64];
        decodeBc7Block(c.block.data(), rgba);
        for (const Texel& t : c.texels) {
            SCOPED_TRACE(t.index);
            const uint8_t* got = rgba + 4 * t.index;
            EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int>{t.r, t.g, t.b, t.a}));
        }
    }
}

TEST(Bc7Decode, AnchorsLieInTheirSubsets)
{
    for (int subsets = 2; subsets <= 3; subsets++)
        for (int p = 0; p < 64; p++) {
            SCOPED_TRACE(p);
            EXPECT_EQ(bc7PartitionSubset(subsets, p, 0), 0);
            for (int s = 1; s < subsets; s++)
                EXPECT_EQ(bc7PartitionSubset(subsets, p, bc7AnchorTexel(subsets, p, s)), s);
        }
}

// tests/bc7_reference/reference.bin: blocks that a full-search encoder wrote (every mode, many partitions) and
// that encoder's own decoding of them (see make_reference.py there).
TEST(Bc7Decode, MatchesTheReferenceDecoderTexelForTexel)
{
    std::ifstream in(std::string(VELOURAN_SOURCE_DIR) + "/tests/bc7_reference/reference.bin", std::ios::binary);
    ASSERT_TRUE(in) << "reference fixture missing";
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(data.size(), 12u);
    ASSERT_EQ(std::string(data.begin(), data.begin() + 4), "BC7R");
    uint32_t w = data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24;
    uint32_t h = data[8] | data[9] << 8 | data[10] << 16 | uint32_t(data[11]) << 24;
    ASSERT_EQ(data.size(), 12u + size_t(w) * h * 5);
    const uint8_t* blocks = data.data() + 12;
    const uint8_t* expected = blocks + size_t(w) * h;

    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    decodeBc7Image(blocks, w, h, rgba.data());
    int modes[9] = {};
    int partitions[2][64] = {};
    size_t wrong = 0;
    for (uint32_t b = 0; b < w * h / 16; b++) {
        const uint8_t* block = blocks + 16 * b;
        int mode = bc7BlockMode(block);
        modes[mode]++;
        // The partition number follows the mode bits: 4 bits in mode 0, 6 bits in modes 1, 2, 3 and 7.
        uint32_t afterMode = uint32_t(block[0] | block[1] << 8) >> (mode + 1);
        if (mode == 1 || mode == 3 || mode == 7)
            partitions[0][afterMode & 63]++;
        else if (mode == 0 || mode == 2)
            partitions[1][afterMode & (mode == 0 ? 15 : 63)]++;
        uint32_t bx = b % (w / 4), by = b / (w / 4);
        for (uint32_t i = 0; i < 16; i++) {
            size_t at = ((by * 4 + i / 4) * w + bx * 4 + i % 4) * 4;
            if (std::vector<uint8_t>(rgba.begin() + at, rgba.begin() + at + 4) !=
                std::vector<uint8_t>(expected + at, expected + at + 4)) {
                if (wrong++ < 5)
                    ADD_FAILURE() << "block " << b << " (mode " << mode << ") texel " << i;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    // The fixture must keep exercising every mode and a good share of the two-subset partitions.
    for (int m = 0; m < 8; m++)
        EXPECT_GT(modes[m], 0) << "mode " << m;
    int used[2] = {};
    for (int p = 0; p < 64; p++)
        for (int k = 0; k < 2; k++)
            used[k] += partitions[k][p] > 0;
    EXPECT_GE(used[0], 48);
    EXPECT_GE(used[1], 32);
    std::printf("reference: %u blocks, per mode %d %d %d %d %d %d %d %d; %d two-subset and %d three-subset "
                "partitions\n",
                w * h / 16, modes[0], modes[1], modes[2], modes[3], modes[4], modes[5], modes[6], modes[7], used[0],
                used[1]);
}

TEST(TextureConvert, TableOfUnreadableFormats)
{
    const UnreadableFormat* bc7 = findUnreadableFormat(fourCC("BC7 "));
    ASSERT_NE(bc7, nullptr);
    EXPECT_STREQ(bc7->name, "BC7");
    EXPECT_NE(std::string(bc7->reason), "");
    for (const char* readable : {"DXT1", "DXT5", "ATI2"})
        EXPECT_EQ(findUnreadableFormat(fourCC(readable)), nullptr) << readable;
    EXPECT_EQ(findUnreadableFormat(21), nullptr);
}

TEST(TextureConvert, AverageOfTwoByTwoClampsAtOneTexelEdges)
{
    // 2 x 1 level: the second row repeats the first.
    std::vector<uint8_t> above = {0, 10, 255, 255, 3, 20, 255, 0};
    EXPECT_EQ(averageLevel(above, 2, 1, 1, 1), (std::vector<uint8_t>{2, 15, 255, 128}));
    std::vector<uint8_t> square = {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12};
    EXPECT_EQ(averageLevel(square, 2, 2, 1, 1), (std::vector<uint8_t>{6, 6, 6, 6}));
}

// --- Whole files ------------------------------------------------------------------------------------------------

namespace {

const uint32_t kBc7 = fourCC("BC7 ");

// Test images: smooth colour with a few hard edges; with alpha, a diagonal alpha ramp and a cut-out disc.
std::vector<uint8_t> paintLevel(uint32_t w, uint32_t h, bool alpha, int seed)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            float u = w > 1 ? float(x) / float(w - 1) : 0.5f, v = h > 1 ? float(y) / float(h - 1) : 0.5f;
            uint8_t* t = &rgba[(size_t(y) * w + x) * 4];
            t[0] = uint8_t(255 * u);
            t[1] = uint8_t(255 * v);
            t[2] = uint8_t(128 + 100 * std::sin(6.0f * u + 3.0f * v + float(seed)));
            if (u > 0.5f && v < 0.25f) { // a hard-edged patch
                t[0] = 240;
                t[1] = 30;
            }
            float dx = u - 0.5f, dy = v - 0.5f;
            bool disc = dx * dx + dy * dy < 0.06f;
            t[3] = alpha ? (disc ? 0 : uint8_t(255 * (u + v) / 2)) : 255;
        }
    return rgba;
}

uint32_t levelSide(uint32_t size, uint32_t j)
{
    return size >> j > 0 ? size >> j : 1;
}

// A square BC7 texture of the given size and levels; level j is painted at its own size and cut to the source
// rule's (height * stride) >> 2j bytes.
TextureDesc bc7Texture(const std::string& name, uint16_t size, uint8_t levels, bool alpha, bool opaqueBelowTop = false)
{
    TextureDesc t;
    t.name = name;
    t.width = t.height = size;
    t.stride = uint16_t(bc7StrideOf(size));
    t.format = kBc7;
    t.mipLevels = levels;
    uint32_t top = uint32_t(size) * t.stride;
    std::vector<uint8_t> image = paintLevel(size, size, alpha, 0);
    std::vector<uint8_t> opaque = paintLevel(size, size, false, 0);
    for (uint32_t j = 0; j < levels; j++) {
        uint32_t side = levelSide(size, j);
        if (j > 0) { // each level the 2 x 2 average of the one above, as mip chains are made
            image = averageLevel(image, levelSide(size, j - 1), levelSide(size, j - 1), side, side);
            opaque = averageLevel(opaque, levelSide(size, j - 1), levelSide(size, j - 1), side, side);
        }
        std::vector<uint8_t> blocks = encodeBc7Mode6(opaqueBelowTop && j > 0 ? opaque : image, side, side);
        blocks.resize(j < 16 ? top >> (2 * j) : 0);
        t.pixels.insert(t.pixels.end(), blocks.begin(), blocks.end());
    }
    return t;
}

// The source texels of level j of a texture (decoded BC7).
std::vector<uint8_t> sourceTexels(const TextureDesc& t, uint32_t j)
{
    uint32_t top = uint32_t(t.height) * t.stride, offset = 0;
    for (uint32_t i = 0; i < j; i++)
        offset += top >> (2 * i);
    uint32_t side = levelSide(t.width, j);
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    decodeBc7Image(t.pixels.data() + offset, side, side, rgba.data());
    return rgba;
}

struct NativeLevels {
    uint32_t rasterFormat = 0, d3dFormat = 0;
    uint16_t width = 0;
    uint8_t depth = 0, flags = 0;
    std::vector<std::vector<uint8_t>> levels;
};

std::vector<NativeLevels> readTxd(const std::string& file)
{
    std::vector<NativeLevels> out;
    RwDocument doc;
    EXPECT_TRUE(loadRwDocument(file, &doc)) << doc.error;
    const RwChunk* dict = doc.root(0x16);
    if (!dict)
        return out;
    for (size_t i = 0; i < dict->count(0x15); i++) {
        const RwChunk* st = dict->find(0x15, i)->find(0x1);
        size_t p = st->payload;
        NativeLevels v;
        v.rasterFormat = doc.u32(p + 72);
        v.d3dFormat = doc.u32(p + 76);
        v.width = doc.u16(p + 80);
        v.depth = doc.u8(p + 84);
        v.flags = doc.u8(p + 87);
        size_t at = p + 88;
        for (uint32_t l = 0; l < doc.u8(p + 85); l++) {
            uint32_t size = doc.u32(at);
            v.levels.push_back(doc.slice(at + 4, size));
            at += 4 + size;
        }
        out.push_back(v);
    }
    EXPECT_TRUE(doc.error.empty()) << doc.error;
    return out;
}

// Sums of absolute differences per channel between decoded DXT texels and the source's, and the texel count.
struct ErrorSum {
    double sum[4] = {};
    size_t texels = 0;

    void add(const std::vector<uint8_t>& dxt, bool dxt5, const std::vector<uint8_t>& source, uint32_t side)
    {
        std::vector<uint8_t> decoded(size_t(side) * side * 4);
        squish::DecompressImage(decoded.data(), int(side), int(side), dxt.data(), dxt5 ? squish::kDxt5 : squish::kDxt1);
        for (size_t i = 0; i < size_t(side) * side; i++)
            for (int c = 0; c < 4; c++)
                sum[c] += std::abs(int(decoded[i * 4 + c]) - int(source[i * 4 + c]));
        texels += size_t(side) * side;
    }
    // The largest per-channel mean absolute error.
    double worst() const
    {
        double w = 0;
        for (double s : sum)
            w = std::max(w, s / double(texels));
        return w;
    }
};

class TextureConversion : public LoggedDirTest {
protected:
    TextureConversion() : LoggedDirTest("texconvert") {}

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::vector<NativeLevels> convert(const std::vector<TextureDesc>& textures, std::string* log)
    {
        RscBuilder b;
        addTextureDictionary(b, textures);
        EXPECT_TRUE(b.writeFile(path("in.ytd")));
        std::remove(path("out.txd").c_str());
        carryOut(textureDictionaryEvents(path("in.ytd").c_str(), path("out.txd").c_str(), settings));
        EXPECT_TRUE(fileExists(path("out.txd")));
        *log = takeLog();
        return readTxd(path("out.txd"));
    }
};

const char* kWarnDxt1 =
    "  WARNING: Texture \"%s\" is in format BC7, which the older engine cannot read; it was converted to DXT1.";
const char* kWarnDxt5 =
    "  WARNING: Texture \"%s\" is in format BC7, which the older engine cannot read; it was converted to DXT5.";

// The log text of one conversion: its lines between the log's opening and closing lines.
std::string logged(const std::string& lines)
{
    return "Log started\n" + lines + "Log closed";
}

std::string warning(const char* format, const char* name)
{
    char text[256];
    std::snprintf(text, sizeof text, format, name);
    return std::string(text) + "\n";
}

} // namespace

TEST_F(TextureConversion, Bc7BecomesDxt1OrDxt5WithinEightOf255)
{
    settings.bConvertUnreadableTextures = true;
    std::vector<TextureDesc> source = {bc7Texture("wall", 64, 7, false), bc7Texture("fence", 64, 7, true)};
    std::string log;
    std::vector<NativeLevels> out = convert(source, &log);
    EXPECT_EQ(log, logged(warning(kWarnDxt1, "wall") + warning(kWarnDxt5, "fence")));
    ASSERT_EQ(out.size(), 2u);

    struct Expect {
        uint32_t d3dFormat, rasterFormat, flags;
        uint32_t sizes[7];
    };
    // DXT1: (64 * 32) >> 2j bytes; DXT5: (64 * 64) >> 2j, as for any DXT texture of that size.
    const Expect expect[2] = {{fourCC("DXT1"), 0x8200, 0x08, {2048, 512, 128, 32, 8, 2, 0}},
                              {fourCC("DXT5"), 0x8300, 0x09, {4096, 1024, 256, 64, 16, 4, 1}}};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(source[i].name);
        EXPECT_EQ(out[i].d3dFormat, expect[i].d3dFormat);
        EXPECT_EQ(out[i].rasterFormat, expect[i].rasterFormat);
        EXPECT_EQ(out[i].depth, 16);
        EXPECT_EQ(out[i].flags, expect[i].flags); // compressed, and alpha for DXT5
        ASSERT_EQ(out[i].levels.size(), 7u);
        bool dxt5 = i == 1;
        // Over the texels of every level of whole blocks (the smaller ones are cut by the size rule); the top
        // level alone must meet the bound too.
        ErrorSum all;
        for (uint32_t j = 0; j < 7; j++) {
            SCOPED_TRACE(j);
            ASSERT_EQ(out[i].levels[j].size(), expect[i].sizes[j]);
            uint32_t side = levelSide(64, j);
            if (side < 4)
                continue;
            ErrorSum level;
            level.add(out[i].levels[j], dxt5, sourceTexels(source[i], j), side);
            all.add(out[i].levels[j], dxt5, sourceTexels(source[i], j), side);
            if (j == 0) {
                EXPECT_LE(level.worst(), 8.0);
            }
            std::printf("%s level %u (%ux%u): mean absolute error %.2f of 255\n", source[i].name.c_str(), j, side,
                        side, level.worst());
        }
        EXPECT_LE(all.worst(), 8.0);
        std::printf("%s all levels: mean absolute error %.2f of 255\n", source[i].name.c_str(), all.worst());
    }
}

TEST_F(TextureConversion, LevelsUnderOneBlockAreAveragedFromTheLevelAbove)
{
    // The 2 x 2 and 1 x 1 levels of a DXT5 result hold 4 and 1 bytes: the start of the block encoded from the
    // 2 x 2 average of the level above.
    settings.bConvertUnreadableTextures = true;
    TextureDesc t = bc7Texture("fence", 8, 4, true);
    std::string log;
    std::vector<NativeLevels> out = convert({t}, &log);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].levels.size(), 4u);
    std::vector<uint8_t> level1 = sourceTexels(t, 1); // 4 x 4
    std::vector<uint8_t> level2 = averageLevel(level1, 4, 4, 2, 2);
    std::vector<uint8_t> level3 = averageLevel(level2, 2, 2, 1, 1);
    std::vector<uint8_t> block2 = encodeDxt(level2, 2, 2, true), block3 = encodeDxt(level3, 1, 1, true);
    EXPECT_EQ(out[0].levels[2], std::vector<uint8_t>(block2.begin(), block2.begin() + 4));
    EXPECT_EQ(out[0].levels[3], std::vector<uint8_t>(block3.begin(), block3.begin() + 1));
}

TEST_F(TextureConversion, DroppedLevelsStayDroppedAndDoNotDecideTheFormat)
{
    settings.bConvertUnreadableTextures = true;
    struct Case {
        int32_t baseLevel;
        uint32_t format;
        size_t levels;
        uint16_t width;
        uint32_t topBytes;
    };
    // Only the top level has alpha below 255: without it the texture is opaque.
    const Case cases[] = {
        {0, fourCC("DXT5"), 5, 32, 1024}, {1, fourCC("DXT1"), 4, 16, 128}, {9, fourCC("DXT1"), 1, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseLevel);
        settings.iBaseTextureLevel = c.baseLevel;
        std::string log;
        std::vector<NativeLevels> out = convert({bc7Texture("gate", 32, 5, true, true)}, &log);
        EXPECT_EQ(log, logged(warning(c.format == fourCC("DXT5") ? kWarnDxt5 : kWarnDxt1, "gate")));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].d3dFormat, c.format);
        EXPECT_EQ(out[0].width, c.width);
        ASSERT_EQ(out[0].levels.size(), c.levels);
        EXPECT_EQ(out[0].levels[0].size(), c.topBytes);
    }
}

TEST_F(TextureConversion, KeyOffCopiesAndRowsThatDoNotFitAreRefused)
{
    TextureDesc t = bc7Texture("wall", 16, 3, false);
    std::string log;
    std::vector<NativeLevels> out = convert({t}, &log);
    EXPECT_EQ(log, logged(""));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].d3dFormat, kBc7);
    EXPECT_EQ(out[0].levels[0], std::vector<uint8_t>(t.pixels.begin(), t.pixels.begin() + 256));

    // Rows of 32 bytes do not hold a 16-texel-wide BC7 texture: copied as it is, with a warning.
    settings.bConvertUnreadableTextures = true;
    t.stride = 32;
    t.pixels.clear();
    out = convert({t}, &log);
    EXPECT_EQ(log, logged("  WARNING: Texture \"wall\" is in format BC7, which the older engine cannot read; its rows "
                          "do not match its width, so it was copied unchanged.\n"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].d3dFormat, kBc7);
    EXPECT_EQ(out[0].levels[0].size(), 512u);
}

TEST_F(TextureConversion, EmbeddedDictionaryOfAModelToo)
{
    settings.bConvertUnreadableTextures = true;
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "crate")}));
    d.models.push_back(singleGeometryModel(quadGeometry()));
    d.embeddedTextures = {bc7Texture("crate", 16, 3, true)};
    ASSERT_TRUE(writeDrawableDictionaryFile(path("props.ydd"), {0x1A2B}, {d}));
    carryOut(drawableDictionaryEvents(path("props.ydd").c_str(), settings, ColMaterialRules()));
    EXPECT_NE(takeLog().find(warning(kWarnDxt5, "crate")), std::string::npos);
    std::vector<NativeLevels> out = readTxd(path("1A2B.internal.txd"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].d3dFormat, fourCC("DXT5"));
    ASSERT_EQ(out[0].levels.size(), 3u);
    EXPECT_EQ(out[0].levels[0].size(), 256u);
}
