#include "app/scheduler.h"

#include "app/batch_report.h"
#include "app/input_run.h"
#include "app/output.h"
#include "common/log.h"
#include "common/parallel_parts.h"
#include "resource/rsc_file.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

unsigned workerCount(int32_t threads, unsigned cores)
{
    if (threads < 0)
        return 1;
    if (threads == 0)
        return cores == 0 ? 1 : std::min(cores, 16u);
    return unsigned(std::min(threads, int32_t(64)));
}

uint64_t inFlightMemoryLimit(uint64_t usable)
{
    const uint64_t most = uint64_t(2) << 30;
    return usable == 0 ? most : std::min(most, usable / 2);
}

namespace {

// One input of the run: converted by a worker, released by the calling thread. Its lists reach pending as the
// runner makes them; done is set once the runner has returned.
struct InputSlot {
    const PassFile* file = nullptr;
    size_t order = 0; // the input's place among the files of the run
    std::deque<ConversionEvents> pending;
    bool done = false;
};

// Releases each list of one input at once, on the thread that makes it (one worker).
class ReleaseInPlace : public StepHost {
public:
    ReleaseInPlace(InputCap* cap, BatchReportRecorder* report) : cap_(cap), report_(report) {}
    PartLender* helpers() override { return nullptr; }
    void hold(uint64_t) override {}
    void release(uint64_t) override {}
    void ready(ConversionEvents&& list) override { carryOut(list, *cap_, report_); }

private:
    InputCap* cap_;
    BatchReportRecorder* report_;
};

// Carries out one input's closing lines, past its caps.
void releaseClosingLines(InputCap& cap, const std::string& file, BatchReportRecorder* report)
{
    InputCap uncapped;
    carryOut(cap.closingLines(file), uncapped, report);
}

// Tells the report recorder, when there is one, that the release of an input begins.
void beginReportedInput(BatchReportRecorder* report, const PassFile& file)
{
    if (report)
        report->beginInput(file.path, unsigned(file.format));
}

} // namespace

// Worker threads taking the inputs of a run in walk order. A worker with no input to take helps with the parts
// the runners offer (common/parallel_parts.h), those of the earliest input first, and so does the releasing
// thread while it waits for the input whose turn it is. Memory is granted by one gate: an input's blocks when it
// is taken (in walk order), a group of steps' bounds before it is made; what does not fit waits, and the earliest
// input in flight may go on alone when nothing else is being made.
class WorkerPool {
public:
    WorkerPool(unsigned workers, uint64_t memoryLimit, unsigned startLimit) : limit_(memoryLimit)
    {
        try {
            threads_.reserve(workers);
            for (unsigned i = 0; i < workers; ++i) {
                if (i >= startLimit)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                threads_.emplace_back([this] { work(); });
            }
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    unsigned threadCount() const { return unsigned(threads_.size()); }

    // Converts and releases the entries (see Scheduler::run).
    void run(const std::vector<PassEntry>& entries, const ConversionSetup& setup,
             const std::function<void()>& afterFile, BatchReportRecorder* report)
    {
        std::deque<InputSlot> slots;
        for (const PassEntry& e : entries)
            if (const PassFile* file = std::get_if<PassFile>(&e)) {
                InputSlot slot;
                slot.file = file;
                slot.order = slots.size();
                slots.push_back(std::move(slot));
            }
        TemporaryFiles files;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_ = &slots;
            setup_ = &setup;
            files_ = &files;
            nextInput_ = 0;
            nextGrant_ = 0;
        }
        changed_.notify_all();
        size_t released = 0;
        for (const PassEntry& e : entries) {
            if (const PassMessage* line = std::get_if<PassMessage>(&e)) {
                releaseMessage(line->text);
                continue;
            }
            InputSlot& slot = slots[released++];
            beginReportedInput(report, *slot.file);
            InputCap cap;
            std::deque<ConversionEvents> lists;
            for (bool ended = false; !ended;) {
                ended = takeReady(slot, &lists);
                for (const ConversionEvents& list : lists)
                    carryOut(list, cap, report);
                lists.clear();
            }
            releaseClosingLines(cap, slot.file->path, report);
            afterFile();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        slots_ = nullptr;
    }

    // Runs the parts on the workers and the calling thread, outside any run.
    void shareParts(size_t count, const std::function<void(size_t)>& part)
    {
        PartsJob job(count, &part);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            offered_.push_back({&job, 0});
        }
        changed_.notify_all();
        job.work();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            offered_.erase(std::find_if(offered_.begin(), offered_.end(), [&](const Offer& o) { return o.job == &job; }));
        }
        job.finish();
    }

private:
    struct Offer {
        PartsJob* job;
        size_t order; // of the input whose runner offered it
    };

