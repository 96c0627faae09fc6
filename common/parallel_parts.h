#pragma once
// Work inside one conversion that idle threads may share. A caller splits a computation into parts that touch
// nothing but their own results and hands them to runParts with the lender it was given; the batch lends its idle
// workers to the parts, and without a lender (one thread, argument mode) the caller runs them all in order. The
// results are the same either way, so a caller assembles them in part order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

// One call of runParts: its parts are claimed one by one by the caller and by helpers.
class PartsJob {
public:
    PartsJob(size_t count, const std::function<void(size_t)>* part) : count_(count), part_(part) {}

    // Runs unclaimed parts until none is left. Called by the caller and by each helper that entered.
    void work();

    // A helper announces itself before its work() and leaves after it, so the job outlives every helper.
    void enter();
    void leave();

    // True while parts are left to claim.
    bool hasUnclaimed() const { return next_.load(std::memory_order_relaxed) < count_; }

    // Waits until every part has ended and every helper has left; rethrows the first exception of a part.
    void finish();

private:
    const size_t count_;
    const std::function<void(size_t)>* part_;
    std::atomic<size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t ended_ = 0;
    unsigned helpers_ = 0;
    std::exception_ptr error_;
};

// Lends helper threads to the jobs offered to it; passed down to the code that splits its work.
class PartLender {
public:
    virtual ~PartLender() = default;
    // Makes job's parts available to helpers; withdraw is called before the job ends, after which no helper
    // enters it.
    virtual void offer(PartsJob* job) = 0;
    virtual void withdraw(PartsJob* job) = 0;
};

// Runs part(i) once for every i in [0, count), shared with the helpers of lender when it is not null; returns when
// all have ended, rethrowing the first exception a part threw. Without a lender the parts run in order on the
// caller and an exception ends the run at once.
void runParts(PartLender* lender, size_t count, const std::function<void(size_t)>& part);
