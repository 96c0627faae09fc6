#include "common/thread_scratch.h"

#include <mutex>
#include <vector>

namespace {

// Every thread's scratch objects, freed when the process ends (after every worker thread has been joined).
struct ScratchStore {
    std::mutex mutex;
    std::vector<std::unique_ptr<ThreadScratchHolder>> holders;
};

ScratchStore& store()
{
    static ScratchStore s;
    return s;
}

} // namespace

void keepThreadScratch(std::unique_ptr<ThreadScratchHolder> holder)
{
    ScratchStore& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.holders.push_back(std::move(holder));
}
