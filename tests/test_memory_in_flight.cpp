// The files in flight are bounded by memory, not by their count: inputs whose outputs are far larger than their
// blocks still convert at 8 workers in a process whose address space is capped, one after the other when they must,
// and every output is written.
#include "tests/builder/rsc_builder.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32) && !defined(VELOURAN_SANITIZED)
namespace {

// A .ytd of a few KB whose .txd holds 264 MB within the output budget: 63 list entries name one 2048 x 2048 DXT5
// texture of 4 MB of zero pixels.
bool writeLargeOutputDictionary(const std::string& path)
{
    TextureDesc t;
    t.width = 2048;
    t.height = 2048;
    t.stride = 2048;
    t.format = fourCC("DXT5");
    t.pixels.assign(size_t(2048) * 2048, 0);
    RscBuilder b;
    RscBuilder::Loc dict = b.alloc(RscBuilder::System, 0x40);
    RscBuilder::Loc texture = addTexture(b, t);
    const uint16_t count = 63;
    std::vector<uint32_t> hashes(count);
    for (uint16_t i = 0; i < count; ++i)
        hashes[i] = 0x1000u + i;
    b.putList(dict, 0x20, b.addU32s(RscBuilder::System, hashes), count, count);
    b.putPointerList(dict, 0x30, std::vector<RscBuilder::Loc>(count, texture));
    return b.writeFile(path);
}

} // namespace
#endif

TEST(MemoryInFlight, SixteenLargeOutputsAtEightWorkersUnderOneGiB)
{
#if defined(_WIN32) || defined(VELOURAN_SANITIZED)
    GTEST_SKIP() << "an address-space cap is a POSIX limit, and the sanitizers need more than it leaves";
#else
    std::string dir = makeTempDir("inflight");
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(writeLargeOutputDictionary(dir + "/big" + std::to_string(i) + ".ytd"));
    EXPECT_LT(readFileBytes(dir + "/big0.ytd").size(), 64u * 1024);
    ASSERT_TRUE(writeTextFile(dir + "/GeneralSettings.ini", "[GENRL]\nbEnableLog = 1\nbShowMessageBoxes = 0\n"
                                                            "iThreads = 8\n"));
    RunResult r = runProgram(VELOURAN_EXE, {}, dir, "\n", 0, uint64_t(1) << 30);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string log = readFileText(dir + "/log.txt");
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    for (int i = 0; i < 16; ++i) {
        const std::string txd = dir + "/big" + std::to_string(i) + ".txd";
        ASSERT_TRUE(fileExists(txd)) << txd;
        EXPECT_GT(uint64_t(std::filesystem::file_size(txd)), uint64_t(63) << 22) << txd;
    }
    for (const std::string& name : listFileNames(dir))
        EXPECT_EQ(name.rfind("~vl", 0), std::string::npos) << name;
    removeTree(dir);
#endif
}
