#include "model/finish.h"
#include "model/geometry_builder.h"
#include "rwstream/extensions.h"
#include "resource/drawable_records.h"
#include "settings/settings.h"
#include "tests/builder/drawable_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A drawable written to a resource, loaded and read back.
struct ReadDrawable {
    std::unique_ptr<LoadedResource> res;
    SrcDrawable d;
    bool readable = false;
    std::string why;

    explicit ReadDrawable(const DrawableDesc& desc)
    {
        RscBuilder b;
        addDrawable(b, desc, true);
        res.reset(new LoadedResource(b));
        RscRef root = rscRoot(res->file);
        readable = readDrawable(res->file, root, true, &d, &why);
    }
};

SkeletonDesc twoBones()
{
    SkeletonDesc k;
    BoneDesc root, child;
    root.name = "root";
    child.name = "child";
    child.boneId = 1;
    child.parent = 0;
    k.bones = {root, child};
    return k;
}

// A clump with one atomic and one geometry of n vertices in the given format, one material and one mesh.
struct OneGeometryClump {
    DffClump clump = makeClump(1, 1, 1);
    OneGeometryClump(int32_t n, uint32_t format, uint32_t uvSets)
    {
        DffGeometry* g = geo();
        *g = makeGeometry(0, n, format, uvSets, 0, 0, 0, 0);
        g->materials.indices.assign(1, 0);
        g->materials.materials.resize(1);
    }
    DffGeometry* geo() { return &clump.geometries[0]; }
};

class ReviewModel : public ::testing::Test {
protected:
    Settings settings = defaultSettings();
};

} // namespace

// A model without a geometry list takes part in no pass of the geometry building, its skin flag included: a
// skinned but empty model next to a rigid one gives no skin data.
TEST_F(ReviewModel, SkinFlagOfAModelWithoutGeometriesIsIgnored)
{
    for (bool emptyModelSkinned : {false, true}) {
        SCOPED_TRACE(emptyModelSkinned ? "empty model skinned" : "empty model rigid");
        DrawableDesc desc;
        desc.hasSkeleton = true;
        desc.skeleton = twoBones();
        desc.models.push_back(singleGeometryModel(triangleGeometry()));
        ModelDesc empty; // no geometries: the list's items pointer stays null
        empty.hasSkin = emptyModelSkinned;
        desc.models.push_back(empty);
        ReadDrawable s(desc);
        ASSERT_TRUE(s.readable) << s.why;
        std::vector<const SrcModel*> models = srcLodModels(s.d, 0);
        ASSERT_EQ(models.size(), 2u);
        ASSERT_FALSE(models[1]->geometriesPresent);
        SkinSource skin{true, &s.d.skeleton, nullptr, 0};
        EXPECT_FALSE(buildsSkinData(models, nullptr, skin));
        std::string why;
        ASSERT_TRUE(checkGeometryInputs(models, nullptr, skin, &why)) << why;
        DffGeometry g;
        buildGeometry(models, nullptr, s.d.shaderGroup, &g, skin, false, settings);
        EXPECT_EQ(g.numVertices, 3);
        EXPECT_EQ(g.skin.present, 0);
        EXPECT_TRUE(g.skin.weights.empty());
    }
}

// The breakable model receives the finished vertices: positions after scaling, the UV set chosen as set 0 and
// the colours after prelighting.
TEST_F(ReviewModel, BreakableCopiesTakeTheFinishedGeometry)
{
    settings.fScaleMultiplier = 2.0f;
    settings.iFirstUVChannel = 1;
    settings.iSecondUVChannel = -1;
    settings.fBreakableLighting = 0.3f;
    OneGeometryClump t(2, 0x42 | 0x80, 2);
    DffGeometry* g = t.geo();
    g->breakable = makeBreakable(2, 0, 1);
    const float positions[6] = {1, 2, 3, -4, 5, 0.5f};
    g->morphTargets[0].vertices.assign(positions, positions + 6);
    const float uv1[4] = {0.25f, 0.5f, 0.75f, 1};
    g->texCoords[1].assign(uv1, uv1 + 4);
    finishClump(&t.clump, false, true, settings);

    const DffBreakable& br = g->breakable;
    const float scaled[6] = {2, 4, 6, -8, 10, 1};
    EXPECT_EQ(br.vertices, std::vector<float>(scaled, scaled + 6));
    EXPECT_EQ(br.texCoords, std::vector<float>(uv1, uv1 + 4));
    // No day prelight: night prelight creates colours at the breakable lighting level, and they are copied.
    const uint8_t colours[8] = {76, 76, 76, 255, 76, 76, 76, 255};
    EXPECT_EQ(br.colours, std::vector<uint8_t>(colours, colours + 8));
}

// Normal-map rendering takes the first free render-rights slot and drops the material-effects rights.
TEST_F(ReviewModel, NormalMapRenderRightsSlots)
{
    struct Case {
        const char* what;
        DffRenderRights before[2];
        DffRenderRights after[2];
    };
    const Case cases[] = {
        {"no rights", {{0, 0, 0}, {0, 0, 0}}, {{1, 0x133, 1}, {0, 0, 0}}},
        {"skin rights in slot 1", {{1, 0x116, 7}, {0, 0, 0}}, {{1, 0x116, 7}, {1, 0x133, 2}}},
        {"other rights in slot 1", {{1, 0x118, 0}, {0, 0, 0}}, {{1, 0x118, 0}, {1, 0x133, 1}}},
        {"material effects in slot 1 are cleared first", {{1, 0x120, 1}, {0, 0, 0}}, {{1, 0x133, 1}, {0, 0, 0}}},
        {"already attached", {{0, 0, 0}, {1, 0x133, 5}}, {{0, 0, 0}, {1, 0x133, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DffAtomic a;
        a.renderRights[0] = c.before[0];
        a.renderRights[1] = c.before[1];
        a.hasMaterialEffects = 1;
        a.materialEffects = 9;
        attachNormalMapRendering(&a);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(a.renderRights[k].present, c.after[k].present) << k;
            EXPECT_EQ(a.renderRights[k].pluginId, c.after[k].pluginId) << k;
            EXPECT_EQ(a.renderRights[k].extraData, c.after[k].extraData) << k;
        }
        bool attachedBefore = c.before[1].pluginId == 0x133;
        EXPECT_EQ(a.hasMaterialEffects, attachedBefore ? 1 : 0);
    }
}
