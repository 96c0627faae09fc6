// Inputs that are not what they claim, through the real program: a .ydr that is not a regular file, streams with
// trailing bytes, oversized block declarations, encrypted files, and a log.txt that cannot be written or is a
// link or a FIFO.
#include "common/log.h"
#include "tests/builder/damaged_inputs.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The line after the first line equal to line, or "" when there is none.
std::string lineAfter(const std::string& text, const std::string& line)
{
    std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == line)
            return lines[i + 1];
    return std::string();
}

} // namespace

// A .ydr FIFO gets the export's opening line first, in a tree run and named on the command line.
TEST(HostileInputs, ANonRegularYdrIsSkippedAfterTheExportLine)
{
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are a POSIX feature";
#else
    std::string root = makeTempDir("fifo");
    ASSERT_EQ(mkfifo((root + "/m.ydr").c_str(), 0644), 0);
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_EQ(r.exitCode, 1);
    std::string m = root + "/m.ydr";
    EXPECT_EQ(lineAfter(r.out, "Converting ydr: " + m), "drawable_to_obj");
    EXPECT_EQ(lineAfter(r.out, "drawable_to_obj"), "  WARNING: \"" + m + "\" is not a regular file; it was skipped.");

    // The .ydr named on the command line takes the same road.
    r = runProgram(VELOURAN_EXE, {"m.ydr"}, root);
    EXPECT_EQ(lineAfter(r.out, "drawable_to_obj"), "  WARNING: \"m.ydr\" is not a regular file; it was skipped.");
    removeTree(root);
#endif
}

// Bytes after a complete stream pass silently; blocks above 1 GiB are refused before anything is allocated.
TEST(HostileInputs, TrailingBytesPassAndOversizedBlocksAreRefused)
{
    std::string root = makeTempDir("stream");
    std::vector<uint8_t> whole = undamagedResource(DamagedFormat::TextureDictionary).build();
    // Trailing bytes after a complete stream are what real files carry: no warning.
    std::vector<uint8_t> padded = whole;
    padded.insert(padded.end(), 4, 0);
    ASSERT_TRUE(writeBytesToFile(root + "/padded.ytd", padded));
    // Two blocks of 1 GiB each (4 pages of 256 MiB), in a file large enough for the claim to be plausible.
    std::vector<uint8_t> big(whole.begin(), whole.begin() + 16);
    const uint32_t flags1G = 0x0000000F | (4u << 17);
    for (int i = 0; i < 4; ++i)
        big[8 + i] = big[12 + i] = uint8_t(flags1G >> (8 * i));
    big.resize(4u << 20, 0);
    ASSERT_TRUE(writeBytesToFile(root + "/big.ytd", big));
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    std::string paddedPath = systemPath(root + "/padded.ytd");
    EXPECT_FALSE(contains(r.out, "\"" + paddedPath + "\"")) << r.out;
    EXPECT_TRUE(fileExists(root + "/padded.txd"));
    std::string bigPath = systemPath(root + "/big.ytd");
    std::string refused = lineAfter(r.out, "Converting ytd: " + bigPath);
    EXPECT_EQ(refused, "  WARNING: \"" + bigPath + "\" declares 2147483648 bytes of blocks, more than 1 GiB; nothing written.");
    EXPECT_FALSE(fileExists(root + "/big.txd"));
    removeTree(root);
}

TEST(HostileInputs, MessagesReachTheConsoleWhenTheLogCannotBeWritten)
{
    std::string root = makeTempDir("nolog");
    makeDirs(root + "/log.txt"); // a folder where the log should be: it cannot be created
    writeTextFile(root + "/x.ytd", "junk");
    RunResult r = runProgram(VELOURAN_EXE, {}, root);
    std::vector<std::string> lines = splitLines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "  WARNING: Cannot create log.txt; messages are shown on the console only.");
    EXPECT_EQ(lines[1], "No arguments. Searching file..");
    EXPECT_TRUE(contains(r.out, "Converting ytd: " + systemPath(root + "/x.ytd")));
    EXPECT_TRUE(contains(r.out, "holds no resource data"));

    // With the log off nothing changes: only the final line.
    writeTextFile(root + "/GeneralSettings.ini", "[GENRL]\nbEnableLog=0\n");
    r = runProgram(VELOURAN_EXE, {}, root);
    EXPECT_EQ(r.out, "\nConversion finished.");
    removeTree(root);
}

