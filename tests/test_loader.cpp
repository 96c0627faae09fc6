// The loader through its reading seam and on real files: both inflate paths give the same blocks, each input is
// read once within its bound, and read errors, files that are not regular, oversized blocks and damaged streams
// are told apart in the load status.
#include "resource/file_read.h"
#include "resource/inflate.h"
#include "resource/load_status.h"
#include "resource/rsc_file.h"
#include "tests/builder/damaged_inputs.h"
#include "tests/builder/inflate_check.h"
#include "tests/builder/rsc_builder.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr uint32_t kFlags8K = 0x00020000;  // one 8 KiB page
constexpr uint32_t kFlags64K = 0x00000081; // 64 KiB

std::vector<uint8_t> resourceFile(uint32_t sysFlags, uint32_t gfxFlags, const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> f;
    for (uint32_t w : {0x37435352u, 13u, sysFlags, gfxFlags})
        for (int k = 0; k < 4; ++k)
            f.push_back(uint8_t(w >> (8 * k)));
    f.insert(f.end(), stream.begin(), stream.end());
    return f;
}

// One stored (uncompressed) deflate block holding data.
std::vector<uint8_t> storedBlock(const std::vector<uint8_t>& data, bool final)
{
    uint16_t n = uint16_t(data.size());
    std::vector<uint8_t> b = {uint8_t(final ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// Serves bytes from memory, logs every request, and can fail with a read error once failAt bytes are served.
class ScriptedSource : public ByteSource {
public:
    explicit ScriptedSource(std::vector<uint8_t> bytes, size_t failAt = SIZE_MAX)
        : bytes_(std::move(bytes)), failAt_(failAt)
    {
    }
    size_t read(uint8_t* destination, size_t n, bool* failed) override
    {
        requests.push_back(n);
        size_t k = std::min(n, bytes_.size() - pos_);
        if (pos_ + k > failAt_) {
            k = failAt_ > pos_ ? failAt_ - pos_ : 0;
            *failed = true;
        }
        std::memcpy(destination, bytes_.data() + pos_, k);
        pos_ += k;
        return k;
    }
    std::vector<size_t> requests;

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    size_t failAt_;
};

LoadOptions inflateOptions(bool fast)
{
    LoadOptions options;
    options.fastInflate = fast;
    return options;
}

std::vector<uint8_t> blocksOf(const RscFile& r)
{
    return std::vector<uint8_t>(r.systemData(), r.systemData() + (r.systemData() ? r.totalSize() : 0));
}

struct Load {
    ScriptedSource source;
    LoadStatus status;
    RscFile file;
    Load(const std::vector<uint8_t>& bytes, bool fast = true, uint64_t fileSize = UINT64_MAX,
         size_t failAt = SIZE_MAX)
        : source(bytes, failAt),
          file(loadResourceFrom(source, fileSize == UINT64_MAX ? bytes.size() : fileSize, &status,
                                inflateOptions(fast)))
    {
    }
    std::vector<uint8_t> blocks() const { return blocksOf(file); }
};

} // namespace

TEST(LoaderStatus, DamagedStreamsReportTheBlockBytesTheyFilled)
{
    // Stored blocks carry their bytes as they are, so what a cut or corrupt stream delivers is known exactly.
    std::vector<uint8_t> data = pattern(80000, 1);
    auto part = [&](size_t from, size_t n) { return std::vector<uint8_t>(data.begin() + from, data.begin() + from + n); };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<uint8_t> cut = storedBlock(part(0, 30000), true);
    cut.resize(5 + 20000);
    // The output of the inflate step that meets the corrupt block is not kept: 16379 bytes came in the first
    // 16 KiB input chunk, the 3621 after them share a step with the corrupt block.
    std::vector<uint8_t> corrupt = join(storedBlock(part(0, 20000), false), {0x07}); // block type 3 is reserved
    std::vector<uint8_t> whole = join(storedBlock(part(0, 40000), false), storedBlock(part(40000, 25536), true));
    std::vector<uint8_t> longer = join(storedBlock(part(0, 40000), false), storedBlock(part(40000, 40000), true));
    std::vector<uint8_t> longerCut = longer;
    longerCut.resize(longer.size() - 1000);
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        uint64_t inflated;
        bool damaged;
    } cases[] = {
        {"cut inside a block", cut, 20000, true},
        {"corrupt after a block", corrupt, 16379, true},
        {"no stream at all", {}, 0, true},
        {"complete but shorter than the blocks", storedBlock(part(0, 3000), true), 3000, false},
        {"bytes after the stream", join(whole, {1, 2, 3, 4}), 65536, false},
        {"longer than the blocks", longer, 65536, false},
        {"longer than the blocks, cut after filling them", longerCut, 65536, false},
    };
    for (const Case& c : cases)
        for (bool fast : {true, false}) {
            Load l(resourceFile(kFlags64K, 0, c.stream), fast);
            SCOPED_TRACE(std::string(c.what) + (fast ? " (fast)" : " (zlib)"));
            ASSERT_EQ(l.status.outcome, LoadOutcome::Loaded);
            ASSERT_TRUE(hasRootRecord(l.file));
            EXPECT_EQ(l.status.blockBytes, 65536u);
            EXPECT_EQ(l.status.inflatedBytes, c.inflated);
            EXPECT_EQ(l.status.damaged, c.damaged);
            std::vector<uint8_t> expected = part(0, size_t(c.inflated));
            expected.resize(65536, 0);
            EXPECT_TRUE(l.blocks() == expected);
            EXPECT_EQ(loadStatusWarning(l.status, "a.ytd").empty(), !c.damaged);
        }
    Load l(resourceFile(kFlags64K, kFlags8K, cut));
    EXPECT_EQ(loadStatusWarning(l.status, "x\\a.ytd"),
              "  WARNING: \"x\\a.ytd\" is damaged: its data ends after 20000 of 73728 bytes; the rest was read as zeros.");
}

TEST(LoaderStatus, ReadErrorRefusesTheFileButAnEarlyEndDoesNot)
{
    std::vector<uint8_t> f = resourceFile(kFlags64K, 0, rawDeflate(pattern(65536, 2)));
    for (size_t at : {size_t(8), size_t(16), size_t(16 + 100), f.size() - 1}) {
        Load failing(f, true, f.size(), at);
        EXPECT_EQ(failing.status.outcome, LoadOutcome::ReadError) << at;
        EXPECT_FALSE(hasRootRecord(failing.file)) << at;
        EXPECT_EQ(loadStatusWarning(failing.status, "b.ydr"),
                  "  WARNING: \"b.ydr\" could not be read (read error); nothing written.");
    }
    // The same bytes ending there without an error are a truncated file: converted, reported as damaged.
    std::vector<uint8_t> cut(f.begin(), f.begin() + 16 + 100);
    Load truncated(cut, true, f.size());
    EXPECT_EQ(truncated.status.outcome, LoadOutcome::Loaded);
    EXPECT_TRUE(truncated.status.damaged);
    Load whole(f, true, f.size(), f.size());
    EXPECT_EQ(whole.status.outcome, LoadOutcome::Loaded);
    EXPECT_FALSE(whole.status.damaged);
}

TEST(LoaderRead, OneReadOfAtMostTheBoundGivesWhatTheWholeFileGives)
{
    // Incompressible blocks: the stream is a little longer than the blocks.
    std::vector<uint8_t> blocks = pattern(65536, 3);
    std::vector<uint8_t> exact = resourceFile(kFlags64K, 0, rawDeflate(blocks));
    std::vector<uint8_t> padded = exact;
    padded.resize(exact.size() + 300000, 0xAB); // junk after the stream
    // A stream of 150000 bytes for blocks of 65536: the bound cuts it after the blocks are full.
    std::vector<uint8_t> tooLong = resourceFile(kFlags64K, 0, rawDeflate(pattern(150000, 3)));
    uint64_t bound = payloadReadLimit(65536);
    EXPECT_EQ(bound, 65536u + 65u + 65536u);
    struct Case {
        const char* what;
        const std::vector<uint8_t>& file;
        uint64_t payloadRead;
    } cases[] = {
        {"file shorter than the bound", exact, exact.size() - 16},
        {"junk past the bound", padded, bound},
        {"stream longer than the bound", tooLong, bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load l(c.file);
        EXPECT_EQ(l.source.requests, (std::vector<size_t>{16, size_t(c.payloadRead)}));
        EXPECT_EQ(l.status.outcome, LoadOutcome::Loaded);
        EXPECT_FALSE(l.status.damaged);
        EXPECT_EQ(l.blocks(), blocks);
    }
}

TEST(LoaderStatus, BlocksAboveOneGiBAreRefusedBeforeAnyAllocation)
{
    // 4 pages of 256 MiB give exactly 1 GiB.
    const uint32_t kFlags1G = 0x0000000F | (4u << 17);
    const uint64_t fileSize = 4ull << 20; // plausible for 1 GiB at 1032:1
    struct Case {
        uint32_t sysFlags, gfxFlags;
        uint64_t fileSize;
        LoadOutcome outcome;
    } cases[] = {
        {kFlags1G, 0, fileSize, LoadOutcome::Loaded},
        {kFlags1G, kFlags8K, fileSize, LoadOutcome::TooLarge},
        // Both blocks at their largest: the sum needs 64 bits.
        {0xFFFFFFFF, 0xFFFFFFFF, 1ull << 40, LoadOutcome::TooLarge},
        // An implausible claim for the file's size stays a file without blocks.
        {kFlags1G, kFlags8K, 4096, LoadOutcome::NoBlocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gfxFlags);
        // Only the header is there: the loaded case is a stream that ends at once (the zlib path leaves the
        // untouched buffer uncommitted).
        Load l(resourceFile(c.sysFlags, c.gfxFlags, {}), false, c.fileSize);
        EXPECT_EQ(l.status.outcome, c.outcome);
        EXPECT_EQ(hasRootRecord(l.file), c.outcome == LoadOutcome::Loaded);
        if (c.outcome != LoadOutcome::Loaded) {
            EXPECT_EQ(l.source.requests, std::vector<size_t>{16});
        }
    }
    Load big(resourceFile(kFlags1G, kFlags8K, {}), false, fileSize);
    EXPECT_EQ(big.status.blockBytes, (1ull << 30) + 8192);
    EXPECT_EQ(loadStatusWarning(big.status, "c.yft"),
              "  WARNING: \"c.yft\" declares 1073750016 bytes of blocks, more than 1 GiB; nothing written.");
}

TEST(LoaderOpen, OnlyRegularFilesAreOpened)
{
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and symbolic links are POSIX";
#else
    std::string dir = makeTempDir("open");
    std::vector<uint8_t> blocks = pattern(8192, 4);
    ASSERT_TRUE(writeBytesToFile(dir + "/real.ytd", resourceFile(kFlags8K, 0, rawDeflate(blocks))));
    ASSERT_EQ(mkfifo((dir + "/fifo.ytd").c_str(), 0644), 0);
    ASSERT_EQ(symlink("real.ytd", (dir + "/link.ytd").c_str()), 0);
    makeDirs(dir + "/folder.ytd");
    struct Case {
        const char* name;
        LoadOutcome outcome;
    } cases[] = {{"real.ytd", LoadOutcome::Loaded},
                 {"link.ytd", LoadOutcome::Loaded},
                 {"fifo.ytd", LoadOutcome::NotRegularFile},
                 {"folder.ytd", LoadOutcome::NotRegularFile},
                 {"missing.ytd", LoadOutcome::NoBlocks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadStatus status;
        RscFile r = loadResource((dir + "/" + c.name).c_str(), &status);
        EXPECT_EQ(status.outcome, c.outcome);
        bool loaded = c.outcome == LoadOutcome::Loaded;
        ASSERT_EQ(hasRootRecord(r), loaded);
        if (loaded) {
            EXPECT_EQ(blocksOf(r), blocks);
        }
    }
    LoadStatus fifo;
    fifo.outcome = LoadOutcome::NotRegularFile;
    EXPECT_EQ(loadStatusWarning(fifo, "fifo.ytd"), "  WARNING: \"fifo.ytd\" is not a regular file; it was skipped.");
    removeTree(dir);
#endif
}

// The line after the program's "Converting <kind>: <path>" line for the input named name, with <path> given.
std::string lineAfterConverting(const std::string& out, const std::string& kind, const std::string& name,
                                std::string* path)
{
    std::vector<std::string> lines = splitLines(out);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::string start = "Converting " + kind + ": ";
        if (lines[i].rfind(start, 0) == 0 && lines[i].size() >= name.size() &&
            lines[i].compare(lines[i].size() - name.size(), name.size(), name) == 0) {
            *path = lines[i].substr(start.size());
            return lines[i + 1];
        }
    }
    return "(no Converting line for " + name + ")";
}

TEST(LoaderThroughTheProgram, AFifoNamedLikeAnInputIsSkippedWithAWarning)
{
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are POSIX";
#else
    std::string dir = makeTempDir("fifo");
    ASSERT_EQ(mkfifo((dir + "/a.ytd").c_str(), 0644), 0);
    RscBuilder b;
    addTextureDictionary(b, {TextureDesc()});
    ASSERT_TRUE(b.writeFile(dir + "/b.ytd"));
    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    std::string path;
    std::string next = lineAfterConverting(r.out, "ytd", "a.ytd", &path);
    EXPECT_EQ(next, "  WARNING: \"" + path + "\" is not a regular file; it was skipped.");
    EXPECT_EQ(r.out.find("holds no resource data"), std::string::npos);
    EXPECT_NE(r.out.find("Conversion finished."), std::string::npos);
    EXPECT_TRUE(fileExists(dir + "/b.txd"));
    EXPECT_FALSE(fileExists(dir + "/a.txd"));
    removeTree(dir);
#endif
}

TEST(LoaderThroughTheProgram, ADamagedStreamConvertsWithAWarning)
{
    // A texture dictionary whose stream is stored blocks cut 4 bytes into its graphics block: the records are
    // whole, the pixels zero.
    RscBuilder b;
    addTextureDictionary(b, {TextureDesc()});
    std::vector<uint8_t> whole = b.build();
    Load intact(whole);
    ASSERT_EQ(intact.file.systemSize(), 8192u);
    std::vector<uint8_t> blocks = intact.blocks();
    std::vector<uint8_t> stream = storedBlock(blocks, true);
    stream.resize(5 + 8192 + 4);
    std::vector<uint8_t> cut = resourceFile(intact.file.header().systemFlags, intact.file.header().graphicsFlags, stream);
    std::string dir = makeTempDir("damaged");
    ASSERT_TRUE(writeBytesToFile(dir + "/cut.ytd", cut));
    RunResult r = runProgram(VELOURAN_EXE, {}, dir);
    std::string path;
    std::string next = lineAfterConverting(r.out, "ytd", "cut.ytd", &path);
    EXPECT_EQ(next, "  WARNING: \"" + path + "\" is damaged: its data ends after 8196 of " +
                        std::to_string(blocks.size()) + " bytes; the rest was read as zeros.");
    EXPECT_TRUE(fileExists(dir + "/cut.txd"));
    removeTree(dir);
}

namespace {

void setZlibOnly(bool on)
{
#ifdef _WIN32
    _putenv_s("VELOURAN_ZLIB_ONLY", on ? "1" : "");
#else
    if (on)
        setenv("VELOURAN_ZLIB_ONLY", "1", 1);
    else
        unsetenv("VELOURAN_ZLIB_ONLY");
#endif
}

// Every file below dir by its path relative to dir.
std::map<std::string, std::vector<uint8_t>> filesBelow(const std::string& dir)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).generic_string()] = readFileBytes(e.path().string());
    return files;
}

} // namespace

