/*
 * Runs the converter as a separate process over small temporary trees and checks its exit code,
 * console text and log.txt, then tests the naming, path and directory listing functions by direct
 * calls. A process test fills a folder, adds GeneralSettings.ini if it needs an option, runs the
 * program with that folder passed along, and removes the tree at the end. The inputs are junk
 * text, so these runs check which files are picked, in what order and with what messages, not what
 * conversion yields. Tests that run the program more than once reuse one folder, so files from the
 * earlier run are still there for the next.
 */
#include "app/driver.h"
#include "app/output_names.h"
#include "common/log.h"
#include "common/namehash.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// Upper-case digits without padding or prefix, so 0x1A2B gives "1A2B". A 32-bit value needs at
// most eight digits and the terminator, which fits the buffer.
std::string hexOf(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%X", v);
    return t;
}

// Lines of the run that belong to the batch driver itself (converter warnings are filtered out).
std::vector<std::string> driverLines(const std::string& text, const std::string& root)
{
    std::vector<std::string> out;
    for (std::string line : splitLines(text)) {
        if (line.rfind("Converting", 0) == 0 || line.rfind("Searching", 0) == 0 || line.rfind("No arguments", 0) == 0) {
            // Lines without a path, such as "Searching for ytd...", stay as they are. Replacing
            // the temporary folder lets the expected lists be fixed text.
            size_t at = line.find(root);
            if (at != std::string::npos)
                line.replace(at, root.size(), "<root>");
            out.push_back(line);
        }
    }
    return out;
}

} // namespace

TEST(Driver, TreeRunVisitsDeeperDirectoriesFirstAndFormatsInTurn)
{
    std::string root = makeTempDir("tree");
    makeDirs(root + "/a/b");
    makeDirs(root + "/.cache");
    makeDirs(root + "/Z");
    // Two entries must not show up in the expected lines: notes.txt has no searched extension, and
    // .cache/c.ytd sits in a dot directory. The dot file .x.ytd is still converted, so the
    // exclusion concerns directories, not files.
    for (const char* f : {"/x.ytd", "/a/y.ytd", "/a/b/z.ytd", "/a/b/m.ydr", "/.x.ytd", "/.cache/c.ytd", "/q.ydd",
                          "/f.yft", "/a/B.ytd", "/Z/w.yft", "/notes.txt"})
        writeTextFile(root + f, "not a resource");
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    // 1 is the ordinary exit code of a run that reaches its end; the fault batches expect it from
    // clean sample runs too.
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> expected = {
        "No arguments. Searching file..",
        "Searching for ytd...",
        "Converting ytd: <root>/a/b/z.ytd",
        "Converting ytd: <root>/a/B.ytd",
        "Converting ytd: <root>/a/y.ytd",
        "Converting ytd: <root>/.x.ytd",
        "Converting ytd: <root>/x.ytd",
        "Searching for ydr...",
        "Converting ydr: <root>/a/b/m.ydr",
        "Searching for ydd...",
        "Converting ydd: <root>/q.ydd",
        "Searching for yft...",
        "Converting yft: <root>/Z/w.yft",
        "Converting yft: <root>/f.yft",
    };
    // The list is written with '/', while the program prints the system's separators.
    for (std::string& line : expected)
        line = systemPath(line);
    EXPECT_EQ(driverLines(r.out, root), expected);
    std::string log = readFileText(root + "/log.txt");
    EXPECT_EQ(log.rfind("Log started\n", 0), 0u);
    EXPECT_EQ(driverLines(log, root), expected);
    ASSERT_GE(log.size(), 10u);
    EXPECT_EQ(log.substr(log.size() - 11), "\nLog closed");
    // 21 is the length of the expected tail with its leading newline, so nothing may be printed
    // after it, not even a line break.
    EXPECT_EQ(r.out.substr(r.out.size() - 21), "\nConversion finished.");
    removeTree(root);
}

TEST(Driver, LogOffPrintsOnlyTheFinalLine)
{
    std::string root = makeTempDir("nolog");
    writeTextFile(root + "/GeneralSettings.ini", "[GENRL]\nbEnableLog=0\n");
    writeTextFile(root + "/x.ytd", "junk");
    writeTextFile(root + "/log.txt", "old");
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_EQ(r.out, "\nConversion finished.");
    // With logging off an existing log must be neither truncated nor appended to.
    EXPECT_EQ(readFileText(root + "/log.txt"), "old");
    // The argument listing appears even with logging off. argc is 3 because it counts the program
    // name as well as the two arguments.
    r = runProgram(VELOURAN_EXE, {"model.YDR", "second"}, root);
    EXPECT_EQ(r.out, "argc=3\narg1\tmodel.YDR\narg2\tsecond\n\nConversion finished.");
    removeTree(root);
}

