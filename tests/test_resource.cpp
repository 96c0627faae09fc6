#include "resource/inflate.h"
#include "resource/rsc_file.h"
#include "resource/rsc_pointer.h"
#include "resource/texture_records.h"
#include "tests/builder/rsc_builder.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

struct TempFile {
    std::string dir = makeTempDir("rsc");
    std::string path = dir + "/file.ytd";
    ~TempFile() { removeTree(dir); }
};

std::vector<uint8_t> header(uint32_t sysFlags, uint32_t gfxFlags)
{
    std::vector<uint8_t> h(16);
    uint32_t w[4] = {0x37435352, 13, sysFlags, gfxFlags};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            h[i * 4 + k] = uint8_t(w[i] >> (8 * k));
    return h;
}

std::vector<uint8_t> fileOf(uint32_t sysFlags, uint32_t gfxFlags, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> f = header(sysFlags, gfxFlags);
    std::vector<uint8_t> z = rawDeflate(payload);
    f.insert(f.end(), z.begin(), z.end());
    return f;
}

} // namespace

TEST(Loader, PageFlagsWorkedValues)
{
    struct Case {
        uint32_t flags, size;
    } cases[] = {{0, 0}, {0x00020000, 8192}, {0x00000800, 16384}, {0x00000010, 131072}, {0x01000000, 4096}, {0x0F000000, 7680}, {0x90020001, 16384}, {0x00000081, 65536}, {0x50000000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pageFlagsToSize(c.flags), c.size) << std::hex << c.flags;
}

TEST(Loader, LoadsBlocksBackToBack)
{
    TempFile t;
    std::vector<uint8_t> payload(8192);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 31);
    // Arbitrary magic and version load the same way; a version nibble in the flags is ignored.
    std::vector<uint8_t> f = fileOf(0x50020000, 0x50000000, payload);
    f[0] = 'X';
    f[4] = 99;
    ASSERT_TRUE(writeBytesToFile(t.path, f));
    RscFile r = loadResource(t.path.c_str());
    ASSERT_TRUE(hasRootRecord(r));
    EXPECT_EQ(r.systemSize(), 8192u);
    EXPECT_EQ(r.graphicsSize(), 0u);
    EXPECT_EQ(r.graphicsData(), r.systemData() + 8192);
    EXPECT_EQ(std::memcmp(r.systemData(), payload.data(), 8192), 0);
    EXPECT_EQ(r.inflateStatus(), 0);
    // Moving hands the buffer over and leaves the source without blocks.
    const uint8_t* buffer = r.systemData();
    RscFile moved = std::move(r);
    EXPECT_EQ(moved.systemData(), buffer);
    EXPECT_EQ(moved.systemSize(), 8192u);
    EXPECT_EQ(r.systemData(), nullptr);
    EXPECT_EQ(r.systemSize(), 0u);
    EXPECT_FALSE(hasRootRecord(r));
}

TEST(Loader, StreamingMatchesSingleStepAcrossBufferBoundaries)
{
    // Incompressible data makes the stream span many 16 KiB reads; 32768 bytes fill the output buffer exactly.
    std::mt19937 rng(7);
    for (uint32_t size : {16384u, 32768u, 65536u + 123u}) {
        TempFile t;
        std::vector<uint8_t> payload(size);
        for (uint8_t& b : payload)
            b = uint8_t(rng());
        uint32_t flags = RscBuilder::flagsForSize(size);
        payload.resize(pageFlagsToSize(flags), 0);
        std::vector<uint8_t> f = fileOf(flags, 0, payload);
        f.insert(f.end(), {1, 2, 3, 4}); // bytes after the end of the stream are ignored
        ASSERT_TRUE(writeBytesToFile(t.path, f));
        RscFile r = loadResource(t.path.c_str());
        ASSERT_EQ(r.totalSize(), payload.size());
        EXPECT_EQ(std::memcmp(r.systemData(), payload.data(), payload.size()), 0) << size;
    }
}

