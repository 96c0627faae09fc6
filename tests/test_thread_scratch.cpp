// Per-thread scratch objects: one per thread, kept from call to call, value-initialised for every new thread, and
// never destroyed when a thread ends.
#include "common/thread_scratch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Counter {
    int calls;
    std::vector<int> seen;
};

// Counts the calls on the calling thread; returns the thread's object.
Counter* countCall()
{
    Counter& c = threadScratch<Counter>();
    c.seen.push_back(++c.calls);
    return &c;
}

TEST(ThreadScratch, OnePerThreadKeptFromCallToCall)
{
    Counter* first = countCall();
    Counter* second = countCall();
    EXPECT_EQ(first, second);
    EXPECT_GE(second->calls, 2);

    // Threads that run one after the other, so that a new thread could be handed an ended one's memory: each gets
    // an object of its own, fresh on its first call, and the ended threads' objects stay valid.
    std::vector<Counter*> objects;
    for (int t = 0; t < 4; ++t)
        std::thread([&objects] {
            Counter* c = countCall();
            EXPECT_EQ(c->calls, 1);
            EXPECT_EQ(countCall(), c);
            objects.push_back(c);
        }).join();
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_NE(objects[i], first);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(objects[i], objects[j]);
        EXPECT_EQ(objects[i]->seen, (std::vector<int>{1, 2}));
    }
}

} // namespace
