#pragma once
// Steps every per-format converter shares: opening the input, refusing it, and adding the outputs of a model.
#include "app/conversion_events.h"
#include "app/converters.h"
#include "collision/collision_source.h"
#include "common/vecmath.h"
#include "resource/rsc_pointer.h"
#include "rwstream/binstream.h"
#include "rwstream/clump.h"
#include "settings/col_rules.h"
#include "settings/settings.h"
#include "texconv/texture_dictionary.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

// Loads the resource at path into *file as load says. False, after a warning, when it gives no root record: the
// loader's reason (not a regular file, a read error, blocks too large) or that it holds no resource data. A
// damaged stream is warned about and converted.
bool openResource(const char* path, RscFile* file, const LoadOptions& load);

// False, after the warning that it holds no resource data, when file has no root record.
bool checkRootRecord(const RscFile& file, const char* path);

// Warns that the whole input was skipped for reason (a refusal of the reading layer or of a validate step).
void warnSkipped(const char* path, const std::string& reason);

// Writes "  WARNING: "<path>" could not be built: out of memory; nothing written." for an output, or for a whole
// input (isInput) the warning that it could not be converted further; a failed allocation of the text itself is
// ignored.
void warnOutOfMemory(const std::string& path, bool isInput = false);

// Runs build(), which builds and adds the output at path. A failed allocation inside it refuses that output with
// the out-of-memory warning; false then (events added before the failure stay). With a fault given, the fault
// naming path fails the building before it starts.
template <typename Build>
bool buildOutput(const std::string& path, const OutputFault* fault, Build build)
{
    try {
        if (fault && fault->hits(path))
            throw std::bad_alloc();
        build();
        return true;
    } catch (const std::bad_alloc&) {
    }
    warnOutOfMemory(path);
    return false;
}

// Adds the output that writer(BinStream*) produces within bound bytes. A failed allocation of its bytes throws
// std::bad_alloc, for the buildOutput around it to refuse the output.
template <typename Writer>
void addWriterOutput(ConversionEvents* events, const std::string& path, uint64_t bound, Writer writer)
{
    std::vector<uint8_t> bytes;
    bool outOfMemory = false;
    bool complete = writeToBytes(writer, &bytes, &outOfMemory);
    if (outOfMemory)
        throw std::bad_alloc();
    events->addOutput(path, OutputKind::RenderWare, std::move(bytes), complete, bound);
}

// The add... functions below run inside the buildOutput of the output they add.

// Adds the clump as the .dff at path, made within bound bytes.
void addClumpOutput(ConversionEvents* events, const std::string& path, const DffClump& clump, uint64_t bound);

// Makes the collision model of the model at modelPath (see makeCollisionModel) and adds it as the COL3 file beside
// the model, also when it is empty, made within bound bytes.
void addCollisionOutput(ConversionEvents* events, const std::string& modelPath, const char* modelName,
                        const std::vector<ColSourceModel>& models, const Matrix4* boneMatrices, uint32_t boneCount,
                        bool fragmentPath, const float boxMin[3], const float boxMax[3], const Settings& settings,
                        const ColMaterialRules& rules, uint64_t bound);

// Builds the validated embedded texture dictionary and adds it as the model's .internal.txd.
void addInternalTextures(ConversionEvents* events, const RscFile& file, const TexturePlan& textures,
                         const std::string& modelPath, const Settings& settings);

// Runs produce(); a failed allocation inside it refuses what it was producing (false; events added before the
// failure stay). Says nothing: where a failure drops an output, buildOutput names it.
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

// A step of a conversion made ahead of its turn, on a helper of the batch (common/parallel_parts.h): the step runs
// against a list of its own, which takes its messages, errors and outputs; replayed at the step's turn, the list
// gives exactly the events that running the step there would have given. A step must act on nothing but the events
// it is given.
class StepMadeAhead {
public:
    // Runs step(&events) with the calling thread's messages going to this step's list; an exception is kept.
    template <typename Step>
    void make(Step step)
    {
        ScopedEventRelay unrelayed(nullptr);
        ScopedLogCapture capture(&events_);
        try {
            step(&events_);
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    // True when the step threw.
    bool failed() const { return error_ != nullptr; }

    // Adds the step's events to *events in order, then rethrows the step's exception, if any.
    void replayInto(ConversionEvents* events)
    {
        events->appendFrom(std::move(events_));
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    ConversionEvents events_;
    std::exception_ptr error_;
};

// How one input reaches its converter: read from path, or already in memory (loaded is not null).
struct ConversionInput {
    const char* path;      // the input's name in messages, and the file read when loaded is null
    const RscFile* loaded; // the resource itself, or null to load it from path
    LoadOptions load;      // how path is read
    const char* firstLine; // a message written before the input is opened, or null
    const char* output;    // named when memory fails outside the building of any one output; null: the input
    OutputFault fault;     // test builds: the output made to fail
    uint32_t warningsBefore = 0; // warnings the input's driver lines showed, counted towards its cap
};

// The events of one conversion: under the events' capture, writes the first line, opens the input (see
// openResource and checkRootRecord) and runs convert(&events, file) on it. A failed allocation that no output's
// buildOutput caught ends the conversion with the out-of-memory warning for input.output (or the input). Last
// come the lines closing what the caps left out.
template <typename Convert>
ConversionEvents convertInput(const ConversionInput& input, Convert convert)
{
    ConversionEvents events;
    events.countShownWarnings(input.warningsBefore);
    ScopedLogCapture capture(&events);
    bool produced = produceOrRefuse([&] {
        if (input.firstLine)
            writeMessage("%s", input.firstLine);
        RscFile opened;
        const RscFile* file = input.loaded;
        if (file ? checkRootRecord(*file, input.path) : openResource(input.path, &opened, input.load))
            convert(&events, file ? *file : opened);
    });
    if (!produced)
        warnOutOfMemory(input.output ? input.output : input.path, input.output == nullptr);
    events.closeLeftOut(input.path);
    return events;
}
