/*
 * Builds clumps and atomics in memory, writes them to a captured stream and reads the bytes back
 * as a tree of chunks. The size functions are held against the bytes really written, because chunk
 * headers carry sizes that must match what follows them. The parsed tree then shows the order of
 * the children, and payload offsets show the field values. Expected totals are sums of 12-byte
 * chunk headers and fixed records, so a change to a record's layout has to be followed in these
 * sums.
 */
#include "rwstream/clump.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>


namespace {

// Writes the clump to memory and parses it back; checks the byte count against clumpSize.
void writeAndParse(const DffClump* clump, RwDocument* doc)
{
    // The ASSERT macros return from this helper alone, so a calling test goes on after a failure
    // here. The size check comes before the parse so that a wrong clumpSize is reported as such.
    MemoryCapture out;
    ASSERT_TRUE(writeClump(out.get(), clump));
    ASSERT_EQ(out.size(), clumpSize(clump));
    ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), doc)) << doc->error;
}

// A clump with identity frames, small geometries and one atomic on frame 0.
DffClump simpleClump(int32_t numFrames = 1, int32_t numGeometries = 1)
{
    // The first argument gives one atomic, which the flags line below relies on when it indexes
    // atomics[0].
    DffClump clump = makeClump(1, numFrames, numGeometries);
    for (DffGeometry& g : clump.geometries)
        g = makeGeometry(1, 3, 0x52, 0, 0, 0, 0, 1);
    // A non-zero value makes the flags word recognisable among the zeros of the atomic's struct.
    clump.atomics[0].flags = 5;
    return clump;
}

} // namespace

