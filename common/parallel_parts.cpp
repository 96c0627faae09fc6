/*
 * Shares numbered parts between the calling thread and helpers through one atomic counter, while a
 * mutex guards the completion counts and the first error.
 */
#include "common/parallel_parts.h"

void PartsJob::work()
{
    for (;;) {
        // The counter may pass count_: three parts and two threads leave it at 5.
        const size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_)
            return;
        std::exception_ptr error;
        try {
            (*part_)(i);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (error && !error_)
            error_ = error;
        // A part that threw counts as ended too, or finish would wait forever.
        if (++ended_ == count_)
            changed_.notify_all();
    }
}

void PartsJob::enter()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++helpers_;
}

void PartsJob::leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (--helpers_ == 0)
        changed_.notify_all();
}

void PartsJob::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The helper count matters because job lives on the stack of runParts.
    changed_.wait(lock, [this] { return ended_ == count_ && helpers_ == 0; });
    if (error_)
        std::rethrow_exception(error_);
}

void runParts(PartLender* lender, size_t count, const std::function<void(size_t)>& part)
{
    if (!lender || count < 2) {
        for (size_t i = 0; i < count; ++i)
            part(i);
        return;
    }
    PartsJob job(count, &part);
    lender->offer(&job);
    job.work();
    lender->withdraw(&job);
    job.finish();
}
