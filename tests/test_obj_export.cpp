#include "app/converters.h"
#include "app/driver.h"
#include "app/output.h"
#include "common/log.h"
#include "common/namehash.h"
#include "objexport/obj_export.h"
#include "settings/settings.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tests/logged_dir_test.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class ObjExport : public LoggedDirTest {
protected:
    ObjExport() : LoggedDirTest("obj") {}
    std::string log() { return readFileText(dir_ + "/log.txt"); }
    // Writes d as in.ydr and converts it; true when the conversion wrote <base>.obj.
    bool convert(const DrawableDesc& d, const char* base = "out")
    {
        writeDrawableFile(dir_ + "/in.ydr", d);
        return convertWritten("in.ydr", base);
    }
    // Converts input, a file of the test's folder; true when the conversion wrote <base>.obj.
    bool convertWritten(const char* input, const char* base)
    {
        std::string obj = dir_ + "/" + base + ".obj";
        std::remove(obj.c_str());
        carryOut(drawableEvents((dir_ + "/" + input).c_str(), base, settings));
        return fileExists(obj);
    }
};

// One triangle with the given positions and UVs (normals +z), indices 0 1 2.
GeometryDesc triangleWith(std::vector<float> positions, std::vector<float> uvs)
{
    VertexArrays v;
    v.positions = positions;
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.uvs = {uvs};
    return packGeometry(v, {0, 1, 2});
}

} // namespace

TEST_F(ObjExport, LinesOfTwoModelsAcrossLevels)
{
    settings.bExportNormalMap = true;
    DrawableDesc d;
    d.shaders.push_back(makeShader("s0", {vectorParam("matDiffuseColor", 2, 1), textureParam("DiffuseSampler", "wall"), textureParam("BumpSampler", "wall_n")},
                                   4000000000u));
    d.shaders.push_back(makeShader("s1", {textureParam("BumpSampler", "only_bump")}, 7));
    d.models.push_back(singleGeometryModel(
        triangleWith({1, 0.5f, -2, -0.0f, 1234567.0f, 1.0f / 3.0f, 0, 0, 0}, {0.25f, 0.75f, 0, -0.0f, 1, 1}), 0));
    d.models.push_back(singleGeometryModel(quadGeometry(2), 1));
    d.lods[0] = {true, {0}};
    d.lods[1] = {true, {1}};
    EXPECT_TRUE(convert(d));

    uint32_t h0 = NameHash("s0"), h1 = NameHash("s1");
    EXPECT_EQ(readFileText(dir_ + "/mat.mtl"), "newmtl " + std::to_string(h0) +
                                                   "-4000000000\n\tmap_Ka wall\n\tmap_bump wall_n\nnewmtl " +
                                                   std::to_string(h1) + "-7\n\tmap_bump only_bump\n");
    const std::string expected =
        "\n\n"
        "v 1\t0.5\t-2\t\nvt 0.25 -0.75\n"
        "v -0\t1.23457e+06\t0.333333\t\nvt 0 0\n"
        "v 0\t0\t0\t\nvt 1 -1\n"
        "\n\n"
        "v 0\t0\t2\t\nvt 0 -0\n"
        "v 1\t0\t2\t\nvt 1 -0\n"
        "v 1\t1\t2\t\nvt 1 -1\n"
        "v 0\t1\t2\t\nvt 0 -1\n"
        "usemtl wall\n"
        "f 1/1\t2/2\t3/3\n"
        // shader 1 has no diffuse texture: no usemtl line; numbering continues at 4
        "f 4/4\t5/5\t6/6\n"
        "f 4/4\t6/6\t7/7\n";
    EXPECT_EQ(readFileText(dir_ + "/out.obj"), expected);
    EXPECT_NE(log().find("drawable_to_obj\n"), std::string::npos);
}

