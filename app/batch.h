#pragma once
// The parallel batch: the files of one format pass are converted by worker threads while the calling thread
// carries out each file's events strictly in walk order, so everything printed, logged, shown and written is
// what converting the files one after the other gives.
#include "app/conversion_events.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Workers for the iThreads setting on a machine of cores cores (0 when the count is unknown): 0 means one per
// core, at most 16 (1 when unknown); a negative value means 1; N > 0 means min(N, 64).
unsigned workerCount(int32_t threads, unsigned cores);

// What converting one file produced: the event lists of its steps, carried out in order.
using FileResult = std::vector<ConversionEvents>;

// Carries out every list of a file's result in order.
void releaseFileResult(const FileResult& result);

// One step of the batch in walk order: a line of the driver's own, or a file to convert.
struct PassEntry {
    bool isFile;
    std::string text;  // the message text, or the file's path
    unsigned pass = 0; // a file's format pass, for the conversion to tell its converter
};

// Converts the file of an entry.
using FileConversion = std::function<FileResult(const PassEntry& entry)>;

// Blocks of the files in flight stay below this total; a file whose blocks reach it is converted alone.
constexpr uint64_t kBlocksInFlightLimit = uint64_t(2) << 30;

// No limit on the worker threads a Batch starts.
constexpr unsigned kNoWorkerStartLimit = ~0u;

class WorkerPool;

// A pool of worker threads converting files, held for the whole batch.
class Batch {
public:
    // Starts the workers; a thread the system cannot start ends the starting, and so, in test builds, does
    // reaching startLimit, as if the next thread could not be started.
    explicit Batch(unsigned workers, unsigned startLimit = kNoWorkerStartLimit);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Converts the files of entries with convert on the workers, at most 2 x workers files in flight (counting
    // those waiting for release) and their blocks below kBlocksInFlightLimit. On the calling thread it releases
    // the entries in order: each line as a captured message; each file's events as its conversion makes them
    // (the worker relays them), then what its result holds, followed by afterFile(). Entries of several passes may be given at once: a pass's files are converted while those of
    // the pass before are still released, and nothing of a pass is released before the pass before it ends.
    // Returns when every entry is released. Needs at least one started worker.
    void run(const std::vector<PassEntry>& entries, const FileConversion& convert,
             const std::function<void()>& afterFile);

    // The worker threads that could be started (at most the workers asked for).
    unsigned startedWorkers() const;

private:
    unsigned workers_;
    std::unique_ptr<WorkerPool> pool_;
};
