// Every converter meets randomly damaged resources: it must stay inside the buffer (checked by the sanitizer
// build), never crash, and give the same output bytes when the same damaged file is converted twice.
#include "app/converters.h"
#include "app/driver.h"
#include "app/output.h"
#include "common/log.h"
#include "model/fragment.h"
#include "settings/settings.h"
#include "tests/builder/damaged_inputs.h"
#include "tests/builder/test_support.h"
#include "texconv/texture_dictionary.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>

namespace {

// Keys the bytes of each output by file name, so two conversions can be compared with a single map
// comparison. The input file stays in the directory across both runs and is left out, as is
// log.txt. A directory that cannot be opened gives an empty map, because the loop condition is
// null at once.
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

// Converts the same damaged file twice per round. The converter is a plain function pointer, so
// the lambdas passed in can capture nothing and take all they need from the path and settings.
void runDamaged(const char* input, DamagedFormat format, Convert convert, int rounds)
{
    Settings settings = defaultSettings();
    settings.bExportSkeleton = true;
    settings.bExportNormalMap = true;
    settings.bGenerateBreakableModel = true;
    std::string dir = makeTempDir("damaged");
    ScopedCwd cwd(dir);
    DamagedSeries series(format);
    for (int round = 0; round < rounds; ++round) {
        RscBuilder b = series.next();
        ASSERT_TRUE(b.writeFile(dir + "/" + input));
        convert(dir + "/" + input, settings);
        auto first = outputsIn(dir, input);
        // The first run's files must go before the second run. A file that only the first run
        // wrote would otherwise still be found afterwards and hide the difference.
        clearOutputs(dir, input);
        convert(dir + "/" + input, settings);
        auto second = outputsIn(dir, input);
        clearOutputs(dir, input);
        // A refused file may leave both maps empty, which counts as equal. Round 0 is therefore
        // also required to produce output.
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
        "t.ytd", DamagedFormat::TextureDictionary,
        [](const std::string& p, const Settings& s) {
            // Dropping three characters keeps the dot, so a path ending in t.ytd becomes one
            // ending in t.txd.
            carryOut(textureDictionaryEvents(p.c_str(), (p.substr(0, p.size() - 3) + "txd").c_str(), s));
        },
        300);
}

TEST(DamagedInputs, Drawables)
{
    runDamaged(
        "d.ydr", DamagedFormat::Drawable,
        [](const std::string& p, const Settings& s) { carryOut(drawableEvents(p.c_str(), "d", s)); }, 300);
}

TEST(DamagedInputs, DrawableDictionaries)
{
    runDamaged(
        "x.ydd", DamagedFormat::DrawableDictionary,
        [](const std::string& p, const Settings& s) {
            carryOut(drawableDictionaryEvents(p.c_str(), s, ColMaterialRules()));
        },
        300);
}

TEST(DamagedInputs, Fragments)
{
    runDamaged(
        "f.yft", DamagedFormat::Fragment,
        [](const std::string& p, const Settings& s) {
            // The same cut turns f.yft into f.dff beside the input.
            std::string out = p.substr(0, p.size() - 3) + "dff";
            carryOut(fragmentEvents(p.c_str(), out.c_str(), "f", s, ColMaterialRules()));
        },
        300);
}