TEST(Loader, TruncatedStreamKeepsDecodedPrefixAndZeroRest)
{
    TempFile t;
    std::mt19937 rng(3);
    std::vector<uint8_t> payload(65536);
    for (uint8_t& b : payload)
        b = uint8_t(rng());
    std::vector<uint8_t> f = fileOf(0x00000081, 0, payload);
    f.resize(16 + 1024);
    ASSERT_TRUE(writeBytesToFile(t.path, f));
    // The destination may hold anything on entry: what the stream does not fill reads as zero afterwards.
    for (bool fast : {false, true}) {
        std::vector<uint8_t> dest(65536, 0xAA);
        InflateResult res = inflatePayload(f.data() + 16, f.size() - 16, dest.data(), uint32_t(dest.size()), fast);
        EXPECT_EQ(res.status, -3);
        EXPECT_GT(res.produced, 512u);
        EXPECT_LT(res.produced, 2048u);
        EXPECT_EQ(std::memcmp(dest.data(), payload.data(), 512), 0) << fast;
        EXPECT_EQ(std::count(dest.begin() + std::ptrdiff_t(res.produced), dest.end(), 0), 65536 - std::ptrdiff_t(res.produced))
            << fast;
    }
    // A clean stream shorter than the destination, taken whole by the fast path, leaves zeros after its end.
    std::vector<uint8_t> whole = fileOf(0x00000081, 0, payload);
    for (bool fast : {false, true}) {
        std::vector<uint8_t> dest(65536 + 4096, 0xAA);
        InflateResult res =
            inflatePayload(whole.data() + 16, whole.size() - 16, dest.data(), uint32_t(dest.size()), fast);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.produced, 65536u);
        EXPECT_EQ(std::memcmp(dest.data(), payload.data(), payload.size()), 0) << fast;
        EXPECT_EQ(std::count(dest.begin() + 65536, dest.end(), 0), 4096) << fast;
    }

    RscFile r = loadResource(t.path.c_str());
    ASSERT_EQ(r.systemSize(), 65536u);
    EXPECT_EQ(std::memcmp(r.systemData(), payload.data(), 512), 0);
    EXPECT_EQ(r.systemData()[65535], 0);
    // The loader keeps the inflate status for its callers.
    EXPECT_EQ(r.inflateStatus(), -3);
}

TEST(Loader, RefusesFilesWithoutUsableBlocks)
{
    TempFile t;
    EXPECT_FALSE(hasRootRecord(loadResource((t.dir + "/missing.ytd").c_str())));

    writeBytesToFile(t.path, {1, 2, 3});
    EXPECT_FALSE(hasRootRecord(loadResource(t.path.c_str())));

    // Text is not a resource: its first bytes give implausible sizes for the file's length.
    writeTextFile(t.path, "This is a plain text file and not a resource at all.\n");
    EXPECT_FALSE(hasRootRecord(loadResource(t.path.c_str())));

    // Sizes beyond what deflate can expand the payload to, or beyond 32 bits, are refused.
    std::vector<uint8_t> f = fileOf(0x0000000F | (127u << 17), 0x0000000F | (127u << 17), std::vector<uint8_t>(64));
    writeBytesToFile(t.path, f);
    EXPECT_FALSE(hasRootRecord(loadResource(t.path.c_str())));
}

TEST(Loader, DictionaryDeclaringBlocksFarLargerThanItsFile)
{
    // A small texture dictionary may declare blocks up to 500 times its file size; the tail stays zero.
    TempFile t;
    std::vector<uint8_t> payload(64, 0x11);
    payload.resize(pageFlagsToSize(0x00000010), 0); // 128 KiB of mostly zeros compress to very little
    std::vector<uint8_t> f = fileOf(0x00000010, 0, payload);
    ASSERT_LT(f.size() * 500, payload.size() * 2);
    writeBytesToFile(t.path, f);
    RscFile r = loadResource(t.path.c_str());
    ASSERT_TRUE(hasRootRecord(r));
    EXPECT_EQ(r.systemData()[0], 0x11);
}

namespace {

struct Loaded {
    TempFile t;
    RscFile f;
    explicit Loaded(const RscBuilder& b)
    {
        b.writeFile(t.path);
        f = loadResource(t.path.c_str());
    }
};

} // namespace

