/*
 * Checks how settings are read from an INI file, from the splitting of lines up to the converted
 * fields. Small files are written to a temporary directory, loaded, and compared with the defaults
 * plus the few fields each text should change. The same files go through the program's loader and
 * the project's own reader, and outside Windows their raw texts are also compared with inih's
 * INIReader. VELOURAN_SETTINGS expands one check per setting, so the comparisons follow the table.
 * The number readers are checked separately against strtol and strtod.
 */
#include "settings/ini_file.h"
#include "settings/number_text.h"
#include "settings/settings.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <INIReader.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

namespace {

Settings loadText(const std::string& text)
{
    std::string dir = makeTempDir("ini");
    writeTextFile(dir + "/GeneralSettings.ini", text);
    // The record is not filled from defaultSettings() first, so the defaults the tests expect have
    // to come from the loader.
    Settings s{};
    loadSettingsFromFile((dir + "/GeneralSettings.ini").c_str(), &s);
    removeTree(dir);
    return s;
}

} // namespace

TEST(Settings, MissingFileGivesDefaults)
{
    Settings s{};
    // A file that can't be opened is no error: the loader still fills the whole record with the
    // defaults.
    loadSettingsFromFile("/nonexistent/GeneralSettings.ini", &s);
    Settings d = defaultSettings();
    EXPECT_TRUE(s.bEnableLog);
    EXPECT_TRUE(s.bGenerateCollision);
    EXPECT_TRUE(s.bOptimizeCollisionMesh && s.bGenerateCollisionAABBTree && s.bSkipLargeCol);
    EXPECT_EQ(s.iSecondUVChannel, -1);
    EXPECT_EQ(s.iCollisionModelLighting, 255);
    EXPECT_FLOAT_EQ(s.f2dfxCoronaSizeMultiplier, 1.3f);
    EXPECT_FLOAT_EQ(s.fNightPrelightBaseLevel, 0.4f);
    EXPECT_EQ(s.iLodLevel, d.iLodLevel);
    EXPECT_EQ(s.fScaleMultiplier, 1.0f);
    EXPECT_EQ(s.sunColorGreen, 255);
    EXPECT_TRUE(s.bExportVertexColors && s.bExportNormals && s.bGenerateDayPrelight && s.bGenerateNightPrelight);
    EXPECT_FALSE(s.bHashedFileNames || s.bExportSkeleton || s.bExportAsVehicle || s.bGenerateBreakableModel);
    EXPECT_FALSE(s.bFitLargeCollision);
    EXPECT_TRUE(s.bExportVehicleLightMaterials && s.bExportImVehFtLightMaterials);
    EXPECT_FLOAT_EQ(s.fBrokenLighting, 0.2f);
    EXPECT_FLOAT_EQ(s.f2dfxCoronaFarClip, 150.0f);
}

