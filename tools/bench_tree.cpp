// Times the converter over a large synthetic tree against the floor every converter pays: reading and inflating
// its inputs. The tree holds about a quarter of each format by count, textures about a third of the inflated
// bytes, textures of up to 16 MB of pixels and models of up to 60 000 vertices, all from fixed seeds.
//
//   bench_tree <velouran executable> [tree folder] [workers] [report]
//
// A given tree folder is generated once and reused; without one the tree is built in a temporary folder and
// removed afterwards. Every figure is the best of 3 runs after one warm-up run (warm cache), with the default
// settings and bEnableLog = 0; the converter runs with iThreads 1 and with one worker per core, each run on the
// tree without the outputs of earlier runs. It also prints the one-thread runs' processor time (the least of the 3)
// and the write floor: the whole tree's outputs written again from memory by one thread. With "report" last, the
// whole tree is converted once more at the given workers with bWriteReport = 1, and the time the report adds is
// printed.
#include "common/little_endian.h"
#include "platform/replace_file.h"
#include "resource/file_read.h"
#include "resource/inflate.h"
#include "resource/load_status.h"
#include "resource/rsc_file.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/rsc_builder.h"
#include "tests/builder/texture_builder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* const kFormats[4] = {"ytd", "ydr", "ydd", "yft"};
constexpr int kFilesPerFormat = 250;
constexpr int kFilesPerFolder = 50;
constexpr int kRuns = 3;
// Written to the tree's stamp file; a tree of another version is generated again.
constexpr int kTreeVersion = 3;

// Block-compressed pixels that deflate about as well as real ones: colour endpoints and selector bits from
// small palettes.
std::vector<uint8_t> texturePixels(size_t size, std::mt19937& rng)
{
    std::vector<uint8_t> p(size);
    uint32_t ends[16], selectors[64];
    for (uint32_t& c : ends)
        c = rng();
    for (uint32_t& c : selectors)
        c = rng();
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint32_t colour = ends[rng() % 16];
        uint32_t bits = selectors[rng() % 64];
        for (int k = 0; k < 4; ++k) {
            p[i + k] = uint8_t(colour >> (8 * k));
            p[i + 4 + k] = uint8_t(bits >> (8 * k));
        }
    }
    return p;
}

TextureDesc randomTexture(const std::string& name, std::mt19937& rng, bool allowHuge)
{
    TextureDesc t;
    t.name = name;
    bool dxt5 = rng() % 2 == 0;
    t.format = fourCC(dxt5 ? "DXT5" : "DXT1");
    // Sides of 128 to 1024, now and then 2048; a huge one is 4096 x 4096 DXT5 without mips: 16 MB of pixels.
    int logW = 7 + int(rng() % 4), logH = 7 + int(rng() % 4);
    if (rng() % 40 == 0)
        logW = logH = 11;
    t.mipLevels = uint8_t(1 + rng() % 6);
    if (allowHuge) {
        logW = logH = 12;
        dxt5 = true;
        t.format = fourCC("DXT5");
        t.mipLevels = 1;
    }
    t.width = uint16_t(1u << logW);
    t.height = uint16_t(1u << logH);
    t.stride = uint16_t(dxt5 ? t.width : t.width / 2);
    t.pixels = texturePixels(textureDataSize(t), rng);
    return t;
}

