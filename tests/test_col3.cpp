#include "common/log.h"
#include "collision/col3_writer.h"
#include "collision/col_aabb_tree.h"
#include "collision/col_mesh_builder.h"
#include "collision/col_optimize.h"
#include "settings/col_rules.h"
#include "settings/settings.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

ColModel emptyModel(const char* name)
{
    ColModel m;
    clearColModel(&m);
    setColModelName(&m, name);
    m.modelId = -1;
    return m;
}

void addVertex(ColModel* m, int16_t x, int16_t y, int16_t z)
{
    m->vertices.push_back(ColVertex{x, y, z});
}

void addFace(ColModel* m, uint16_t a, uint16_t b, uint16_t c, uint8_t material = 0, uint8_t light = 255)
{
    m->faces.push_back(ColFace{a, b, c, material, light});
}

// A geometry made of separate triangles, each given by its three corners (x, y, z in units).
ColSourceGeometry triangleSoup(const std::vector<float>& corners)
{
    ColSourceGeometry g;
    g.shaderHash = 0;
    g.hasPrimaryTexture = false;
    g.vertexCount = uint32_t(corners.size() / 3);
    g.hasPositions = true;
    g.positions = corners;
    for (uint32_t i = 0; i < g.vertexCount; ++i)
        g.indices.push_back(uint16_t(i));
    return g;
}

// Appends the corners of one small triangle near (x, y, z) with extents of sx, sy, sz.
void pushTriangle(std::vector<float>* c, float x, float y, float z, float sx = 0.5f, float sy = 0.5f, float sz = 0.5f)
{
    const float t[9] = {x, y, z, x + sx, y, z, x, y + sy, z + sz};
    c->insert(c->end(), t, t + 9);
}

// Builds and optimises a mesh from the corners with the given settings.
ColModel buildAndOptimise(const std::vector<float>& corners, const Settings& settings = defaultSettings())
{
    ColModel m = emptyModel("groups");
    std::vector<ColSourceModel> models(1);
    models[0].boneIndex = -1;
    models[0].geometries.push_back(triangleSoup(corners));
    EXPECT_TRUE(buildCollisionMesh(models, nullptr, 0, settings, ColMaterialRules(), &m));
    optimizeCollisionMesh(&m, settings);
    return m;
}

using FaceKey = std::tuple<int, int, int, int, int>;

std::vector<FaceKey> sortedFaces(const ColModel& m)
{
    std::vector<FaceKey> keys;
    for (uint32_t i = 0; i < m.faces.size(); ++i) {
        const ColFace& f = m.faces[i];
        keys.emplace_back(f.a, f.b, f.c, f.material, f.light);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Checks that the groups cover every face in order without gaps, each with the tight box of its faces.
void expectTightContiguousGroups(const ColModel& m)
{
    uint32_t next = 0;
    for (const ColFaceGroup& g : m.faceGroups) {
        ASSERT_EQ(g.startFace, next);
        ASSERT_GE(g.endFace, g.startFace);
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (uint32_t f = g.startFace; f <= g.endFace; ++f) {
            const uint16_t idx[3] = {m.faces[f].a, m.faces[f].b, m.faces[f].c};
            for (uint16_t k : idx) {
                const float p[3] = {m.vertices[k].x / 128.0f, m.vertices[k].y / 128.0f, m.vertices[k].z / 128.0f};
                for (int j = 0; j < 3; ++j) {
                    lo[j] = std::min(lo[j], p[j]);
                    hi[j] = std::max(hi[j], p[j]);
                }
            }
        }
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(g.min[j], lo[j]);
            EXPECT_EQ(g.max[j], hi[j]);
        }
        next = uint32_t(g.endFace) + 1;
    }
    EXPECT_EQ(next, m.faces.size());
}

class Col3Test : public ::testing::Test {};

} // namespace

