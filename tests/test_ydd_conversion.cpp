/*
 * Builds damaged and intact drawable dictionaries in memory, converts them and checks the files
 * and log text that come out. Descriptions made by small helpers go into an RscBuilder, whose
 * bytes the fixture writes as props.ydd and runs through drawableDictionaryEvents and carryOut.
 * The results are read back as chunk trees, with DffFile giving offsets into a written model.
 * Tests in the fixture share its folder, settings and log, so settings must be set before the
 * conversion they should affect, and a later conversion in a test overwrites files of the same
 * name. The last test runs the real executable instead.
 */
#include "app/converters.h"
#include "app/driver.h"
#include "app/output.h"
#include "common/log.h"
#include "rwstream/binstream.h"
#include "model/drawable_to_dff.h"
#include "resource/drawable_records.h"
#include "settings/settings.h"
#include "tests/builder/chunk_reader.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tests/logged_dir_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Loc = RscBuilder::Loc;
using Patch = std::function<void(RscBuilder&, const std::vector<DrawableLocs>&)>;

constexpr uint32_t kRwStruct = 0x1, kRwString = 0x2, kRwExtension = 0x3, kRwTexture = 0x6,
                   kRwMaterial = 0x7, kRwMaterialList = 0x8, kRwFrameList = 0xE, kRwGeometry = 0xF,
                   kRwClump = 0x10, kRwAtomic = 0x14, kRwGeometryList = 0x1A, kRwBoneHierarchy = 0x11E,
                   kRwSkin = 0x116, kRwMeshSplit = 0x50E, kRwEffects2d = 0x253F2F8,
                   kRwExtraColours = 0x253F2F9, kRwFrameName = 0x253F2FE, kRwTextureDictionary = 0x16,
                   kRwNativeTexture = 0x15;

// A drawable dictionary laid out like addDrawableDictionary, handing the places of each drawable's records to patch
// so a test can damage them. nullHashes leaves the hash array pointer null; nullSlot >= 0 leaves that slot of the
// drawable list null.
void buildDictionary(RscBuilder& b, const std::vector<uint32_t>& hashes, const std::vector<DrawableDesc>& drawables,
                     const Patch& patch = nullptr, bool nullHashes = false, int nullSlot = -1)
{
    // The dictionary record keeps its hash list at 0x20 and its drawable pointer list at 0x30;
    // both are filled in below, once the things they point to have been added.
    Loc rec = b.alloc(RscBuilder::System, 0x40);
    std::vector<Loc> recs;
    // Sized to the full count before the loop because addDrawable receives a pointer to an
    // element; growing the vector meanwhile would invalidate it. The element of a null slot stays
    // default-constructed, so a patch must not use its places.
    std::vector<DrawableLocs> locs(drawables.size());
    for (size_t i = 0; i < drawables.size(); ++i)
        recs.push_back(int(i) == nullSlot ? Loc() : addDrawable(b, drawables[i], true, &locs[i]));
    b.putPointerList(rec, 0x30, recs);
    // An empty hash vector and nullHashes both skip the whole list, its two counts included, while
    // the drawable list above is still written.
    if (!hashes.empty() && !nullHashes)
        b.putList(rec, 0x20, b.addU32s(RscBuilder::System, hashes), uint16_t(hashes.size()),
                  uint16_t(hashes.size()));
    // Runs last so that the patch sees finished records and its overwritten pointers are not
    // replaced again by the code above.
    if (patch)
        patch(b, locs);
}

// Appends bytes so that they end exactly at the padded end of the system block (nothing readable after them).
Loc addAtSystemBlockEnd(RscBuilder& b, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t>& sys = b.blockData(RscBuilder::System);
    // Rounds the used size up to 16 before the block size is chosen, so that the bytes still fit
    // behind the existing data if that data is padded. 5000 used bytes count as 5008 here.
    size_t used = (sys.size() + 15) / 16 * 16;
    uint32_t f = RscBuilder::flagsForSize(uint32_t(used + bytes.size()));
    // Decodes the block size from the flags: 8192 shifted by the low four bits, times the
    // seven-bit count from bit 17 up. With shift 0 and count 1 the block ends at 8192, so four
    // bytes are placed at 8188 to 8191.
    size_t end = size_t((uint64_t(8192) << (f & 15u)) * ((f >> 17) & 0x7Fu));
    sys.resize(end - bytes.size(), 0);
    // Alignment 1 keeps the bytes directly behind the zero fill; a larger one could push them past
    // the computed end. Anything added to the system block afterwards would follow these bytes and
    // undo the placement, so this has to be the last addition.
    return b.addBytes(RscBuilder::System, bytes.data(), bytes.size(), 1);
}

// A written .dff read back: the clump's main chunks and small accessors.
struct DffFile {
    // The chunk pointers below are looked up in this document, so they are meant to be used only
    // while it lives and is not loaded again.
    RwDocument doc;
    const RwChunk* clump = nullptr;
    const RwChunk* frames = nullptr;
    const RwChunk* geometry = nullptr;
    const RwChunk* atomic = nullptr;

