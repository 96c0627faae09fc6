#pragma once
// Steps every per-format converter shares: opening the input, refusing it, and adding writer outputs.
#include "app/conversion_events.h"
#include "resource/rsc_file.h"
#include "rwstream/binstream.h"

#include <new>
#include <string>
#include <vector>

// Loads the resource at path into *file; false, after the warning that it holds no resource data, when it has no
// root record.
bool openResource(const char* path, RscFile* file);

// Warns that the whole input was skipped for reason (a refusal of the reading layer or of a validate step).
void warnSkipped(const char* path, const std::string& reason);

// Adds the output that writer(BinStream*) produces. A failed allocation of its bytes refuses the output: nothing
// is added and false returned; when it decides the result, the conversion fails.
template <typename Writer>
bool addWriterOutput(ConversionEvents* events, const std::string& path, bool decidesResult, Writer writer)
{
    std::vector<uint8_t> bytes;
    bool outOfMemory = false;
    bool complete = writeToBytes(writer, &bytes, &outOfMemory);
    if (outOfMemory) {
        if (decidesResult)
            events->setSucceeded(false);
        return false;
    }
    events->addOutput(path, OutputKind::RenderWare, std::move(bytes), complete, decidesResult);
    return true;
}

// Runs produce(); a failed allocation inside it refuses what it was producing (false; events added before the
// failure stay).
template <typename Produce>
bool produceOrRefuse(Produce produce)
{
    try {
        produce();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