TEST_F(ObjExport, AtMostTwoModelsAndMappingsBeyondTheShaders)
{
    DrawableDesc d;
    d.shaders.push_back(makeShader("s0", {textureParam("TextureSampler", "a"), textureParam("DiffuseSampler", "b")}));
    for (int i = 0; i < 3; ++i)
        d.models.push_back(singleGeometryModel(triangleGeometry(), uint16_t(i == 1 ? 5 : 0)));
    d.lods[0] = {true, {-1, 0, 1, 2}};
    EXPECT_TRUE(convert(d));
    std::string obj = readFileText(dir_ + "/out.obj");
    std::vector<std::string> lines = splitLines(obj);
    size_t vLines = 0, fLines = 0;
    for (const std::string& line : lines) {
        vLines += line.rfind("v ", 0) == 0;
        fLines += line.rfind("f ", 0) == 0;
    }
    EXPECT_EQ(vLines, 6u);
    EXPECT_EQ(fLines, 2u);
    // The first qualifying sampler wins; model 1 maps to shader 5, which does not exist: no usemtl for it.
    EXPECT_NE(obj.find("usemtl a\nf 1/1\t2/2\t3/3\nf 4/4\t5/5\t6/6\n"), std::string::npos) << obj;
    EXPECT_EQ(obj.find("usemtl b"), std::string::npos);
    // Normal maps stay out of the MTL while bExportNormalMap is off.
    EXPECT_EQ(readFileText(dir_ + "/mat.mtl").find("map_bump"), std::string::npos);
}

TEST_F(ObjExport, TextureCoordinatesFollowTheStandardLayoutWhateverTheDeclaration)
{
    // Alternative layout: position 0, normal 12, uv 24, colour 32. The export reads the uv at the standard offset
    // 28 instead, so it sees the uv's v and then the colour bytes (0, 0, 128, 63 = 1.0f).
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.colours = {0, 0, 128, 63, 0, 0, 128, 63, 0, 0, 128, 63};
    v.uvs = {{0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f}};
    DrawableDesc d;
    d.models.push_back(singleGeometryModel(packGeometry(v, {0, 1, 2}, 1)));
    EXPECT_TRUE(convert(d));
    std::vector<std::string> lines = splitLines(readFileText(dir_ + "/out.obj"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "vt 0.75 -1");
}

TEST_F(ObjExport, SecondExportReplacesTheMaterialLibrary)
{
    DrawableDesc first;
    first.shaders = {makeShader("a"), makeShader("b")};
    first.models.push_back(singleGeometryModel(triangleGeometry()));
    EXPECT_TRUE(convert(first, "one"));
    DrawableDesc second;
    second.shaders = {makeShader("c", {}, 3)};
    second.models.push_back(singleGeometryModel(triangleGeometry()));
    EXPECT_TRUE(convert(second, "two"));
    EXPECT_EQ(readFileText(dir_ + "/mat.mtl"), "newmtl " + std::to_string(NameHash("c")) + "-3\n");
    EXPECT_TRUE(fileExists(dir_ + "/one.obj"));
    EXPECT_TRUE(fileExists(dir_ + "/two.obj"));
}

TEST_F(ObjExport, RefusedInputsCreateNoFiles)
{
    // No root record: an empty file.
    writeTextFile(dir_ + "/empty.ydr", "");
    EXPECT_FALSE(convertWritten("empty.ydr", "empty"));
    // A damaged drawable: an index beyond the vertex count.
    DrawableDesc d;
    d.shaders.push_back(makeShader("s", {textureParam("DiffuseSampler", "t")}));
    GeometryDesc g = triangleGeometry();
    g.indices[1] = 9;
    d.models.push_back(singleGeometryModel(g));
    EXPECT_FALSE(convert(d, "damaged"));
    EXPECT_FALSE(fileExists(dir_ + "/mat.mtl"));
    EXPECT_FALSE(fileExists(dir_ + "/empty.obj"));
    EXPECT_FALSE(fileExists(dir_ + "/damaged.obj"));
    std::string text = log();
    EXPECT_NE(text.find("  WARNING: "), std::string::npos) << text;
    EXPECT_NE(text.find(dir_ + "/empty.ydr"), std::string::npos) << text;
    EXPECT_NE(text.find("  WARNING: Drawable \"" + dir_ + "/in.ydr\" cannot be exported safely (an index is at or "
                                                          "beyond the vertex count); no OBJ or MTL file written."),
              std::string::npos)
        << text;
}

// Every .ydr shows its progress line and the export line, then the warning of a refused one.
TEST_F(ObjExport, EveryYdrShowsTheExportLineBeforeItsWarning)
{
    // No root record, a damaged drawable (index beyond the vertex count) and a valid one.
    writeTextFile(dir_ + "/empty.ydr", "");
    DrawableDesc damaged;
    damaged.models.push_back(singleGeometryModel(triangleGeometry()));
    damaged.models[0].geometries[0].indices[2] = 7;
    ASSERT_TRUE(writeDrawableFile(dir_ + "/damaged.ydr", damaged));
    DrawableDesc good;
    good.models.push_back(singleGeometryModel(triangleGeometry()));
    ASSERT_TRUE(writeDrawableFile(dir_ + "/good.ydr", good));

    const Configuration config{};
    for (const char* name : {"empty", "damaged", "good"})
        onYdrFile((dir_ + "/" + name + ".ydr").c_str(), config);

    // The lines between "Log started" and "Log closed".
    const std::string text = takeLog();
    std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.size(), 10u) << text;
    EXPECT_EQ(lines.front(), "Log started");
    EXPECT_EQ(lines.back(), "Log closed");
    lines = std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
    EXPECT_EQ(lines[0], "Converting ydr: " + dir_ + "/empty.ydr");
    EXPECT_EQ(lines[1], "drawable_to_obj");
    EXPECT_EQ(lines[2].rfind("  WARNING: ", 0), 0u);
    EXPECT_NE(lines[2].find(dir_ + "/empty.ydr"), std::string::npos);
    EXPECT_EQ(lines[3], "Converting ydr: " + dir_ + "/damaged.ydr");
    EXPECT_EQ(lines[4], "drawable_to_obj");
    EXPECT_EQ(lines[5].rfind("  WARNING: ", 0), 0u);
    EXPECT_NE(lines[5].find(dir_ + "/damaged.ydr"), std::string::npos);
    EXPECT_EQ(lines[6], "Converting ydr: " + dir_ + "/good.ydr");
    EXPECT_EQ(lines[7], "drawable_to_obj");
    EXPECT_FALSE(fileExists(dir_ + "/empty.obj"));
    EXPECT_FALSE(fileExists(dir_ + "/damaged.obj"));
    EXPECT_TRUE(fileExists(dir_ + "/good.obj"));
}