TEST(Settings, ConversionsOnLoad)
{
    // A text that doesn't start with a number keeps the default, so "false" leaves
    // bGenerateCollision on while "0" turns it off. LOD levels out of range become 3 on both
    // sides, -1 included. The collision lighting keeps its low byte: 300 - 256 = 44, and -1 gives
    // 255. Integers follow C prefixes, so 010 is 8. Reading stops at the first character that
    // doesn't fit, which turns "2,5" into 2.
    struct Case {
        const char* text;
        bool (*check)(const Settings&);
    } cases[] = {
        {"bGenerateCollision=false", [](const Settings& s) { return s.bGenerateCollision; }},
        {"bGenerateCollision=0", [](const Settings& s) { return !s.bGenerateCollision; }},
        {"iLodLevel=7", [](const Settings& s) { return s.iLodLevel == 3; }},
        {"iLodLevel=-1", [](const Settings& s) { return s.iLodLevel == 3; }},
        {"iLodLevel=2", [](const Settings& s) { return s.iLodLevel == 2; }},
        {"iCollisionModelLighting=300", [](const Settings& s) { return s.iCollisionModelLighting == 44; }},
        {"iCollisionModelLighting=-1", [](const Settings& s) { return s.iCollisionModelLighting == 255; }},
        {"iPrelightSunColorR=128",
         [](const Settings& s) { return s.sunColorRed == 128 && s.sunColorGreen == 128 && s.sunColorBlue == 128; }},
        {"iSecondUVChannel=010", [](const Settings& s) { return s.iSecondUVChannel == 8; }},
        {"iSecondUVChannel=0x10", [](const Settings& s) { return s.iSecondUVChannel == 16; }},
        {"iFirstUVChannel=99999999999", [](const Settings& s) { return s.iFirstUVChannel == INT32_MAX; }},
        {"fScaleMultiplier=2,5", [](const Settings& s) { return s.fScaleMultiplier == 2.0f; }},
        {"fScaleMultiplier=abc", [](const Settings& s) { return s.fScaleMultiplier == 1.0f; }},
        {"fScaleMultiplier=1e1", [](const Settings& s) { return s.fScaleMultiplier == 10.0f; }},
        {"bEnableLog=0 ; no log", [](const Settings& s) { return !s.bEnableLog; }},
        {"BENABLELOG=0", [](const Settings& s) { return !s.bEnableLog; }},
        {"iLodLevel=1\niLodLevel=2", [](const Settings& s) { return s.iLodLevel == 1; }},
        {"bEnableLog=1\n  bHashedFileNames=1", [](const Settings& s) { return s.bEnableLog && !s.bHashedFileNames; }},
        {"iLodLevel : 2", [](const Settings& s) { return s.iLodLevel == 2; }},
        {"; bEnableLog=0\n# iLodLevel=2", [](const Settings& s) { return s.bEnableLog && s.iLodLevel == 0; }},
        {"malformed line\niLodLevel=2", [](const Settings& s) { return s.iLodLevel == 2; }},
    };
    for (const Case& c : cases) {
        // Every text is placed in the GENRL section, so the cases test keys and values only;
        // SectionRules covers the headers.
        Settings s = loadText(std::string("[GENRL]\n") + c.text + "\n");
        EXPECT_TRUE(c.check(s)) << c.text;
    }
}

TEST(Settings, SectionRules)
{
    // bEnableLog is on by default, so a true result below means that the line was not taken as a
    // GENRL key. Section names match without regard to case, and keys ahead of the first header
    // belong to no section.
    EXPECT_FALSE(loadText("[genrl]\nbEnableLog=0\n").bEnableLog);
    EXPECT_TRUE(loadText("bEnableLog=0\n[GENRL]\n").bEnableLog);
    EXPECT_TRUE(loadText("[OTHER]\nbEnableLog=0\n").bEnableLog);
    // Without skipping the byte-order mark the first line would not begin with '[' and the section
    // would be lost.
    EXPECT_FALSE(loadText("\xEF\xBB\xBF[GENRL]\nbEnableLog=0\n").bEnableLog);
    EXPECT_EQ(loadText("[GENRL]\niLodLevel=1\n[OTHER]\niLodLevel=2\n").iLodLevel, 1);
}

