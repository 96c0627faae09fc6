// Every output's planned bound against its real size: converted in-process to read each output's bound beside its
// bytes, and by the real program (which, built with VELOURAN_CHECK_BOUNDS, ends at the first output past its
// bound), over the samples and a fragment shaped like a real animal, under the settings that make each stream
// largest. Outputs stay within their bounds, and the bounds stay within 4 times the output plus 16 KiB.
#include "app/converters.h"
#include "app/output_names.h"
#include "app/work_budget.h"
#include "resource/rsc_file.h"
#include "settings/col_rules.h"
#include "settings/settings.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SettingsCase {
    const char* name;
    const char* ini; // GeneralSettings.ini text; null: the example settings of the repository
};

const SettingsCase kSettings[] = {
    {"defaults", "[GENRL]\n"},
    {"example", nullptr},
    {"largest-streams", "[GENRL]\nbExportSkeleton = 1\niFirstUVChannel = -1\nbGenerateBreakableModel = 1\n"
                        "bGenerateDPForDynamicObjects = 1\nbGenerateNPForDynamicObjects = 1\nbExportNormalMap = 1\n"
                        "bExtendTextureName = 1\niAnisotropyLevel = 16\nbSkipLargeCol = 0\n"},
    {"vehicle", "[GENRL]\nbExportSkeleton = 1\nbExportAsVehicle = 1\niFirstUVChannel = -1\nbExportNormalMap = 1\n"
                "bGenerateDPForDynamicObjects = 1\nbGenerateNPForDynamicObjects = 1\nbExtendTextureName = 1\n"},
    {"two-uv-sets-no-colours", "[GENRL]\niFirstUVChannel = 0\niSecondUVChannel = 1\nbGenerateDayPrelight = 0\n"
                               "bGenerateNightPrelight = 0\nbExportVertexColors = 0\nbExportNormals = 0\n"
                               "bHashedFileNames = 1\n"},
};

std::string exampleFile(const char* name)
{
    return std::string(VELOURAN_SOURCE_DIR) + "/samples/" + name;
}

// Writes the case's GeneralSettings.ini and the example rules into dir.
void writeSettings(const SettingsCase& c, const std::string& dir)
{
    const std::string ini = c.ini ? c.ini : readFileText(exampleFile("GeneralSettings.ini"));
    ASSERT_TRUE(writeTextFile(dir + "/GeneralSettings.ini", ini));
    ASSERT_TRUE(writeTextFile(dir + "/col_gen_materials.dat", readFileText(exampleFile("col_gen_materials.dat"))));
}

// Every resource below dir, in no particular order.
void findInputs(const std::string& dir, std::vector<std::string>* out)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            findInputs(path, out);
        else if (name.size() > 4 && name[name.size() - 4] == '.' && name[name.size() - 3] == 'y')
            out->push_back(path);
    }
    closedir(d);
}

// The events of one input, converted as the program converts it.
ConversionEvents convertOne(const std::string& path, const Settings& settings, const ColMaterialRules& rules)
{
    const std::string ext = path.substr(path.size() - 3);
    if (ext == "ytd")
        return textureDictionaryEvents(path.c_str(), ytdOutputPath(path, settings.bHashedFileNames).c_str(), settings);
    if (ext == "ydr") {
        std::string base = path.substr(path.find_last_of('/') + 1);
        base.resize(base.size() - 4);
        return drawableEvents(path.c_str(), base.c_str(), settings);
    }
    if (ext == "ydd")
        return drawableDictionaryEvents(path.c_str(), settings, rules);
    std::string output, model;
    yftOutputNames(path, settings.bHashedFileNames, &output, &model);
    return fragmentEvents(path.c_str(), output.c_str(), model.c_str(), settings, rules);
}

// Converts every input below dir under the case's settings and checks each output against its bound; returns how
// many outputs there were.
size_t checkBoundsInProcess(const std::string& dir, const SettingsCase& c)
{
    Settings settings = defaultSettings();
    loadSettingsFromFile((dir + "/GeneralSettings.ini").c_str(), &settings);
    ColMaterialRules rules;
    loadColMaterialRulesFromFile((dir + "/col_gen_materials.dat").c_str(), &rules);
    std::vector<std::string> inputs;
    findInputs(dir, &inputs);
    size_t outputs = 0;
    for (const std::string& input : inputs) {
        ConversionEvents events = convertOne(input, settings, rules);
        for (const ConversionEvent& e : events.events()) {
            if (e.type == ConversionEvent::Type::Message) {
                EXPECT_EQ(e.text.find("was stopped"), std::string::npos) << c.name << ": " << e.text;
            }
            if (e.type != ConversionEvent::Type::Output)
                continue;
            ++outputs;
            const uint64_t size = e.size;
            EXPECT_LE(size, e.bound) << c.name << ": " << e.text;
            EXPECT_LE(e.bound, 4 * size + 16384) << c.name << ": " << e.text << " holds " << size;
            if (!e.temporary.empty()) // not carried out: its temporary file goes
                std::remove(e.temporary.c_str());
        }
    }
    return outputs;
}