    // The runner's view of the pool for one input: its helpers, its memory and where its lists go.
    class SlotHost : public StepHost, public PartLender {
    public:
        SlotHost(WorkerPool* pool, InputSlot* slot) : pool_(pool), slot_(slot) {}

        PartLender* helpers() override { return this; }
        void hold(uint64_t bytes) override { pool_->holdStepMemory(slot_->order, bytes); }
        void release(uint64_t bytes) override { pool_->releaseMemory(bytes, true); }
        void ready(ConversionEvents&& list) override
        {
            {
                std::lock_guard<std::mutex> lock(pool_->mutex_);
                slot_->pending.push_back(std::move(list));
            }
            pool_->releasing_.notify_one();
        }

        void offer(PartsJob* job) override
        {
            {
                std::lock_guard<std::mutex> lock(pool_->mutex_);
                pool_->offered_.push_back({job, slot_->order});
            }
            pool_->changed_.notify_all();
            pool_->releasing_.notify_one();
        }
        void withdraw(PartsJob* job) override
        {
            std::lock_guard<std::mutex> lock(pool_->mutex_);
            std::vector<Offer>& offered = pool_->offered_;
            offered.erase(std::find_if(offered.begin(), offered.end(), [job](const Offer& o) { return o.job == job; }));
        }

    private:
        WorkerPool* pool_;
        InputSlot* slot_;
    };

    // The offered job with parts left to claim of the earliest input, or null; with only set, of that input alone.
    PartsJob* jobToHelp(size_t only = SIZE_MAX) const
    {
        const Offer* best = nullptr;
        for (const Offer& o : offered_)
            if ((only == SIZE_MAX || o.order == only) && o.job->hasUnclaimed() && (!best || o.order < best->order))
                best = &o;
        return best ? best->job : nullptr;
    }

