#include "app/converters.h"
#include "app/driver.h"
#include "app/output.h"
#include "common/log.h"
#include "model/fragment.h"
#include "rwstream/binstream.h"
#include "rwstream/geometry.h"
#include "settings/settings.h"
#include "tests/builder/chunk_reader.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include "tests/logged_dir_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <filesystem>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Building blocks

Matrix4 translation(float x, float y, float z)
{
    return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

// A quarter turn about z (x axis onto y) followed by a translation.
Matrix4 quarterTurnZ(float x, float y, float z)
{
    return Matrix4{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

// A bone translated by (x, y, z) relative to its parent; its inverse bind undoes the model-space position
// (mx, my, mz) (identity when not given).
BoneDesc bone(const char* name, uint16_t id, int16_t parent, float x, float y, float z, float mx = 0, float my = 0,
              float mz = 0)
{
    BoneDesc b;
    b.name = name;
    b.boneId = id;
    b.parent = parent;
    b.local = translation(x, y, z);
    b.inverseBind = translation(-mx, -my, -mz);
    return b;
}

// One triangle with its corner at (x, y, z): corners +0, +x, +y.
GeometryDesc triangleAt(float x, float y, float z)
{
    VertexArrays v;
    v.positions = {x, y, z, x + 1, y, z, x, y + 1, z};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.uvs = {{0, 0, 1, 0, 0, 1}};
    return packGeometry(v, {0, 1, 2});
}

ModelDesc model(const GeometryDesc& g, uint16_t shader = 0, bool skinned = false, uint8_t boneIndex = 0)
{
    ModelDesc m = singleGeometryModel(g, shader);
    m.hasSkin = skinned;
    m.boneIndex = boneIndex;
    return m;
}

DrawableDesc drawable(std::vector<ModelDesc> models, std::vector<float> mn = {0, 0, 0}, std::vector<float> mx = {1, 1, 1})
{
    DrawableDesc d;
    d.models = std::move(models);
    for (int a = 0; a < 3; ++a) {
        d.boundsMin[a] = mn[a];
        d.boundsMax[a] = mx[a];
    }
    return d;
}

FragmentChildDesc child(int16_t boneId, DrawableDesc d)
{
    FragmentChildDesc c;
    c.boneId = boneId;
    c.drawable = std::move(d);
    return c;
}

// Puts the models on the given levels only (level -> model indices).
void setLods(DrawableDesc* d, std::vector<std::pair<int, std::vector<int32_t>>> levels)
{
    for (auto& l : levels) {
        d->lods[l.first].present = true;
        d->lods[l.first].models = l.second;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reading the written model file back

struct FrameView {
    float rows[12];
    int32_t parent;
    bool named;       // a frame-name chunk is present
    std::string name; // its text
    int32_t nodes;    // bone-hierarchy node count, -1 without a hierarchy
};

struct MaterialView {
    int32_t flags;
    uint8_t colour[4];
    bool textured;
    std::string texture;
};

std::vector<uint8_t> colourOf(const MaterialView& m)
{
    return std::vector<uint8_t>(m.colour, m.colour + 4);
}

struct GeometryView {
    uint32_t format;
    int32_t triangles, vertices;
    float sphere[4];
    std::vector<float> positions;
    std::vector<MaterialView> materials;
    uint32_t meshes;
    bool skinned;
    std::vector<uint8_t> boneIndices;   // 4 per vertex
    std::vector<float> weights;         // 4 per vertex
    std::vector<float> effectPositions; // 3 per 2D effect
    bool hasEffects;
    bool hasExtraColours;
    bool hasBreakable;
};

struct AtomicView {
    int32_t frame, geometry, flags;
};

struct DffView {
    int32_t numAtomics;
    std::vector<FrameView> frames;
    std::vector<GeometryView> geometries;
    std::vector<AtomicView> atomics;

    // Position of vertex v of geometry g as (x, y, z).
    std::vector<float> position(size_t g, size_t v) const
    {
        const std::vector<float>& p = geometries.at(g).positions;
        return {p.at(3 * v), p.at(3 * v + 1), p.at(3 * v + 2)};
    }
};

void readGeometry(const RwDocument& doc, const RwChunk& geo, GeometryView* out)
{
    const RwChunk* st = geo.find(0x1);
    ASSERT_NE(st, nullptr);
    size_t at = st->payload;
    out->format = doc.u32(at);
    out->triangles = doc.i32(at + 4);
    out->vertices = doc.i32(at + 8);
    uint32_t nv = uint32_t(out->vertices), nt = uint32_t(out->triangles);
    at += 16;
    if (nv > 0) {
        if (out->format & kGeometryPrelit)
            at += 4 * size_t(nv);
        at += 8 * size_t(texCoordSetCount(out->format)) * nv + 8 * size_t(nt);
    }
    for (int k = 0; k < 4; ++k)
        out->sphere[k] = doc.f32(at + 4 * k);
    bool hasVertices = doc.u32(at + 16) != 0;
    at += 24;
    if (hasVertices)
        for (uint32_t i = 0; i < 3 * nv; ++i)
            out->positions.push_back(doc.f32(at + 4 * i));

    const RwChunk* list = geo.find(0x8);
    ASSERT_NE(list, nullptr);
    for (size_t i = 0; i < list->count(0x7); ++i) {
        const RwChunk* mat = list->find(0x7, i);
        const RwChunk* ms = mat->find(0x1);
        MaterialView m;
        m.flags = doc.i32(ms->payload);
        for (int c = 0; c < 4; ++c)
            m.colour[c] = doc.u8(ms->payload + 4 + c);
        m.textured = doc.i32(ms->payload + 12) != 0;
        if (const RwChunk* name = mat->path({0x6, 0x2}))
            m.texture = doc.text(name->payload, name->size);
        out->materials.push_back(m);
    }

    const RwChunk* ext = geo.find(0x3);
    ASSERT_NE(ext, nullptr);
    const RwChunk* split = ext->find(0x50E);
    out->meshes = split ? doc.u32(split->payload + 4) : 0;
    const RwChunk* skin = ext->find(0x116);
    out->skinned = skin != nullptr;
    if (skin) {
        uint32_t used = doc.u8(skin->payload + 1), maxWeights = doc.u8(skin->payload + 2);
        size_t p = skin->payload + 4 + (used > 0 && maxWeights > 0 ? used : 0);
        for (uint32_t i = 0; i < 4 * nv; ++i)
            out->boneIndices.push_back(doc.u8(p + i));
        p += 4 * size_t(nv);
        for (uint32_t i = 0; i < 4 * nv; ++i)
            out->weights.push_back(doc.f32(p + 4 * i));
    }
    out->hasExtraColours = ext->find(0x253F2F9) != nullptr;
    out->hasBreakable = ext->find(0x253F2FD) != nullptr;
    const RwChunk* fx = ext->find(0x253F2F8);
    out->hasEffects = fx != nullptr;
    if (fx) {
        uint32_t count = doc.u32(fx->payload);
        size_t p = fx->payload + 4;
        for (uint32_t i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c)
                out->effectPositions.push_back(doc.f32(p + 4 * c));
            p += 20 + doc.u32(p + 16);
        }
    }
}

// Parses the clump of a written .dff: frames with names and hierarchies, geometries and atomics.
void readDff(const std::string& path, DffView* out)
{
    RwDocument doc;
    ASSERT_TRUE(loadRwDocument(path, &doc)) << doc.error;
    const RwChunk* clump = doc.root(0x10);
    ASSERT_NE(clump, nullptr);
    out->numAtomics = doc.i32(clump->find(0x1)->payload);

    const RwChunk* frames = clump->find(0xE);
    ASSERT_NE(frames, nullptr);
    const RwChunk* fs = frames->find(0x1);
    uint32_t n = doc.u32(fs->payload);
    ASSERT_EQ(frames->count(0x3), n);
    for (uint32_t i = 0; i < n; ++i) {
        FrameView f;
        size_t at = fs->payload + 4 + 56 * size_t(i);
        for (int k = 0; k < 12; ++k)
            f.rows[k] = doc.f32(at + 4 * k);
        f.parent = doc.i32(at + 48);
        const RwChunk* ext = frames->find(0x3, i);
        const RwChunk* name = ext->find(0x253F2FE);
        f.named = name != nullptr;
        if (name)
            f.name = doc.text(name->payload, name->size);
        const RwChunk* h = ext->find(0x11E);
        f.nodes = h ? doc.i32(h->payload + 8) : -1;
        out->frames.push_back(f);
    }

    const RwChunk* list = clump->find(0x1A);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(doc.u32(list->find(0x1)->payload), list->count(0xF));
    for (size_t g = 0; g < list->count(0xF); ++g) {
        GeometryView view{};
        readGeometry(doc, *list->find(0xF, g), &view);
        out->geometries.push_back(view);
    }
    for (size_t a = 0; a < clump->count(0x14); ++a) {
        const RwChunk* s = clump->find(0x14, a)->find(0x1);
        out->atomics.push_back({doc.i32(s->payload), doc.i32(s->payload + 4), doc.i32(s->payload + 8)});
    }
    ASSERT_TRUE(doc.error.empty()) << doc.error;
}

// The counts and bounds of a written COL3 file (files here stay below the face-group threshold).
struct ColView {
    uint32_t faces = 0, vertices = 0, flags = 0;
    float boundsMin[3] = {0, 0, 0}, boundsMax[3] = {0, 0, 0};
};

void readCol(const std::string& path, ColView* out)
{
    std::vector<uint8_t> b = readFileBytes(path);
    ASSERT_GE(b.size(), 120u) << path;
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "COL3");
    out->faces = readLe16(b, 76);
    out->flags = readLe32(b, 80);
    ASSERT_EQ(out->flags & 8u, 0u) << "face groups are not expected in these small models";
    uint32_t vertexOffset = readLe32(b, 96), faceOffset = readLe32(b, 100);
    if (vertexOffset)
        out->vertices = ((faceOffset ? faceOffset : uint32_t(b.size()) - 4) - vertexOffset) / 6;
    for (int a = 0; a < 3; ++a) {
        out->boundsMin[a] = readLeF32(b, 32 + 4 * a);
        out->boundsMax[a] = readLeF32(b, 44 + 4 * a);
    }
}

// The texts of the "Orvandel: " box lines in captured standard error, in order.
std::vector<std::string> boxLines(const std::string& err)
{
    std::vector<std::string> out;
    for (const std::string& line : splitLines(err))
        if (line.rfind("Orvandel: ", 0) == 0)
            out.push_back(line.substr(10));
    return out;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

#define EXPECT_POINT(actual, x, y, z) \
    do { \
        std::vector<float> p_ = (actual); \
        EXPECT_EQ(p_[0], float(x)); \
        EXPECT_EQ(p_[1], float(y)); \
        EXPECT_EQ(p_[2], float(z)); \
    } while (0)

// Runs every conversion in a fresh working directory with the log open; restores the settings afterwards.
class FragmentTest : public LoggedDirTest {
protected:
    FragmentTest() : LoggedDirTest("fragment") {}
    // Writes car.yft and converts it to car.dff / car.col with the model name "car"; stderr is kept in err_. True
    // when the conversion wrote car.dff (a car.dff from before that is not a regular file is left in place).
    bool convert(const FragmentDesc& fr)
    {
        EXPECT_TRUE(writeFragmentFile("car.yft", fr));
        return convertWritten();
    }
    bool convertWritten()
    {
        std::error_code ec;
        if (std::filesystem::is_regular_file("car.dff", ec))
            std::filesystem::remove("car.dff", ec);
        testing::internal::CaptureStderr();
        carryOut(fragmentEvents("car.yft", "car.dff", "car", settings, rules));
        err_ = testing::internal::GetCapturedStderr();
        return std::filesystem::is_regular_file("car.dff", ec);
    }
    std::string err_;
};

// ---------------------------------------------------------------------------------------------------------------
// Bone matrices

// A skeleton held in plain arrays: local transforms, the parent index of every bone record and of the parent
// index array (normally equal).
struct PlainSkeleton {
    std::vector<uint8_t> locals, parents;
    SrcSkeleton k{};

    PlainSkeleton(const std::vector<Matrix4>& local, const std::vector<int16_t>& recordParents,
                  const std::vector<int16_t>& arrayParents)
    {
        locals.resize(local.size() * 64);
        std::memcpy(locals.data(), local.data(), locals.size());
        parents.resize(arrayParents.size() * 2);
        std::memcpy(parents.data(), arrayParents.data(), parents.size());
        k.present = true;
        k.boneCount = uint16_t(local.size());
        k.bonesPresent = true;
        for (size_t i = 0; i < local.size(); ++i)
            k.bones.push_back({recordParents[i], nullptr, uint16_t(i)});
        k.localTransforms = locals.data();
        k.parentIndices = parents.data();
    }
    PlainSkeleton(const std::vector<Matrix4>& local, const std::vector<int16_t>& parentsOfBones)
        : PlainSkeleton(local, parentsOfBones, parentsOfBones)
    {
    }
    PlainSkeleton(const PlainSkeleton&) = delete;
    PlainSkeleton& operator=(const PlainSkeleton&) = delete;
};

std::vector<float> carry(const Matrix4& m, float x, float y, float z)
{
    float p[3] = {x, y, z}, out[3];
    transformPoint(m, p, out);
    return {out[0], out[1], out[2]};
}

TEST(FragmentBones, MatricesComposeTheLocalTransformsFromTheBoneUpToTheRoot)
{
    // Root at x 10; bone 1 turns a quarter about z and moves up 5; bone 2 moves 1 along its parent's x.
    PlainSkeleton s({translation(10, 0, 0), quarterTurnZ(0, 5, 0), translation(1, 0, 0)}, {-1, 0, 1});
    bool cut = false;
    std::vector<Matrix4> m = computeBoneMatrices(s.k, &cut);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FALSE(cut);
    EXPECT_POINT(carry(m[0], 0, 0, 0), 10, 0, 0);
    // Bone 1's x axis points along the model's y.
    EXPECT_POINT(carry(m[1], 1, 0, 0), 10, 6, 0);
    // local(2) first: (1,0,0), then turned onto y and lifted to (0,6,0), then moved to x 10.
    EXPECT_POINT(carry(m[2], 0, 0, 0), 10, 6, 0);
    EXPECT_POINT(carry(m[2], 0, 1, 0), 9, 6, 0);
    EXPECT_POINT(carry(m[2], 0, 0, 2), 10, 6, 2);
}

TEST(FragmentBones, ChainsAreCutWhereTheyWouldRepeatABoneOrLeaveTheSkeleton)
{
    struct Case {
        const char* name;
        std::vector<int16_t> recordParents, arrayParents;
        std::vector<std::vector<float>> translations; // per bone: translation of its bone matrix
    };
    // Locals: bone 0 moves x 1, bone 1 y 2, bone 2 z 4.
    const Case cases[] = {
        // Each bone goes once around the loop and stops before reaching itself again.
        {"two-bone loop", {1, 0}, {1, 0}, {{1, 2, 0}, {1, 2, 0}}},
        {"bone is its own parent", {0, -1}, {0, -1}, {{1, 0, 0}, {0, 2, 0}}},
        {"parent index past the skeleton", {-1, 7}, {-1, 7}, {{1, 0, 0}, {0, 2, 0}}},
        {"negative parent index", {-1, -5}, {-1, -5}, {{1, 0, 0}, {0, 2, 0}}},
        // The array names no parent while the record says there is one: the chain ends there.
        {"parent array says -1", {-1, 0}, {-1, -1}, {{1, 0, 0}, {0, 2, 0}}},
        // Bone 2 hangs below the loop of bones 0 and 1: its chain takes both loop bones once.
        {"loop above bone 2", {1, 0, 0}, {1, 0, 0}, {{1, 2, 0}, {1, 2, 0}, {1, 2, 4}}},
        // The loop is found on the parent array, which the chain follows.
        {"loop in the array only", {1, 2, -1}, {1, 0, -1}, {{1, 2, 0}, {1, 2, 0}, {0, 0, 4}}},
    };
    const Matrix4 locals[] = {translation(1, 0, 0), translation(0, 2, 0), translation(0, 0, 4)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Matrix4> local(locals, locals + c.recordParents.size());
        PlainSkeleton s(local, c.recordParents, c.arrayParents);
        bool cut = false;
        std::vector<Matrix4> m = computeBoneMatrices(s.k, &cut);
        EXPECT_TRUE(cut);
        ASSERT_EQ(m.size(), c.translations.size());
        for (size_t i = 0; i < m.size(); ++i)
            EXPECT_POINT(carry(m[i], 0, 0, 0), c.translations[i][0], c.translations[i][1], c.translations[i][2]);
    }
}

// Bone i's matrix by the plain walk: its local transform times each parent's, left to right, up to the root.
Matrix4 walkedMatrix(const std::vector<Matrix4>& local, const std::vector<int16_t>& parents, size_t i)
{
    Matrix4 r = local[i];
    for (int32_t j = parents[i]; j != -1; j = parents[size_t(j)])
        r = multiplyAffine(r, local[size_t(j)]);
    return r;
}

TEST(FragmentBones, ChainsUpTo256ParentsKeepEveryBitAndLongerOnesAreCut)
{
    // One chain with random turns and moves: bone i hangs on bone i - 1. 257 bones take every chain to 256 parents.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) - 0.5f;
    };
    for (size_t count : {size_t(40), size_t(257), size_t(300)}) {
        SCOPED_TRACE(count);
        std::vector<Matrix4> local(count);
        std::vector<int16_t> parents(count);
        for (size_t i = 0; i < count; ++i) {
            for (float& v : local[i].m)
                v = next();
            parents[i] = int16_t(i) - 1;
        }
        PlainSkeleton s(local, parents);
        bool cut = false;
        std::vector<Matrix4> m = computeBoneMatrices(s.k, &cut);
        ASSERT_EQ(m.size(), count);
        EXPECT_EQ(cut, count > 257);
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            if (i <= 256) {
                Matrix4 want = walkedMatrix(local, parents, i);
                EXPECT_EQ(std::memcmp(m[i].m, want.m, sizeof(want.m)), 0);
            } else {
                // Cut after 256 parents: the local transforms of bones i - 256 to i only.
                Matrix4 want = local[i];
                for (size_t j = i - 1; j + 256 >= i; --j)
                    want = multiplyAffine(want, local[j]);
                EXPECT_EQ(std::memcmp(m[i].m, want.m, sizeof(want.m)), 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Merging the main drawable and the children

// Skeleton: bone 0 root (id 0), bone 1 "arm" (id 9, x 10), bone 2 "hand" (id 5, on bone 1, y 20). The main
// drawable holds a bone-attached triangle on bone 1 and a skinned triangle that names bone 2 but is not moved;
// the first child with a drawable names bone id 5, the second bone id 9.
FragmentDesc twoChildFragment()
{
    FragmentDesc fr;
    fr.drawable = drawable({model(triangleAt(0, 0, 0), 0, false, 1), model(triangleAt(0, 0, 5), 0, true, 2)});
    fr.drawable.hasSkeleton = true;
    fr.drawable.skeleton.bones = {bone("root", 0, -1, 0, 0, 0), bone("arm", 9, 0, 10, 0, 0),
                                  bone("hand", 5, 1, 0, 20, 0)};
    // A null slot and a child without drawable come first; both are skipped.
    FragmentChildDesc nullSlot, noDrawable;
    nullSlot.nullSlot = true;
    noDrawable.hasDrawable = false;
    noDrawable.boneId = 9;
    fr.children = {nullSlot, noDrawable};
    fr.children.push_back(child(5, drawable({model(triangleAt(0, 0, 0))}, {-5, -1, -2}, {1, 1, 1})));
    fr.children.push_back(child(9, drawable({model(quadGeometry(2))}, {0, 0, 0}, {3, 40, 4})));
    return fr;
}

TEST_F(FragmentTest, ChildrenAreMergedOnTheBonesTheyNameWithTheBoxOverAllDrawables)
{
    settings.bExportSkeleton = true;
    ASSERT_TRUE(convert(twoChildFragment()));
    DffView v;
    ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));

    ASSERT_EQ(v.frames.size(), 4u);
    EXPECT_FALSE(v.frames[0].named);
    EXPECT_EQ(v.frames[1].name, "root");
    EXPECT_EQ(v.frames[1].nodes, 3);
    EXPECT_EQ(v.frames[3].name, "hand");
    EXPECT_EQ(v.frames[3].parent, 2);
    ASSERT_EQ(v.atomics.size(), 1u);
    EXPECT_EQ(v.atomics[0].frame, 0);
    EXPECT_EQ(v.atomics[0].flags, 5);
    ASSERT_EQ(v.geometries.size(), 1u);
    const GeometryView& g = v.geometries[0];

    // Model list: main models, then child 0, then child 1.
    ASSERT_EQ(g.vertices, 13);
    EXPECT_EQ(g.triangles, 5);
    EXPECT_EQ(g.meshes, 4u);
    EXPECT_POINT(v.position(0, 0), 10, 0, 0); // main, bone 1
    EXPECT_POINT(v.position(0, 1), 11, 0, 0);
    EXPECT_POINT(v.position(0, 3), 0, 0, 5);   // main, skinned: not moved
    EXPECT_POINT(v.position(0, 6), 10, 20, 0); // child on id 5 = bone 2
    EXPECT_POINT(v.position(0, 8), 10, 21, 0);
    EXPECT_POINT(v.position(0, 9), 10, 0, 2); // child on id 9 = bone 1
    EXPECT_POINT(v.position(0, 11), 11, 1, 2);

    // Bone-attached models are bound to their bone with full weight.
    ASSERT_TRUE(g.skinned);
    const uint8_t firstIndex[13] = {1, 1, 1, 0, 0, 0, 2, 2, 2, 1, 1, 1, 1};
    const float firstWeight[13] = {1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(g.boneIndices[4 * i], firstIndex[i]) << "vertex " << i;
        EXPECT_EQ(g.weights[4 * i], firstWeight[i]) << "vertex " << i;
    }

    // Box (-5,-1,-2)..(3,40,4): centre halfway, radius over the two largest extents 41 and 8.
    EXPECT_EQ(g.sphere[0], -1.0f);
    EXPECT_EQ(g.sphere[1], 19.5f);
    EXPECT_EQ(g.sphere[2], 1.0f);
    EXPECT_EQ(g.sphere[3], float(0.5 * std::sqrt(41.0 * 41.0 + 8.0 * 8.0)));

    // The collision takes the same models, placed the same way.
    ColView col;
    ASSERT_NO_FATAL_FAILURE(readCol("car.col", &col));
    EXPECT_EQ(col.faces, 5u);
    EXPECT_EQ(col.vertices, 13u);
    EXPECT_EQ(col.boundsMax[1], 21.0f);
    EXPECT_EQ(col.boundsMax[0], 11.0f);
}

TEST_F(FragmentTest, ChildBoneIsTheFirstBoneWithItsIdComparedIn16Bits)
{
    struct Case {
        const char* name;
        bool skeleton;
        int16_t childBoneId;
        float offset[3];
    };
    // Bones: 0 root (id 0), 1 (id 5, x 10), 2 (id 40000, on bone 1, y 20), 3 (id 5 again, x 99).
    const Case cases[] = {
        {"first of two bones with the id", true, 5, {10, 0, 0}},
        {"id beyond the signed range", true, int16_t(uint16_t(40000)), {10, 20, 0}},
        {"no bone with the id", true, 77, {0, 0, 0}},
        {"no skeleton", false, 5, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FragmentDesc fr;
        fr.drawable = drawable({model(triangleAt(0, 0, 3))});
        fr.drawable.hasSkeleton = c.skeleton;
        fr.drawable.skeleton.bones = {bone("root", 0, -1, 0, 0, 0), bone("a", 5, 0, 10, 0, 0),
                                      bone("b", 40000, 1, 0, 20, 0), bone("c", 5, 0, 99, 0, 0)};
        fr.children.push_back(child(c.childBoneId, drawable({model(triangleAt(0, 0, 0))})));
        ASSERT_TRUE(convert(fr));
        DffView v;
        ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
        ASSERT_EQ(v.geometries.size(), 1u);
        ASSERT_EQ(v.geometries[0].vertices, 6);
        EXPECT_POINT(v.position(0, 0), 0, 0, 3); // main model on bone 0 (identity)
        EXPECT_POINT(v.position(0, 3), c.offset[0], c.offset[1], c.offset[2]);
        EXPECT_POINT(v.position(0, 5), c.offset[0], c.offset[1] + 1, c.offset[2]);
    }
}

TEST_F(FragmentTest, RenderAndCollisionChooseTheirLevelsSeparately)
{
    // Main drawable: a triangle on level 0, a quad on level 2. Child: a quad (at z 3) on level 0 only.
    settings.iLodLevel = 2;
    FragmentDesc fr;
    fr.drawable = drawable({model(triangleAt(0, 0, 0)), model(quadGeometry(0))});
    setLods(&fr.drawable, {{0, {0}}, {2, {1}}});
    fr.children.push_back(child(0, drawable({model(quadGeometry(3))})));
    ASSERT_TRUE(convert(fr));

    // Render: main level 2 (the quad) and the child's own level 0.
    DffView v;
    ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
    ASSERT_EQ(v.geometries.size(), 1u);
    EXPECT_EQ(v.geometries[0].vertices, 8);
    EXPECT_EQ(v.geometries[0].triangles, 4);
    EXPECT_POINT(v.position(0, 2), 1, 1, 0);
    EXPECT_POINT(v.position(0, 4), 0, 0, 3);

    // Collision: main level 2 (least detailed filled); the child's level 2 is absent, so it adds nothing.
    ColView col;
    ASSERT_NO_FATAL_FAILURE(readCol("car.col", &col));
    EXPECT_EQ(col.faces, 2u);
    EXPECT_EQ(col.vertices, 4u);
    EXPECT_EQ(col.boundsMax[2], 0.0f);

    // With the child filled on level 2 as well, the collision takes that level of the child.
    fr.children[0].drawable.models.push_back(model(triangleAt(5, 5, 5)));
    setLods(&fr.children[0].drawable, {{0, {0}}, {2, {1}}});
    ASSERT_TRUE(convert(fr));
    ASSERT_NO_FATAL_FAILURE(readCol("car.col", &col));
    EXPECT_EQ(col.faces, 3u);
    EXPECT_EQ(col.vertices, 7u);
}

TEST_F(FragmentTest, VehicleBoxesAndTheModelWrittenAfterThem)
{
    struct Case {
        const char* name;
        bool vehicle, skeleton;
        std::vector<std::string> boxes;
        size_t frames, atomics;
    };
    const Case cases[] = {
        {"vehicle export off", false, true, {"Export as vehicle :0"}, 4, 1},
        {"vehicle without exported skeleton",
         true,
         false,
         {"Export as vehicle :1", "Exporting as vehicle...", "Failed to export as vehicle."},
         1,
         1},
        // Bones 0, 1 and 2 receive triangles: one atomic each, the root frame dropped.
        {"vehicle with skeleton",
         true,
         true,
         {"Export as vehicle :1", "Exporting as vehicle...", "Exported as vehicle."},
         3,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.bExportAsVehicle = c.vehicle;
        settings.bExportSkeleton = c.skeleton;
        ASSERT_TRUE(convert(twoChildFragment()));
        EXPECT_EQ(boxLines(err_), c.boxes);
        DffView v;
        ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
        EXPECT_EQ(v.frames.size(), c.frames);
        EXPECT_EQ(v.atomics.size(), c.atomics);
        EXPECT_EQ(v.geometries.size(), c.atomics);
        if (c.frames == 1) {
            // The merged model, on one frame named after the model.
            EXPECT_EQ(v.frames[0].name, "car");
            EXPECT_EQ(v.geometries[0].vertices, 13);
            EXPECT_FALSE(v.geometries[0].skinned);
        }
    }
}

TEST_F(FragmentTest, FragmentWithoutModelsKeepsItsFramesAndAnEmptyCollision)
{
    settings.bExportAsVehicle = true;
    settings.bExportSkeleton = true;
    FragmentDesc fr;
    fr.drawable = drawable({}, {0, 0, 0}, {1, 2, 3});
    fr.drawable.hasSkeleton = true;
    fr.drawable.skeleton.bones = {bone("root", 0, -1, 0, 0, 0), bone("door", 3, 0, 1, 0, 0)};
    // A child whose level has no items adds nothing, not even its box; a list of null entries still adds its box.
    FragmentChildDesc empty = child(3, drawable({}, {-100, -100, -100}, {100, 100, 100}));
    empty.drawable.lods[0].present = true;
    FragmentChildDesc nulls = child(3, drawable({}, {-4, 0, 0}, {0, 0, 7}));
    setLods(&nulls.drawable, {{0, {-1, -1}}});
    fr.children = {empty, nulls};
    uint32_t boxesBefore = reportedErrorCount();
    ASSERT_TRUE(convert(fr));
    EXPECT_EQ(reportedErrorCount(), boxesBefore);
    EXPECT_TRUE(boxLines(err_).empty());

    DffView v;
    ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
    EXPECT_EQ(v.numAtomics, 0);
    EXPECT_TRUE(v.atomics.empty());
    EXPECT_TRUE(v.geometries.empty());
    ASSERT_EQ(v.frames.size(), 3u);
    EXPECT_EQ(v.frames[2].name, "door");

    ColView col;
    ASSERT_NO_FATAL_FAILURE(readCol("car.col", &col));
    EXPECT_EQ(col.faces, 0u);
    EXPECT_EQ(col.vertices, 0u);
    const float mn[3] = {-4, 0, 0}, mx[3] = {1, 2, 7};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(col.boundsMin[a], mn[a]);
        EXPECT_EQ(col.boundsMax[a], mx[a]);
    }
}

TEST_F(FragmentTest, FragmentWithoutMainDrawableIsOneNamedFrame)
{
    FragmentDesc fr;
    fr.hasDrawable = false;
    fr.children.push_back(child(0, drawable({model(triangleAt(0, 0, 0))})));
    ASSERT_TRUE(convert(fr));
    DffView v;
    ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
    ASSERT_EQ(v.frames.size(), 1u);
    EXPECT_EQ(v.frames[0].name, "car");
    EXPECT_EQ(v.frames[0].parent, -1);
    EXPECT_EQ(v.frames[0].nodes, -1);
    EXPECT_TRUE(v.atomics.empty());
    EXPECT_TRUE(v.geometries.empty());
    EXPECT_FALSE(fileExists("car.col"));
    EXPECT_TRUE(boxLines(err_).empty());
}

TEST_F(FragmentTest, ABrokenBoneChainIsCutWithOneWarningPerFile)
{
    // Bones 0 and 1 are each other's parents, bone 2's parent lies past the skeleton.
    settings.bExportSkeleton = true;
    FragmentDesc fr;
    fr.drawable = drawable({model(triangleAt(0, 0, 0), 0, false, 2)});
    fr.drawable.hasSkeleton = true;
    fr.drawable.skeleton.bones = {bone("a", 1, 1, 1, 0, 0), bone("b", 2, 0, 0, 2, 0), bone("c", 3, 9, 0, 0, 4)};
    fr.children.push_back(child(1, drawable({model(triangleAt(0, 0, 0))})));
    ASSERT_TRUE(convert(fr));
    std::string log = takeLog();
    EXPECT_EQ(occurrences(log, "  WARNING: A bone chain of \"car.yft\" does not reach a root bone"), 1u) << log;

    DffView v;
    ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
    ASSERT_EQ(v.geometries.size(), 1u);
    EXPECT_POINT(v.position(0, 0), 0, 0, 4); // bone 2: its own transform only
    EXPECT_POINT(v.position(0, 3), 1, 2, 0); // bone 0: local(0), local(1), cut before reaching bone 0 again
}

TEST_F(FragmentTest, PrelightAndBreakableFollowTheDynamicObjectSwitches)
{
    struct Case {
        const char* name;
        bool staticPrelight, dynamicPrelight, breakable;
    };
    const Case cases[] = {
        {"static prelight only", true, false, false},
        {"dynamic prelight and breakable data", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.bGenerateDayPrelight = settings.bGenerateNightPrelight = c.staticPrelight;
        settings.bGenerateDPForDynamicObjects = settings.bGenerateNPForDynamicObjects = c.dynamicPrelight;
        settings.bGenerateBreakableModel = c.breakable;
        FragmentDesc fr;
        fr.drawable = drawable({model(triangleAt(0, 0, 0))});
        ASSERT_TRUE(convert(fr));
        DffView v;
        ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
        ASSERT_EQ(v.geometries.size(), 1u);
        // The source has no colours: only day prelight makes the geometry prelit, night prelight adds the
        // night colours.
        EXPECT_EQ((v.geometries[0].format & kGeometryPrelit) != 0, c.dynamicPrelight);
        EXPECT_EQ(v.geometries[0].hasExtraColours, c.dynamicPrelight);
        EXPECT_EQ(v.geometries[0].hasBreakable, c.breakable);
    }
}

TEST_F(FragmentTest, SkeletonWithoutBonesGivesOneUnnamedFrame)
{
    settings.bExportSkeleton = true;
    FragmentDesc fr;
    fr.drawable = drawable({model(triangleAt(0, 0, 0), 0, true)});
    fr.drawable.hasSkeleton = true; // no bones, bone count 0
    ASSERT_TRUE(convert(fr));
    EXPECT_EQ(takeLog().find("WARNING"), std::string::npos);
    DffView v;
    ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
    ASSERT_EQ(v.frames.size(), 1u);
    EXPECT_FALSE(v.frames[0].named);
    EXPECT_EQ(v.frames[0].nodes, -1);
    ASSERT_EQ(v.geometries.size(), 1u);
    EXPECT_EQ(v.geometries[0].vertices, 3);
}

// ---------------------------------------------------------------------------------------------------------------
// Damaged fragments

// Fields of the skeleton record that the tests clear: inverse binds, local transforms, parent indices.
enum SkeletonPatch { kNoPatch = 0,
                     kNullInverse = 0x28,
                     kNullLocal = 0x30,
                     kNullParents = 0x38 };

// Writes a fragment without physics children whose main drawable's skeleton lost one array pointer.
bool writePatchedFragment(const std::string& path, const DrawableDesc& d, SkeletonPatch patch)
{
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x120);
    DrawableLocs locs;
    b.putPointer(root, 0x30, addDrawable(b, d, false, &locs)); // the fragment's drawable slot
    if (patch != kNoPatch)
        b.putRawSlot(locs.skeleton, uint32_t(patch), 0);
    return b.writeFile(path);
}

TEST_F(FragmentTest, FragmentsThatCannotBeReadSafelyAreRefusedWithNothingWritten)
{
    struct Case {
        const char* name;
        bool vehicle, skeleton;
        size_t bones;
        bool skinned;
        uint8_t boneIndex;
        SkeletonPatch patch;
        bool badMainIndex, badChildIndex;
        bool accepted;
    };
    const Case cases[] = {
        {"bone index past the skeleton", false, false, 2, false, 5, kNoPatch, false, false, false},
        {"skin without inverse binds", false, true, 2, true, 0, kNullInverse, false, false, false},
        {"inverse binds not needed without skin export", true, false, 2, true, 0, kNullInverse, false, false, true},
        // 256 bones give an 8-bit skin bone count of 0, so only the vehicle export reads the inverse binds.
        {"vehicle export without inverse binds", true, true, 256, true, 0, kNullInverse, false, false, false},
        {"256 bones without vehicle export", false, true, 256, true, 0, kNullInverse, false, false, true},
        {"main index past the vertices", false, false, 2, false, 0, kNoPatch, true, false, false},
        {"child index past the vertices", false, false, 2, false, 0, kNoPatch, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = defaultSettings();
        settings.bExportAsVehicle = c.vehicle;
        settings.bExportSkeleton = c.skeleton;
        for (const char* f : {"car.dff", "car.col", "car.internal.txd"})
            std::remove(f);
        takeLog();

        FragmentDesc fr;
        GeometryDesc g = triangleAt(0, 0, 0);
        if (c.badMainIndex)
            g.indices[2] = 3;
        fr.drawable = drawable({model(g, 0, c.skinned, c.boneIndex)});
        fr.drawable.embeddedTextures.push_back(TextureDesc());
        fr.drawable.hasSkeleton = true;
        for (size_t i = 0; i < c.bones; ++i)
            fr.drawable.skeleton.bones.push_back(bone("b", uint16_t(i), int16_t(int(i) - 1), 0, 0, 0));
        if (c.badChildIndex) {
            GeometryDesc bad = triangleAt(0, 0, 0);
            bad.indices[0] = 40;
            fr.children.push_back(child(0, drawable({model(bad)})));
            ASSERT_TRUE(writeFragmentFile("car.yft", fr));
        } else {
            ASSERT_TRUE(writePatchedFragment("car.yft", fr.drawable, c.patch));
        }
        EXPECT_EQ(convertWritten(), c.accepted);
        std::string log = takeLog();
        EXPECT_EQ(occurrences(log, "  WARNING: \"car.yft\" was skipped: "), c.accepted ? 0u : 1u) << log;
        EXPECT_EQ(fileExists("car.dff"), c.accepted);
        EXPECT_EQ(fileExists("car.col"), c.accepted);
        EXPECT_EQ(fileExists("car.internal.txd"), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(boxLines(err_).empty());
        }
    }
}

TEST_F(FragmentTest, SkeletonMissingAnArrayIsTreatedAsAbsent)
{
    struct Case {
        const char* name;
        bool nullBones, nullMatrices;
        SkeletonPatch patch;
    };
    const Case cases[] = {
        {"no bones", true, false, kNoPatch},
        {"no local transforms", false, false, kNullLocal},
        {"no parent indices", false, false, kNullParents},
        {"no matrices at all", false, true, kNoPatch},
    };
    settings.bExportSkeleton = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeLog();
        DrawableDesc d = drawable({model(triangleAt(0, 0, 0), 0, false, 1)});
        d.hasSkeleton = true;
        d.skeleton.bones = {bone("root", 0, -1, 0, 0, 0), bone("arm", 9, 0, 10, 0, 0)};
        d.skeleton.nullBones = c.nullBones;
        d.skeleton.nullMatrices = c.nullMatrices;
        ASSERT_TRUE(writePatchedFragment("car.yft", d, c.patch));
        ASSERT_TRUE(convertWritten());
        std::string log = takeLog();
        EXPECT_EQ(occurrences(log, "  WARNING: The skeleton of \"car.yft\" lacks its bones, local transforms or "
                                   "parent indices; it is treated as absent."),
                  1u)
            << log;
        DffView v;
        ASSERT_NO_FATAL_FAILURE(readDff("car.dff", &v));
        ASSERT_EQ(v.frames.size(), 1u);
        EXPECT_EQ(v.frames[0].name, "car");
        ASSERT_EQ(v.geometries.size(), 1u);
        EXPECT_FALSE(v.geometries[0].skinned);
        EXPECT_POINT(v.position(0, 0), 0, 0, 0); // bone 1 is not applied
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Files beside the model

TEST_F(FragmentTest, EmbeddedTexturesAndCollisionAreWrittenEvenWhenTheModelFileCannotBe)
{
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "model path blocked" : "model path free");
        for (const char* f : {"car.dff", "car.col", "car.internal.txd"})
            std::remove(f);
        if (blocked) {
            ASSERT_TRUE(std::filesystem::create_directory("car.dff"));
        }
        FragmentDesc fr;
        fr.drawable = drawable({model(triangleAt(0, 0, 0))});
        TextureDesc a, b;
        a.name = "body";
        b.name = "glass";
        fr.drawable.embeddedTextures = {a, b};
        EXPECT_EQ(convert(fr), !blocked);
        if (blocked) {
            EXPECT_EQ(boxLines(err_),
                      std::vector<std::string>({"Export as vehicle :0", "Error opening the file car.dff"}));
        }

        ColView col;
        ASSERT_NO_FATAL_FAILURE(readCol("car.col", &col));
        EXPECT_EQ(col.faces, 1u);
        RwDocument txd;
        ASSERT_TRUE(loadRwDocument("car.internal.txd", &txd)) << txd.error;
        const RwChunk* dict = txd.root(0x16);
        ASSERT_NE(dict, nullptr);
        EXPECT_EQ(dict->count(0x15), 2u);
    }
}

TEST_F(FragmentTest, VertexLimitWarnings)
{
    struct Case {
        const char* name;
        uint32_t vertices;
        bool vehicle;
        const char* warning; // null: none of the two warnings
    };
    const Case cases[] = {
        {"65534 vertices", 65534, false, nullptr},
        {"65535 vertices", 65535, false,
         "  WARNING: Mesh has more than 65535 vertices (65535). Edit this model manually to prevent crashes in-game."},
        {"65535 vertices as vehicle", 65535, true, "  WARNING: Geometry 0 has more than 65535 vertices (65535)."},
    };
    settings.bGenerateCollision = false;
    settings.bExportSkeleton = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.bExportAsVehicle = c.vehicle;
        takeLog();
        VertexArrays va;
        std::vector<uint16_t> indices;
        for (uint32_t i = 0; i < c.vertices; ++i) {
            // Scattered positions keep the builder's compression quick.
            uint32_t h = i * 2654435761u;
            va.positions.insert(va.positions.end(), {float(i), float(h >> 16), float(h & 0xFF)});
            indices.push_back(uint16_t(i));
        }
        indices.resize(indices.size() / 3 * 3);
        FragmentDesc fr;
        fr.drawable = drawable({model(packGeometry(va, indices))});
        fr.drawable.hasSkeleton = true;
        fr.drawable.skeleton.bones = {bone("root", 0, -1, 0, 0, 0)};
        ASSERT_TRUE(convert(fr));
        std::string log = takeLog();
        EXPECT_EQ(occurrences(log, "more than 65535 vertices"), c.warning ? 1u : 0u) << log;
        if (c.warning) {
            EXPECT_EQ(occurrences(log, c.warning), 1u) << log;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// A vehicle converted by the program

// Bones (model-space positions): 0 chassis, 1 headlight_l (2,1,0), 2 taillight_r (-2,-1,0), 3 indicator_lm
// (0,1,0), 4 unnamed "" on bone 3 (0,1,1), 5 wheel_lf (unused). Main drawable: a quad on the chassis (paint
// shader) and a skinned model (vehicle-light shader) with one triangle per bone-map entry: bones 1, 2 and 50, the
// last beyond the bones. Child drawables hang a triangle on indicator_lm (light shader) and on the unnamed bone
// (paint shader). A light sits on headlight_l.
FragmentDesc vehicleFragment()
{
    FragmentDesc fr;
    DrawableDesc& d = fr.drawable;
    d.shaders = {makeShader("vehicle_paint", {textureParam("DiffuseSampler", "body")}),
                 makeShader("vehicle_lightsemissive", {textureParam("DiffuseSampler", "lights")})};
    d.hasSkeleton = true;
    d.skeleton.bones = {bone("chassis", 0, -1, 0, 0, 0),
                        bone("headlight_l", 10, 0, 2, 1, 0, 2, 1, 0),
                        bone("taillight_r", 11, 0, -2, -1, 0, -2, -1, 0),
                        bone("indicator_lm", 12, 0, 0, 1, 0, 0, 1, 0),
                        bone("", 13, 3, 0, 0, 1, 0, 1, 1),
                        bone("wheel_lf", 14, 0, 1, 1, -1, 1, 1, -1)};

    VertexArrays skinned;
    const float corners[3][3] = {{2, 1, 0}, {-2, -1, 0}, {0, 0, 3}};
    for (uint8_t t = 0; t < 3; ++t) {
        const float* c = corners[t];
        skinned.positions.insert(skinned.positions.end(),
                                 {c[0], c[1], c[2], c[0] + 1, c[1], c[2], c[0], c[1] + 1, c[2]});
        for (int k = 0; k < 3; ++k) {
            skinned.normals.insert(skinned.normals.end(), {0, 0, 1});
            skinned.weights.insert(skinned.weights.end(), {255, 0, 0, 0});
            skinned.blendIndices.insert(skinned.blendIndices.end(), {t, 0, 0, 0});
        }
    }
    skinned.uvs = {std::vector<float>(18, 0.5f)};
    GeometryDesc sg = packGeometry(skinned, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    sg.boneMap = {1, 2, 50};
    d.models = {model(quadGeometry(0), 0, false, 0), model(sg, 1, true, 0)};

    fr.children.push_back(child(12, drawable({model(triangleAt(0, 0, 0), 1)})));
    fr.children.push_back(child(13, drawable({model(triangleAt(0, 0, 0), 0)})));
    LightDesc light;
    light.boneId = 10;
    light.position[2] = 0.5f;
    fr.lights.push_back(light);
    return fr;
}

TEST(FragmentProgram, YftTreeConvertedWithAndWithoutVehicleExport)
{
    std::string root = makeTempDir("fragment_run");
    makeDirs(root + "/vehicles");
    ASSERT_TRUE(writeFragmentFile(root + "/vehicles/car.yft", vehicleFragment()));

    for (bool vehicle : {false, true}) {
        SCOPED_TRACE(vehicle ? "vehicle" : "merged");
        std::remove((root + "/vehicles/car.dff").c_str());
        // Boxes as standard-error lines on every system, so the run reads them and never waits for a click.
        ASSERT_TRUE(writeTextFile(root + "/GeneralSettings.ini",
                                  std::string("[GENRL]\nbShowMessageBoxes = 0\nbExportSkeleton = 1\nbExportAsVehicle = ") +
                                      (vehicle ? "1\n" : "0\n")));
        RunResult r = runProgram(VELOURAN_EXE, {}, root);
        EXPECT_NE(r.out.find("Converting yft: "), std::string::npos) << r.out;
        ColView col;
        ASSERT_NO_FATAL_FAILURE(readCol(root + "/vehicles/car.col", &col));
        EXPECT_EQ(col.faces, 7u);
        DffView v;
        ASSERT_NO_FATAL_FAILURE(readDff(root + "/vehicles/car.dff", &v));

        if (!vehicle) {
            EXPECT_EQ(boxLines(r.err), std::vector<std::string>({"Export as vehicle :0"}));
            ASSERT_EQ(v.frames.size(), 7u);
            EXPECT_FALSE(v.frames[0].named);
            EXPECT_EQ(v.frames[1].name, "chassis");
            EXPECT_EQ(v.frames[1].nodes, 6);
            EXPECT_EQ(v.frames[2].name, "headlight_l");
            // The empty bone name is kept as an empty frame name.
            EXPECT_TRUE(v.frames[5].named);
            EXPECT_EQ(v.frames[5].name, "");
            EXPECT_EQ(v.frames[5].parent, 4);
            ASSERT_EQ(v.atomics.size(), 1u);
            ASSERT_EQ(v.geometries.size(), 1u);
            const GeometryView& g = v.geometries[0];
            EXPECT_EQ(g.vertices, 19);
            EXPECT_EQ(g.triangles, 7);
            ASSERT_TRUE(g.skinned);
            EXPECT_EQ(g.boneIndices[4 * 4], 1);   // first skinned triangle: bone-map entry 0 = bone 1
            EXPECT_EQ(g.boneIndices[4 * 10], 50); // third: bone 50
            EXPECT_EQ(g.boneIndices[4 * 13], 3);  // child on indicator_lm
            EXPECT_EQ(g.boneIndices[4 * 16], 4);  // child on the unnamed bone
            EXPECT_POINT(v.position(0, 16), 0, 1, 1);
            ASSERT_EQ(g.materials.size(), 2u);
            for (const MaterialView& m : g.materials) {
                EXPECT_EQ(m.flags, 0);
                EXPECT_EQ(colourOf(m), std::vector<uint8_t>(4, 255));
            }
            EXPECT_EQ(g.materials[1].texture, "lights");
            // The light on headlight_l is placed by that bone.
            ASSERT_EQ(g.effectPositions.size(), 3u);
            EXPECT_EQ(g.effectPositions[0], 2.0f);
            EXPECT_EQ(g.effectPositions[1], 1.0f);
            EXPECT_EQ(g.effectPositions[2], 0.5f);
            continue;
        }

        EXPECT_EQ(boxLines(r.err), std::vector<std::string>({"Export as vehicle :1", "Exporting as vehicle...",
                                                             "Exported as vehicle."}));
        // The root is dropped; bone frames keep names (not the empty one) and lose their hierarchy.
        ASSERT_EQ(v.frames.size(), 6u);
        const char* names[6] = {"chassis", "headlight_l", "taillight_r", "indicator_lm", nullptr, "wheel_lf"};
        const int32_t parents[6] = {-1, 0, 0, 0, 3, 0};
        for (int f = 0; f < 6; ++f) {
            EXPECT_EQ(v.frames[f].named, names[f] != nullptr) << f;
            if (names[f]) {
                EXPECT_EQ(v.frames[f].name, names[f]);
            }
            EXPECT_EQ(v.frames[f].parent, parents[f]) << f;
            EXPECT_EQ(v.frames[f].nodes, -1) << f;
        }
        // One atomic and geometry per bone that received triangles; wheel_lf has none.
        ASSERT_EQ(v.atomics.size(), 5u);
        ASSERT_EQ(v.geometries.size(), 5u);
        for (int a = 0; a < 5; ++a) {
            EXPECT_EQ(v.atomics[a].frame, a);
            EXPECT_EQ(v.atomics[a].geometry, a);
            EXPECT_FALSE(v.geometries[a].skinned);
            EXPECT_FALSE(v.geometries[a].hasEffects);
        }
        // Chassis: the quad and the triangle of bone 50, with both materials (no marker on the chassis).
        EXPECT_EQ(v.geometries[0].vertices, 7);
        EXPECT_EQ(v.geometries[0].triangles, 3);
        ASSERT_EQ(v.geometries[0].materials.size(), 2u);
        EXPECT_EQ(v.geometries[0].materials[0].texture, "body");
        EXPECT_EQ(v.geometries[0].materials[1].texture, "lights");
        EXPECT_EQ(colourOf(v.geometries[0].materials[1]), std::vector<uint8_t>(4, 255));
        EXPECT_POINT(v.position(0, 4), 0, 0, 3);
        // Light bones: one triangle each, in bone space, with the marker colour of the bone's name.
        const uint8_t markers[3][4] = {{255, 175, 0, 255}, {255, 60, 0, 255}, {182, 255, 0, 255}};
        for (int p = 1; p <= 3; ++p) {
            SCOPED_TRACE(names[p]);
            const GeometryView& g = v.geometries[size_t(p)];
            EXPECT_EQ(g.vertices, 3);
            EXPECT_POINT(v.position(size_t(p), 0), 0, 0, 0);
            EXPECT_POINT(v.position(size_t(p), 2), 0, 1, 0);
            ASSERT_EQ(g.materials.size(), 1u);
            EXPECT_EQ(g.materials[0].texture, "lights");
            EXPECT_EQ(g.materials[0].flags, 0);
            EXPECT_EQ(colourOf(g.materials[0]), std::vector<uint8_t>(markers[p - 1], markers[p - 1] + 4));
        }
        // The unnamed bone's part: paint material, in bone space.
        ASSERT_EQ(v.geometries[4].materials.size(), 1u);
        EXPECT_EQ(v.geometries[4].materials[0].texture, "body");
        EXPECT_POINT(v.position(4, 1), 1, 0, 0);
    }
    removeTree(root);
}

} // namespace