// A grid mesh of about vertexCount vertices (at most 60 000) with normals, colours and one UV set. Like the
// vertices of real models, every position, normal and texture coordinate is its own full-precision float (a
// grid of short decimals would make the numbers' text unrealistically cheap and repetitive).
GeometryDesc gridGeometry(uint32_t vertexCount, std::mt19937& rng)
{
    uint32_t w = std::max(2u, uint32_t(std::sqrt(double(vertexCount))));
    uint32_t h = std::max(2u, std::min(vertexCount / w, 60000u / w));
    VertexArrays v;
    std::uniform_real_distribution<float> jitter(-0.08f, 0.08f);
    float ox = float(rng() % 100) + jitter(rng), oy = float(rng() % 100) + jitter(rng);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float z = 0.125f * std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.1f) + 0.2f * jitter(rng);
            v.positions.insert(v.positions.end(),
                               {ox + float(x) * 0.25f + jitter(rng), oy + float(y) * 0.25f + jitter(rng), z});
            float n[3] = {jitter(rng), jitter(rng), 1.0f};
            float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            v.normals.insert(v.normals.end(), {n[0] / length, n[1] / length, n[2] / length});
            v.colours.insert(v.colours.end(), {uint8_t(x), uint8_t(y), 128, 255});
            v.uvs.resize(1);
            v.uvs[0].insert(v.uvs[0].end(), {(float(x) + 0.5f * jitter(rng)) / float(w),
                                             (float(y) + 0.5f * jitter(rng)) / float(h)});
        }
    return packGeometry(v, gridIndices(w, h));
}

// Vertex counts from 64 to 60 000, most of them small: 64 x 937.5^(u^2) for u uniform in [0, 1).
uint32_t randomVertexCount(std::mt19937& rng)
{
    double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    return uint32_t(64.0 * std::pow(60000.0 / 64.0, u * u));
}

DrawableDesc randomDrawable(const std::string& name, std::mt19937& rng, int maxModels)
{
    DrawableDesc d;
    int shaders = 1 + int(rng() % 3);
    for (int s = 0; s < shaders; ++s)
        d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", name + "_" + std::to_string(s))}));
    int models = 1 + int(rng() % unsigned(maxModels));
    for (int m = 0; m < models; ++m)
        d.models.push_back(singleGeometryModel(gridGeometry(randomVertexCount(rng), rng), uint16_t(m % shaders)));
    if (rng() % 8 == 0)
        d.embeddedTextures.push_back(randomTexture(name + "_0", rng, false));
    d.boundsMax[0] = d.boundsMax[1] = 100.0f;
    return d;
}

bool writeInput(const fs::path& path, int format, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string name = path.stem().string();
    switch (format) {
    case 0: {
        std::vector<TextureDesc> textures;
        int count = 1 + int(rng() % 4);
        for (int i = 0; i < count; ++i)
            textures.push_back(randomTexture(name + "_" + std::to_string(i), rng, i == 0 && seed % 125 == 7));
        RscBuilder b;
        addTextureDictionary(b, textures);
        return b.writeFile(path.string());
    }
    case 1:
        return writeDrawableFile(path.string(), randomDrawable(name, rng, 3));
    case 2: {
        std::vector<uint32_t> hashes;
        std::vector<DrawableDesc> drawables;
        int count = 1 + int(rng() % 3);
        for (int i = 0; i < count; ++i) {
            hashes.push_back(rng());
            drawables.push_back(randomDrawable(name + std::to_string(i), rng, 2));
        }
        return writeDrawableDictionaryFile(path.string(), hashes, drawables);
    }
    default: {
        FragmentDesc fr;
        fr.drawable = randomDrawable(name, rng, 2);
        return writeFragmentFile(path.string(), fr);
    }
    }
}

struct Input {
    fs::path path;
    int format;
};

std::vector<Input> treeInputs(const fs::path& root)
{
    std::vector<Input> inputs;
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < kFilesPerFormat; ++i) {
            fs::path dir = root / kFormats[f] / ("folder" + std::to_string(i / kFilesPerFolder));
            inputs.push_back({dir / (std::string(kFormats[f]) + "_" + std::to_string(i) + "." + kFormats[f]), f});
        }
    return inputs;
}

bool generateTree(const fs::path& root, const std::vector<Input>& inputs)
{
    for (const Input& in : inputs)
        fs::create_directories(in.path.parent_path());
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t)
        threads.emplace_back([&] {
            for (size_t i = next++; i < inputs.size(); i = next++)
                if (!writeInput(inputs[i].path, inputs[i].format, uint32_t(i)))
                    ok = false;
        });
    for (std::thread& t : threads)
        t.join();
    std::ofstream(root / "bench_tree.done") << kTreeVersion << "\n";
    return ok;
}

