// Times collision mesh welding: the hash-table method against the straightforward quadratic one (or alone,
// with --fast-only), on random meshes (fixed seed) of growing size up to 32767 vertices and 65535 faces; then the
// fitting of meshes over the limits (bFitLargeCollision) on a few shapes.
#include "collision/col_generate.h"
#include "collision/col_mesh_builder.h"
#include "collision/col_optimize.h"
#include "settings/settings.h"
#include "tests/reference/col_weld_reference.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A random source model shaped like a real mesh: the positions follow a random walk through a 400-unit
// cube (so vertices with near indices lie near each other), about 10% of them repeat a recent position;
// triangles join vertices with near indices, about 10% repeat an earlier triangle (rotated or reversed)
// and a few are degenerate.
std::vector<ColSourceModel> randomSource(uint32_t vertexCount, uint32_t faceCount, uint32_t seed)
{
    std::mt19937 rng(seed);
    ColSourceGeometry g;
    g.shaderHash = 0;
    g.hasPrimaryTexture = false;
    g.vertexCount = vertexCount;
    g.hasPositions = true;
    float p[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < vertexCount; ++i) {
        if (i > 0 && rng() % 10 == 0) {
            uint32_t back = 1 + rng() % (i < 16 ? i : 16);
            uint32_t j = i - back;
            g.positions.insert(g.positions.end(), g.positions.begin() + 3 * j, g.positions.begin() + 3 * j + 3);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            p[k] += float(int(rng() % 257) - 128) / 128.0f;
            if (p[k] > 200.0f || p[k] < -200.0f)
                p[k] = -p[k] * 0.5f;
            g.positions.push_back(p[k]);
        }
    }
    for (uint32_t t = 0; t < faceCount; ++t) {
        uint16_t tri[3];
        if (t > 0 && rng() % 10 == 0) {
            uint32_t e = rng() % t;
            bool reverse = (rng() & 1) != 0;
            tri[0] = g.indices[3 * e];
            tri[1] = g.indices[3 * e + (reverse ? 2 : 1)];
            tri[2] = g.indices[3 * e + (reverse ? 1 : 2)];
        } else {
            uint32_t base = rng() % vertexCount;
            for (int k = 0; k < 3; ++k)
                tri[k] = uint16_t((base + rng() % 24) % vertexCount);
        }
        g.indices.insert(g.indices.end(), tri, tri + 3);
    }
    ColSourceModel m;
    m.boneIndex = -1;
    m.geometries.push_back(g);
    return std::vector<ColSourceModel>(1, m);
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

bool sameResult(const ColModel& x, const ColModel& y)
{
    if (x.faces.size() != y.faces.size() || x.vertices.size() != y.vertices.size() ||
        x.faceGroups.size() != y.faceGroups.size() || x.flags != y.flags)
        return false;
    for (size_t i = 0; i < x.faces.size(); ++i)
        if (std::memcmp(&x.faces[i], &y.faces[i], sizeof(ColFace)) != 0)
            return false;
    for (size_t i = 0; i < x.vertices.size(); ++i)
        if (std::memcmp(&x.vertices[i], &y.vertices[i], sizeof(ColVertex)) != 0)
            return false;
    return std::memcmp(x.boundsMin, y.boundsMin, 12) == 0 && std::memcmp(x.boundsMax, y.boundsMax, 12) == 0;
}

// Prints one table of timings with the given settings; without the straightforward method when fastOnly.
void runTable(const Settings& settings, bool fastOnly)
{
    const uint32_t sizes[][2] = {{1024, 2048}, {2048, 4096}, {4096, 8192}, {8192, 16384}, {16384, 32768}, {32767, 65535}};
    if (fastOnly)
        std::printf("%9s %9s %11s %12s\n", "vertices", "faces", "kept faces", "fast (ms)");
    else
        std::printf("%9s %9s %11s %12s %14s %10s %6s\n", "vertices", "faces", "kept faces", "fast (ms)",
                    "straight (ms)", "ratio", "same");
    for (const auto& size : sizes) {
        std::vector<ColSourceModel> source = randomSource(size[0], size[1], 12345u + size[0]);
        ColModel built;
        clearColModel(&built);
        if (!buildCollisionMesh(source, nullptr, 0, settings, ColMaterialRules(), &built)) {
            std::printf("build failed\n");
            return;
        }

        // The fast method: best of several runs; the straightforward one: a single run.
        double fastBest = 1e30;
        ColModel fast;
        for (int run = 0; run < 5; ++run) {
            fast = built;
            auto t0 = std::chrono::steady_clock::now();
            optimizeCollisionMesh(&fast, settings);
            auto t1 = std::chrono::steady_clock::now();
            if (seconds(t0, t1) < fastBest)
                fastBest = seconds(t0, t1);
        }
        if (fastOnly) {
            std::printf("%9u %9u %11u %12.3f\n", size[0], size[1], unsigned(fast.faces.size()), fastBest * 1e3);
            continue;
        }
        ColModel reference = built;
        auto t0 = std::chrono::steady_clock::now();
        optimizeCollisionMeshReference(&reference, settings);
        auto t1 = std::chrono::steady_clock::now();
        double straight = seconds(t0, t1);

        std::printf("%9u %9u %11u %12.3f %14.1f %10.1f %6s\n", size[0], size[1], unsigned(fast.faces.size()),
                    fastBest * 1e3,
                    straight * 1e3, straight / fastBest, sameResult(fast, reference) ? "yes" : "NO");
        std::fflush(stdout);
    }
}

// A sheet of w x h vertices in one piece (two triangles per cell), a saddle 0.5 units per cell.
ColSourceGeometry sheet(uint32_t w, uint32_t h)
{
    ColSourceGeometry g;
    g.shaderHash = 0;
    g.hasPrimaryTexture = false;
    g.vertexCount = w * h;
    g.hasPositions = true;
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            const float di = float(i) - float(w / 2), dj = float(j) - float(h / 2);
            g.positions.insert(g.positions.end(), {di * 0.5f, dj * 0.5f, (di * di - dj * dj) / 1000.0f});
        }
    for (uint32_t j = 0; j + 1 < h; ++j)
        for (uint32_t i = 0; i + 1 < w; ++i) {
            const uint16_t a = uint16_t(j * w + i), b = uint16_t(a + 1), c = uint16_t(a + w), d = uint16_t(c + 1);
            g.indices.insert(g.indices.end(), {a, b, c, b, d, c});
        }
    return g;
}