TEST(HostileInputs, AFailedReopenOfTheLogKeepsTheConsole)
{
#ifdef _WIN32
    GTEST_SKIP() << "an open log.txt cannot be removed on Windows";
#endif
    std::string root = makeTempDir("reopen");
    {
        ScopedCwd cwd(root);
        ASSERT_TRUE(openLog());
        ASSERT_EQ(std::remove("log.txt"), 0);
        makeDirs(root + "/log.txt");
        testing::internal::CaptureStdout();
        writeMessage("first");
        writeMessage("second");
        std::string out = testing::internal::GetCapturedStdout();
        closeLog();
        EXPECT_EQ(out, "first\n  WARNING: Cannot reopen log.txt; messages are shown on the console only.\nsecond\n");
        testing::internal::CaptureStdout();
        writeMessage("after the log is closed");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    removeTree(root);
}

// log.txt is never written through a symbolic link nor into a FIFO: the log stays on the console, the other file
// is unchanged (or not created), and the program does not wait.
TEST(HostileInputs, TheLogIsNeverWrittenThroughALinkOrIntoAFifo)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and FIFOs are made with POSIX calls here";
#else
    enum class Kind { LinkToFile, DanglingLink, Fifo };
    for (Kind kind : {Kind::LinkToFile, Kind::DanglingLink, Kind::Fifo}) {
        SCOPED_TRACE(int(kind));
        std::string base = makeTempDir("loglink");
        std::string root = base + "/run";
        makeDirs(root);
        writeTextFile(base + "/victim.txt", "precious\n");
        writeTextFile(root + "/x.ytd", "junk");
        if (kind == Kind::LinkToFile)
            ASSERT_EQ(symlink("../victim.txt", (root + "/log.txt").c_str()), 0);
        else if (kind == Kind::DanglingLink)
            ASSERT_EQ(symlink("../absent.txt", (root + "/log.txt").c_str()), 0);
        else
            ASSERT_EQ(mkfifo((root + "/log.txt").c_str(), 0644), 0);
        RunResult r = runProgram(VELOURAN_EXE, {}, root);
        EXPECT_EQ(r.exitCode, 1);
        std::vector<std::string> lines = splitLines(r.out);
        ASSERT_GE(lines.size(), 2u) << r.out;
        EXPECT_EQ(lines[0], "  WARNING: Cannot create log.txt; messages are shown on the console only.");
        EXPECT_EQ(lines[1], "No arguments. Searching file..");
        EXPECT_TRUE(contains(r.out, "holds no resource data"));
        EXPECT_EQ(readFileText(base + "/victim.txt"), "precious\n");
        EXPECT_FALSE(fileExists(base + "/absent.txt"));
        removeTree(base);
    }
#endif
}

// A symbolic link put in place of the log while it is open is not followed when the log is reopened.
TEST(HostileInputs, TheReopenedLogFollowsNoLink)
{
#ifdef _WIN32
    GTEST_SKIP() << "an open log.txt cannot be removed on Windows";
#else
    std::string root = makeTempDir("relink");
    writeTextFile(root + "/victim.txt", "precious\n");
    {
        ScopedCwd cwd(root);
        ASSERT_TRUE(openLog());
        ASSERT_EQ(std::remove("log.txt"), 0);
        ASSERT_EQ(symlink("victim.txt", "log.txt"), 0);
        testing::internal::CaptureStdout();
        writeMessage("first");
        writeMessage("second");
        std::string out = testing::internal::GetCapturedStdout();
        closeLog();
        EXPECT_EQ(out, "first\n  WARNING: Cannot reopen log.txt; messages are shown on the console only.\nsecond\n");
    }
    EXPECT_EQ(readFileText(root + "/victim.txt"), "precious\n");
    removeTree(root);
#endif
}

// A file of any input kind that starts with "FXAP" is refused as encrypted, and nothing is written for it; the
// same bytes with the resource's own magic convert.
TEST(HostileInputs, EncryptedFilesAreRefused)
{
    struct Kind {
        DamagedFormat format;
        const char* ext;
        const char* lead; // the line the warning follows, before the path
    };
    const Kind kinds[] = {{DamagedFormat::TextureDictionary, "ytd", "Converting ytd: "},
                          {DamagedFormat::Drawable, "ydr", nullptr},
                          {DamagedFormat::DrawableDictionary, "ydd", "Converting ydd: "},
                          {DamagedFormat::Fragment, "yft", "Converting yft: "}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.ext);
        std::string root = makeTempDir("fxap");
        makeDirs(root + "/plain");
        makeDirs(root + "/locked");
        std::vector<uint8_t> bytes = undamagedResource(k.format).build();
        std::string plain = root + "/plain/plain." + k.ext, locked = root + "/locked/locked." + k.ext;
        ASSERT_TRUE(writeBytesToFile(plain, bytes));
        std::memcpy(bytes.data(), "FXAP", 4);
        ASSERT_TRUE(writeBytesToFile(locked, bytes));
        RunResult r = runProgram(VELOURAN_EXE, {}, root);
        EXPECT_EQ(r.exitCode, 1);
        std::string lockedPath = systemPath(locked);
        std::string warning = "  WARNING: \"" + lockedPath + "\" is encrypted; nothing written.";
        if (k.lead) {
            EXPECT_EQ(lineAfter(r.out, k.lead + lockedPath), warning) << r.out;
        } else {
            std::vector<std::string> lines = splitLines(r.out);
            auto at = std::find(lines.begin(), lines.end(), "Converting ydr: " + lockedPath);
            ASSERT_TRUE(at != lines.end() && at + 2 < lines.end()) << r.out;
            EXPECT_EQ(at[1], "drawable_to_obj");
            EXPECT_EQ(at[2], warning);
        }
        // The only line naming the locked file after its progress line is the warning.
        size_t named = 0;
        for (const std::string& line : splitLines(r.out))
            named += line.find("\"" + lockedPath + "\"") != std::string::npos;
        EXPECT_EQ(named, 1u) << r.out;
        size_t lockedFiles = 0, plainFiles = 0;
        for (const auto& e : std::filesystem::directory_iterator(root + "/locked"))
            lockedFiles += e.path().filename() != "locked." + std::string(k.ext);
        for (const auto& e : std::filesystem::directory_iterator(root + "/plain"))
            plainFiles += e.path().filename() != "plain." + std::string(k.ext);
        EXPECT_EQ(lockedFiles, 0u) << "an output of the encrypted file was written";
        bool plainConverted = plainFiles > 0 || fileExists(root + "/plain.obj");
        EXPECT_TRUE(plainConverted) << r.out;
        EXPECT_FALSE(fileExists(root + "/locked.obj"));
        removeTree(root);
    }
}
