#pragma once
// The parallel batch: the entries of a walk (the driver's lines and the files of all four format passes) are
// given at once; worker threads convert the files while the calling thread carries out the lines and each file's
// events strictly in walk order, so everything printed, logged, shown and written is what converting the files
// one after the other gives.
#include "app/conversion_events.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// Workers for the iThreads setting on a machine of cores cores (0 when the count is unknown): 0 means one per
// core, at most 16 (1 when unknown); a negative value means 1; N > 0 means min(N, 64).
unsigned workerCount(int32_t threads, unsigned cores);

class BatchReportRecorder;

// What converting one file produced: the event lists of its steps, carried out in order.
using FileResult = std::vector<ConversionEvents>;

// Carries out every list of a file's result in order, telling the report recorder when one is given.
void releaseFileResult(const FileResult& result, BatchReportRecorder* report = nullptr);

// A line of the driver's own, released in its place among the files.
struct PassMessage {
    std::string text;
};

// A file to convert.
struct PassFile {
    std::string path;
    unsigned pass = 0; // its format pass, for the conversion to tell its converter
};

// One entry of the batch in walk order.
using PassEntry = std::variant<PassMessage, PassFile>;

// Converts one file.
using FileConversion = std::function<FileResult(const PassFile& file)>;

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
    // (the worker relays them), then what its result holds, followed by afterFile(). Files of a later pass are
    // converted while those of the pass before are still released; nothing is released out of walk order.
    // Returns when every entry is released. Needs at least one started worker. A report recorder, when given, is
    // told each file as its release begins and each of its events.
    void run(const std::vector<PassEntry>& entries, const FileConversion& convert,
             const std::function<void()>& afterFile, BatchReportRecorder* report = nullptr);

    // Runs part(i) for every i in [0, count) on the workers and the calling thread; returns when all have ended,
    // rethrowing the first exception of a part. For work after run, such as the report's pictures.
    void runParts(size_t count, const std::function<void(size_t)>& part);

    // The worker threads that could be started (at most the workers asked for).
    unsigned startedWorkers() const;

private:
    unsigned workers_;
    std::unique_ptr<WorkerPool> pool_;
};
