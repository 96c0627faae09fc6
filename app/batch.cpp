#include "app/batch.h"

#include "app/batch_report.h"
#include "app/output.h"
#include "common/parallel_parts.h"
#include "resource/rsc_file.h"

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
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

void releaseFileResult(const FileResult& result, BatchReportRecorder* report)
{
    for (const ConversionEvents& events : result)
        carryOut(events, report);
}

namespace {

// One file of the batch: converted by a worker, then released by the calling thread. Its events reach pending as
// the conversion makes them; done is set when the conversion has ended and everything it made has been handed over.
struct FileSlot {
    const PassFile* file;
    size_t order = 0; // the file's place among the files of the run
    uint64_t blocks = 0;
    bool measured = false; // blocks read from the header
    bool done = false;
    std::vector<ConversionEvent> pending;
    FileResult result;
};

} // namespace

// Worker threads taking files from a queue; each finished slot is marked done under the pool's lock. A worker
// with no file to take helps with the parts that conversions offer (common/parallel_parts.h), those of the
// earliest file first, and so does the releasing thread while it waits for the file whose turn it is: that file
// is the one the files behind it wait for.
class WorkerPool {
public:
    // Starts up to workers threads, fewer when the system can start no more (or startLimit is reached).
    WorkerPool(unsigned workers, unsigned startLimit)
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