TEST(RwClump, OneFrameOneGeometryOneAtomic)
{
    DffClump clump = simpleClump();
    RwDocument doc;
    writeAndParse(&clump, &doc);
    const RwChunk* root = doc.root(0x10);
    ASSERT_NE(root, nullptr);
    // The five children are the struct, the frame list, the geometry list, the atomic and a
    // closing extension, which is present even when empty.
    ASSERT_EQ(root->children.size(), 5u);
    const RwChunk& st = root->children[0];
    EXPECT_EQ(st.type, 0x1u);
    EXPECT_EQ(doc.payloadOf(st), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const RwChunk& frames = root->children[1];
    EXPECT_EQ(frames.type, 0xEu);
    // 96 = 12 for the list header, 12 for the struct header, 4 for the count, 56 for the frame and
    // 12 for its empty extension.
    EXPECT_EQ(frames.total(), 96u);
    EXPECT_EQ(frameListSize(clump.frames), 96u);
    size_t p = frames.find(0x1)->payload;
    EXPECT_EQ(doc.i32(p), 1);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(doc.f32(p + 4 + 4 * i), identity[i]) << i;
    // The twelve floats end at 4 + 48 = 52, where the parent index follows; -1 marks a frame
    // without a parent. The last word of the 56-byte record is at 56.
    EXPECT_EQ(doc.i32(p + 52), -1);
    EXPECT_EQ(doc.i32(p + 56), 0);
    EXPECT_EQ(frames.find(0x3)->size, 0u);
    EXPECT_EQ(root->children[2].type, 0x1Au);
    EXPECT_EQ(root->children[2].count(0xF), 1u);
    const RwChunk& atomic = root->children[3];
    EXPECT_EQ(atomic.type, 0x14u);
    // 52 = 12 for the atomic header, 12 + 16 for the struct and 12 for the empty extension.
    EXPECT_EQ(atomic.total(), 52u);
    EXPECT_EQ(doc.payloadOf(*atomic.find(0x1)),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(atomic.find(0x3)->size, 0u);
    EXPECT_EQ(root->children[4].type, 0x3u);
    EXPECT_EQ(root->children[4].size, 0u);
}

TEST(RwClump, FrameNames)
{
    DffClump clump = simpleClump(3);
    // An empty name is still a name: it sets present and yields a chunk with no payload. A frame
    // whose name was never set gets an extension of size 0 instead.
    setFrameName(&clump.frames[0].name, "");
    setFrameName(&clump.frames[1].name, "wheel_lf");
    setFrameName(&clump.frames[1].name, "root"); // replaces the earlier text
    setFrameName(&clump.frames[2].name, nullptr);
    EXPECT_EQ(clump.frames[0].name.present, 1);
    EXPECT_EQ(clump.frames[2].name.present, 1);
    EXPECT_EQ(clump.frames[2].name.text, "");
    RwDocument doc;
    writeAndParse(&clump, &doc);
    const RwChunk* frames = doc.root(0x10)->find(0xE);
    ASSERT_EQ(frames->count(0x3), 3u);
    const RwChunk* ext0 = frames->find(0x3, 0);
    // The 12 bytes are the header of the name chunk alone.
    EXPECT_EQ(ext0->size, 12u);
    ASSERT_NE(ext0->find(0x253F2FE), nullptr);
    EXPECT_EQ(ext0->find(0x253F2FE)->size, 0u);
    const RwChunk* name1 = frames->find(0x3, 1)->find(0x253F2FE);
    ASSERT_NE(name1, nullptr);
    EXPECT_EQ(doc.payloadOf(*name1), (std::vector<uint8_t>{'r', 'o', 'o', 't'})); // no terminator, no padding
    EXPECT_EQ(frames->find(0x3, 2)->size, 12u);
}

TEST(RwClump, SkeletonBoneHierarchy)
{
    DffClump clump = simpleClump(4);
    // Frame b + 1 hangs below frame b, so frames 1 to 3 form a chain under frame 0 and get node
    // ids 10, 11 and 12. Frame 0 gets no bone data.
    for (int b = 0; b < 3; b++) {
        DffFrame& f = clump.frames[b + 1];
        f.parent = b;
        f.boneHierarchy.present = 1;
        f.boneHierarchy.version = 0x100;
        f.boneHierarchy.nodeId = 10 + b;
    }
    // The first bone alone holds the node list for the whole skeleton; the other two leave theirs
    // empty.
    DffBoneHierarchy& skeleton = clump.frames[1].boneHierarchy;
    skeleton.keyFrameSize = 36;
    for (int i = 0; i < 3; i++)
        skeleton.nodes.push_back(DffBoneNode{10 + i, i, i == 2 ? 1 : 0});
    RwDocument doc;
    writeAndParse(&clump, &doc);
    const RwChunk* frames = doc.root(0x10)->find(0xE);
    EXPECT_EQ(frames->find(0x3, 0)->size, 0u);
    const RwChunk* bones = frames->find(0x3, 1)->find(0x11E);
    ASSERT_NE(bones, nullptr);
    // Five words (version, node id, node count, a zero and the key frame size) and three words for
    // each of three nodes: (5 + 9) * 4 = 56.
    EXPECT_EQ(bones->size, 56u);
    size_t p = bones->payload;
    const int32_t expected[14] = {0x100, 10, 3, 0, 36, 10, 0, 0, 11, 1, 0, 12, 2, 1};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(doc.i32(p + 4 * i), expected[i]) << i;
    for (int b = 2; b <= 3; b++) {
        const RwChunk* other = frames->find(0x3, b)->find(0x11E);
        ASSERT_NE(other, nullptr);
        // Without nodes the chunk stops after version, id and a count of 0, so no key frame size
        // is written.
        EXPECT_EQ(other->size, 12u);
        EXPECT_EQ(doc.i32(other->payload + 4), 9 + b);
        EXPECT_EQ(doc.i32(other->payload + 8), 0);
    }
    // 28 covers the two headers and the count, 68 is a frame record plus its extension header, 32
    // + 36 is the first bone chunk and 24 is each short one: 416 in all.
    EXPECT_EQ(frames->total(), 28u + 4 * 68 + (32 + 36) + 2 * 24);
}

TEST(RwClump, TwoHundredGeometries)
{
    DffClump clump = simpleClump(1, 200);
    // List header, struct header and count: 12 + 12 + 4.
    uint32_t expected = 28;
    for (int i = 0; i < 200; i++)
        expected += geometrySize(&clump.geometries[i]);
    EXPECT_EQ(geometryListSize(clump.geometries), expected);
    RwDocument doc;
    writeAndParse(&clump, &doc);
    const RwChunk* list = doc.root(0x10)->find(0x1A);
    EXPECT_EQ(list->count(0xF), 200u);
    EXPECT_EQ(list->total(), expected);
    EXPECT_EQ(doc.u32(list->find(0x1)->payload), 200u);
}

TEST(RwClump, AtomicExtensions)
{
    struct Case {
        bool slot1, slot2, materialEffects, pipeline;
        uint32_t extensionSize;
    };
    // Render rights take 12 + 8 bytes, material effects and pipeline 12 + 4 each, so all four
    // together give 20 + 20 + 16 + 16 = 72.
    const Case cases[] = {
        {false, true, false, false, 20},
        {true, false, false, false, 20},
        {true, true, false, false, 40},
        {false, false, true, false, 16},
        {false, false, false, true, 16},
        {true, true, true, true, 72},
    };
    for (const Case& c : cases) {
        DffAtomic atomic;
        atomic.flags = 5;
        // The slots carry different values so that the check below can tell which one was written
        // when a single slot is in use.
        atomic.renderRights[0] = DffRenderRights{c.slot1, 0x116, 1};
        atomic.renderRights[1] = DffRenderRights{c.slot2, 0x133, 2};
        atomic.hasMaterialEffects = c.materialEffects;
        atomic.materialEffects = 7;
        atomic.hasPipeline = c.pipeline;
        atomic.pipelineId = 0x53F2009A;
        EXPECT_EQ(atomicSize(&atomic), 52 + c.extensionSize);
        MemoryCapture out;
        ASSERT_TRUE(writeAtomic(out.get(), &atomic));
        EXPECT_EQ(out.size(), atomicSize(&atomic));
        RwDocument doc;
        ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), &doc)) << doc.error;
        const RwChunk* ext = doc.root(0x14)->find(0x3);
        EXPECT_EQ(ext->size, c.extensionSize);
        ASSERT_EQ(ext->count(0x1F), size_t(c.slot1) + size_t(c.slot2));
        std::vector<uint32_t> order;
        for (const RwChunk& child : ext->children)
            order.push_back(child.type);
        // The order is fixed whatever the combination: slot 1, slot 2, material effects, pipeline.
        // An unused part leaves no empty chunk behind.
        std::vector<uint32_t> expected;
        if (c.slot1)
            expected.push_back(0x1F);
        if (c.slot2)
            expected.push_back(0x1F);
        if (c.materialEffects)
            expected.push_back(0x120);
        if (c.pipeline)
            expected.push_back(0x253F2F3);
        EXPECT_EQ(order, expected);
        // With slot 1 unused, the first 0x1F chunk must hold the values of slot 2.
        if (c.slot2 && !c.slot1) {
            EXPECT_EQ(doc.u32(ext->find(0x1F)->payload), 0x133u);
            EXPECT_EQ(doc.u32(ext->find(0x1F)->payload + 4), 2u);
        }
        if (c.pipeline) {
            EXPECT_EQ(doc.u32(ext->find(0x253F2F3)->payload), 0x53F2009Au);
        }
    }
}

TEST(RwClump, AtomicWithEmbeddedGeometry)
{
    DffClump clump = simpleClump();
    DffAtomic& atomic = clump.atomics[0];
    // The atomic owns this geometry, and it comes on top of the one in the clump's list. It is
    // written between the atomic's struct and its extension, hence three children and 52 bytes
    // plus the geometry.
    atomic.geometry.reset(new DffGeometry(makeGeometry(2, 4, 0x16, 0, 0, 0, 0, 2)));
    EXPECT_EQ(atomicSize(&atomic), 52 + geometrySize(atomic.geometry.get()));
    RwDocument doc;
    writeAndParse(&clump, &doc);
    const RwChunk* a = doc.root(0x10)->find(0x14);
    ASSERT_EQ(a->children.size(), 3u);
    EXPECT_EQ(a->children[1].type, 0xFu);
    EXPECT_EQ(a->children[1].total(), geometrySize(atomic.geometry.get()));
}