// The real program over dir ends normally: no output passed its bound, none was stopped by the budget.
void checkRealProgram(const std::string& dir, const SettingsCase& c)
{
    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n"
                             << r.err;
    EXPECT_EQ(r.err.find("more than its bound"), std::string::npos) << c.name << "\n"
                                                                    << r.err;
    EXPECT_EQ(r.out.find("was stopped"), std::string::npos) << c.name << "\n"
                                                            << r.out;
}

#ifdef VELOURAN_MAKE_SAMPLES
TEST(OutputBounds, SamplesStayWithinTightBoundsUnderEverySetting)
{
    for (const SettingsCase& c : kSettings) {
        const std::string dir = makeTempDir("bounds-samples");
        ASSERT_EQ(runProgram(VELOURAN_MAKE_SAMPLES, {dir}, dir).exitCode, 0);
        writeSettings(c, dir);
        EXPECT_GT(checkBoundsInProcess(dir, c), 10u) << c.name;
        checkRealProgram(dir, c);
        removeTree(dir);
    }
}
#endif

// A fragment shaped like a real animal: a main drawable of one shader and a 79-bone skeleton with one skinned model
// of two geometries (25 vertices, 96 indices), and 20 children whose drawable has a 79-bone skeleton of its own and
// no shaders. The children share one drawable, so that the blocks stay as small as the real file's.
FragmentDesc animalFragment()
{
    SkeletonDesc skeleton;
    for (int i = 0; i < 79; ++i) {
        BoneDesc bone;
        bone.name = "SKEL_Animal_Bone_" + std::to_string(i);
        bone.boneId = uint16_t(1000 + i);
        bone.parent = int16_t(i == 0 ? -1 : (i - 1) / 2);
        skeleton.bones.push_back(bone);
    }
    auto geometry = [](size_t vertices, size_t indexCount) {
        VertexArrays v;
        v.positions.resize(3 * vertices);
        v.normals.assign(3 * vertices, 0.0f);
        v.colours.assign(4 * vertices, 128);
        v.weights.assign(4 * vertices, 0);
        v.blendIndices.assign(4 * vertices, 0);
        v.uvs.assign(2, std::vector<float>(2 * vertices, 0.5f));
        for (size_t i = 0; i < vertices; ++i) {
            v.positions[3 * i] = 0.1f * float(i);
            v.positions[3 * i + 1] = 0.03f * float(i * i % 7);
            v.normals[3 * i + 2] = 1.0f;
            v.weights[4 * i] = 255;
            v.blendIndices[4 * i] = uint8_t(i % 4);
        }
        std::vector<uint16_t> indices(indexCount);
        for (size_t i = 0; i < indexCount; ++i)
            indices[i] = uint16_t((i * 5 + i / 3) % vertices);
        GeometryDesc g = packGeometry(v, indices);
        g.boneMap = {3, 10, 20, 40};
        return g;
    };
    FragmentDesc fr;
    DrawableDesc& d = fr.drawable;
    d.shaders.push_back(makeShader("ped", {textureParam("DiffuseSampler", "animal_diffuse")}));
    d.hasSkeleton = true;
    d.skeleton = skeleton;
    ModelDesc m;
    m.geometries = {geometry(13, 48), geometry(12, 48)};
    m.hasSkin = true;
    d.models.push_back(m);
    for (int i = 0; i < 20; ++i) {
        FragmentChildDesc c;
        c.boneId = int16_t(1000 + i);
        if (i == 0) {
            c.drawable.hasSkeleton = true;
            c.drawable.skeleton = skeleton;
        } else {
            c.shareDrawableOf = 0;
        }
        fr.children.push_back(c);
    }
    return fr;
}

TEST(OutputBounds, AnimalFragmentConvertsWithTheExampleSettings)
{
    const std::string dir = makeTempDir("bounds-animal");
    const std::string input = dir + "/a_c_deer.yft";
    ASSERT_TRUE(writeFragmentFile(input, animalFragment()));
    {
        RscFile file = loadResource(input.c_str());
        // As small as the real file, whose former bound passed this budget.
        EXPECT_LT(outputBudgetLimit(file.totalSize(), file.inflatedBytes()), uint64_t(7007776));
    }
    for (const SettingsCase& c : kSettings) {
        writeSettings(c, dir);
        EXPECT_EQ(checkBoundsInProcess(dir, c), 2u) << c.name;
        checkRealProgram(dir, c);
    }
    // With the example settings: the .dff split per bone (a clump of several atomics) and its .col.
    writeSettings(kSettings[1], dir);
    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    const std::vector<uint8_t> dff = readFileBytes(dir + "/a_c_deer.dff");
    ASSERT_GT(dff.size(), 1000u);
    EXPECT_GT(readLe32(dff, 24), 1u);
    EXPECT_GT(readFileBytes(dir + "/a_c_deer.col").size(), 120u);
    removeTree(dir);
}

} // namespace