// Generates the tree in a child process where there is one: a child forked later starts from this process's
// resident memory, which would then count in the converter's peak.
bool generateTreeApart(const fs::path& root, const std::vector<Input>& inputs)
{
#ifdef _WIN32
    return generateTree(root, inputs);
#else
    pid_t pid = fork();
    if (pid == 0)
        _exit(generateTree(root, inputs) ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Best time of kRuns loads (after a warm-up) of every input of format (-1: all).
double loadFloor(const std::vector<Input>& inputs, int format, bool fast)
{
    LoadOptions options;
    options.fastInflate = fast;
    double best = 1e30;
    for (int run = 0; run <= kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        for (const Input& in : inputs)
            if (format < 0 || in.format == format) {
                loadResource(in.path.string().c_str(), nullptr, options);
            }
        double t = seconds(std::chrono::steady_clock::now() - start);
        if (run > 0)
            best = std::min(best, t);
    }
    return best;
}

// One run of the converter in dir with Enter on standard input; returns the wall time, the child's peak
// resident memory in MiB and its processor time (user and system) in seconds (0 where they cannot be measured).
double runConverter(const fs::path& exe, const fs::path& dir, double* peakMiB, double* cpuSeconds)
{
    auto start = std::chrono::steady_clock::now();
#ifdef _WIN32
    std::string cmd = "cd /d \"" + dir.string() + "\" && echo.| \"" + exe.string() + "\" >NUL 2>NUL";
    std::system(cmd.c_str());
    *peakMiB = 0;
    *cpuSeconds = 0;
#else
    fs::path input = dir / "bench_tree.stdin";
    std::ofstream(input) << "\n";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int in = open(input.c_str(), O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    *peakMiB = double(usage.ru_maxrss) / 1024.0;
    *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
    return seconds(std::chrono::steady_clock::now() - start);
}

// The default settings but for bEnableLog = 0, iThreads = threads and the lines of extra.
void writeSettings(const fs::path& dir, unsigned threads, const char* extra)
{
    std::ofstream(dir / "GeneralSettings.ini") << "[GENRL]\nbEnableLog = 0\niThreads = " << threads << "\n" << extra;
}

// True for a file below the tree that a converter run wrote (every file but the inputs and the benchmark's own).
bool isOutput(const fs::path& path)
{
    std::string ext = path.extension().string();
    return ext != ".ytd" && ext != ".ydr" && ext != ".ydd" && ext != ".yft" && ext != ".ini" && ext != ".stdin" &&
           ext != ".done";
}

// The write floor: the outputs that a run left below root, read into memory, written again into a folder of
// their own the way the converter writes (a temporary file renamed over the target) by one thread. Best of kRuns
// after a warm-up, each into an empty folder after the file system was flushed.
double writeFloor(const fs::path& root, size_t* files, uint64_t* bytes)
{
    std::vector<std::vector<uint8_t>> outputs;
    *bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !isOutput(entry.path()))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        outputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        *bytes += outputs.back().size();
    }
    *files = outputs.size();
    fs::path dir = root.parent_path() / (root.filename().string() + "_write_floor");
    double best = 1e30;
    for (int run = 0; run <= kRuns; ++run) {
        fs::remove_all(dir);
        fs::create_directories(dir);
#ifndef _WIN32
        sync();
#endif
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < outputs.size(); ++i)
            replaceFile((dir / ("o" + std::to_string(i) + ".out")).string(), outputs[i].data(), outputs[i].size(),
                        false);
        double t = seconds(std::chrono::steady_clock::now() - start);
        if (run > 0)
            best = std::min(best, t);
    }
    fs::remove_all(dir);
    return best;
}

// Removes what earlier runs wrote below dir (every file but the inputs and the benchmark's own) and flushes
// the file system, so that each run converts a fresh tree: replacing existing files costs more on some file
// systems (ext4 writes a replaced file's data out when it is closed).
void removeOutputs(const fs::path& dir)
{
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && isOutput(entry.path()))
            outputs.push_back(entry.path());
    for (const fs::path& p : outputs)
        fs::remove(p);