TEST(LoaderThroughTheProgram, ZlibOnlyConvertsEveryInputTheSame)
{
    if (!fastInflateAvailable())
        GTEST_SKIP() << "built without the fast inflater";
    // Damaged records of every format, their streams cut at two lengths, the bundled samples, and one stream that
    // only zlib rejects: all convert the same with and without VELOURAN_ZLIB_ONLY but that one, which shows the
    // switch is read.
    std::string dir = makeTempDir("zlibonly");
    auto writeTree = [&] {
        removeTree(dir);
        makeDirs(dir + "/damaged");
        makeDirs(dir + "/cut");
        const char* ext[] = {"ytd", "ydr", "ydd", "yft"};
        for (DamagedFormat format : {DamagedFormat::TextureDictionary, DamagedFormat::Drawable,
                                     DamagedFormat::DrawableDictionary, DamagedFormat::Fragment}) {
            DamagedSeries series(format);
            for (int round = 0; round < 6; ++round) {
                std::vector<uint8_t> f = series.next().build();
                std::string name = std::string(ext[int(format)]) + std::to_string(round) + "." + ext[int(format)];
                ASSERT_TRUE(writeBytesToFile(dir + "/damaged/" + name, f));
                if (round == 0) {
                    for (int percent : {40, 80}) {
                        std::vector<uint8_t> part(f.begin(), f.begin() + 16 + (f.size() - 16) * percent / 100);
                        ASSERT_TRUE(writeBytesToFile(dir + "/cut/" + std::to_string(percent) + name, part));
                    }
                }
            }
        }
#ifdef VELOURAN_MAKE_SAMPLES
        makeDirs(dir + "/samples");
        ASSERT_EQ(runProgram(VELOURAN_MAKE_SAMPLES, {dir + "/samples"}, dir).exitCode, 0);
#endif
        ASSERT_TRUE(writeBytesToFile(dir + "/reserved.ytd",
                                     readFileBytes(VELOURAN_SOURCE_DIR
                                                   "/tests/fuzz/inflate_diff_regressions/reserved_length_code.bin")));
    };
    writeTree();
    RunResult fast = runProgram(VELOURAN_EXE, {}, dir);
    std::map<std::string, std::vector<uint8_t>> fastFiles = filesBelow(dir);
    writeTree();
    setZlibOnly(true);
    RunResult zlib = runProgram(VELOURAN_EXE, {}, dir);
    setZlibOnly(false);
    std::map<std::string, std::vector<uint8_t>> zlibFiles = filesBelow(dir);
    removeTree(dir);

    // The one difference: zlib reports the reserved-symbol stream as damaged.
    std::string path;
    std::string zlibNext = lineAfterConverting(zlib.out, "ytd", "reserved.ytd", &path);
    std::string damagedLine = "  WARNING: \"" + path + "\" is damaged: its data ends after 0 of 73728 bytes; the rest "
                                                       "was read as zeros.\n";
    EXPECT_EQ(zlibNext + "\n", damagedLine);
    size_t at = zlib.out.find(damagedLine);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(fast.out, zlib.out.substr(0, at) + zlib.out.substr(at + damagedLine.size()));
    EXPECT_EQ(fast.err, zlib.err);
    EXPECT_EQ(fast.exitCode, zlib.exitCode);
    ASSERT_EQ(fastFiles.size(), zlibFiles.size());
    for (const auto& [name, bytes] : fastFiles) {
        if (name == "log.txt")
            continue; // holds the same lines as standard output
        EXPECT_TRUE(zlibFiles.count(name) && zlibFiles[name] == bytes) << name;
    }
    EXPECT_GT(fastFiles.size(), 60u);
}