TEST(ObjFormat, FloatsLikeTheGnuPrintfG)
{
    auto bits = [](uint32_t b) {
        float f;
        std::memcpy(&f, &b, sizeof(f));
        return f;
    };
    // The texts are literals: the same table holds on every system, whatever its C library prints.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},
        {1.0f / 3.0f, "0.333333"},
        {-2.0f, "-2"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {100000.0f, "100000"},
        {999999.5f, "1e+06"},
        {1234567.0f, "1.23457e+06"},
        {0.0001f, "0.0001"},
        {1e-5f, "1e-05"},
        {-1.5e-7f, "-1.5e-07"},
        {3.4028235e38f, "3.40282e+38"},
        {bits(0x00000001u), "1.4013e-45"},
        {bits(0x7F800000u), "inf"},
        {bits(0xFF800000u), "-inf"},
        {bits(0x7FC00000u), "nan"},
        {bits(0xFFC00000u), "-nan"},
        {bits(0x7F800001u), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatObjFloat(c.value), c.text) << c.text;
}

// Many vertices whose numbers repeat in random order, and faces with random corners, so that indices meet again
// after others took their place in the export's table of recent corner texts: every number is the text of its own
// value, every corner that of its own index.
TEST_F(ObjExport, RepeatedNumbersAndCornersKeepTheirOwnText)
{
    std::mt19937 rng(99);
    std::vector<float> pool;
    for (int i = 0; i < 6000; ++i) {
        uint32_t b = rng();
        b = (b & 0x80000000u) | (b % 0x7F800000u); // finite, subnormals and zero included
        float f;
        std::memcpy(&f, &b, sizeof(f));
        pool.push_back(f);
    }
    pool[0] = 0.0f;
    pool[1] = -0.0f;
    VertexArrays v;
    const int vertexCount = 9000;
    for (int i = 0; i < vertexCount; ++i) {
        for (int k = 0; k < 3; ++k)
            v.positions.push_back(pool[rng() % pool.size()]);
        v.normals.insert(v.normals.end(), {0, 0, 1});
    }
    v.uvs.push_back({});
    for (int i = 0; i < 2 * vertexCount; ++i)
        v.uvs[0].push_back(pool[rng() % 64]);
    std::vector<uint16_t> indices;
    for (int i = 0; i < 3 * vertexCount; ++i)
        indices.push_back(uint16_t(rng() % vertexCount));
    DrawableDesc d;
    d.models.push_back(singleGeometryModel(packGeometry(v, indices)));
    ASSERT_TRUE(convert(d));

    std::string expected = "\n\n";
    for (int i = 0; i < vertexCount; ++i) {
        expected += "v ";
        for (int k = 0; k < 3; ++k)
            expected += formatObjFloat(v.positions[3 * i + k]) + "\t";
        expected += "\nvt " + formatObjFloat(v.uvs[0][2 * i]) + " " + formatObjFloat(-v.uvs[0][2 * i + 1]) + "\n";
    }
    for (size_t t = 0; t < indices.size(); t += 3) {
        const std::string a = std::to_string(indices[t] + 1), b = std::to_string(indices[t + 1] + 1),
                          c = std::to_string(indices[t + 2] + 1);
        expected += "f " + a + "/" + a + "\t" + b + "/" + b + "\t" + c + "/" + c + "\n";
    }
    EXPECT_TRUE(readFileText(dir_ + "/out.obj") == expected);
}

// The fast text against the six-digit precision call it stands for, on a spread of bit patterns and on the values
// where the shortest digits come near a rounding decision.
TEST(ObjFormat, SameTextAsTheSixDigitPrecisionCall)
{
    auto bits = [](uint32_t b) {
        float f;
        std::memcpy(&f, &b, sizeof(f));
        return f;
    };
    std::vector<float> values;
    // Every 7919th bit pattern of both signs, and the specials.
    for (uint64_t b = 0; b < (uint64_t(1) << 32); b += 7919)
        values.push_back(bits(uint32_t(b)));
    for (uint32_t b : {0x00000000u, 0x7F800000u, 0x7FC00000u, 0x7F800001u, 0x7FFFFFFFu, 0x00000001u, 0x00000002u,
                       0x00000003u, 0x00012345u, 0x00400000u, 0x007FFFFFu, 0x00800000u, 0x00800001u, 0x7F7FFFFFu})
        for (uint32_t sign : {0u, 0x80000000u})
            values.push_back(bits(b | sign));
    // Powers of ten, and decimals whose rounding carries into a new leading digit or sits on a 7-digit tie; each
    // with its neighbours two floats either way.
    std::vector<float> near;
    for (int e = -38; e <= 38; ++e)
        near.push_back(std::strtof(("1e" + std::to_string(e)).c_str(), nullptr));
    for (const char* text : {"9.999995", "9.9999949", "9.9999951", "999999.5", "99999.95", "0.0009999995",
                             "9.999995e-05", "9999995", "9.999995e+20", "0.5000005", "1.000005", "1.234565",
                             "123456.5", "2.5e-07", "3.000015e+10", "0.0001234565", "7.777775e-30"})
        near.push_back(std::strtof(text, nullptr));
    for (int digits = 1000005; digits < 10000000; digits += 99990)
        for (int e = -12; e <= 12; e += 3)
            near.push_back(std::strtof((std::to_string(digits) + "e" + std::to_string(e - 6)).c_str(), nullptr));
    for (float v : near)
        for (float step = -2, w = std::nextafter(std::nextafter(v, 0.0f), 0.0f); step <= 2;
             ++step, w = std::nextafter(w, INFINITY))
            for (float s : {w, -w})
                values.push_back(s);

    size_t mismatches = 0;
    for (float v : values) {
        char exact[32];
        char* end = std::to_chars(exact, exact + sizeof(exact), double(v), std::chars_format::general, 6).ptr;
        const std::string expected(exact, size_t(end - exact));
        const std::string text = formatObjFloat(v);
        if (text != expected && ++mismatches <= 10) {
            uint32_t b;
            std::memcpy(&b, &v, sizeof(b));
            ADD_FAILURE() << std::hex << b << ": " << text << ", expected " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(values.size(), 500000u);
}

TEST_F(ObjExport, TextFilesEndTheirLinesAsTheSystemDoes)
{
    DrawableDesc d;
    d.shaders.push_back(makeShader("s0", {textureParam("DiffuseSampler", "wall")}));
    d.models.push_back(singleGeometryModel(triangleWith({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1})));
    ASSERT_TRUE(convert(d));
    closeLog();
    for (const char* name : {"log.txt", "mat.mtl", "out.obj"}) {
        std::vector<uint8_t> bytes = readFileBytes(dir_ + "/" + name);
        size_t lineEnds = 0, crlf = 0, cr = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            lineEnds += bytes[i] == '\n';
            cr += bytes[i] == '\r';
            crlf += bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r';
        }
        EXPECT_GT(lineEnds, 1u) << name;
        // Windows ends every line with CR LF, other systems with LF alone; no other CR is written.
#ifdef _WIN32
        const size_t expectedCrlf = lineEnds;
#else
        const size_t expectedCrlf = 0;
#endif
        EXPECT_EQ(crlf, expectedCrlf) << name;
        EXPECT_EQ(cr, expectedCrlf) << name;
    }
    openLog();
}
