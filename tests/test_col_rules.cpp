/*
 * Checks how a text file of collision material rules is parsed and how a shader hash and texture
 * name are then looked up in it. Most tests write rules text to a temporary file and run the real
 * loader on it, so line splitting and line ends are covered along with the grammar. Parsing tests
 * inspect the structure that load() returns. Lookup tests first store that structure in the
 * fixture with use(), or assign it from a startup run, because the two lookup wrappers read only
 * the stored copy. Filter matching is also tested on filters built by hand, which separates it
 * from the parser.
 */
#include "app/driver.h"
#include "common/namehash.h"
#include "settings/col_rules.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Loads rules text through a real file; use() makes it the rules the lookups ask.
class ColRulesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = makeTempDir("colrules"); }
    void TearDown() override { removeTree(dir_); }
    // Returns the parsed rules and leaves rules_ alone, so a test that goes on to call the lookup
    // wrappers has to go through use() instead. Each call overwrites the same rules.dat, which is
    // fine because the file is fully read before the call returns.
    ColMaterialRules load(const std::string& text)
    {
        std::string path = dir_ + "/rules.dat";
        // EXPECT rather than ASSERT: the ASSERT macros return without a value and so do not
        // compile in a function that returns rules. A failed write or read is therefore reported,
        // but the test carries on with whatever was loaded.
        EXPECT_TRUE(writeTextFile(path, text));
        ColMaterialRules rules;
        EXPECT_EQ(loadColMaterialRulesFromFile(path.c_str(), &rules), SmallFileRead::Read);
        return rules;
    }
    void use(const std::string& text) { rules_ = load(text); }
    uint32_t findColMaterial(uint32_t shader, const char* texture) const
    {
        // The leading :: is needed. Inside the class the member of the same name hides the free
        // function, and the call with three arguments would not compile.
        return ::findColMaterial(rules_, shader, texture);
    }
    bool isCollisionSkipped(uint32_t shader, const char* texture) const
    {
        return ::isCollisionSkipped(rules_, shader, texture);
    }
    std::string dir_;
    // GoogleTest builds a new fixture object for each test, so this starts out default-constructed
    // and nothing carries over from another test.
    ColMaterialRules rules_;
};

// Fills the fields directly, without the parser, so a mistake in parsing cannot hide or cause a
// failure in the matching test.
ColTextureFilter makeFilter(const std::string& base, Strings plus, Strings minus)
{
    ColTextureFilter f;
    f.base = base;
    f.plusList = plus;
    f.minusList = minus;
    return f;
}

} // namespace

TEST_F(ColRulesTest, ExampleFileFromTheFormatDescription)
{
    use("material: 12\n"
        "shader: default texture: brick -dirty\n"
        "texture: concrete\n"
        "end\n"
        "skip\n"
        "texture: glass\n"
        "end\n");
    // Sizes are asserted before elements are indexed: a wrong count ends the test here instead of
    // reading past the end of the vector.
    ASSERT_EQ(rules_.rules.size(), 1u);
    const ColMaterialRule& r = rules_.rules[0];
    EXPECT_EQ(r.material, 12u);
    ASSERT_EQ(r.shaders.size(), 1u);
    EXPECT_EQ(r.shaders[0].nameHash, NameHash("default"));
    // Each named shader is stored under two hashes, the plain name and the name with "gta_" in
    // front, so a lookup by either one finds the entry.
    EXPECT_EQ(r.shaders[0].prefixedHash, NameHash("gta_default"));
    ASSERT_TRUE(r.shaders[0].hasTextureFilter);
    EXPECT_EQ(r.shaders[0].filter.base, "brick");
    EXPECT_EQ(r.shaders[0].filter.minusList, Strings{"dirty"});
    ASSERT_EQ(r.textures.size(), 1u);
    EXPECT_EQ(r.textures[0].base, "concrete");

    uint32_t def = NameHash("default");
    EXPECT_EQ(findColMaterial(def, "brick_wall"), 12u);
    // Matches through the prefixed hash although the case differs from the file, which relies on
    // NameHash giving the same value for both spellings.
    EXPECT_EQ(findColMaterial(NameHash("GTA_Default"), "brick_wall"), 12u);
    EXPECT_EQ(findColMaterial(def, "brick_dirty"), 0u);
    EXPECT_EQ(findColMaterial(def, "wall"), 0u);
    EXPECT_EQ(findColMaterial(NameHash("other"), "brick_wall"), 0u);
    // A texture line of its own applies whatever the shader is, so hash 0 still gets 12. The word
    // may stand anywhere in the name, here at its end.
    EXPECT_EQ(findColMaterial(0, "old_concrete"), 12u);
    EXPECT_TRUE(isCollisionSkipped(0, "window_glass"));
    EXPECT_FALSE(isCollisionSkipped(def, "brick_wall"));
    EXPECT_FALSE(isCollisionSkipped(0, nullptr));
}