TEST_F(Col3Test, EmptyModelIsTheHeaderAlone)
{
    ColModel m = emptyModel("tree_lod");
    std::vector<uint8_t> b;
    encodeCol3File(m, &b);
    ASSERT_EQ(b.size(), 120u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "COL3");
    EXPECT_EQ(readLe32(b, 4), 112u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8])), "tree_lod");
    for (size_t i = 8 + 8; i < 30; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(readLe16(b, 30), 0xFFFFu);
    for (size_t i = 32; i < 120; ++i)
        EXPECT_EQ(b[i], 0) << i; // bounds zero, counts, flags and offsets zero
}

TEST_F(Col3Test, HeaderFieldsAndSmallLayouts)
{
    // V = 3, F = 1: two padding bytes after the vertices.
    ColModel m = emptyModel("tri");
    const float mn[3] = {-1.5f, 2.0f, 0.25f}, mx[3] = {3.0f, 4.0f, 8.0f}, c[3] = {0.75f, 3.0f, 4.125f};
    std::memcpy(m.boundsMin, mn, 12);
    std::memcpy(m.boundsMax, mx, 12);
    std::memcpy(m.boundsCentre, c, 12);
    m.boundsRadius = 4.5f;
    m.flags = kColFlagHasFaces;
    addVertex(&m, 1, -2, 300);
    addVertex(&m, -32768, 32767, 0);
    addVertex(&m, 7, 8, 9);
    addFace(&m, 1, 0, 2, 13, 200);
    std::vector<uint8_t> b;
    encodeCol3File(m, &b);
    ASSERT_EQ(b.size(), 148u);
    EXPECT_EQ(readLe32(b, 4), 140u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readLeF32(b, 32 + 4 * i), mn[i]);
        EXPECT_EQ(readLeF32(b, 44 + 4 * i), mx[i]);
        EXPECT_EQ(readLeF32(b, 56 + 4 * i), c[i]);
    }
    EXPECT_EQ(readLeF32(b, 68), 4.5f);
    EXPECT_EQ(readLe16(b, 72), 0u);
    EXPECT_EQ(readLe16(b, 74), 0u);
    EXPECT_EQ(readLe16(b, 76), 1u);
    EXPECT_EQ(b[78], 0);
    EXPECT_EQ(b[79], 0);
    EXPECT_EQ(readLe32(b, 80), 2u);
    EXPECT_EQ(readLe32(b, 96), 116u);
    EXPECT_EQ(readLe32(b, 100), 136u);
    const uint16_t verts[9] = {1, 0xFFFE, 300, 0x8000, 0x7FFF, 0, 7, 8, 9};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(readLe16(b, 120 + 2 * i), verts[i]) << i;
    EXPECT_EQ(readLe16(b, 138), 0u); // padding
    EXPECT_EQ(readLe16(b, 140), 1u);
    EXPECT_EQ(readLe16(b, 142), 0u);
    EXPECT_EQ(readLe16(b, 144), 2u);
    EXPECT_EQ(b[146], 13);
    EXPECT_EQ(b[147], 200);

    // V = 4, F = 2: no padding.
    addVertex(&m, 0, 0, 0);
    addFace(&m, 3, 2, 1);
    encodeCol3File(m, &b);
    ASSERT_EQ(b.size(), 160u);
    EXPECT_EQ(readLe32(b, 4), 152u);
    EXPECT_EQ(readLe32(b, 100), 140u);
    EXPECT_EQ(readLe16(b, 76), 2u);
    EXPECT_EQ(readLe16(b, 144), 1u); // first face right after the vertices
    EXPECT_EQ(readLe16(b, 152), 3u);
}