    // Waits until slot has lists to release or its runner has returned, and moves its lists to *ready; helps with
    // the slot's own parts meanwhile. True when the runner has returned: then *ready holds the last of them.
    bool takeReady(InputSlot& slot, std::deque<ConversionEvents>* ready)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            PartsJob* help = nullptr;
            releasing_.wait(lock, [&] {
                return slot.done || !slot.pending.empty() || (help = jobToHelp(slot.order)) != nullptr;
            });
            if (!help)
                break;
            help->enter();
            lock.unlock();
            help->work();
            help->leave();
            lock.lock();
        }
        ready->swap(slot.pending);
        return slot.done;
    }

    // The earliest input being converted, or SIZE_MAX; called under the lock.
    size_t headInput() const { return converting_.empty() ? SIZE_MAX : *converting_.begin(); }

    // Holds an input's blocks once every input before it has its own and they fit, or nothing else is held.
    void holdBlocks(std::unique_lock<std::mutex>& lock, size_t order, uint64_t blocks)
    {
        changed_.wait(lock, [&] {
            return nextGrant_ == order && !headWaiting_ && (held_ == 0 || held_ + blocks <= limit_);
        });
        held_ += blocks;
        ++nextGrant_;
        converting_.insert(order);
        changed_.notify_all();
    }

    // Holds the memory of a group of steps of input order once it fits, or, for the earliest input, once no other
    // steps are being made. While the earliest input waits, nothing else is granted, so it cannot starve.
    void holdStepMemory(size_t order, uint64_t bytes)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            const bool head = headInput() == order;
            if (held_ + bytes <= limit_)
                return head || !headWaiting_;
            if (head && stepsHeld_ == 0)
                return true;
            if (head)
                headWaiting_ = true;
            return false;
        });
        if (headWaiting_ && headInput() == order) {
            headWaiting_ = false;
            changed_.notify_all();
        }
        held_ += bytes;
        stepsHeld_ += bytes;
    }

    void releaseMemory(uint64_t bytes, bool step)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ -= bytes;
            if (step)
                stepsHeld_ -= bytes;
        }
        changed_.notify_all();
    }

    // Converts one input on this worker: its blocks held from its start to its end.
    void convert(InputSlot& slot, std::unique_lock<std::mutex>& lock)
    {
        const ConversionSetup& setup = *setup_;
        TemporaryFiles& files = *files_;
        lock.unlock();
        const uint64_t blocks = resourceBlockBytes(slot.file->path.c_str());
        lock.lock();
        holdBlocks(lock, slot.order, blocks);
        lock.unlock();
        {
            SlotHost host(this, &slot);
            const InputJob input = inputJob(slot.file->format, slot.file->path, setup);
            runInput(input, setup, files, host);
        }
        lock.lock();
        held_ -= blocks;
        converting_.erase(slot.order);
        slot.done = true;
        changed_.notify_all();
        releasing_.notify_one();
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            PartsJob* help = nullptr;
            // Parts come first: they belong to inputs already in flight.
            changed_.wait(lock, [&] {
                return (help = jobToHelp()) != nullptr || stopping_ || (slots_ && nextInput_ < slots_->size());
            });
            if (help) {
                // Entered under the lock, so the job cannot be withdrawn and end before this helper leaves.
                help->enter();
                lock.unlock();
                help->work();
                help->leave();
                lock.lock();
                continue;
            }
            if (stopping_)
                return;
            InputSlot& slot = (*slots_)[nextInput_++];
            convert(slot, lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;   // inputs, offers and memory changed: waited on by the workers
    std::condition_variable releasing_; // lists or offers of an input: waited on by the releasing thread
    std::deque<InputSlot>* slots_ = nullptr;
    const ConversionSetup* setup_ = nullptr;
    TemporaryFiles* files_ = nullptr;
    size_t nextInput_ = 0; // the next input a worker takes
    size_t nextGrant_ = 0; // the next input whose blocks may be held
    std::set<size_t> converting_;
    std::vector<Offer> offered_;
    const uint64_t limit_;
    uint64_t held_ = 0;      // blocks of the inputs being converted plus the memory of the steps being made
    uint64_t stepsHeld_ = 0; // the memory of the steps being made
    bool headWaiting_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

Scheduler::Scheduler(unsigned workers, uint64_t memoryLimit, unsigned startLimit)
{
    if (workers > 1)
        pool_.reset(new WorkerPool(workers, memoryLimit, startLimit));
}

Scheduler::~Scheduler() = default;

unsigned Scheduler::startedWorkers() const
{
    return pool_ ? pool_->threadCount() : 1;
}

void Scheduler::runParts(size_t count, const std::function<void(size_t)>& part)
{
    if (pool_ && pool_->threadCount() > 0) {
        pool_->shareParts(count, part);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        part(i);
}

void Scheduler::run(const std::vector<PassEntry>& entries, const ConversionSetup& setup,
                    const std::function<void()>& afterFile, BatchReportRecorder* report)
{
    if (pool_ && pool_->threadCount() > 0) {
        pool_->run(entries, setup, afterFile, report);
        return;
    }
    TemporaryFiles files;
    for (const PassEntry& e : entries) {
        if (const PassMessage* line = std::get_if<PassMessage>(&e)) {
            releaseMessage(line->text);
            continue;
        }
        const PassFile& file = std::get<PassFile>(e);
        beginReportedInput(report, file);
        InputCap cap;
        {
            ReleaseInPlace host(&cap, report);
            const InputJob input = inputJob(file.format, file.path, setup);
            runInput(input, setup, files, host);
        }
        releaseClosingLines(cap, file.path, report);
        afterFile();
    }
}