namespace {

// The fields in which two records differ, each with both values; fields are compared bit for bit, so -0 and 0 or
// two NaNs of other signs differ.
std::string differingFields(const Settings& actual, const Settings& expected)
{
    std::ostringstream d;
// The unary plus promotes bool and byte-sized fields to int, so they print as numbers instead of
// characters.
#define VELOURAN_SETTING_COMPARE(member, key, kind, value) \
    if (std::memcmp(&actual.member, &expected.member, sizeof(actual.member)) != 0) \
        d << " " #member "=" << +actual.member << " (expected " << +expected.member << ")";
    VELOURAN_SETTINGS(VELOURAN_SETTING_COMPARE)
#undef VELOURAN_SETTING_COMPARE
    return d.str();
}

float floatBits(uint32_t bits)
{
    // Copying the bits fixes the sign and payload of a NaN, which a literal or a conversion would
    // not guarantee.
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

struct ReaderCase {
    const char* what;
    std::string text;                     // the whole settings file
    std::function<void(Settings&)> apply; // the fields that differ from the defaults, as literals
};

// Lines are read in pieces of at most 199 characters. This comment fills one piece exactly, so
// whatever is appended to it starts a new piece and is parsed as a line of its own.
const std::string kLongComment = "; " + std::string(197, 'c'); // one 199-character piece, then the rest
// The key with '=' has 16 characters and the blanks 183, together 199, which pushes the 5 into the
// next piece.
const std::string kLongValueLine = "iFirstUVChannel=" + std::string(183, ' ') + "5";

// These objects are built in order of definition at start-up, so the two strings above must stay
// ahead of the array that uses them. An empty apply expects nothing but defaults: in the
// missing-section case, "[GENRL ]" with its trailing blank is a different section.
const ReaderCase kReaderCases[] = {
    {"comment lines and inline comments",
     "[GENRL]\n; iLodLevel=2\n# bEnableLog=0\n   ; bExportSkeleton=1\niLodLevel=1 ; two\nfScaleMultiplier=2;5\n"
     "iAnisotropyLevel = 4 # not a comment\nbExportNormals=0\t; off\n",
     [](Settings& s) {
         // A ';' starts an inline comment only after white space, a tab included. In "2;5" it
         // stays in the value and merely ends the number, as the '#' does after the 4.
         s.iLodLevel = 1;
         s.fScaleMultiplier = 2.0f;
         s.iAnisotropyLevel = 4;
         s.bExportNormals = false;
     }},
    {"continuation lines",
     "[GENRL]\nbEnableLog=0\n  bHashedFileNames=1\niBaseTextureLevel=\n\n; between\n\t2\nbExportSkeleton=1\n",
     [](Settings& s) {
         s.bEnableLog = false;    // "0\nbHashedFileNames=1" reads as 0; the indented key is not a key
         // Neither the blank line nor the comment line in between ends the continuation, so the
         // indented 2 still reaches this key.
         s.iBaseTextureLevel = 2; // an empty value takes its continuation without a line break
         s.bExportSkeleton = true;
     }},
    {"indented section header after a key",
     "[GENRL]\niLodLevel=2\n  [OTHER]\nbExportSkeleton=1\n[OTHER]\nbExportNormals=0\n",
     [](Settings& s) {
         // The value is "2", a line break and "[OTHER]", and its number ends at the break. The
         // later header in the first column does end GENRL, so bExportNormals keeps its default.
         s.iLodLevel = 2;
         s.bExportSkeleton = true; // the indented header continues iLodLevel, so this is still in GENRL
     }},
    {"repeated keys", "[GENRL]\niLodLevel=1\niLodLevel=2\niSecondUVChannel=\niSecondUVChannel=5\n",
     [](Settings& s) {
         // A repeated key is appended after a line break, as a continuation is: "1\n2" reads as 1.
         // An empty first value adds no break, which leaves just "5" for iSecondUVChannel.
         s.iLodLevel = 1;
         s.iSecondUVChannel = 5;
     }},
    {"both ':' and '='", "[GENRL]\niLodLevel : 2 = 3\nfScaleMultiplier=2:5\niFirstUVChannel:=7\nbExportSkeleton=1:0\n",
     [](Settings& s) {
         // The first of the two separators ends the key and the other one belongs to the value.
         // That makes "2 = 3" read as 2, while ":=7" leaves "=7", which is no number, and
         // iFirstUVChannel keeps its default.
         s.iLodLevel = 2;
         s.fScaleMultiplier = 2.0f;
         s.bExportSkeleton = true;
     }},
    {"case of keys and sections", "[genrl]\nBENABLELOG=0\nilodlevel=2\nFSCALEMULTIPLIER=3\n",
     [](Settings& s) {
         s.bEnableLog = false;
         s.iLodLevel = 2;
         s.fScaleMultiplier = 3.0f;
     }},
    {"missing section", "bEnableLog=0\n[Other]\niLodLevel=2\n[GENRL ]\nbExportSkeleton=1\n", [](Settings&) {}},
    {"byte-order mark, CR LF, blank lines, Ctrl-Z",
     "\xEF\xBB\xBF[GENRL]\r\n\r\nbEnableLog=0\r\n  \r\n\x1a\r\niLodLevel=2\r\nfScaleMultiplier = 0.25 \r\n",
     [](Settings& s) {
         s.bEnableLog = false;
         // The Ctrl-Z line before this key must not end the file, although text mode on Windows
         // treats that byte as the end of input.
         s.iLodLevel = 2;
         s.fScaleMultiplier = 0.25f;
     }},
    {"over-long lines",
     "[GENRL]\n" + kLongComment + "iLodLevel=2\n" + kLongValueLine + "\n" + std::string(198, 'x') +
         "\r\nbExportSkeleton=1\r\n",
     [](Settings& s) {
         s.iLodLevel = 2;       // the second piece of the comment line is a key line
         s.iFirstUVChannel = 0; // the value's first piece is blank; the "5" piece has no '='
         // The 198 letters and the CR fill one piece, so the LF arrives alone as a blank line and
         // the key after it is still found.
         s.bExportSkeleton = true;
     }},
    {"integer texts",
     "[GENRL]\niSecondUVChannel=0x\niAnisotropyLevel=-0x10\niBaseTextureLevel=010\n"
     "iFirstUVChannel=0x7fffffffffffffffff\niLodLevel=-9999999999\niCollisionModelLighting=-9999999999\n"
     "iPrelightSunColorR=0x7fffffffffffffffff\nbExportSkeleton=yes\nbGenerateCollision=false\nbExportNormals= 08\n",
     [](Settings& s) {
         // For "0x" without digits the number is the "0" alone, so the field becomes 0 instead of
         // keeping its default of -1.
         s.iSecondUVChannel = 0;
         s.iAnisotropyLevel = -16;
         s.iBaseTextureLevel = 8;
         s.iFirstUVChannel = INT32_MAX;
         s.iLodLevel = 3;
         // The value is limited to 32 bits before its low byte is taken: INT32_MIN ends in 0,
         // whereas the low byte of the full -9999999999 would be 1.
         s.iCollisionModelLighting = 0;
         // The oversized number is limited to INT32_MAX, whose low byte is 255, and the one key
         // sets all three colours.
         s.sunColorRed = s.sunColorGreen = s.sunColorBlue = 255;
         s.bExportNormals = false; // octal "0", then '8' ends the number
     }},
    {"more integer texts", "[GENRL]\niSecondUVChannel=-9999999999\niFirstUVChannel=  +12abc\niAnisotropyLevel=- 5\n",
     [](Settings& s) {
         s.iSecondUVChannel = INT32_MIN;
         // Leading blanks and a plus sign are accepted and the letters end the number. In "- 5"
         // the blank after the sign leaves no number, so iAnisotropyLevel is not listed here.
         s.iFirstUVChannel = 12;
     }},
    {"real texts",
     "[GENRL]\nfScaleMultiplier=0x1p3\nfMaterialDiffuse=inf\nfMaterialAmbient=nan\nfPrelightSunX=1e400\n"
     "fPrelightSunY=.5\nfPrelightSunZ=-nan\nfPrelightSunRangeA=1e-400\nfPrelightSunRangeB=-0x\n"
     "fNightPrelightBaseLevel=-Infinity\nfBreakableLighting=1e\nfBrokenLighting=0x.8p1\n",
     [](Settings& s) {
         // Hexadecimal reals are accepted, with a power of two after the 'p': 1 * 2^3 = 8.
         s.fScaleMultiplier = 8.0f;
         s.fMaterialDiffuse = floatBits(0x7F800000u);
         s.fMaterialAmbient = floatBits(0x7FC00000u);
         // 1e400 is too large for a double and becomes infinity; at the other end 1e-400 becomes
         // 0.
         s.fPrelightSunX = floatBits(0x7F800000u);
         s.fPrelightSunY = 0.5f;
         s.fPrelightSunZ = floatBits(0xFFC00000u);
         s.fPrelightSunRangeA = 0.0f;
         // "-0x" reads as "-0", and the sign counts because the fields are compared bit for bit.
         s.fPrelightSunRangeB = -0.0f;
         s.fNightPrelightBaseLevel = floatBits(0xFF800000u);
         // An exponent without digits is left out of the number, so "1e" is 1. The next text is
         // 0.5 * 2^1, also 1.
         s.fBreakableLighting = 1.0f;
         s.fBrokenLighting = 1.0f;
     }},
    {"words and blanks where reals are expected",
     "[GENRL]\nfScaleMultiplier=abc\nfMaterialDiffuse=\nfMaterialAmbient= .\nfPrelightSunX=0x\nbShowMessageBoxes=0\n",
     [](Settings& s) {
         // Only "0x" changes a real field here, as its leading 0 is a number. "abc", an empty
         // value and a lone "." hold none and keep the defaults.
         s.fPrelightSunX = 0.0f;
         s.bShowMessageBoxes = false;
     }},
};

// Each reader of this build reads one file into a record; on POSIX systems the system's inih and the project's
// own reader, on Windows the own reader through the program's loader and directly.
struct NamedReader {
    const char* name;
    std::function<Settings(const std::string& path)> read;
};

std::vector<NamedReader> readers()
{
    std::vector<NamedReader> r;
    r.push_back({"the program's loader", [](const std::string& path) {
                     Settings s{};
                     loadSettingsFromFile(path.c_str(), &s);
                     return s;
                 }});
    r.push_back({"the own reader", [](const std::string& path) {
                     IniFile file(path.c_str());
                     Settings s{};
                     // readSettings asks for each text through the function it is given, so the
                     // own reader can be tested here whichever reader the program's loader uses.
                     readSettings([&](const char* key) { return file.get("GENRL", key); }, &s);
                     return s;
                 }});
    return r;
}

} // namespace

TEST(IniReaders, AgreeOnEveryKeyOfTheTable)
{
    std::string dir = makeTempDir("inireaders");
    std::string path = dir + "/GeneralSettings.ini";
    for (const ReaderCase& c : kReaderCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeTextFile(path, c.text));
        // Each case starts from fresh defaults, so a field that apply doesn't mention is expected
        // to be unchanged.
        Settings expected = defaultSettings();
        c.apply(expected);
        for (const NamedReader& reader : readers())
            EXPECT_EQ(differingFields(reader.read(path), expected), "") << reader.name;
#ifndef _WIN32
        // The raw texts agree too, for every key of the table.
        INIReader system(path);
        IniFile own(path.c_str());
// Comparing texts finds differences that the conversion hides: "1" and "1 ; two" both read as 1.
// The section is asked for in lower case on one side, so the lookup must ignore case too.
#define VELOURAN_SETTING_TEXT(member, key, kind, value) \
    EXPECT_EQ(own.get("genrl", key), system.Get("GENRL", key, "")) << key;
        VELOURAN_SETTINGS(VELOURAN_SETTING_TEXT)
#undef VELOURAN_SETTING_TEXT
#endif
    }
    removeTree(dir);
}

