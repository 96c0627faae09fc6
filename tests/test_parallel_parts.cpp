// Parts of one conversion shared with helper threads: every part runs once whoever runs it, the caller never waits
// for a part no helper has started, and a part's exception reaches the caller after every part has ended.
#include "common/parallel_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Lends helper threads that work on each offered job until it is withdrawn.
class TestLender : public PartLender {
public:
    explicit TestLender(int helpers)
    {
        for (int i = 0; i < helpers; ++i)
            threads_.emplace_back([this] { help(); });
    }
    ~TestLender() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    void offer(PartsJob* job) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
        }
        changed_.notify_all();
    }
    void withdraw(PartsJob*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = nullptr;
    }

private:
    void help()
    {
        for (;;) {
            PartsJob* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || (job_ && job_->hasUnclaimed()); });
                if (stopping_)
                    return;
                job = job_;
                job->enter();
            }
            job->work();
            job->leave();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    PartsJob* job_ = nullptr;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Runs 200 parts that each record their index; returns how many of them ran on threads other than the caller
// (a helper may take them all while the caller waits to be scheduled). With awaitHelper, the caller's parts wait
// until another thread has run a part (once up to five seconds).
size_t runCountedParts(PartLender* lender, std::vector<int>* runs, bool awaitHelper)
{
    runs->assign(200, 0);
    std::mutex mutex;
    std::condition_variable helped;
    size_t helpedParts = 0;
    const std::thread::id caller = std::this_thread::get_id();
    runParts(lender, runs->size(), [&](size_t i) {
        ++(*runs)[i];
        std::unique_lock<std::mutex> lock(mutex);
        if (std::this_thread::get_id() != caller) {
            ++helpedParts;
            helped.notify_all();
        } else if (awaitHelper && !helped.wait_for(lock, std::chrono::seconds(5), [&] { return helpedParts > 0; })) {
            awaitHelper = false; // no helper came: the caller runs the rest
        }
    });
    return helpedParts;
}

TEST(ParallelParts, EveryPartRunsOnceWithOrWithoutHelpers)
{
    std::vector<int> runs;
    EXPECT_EQ(runCountedParts(nullptr, &runs, false), 0u); // no lender: all on the caller
    EXPECT_EQ(runs, std::vector<int>(200, 1));

    TestLender lender(3);
    EXPECT_GT(runCountedParts(&lender, &runs, true), 0u);
    EXPECT_EQ(runs, std::vector<int>(200, 1));
}

TEST(ParallelParts, CallerRunsWhatNoHelperTakes)
{
    // A lender whose helpers never come: the caller runs every part itself and does not wait.
    class AbsentLender : public PartLender {
    public:
        void offer(PartsJob*) override { ++offers; }
        void withdraw(PartsJob*) override {}
        int offers = 0;
    } absent;
    std::vector<int> runs;
    EXPECT_EQ(runCountedParts(&absent, &runs, false), 0u);
    EXPECT_EQ(runs, std::vector<int>(200, 1));
    EXPECT_EQ(absent.offers, 1);
}

TEST(ParallelParts, FirstExceptionReachesTheCallerAfterEveryPart)
{
    TestLender lender(3);
    std::atomic<int> ended{0};
    EXPECT_THROW(runParts(&lender, 64,
                          [&](size_t i) {
                              std::this_thread::sleep_for(std::chrono::microseconds(100));
                              ++ended;
                              if (i == 5)
                                  throw std::runtime_error("part 5");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 64);
}

} // namespace