// The base is the first token up to white space, unless the text starts with a sign, which leaves
// it empty. Signs are looked for separately, even inside a token: "my-wall" keeps its full base
// and also yields the minus word "wall", and "+a+b" yields both "a+b" and "b". Blanks after a sign
// are skipped, and a sign with nothing after it adds no word.
TEST_F(ColRulesTest, TextureFilterParsing)
{
    struct Case {
        const char* text;
        const char* base;
        Strings plus;
        Strings minus;
    };
    const Case cases[] = {
        {"brick -dirty", "brick", {}, {"dirty"}},
        {"brick +dirty", "brick", {"dirty"}, {}},
        {"+brick", "", {"brick"}, {}},
        {"my-wall", "my-wall", {}, {"wall"}},
        {"+a+b", "", {"a+b", "b"}, {}},
        {"a -   x  + y", "a", {"y"}, {"x"}},
        {"a -x -", "a", {}, {"x"}},
        {"a - +y", "a", {"y"}, {"+y"}},
        {"  \tstone   ", "stone", {}, {}},
    };
    std::string text = "material: 1\n";
    for (const Case& c : cases)
        text += std::string("texture:") + c.text + "\n";
    text += "texture:   \n"; // no token: no filter
    ColMaterialRules rules = load(text);
    ASSERT_EQ(rules.rules.size(), 1u);
    const std::vector<ColTextureFilter>& got = rules.rules[0].textures;
    // Ten texture lines went in and nine filters are expected, which shows that the blank one was
    // dropped. The order must also be kept, since the loop pairs filters with cases by index.
    ASSERT_EQ(got.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(got[i].base, cases[i].base);
        EXPECT_EQ(got[i].plusList, cases[i].plus);
        EXPECT_EQ(got[i].minusList, cases[i].minus);
    }
}