#ifndef _WIN32
    sync();
#endif
}

// The best wall time of kRuns runs after a warm-up; *cpuSeconds is the least processor time of those runs, which
// varies less than the wall time on a shared machine.
double bestConverterTime(const fs::path& exe, const fs::path& dir, unsigned threads, double* peakMiB,
                         double* cpuSeconds, const char* extraSettings = "")
{
    writeSettings(dir, threads, extraSettings);
    double best = 1e30;
    *peakMiB = 0;
    *cpuSeconds = 1e30;
    for (int run = 0; run <= kRuns; ++run) {
        double peak = 0, cpu = 0;
        removeOutputs(dir);
        double t = runConverter(exe, dir, &peak, &cpu);
        *peakMiB = std::max(*peakMiB, peak);
        if (run > 0) {
            best = std::min(best, t);
            *cpuSeconds = std::min(*cpuSeconds, cpu);
        }
    }
    return best;
}

// The blocks' size from a file's header.
uint64_t blockBytes(const fs::path& path)
{
    uint8_t head[16] = {};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(head), 16);
    auto word = [&](int at) { return loadLe32(head + at); };
    return pageFlagsToSize64(word(8)) + pageFlagsToSize64(word(12));
}

struct Share {
    size_t files = 0;
    uint64_t diskBytes = 0;
    uint64_t blockBytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tree <velouran executable> [tree folder]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    fs::path exe = fs::absolute(argv[1]);
    bool temporary = argc < 3;
    fs::path root = temporary ? fs::temp_directory_path() / ("velouran_bench_tree_" + std::to_string(std::random_device()()))
                              : fs::absolute(argv[2]);
    std::vector<Input> inputs = treeInputs(root);
    auto genStart = std::chrono::steady_clock::now();
    int version = 0;
    std::ifstream(root / "bench_tree.done") >> version;
    if (version != kTreeVersion) {
        // Only a tree this tool made (it has the stamp) is replaced; any other folder must be empty.
        if (version == 0 && fs::exists(root) && !fs::is_empty(root)) {
            std::fprintf(stderr, "%s is not empty and holds no benchmark tree\n", root.string().c_str());
            return 1;
        }
        fs::remove_all(root);
        fs::create_directories(root);
        if (!generateTreeApart(root, inputs)) {
            std::fprintf(stderr, "could not write the tree in %s\n", root.string().c_str());
            return 1;
        }
        std::printf("generated %zu files in %.1f s\n", inputs.size(), seconds(std::chrono::steady_clock::now() - genStart));
    }

