// The real program reads both configuration files at start-up, settings first, then the collision rules; each
// only when it is a regular file of at most 1 MiB.
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

const size_t kMiB = size_t(1) << 20;

// A folder holding props.ydd, one drawable (hash 1A2B) whose texture brick_wall the rules below give material 12.
std::string propsFolder(const char* tag)
{
    std::string dir = makeTempDir(tag);
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "brick_wall")}));
    d.models.push_back(singleGeometryModel(quadGeometry()));
    EXPECT_TRUE(writeDrawableDictionaryFile(dir + "/props.ydd", {0x1A2B}, {d}));
    return dir;
}

// The collision material of the first face of 1A2B.col in dir (-1 when there is none).
int firstFaceMaterial(const std::string& dir)
{
    std::vector<uint8_t> col = readFileBytes(dir + "/1A2B.col");
    if (col.size() < 104)
        return -1;
    uint32_t faceOffset = readLe32(col, 100);
    if (faceOffset == 0 || col.size() < faceOffset + 4 + 8)
        return -1;
    return col[faceOffset + 4 + 6];
}

// text followed by '#' comment lines up to exactly size bytes (both files read '#' lines as comments).
std::string paddedTo(std::string text, size_t size)
{
    while (text.size() < size) {
        size_t line = std::min<size_t>(100, size - text.size());
        text += line == 1 ? std::string("\n") : "#" + std::string(line - 2, 'x') + "\n";
    }
    return text;
}

std::string refusedLine(const std::string& name)
{
    return "WARNING: \"" + name + "\" is not a regular file of at most 1 MiB; " +
           (name == "GeneralSettings.ini" ? "the defaults are used." : "no collision material rules are used.");
}

} // namespace

TEST(Startup, ProgramAppliesSettingsAndCollisionRules)
{
    std::string dir = makeTempDir("startup");
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "brick_wall")}));
    d.models.push_back(singleGeometryModel(quadGeometry()));
    ASSERT_TRUE(writeDrawableDictionaryFile(dir + "/props.ydd", {0x1A2B}, {d}));
    // For material 12 to reach the face, the rule text "brick" has to match the texture name
    // "brick_wall".
    writeTextFile(dir + "/col_gen_materials.dat", "material: 12\ntexture: brick -dirty\nend\n");
    writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\niCollisionModelLighting=77\n");

    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The output is named after the dictionary hash 0x1A2B given above.
    std::vector<uint8_t> col = readFileBytes(dir + "/1A2B.col");
    ASSERT_GE(col.size(), 120u);
    EXPECT_EQ(std::memcmp(col.data(), "COL3", 4), 0);
    // The offset counts from byte 4, just after the COL3 tag. The face takes 8 bytes, with the
    // material at byte 6 and the lighting at byte 7, so the size check has to come before these
    // reads.
    uint32_t faceOffset = readLe32(col, 100);
    ASSERT_NE(faceOffset, 0u);
    ASSERT_GE(col.size(), faceOffset + 4 + 8);
    EXPECT_EQ(col[faceOffset + 4 + 6], 12) << "material from col_gen_materials.dat";
    EXPECT_EQ(col[faceOffset + 4 + 7], 77) << "lighting from GeneralSettings.ini";
    removeTree(dir);
}