    unsigned threadCount() const { return unsigned(threads_.size()); }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Makes a job's parts available to the workers, as those of the file of the given order.
    void offer(PartsJob* job, size_t order)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            offered_.push_back({job, order});
        }
        queued_.notify_all();
        finished_.notify_one();
    }

    // Takes an offered job back; no worker enters it after this.
    void withdraw(PartsJob* job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        offered_.erase(std::find_if(offered_.begin(), offered_.end(), [job](const Offer& o) { return o.job == job; }));
    }

    void submit(FileSlot* slot, const FileConversion* convert)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({slot, convert});
        }
        queued_.notify_one();
    }

    // Waits until slot has events to release or its conversion has ended, and moves its events to ready; helps
    // with the slot's own parts meanwhile. True when the conversion has ended: then ready holds the last of them.
    bool takeReady(FileSlot& slot, std::vector<ConversionEvent>* ready)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            PartsJob* help = nullptr;
            finished_.wait(lock, [&] {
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

private:
    struct Job {
        FileSlot* slot;
        const FileConversion* convert;
    };

    struct Offer {
        PartsJob* job;
        size_t order; // of the file whose conversion offered it
    };

    // Offers the parts of one worker's conversion as those of its file.
    class SlotLender : public PartLender {
    public:
        SlotLender(WorkerPool* pool, const FileSlot* slot) : pool_(pool), slot_(slot) {}
        void offer(PartsJob* job) override { pool_->offer(job, slot_->order); }
        void withdraw(PartsJob* job) override { pool_->withdraw(job); }

    private:
        WorkerPool* pool_;
        const FileSlot* slot_;
    };

    // Hands each event of a worker's conversion to its slot at once, for the releasing thread to carry out.
    class SlotRelay : public EventRelay {
    public:
        SlotRelay(WorkerPool* pool, FileSlot* slot) : pool_(pool), slot_(slot) {}
        void relay(ConversionEvent event) override
        {
            {
                std::lock_guard<std::mutex> lock(pool_->mutex_);
                slot_->pending.push_back(std::move(event));
            }
            pool_->finished_.notify_one();
        }

    private:
        WorkerPool* pool_;
        FileSlot* slot_;
    };

    // The offered job with parts left to claim of the earliest file, or null; with only set, of that file alone.
    PartsJob* jobToHelp(size_t only = SIZE_MAX) const
    {
        const Offer* best = nullptr;
        for (const Offer& o : offered_)
            if ((only == SIZE_MAX || o.order == only) && o.job->hasUnclaimed() && (!best || o.order < best->order))
                best = &o;
        return best ? best->job : nullptr;
    }

    void work()
    {
        for (;;) {
            Job job{};
            PartsJob* help = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Parts come first: they belong to files already in flight.
                queued_.wait(lock, [&] { return (help = jobToHelp()) != nullptr || stopping_ || !queue_.empty(); });
                if (help) {
                    // Entered under the lock, so the job cannot be withdrawn and end before this helper leaves.
                    help->enter();
                } else {
                    if (queue_.empty())
                        return;
                    job = queue_.front();
                    queue_.pop_front();
                }
            }
            if (help) {
                help->work();
                help->leave();
                continue;
            }
            SlotRelay relay(this, job.slot);
            SlotLender lender(this, job.slot);
            FileResult result;
            {
                ScopedEventRelay relaying(&relay);
                ScopedPartLender lending(&lender);
                result = (*job.convert)(*job.slot->file);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job.slot->result = std::move(result);
                job.slot->done = true;
            }
            finished_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_; // waited on by the releasing thread alone
    std::deque<Job> queue_;
    std::vector<Offer> offered_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

Batch::Batch(unsigned workers, unsigned startLimit)
    : workers_(std::max(workers, 1u)), pool_(new WorkerPool(workers_, startLimit))
{
}

unsigned Batch::startedWorkers() const
{
    return pool_->threadCount();
}

Batch::~Batch() = default;

void Batch::runParts(size_t count, const std::function<void(size_t)>& part)
{
    PartsJob job(count, &part);
    pool_->offer(&job, 0);
    job.work();
    pool_->withdraw(&job);
    job.finish();
}

void Batch::run(const std::vector<PassEntry>& entries, const FileConversion& convert,
                const std::function<void()>& afterFile, BatchReportRecorder* report)
{
    std::deque<FileSlot> slots;
    for (const PassEntry& e : entries)
        if (const PassFile* file = std::get_if<PassFile>(&e))
            slots.push_back(FileSlot{file, slots.size(), 0, false, false, {}, {}});
    const size_t maxInFlight = size_t(2) * workers_;
    size_t dispatched = 0, released = 0;
    uint64_t blocksInFlight = 0;
    bool aloneInFlight = false;
    // Hands the next files to the workers while the limits allow; a file at or above the block limit waits
    // until nothing else is in flight and then holds the workers' inputs to itself.
    auto dispatch = [&] {
        while (dispatched < slots.size() && !aloneInFlight && dispatched - released < maxInFlight) {
            FileSlot& slot = slots[dispatched];
            if (!slot.measured) {
                slot.blocks = resourceBlockBytes(slot.file->path.c_str());
                slot.measured = true;
            }
            bool alone = slot.blocks >= kBlocksInFlightLimit;
            bool idle = dispatched == released;
            if (!idle && (alone || blocksInFlight + slot.blocks >= kBlocksInFlightLimit))
                break;
            aloneInFlight = alone;
            blocksInFlight += slot.blocks;
            pool_->submit(&slot, &convert);
            ++dispatched;
        }
    };
    for (const PassEntry& e : entries) {
        if (const PassMessage* line = std::get_if<PassMessage>(&e)) {
            releaseMessage(line->text);
            continue;
        }
        dispatch();
        // The file's events are carried out as they come, while it is still being converted.
        FileSlot& slot = slots[released];
        // Batch report: this file's record starts here.
        if (report)
            report->beginInput(slot.file->path, slot.file->pass);
        std::vector<ConversionEvent> ready;
        bool ended = false;
        while (!ended) {
            ended = pool_->takeReady(slot, &ready);
            for (const ConversionEvent& event : ready)
                carryOutEvent(event, report);
            ready.clear();
        }
        releaseFileResult(slot.result, report);
        FileResult().swap(slot.result);
        blocksInFlight -= slot.blocks;
        aloneInFlight = false;
        ++released;
        afterFile();
    }
}