    // Fails on an unreadable file and also when the clump, frame list, first geometry or atomic is
    // missing. The accessors follow these pointers unchecked, which is why tests assert on load
    // before using them.
    bool load(const std::string& path)
    {
        if (!loadRwDocument(path, &doc))
            return false;
        clump = doc.root(kRwClump);
        frames = clump ? clump->find(kRwFrameList) : nullptr;
        geometry = clump ? clump->path({kRwGeometryList, kRwGeometry}) : nullptr;
        atomic = clump ? clump->find(kRwAtomic) : nullptr;
        return frames && geometry && atomic;
    }
    // Word 0 is the number of atomics, word 1 of lights, word 2 of cameras.
    uint32_t clumpWord(int i) const { return doc.u32(clump->find(kRwStruct)->payload + 4 * i); }
    uint32_t frameCount() const { return doc.u32(frames->find(kRwStruct)->payload); }
    // Frame records are 56 bytes each and follow a 4-byte count, so frame 2 starts at 4 + 112 =
    // 116. Within a record the position starts at byte 36 and the parent index is at byte 48.
    size_t frameAt(uint32_t i) const { return frames->find(kRwStruct)->payload + 4 + 56 * i; }
    int32_t frameParent(uint32_t i) const { return doc.i32(frameAt(i) + 48); }
    float framePosition(uint32_t i, int c) const { return doc.f32(frameAt(i) + 36 + 4 * c); }
    // Relies on the frame list holding one extension per frame in frame order, empty ones
    // included; the i-th extension then belongs to frame i.
    const RwChunk* frameExtension(uint32_t i) const { return frames->find(kRwExtension, i); }
    // The frame's name, or "<none>" without a name chunk.
    std::string frameName(uint32_t i) const
    {
        const RwChunk* n = frameExtension(i)->find(kRwFrameName);
        return n ? doc.text(n->payload, n->size) : "<none>";
    }
    size_t geometryStruct() const { return geometry->find(kRwStruct)->payload; }
    uint32_t format() const { return doc.u32(geometryStruct()); }
    int32_t numTriangles() const { return doc.i32(geometryStruct() + 4); }
    int32_t numVertices() const { return doc.i32(geometryStruct() + 8); }
    // Offset of the morph target's sphere: after the colours, the UV sets and the triangles.
    size_t sphereAt() const
    {
        // The UV set count comes from bits 16 to 23 of the format if they are not zero, otherwise
        // from flag 0x80 (two sets) or 0x4 (one set).
        uint32_t f = format();
        uint32_t sets = (f >> 16) & 0xFF ? (f >> 16) & 0xFF : (f & 0x80) ? 2
                                                          : (f & 0x4)    ? 1
                                                                         : 0;
        size_t nv = size_t(numVertices());
        // Colours take 4 bytes per vertex, a UV pair 8 per vertex and set, a triangle 8. For
        // format 0x0001005E with 11 vertices and 5 triangles that is 44 + 8 * (11 + 5) = 172,
        // which puts the sphere 188 bytes into the struct, after the 16-byte header. Without
        // vertices no array is counted.
        size_t arrays = nv ? ((f & 0x8) ? 4 * nv : 0) + 8 * (sets * nv + size_t(numTriangles())) : 0;
        return geometryStruct() + 16 + arrays;
    }
    const RwChunk* materialList() const { return geometry->find(kRwMaterialList); }
    size_t materialCount() const { return materialList()->count(kRwMaterial); }
    // The diffuse texture name of material k, or "<untextured>".
    std::string textureName(size_t k) const
    {
        // k must be below materialCount(), since the material found is used without a check.
        const RwChunk* t = materialList()->find(kRwMaterial, k)->find(kRwTexture);
        if (!t)
            return "<untextured>";
        // Takes the first string of the texture chunk, which holds the diffuse name.
        const RwChunk* s = t->find(kRwString);
        return doc.text(s->payload, s->size);
    }
    // Returns null when the geometry carries no such extension, which tests use to check that a
    // feature was left out.
    const RwChunk* extension(uint32_t type) const { return geometry->find(kRwExtension)->find(type); }
};

// A textured quad model (two triangles) on the given shader.
ModelDesc quadModel(uint16_t shader = 0, float z = 0)
{
    return singleGeometryModel(quadGeometry(z), shader);
}

// A plain prop: one textured quad, no skeleton, no lights, no embedded textures.
DrawableDesc plainProp(const char* texture = "prop")
{
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", texture)}));
    d.models.push_back(quadModel());
    return d;
}

// Three bones: 0 root (no parent), 1 and 2 children of bone 0; bone 1's name is long, bone 2 has none.
SkeletonDesc threeBoneSkeleton()
{
    // The bone ids differ from the bone indices for bones 1 and 2, so a mix-up of the two shows in
    // the results. Elements 12 to 14 of a local matrix are the translation, and each child sets
    // different ones to tell the axes apart.
    SkeletonDesc k;
    BoneDesc root;
    root.name = "root";
    root.boneId = 0;
    root.parent = -1;
    BoneDesc left;
    left.name = "a_bone_name_longer_than_twenty_three";
    left.boneId = 4096;
    left.parent = 0;
    left.local.m[12] = 1.5f;
    left.local.m[13] = -2.0f;
    BoneDesc right;
    right.nullName = true;
    right.boneId = 17;
    right.parent = 0;
    right.local.m[14] = 3.0f;
    k.bones = {root, left, right};
    return k;
}

