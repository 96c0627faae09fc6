#include "app/input_run.h"

#include "app/convert_common.h"
#include "app/work_budget.h"
#include "resource/rsc_file.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// A step admitted and not yet made, with its list: what planning it said first.
struct PendingStep {
    OutputStep step;
    ConversionEvents events;
};

// The steps of one input being admitted and made, in order.
class StepRun {
public:
    StepRun(const RscFile& file, const InputJob& input, TemporaryFiles& files, StepHost& host)
        : budget_(file, input.path.c_str()), files_(files), host_(host), helpers_(host.helpers())
    {
    }

    // Admits and makes every step steps hands out.
    void run(InputSteps& steps)
    {
        PendingStep next;
        bool haveNext = false;
        for (;;) {
            if (!haveNext) {
                next = PendingStep();
                if (!steps.next(&next.step, next.events))
                    break;
                haveNext = true;
            }
            if (!joinsGroup(next.step)) {
                makeGroup();
                continue;
            }
            haveNext = false;
            if (next.step.admits && !budget_.admit(next.step.admission, next.events)) {
                next.step.make = nullptr;
                group_.push_back(std::move(next));
                break;
            }
            groupMemory_ += next.step.memory;
            group_.push_back(std::move(next));
            if (!helpers_)
                makeGroup();
        }
        makeGroup();
    }

    // Makes the steps admitted so far and hands on their lists; then list, if it holds anything.
    void finish(ConversionEvents&& list)
    {
        makeGroup();
        if (!list.events().empty())
            host_.ready(std::move(list));
    }

private:
    // True when step may be made together with the steps admitted before it.
    bool joinsGroup(const OutputStep& step) const
    {
        if (group_.empty())
            return true;
        return group_.size() < kAheadSteps && !step.afterEarlier && groupMemory_ + step.memory <= kAheadBytes &&
               (!step.admits || step.admission <= budget_.left());
    }

    void makeStep(PendingStep& p)
    {
        if (p.step.make) {
            StepContext context{&p.events, &files_, helpers_};
            try {
                p.step.make(context);
            } catch (const std::bad_alloc&) {
                warnOutOfMemory(p.events, p.step.output);
            }
        }
        p.step.make = nullptr; // what it captured is released at once
    }

    void makeGroup()
    {
        if (group_.empty())
            return;
        host_.hold(groupMemory_);
        if (group_.size() == 1)
            makeStep(group_[0]);
        else
            runParts(helpers_, group_.size(), [&](size_t i) { makeStep(group_[i]); });
        host_.release(groupMemory_);
        for (PendingStep& p : group_) {
            budget_.made(p.events);
            host_.ready(std::move(p.events));
        }
        group_.clear();
        groupMemory_ = 0;
    }

    OutputBudget budget_;
    TemporaryFiles& files_;
    StepHost& host_;
    PartLender* helpers_;
    std::vector<PendingStep> group_;
    uint64_t groupMemory_ = 0;
};

} // namespace

void runInput(const InputJob& input, const ConversionSetup& setup, TemporaryFiles& files, StepHost& host)
{
    const char* path = input.path.c_str();
    const bool namesInput = input.output.empty();
    const std::string& failing = namesInput ? input.path : input.output;
    ConversionEvents first = input.lead;
    RscFile opened;
    const RscFile* file = input.loaded;
    std::unique_ptr<InputSteps> steps;
    try {
        if (input.firstLine)
            sendMessage(first, "%s", input.firstLine);
        if (file ? checkRootRecord(*file, path, first) : openResource(path, &opened, setup.load, first)) {
            if (!file)
                file = &opened;
            steps = validateInput(input, *file, setup, first);
        }
    } catch (const std::bad_alloc&) {
        steps.reset();
        warnOutOfMemory(first, failing, namesInput);
    }
    host.ready(std::move(first));
    if (!steps)
        return;
    StepRun run(*file, input, files, host);
    ConversionEvents last;
    try {
        run.run(*steps);
    } catch (const std::bad_alloc&) {
        warnOutOfMemory(last, failing, namesInput);
    }
    run.finish(std::move(last));
}