TEST(IniReaders, MissingFileIsEmpty)
{
    IniFile missing("/nonexistent/GeneralSettings.ini");
    // A missing file answers each lookup with an empty text, the same as a missing key, and an
    // empty text keeps the default.
    EXPECT_EQ(missing.get("GENRL", "bEnableLog"), "");
}

TEST(NumberText, ReadsAsTheGnuCLibraryDoes)
{
#ifdef _WIN32
    GTEST_SKIP() << "the reference readings are the GNU C library's strtol and strtod";
#else
    // Tricky texts and every short combination of number pieces, against strtol (base 0) and strtod.
    std::vector<std::string> texts = {"", " \t\n\v\f\r7", "+", "-", "0", "0x",
                                      "0X1g", "-0x", "08", "0777", "1e", "1e+",
                                      "1.e5", ".", ".e1", "infinity", "INFx", "nan(",
                                      "nan()", "nan(0x7f)", "nan(12a)", "nan(_)", "1e-324", "2.5e-324",
                                      "4e-324", "1.7976931348623159e308", "0x1.fffffffffffff8p1023",
                                      "0x1p-1075", "0x1.8p-1074", "99999999999999999999", "-9223372036854775808",
                                      "-9223372036854775809", std::string(400, '9'), "0." + std::string(400, '0') + "1"};
    // The 16 pieces give 16 * 16 * 16 = 4096 combinations, among them cut-off forms such as "0x."
    // and "1e+", where the reader has to step back to the last complete number.
    const char* pieces[] = {"0", "1", "9", "x", "e", "p", ".", "+", "-", " ", "a", "f", "n", "i", "(", ")"};
    for (const char* a : pieces)
        for (const char* b : pieces)
            for (const char* c : pieces)
                texts.push_back(std::string(a) + b + c);
    for (const std::string& t : texts) {
        char* end = nullptr;
        long l = std::strtol(t.c_str(), &end, 0);
        // strtol returns 0 both for "0" and for a text without a number; only an end pointer that
        // has moved tells them apart.
        bool lRead = end != t.c_str();
        // None of the texts spells 12345, so a reader that returns true without storing a value is
        // caught by the comparison below.
        int64_t mine = 12345;
        EXPECT_EQ(readIntegerText(t.c_str(), &mine), lRead) << "'" << t << "'";
        if (lRead) {
            // Values out of range must stop at the same limits, which takes a long of 64 bits like
            // int64_t.
            EXPECT_EQ(mine, int64_t(l)) << "'" << t << "'";
        }

        double d = std::strtod(t.c_str(), &end);
        bool dRead = end != t.c_str();
        double mineReal = 12345.0;
        EXPECT_EQ(readRealText(t.c_str(), &mineReal), dRead) << "'" << t << "'";
        if (dRead) {
            // Comparing bytes makes the sign of zero and the payload of texts such as "nan(0x7f)"
            // count, and lets equal NaNs match, which == never does.
            EXPECT_EQ(std::memcmp(&mineReal, &d, sizeof(d)), 0) << "'" << t << "': " << mineReal << " vs " << d;
        }
    }
#endif
}