TEST(Driver, ArgumentRunsConvertOnlyAFirstYdr)
{
    std::string root = makeTempDir("args");
    writeTextFile(root + "/model.ydr", "junk");
    // The extension test is case-sensitive, and a later argument is not considered even when it
    // names a valid .ydr. "dr" is shorter than the extension itself, so it covers a suffix check
    // on a very short argument.
    struct Case {
        std::vector<std::string> args;
        bool converts;
    } cases[] = {
        {{"model.ydr"}, true},
        {{"model.YDR"}, false},
        {{"tex.ytd"}, false},
        {{"x.yft"}, false},
        {{"dr"}, false},
        {{"a.ytd", "model.ydr"}, false},
    };
    for (const Case& c : cases) {
        RunResult r = runProgram(VELOURAN_EXE, c.args, root);
        std::string log = readFileText(root + "/log.txt");
        EXPECT_EQ(r.out.find("Converting ydr: model.ydr") != std::string::npos, c.converts) << c.args[0];
        // The first case leaves a converting line in log.txt, so the later cases pass only if each
        // run starts the log afresh.
        EXPECT_EQ(log.find("Converting ydr: model.ydr") != std::string::npos, c.converts) << c.args[0];
        EXPECT_EQ(log.substr(log.size() - 10), "Log closed");
        EXPECT_NE(r.out.find("argc=" + std::to_string(c.args.size() + 1) + "\narg1\t" + c.args[0] + "\n"),
                  std::string::npos);
        EXPECT_EQ(r.out.substr(r.out.size() - 21), "\nConversion finished.");
    }
    removeTree(root);
}

