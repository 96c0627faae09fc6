// Checks the OBJ float text against to_chars' own six-digit general format for every one of the 2^32 float bit
// patterns, split over threads, then times both ways of writing a float on one thread over mesh-like values.
//
//   check_obj_floats [threads]     (default: the core count)
//
// Prints the count of mismatches (and the first few), the check's run time and the time per number; exits 1 on any
// mismatch.
#include "objexport/obj_export.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

char* putByPrecision(char* p, float value)
{
    return std::to_chars(p, p + kObjNumberChars, double(value), std::chars_format::general, 6).ptr;
}

float floatOf(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Nanoseconds per number of put over values, the best of 3 passes; sink keeps the text alive.
template <class Put>
double nanosecondsPerNumber(const std::vector<float>& values, Put put, size_t* sink)
{
    double best = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
        auto start = std::chrono::steady_clock::now();
        char text[kObjNumberChars];
        for (float v : values)
            *sink += size_t(put(text, v) - text) + size_t(text[0]);
        double ns = secondsSince(start) * 1e9 / double(values.size());
        best = ns < best ? ns : best;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = argc > 1 ? unsigned(std::atoi(argv[1])) : std::thread::hardware_concurrency();
    if (threads == 0)
        threads = 1;

    // Every bit pattern, in chunks of 2^20 handed out to the threads.
    constexpr uint64_t kChunk = uint64_t(1) << 20;
    std::atomic<uint64_t> next{0}, mismatches{0};
    std::mutex reportLock;
    std::vector<std::string> firstMismatches;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (uint64_t from; (from = next.fetch_add(kChunk)) < (uint64_t(1) << 32);)
                for (uint64_t bits = from; bits < from + kChunk; ++bits) {
                    const float value = floatOf(uint32_t(bits));
                    char fast[kObjNumberChars], exact[kObjNumberChars];
                    const size_t fastLength = size_t(putObjFloat(fast, value) - fast);
                    const size_t exactLength = size_t(putByPrecision(exact, value) - exact);
                    if (fastLength == exactLength && std::memcmp(fast, exact, fastLength) == 0)
                        continue;
                    mismatches.fetch_add(1);
                    std::lock_guard<std::mutex> lock(reportLock);
                    if (firstMismatches.size() < 10) {
                        char line[96];
                        std::snprintf(line, sizeof(line), "0x%08X: %.*s, expected %.*s", unsigned(bits),
                                      int(fastLength), fast, int(exactLength), exact);
                        firstMismatches.push_back(line);
                    }
                }
        });
    for (std::thread& w : workers)
        w.join();
    const double checkSeconds = secondsSince(start);
    for (const std::string& line : firstMismatches)
        std::printf("mismatch %s\n", line.c_str());
    std::printf("all 2^32 floats on %u threads: %llu mismatches in %.1f s\n", threads,
                static_cast<unsigned long long>(mismatches.load()), checkSeconds);

    // Mesh-like values: coordinates within +-2000 and texture coordinates within 0..1, fixed seed.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f), unit(0.0f, 1.0f);
    std::vector<float> values(1 << 22);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i % 5 < 3 ? coordinate(rng) : unit(rng);
    size_t sink = 0;
    const double fastNs = nanosecondsPerNumber(values, putObjFloat, &sink);
    const double exactNs = nanosecondsPerNumber(values, putByPrecision, &sink);
    std::printf("one thread, %zu mesh-like values: %.1f ns per number (precision call %.1f ns) [%zu]\n",
                values.size(), fastNs, exactNs, sink % 10);
    return mismatches.load() == 0 ? 0 : 1;
}