// Each start-up file of at most 1 MiB is read; one byte more and it is refused with one line, first on the console
// and right after "Log started" in the log, and the defaults (no rules) are used.
TEST(Startup, StartupFilesOfAtMostOneMiBAreRead)
{
    const std::string settings = "[GENRL]\nbEnableLog=0\n";
    const std::string rules = "material: 12\ntexture: brick -dirty\nend\n";
    for (size_t size : {kMiB, kMiB + 1}) {
        SCOPED_TRACE(size);
        const bool read = size <= kMiB;
        std::string dir = propsFolder("startsize");
        ASSERT_TRUE(writeTextFile(dir + "/GeneralSettings.ini", paddedTo(settings, size)));
        ASSERT_TRUE(writeTextFile(dir + "/col_gen_materials.dat", paddedTo(rules, size)));
        ASSERT_EQ(std::filesystem::file_size(dir + "/col_gen_materials.dat"), size);
        RunResult r = runProgram(VELOURAN_EXE, {}, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(firstFaceMaterial(dir), read ? 12 : 0);
        if (read) {
            EXPECT_EQ(r.out, "\nConversion finished.") << "bEnableLog=0 was read";
            EXPECT_FALSE(fileExists(dir + "/log.txt"));
        } else {
            std::vector<std::string> out = splitLines(r.out);
            std::vector<std::string> log = splitLines(textFromSystemLineEnds(readFileText(dir + "/log.txt")));
            ASSERT_GE(out.size(), 3u);
            ASSERT_GE(log.size(), 4u);
            EXPECT_EQ(out[0], refusedLine("GeneralSettings.ini"));
            EXPECT_EQ(out[1], refusedLine("col_gen_materials.dat"));
            EXPECT_EQ(out[2], "No arguments. Searching file..");
            EXPECT_EQ(log[0], "Log started");
            EXPECT_EQ(log[1], out[0]);
            EXPECT_EQ(log[2], out[1]);
            EXPECT_EQ(log[3], out[2]);
        }
        removeTree(dir);
    }
}

// A FIFO, a device, or a folder in place of a start-up file is refused at once, neither read nor waited on; a
// symbolic link to a regular file is read.
TEST(Startup, StartupFilesThatAreNotRegularAreRefused)
{
    enum class Kind { Folder, Fifo, LinkToZero, LinkToRandom, LinkToRegular };
    std::vector<Kind> kinds = {Kind::Folder};
#ifndef _WIN32
    kinds.insert(kinds.end(), {Kind::Fifo, Kind::LinkToZero, Kind::LinkToRandom, Kind::LinkToRegular});
#endif
    for (const char* name : {"GeneralSettings.ini", "col_gen_materials.dat"}) {
        for (Kind kind : kinds) {
            SCOPED_TRACE(std::string(name) + " kind " + std::to_string(int(kind)));
            std::string dir = propsFolder("startkind");
            std::string path = dir + "/" + name;
            // The other file gives the collision lighting 77 and material 12, so that its reading shows.
            if (std::string(name) == "GeneralSettings.ini")
                writeTextFile(dir + "/col_gen_materials.dat", "material: 12\ntexture: brick\nend\n");
            else
                writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\niCollisionModelLighting=77\n");
            std::string real = std::string(name) == "GeneralSettings.ini"
                                   ? "[GENRL]\niCollisionModelLighting=77\n"
                                   : "material: 12\ntexture: brick\nend\n";
#ifndef _WIN32
            std::string target = kind == Kind::LinkToZero     ? "/dev/zero"
                                 : kind == Kind::LinkToRandom ? "/dev/urandom"
                                                              : dir + "/real.txt";
            if (kind == Kind::Fifo)
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            else if (kind != Kind::Folder) {
                writeTextFile(dir + "/real.txt", real);
                std::filesystem::create_symlink(target, path);
            }
#endif
            if (kind == Kind::Folder)
                makeDirs(path);
            RunResult r = runProgram(VELOURAN_EXE, {}, dir);
            EXPECT_EQ(r.exitCode, 1);
            std::vector<std::string> out = splitLines(r.out);
            std::vector<std::string> log = splitLines(textFromSystemLineEnds(readFileText(dir + "/log.txt")));
            ASSERT_GE(out.size(), 2u) << r.out;
            ASSERT_GE(log.size(), 2u);
            std::vector<uint8_t> col = readFileBytes(dir + "/1A2B.col");
            ASSERT_GE(col.size(), 120u);
            uint32_t faceOffset = readLe32(col, 100);
            ASSERT_GE(col.size(), faceOffset + 4 + 8);
            if (kind == Kind::LinkToRegular) {
                EXPECT_EQ(out[0], "No arguments. Searching file..");
                EXPECT_EQ(col[faceOffset + 4 + 6], 12);
                EXPECT_EQ(col[faceOffset + 4 + 7], 77);
            } else {
                EXPECT_EQ(out[0], refusedLine(name));
                EXPECT_EQ(out[1], "No arguments. Searching file..");
                EXPECT_EQ(log[0], "Log started");
                EXPECT_EQ(log[1], refusedLine(name));
                // The refused file gives nothing; the other is read.
                bool settingsRefused = std::string(name) == "GeneralSettings.ini";
                EXPECT_EQ(col[faceOffset + 4 + 6], settingsRefused ? 12 : 0);
                EXPECT_EQ(col[faceOffset + 4 + 7], settingsRefused ? 255 : 77);
            }
            removeTree(dir);
        }
    }
}