TEST(LoaderInflate, FastPathAndZlibAgreeOnEverySampleAndDamagedCopies)
{
    if (!fastInflateAvailable())
        GTEST_SKIP() << "built without the fast inflater";
    // The damaged-input series of every format (damaged records in valid streams), and the bundled samples.
    std::vector<std::vector<uint8_t>> inputs;
    for (DamagedFormat format : {DamagedFormat::TextureDictionary, DamagedFormat::Drawable,
                                 DamagedFormat::DrawableDictionary, DamagedFormat::Fragment}) {
        DamagedSeries series(format);
        for (int round = 0; round < 8; ++round)
            inputs.push_back(series.next().build());
    }
#ifdef VELOURAN_MAKE_SAMPLES
    std::string dir = makeTempDir("samples");
    ASSERT_EQ(runProgram(VELOURAN_MAKE_SAMPLES, {dir}, dir).exitCode, 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension().string().rfind(".y", 0) == 0)
            inputs.push_back(readFileBytes(e.path().string()));
    removeTree(dir);
    ASSERT_GE(inputs.size(), 32u + 4u);
#endif
    std::mt19937 rng(11);
    int damaged = 0, known = 0, variants = 0;
    for (const std::vector<uint8_t>& f : inputs) {
        // The file, cut at each tenth of its stream, and with single bits of its stream flipped.
        std::vector<std::vector<uint8_t>> copies = {f};
        for (int tenth = 1; tenth <= 9; ++tenth)
            copies.emplace_back(f.begin(), f.begin() + 16 + (f.size() - 16) * tenth / 10);
        size_t intactOrCut = copies.size();
        for (int k = 0; k < 6; ++k) {
            std::vector<uint8_t> flipped = f;
            flipped[16 + rng() % (f.size() - 16)] ^= uint8_t(1u << (rng() % 8));
            copies.push_back(flipped);
        }
        for (size_t i = 0; i < copies.size(); ++i) {
            const std::vector<uint8_t>& copy = copies[i];
            Load fast(copy, true), zlib(copy, false);
            SCOPED_TRACE("input " + std::to_string(&f - inputs.data()) + " copy " + std::to_string(i));
            ++variants;
            damaged += zlib.status.damaged ? 1 : 0;
            ASSERT_EQ(fast.status.outcome, zlib.status.outcome);
            ASSERT_EQ(fast.file.totalSize(), zlib.file.totalSize());
            bool agree = fast.status.inflatedBytes == zlib.status.inflatedBytes &&
                         fast.status.damaged == zlib.status.damaged && fast.blocks() == zlib.blocks();
            // A flipped bit can make a stream that only zlib rejects (reserved symbols and the like); intact and
            // cut files always agree.
            if (!agree && i >= intactOrCut && zlib.status.damaged && !fast.status.damaged &&
                knownInflateDifference(copy.data() + 16, copy.size() - 16)) {
                ++known;
                continue;
            }
            EXPECT_TRUE(agree);
        }
    }
    // The cut and flipped copies did reach the fallback, and known differences stay rare.
    EXPECT_GT(damaged, variants / 4);
    EXPECT_LT(known, variants / 20);
}

TEST(LoaderInflate, FuzzFindingsDifferOnlyInTheListedWays)
{
    if (!fastInflateAvailable())
        GTEST_SKIP() << "built without the fast inflater";
    // Streams the differential fuzzer found: zlib rejects each (the reference result: a damaged file) and the
    // fast inflater accepts it, for one of the causes knownInflateDifference names.
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator(VELOURAN_SOURCE_DIR "/tests/fuzz/inflate_diff_regressions")) {
        std::vector<uint8_t> f = readFileBytes(e.path().string());
        SCOPED_TRACE(e.path().filename().string());
        ++found;
        Load fast(f, true), zlib(f, false);
        ASSERT_EQ(zlib.status.outcome, LoadOutcome::Loaded);
        EXPECT_TRUE(zlib.status.damaged);
        bool agree = fast.status.damaged == zlib.status.damaged && fast.blocks() == zlib.blocks();
        EXPECT_TRUE(agree || knownInflateDifference(f.data() + 16, f.size() - 16));
    }
    EXPECT_EQ(found, 4);
}
