#pragma once
// Randomly damaged resources of every input format, from a fixed seed: the same series on every run,
// shared by the damaged-input tests and the tool that writes a damaged tree for build comparisons.
#include "tests/builder/rsc_builder.h"

#include <random>

enum class DamagedFormat { TextureDictionary,
                           Drawable,
                           DrawableDictionary,
                           Fragment };

// The undamaged resource of a format: every record kind that format's converter reads.
RscBuilder undamagedResource(DamagedFormat format);

// Flips a few random bytes of the system block (records and pointers) or the graphics block (vertices, indices).
void damageResource(RscBuilder& b, std::mt19937& rng);

// Round 0 is the undamaged resource; each later round damages a fresh copy of it with the next draws of one
// generator seeded with kDamageSeed.
class DamagedSeries {
public:
    static constexpr unsigned kDamageSeed = 12345;

    explicit DamagedSeries(DamagedFormat format) : format_(format), rng_(kDamageSeed) {}
    RscBuilder next();

private:
    DamagedFormat format_;
    std::mt19937 rng_;
    int round_ = 0;
};