// The expected results make a plus word reject a name just as a minus word does: with base "brick"
// and plus "dirty", "brick_dirty" fails and "brick_wall" passes. An empty base matches nothing,
// not even a name equal to its plus word. Comparison is case-sensitive, and a null or empty name
// never matches here.
TEST(ColRules, FilterMatching)
{
    const ColTextureFilter minus = makeFilter("brick", {}, {"dirty"});
    const ColTextureFilter plus = makeFilter("brick", {"dirty"}, {});
    const ColTextureFilter noBase = makeFilter("", {"brick"}, {});
    struct Case {
        const ColTextureFilter* filter;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {&minus, "brick_wall", true},
        {&minus, "brick_dirty", false},
        {&minus, "wall", false},
        {&minus, "Brick_wall", false},
        {&minus, "", false},
        {&minus, nullptr, false},
        {&plus, "brick_wall", true},
        {&plus, "brick_dirty", false},
        {&plus, "wall", false},
        {&noBase, "brick", false},
        {&noBase, "stone", false},
        {&noBase, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(filterMatches(*c.filter, c.name), c.match);
    }
}

TEST_F(ColRulesTest, ShaderEntries)
{
    const std::string longName(300, 'q');
    ColMaterialRules rules = load("material: 3\n"
                                  "shader: foo texture: +bar\n"
                                  "shader: foo2 texture:\n"
                                  "shader: 0X1A2B\n"
                                  "shader: 0x1a2B\n"
                                  "shader: 0x\n"
                                  "shader: 0xzz\n"
                                  "shader:    \n"
                                  "shader: " +
                                  longName + "\n"
                                             "  shader: indented\n"
                                             "end\n");
    ASSERT_EQ(rules.rules.size(), 1u);
    const std::vector<ColShaderEntry>& s = rules.rules[0].shaders;
    // Nine shader lines leave five entries. "0x" and "0xzz" have no hexadecimal digits to read,
    // one line has no name, and the indented line is not recognised because the keyword must start
    // the line.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_TRUE(s[0].hasTextureFilter);
    EXPECT_EQ(s[0].filter.base, "");
    EXPECT_EQ(s[0].filter.plusList, Strings{"bar"});
    // A texture keyword with no token after it leaves the entry unfiltered, so it matches on the
    // shader alone, even when the texture is null.
    EXPECT_FALSE(s[1].hasTextureFilter);
    EXPECT_EQ(s[1].nameHash, NameHash("foo2"));
    // Capital X is a name, lower-case x a hexadecimal hash in both fields.
    EXPECT_EQ(s[2].nameHash, NameHash("0X1A2B"));
    EXPECT_EQ(s[2].prefixedHash, NameHash("gta_0X1A2B"));
    EXPECT_EQ(s[3].nameHash, 0x1A2Bu);
    EXPECT_EQ(s[3].prefixedHash, 0x1A2Bu);
    // Tokens of any length are kept whole.
    EXPECT_EQ(s[4].nameHash, NameHash(longName.c_str()));
    EXPECT_EQ(s[4].prefixedHash, NameHash(("gta_" + longName).c_str()));

    const ColMaterialRule& r = rules.rules[0];
    EXPECT_FALSE(ruleMatches(r, NameHash("foo"), "bar"));
    EXPECT_FALSE(ruleMatches(r, NameHash("foo"), "stone"));
    EXPECT_TRUE(ruleMatches(r, NameHash("foo2"), nullptr));
    EXPECT_TRUE(ruleMatches(r, NameHash("gta_foo2"), "anything"));
    EXPECT_TRUE(ruleMatches(r, 0x1A2Bu, nullptr));
    EXPECT_FALSE(ruleMatches(r, NameHash("indented"), nullptr));
    // Would match if the unreadable "0x" lines had been stored as entries with hash 0.
    EXPECT_FALSE(ruleMatches(r, 0, nullptr));
}

// A shader hit whose texture filter fails does not end the search. For "stone_1" the first entry
// rejects the name and the second, with the same shader, accepts it.
TEST_F(ColRulesTest, ShaderFilterFallsThroughToLaterEntries)
{
    use("material: 4\n"
        "shader: wall texture: brick\n"
        "shader: wall texture: stone\n"
        "end\n");
    EXPECT_EQ(findColMaterial(NameHash("wall"), "stone_1"), 4u);
    EXPECT_EQ(findColMaterial(NameHash("wall"), "brick_1"), 4u);
    EXPECT_EQ(findColMaterial(NameHash("wall"), "wood"), 0u);
}

// Blocks do not nest: "material: 13" and "skip" inside block 12 are ignored, so shader b still
// belongs to 12. Any line starting with lower-case "end" closes a block, as "ending the block" and
// "endless" do, while "End" does not. A material line that is indented or has no number opens
// nothing, so the shader lines after it are dropped.
TEST_F(ColRulesTest, BlockStructure)
{
    ColMaterialRules rules = load("comment line\n"
                                  "\n"
                                  "material: 12\n"
                                  "shader: a\n"
                                  "material: 13\n"
                                  "shader: b\n"
                                  "skip\n"
                                  "ending the block\n"
                                  "shader: top_level_ignored\n"
                                  "material: x\n"
                                  "shader: after_bad_number\n"
                                  " material: 99\n"
                                  "material:-1\n"
                                  "End\n"
                                  "texture: inside\n"
                                  "endless\n"
                                  "skip this\n"
                                  "shader: s1\n"
                                  "end\n"
                                  "skip\n"
                                  "texture: s2\n"
                                  "material: 77\n"
                                  "shader: s3\n"); // skip block without end
    ASSERT_EQ(rules.rules.size(), 2u);
    EXPECT_EQ(rules.rules[0].material, 12u);
    ASSERT_EQ(rules.rules[0].shaders.size(), 2u);
    EXPECT_EQ(rules.rules[0].shaders[0].nameHash, NameHash("a"));
    EXPECT_EQ(rules.rules[0].shaders[1].nameHash, NameHash("b"));
    EXPECT_EQ(rules.rules[1].material, 4294967295u);
    EXPECT_TRUE(rules.rules[1].shaders.empty());
    ASSERT_EQ(rules.rules[1].textures.size(), 1u);
    EXPECT_EQ(rules.rules[1].textures[0].base, "inside");
    // Both skip blocks add to the one skip rule, and the last is kept although the file stops
    // before its "end".
    ASSERT_EQ(rules.skip.shaders.size(), 2u);
    EXPECT_EQ(rules.skip.shaders[0].nameHash, NameHash("s1"));
    EXPECT_EQ(rules.skip.shaders[1].nameHash, NameHash("s3"));
    ASSERT_EQ(rules.skip.textures.size(), 1u);
    EXPECT_EQ(rules.skip.textures[0].base, "s2");
}

TEST_F(ColRulesTest, MaterialNumbers)
{
    ColMaterialRules rules = load("material: 7\nend\nmaterial:\t42abc\nend\nmaterial: -3\nend\n"
                                  "material: +5\nend\nmaterial: 4294967297\nend\nmaterial: - 1\nend\n");
    // Six blocks give five rules, because "- 1" has a blank between sign and digits and is
    // refused. Trailing letters are tolerated, so "42abc" gives 42, and negative values wrap: -3
    // becomes 4294967296 - 3 = 4294967293.
    ASSERT_EQ(rules.rules.size(), 5u);
    EXPECT_EQ(rules.rules[0].material, 7u);
    EXPECT_EQ(rules.rules[1].material, 42u);
    EXPECT_EQ(rules.rules[2].material, 4294967293u);
    EXPECT_EQ(rules.rules[3].material, 5u);
    EXPECT_EQ(rules.rules[4].material, 1u); // wraps modulo 2^32
}

TEST_F(ColRulesTest, LongLinesAreReadInPieces)
{
    // A piece holds 1023 characters; the rest of the line is read as a line of its own.
    std::string comment(1023, 'x');
    std::string longTexture = "texture: " + std::string(1014, 'y'); // exactly 1023 characters
    // The 1023 x's fill one piece, so "shader: tail" starts the next and counts as a real entry.
    // The texture line also fills a piece exactly, 9 + 1014 characters, which leaves "-cut" as an
    // unknown line instead of part of the base and a minus word.
    ColMaterialRules rules = load("material: 5\n" + comment + "shader: tail\n" + longTexture + "-cut\n" + "end\n");
    ASSERT_EQ(rules.rules.size(), 1u);
    ASSERT_EQ(rules.rules[0].shaders.size(), 1u);
    EXPECT_EQ(rules.rules[0].shaders[0].nameHash, NameHash("tail"));
    ASSERT_EQ(rules.rules[0].textures.size(), 1u);
    EXPECT_EQ(rules.rules[0].textures[0].base, std::string(1014, 'y'));
    EXPECT_TRUE(rules.rules[0].textures[0].minusList.empty());
}

// Rules are tried in file order and the first match decides. "brick_wall" contains "wall" and
// stops at rule 1 although rules 2 and 3 fit too; "brick" gets past rule 1 and stops at the shader
// of rule 2. With no match the result is 0.
TEST_F(ColRulesTest, EarlierRuleWins)
{
    use("material: 1\ntexture: wall\nend\n"
        "material: 2\nshader: brickshader\nend\n"
        "material: 3\ntexture: brick\nend\n");
    EXPECT_EQ(findColMaterial(NameHash("brickshader"), "brick_wall"), 1u);
    EXPECT_EQ(findColMaterial(NameHash("brickshader"), "brick"), 2u);
    EXPECT_EQ(findColMaterial(0, "brick"), 3u);
    EXPECT_EQ(findColMaterial(0, nullptr), 0u);
}

TEST_F(ColRulesTest, MissingFileAndWorkingDirectoryLoad)
{
    ColMaterialRules rules;
    // Puts two rules in beforehand, so the checks below prove that a failed load empties the
    // output and does not leave old rules in place.
    rules.rules.resize(2);
    EXPECT_EQ(loadColMaterialRulesFromFile((dir_ + "/none.dat").c_str(), &rules), SmallFileRead::CannotRead);
    EXPECT_TRUE(rules.rules.empty());
    EXPECT_TRUE(rules.skip.shaders.empty());

    ASSERT_TRUE(writeTextFile(dir_ + "/col_gen_materials.dat", "material: 9\ntexture: moss\nend\n"));
    {
        // Startup takes the file from the current directory, so the directory must be changed
        // before runStartup() is called. The inner braces limit the change to that one call.
        ScopedCwd cwd(dir_);
        rules_ = runStartup().setup.rules;
    }
    EXPECT_EQ(findColMaterial(0, "green_moss"), 9u);
    makeDirs(dir_ + "/empty");
    {
        ScopedCwd cwd(dir_ + "/empty");
        rules_ = runStartup().setup.rules; // no file there: no rules
    }
    EXPECT_EQ(findColMaterial(0, "green_moss"), 0u);
}

TEST_F(ColRulesTest, CrLfLineEndsAndCtrlZMeanTheSameOnEverySystem)
{
    // Read in binary mode: a CR before LF is part of the line end, a Ctrl-Z byte is an ordinary character (in
    // Windows text mode it would end the file).
    const std::string lf = "material: 12\n"
                           "shader: default texture: brick -dirty +old\n"
                           "\x1a\n"
                           "texture: concrete\n"
                           "end\n"
                           "skip\n"
                           "shader: 0x1A2B\n"
                           "end\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Flattens a rule set into one string, so that one comparison covers hashes, filters and
    // order. Plus words are printed before minus words whatever their order in the file, which is
    // why "-dirty +old" shows up as "+old -dirty".
    auto describe = [](const ColMaterialRules& rules) {
        std::string d;
        auto filter = [&](const ColTextureFilter& f) {
            d += " base=" + f.base;
            for (const std::string& p : f.plusList)
                d += " +" + p;
            for (const std::string& m : f.minusList)
                d += " -" + m;
        };
        std::vector<ColMaterialRule> all = rules.rules;
        // The skip rule is appended last and prints as material 0, the number it has when no
        // material line sets one.
        all.push_back(rules.skip);
        for (const ColMaterialRule& r : all) {
            d += "material " + std::to_string(r.material) + ":";
            for (const ColShaderEntry& s : r.shaders) {
                d += " shader " + std::to_string(s.nameHash) + "/" + std::to_string(s.prefixedHash);
                if (s.hasTextureFilter)
                    filter(s.filter);
            }
            for (const ColTextureFilter& f : r.textures)
                filter(f);
            d += "\n";
        }
        return d;
    };
    // 0x1A2B is 6699 in decimal, printed twice because a hexadecimal entry carries the same value
    // in both hash fields. The concrete filter and the skip rule stand after the Ctrl-Z line in
    // the input, so they would be absent if reading had stopped there.
    const std::string expected = "material 12: shader " + std::to_string(NameHash("default")) + "/" +
                                 std::to_string(NameHash("gta_default")) +
                                 " base=brick +old -dirty base=concrete\n"
                                 "material 0: shader 6699/6699\n";
    EXPECT_EQ(describe(load(lf)), expected);
    EXPECT_EQ(describe(load(crlf)), expected);
}
