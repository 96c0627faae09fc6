#pragma once
// The output budget of one input: all its outputs together may hold at most 64 x B + 1 MiB bytes, where B is the
// smaller of its blocks' size and the bytes its stream filled. A converter asks the budget with an output's upper
// bound before it builds the output; once refused, the rest of the input is skipped. An admitted output is charged
// its bound until it is added to the input's events, then its real size.
#include "app/conversion_events.h"
#include "resource/rsc_file.h"

#include <cstdint>
#include <string>

class OutputBudget {
public:
    OutputBudget(const RscFile& file, const char* inputPath);

    // The most bytes the input's outputs may hold together.
    uint64_t limit() const { return limit_; }

    // True, charging bound, when it fits beside what is charged: the outputs already in events at their size and
    // the outputs admitted but not yet added at their bound. The first refusal warns once; it and every later call
    // return false.
    bool admit(const ConversionEvents& events, uint64_t bound);

    // Bytes still free beside what is charged.
    uint64_t left(const ConversionEvents& events) const;

    bool stopped() const { return stopped_; }

private:
    uint64_t limit_;
    std::string inputPath_;
    uint64_t admitted_ = 0; // the bounds of every output admitted so far
    bool stopped_ = false;

    // The outputs added to events at their size, plus those admitted and not yet added at their bound.
    uint64_t charged(const ConversionEvents& events) const;
};

// The limit for blocks of totalSize bytes of which inflatedBytes were filled.
uint64_t outputBudgetLimit(uint64_t totalSize, uint64_t inflatedBytes);