TEST_F(Col3Test, FaceGroupsFrom81FacesButNotFrom80)
{
    std::vector<float> corners;
    for (int i = 0; i < 81; ++i)
        pushTriangle(&corners, float(i % 9) * 10.0f - 40.0f, float((i / 9) % 9) * 7.0f - 30.0f,
                     float((i * 7) % 11) * 5.0f - 25.0f);
    std::vector<float> corners80(corners.begin(), corners.begin() + 80 * 9);

    ColModel m80 = buildAndOptimise(corners80);
    EXPECT_EQ(m80.faces.size(), 80u);
    EXPECT_EQ(m80.flags, 2u);
    EXPECT_EQ(m80.faceGroups.size(), 0u);
    std::vector<uint8_t> b;
    encodeCol3File(m80, &b);
    EXPECT_EQ(b.size(), 8u + 112u + 6u * 240u + 8u * 80u);

    ColModel m = buildAndOptimise(corners);
    std::vector<FaceKey> before;
    {
        Settings noTree = defaultSettings();
        noTree.bGenerateCollisionAABBTree = false;
        ColModel plain = buildAndOptimise(corners, noTree);
        before = sortedFaces(plain);
    }
    ASSERT_EQ(m.faces.size(), 81u);
    EXPECT_EQ(m.flags, 10u);
    EXPECT_GT(m.faceGroups.size(), 1u);
    EXPECT_EQ(sortedFaces(m), before); // the same faces, reordered
    expectTightContiguousGroups(m);

    encodeCol3File(m, &b);
    const uint32_t g = m.faceGroups.size();
    EXPECT_EQ(readLe32(b, 4), 112u + 6u * 243u + 2u + 28u * g + 4u + 8u * 81u);
    EXPECT_EQ(b.size(), readLe32(b, 4) + 8u);
    EXPECT_EQ(readLe32(b, 80), 10u);
    uint32_t faceOffset = readLe32(b, 100);
    EXPECT_EQ(faceOffset, 116u + 6u * 243u + 2u + 28u * g + 4u);
    // Header offsets count from file offset 4: the faces start at file offset faceOffset + 4, the group
    // count stands right before them and the groups before the count.
    const size_t faceStart = faceOffset + 4;
    EXPECT_EQ(readLe32(b, faceStart - 4), g);
    EXPECT_EQ(readLe16(b, faceStart), m.faces[0].a);
    for (uint32_t i = 0; i < g; ++i) {
        size_t at = faceStart - 4 - 28 * g + 28 * i;
        EXPECT_EQ(readLeF32(b, at), m.faceGroups[i].min[0]);
        EXPECT_EQ(readLeF32(b, at + 20), m.faceGroups[i].max[2]);
        EXPECT_EQ(readLe16(b, at + 24), m.faceGroups[i].startFace);
        EXPECT_EQ(readLe16(b, at + 26), m.faceGroups[i].endFace);
    }
}

TEST_F(Col3Test, GroupsFollowLeafOrderWithTightBoxes)
{
    // Two clusters, interleaved in the input: the root splits x at 0, the left cluster comes first.
    std::vector<float> corners;
    for (int i = 0; i < 81; ++i) {
        bool right = (i % 2) == 1;
        float x = right ? 9.0f : -10.0f;
        pushTriangle(&corners, x, float(i) * 0.1f - 4.0f, float(i % 5) * 0.2f, 0.5f, 0.05f, 0.05f);
    }
    ColModel m = buildAndOptimise(corners);
    ASSERT_EQ(m.faces.size(), 81u);
    ASSERT_EQ(m.faceGroups.size(), 2u);
    EXPECT_EQ(m.faceGroups[0].startFace, 0u);
    EXPECT_EQ(m.faceGroups[0].endFace, 40u); // 41 left-cluster faces (even inputs)
    EXPECT_EQ(m.faceGroups[1].startFace, 41u);
    EXPECT_EQ(m.faceGroups[1].endFace, 80u);
    expectTightContiguousGroups(m);
    // Within a leaf the input order stays: face i of the left group is input face 2i, whose first corner
    // (a = source index 1 after the winding swap) is at y = 0.2i - 4.
    for (int i = 0; i < 41; ++i)
        EXPECT_EQ(m.vertices[m.faces[i].b].y, int16_t((float(2 * i) * 0.1f - 4.0f) * 128.0f)) << i;
    // The group boxes are tighter than their node boxes (split at x = 0, spanning the model's y range).
    EXPECT_EQ(m.faceGroups[0].max[0], -9.5f);
    EXPECT_EQ(m.faceGroups[1].min[0], 9.0f);
    EXPECT_GT(m.faceGroups[1].min[1], m.boundsMin[1]);
}