// count separate quads of half a unit on a grid of unit cells, in one geometry.
ColSourceGeometry quads(uint32_t count, uint32_t firstCell)
{
    ColSourceGeometry g;
    g.shaderHash = 0;
    g.hasPrimaryTexture = false;
    g.vertexCount = 4 * count;
    g.hasPositions = true;
    for (uint32_t q = 0; q < count; ++q) {
        const uint32_t cell = firstCell + q;
        const float x = float(cell % 100) - 50.0f, y = float(cell / 100) - 50.0f;
        g.positions.insert(g.positions.end(), {x, y, 0, x + 0.5f, y, 0, x + 0.5f, y + 0.5f, 0, x, y + 0.5f, 0});
        const uint16_t base = uint16_t(4 * q);
        g.indices.insert(g.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                           uint16_t(base + 3)});
    }
    return g;
}

// Times makeCollisionModel with bFitLargeCollision on shapes over the limits: build, fit and face groups.
void runFitTable()
{
    Settings settings = defaultSettings();
    settings.bFitLargeCollision = true;
    ColMaterialRules rules;
    struct Shape {
        const char* name;
        std::vector<ColSourceModel> models;
    };
    std::vector<Shape> shapes;
    ColSourceModel one;
    one.boneIndex = -1;
    one.geometries = {sheet(200, 200)};
    shapes.push_back({"sheet 200 x 200, one piece", {one}});
    one.geometries = {quads(5000, 0), quads(5000, 5000)};
    shapes.push_back({"10 000 separate quads", {one}});
    shapes.push_back({"random walk, 65535 vertices", randomSource(65535, 131070, 7)});
    std::vector<ColSourceModel> four;
    for (uint32_t k = 0; k < 4; ++k) {
        std::vector<ColSourceModel> part = randomSource(65535, 131070, 100 + k);
        four.insert(four.end(), part.begin(), part.end());
    }
    shapes.push_back({"random walk, 4 x 65535 vertices", four});
    std::printf("%-34s %9s %9s %9s %9s %10s\n", "shape", "vertices", "faces", "kept v.", "kept f.", "time (ms)");
    for (const Shape& shape : shapes) {
        uint64_t vertices = 0, faces = 0;
        for (const ColSourceModel& m : shape.models)
            for (const ColSourceGeometry& g : m.geometries) {
                vertices += g.vertexCount;
                faces += g.indices.size() / 3;
            }
        double best = 1e30;
        ColModel model;
        clearColModel(&model);
        DiscardMessages quiet;
        for (int run = 0; run < 3; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            makeCollisionModel("bench", shape.models, nullptr, 0, false, nullptr, nullptr, settings, rules, &model,
                               quiet);
            auto t1 = std::chrono::steady_clock::now();
            if (seconds(t0, t1) < best)
                best = seconds(t0, t1);
        }
        std::printf("%-34s %9u %9u %9u %9u %10.1f\n", shape.name, unsigned(vertices), unsigned(faces),
                    unsigned(model.vertices.size()), unsigned(model.faces.size()), best * 1e3);
        std::fflush(stdout);
        releaseColModel(&model);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // --fast-only skips the straightforward method, whose quadratic time dominates a full run.
    const bool fastOnly = argc > 1 && std::strcmp(argv[1], "--fast-only") == 0;
    // Default settings: face groups on and the face count cut to 32767, as in a default run. Both methods
    // share the steps after welding (bounds, limit, face groups), so that time is in both columns.
    Settings settings = defaultSettings();
    std::printf("Welding, duplicate removal and face groups (default settings):\n");
    runTable(settings, fastOnly);
    settings.bGenerateCollisionAABBTree = false;
    settings.bSkipLargeCol = false;
    std::printf("\nWelding and duplicate removal only (no face groups, no 32767 cut):\n");
    runTable(settings, fastOnly);
    std::printf("\nFitting over the limits (bFitLargeCollision; build, welding, simplification, face groups):\n");
    runFitTable();
    return 0;
}
