#include "app/work_budget.h"

#include "common/log.h"

#include <cinttypes>

uint64_t outputBudgetLimit(uint64_t totalSize, uint64_t inflatedBytes)
{
    uint64_t data = inflatedBytes < totalSize ? inflatedBytes : totalSize;
    return 64 * data + (uint64_t(1) << 20);
}

OutputBudget::OutputBudget(const RscFile& file, const char* inputPath)
    : limit_(outputBudgetLimit(file.totalSize(), file.inflatedBytes())), inputPath_(inputPath)
{
}

uint64_t OutputBudget::charged(const ConversionEvents& events) const
{
    // Every output added was admitted with its bound, so the bounds added are part of those admitted.
    const uint64_t added = events.outputBounds();
    return events.outputBytes() + (admitted_ > added ? admitted_ - added : 0);
}

uint64_t OutputBudget::left(const ConversionEvents& events) const
{
    const uint64_t used = charged(events);
    return used < limit_ ? limit_ - used : 0;
}

bool OutputBudget::admit(const ConversionEvents& events, uint64_t bound)
{
    if (stopped_)
        return false;
    if (bound <= left(events)) {
        admitted_ += bound;
        return true;
    }
    stopped_ = true;
    writeMessage("  WARNING: \"%s\" was stopped: its outputs would pass the budget of %" PRIu64
                 " bytes (64 times its data plus 1 MiB); the outputs before stand.",
                 inputPath_.c_str(), limit_);
    return false;
}