TEST_F(Col3Test, FlatMeshGetsOneGroup)
{
    std::vector<float> corners;
    for (int i = 0; i < 200; ++i)
        pushTriangle(&corners, float(i % 20) * 2.0f, float(i / 20) * 3.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    ColModel m = buildAndOptimise(corners);
    ASSERT_EQ(m.faces.size(), 200u);
    EXPECT_EQ(m.flags, 10u);
    ASSERT_EQ(m.faceGroups.size(), 1u);
    EXPECT_EQ(m.faceGroups[0].startFace, 0u);
    EXPECT_EQ(m.faceGroups[0].endFace, 199u);
    expectTightContiguousGroups(m);
}

TEST_F(Col3Test, SplitAxisPlaneAndMinimumExtent)
{
    // Box 2 x 2 x 1: x and y tie, so y is split, at 1.0 (an x split at 1.0 would keep every face on one
    // side). A face touching y = 1 goes to the lower side, which comes first.
    ColModel m = emptyModel("plane");
    const ColVertex v[] = {
        {0, 200, 0}, {10, 200, 0}, {0, 128, 10}, // one corner exactly on the plane y = 1
        {0, 200, 20},
        {10, 250, 0},
        {0, 129, 10}, // all above the plane
        {50, 10, 0},
        {60, 10, 0},
        {50, 20, 10}, // below the plane
    };
    m.vertices.assign(v, v + 9);
    addFace(&m, 0, 1, 2, 1);
    addFace(&m, 3, 4, 5, 2);
    addFace(&m, 6, 7, 8, 3);
    const float mn[3] = {0, 0, 0}, mx[3] = {2, 2, 1};
    std::memcpy(m.boundsMin, mn, 12);
    std::memcpy(m.boundsMax, mx, 12);
    ColModel flat = m;
    ASSERT_TRUE(buildFaceGroups(&m));
    EXPECT_EQ(m.flags, 8u);
    ASSERT_EQ(m.faces.size(), 3u);
    EXPECT_EQ(m.faces[0].material, 1);
    EXPECT_EQ(m.faces[1].material, 3);
    EXPECT_EQ(m.faces[2].material, 2);
    // With children of at most 50 faces nothing splits further: one group per child.
    ASSERT_EQ(m.faceGroups.size(), 2u);
    EXPECT_EQ(m.faceGroups[0].endFace, 1u);
    EXPECT_EQ(m.faceGroups[1].startFace, 2u);
    expectTightContiguousGroups(m);

    // A box with an extent not above 0.0001 is not split: one group, the faces in their order.
    flat.boundsMax[2] = 0.0001f;
    ASSERT_TRUE(buildFaceGroups(&flat));
    ASSERT_EQ(flat.faceGroups.size(), 1u);
    EXPECT_EQ(flat.faces[1].material, 2);
    expectTightContiguousGroups(flat);
}

namespace {

// The face-group tree as nodes that own their faces, the straightforward form of buildFaceGroups: the oracle
// for its in-place partition.
struct RefNode {
    float boxMin[3], boxMax[3];
    std::unique_ptr<RefNode> left, right;
    std::vector<ColFace> faces;
};

bool refInBox(const ColVertex& v, const float mn[3], const float mx[3])
{
    const float p[3] = {float(v.x) * kColFixedToUnits, float(v.y) * kColFixedToUnits, float(v.z) * kColFixedToUnits};
    for (int i = 0; i < 3; ++i)
        if (!(p[i] >= mn[i] && p[i] <= mx[i]))
            return false;
    return true;
}

void refSplit(RefNode* node, const ColVertex* v)
{
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = node->boxMax[i] - node->boxMin[i];
    for (int i = 0; i < 3; ++i)
        if (!(double(std::fabs(d[i])) > 0.0001))
            return;
    int axis = (d[0] > d[1] && d[0] > d[2]) ? 0 : (d[1] > d[2] ? 1 : 2);
    float plane = node->boxMin[axis] + d[axis] * 0.5f;
    node->left.reset(new RefNode());
    node->right.reset(new RefNode());
    for (RefNode* child : {node->left.get(), node->right.get()}) {
        std::memcpy(child->boxMin, node->boxMin, 12);
        std::memcpy(child->boxMax, node->boxMax, 12);
    }
    node->left->boxMax[axis] = plane;
    node->right->boxMin[axis] = plane;
    for (const ColFace& f : node->faces) {
        const float* mn = node->left->boxMin;
        const float* mx = node->left->boxMax;
        bool left = refInBox(v[f.a], mn, mx) || refInBox(v[f.b], mn, mx) || refInBox(v[f.c], mn, mx);
        (left ? node->left : node->right)->faces.push_back(f);
    }
    node->faces.clear();
    if (node->left->faces.size() > 50)
        refSplit(node->left.get(), v);
    if (node->right->faces.size() > 50)
        refSplit(node->right.get(), v);
}

void refCollect(const RefNode* node, ColModel* m, uint32_t* emptyLeaves)
{
    if (node->left) {
        refCollect(node->left.get(), m, emptyLeaves);
        refCollect(node->right.get(), m, emptyLeaves);
        return;
    }
    if (node->faces.empty()) {
        ++*emptyLeaves;
        return;
    }
    ColFaceGroup g;
    g.startFace = uint16_t(m->faces.size());
    g.endFace = uint16_t(m->faces.size() + node->faces.size() - 1);
    const ColVertex& first = m->vertices[node->faces[0].a];
    int16_t lo[3] = {first.x, first.y, first.z}, hi[3] = {first.x, first.y, first.z};
    for (const ColFace& f : node->faces) {
        m->faces.push_back(f);
        for (uint16_t k : {f.a, f.b, f.c})
            widenColBox(lo, hi, m->vertices[k]);
    }
    for (int j = 0; j < 3; ++j) {
        g.min[j] = float(lo[j]) * kColFixedToUnits;
        g.max[j] = float(hi[j]) * kColFixedToUnits;
    }
    m->faceGroups.push_back(g);
}

// Returns the number of empty leaves, which make no group.
uint32_t referenceFaceGroups(ColModel* m)
{
    RefNode root;
    std::memcpy(root.boxMin, m->boundsMin, 12);
    std::memcpy(root.boxMax, m->boundsMax, 12);
    root.faces.swap(m->faces);
    refSplit(&root, m->vertices.data());
    m->faceGroups.clear();
    uint32_t emptyLeaves = 0;
    refCollect(&root, m, &emptyLeaves);
    m->flags |= kColFlagHasFaceGroups;
    return emptyLeaves;
}

// Random faces over clustered vertices, some with most vertices on one spot; the bounds are the vertices' box,
// a narrower one (faces outside every lower box go up), or one with a flat, NaN, inverted or infinite extent.
// (An infinite upper bound would split without end; welded bounds are always finite.)
ColModel randomGroupingModel(uint32_t seed)
{
    std::mt19937 rng(seed);
    ColModel m = emptyModel("random");
    const uint32_t vertexCount = 3 + rng() % 2000;
    const int spread = 1 + int(rng() % 20000);
    const bool stacked = seed % 7 == 0; // most vertices on one spot: splits run until the extent stops them
    for (uint32_t i = 0; i < vertexCount; ++i) {
        if (stacked && rng() % 8 != 0) {
            addVertex(&m, 5, 5, 5);
            continue;
        }
        addVertex(&m, int16_t(int(rng() % (2 * spread + 1)) - spread), int16_t(int(rng() % (2 * spread + 1)) - spread),
                  int16_t(int(rng() % (spread + 1)) - spread / 3));
    }
    const uint32_t faceCount = 1 + rng() % 4000;
    for (uint32_t i = 0; i < faceCount; ++i) {
        uint16_t a = uint16_t(rng() % vertexCount);
        // Mostly near indices, as in a real mesh.
        uint16_t b = uint16_t((a + rng() % 16) % vertexCount), c = uint16_t((a + rng() % 16) % vertexCount);
        addFace(&m, a, b, c, uint8_t(i), uint8_t(i >> 8));
    }
    int16_t lo[3], hi[3];
    weldBoxStart(m, lo, hi);
    for (const ColVertex& v : m.vertices)
        widenColBox(lo, hi, v);
    for (int j = 0; j < 3; ++j) {
        m.boundsMin[j] = float(lo[j]) * kColFixedToUnits;
        m.boundsMax[j] = float(hi[j]) * kColFixedToUnits;
    }
    const int axis = int(seed / 8 % 3);
    switch (seed % 8) {
    case 1: // narrower than the vertices
        for (int j = 0; j < 3; ++j)
            m.boundsMax[j] = m.boundsMin[j] + (m.boundsMax[j] - m.boundsMin[j]) * 0.3f;
        break;
    case 2:
        m.boundsMax[axis] = m.boundsMin[axis] + 0.0001f;
        break;
    case 3:
        (seed % 16 < 8 ? m.boundsMin : m.boundsMax)[axis] = std::nanf("");
        break;
    case 4: // inverted on one axis
        std::swap(m.boundsMin[axis], m.boundsMax[axis]);
        break;
    case 5: // unbounded below: the plane is NaN and every face goes up
        m.boundsMin[axis] = -std::numeric_limits<float>::infinity();
        break;
    default:
        break;
    }
    return m;
}

} // namespace

TEST_F(Col3Test, FaceGroupsMatchTheNodeTree)
{
    uint32_t multiGroup = 0, withEmptyLeaves = 0, unsplit = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        ColModel fast = randomGroupingModel(seed);
        ColModel reference = fast;
        ASSERT_TRUE(buildFaceGroups(&fast));
        withEmptyLeaves += referenceFaceGroups(&reference) > 0 ? 1u : 0u;
        ASSERT_EQ(fast.flags, reference.flags);
        ASSERT_EQ(fast.faces.size(), reference.faces.size());
        for (size_t i = 0; i < fast.faces.size(); ++i)
            ASSERT_EQ(0, std::memcmp(&fast.faces[i], &reference.faces[i], sizeof(ColFace))) << "face " << i;
        ASSERT_EQ(fast.faceGroups.size(), reference.faceGroups.size());
        for (size_t i = 0; i < fast.faceGroups.size(); ++i) {
            const ColFaceGroup &x = fast.faceGroups[i], &y = reference.faceGroups[i];
            ASSERT_TRUE(x.startFace == y.startFace && x.endFace == y.endFace && std::memcmp(x.min, y.min, 12) == 0 &&
                        std::memcmp(x.max, y.max, 12) == 0)
                << "group " << i;
        }
        multiGroup += fast.faceGroups.size() > 20 ? 1u : 0u;
        unsplit += fast.faceGroups.size() == 1 ? 1u : 0u;
    }
    // The models reach deep trees, skipped empty leaves and the extent rule's single group.
    EXPECT_GT(multiGroup, 100u);
    EXPECT_GT(withEmptyLeaves, 50u);
    EXPECT_GT(unsplit, 50u);
}

TEST_F(Col3Test, FaceGroupsRejectFacesBeyondTheVertices)
{
    ColModel m = emptyModel("bad");
    addVertex(&m, 0, 0, 0);
    addVertex(&m, 1, 0, 0);
    addVertex(&m, 0, 1, 0);
    for (int i = 0; i < 90; ++i)
        addFace(&m, 0, 1, uint16_t(i == 45 ? 3 : 2));
    EXPECT_FALSE(buildFaceGroups(&m));
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.faces.size(), 90u);
}
