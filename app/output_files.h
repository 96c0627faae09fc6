#pragma once
// Outputs written by the thread that makes them: each goes to a temporary file of its own in its target's folder,
// streamed as it is produced, so its bytes never wait in memory. The releasing thread later renames the file over
// the target, in walk order (app/output.h). Temporary names are "~vl<n>.tmp" with n in base 36, unique among the
// outputs of a run; no output is ever named so, and a file of that name that is already there is never touched.
#include "app/conversion_events.h"
#include "rwstream/binstream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Hands out the temporary names of one run; shared by every thread writing outputs.
class TemporaryFiles {
public:
    // The next temporary name in the folder of target.
    std::string nextName(const std::string& target);

private:
    std::atomic<uint64_t> next_{0};
};

// Writes the output at target: produce(StreamSink*) streams its bytes into the sink and returns false when producing
// them failed part way. The event says how it went: Written (the temporary file holds every byte), CannotCreate
// or WriteFailed (the bytes were still produced and counted, for the same messages and sizes), or Incomplete (no
// file is left). A failed allocation inside produce removes the temporary file and is rethrown.
ConversionEvent writeOutputFile(TemporaryFiles& files, const std::string& target, OutputKind kind, uint64_t bound,
                                const std::function<bool(StreamSink*)>& produce);

// writeOutputFile of bytes already in memory.
ConversionEvent writeOutputBytes(TemporaryFiles& files, const std::string& target, OutputKind kind, uint64_t bound,
                                 const std::vector<uint8_t>& bytes);
