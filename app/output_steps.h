#pragma once
// The outputs of one validated input as an ordered list of steps. Each step says what the input's budget must
// admit before it is made, how much memory making it takes, and how to make it; making a step fills an event list
// of its own and writes its outputs to temporary files. Steps are handed out in order, one at a time, after the
// step before them has been admitted, so planning messages keep their place; the scheduler decides which thread
// makes each step and when, and carries the lists out in walk order.
#include "app/conversion_events.h"
#include "app/output_files.h"
#include "common/parallel_parts.h"

#include <cstdint>
#include <functional>
#include <string>

// What a step is made with, passed down explicitly.
struct StepContext {
    ConversionEvents* events; // takes the step's messages, errors and outputs
    TemporaryFiles* files;    // names the outputs' temporary files
    PartLender* helpers;      // idle workers for the parts of one computation; null: none
};

struct OutputStep {
    std::string output;                           // named by the out-of-memory warning when making the step fails for memory
    bool admits = false;                          // the budget must admit `admission` bytes first; a refusal stops the input
    uint64_t admission = 0;                       // bytes the budget admits before the step
    uint64_t memory = 0;                          // bytes making the step may hold: the bounds of what it builds
    bool afterEarlier = false;                    // made only once every earlier step has been made, as it uses their results
    std::function<void(const StepContext&)> make; // makes the step; null for a step of messages alone
};

// The steps of one input, produced in order.
class InputSteps {
public:
    virtual ~InputSteps() = default;
    // Fills *step with the next step, sending what planning it says to lead; false when no step is left. Called
    // on one thread at a time, each call after the step before has been admitted.
    virtual bool next(OutputStep* step, ConversionEvents& lead) = 0;
};
