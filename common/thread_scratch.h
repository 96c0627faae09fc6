#pragma once
// Scratch objects kept by each thread and reused from one call to the next, so that their memory is allocated once
// per thread rather than per call. The objects stay until the process ends: a thread-local object with a destructor
// is not used, because the Windows threads library can run such a destructor on memory it has already freed when
// the thread ends.
#include <memory>

// The type-erased owner of one thread's scratch object.
struct ThreadScratchHolder {
    virtual ~ThreadScratchHolder() = default;
};

// Keeps holder, and with it its scratch object, until the process ends.
void keepThreadScratch(std::unique_ptr<ThreadScratchHolder> holder);

// The calling thread's scratch object of type T, value-initialised on the thread's first call.
template <typename T>
T& threadScratch()
{
    struct Holder : ThreadScratchHolder {
        T value{};
    };
    thread_local T* mine = nullptr;
    if (!mine) {
        std::unique_ptr<Holder> holder(new Holder());
        mine = &holder->value;
        keepThreadScratch(std::move(holder));
    }
    return *mine;
}