    Share shares[5];
    uint64_t largestBlocks = 0;
    for (const Input& in : inputs) {
        uint64_t blocks = blockBytes(in.path);
        for (Share* s : {&shares[in.format], &shares[4]}) {
            ++s->files;
            s->diskBytes += fs::file_size(in.path);
            s->blockBytes += blocks;
        }
        largestBlocks = std::max(largestBlocks, blocks);
    }
    unsigned cores = std::thread::hardware_concurrency();
    std::printf("tree %s: %zu files, %.1f MB on disk, %.1f MB of blocks (largest %.1f MB); %u cores\n",
                root.string().c_str(), shares[4].files, shares[4].diskBytes / 1e6, shares[4].blockBytes / 1e6,
                largestBlocks / 1e6, cores);
    std::printf("best of %d runs, seconds; ratios are converter / floor\n\n", kRuns);
    // The parallel runs use one worker per core (the converter's default) unless a count is given.
    unsigned threads = argc > 3 ? unsigned(std::max(1, std::atoi(argv[3]))) : std::max(1u, cores);
    std::printf("%-6s %6s %7s %8s %7s | %8s %8s | %9s %8s %8s %8s %7s | %9s %8s %8s\n", "format", "files",
                "disk MB", "blocks MB", "bytes %", "zlib", "libdefl", "convert 1", "/libdefl", "/zlib", "peak MB",
                "cpu 1", ("convert " + std::to_string(threads)).c_str(), "speed-up", "peak MB");
    // The converter runs first, while this process is small (see generateTreeApart); then the floors.
    double convert[5], peak[5], cpu[5], convertN[5], peakN[5], cpuN[5];
    for (int f = 0; f < 5; ++f) {
        fs::path dir = f < 4 ? root / kFormats[f] : root;
        convert[f] = bestConverterTime(exe, dir, 1, &peak[f], &cpu[f]);
        convertN[f] = bestConverterTime(exe, dir, threads, &peakN[f], &cpuN[f]);
    }
    // The last run converted the whole tree: its outputs are still there.
    size_t outputFiles = 0;
    uint64_t outputBytes = 0;
    double written = writeFloor(root, &outputFiles, &outputBytes);
    bool fast = fastInflateAvailable();
    double treeFloor = 0;
    for (int f = 0; f < 5; ++f) {
        int format = f < 4 ? f : -1;
        double zlibFloor = loadFloor(inputs, format, false);
        double fastFloor = fast ? loadFloor(inputs, format, true) : 0;
        char fastText[32] = "n/a", fastRatio[32] = "n/a", peakText[32] = "n/a", peakNText[32] = "n/a",
             cpuText[32] = "n/a";
        treeFloor = fast ? fastFloor : zlibFloor;
        if (fast) {
            std::snprintf(fastText, sizeof fastText, "%.3f", fastFloor);
            std::snprintf(fastRatio, sizeof fastRatio, "%.2f", convert[f] / fastFloor);
        }
        if (peak[f] > 0)
            std::snprintf(peakText, sizeof peakText, "%.1f", peak[f]);
        if (peakN[f] > 0)
            std::snprintf(peakNText, sizeof peakNText, "%.1f", peakN[f]);
        if (cpu[f] > 0)
            std::snprintf(cpuText, sizeof cpuText, "%.3f", cpu[f]);
        std::printf("%-6s %6zu %7.1f %8.1f %7.1f | %8.3f %8s | %9.3f %8s %8.2f %8s %7s | %9.3f %8.2f %8s\n",
                    f < 4 ? kFormats[f] : "all", shares[f].files, shares[f].diskBytes / 1e6,
                    shares[f].blockBytes / 1e6, 100.0 * double(shares[f].blockBytes) / double(shares[4].blockBytes),
                    zlibFloor, fastText, convert[f], fastRatio, convert[f] / zlibFloor, peakText, cpuText,
                    convertN[f], convert[f] / convertN[f], peakNText);
    }
    // What any converter pays before it converts anything: reading and inflating the inputs, writing the outputs.
    std::printf("\nwrite floor: the %zu outputs of the whole tree (%.1f MB) written again by one thread: %.3f s\n",
                outputFiles, outputBytes / 1e6, written);
    std::printf("read + inflate (%s) + write floors: %.3f s = %.2f x the read + inflate floor; the converter, 1 thread: "
                "%.2f x\n",
                fast ? "libdeflate" : "zlib", treeFloor + written, (treeFloor + written) / treeFloor,
                convert[4] / treeFloor);
    if (argc > 4 && std::string(argv[4]) == "report") {
        // The same whole-tree run at the given workers without and with the batch report, one after the other.
        double peakPlain = 0, cpuPlain = 0, peakReport = 0, cpuReport = 0;
        double plain = bestConverterTime(exe, root, threads, &peakPlain, &cpuPlain);
        double report = bestConverterTime(exe, root, threads, &peakReport, &cpuReport, "bWriteReport = 1\n");
        size_t images = 0;
        for (const auto& entry : fs::directory_iterator(root / "velouran-report"))
            images += entry.path().extension() == ".png";
        std::printf("\nreport (bWriteReport = 1, %u workers, %zu images): whole tree %.3f s without, %.3f s with "
                    "(+%.1f %%); peak %.1f / %.1f MB\n",
                    threads, images, plain, report, 100.0 * (report - plain) / plain, peakPlain, peakReport);
        fs::remove_all(root / "velouran-report");
    }
    if (temporary)
        fs::remove_all(root);
    return 0;
}
