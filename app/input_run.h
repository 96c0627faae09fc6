#pragma once
// Runs the conversion of one input, the same code on every thread count: the lines before it, opening and
// validating it, then its steps in order. Each step is admitted by the input's budget, made, and its list handed
// on; with helpers, the steps after it whose bounds fit what the budget has left (counting the steps not yet made
// at their bounds) and kAheadBytes are made together, one per idle worker, so no admission differs from making the
// steps one by one and no refusal can waste work.
#include "app/converters.h"
#include "app/output_files.h"
#include "common/parallel_parts.h"

#include <cstdint>

// What the runner of one input needs from whoever runs it.
class StepHost {
public:
    virtual ~StepHost() = default;
    // Idle workers for steps made together and for the parts of a computation; null when there are none.
    virtual PartLender* helpers() = 0;
    // Waits until bytes more memory may be held for steps being made, then holds them; release hands them back.
    virtual void hold(uint64_t bytes) = 0;
    virtual void release(uint64_t bytes) = 0;
    // Takes the input's next list of events; the lists come in their order.
    virtual void ready(ConversionEvents&& list) = 0;
};

// Steps made together hold at most this many bytes by their memory bounds (a single step may hold more), and are
// at most kAheadSteps.
constexpr uint64_t kAheadBytes = uint64_t(32) << 20;
constexpr size_t kAheadSteps = 64;

// Converts one input, handing its lists to host in order. A failed allocation outside the making of any one step
// ends the input with the out-of-memory warning for input.output (or the input when it names none).
void runInput(const InputJob& input, const ConversionSetup& setup, TemporaryFiles& files, StepHost& host);
