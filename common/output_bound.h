#pragma once
// What an output's upper bound counts per visited record: the validate step of every output sums these over what
// its conversion will visit, before anything is built, and the output budget of the input compares the sum.
#include <cstdint>

constexpr uint64_t kBoundPerVertex = 96;   // every vertex stream an output can hold
constexpr uint64_t kBoundPerIndex = 16;    // an index with its share of triangle, mesh and breakable data
constexpr uint64_t kBoundPerTexture = 256; // a texture's header beside its pixel bytes
constexpr uint64_t kBoundPerRecord = 4096; // any other record (model, geometry, shader, bone, light, frame)
