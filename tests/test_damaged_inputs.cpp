// Every converter meets randomly damaged resources: it must stay inside the buffer (checked by the sanitizer
// build), never crash, and give the same output bytes when the same damaged file is converted twice.
#include "app/driver.h"
#include "common/log.h"
#include "model/fragment.h"
#include "settings/settings.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"
#include "texconv/texture_dictionary.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <random>

namespace {

DrawableDesc richDrawable()
{
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "wall"),
                                               textureParam("NormalMapSampler", "wall_n", 1),
                                               vectorParam("matDiffuseColor", 2, 3)}));
    d.shaders.push_back(makeShader("emissive", {vectorParam("emissiveMultiplier", 0.5f, 0)}));
    TextureDesc t;
    t.name = "wall";
    d.embeddedTextures.push_back(t);
    d.hasSkeleton = true;
    for (int i = 0; i < 3; ++i) {
        BoneDesc b;
        b.name = "bone" + std::to_string(i);
        b.boneId = uint16_t(i * 5);
        b.parent = int16_t(i - 1);
        d.skeleton.bones.push_back(b);
    }
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.weights = {255, 0, 0, 0, 128, 127, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    v.blendIndices = {0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    v.colours = std::vector<uint8_t>(16, 200);
    v.uvs = {{0, 0, 1, 0, 0, 1, 1, 1}, {0, 0, 1, 0, 0, 1, 1, 1}};
    GeometryDesc g = packGeometry(v, {0, 1, 2, 1, 3, 2});
    g.boneMap = {0, 1, 2};
    ModelDesc skinned = singleGeometryModel(g, 0);
    skinned.hasSkin = true;
    d.models.push_back(skinned);
    d.models.push_back(singleGeometryModel(quadGeometry(1.0f), 1));
    d.lods[0].present = true;
    d.lods[0].models = {0, 1};
    d.lods[3].present = true;
    d.lods[3].models = {1};
    LightDesc light;
    light.boneId = 5;
    d.lights.push_back(light);
    return d;
}

// Flips a few random bytes of the system block (records and pointers) or the graphics block (vertices, indices).
void damage(RscBuilder& b, std::mt19937& rng)
{
    std::vector<uint8_t>& sys = b.blockData(rng() % 4 == 0 ? RscBuilder::Graphics : RscBuilder::System);
    int flips = 1 + int(rng() % 6);
    for (int i = 0; i < flips && !sys.empty(); ++i) {
        size_t at = rng() % sys.size();
        switch (rng() % 3) {
        case 0: sys[at] = uint8_t(rng()); break;
        case 1: sys[at] ^= uint8_t(1u << (rng() % 8)); break;
        default: sys[at] = 0xFF; break;
        }
    }
}

std::map<std::string, std::vector<uint8_t>> outputsIn(const std::string& dir, const std::string& input)
{
    std::map<std::string, std::vector<uint8_t>> out;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == input || name == "log.txt")
            continue;
        out[name] = readFileBytes(dir + "/" + name);
    }
    if (d)
        closedir(d);
    return out;
}

void clearOutputs(const std::string& dir, const std::string& input)
{
    for (auto& kv : outputsIn(dir, input))
        std::remove((dir + "/" + kv.first).c_str());
}

using Convert = void (*)(const std::string& path, const Settings& settings);

void runDamaged(const char* input, RscBuilder (*make)(), Convert convert, int rounds)
{
    Settings settings = defaultSettings();
    settings.bExportSkeleton = true;
    settings.bExportNormalMap = true;
    settings.bGenerateBreakableModel = true;
    std::string dir = makeTempDir("damaged");
    ScopedCwd cwd(dir);
    std::mt19937 rng(12345);
    for (int round = 0; round < rounds; ++round) {
        RscBuilder b = make();
        if (round > 0)
            damage(b, rng);
        ASSERT_TRUE(b.writeFile(dir + "/" + input));
        convert(dir + "/" + input, settings);
        auto first = outputsIn(dir, input);
        clearOutputs(dir, input);
        convert(dir + "/" + input, settings);
        auto second = outputsIn(dir, input);
        clearOutputs(dir, input);
        ASSERT_EQ(first, second) << input << " round " << round;
        if (round == 0) {
            ASSERT_FALSE(first.empty()) << input << ": the undamaged file converts";
        }
    }
    removeTree(dir);
}

} // namespace

TEST(DamagedInputs, TextureDictionaries)
{
    runDamaged(
        "t.ytd",
        []() {
            RscBuilder b;
            TextureDesc a, c;
            a.name = "a";
            a.mipLevels = 3;
            a.width = a.height = 16;
            a.stride = 8;
            c.name = "c";
            c.format = 41;
            addTextureDictionary(b, {a, c});
            return b;
        },
        [](const std::string& p, const Settings& s) {
            convertTextureDictionaryFile(p.c_str(), (p.substr(0, p.size() - 3) + "txd").c_str(), s);
        },
        300);
}

TEST(DamagedInputs, Drawables)
{
    runDamaged(
        "d.ydr",
        []() {
            RscBuilder b;
            addDrawable(b, richDrawable());
            return b;
        },
        [](const std::string& p, const Settings& s) { convertDrawableFile(p.c_str(), "d", s); }, 300);
}

TEST(DamagedInputs, DrawableDictionaries)
{
    runDamaged(
        "x.ydd",
        []() {
            RscBuilder b;
            addDrawableDictionary(b, {0x1A2B, 0xFF00}, {richDrawable(), richDrawable()});
            return b;
        },
        [](const std::string& p, const Settings& s) { convertDrawableDictionaryFile(p.c_str(), s, ColMaterialRules()); },
        300);
}

TEST(DamagedInputs, Fragments)
{
    runDamaged(
        "f.yft",
        []() {
            RscBuilder b;
            FragmentDesc fr;
            fr.drawable = richDrawable();
            FragmentChildDesc c;
            c.boneId = 5;
            c.drawable.shaders.push_back(makeShader("default"));
            c.drawable.models.push_back(singleGeometryModel(triangleGeometry()));
            fr.children.push_back(c);
            fr.children.push_back(c);
            fr.children[1].boneId = 77;
            LightDesc l;
            l.boneId = 10;
            fr.lights.push_back(l);
            addFragment(b, fr);
            return b;
        },
        [](const std::string& p, const Settings& s) {
            convertFragmentFile(p.c_str(), (p.substr(0, p.size() - 3) + "dff").c_str(), "f", s, ColMaterialRules());
        },
        300);
}
