#pragma once
// The one scheduler of a run. The entries of the walk (the driver's lines and the files of all four format passes)
// are given at once. Worker threads convert the files, each input's steps admitted and made in order by its runner
// (app/input_run.h), and every output written to its temporary file by the thread that made it; idle workers take
// the next input or help with the parts and steps of the inputs in flight, the earliest first. The calling thread
// carries out the lines and each input's lists strictly in walk order, putting the outputs in place, so everything
// printed, logged, shown and written is what converting the files one after the other gives. With one worker the
// calling thread runs each input in place, through the same runner, releasing each list as it is made.
#include "app/converters.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// Workers for the iThreads setting on a machine of cores cores (0 when the count is unknown): 0 means one per
// core, at most 16 (1 when unknown); a negative value means 1; N > 0 means min(N, 64).
unsigned workerCount(int32_t threads, unsigned cores);

// The memory the inputs in flight may hold together, their blocks plus the memory bounds of the steps being
// made, for a process that can use usable bytes (0: unknown): the smaller of 2 GiB and half of usable.
uint64_t inFlightMemoryLimit(uint64_t usable);

// A line of the driver's own, released in its place among the files.
struct PassMessage {
    std::string text;
};

// A file to convert, in the format of its pass.
struct PassFile {
    std::string path;
    InputFormat format = InputFormat::Ytd;
};

// One entry of the run in walk order.
using PassEntry = std::variant<PassMessage, PassFile>;

// No limit on the worker threads a Scheduler starts.
constexpr unsigned kNoWorkerStartLimit = ~0u;

class BatchReportRecorder;
class WorkerPool;

class Scheduler {
public:
    // Starts workers threads when workers > 1 (none for one worker); a thread the system cannot start ends the
    // starting, and so, in test builds, does reaching startLimit, as if the next thread could not be started.
    // The inputs in flight hold at most memoryLimit bytes, except that the earliest of them may always go on alone.
    Scheduler(unsigned workers, uint64_t memoryLimit, unsigned startLimit = kNoWorkerStartLimit);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The threads converting: the worker threads that could be started, or 1 for the calling thread alone.
    unsigned startedWorkers() const;

    // Converts the files of entries under setup and releases every entry in walk order on the calling thread:
    // each line as a message; each file's lists as they are made, then its closing lines, followed by
    // afterFile(). A report recorder, when given, is told each file as its release begins and what it shows and
    // puts in place. Returns when every entry is released.
    void run(const std::vector<PassEntry>& entries, const ConversionSetup& setup,
             const std::function<void()>& afterFile, BatchReportRecorder* report = nullptr);

    // Runs part(i) for every i in [0, count) on the workers and the calling thread (on the calling thread alone
    // with one worker); returns when all have ended, rethrowing the first exception of a part. For work after
    // run, such as the report's pictures.
    void runParts(size_t count, const std::function<void(size_t)>& part);

private:
    std::unique_ptr<WorkerPool> pool_; // null for one worker
};
