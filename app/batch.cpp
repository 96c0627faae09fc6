#include "app/batch.h"

#include "app/output.h"
#include "resource/rsc_file.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

unsigned workerCount(int32_t threads, unsigned cores)
{
    if (threads < 0)
        return 1;
    if (threads == 0)
        return cores == 0 ? 1 : std::min(cores, 16u);
    return unsigned(std::min(threads, int32_t(64)));
}

void releaseFileResult(const FileResult& result)
{
    for (const ConversionEvents& events : result)
        carryOut(events);
}

namespace {

// One file of a pass: converted by a worker, then released by the pass's thread.
struct FileSlot {
    const PassEntry* entry;
    uint64_t blocks = 0;
    bool measured = false; // blocks read from the header
    bool done = false;
    FileResult result;
};

} // namespace

// Worker threads taking files from a queue; each finished slot is marked done under the pool's lock.
class WorkerPool {
public:
    explicit WorkerPool(unsigned workers)
    {
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    }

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

    void submit(FileSlot* slot, const FileConversion* convert)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({slot, convert});
        }
        queued_.notify_one();
    }

    void waitFor(const FileSlot& slot)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&slot] { return slot.done; });
    }

private:
    struct Job {
        FileSlot* slot;
        const FileConversion* convert;
    };

    void work()
    {
        for (;;) {
            Job job{};
            {
                std::unique_lock<std::mutex> lock(mutex_);
                queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                job = queue_.front();
                queue_.pop_front();
            }
            FileResult result = (*job.convert)(*job.slot->entry);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job.slot->result = std::move(result);
                job.slot->done = true;
            }
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

Batch::Batch(unsigned workers) : workers_(std::max(workers, 1u)), pool_(new WorkerPool(workers_)) {}

Batch::~Batch() = default;

void Batch::run(const std::vector<PassEntry>& entries, const FileConversion& convert,
                const std::function<void()>& afterFile)
{
    std::deque<FileSlot> slots;
    for (const PassEntry& e : entries)
        if (e.isFile)
            slots.push_back(FileSlot{&e, 0, false, false, {}});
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
                slot.blocks = resourceBlockBytes(slot.entry->text.c_str());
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
        if (!e.isFile) {
            releaseMessage(e.text);
            continue;
        }
        dispatch();
        FileSlot& slot = slots[released];
        pool_->waitFor(slot);
        releaseFileResult(slot.result);
        slot.result.clear();
        slot.result.shrink_to_fit();
        blocksInFlight -= slot.blocks;
        aloneInFlight = false;
        ++released;
        afterFile();
    }
}
