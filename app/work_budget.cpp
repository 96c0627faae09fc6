/*
 * Keeps one input's output account: admit() adds a step's bound, made() later swaps it for the
 * real size, and left() derives the free bytes.
 */
#include "app/work_budget.h"

#include <cinttypes>

uint64_t outputBudgetLimit(uint64_t totalSize, uint64_t inflatedBytes)
{
    // With 100 of 4096 bytes filled, the limit is 64 * 100 + 1048576 = 1054976.
    uint64_t data = inflatedBytes < totalSize ? inflatedBytes : totalSize;
    return 64 * data + (uint64_t(1) << 20);
}

OutputBudget::OutputBudget(const RscFile& file, const char* inputPath)
    : limit_(outputBudgetLimit(file.totalSize(), file.inflatedBytes())), inputPath_(inputPath)
{
}

uint64_t OutputBudget::left() const
{
    // Every output made was admitted with its bound (or made without an admission, charged at its size alone).
    const uint64_t used = madeBytes_ + (admitted_ > madeBounds_ ? admitted_ - madeBounds_ : 0);
    // Outputs made without admission can push used past the limit; the unsigned difference would
    // then wrap.
    return used < limit_ ? limit_ - used : 0;
}

void OutputBudget::made(const ConversionEvents& list)
{
    madeBytes_ += list.outputBytes();
    madeBounds_ += list.outputBounds();
}

bool OutputBudget::admit(uint64_t bound, MessageSink& sink)
{
    if (stopped_)
        return false;
    // Comparing with left() avoids a sum that a huge bound could overflow.
    if (bound <= left()) {
        admitted_ += bound;
        return true;
    }
    // Stays set, so even a later step small enough to fit is refused.
    stopped_ = true;
    sendMessage(sink,
                "  WARNING: \"%s\" was stopped: its outputs would pass the budget of %" PRIu64
                " bytes (64 times its data plus 1 MiB); the outputs before stand.",
                inputPath_.c_str(), limit_);
    return false;
}