TEST(Pointers, SlotDecoding)
{
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x40);
    b.putRawSlot(root, 0x00, 0x50000010);
    b.putRawSlot(root, 0x08, 0x60000000);
    b.putRawSlot(root, 0x10, 0x70000010);
    b.putRawSlot(root, 0x18, 0x10000010);
    b.putRawSlot(root, 0x20, 0);
    b.putRawSlot(root, 0x28, 0xDEADBEEF50000010ull); // high bits do not count
    b.putRawSlot(root, 0x30, 0x50FFFFF0);            // beyond the end of the block
    b.alloc(RscBuilder::Graphics, 32);
    Loaded l(b);
    RscRef r = rscRoot(l.f);
    RscRef t0 = rscPointer(l.f, r, 0x00);
    EXPECT_TRUE(t0.present);
    EXPECT_EQ(t0.pos, 16u);
    EXPECT_EQ(t0.end, l.f.systemSize());
    RscRef t1 = rscPointer(l.f, r, 0x08);
    EXPECT_TRUE(t1.present);
    EXPECT_EQ(l.f.systemData() + t1.pos, l.f.graphicsData());
    EXPECT_EQ(t1.end, l.f.totalSize());
    EXPECT_FALSE(rscPointer(l.f, r, 0x10).present);
    EXPECT_FALSE(rscPointer(l.f, r, 0x18).present);
    EXPECT_FALSE(rscPointer(l.f, r, 0x20).present);
    EXPECT_EQ(rscPointer(l.f, r, 0x28).pos, 16u);
    EXPECT_FALSE(rscPointer(l.f, r, 0x30).present);
    // A slot that does not fit in its block is none, and reads past the block fail.
    EXPECT_FALSE(rscPointer(l.f, r, l.f.systemSize() - 4).present);
    uint32_t v;
    EXPECT_FALSE(rscU32(l.f, r, l.f.systemSize() - 2, &v));
    EXPECT_TRUE(rscU32(l.f, r, l.f.systemSize() - 4, &v));
}

TEST(TextureRecords, NullElementsAndSharedNames)
{
    RscBuilder b;
    RscBuilder::Loc dict = b.alloc(RscBuilder::System, 0x40);
    TextureDesc a;
    a.name = "first";
    RscBuilder::Loc t0 = addTexture(b, a);
    RscBuilder::Loc t2 = addTexture(b, a);
    // Texture 2 points at texture 0's name string.
    std::vector<uint8_t> slot0(8);
    std::memcpy(slot0.data(), b.blockData(RscBuilder::System).data() + t0.offset + 0x28, 8);
    b.putBytes(t2, 0x28, slot0.data(), 8);
    b.putPointerList(dict, 0x30, {t0, RscBuilder::Loc(), t2});
    Loaded l(b);
    RscRef root = rscRoot(l.f);

    RscList list = textureDictionaryTextures(l.f, root);
    ASSERT_EQ(list.count, 3);
    EXPECT_FALSE(rscListElement(l.f, list, 1).present);
    RscTextureInfo i0, i2;
    ASSERT_TRUE(readTextureInfo(l.f, rscListElement(l.f, list, 0), &i0));
    ASSERT_TRUE(readTextureInfo(l.f, rscListElement(l.f, list, 2), &i2));
    EXPECT_STREQ(i0.name, "first");
    EXPECT_EQ(i0.name, i2.name);
    EXPECT_TRUE(i0.pixelData.present);
    EXPECT_GE(l.f.systemData() + i0.pixelData.pos, l.f.graphicsData());
}

TEST(Pointers, EmptyAndNullListsHaveNoElements)
{
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x40);
    RscBuilder::Loc texture = addTexture(b, TextureDesc());
    RscBuilder::Loc items = b.addPointerArray(RscBuilder::System, {texture});
    b.putList(root, 0x00, items, 0, 1);             // count 0
    b.putList(root, 0x10, RscBuilder::Loc(), 5, 5); // null items
    Loaded l(b);
    RscList empty = rscList(l.f, rscRoot(l.f), 0x00);
    EXPECT_TRUE(empty.items.present);
    EXPECT_EQ(empty.count, 0);
    EXPECT_FALSE(rscListElement(l.f, empty, 0).present);
    RscList null = rscList(l.f, rscRoot(l.f), 0x10);
    EXPECT_FALSE(null.items.present);
    EXPECT_EQ(null.count, 5);
    EXPECT_FALSE(rscListElement(l.f, null, 0).present);
}

TEST(TextureRecords, NameWithoutTerminatorInsideItsBlockIsUnreadable)
{
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x90);
    b.alloc(RscBuilder::Graphics, 0);
    std::vector<uint8_t>& sys = b.blockData(RscBuilder::System);
    // Fill the rest of the padded block with letters so no terminator follows the name.
    uint32_t padded = pageFlagsToSize(RscBuilder::flagsForSize(uint32_t(sys.size())));
    RscBuilder::Loc name = b.alloc(RscBuilder::System, padded - uint32_t(sys.size()), 1);
    std::fill(sys.begin() + name.offset, sys.end(), 'A');
    b.putPointer(root, 0x28, name);
    Loaded l(b);
    const char* text = nullptr;
    EXPECT_FALSE(readTextureName(l.f, rscRoot(l.f), &text));
    // A null name pointer reads as an empty name.
    RscBuilder b2;
    b2.alloc(RscBuilder::System, 0x90);
    Loaded l2(b2);
    ASSERT_TRUE(readTextureName(l2.f, rscRoot(l2.f), &text));
    EXPECT_STREQ(text, "");
}