TEST(Driver, OutputNames)
{
    // Input paths are absolute paths with the system's separators, as the directory search forms them.
    const std::string dm = systemPath("/d/m/");
    EXPECT_EQ(ytdOutputPath(dm + "Police.ytd", false), dm + "Police.txd");
    // The expected name comes from NameHash itself, so this checks how the path is built, not the
    // hash values.
    EXPECT_EQ(ytdOutputPath(dm + "Police.ytd", true), dm + hexOf(NameHash("Police")) + ".txd");
    std::string out, model;
    yftOutputNames(dm + "Police.yft", true, &out, &model);
    EXPECT_EQ(model, hexOf(NameHash("police")));
    EXPECT_EQ(out, dm + model + ".dff");
    // The base name has 30 characters. The model name is cut to 23, ending at 'w', while the
    // output file keeps all 30.
    yftOutputNames(dm + "abcdefghijklmnopqrstuvwxyz0123.yft", false, &out, &model);
    EXPECT_EQ(model, "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(out, dm + "abcdefghijklmnopqrstuvwxyz0123.dff");
    yftOutputNames(systemPath("/d/abcdefghijklmnopqrstuv.yft"), false, &out, &model);
    EXPECT_EQ(model, "abcdefghijklmnopqrstuv");
    // 22 characters already count as too long, though the model name above kept all 22: the
    // warning threshold is lower than the cut. 20 is accepted; 21 is not pinned here.
    EXPECT_TRUE(isNameTooLong("abcdefghijklmnopqrstuv"));
    EXPECT_FALSE(isNameTooLong("abcdefghijklmnopqrst"));
    // Only the directory is taken from the input path; "props" gives way to the supplied name.
    EXPECT_EQ(yddOutputPath("/d/m/props.ydd", hexName(0x1A2B)), "/d/m/1A2B.dff");
    EXPECT_EQ(hexName(0), "0");
    // "internal.txd" is appended after the last '.', which stays. Without a dot nothing is cut,
    // hence "modelinternal.txd" below.
    EXPECT_EQ(internalTxdPath("/m/1A2B3C4D.dff"), "/m/1A2B3C4D.internal.txd");
    EXPECT_EQ(internalTxdPath("/m.x/model"), "/m.internal.txd"); // cut after the last '.' wherever it is
    EXPECT_EQ(internalTxdPath("model"), "modelinternal.txd");
}

TEST(Driver, LongNameWarningOnlyForPlainNames)
{
    std::string root = makeTempDir("longname");
    std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
    writeTextFile(root + "/" + name30 + ".ytd", "junk");
    writeTextFile(root + "/abcdefghijklmnopqrst.yft", "junk");
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_NE(r.out.find("  WARNING: File \"" + name30 +
                         "\" has too long name. Rename this file manually or use \"bHashedFileNames\" option"),
              std::string::npos);
    EXPECT_EQ(r.out.find("File \"abcdefghijklmnopqrst\""), std::string::npos);
    // Written only after the first run, which needs the option unset to warn. Hashed output names
    // have at most eight digits, so the same 30-character input must now pass without a warning.
    writeTextFile(root + "/GeneralSettings.ini", "[GENRL]\nbHashedFileNames=1\n");
    r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_EQ(r.out.find("has too long name"), std::string::npos);
    removeTree(root);
}

TEST(Platform, WildcardsAndPaths)
{
    // Matching ignores case and must consume the whole name, '*' may match nothing, and '?' takes
    // exactly one character. "*.*" also accepts a name without a dot, which a literal reading of
    // the pattern would reject.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.ytd", "a.ytd", true},
        {"*.ytd", "A.YTD", true},
        {"*.ytd", "a.ytdx", false},
        {"*.ytd", ".ytd", true},
        {"*.*", "noext", true},
        {"?.ydr", "ab.ydr", false},
        {"?.ydr", "a.ydr", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"*", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;

    PathParts p = splitPath("/d/m/Police.yft");
    EXPECT_EQ(p.directory, "/d/m/");
    EXPECT_EQ(p.baseName, "Police");
    EXPECT_EQ(p.extension, ".yft");
    // The split is at the last dot, so a leading dot belongs to the base name.
    EXPECT_EQ(splitPath("/d/.x.ytd").baseName, ".x");

    std::string abs;
    // "." is dropped and ".." removes "b", while the wildcard in the last component passes through
    // untouched.
    ASSERT_TRUE(absolutePath("/a/./b/../c/*.ytd", &abs));
    // On Windows the path gains the drive of the working directory.
    EXPECT_EQ(abs, std::filesystem::current_path().root_name().string() + systemPath("/a/c/*.ytd"));
    // 301 characters exceed the accepted path length, and the call must report that by returning
    // false.
    EXPECT_FALSE(absolutePath("/" + std::string(300, 'x'), &abs));
}

TEST(Platform, ListingIsSortedCaseFolded)
{
    std::string root = makeTempDir("list");
    // A long name whose extension only starts with "ytd": its short 8.3 name on Windows ends in ".YTD", and must
    // not widen the pattern.
    for (const char* f : {"/b.ytd", "/A.ytd", "/_.ytd", "/c.txt", "/longer_name.ytdx"})
        writeTextFile(root + f, "");
    // Names that differ only in case are one file on Windows.
    bool caseSensitive = !fileExists(root + "/a.ytd");
    if (caseSensitive)
        writeTextFile(root + "/a.ytd", "");
    // A directory whose name matches the pattern is listed among the files, so callers have to
    // look at isDirectory.
    makeDirs(root + "/sub.ytd");
    std::vector<DirEntry> entries;
    ASSERT_TRUE(listDirectory(systemPath(root + "/*.ytd"), &entries));
    std::vector<std::string> names;
    for (const DirEntry& e : entries)
        names.push_back(e.name + (e.isDirectory ? "/" : ""));
    // '_' (0x5F) sorts after the upper-cased letters.
    std::vector<std::string> expected = {"A.ytd", "b.ytd", "sub.ytd/", "_.ytd"};
    // "A.ytd" and "a.ytd" are equal once case is folded; the tie puts the upper-case name first.
    if (caseSensitive)
        expected.insert(expected.begin() + 1, "a.ytd");
    EXPECT_EQ(names, expected);
    removeTree(root);
}

TEST(Driver, TooLongSubdirectoryIsReportedNotSilentlySkipped)
{
    std::string root = makeTempDir("deep");
    // Each name stays within the usual 255-byte limit for one component, but the two with their
    // separators add 242 characters to the root, so it is the whole path that grows too long to
    // search.
    std::string deep = root + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    makeDirs(deep);
    writeTextFile(deep + "/x.ytd", "junk");
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_NE(r.out.find("was not searched"), std::string::npos) << r.out;
    removeTree(root);
}