// A skinned quad whose vertices are bound to bones 0 to 2 through a bone map.
ModelDesc skinnedQuad()
{
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.uvs = {{0, 0, 1, 0, 1, 1, 0, 1}};
    // Four weight bytes per vertex, adding up to 255. Only vertex 1 is shared between two bones,
    // 128 for entry 1 and 127 for entry 2, so the largest number of weights on a vertex is two.
    v.weights = {255, 0, 0, 0, 128, 127, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    v.blendIndices = {0, 0, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    GeometryDesc g = packGeometry(v, {0, 1, 2, 0, 2, 3});
    // Maps each entry to the bone of the same number. Vertices 1 and 2 use entry 2, so a map cut
    // to two entries no longer covers them.
    g.boneMap = {0, 1, 2};
    ModelDesc m = singleGeometryModel(g);
    m.hasSkin = true;
    return m;
}

// Supplies every test with a folder of its own purpose through LoggedDirTest, plus the write,
// convert and read-log cycle.
class YddConversion : public LoggedDirTest {
protected:
    YddConversion() : LoggedDirTest("ydd") {}

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Writes the dictionary as props.ydd and converts it; returns what the conversion wrote to the log.
    std::string convert(const RscBuilder& b)
    {
        std::string in = path("props.ydd");
        EXPECT_TRUE(b.writeFile(in));
        // The log keeps growing over the conversions of a test, so its length is noted first and
        // only the text added after it is returned. An empty result therefore means that this
        // conversion logged nothing.
        size_t before = readFileText(path("log.txt")).size();
        carryOut(drawableDictionaryEvents(in.c_str(), settings, ColMaterialRules()));
        return readFileText(path("log.txt")).substr(before);
    }
    // Takes descriptions instead of a finished builder. The hash array is written whenever hashes
    // is not empty; tests that need its pointer null call buildDictionary themselves.
    std::string convert(const std::vector<uint32_t>& hashes, const std::vector<DrawableDesc>& drawables,
                        const Patch& patch = nullptr, int nullSlot = -1)
    {
        RscBuilder b;
        buildDictionary(b, hashes, drawables, patch, false, nullSlot);
        return convert(b);
    }

    // The files of the folder apart from the input and the log, sorted.
    std::vector<std::string> outputs() const
    {
        // Directory iteration has no fixed order, so the names are sorted to compare with literal
        // lists. The order is by character code, digits before capitals. Subfolders are listed
        // too.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            std::string n = e.path().filename().string();
            if (n != "props.ydd" && n != "log.txt")
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST(DrawableToDff, HierarchyNodeFlags)
{
    // Computes the flags bone by bone and checks them against the function that handles all bones
    // at once, so a call tests their agreement even if its result is ignored.
    auto flags = [](std::vector<int16_t> parents) {
        std::vector<SrcBone> bones;
        for (int16_t p : parents)
            bones.push_back(SrcBone{p, nullptr, 0});
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < bones.size(); ++i)
            out.push_back(hierarchyNodeFlags(i, bones.data(), uint32_t(bones.size())));
        EXPECT_EQ(hierarchyNodeFlagsOfAll(bones.data(), uint32_t(bones.size())), out);
        return out;
    };
    // The expected values fit this reading: 1 for a bone without children, 2 for a bone with no
    // later bone of the same parent, and the last bone is exempt from 2. Here bone 0 has children
    // and no later sibling (2), bone 1 is childless but has a later sibling (1), and bone 2 is
    // last (1).
    EXPECT_EQ(flags({-1, 0, 0}), (std::vector<uint32_t>{2, 1, 1}));
    EXPECT_EQ(flags({-1, 0, 1}), (std::vector<uint32_t>{2, 2, 1}));
    // Two roots: the first has a later sibling (parent -1), the second none; the last bone never gets bit 1.
    EXPECT_EQ(flags({-1, -1, 1}), (std::vector<uint32_t>{1, 2, 1}));
    // Covers all four values: bone 1 has both a child and a later sibling (0), bone 2 has neither
    // (3).
    EXPECT_EQ(flags({-1, 0, 1, 0}), (std::vector<uint32_t>{2, 0, 3, 1}));
    EXPECT_EQ(flags({-1}), (std::vector<uint32_t>{1}));
    // Parents outside the skeleton, negative ones other than -1, and 16-bit sibling matches.
    EXPECT_EQ(flags({-1, 5, 5, -2, 0}), (std::vector<uint32_t>{2, 1, 3, 3, 1}));
    uint32_t seed = 7;
    std::vector<int16_t> parents(3000);
    for (int16_t& p : parents) {
        seed = seed * 1664525u + 1013904223u;
        // The top 12 bits of the seed give 0 to 4095, so parents range from -200 to 3895. With
        // 3000 bones that mixes valid parents, negative ones and ones past the end. The fixed
        // start value makes each run use the same list.
        p = int16_t(int32_t(seed >> 20) - 200);
    }
    flags(parents); // the single-node and all-node flags agree
}

TEST_F(YddConversion, OneModelFilePerDrawableNamedByItsHash)
{
    DrawableDesc withTextures = plainProp("crate");
    withTextures.embeddedTextures = {TextureDesc()};
    withTextures.embeddedTextures[0].name = "crate";
    // File names are the hash in capital hexadecimal without leading zeros: 6699 becomes 1A2B and
    // 0 becomes 0. The largest 32-bit value checks that the hash is not treated as signed.
    std::string log = convert({6699, 4294967295u, 0}, {withTextures, plainProp(), plainProp()});
    EXPECT_EQ(log, "");
    EXPECT_EQ(outputs(), (std::vector<std::string>{"0.col", "0.dff", "1A2B.col", "1A2B.dff", "1A2B.internal.txd",
                                                   "FFFFFFFF.col", "FFFFFFFF.dff"}));
    DffFile dff;
    ASSERT_TRUE(dff.load(path("FFFFFFFF.dff"))) << dff.doc.error;
    EXPECT_EQ(dff.frameName(0), "FFFFFFFF");

    RwDocument txd;
    ASSERT_TRUE(loadRwDocument(path("1A2B.internal.txd"), &txd)) << txd.error;
    const RwChunk* dict = txd.root(kRwTextureDictionary);
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(dict->count(kRwNativeTexture), 1u);
    // The texture name starts 8 bytes into the native texture's struct.
    EXPECT_EQ(txd.text(dict->find(kRwNativeTexture)->find(kRwStruct)->payload + 8, 64), "crate");

    // Without collision generation only the models and the embedded dictionary are written.
    for (const std::string& n : outputs())
        std::remove(path(n).c_str());
    // The old outputs were deleted above, since leftover .col files would otherwise hide whether
    // this run wrote any.
    settings.bGenerateCollision = false;
    convert({6699, 4294967295u, 0}, {withTextures, plainProp(), plainProp()});
    EXPECT_EQ(outputs(), (std::vector<std::string>{"0.dff", "1A2B.dff", "1A2B.internal.txd", "FFFFFFFF.dff"}));
}

TEST_F(YddConversion, ModelFileStructureAndValues)
{
    settings.bGenerateCollision = false;
    DrawableDesc d;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", "wall")}),
                 makeShader("default", {textureParam("DiffuseSampler", "roof")})};
    ModelDesc m;
    m.geometries = {quadGeometry(), triangleGeometry()};
    // The first geometry uses shader 1 and the second shader 0, so materials taken in geometry
    // order instead of through the mapping would fail the checks below.
    m.shaderMapping = {1, 0};
    d.models = {m, quadModel(0, 2.0f)};
    LightDesc corona;
    corona.position[0] = 1.0f;
    corona.position[2] = 5.0f;
    corona.colour[0] = 200;
    LightDesc noCorona;
    noCorona.coronaSize = 0;
    d.lights = {corona, noCorona};
    const float lo[3] = {0, 0, 0}, hi[3] = {4, 3, 12};
    std::memcpy(d.boundsMin, lo, sizeof(lo));
    std::memcpy(d.boundsMax, hi, sizeof(hi));
    convert({0xAB}, {d});

    DffFile dff;
    ASSERT_TRUE(dff.load(path("AB.dff"))) << dff.doc.error;
    SCOPED_TRACE(dumpRwTree(dff.doc));
    EXPECT_EQ(dff.clumpWord(0), 1u); // one atomic, no lights, no cameras
    EXPECT_EQ(dff.clumpWord(1), 0u);
    EXPECT_EQ(dff.clumpWord(2), 0u);
    ASSERT_EQ(dff.frameCount(), 1u);
    EXPECT_EQ(dff.frameParent(0), -1);
    EXPECT_EQ(dff.frameName(0), "AB");
    EXPECT_EQ(dff.frameExtension(0)->find(kRwBoneHierarchy), nullptr);
    size_t atomic = dff.atomic->find(kRwStruct)->payload;
    EXPECT_EQ(dff.doc.u32(atomic), 0u);
    EXPECT_EQ(dff.doc.u32(atomic + 4), 0u);
    EXPECT_EQ(dff.doc.u32(atomic + 8), 5u);

    // Positions, normals, day prelight colours, one UV set, 0x40; explicit UV-set count 1.
    EXPECT_EQ(dff.format(), 0x0001005Eu);
    // The geometries of both models are merged into one: 4 + 3 vertices from the first model and 4
    // from the second, with 2 + 1 + 2 triangles.
    EXPECT_EQ(dff.numVertices(), 11);
    EXPECT_EQ(dff.numTriangles(), 5);
    size_t sphere = dff.sphereAt();
    // The sphere's centre is the middle of the drawable's stored bounds, (0 + 4) / 2 = 2 on the
    // first axis, and not derived from the vertices, which lie elsewhere.
    EXPECT_EQ(dff.doc.f32(sphere), 2.0f);
    EXPECT_EQ(dff.doc.f32(sphere + 4), 1.5f);
    EXPECT_EQ(dff.doc.f32(sphere + 8), 6.0f);
    EXPECT_NEAR(dff.doc.f32(sphere + 12), 6.3246f, 1e-4f);
    EXPECT_EQ(dff.doc.f32(sphere + 12), float(0.5 * std::sqrt(160.0)));

    ASSERT_EQ(dff.materialCount(), 2u);
    EXPECT_EQ(dff.textureName(0), "wall");
    EXPECT_EQ(dff.textureName(1), "roof");

    const RwChunk* split = dff.extension(kRwMeshSplit);
    ASSERT_NE(split, nullptr);
    size_t p = split->payload;
    EXPECT_EQ(dff.doc.u32(p), 0u);
    // One mesh per source geometry, 6 + 3 + 6 = 15 indices in total. The second and third mesh
    // both use material 0 and still stay separate.
    ASSERT_EQ(dff.doc.u32(p + 4), 3u);
    EXPECT_EQ(dff.doc.u32(p + 8), 15u);
    // Indices are rebased onto the merged vertex array, so each mesh starts at the number of
    // vertices before it: 0, then 4, then 4 + 3 = 7.
    const uint32_t meshIndices[3] = {6, 3, 6}, meshMaterials[3] = {1, 0, 0}, firstIndex[3] = {0, 4, 7};
    p += 12;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(dff.doc.u32(p), meshIndices[k]) << k;
        EXPECT_EQ(dff.doc.u32(p + 4), meshMaterials[k]) << k;
        EXPECT_EQ(dff.doc.u32(p + 8), firstIndex[k]) << k;
        // Each mesh has an 8-byte header followed by 4 bytes per index; the first mesh takes 8 +
        // 24 = 32 bytes.
        p += 8 + 4 * meshIndices[k];
    }

    // Two light effects: flags 64 with a corona, 72 without.
    const RwChunk* fx = dff.extension(kRwEffects2d);
    ASSERT_NE(fx, nullptr);
    // A 4-byte count, then per light a 20-byte header and 76 bytes of data, so entries lie 96
    // bytes apart. The colour opens the data and the flags byte is 24 bytes into it.
    EXPECT_EQ(fx->size, 4u + 2 * (20 + 76));
    EXPECT_EQ(dff.doc.u32(fx->payload), 2u);
    size_t e0 = fx->payload + 4, e1 = e0 + 96;
    EXPECT_EQ(dff.doc.f32(e0), 1.0f);
    EXPECT_EQ(dff.doc.f32(e0 + 8), 5.0f);
    EXPECT_EQ(dff.doc.u8(e0 + 20), 200);
    EXPECT_EQ(dff.doc.u8(e0 + 20 + 24), 64);
    EXPECT_EQ(dff.doc.u8(e1 + 20 + 24), 72);

    // Night prelight: extra colours at the base level 0.4 (102) for every vertex.
    const RwChunk* night = dff.extension(kRwExtraColours);
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(night->size, 4u + 4 * 11);
    EXPECT_NE(dff.doc.u32(night->payload), 0u);
    // Reads the last of the 11 vertices, which belongs to the second model, to show that the
    // colours reach the end of the merged array.
    EXPECT_EQ(dff.doc.slice(night->payload + 4 + 4 * 10, 4), (std::vector<uint8_t>{102, 102, 102, 255}));
    EXPECT_EQ(dff.extension(kRwSkin), nullptr);

    // Without prelight and lights none of these extensions are written.
    settings.bGenerateDayPrelight = false;
    settings.bGenerateNightPrelight = false;
    d.lights.clear();
    convert({0xAB}, {d});
    DffFile plain;
    ASSERT_TRUE(plain.load(path("AB.dff"))) << plain.doc.error;
    // Differs from the earlier format only in bit 0x8, the prelight colours: 0x5E - 0x08 = 0x56.
    EXPECT_EQ(plain.format(), 0x00010056u);
    EXPECT_EQ(plain.extension(kRwEffects2d), nullptr);
    EXPECT_EQ(plain.extension(kRwExtraColours), nullptr);
    EXPECT_NE(plain.extension(kRwMeshSplit), nullptr);
}

TEST_F(YddConversion, ExportedSkeletonGivesBoneFramesHierarchyAndSkin)
{
    settings.bGenerateCollision = false;
    DrawableDesc d = plainProp();
    d.hasSkeleton = true;
    d.skeleton = threeBoneSkeleton();
    d.models = {skinnedQuad()};

    // Skeleton not exported: one frame named by the model, no hierarchy, no skin.
    convert({0x5}, {d});
    DffFile flat;
    ASSERT_TRUE(flat.load(path("5.dff"))) << flat.doc.error;
    EXPECT_EQ(flat.frameCount(), 1u);
    EXPECT_EQ(flat.frameName(0), "5");
    EXPECT_EQ(flat.frameExtension(0)->find(kRwBoneHierarchy), nullptr);
    EXPECT_EQ(flat.extension(kRwSkin), nullptr);

    settings.bExportSkeleton = true;
    convert({0x5}, {d});
    DffFile dff;
    ASSERT_TRUE(dff.load(path("5.dff"))) << dff.doc.error;
    SCOPED_TRACE(dumpRwTree(dff.doc));
    // The exported skeleton adds one frame per bone below a nameless root frame. Bone i becomes
    // frame i + 1 and parents shift likewise, so parent -1 turns into frame 0 and parent 0 into
    // frame 1.
    ASSERT_EQ(dff.frameCount(), 4u);
    EXPECT_EQ((std::vector<int32_t>{dff.frameParent(0), dff.frameParent(1), dff.frameParent(2), dff.frameParent(3)}),
              (std::vector<int32_t>{-1, 0, 1, 1}));
    EXPECT_EQ(dff.frameName(0), "<none>");
    EXPECT_EQ(dff.frameExtension(0)->size, 0u);
    EXPECT_EQ(dff.frameName(1), "root");
    // Names are cut to 23 characters. A bone without a name is called after its index, hence
    // bone_2 for the bone whose id is 17.
    EXPECT_EQ(dff.frameName(2), "a_bone_name_longer_than");
    EXPECT_EQ(dff.frameName(3), "bone_2");
    EXPECT_EQ(dff.framePosition(2, 0), 1.5f);
    EXPECT_EQ(dff.framePosition(2, 1), -2.0f);
    EXPECT_EQ(dff.framePosition(3, 2), 3.0f);
    EXPECT_EQ(dff.doc.u32(dff.atomic->find(kRwStruct)->payload), 0u); // the atomic hangs on the root frame

    // Frame 1 carries the whole hierarchy: version, own id, 3 nodes, flags 0, key frame size 36, nodes.
    const RwChunk* h1 = dff.frameExtension(1)->find(kRwBoneHierarchy);
    ASSERT_NE(h1, nullptr);
    // Five header words and three words for each of the three nodes: 20 + 36 = 56 bytes.
    ASSERT_EQ(h1->size, 56u);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 14; ++i)
        words.push_back(dff.doc.u32(h1->payload + 4 * i));
    // The nodes are triples of bone id, index and flags: (0, 0, 2), (4096, 1, 1) and (17, 2, 1).
    // The flags are those HierarchyNodeFlags expects for parents -1, 0, 0.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x100, 0, 3, 0, 36, 0, 0, 2, 4096, 1, 1, 17, 2, 1}));
    for (uint32_t f = 2; f < 4; ++f) {
        const RwChunk* h = dff.frameExtension(f)->find(kRwBoneHierarchy);
        ASSERT_NE(h, nullptr);
        // The other bones carry just version, own id and a node count of 0, three words in all.
        EXPECT_EQ(h->size, 12u);
        EXPECT_EQ(dff.doc.u32(h->payload + 4), f == 2 ? 4096u : 17u);
        EXPECT_EQ(dff.doc.u32(h->payload + 8), 0u);
    }

    // Skin: 3 bones, the bone indices through the bone map, sorted weights.
    const RwChunk* skin = dff.extension(kRwSkin);
    ASSERT_NE(skin, nullptr);
    // After 4 header bytes come the 3 used-bone entries, then 4 index bytes per vertex from s + 7,
    // then 16 weight bytes per vertex from s + 7 + 16. The checks below read vertex 1, the one
    // with two weights, so they add 4 and 16 to those starts.
    size_t s = skin->payload;
    EXPECT_EQ(dff.doc.u8(s), 3);     // bones
    EXPECT_EQ(dff.doc.u8(s + 1), 3); // used bones
    EXPECT_EQ(dff.doc.u8(s + 2), 2); // at most two weights on a vertex
    EXPECT_EQ(dff.doc.slice(s + 4, 3), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(dff.doc.slice(s + 7 + 4, 4), (std::vector<uint8_t>{1, 2, 0, 0}));
    EXPECT_EQ(dff.doc.f32(s + 7 + 16 + 16), 128 / 255.0f);
    // Header, used bones, 4 + 16 bytes for each of 4 vertices, a 64-byte matrix for each of 3
    // bones and 12 closing bytes: 291 in total.
    EXPECT_EQ(skin->size, 4u + 3 + 20 * 4 + 64 * 3 + 12);
}

TEST_F(YddConversion, LevelOfDetailStepsDownToAFilledList)
{
    settings.bGenerateCollision = false;
    // Model 0: one quad (4 vertices); model 1: two quads (8); model 2: a triangle (3).
    DrawableDesc d = plainProp();
    // The three models have different vertex counts, so the count in the written file tells which
    // list was used.
    ModelDesc two;
    two.geometries = {quadGeometry(), quadGeometry(1)};
    d.models = {quadModel(), two, singleGeometryModel(triangleGeometry())};
    struct Case {
        const char* what;
        int32_t wanted;
        std::vector<std::vector<int32_t>> lists; // per level; {-2}: absent
        int32_t vertices;
    };
    const Case cases[] = {
        {"list 2 empty, list 1 filled", 2, {{0}, {1}, {}, {2}}, 8},
        {"list 3 filled", 3, {{0}, {1}, {}, {2}}, 3},
        {"lists 1 to 3 absent or empty", 3, {{0}, {-2}, {}, {-2}}, 4},
        {"null entries are left out", 1, {{0}, {-1, 2, -1}, {-2}, {-2}}, 3},
        {"level 0 empty too", 3, {{}, {-2}, {-2}, {}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wanted level is where the search starts; it goes down until a list names a model. In
        // the first case level 2 is empty, so list 1 with its 8-vertex model is used. If even
        // level 0 is empty, a model file with no vertices is still written.
        settings.iLodLevel = c.wanted;
        DrawableDesc lod = d;
        for (int level = 0; level < 4; ++level) {
            const std::vector<int32_t>& l = c.lists[size_t(level)];
            // Keeps an absent list apart from one that is present but empty; both must be stepped
            // over. A -1 inside a list is a null entry, not an absent list.
            lod.lods[level].present = !(l.size() == 1 && l[0] == -2);
            lod.lods[level].models = lod.lods[level].present ? l : std::vector<int32_t>();
        }
        convert({1}, {lod});
        DffFile dff;
        ASSERT_TRUE(dff.load(path("1.dff"))) << dff.doc.error;
        EXPECT_EQ(dff.numVertices(), c.vertices);
        EXPECT_EQ(dff.numTriangles(), c.vertices == 3 ? 1 : c.vertices / 2);
    }
}

TEST_F(YddConversion, EmptyDictionariesWriteNothing)
{
    {
        SCOPED_TRACE("count 0");
        EXPECT_EQ(convert({}, {}), "");
        EXPECT_TRUE(outputs().empty());
    }
    {
        SCOPED_TRACE("no hash array");
        RscBuilder b;
        // Two drawables without any hashes: nothing is written, since there is nothing to name the
        // files by.
        buildDictionary(b, {1, 2}, {plainProp(), plainProp()}, nullptr, true);
        convert(b);
        EXPECT_TRUE(outputs().empty());
    }
}

TEST_F(YddConversion, DamagedDrawablesAreSkippedOthersConvert)
{
    settings.bExportSkeleton = true;
    // Gives each drawable a texture and a light, so that a skipped one would give itself away by
    // leaving a .col or .internal.txd behind.
    auto withEverything = [](DrawableDesc d) {
        d.embeddedTextures = {TextureDesc()};
        d.lights = {LightDesc()};
        return d;
    };
    DrawableDesc badIndex = withEverything(plainProp());
    // The quad has vertices 0 to 3, so 4 is the first index out of range.
    badIndex.models[0].geometries[0].indices = {0, 1, 4};
    DrawableDesc badBlend = withEverything(plainProp());
    badBlend.hasSkeleton = true;
    badBlend.skeleton = threeBoneSkeleton();
    badBlend.models = {skinnedQuad()};
    // Copied from badBlend while that is still an intact description; its bone map is damaged only
    // by the patch, which touches drawable 2 alone. The null matrices are thus this drawable's one
    // defect.
    DrawableDesc noArrays = badBlend;
    noArrays.skeleton.nullMatrices = true;
    DrawableDesc good = withEverything(plainProp());
    good.hasSkeleton = true;
    good.skeleton = threeBoneSkeleton();
    good.models = {skinnedQuad()};

    // The bone map of drawable 2 is cut to two entries at the end of the block; its vertices name entry 2.
    auto shortMap = [](RscBuilder& b, const std::vector<DrawableLocs>& locs) {
        // The four bytes are two 16-bit entries, 0 and 1. Placed at the very end of the block,
        // they leave no bytes behind them that could pass for entry 2.
        b.putPointer(locs[2].geometries[0][0], kGeometryBoneMap, addAtSystemBlockEnd(b, {0, 0, 1, 0}));
    };
    std::string log =
        convert({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}, {good, badIndex, badBlend, noArrays, good, good, good},
                shortMap, 5);
    std::string in = path("props.ydd");
    // Compares the whole log, so the order of the warnings and the absence of others are checked
    // too. Each names the drawable by its position and, in brackets, its hexadecimal hash.
    EXPECT_EQ(log, "  WARNING: Drawable 1 (11) of \"" + in + "\" was skipped: an index is at or beyond the vertex count.\n"
                                                             "  WARNING: Drawable 2 (12) of \"" +
                       in + "\" was skipped: blend indices lie beyond the bone map.\n"
                            "  WARNING: Drawable 3 (13) of \"" +
                       in +
                       "\" was skipped: its skeleton has no readable local transforms.\n"
                       "  WARNING: Drawable 5 (15) of \"" +
                       in + "\" was skipped: its slot is empty.\n");
    EXPECT_EQ(outputs(), (std::vector<std::string>{"10.col", "10.dff", "10.internal.txd", "14.col", "14.dff",
                                                   "14.internal.txd", "16.col", "16.dff", "16.internal.txd"}));

    // Without the skeleton export the bone map and the matrices are not needed: drawables 2 and 3 convert.
    for (const std::string& n : outputs())
        std::remove(path(n).c_str());
    settings.bExportSkeleton = false;
    log = convert({0x10, 0x11, 0x12, 0x13, 0x14}, {good, badIndex, badBlend, noArrays, good}, shortMap);
    EXPECT_NE(log.find("Drawable 1 (11)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Drawable 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("Drawable 3"), std::string::npos) << log;
    // Four of the five drawables convert, with a .col, .dff and .internal.txd each. Only the bad
    // index still matters without the skeleton.
    EXPECT_EQ(outputs().size(), 12u);
    EXPECT_FALSE(fileExists(path("11.dff")));
}

TEST_F(YddConversion, HashArrayShorterThanTheDrawablesRefusesTheFile)
{
    RscBuilder b;
    // Three drawables but two hashes. The whole file is refused, even the drawables that would
    // have a hash.
    addDrawableDictionary(b, {1, 2}, {plainProp(), plainProp(), plainProp()}, 2);
    std::string log = convert(b);
    EXPECT_EQ(log, "  WARNING: \"" + path("props.ydd") +
                       "\" was skipped: the hash array does not hold one hash per drawable.\n");
    EXPECT_TRUE(outputs().empty());
}

TEST_F(YddConversion, DamagedEmbeddedTexturesWriteNoTextureDictionary)
{
    DrawableDesc d = plainProp();
    TextureDesc fine, damaged;
    damaged.name = "damaged";
    damaged.nullPixels = true;
    // One intact and one damaged texture: a single bad one is enough to drop the whole dictionary,
    // while the model and collision are still written.
    d.embeddedTextures = {fine, damaged};
    std::string log = convert({0x77}, {d});
    EXPECT_NE(log.find("  WARNING: Texture 1 of \"" + path("props.ydd") + "\""), std::string::npos) << log;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"77.col", "77.dff"}));
    DffFile dff;
    EXPECT_TRUE(dff.load(path("77.dff"))) << dff.doc.error;
}

TEST_F(YddConversion, BlockedModelPathStillWritesCollisionAndTextures)
{
    // A folder of the same name makes opening the model file for writing fail.
    ASSERT_TRUE(std::filesystem::create_directory(path("2A.dff")));
    DrawableDesc d = plainProp();
    d.embeddedTextures = {TextureDesc()};
    // The count runs on across tests in the same process, so only its increase is compared.
    uint32_t boxes = reportedErrorCount();
    convert({0x2A, 0x2B}, {d, d});
    EXPECT_EQ(reportedErrorCount(), boxes + 1);
    EXPECT_EQ(std::string(lastReportedError()), "Error opening the file " + path("2A.dff"));
    // The 2A.dff listed here is the blocking folder, not a model. The files of 2B show that the
    // error does not stop the drawables after it.
    EXPECT_EQ(outputs(), (std::vector<std::string>{"2A.col", "2A.dff", "2A.internal.txd", "2B.col", "2B.dff",
                                                   "2B.internal.txd"}));
    RwDocument txd;
    EXPECT_TRUE(loadRwDocument(path("2A.internal.txd"), &txd)) << txd.error;
    EXPECT_GT(readFileBytes(path("2A.col")).size(), 0u);
    std::filesystem::remove(path("2A.dff"));
}

TEST_F(YddConversion, VertexLimitWarningFrom65535Vertices)
{
    settings.bGenerateCollision = false;
    for (uint32_t count : {65534u, 65535u}) {
        SCOPED_TRACE(count);
        // Positions only; the geometry's own count is 0 and the vertex buffer holds the real one.
        GeometryDesc g;
        g.componentMask = 0x1;
        g.componentTypes = 6;
        g.stride = 12;
        g.vertexBytes.assign(size_t(count) * 12, 0);
        g.vertexCount = 0;
        g.bufferVertexCount = count;
        // Names the last vertex, so the index check passes only if the count is taken from the
        // vertex buffer; against the geometry's own count of 0 every index would be out of range.
        // Even 65534 still fits the 16-bit index.
        g.indices = {0, 1, uint16_t(count - 1)};
        DrawableDesc d = plainProp();
        d.models = {singleGeometryModel(g)};
        std::string log = convert({0xBEEF}, {d});
        DffFile dff;
        ASSERT_TRUE(dff.load(path("BEEF.dff"))) << dff.doc.error;
        EXPECT_EQ(dff.numVertices(), int32_t(count));
        if (count == 65535)
            EXPECT_EQ(log, "  WARNING: Mesh has more than 65535 vertices (65535). Edit this model manually to "
                           "prevent crashes in-game.\n");
        else
            EXPECT_EQ(log, "");
    }
}

TEST(YddProgram, RealExecutableConvertsADictionaryBesideIt)
{
    std::string root = makeTempDir("yddexe");
    // The input lies in a subfolder of the folder the program is run with, which lets the checks
    // below tell output beside the input from output in the root.
    makeDirs(root + "/props");
    DrawableDesc d = plainProp();
    d.embeddedTextures = {TextureDesc()};
    RscBuilder b;
    addDrawableDictionary(b, {6699, 4294967295u, 0}, {d, plainProp(), plainProp()});
    ASSERT_TRUE(b.writeFile(root + "/props/props.ydd"));
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    // The expected exit code is 1 even though the conversion succeeds.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Converting ydd: " + systemPath(root + "/props/props.ydd")), std::string::npos) << r.out;
    for (const char* name : {"1A2B.dff", "1A2B.col", "1A2B.internal.txd", "FFFFFFFF.dff", "FFFFFFFF.col", "0.dff",
                             "0.col"})
        EXPECT_TRUE(fileExists(root + "/props/" + name)) << name;
    // The drawable with hash 0 has no embedded textures, so it gets no dictionary.
    EXPECT_FALSE(fileExists(root + "/props/0.internal.txd"));
    EXPECT_FALSE(fileExists(root + "/1A2B.dff"));
    removeTree(root);
}
