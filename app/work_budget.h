#pragma once
// The output budget of one input: all its outputs together may hold at most 64 x B + 1 MiB bytes, where B is the
// smaller of its blocks' size and the bytes its stream filled. Each step is admitted with its outputs' upper bound
// before it is made; once refused, the rest of the input is skipped. An admitted output is charged its bound until
// it has been made, then its real size.
#include "app/conversion_events.h"
#include "resource/rsc_file.h"

#include <cstdint>
#include <string>

class OutputBudget {
public:
    OutputBudget(const RscFile& file, const char* inputPath);

    // The most bytes the input's outputs may hold together.
    uint64_t limit() const { return limit_; }

    // True, charging bound, when it fits beside what is charged: the outputs made at their size and the outputs
    // admitted but not yet made at their bound. The first refusal sends its warning to sink once; it and every
    // later call return false.
    bool admit(uint64_t bound, MessageSink& sink);

    // Bytes still free beside what is charged.
    uint64_t left() const;

    // Charges the outputs of a made step's list at their size instead of their bound.
    void made(const ConversionEvents& list);

    bool stopped() const { return stopped_; }

private:
    uint64_t limit_;
    std::string inputPath_;
    uint64_t admitted_ = 0;   // the bounds of every step admitted so far
    uint64_t madeBytes_ = 0;  // the sizes of every output made so far
    uint64_t madeBounds_ = 0; // and their bounds
    bool stopped_ = false;
};

// The limit for blocks of totalSize bytes of which inflatedBytes were filled.
uint64_t outputBudgetLimit(uint64_t totalSize, uint64_t inflatedBytes);
