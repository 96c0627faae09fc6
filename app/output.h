#pragma once
// Carries out the events of a conversion in their order, on the releasing thread: messages to the console and log,
// errors to the writer's error output, outputs renamed from their temporary files over their targets. The caps on
// one input's warnings and errors are applied here, where its lists meet in walk order.
#include "app/conversion_events.h"

#include <string>

class BatchReportRecorder;

// What one input has shown so far, towards its caps (kWarningsShownPerInput, kErrorsShownPerInput).
class InputCap {
public:
    // True when event may be shown: always for outputs and plain messages; for warnings and errors while the cap
    // has room (counting it), otherwise it is counted as left out.
    bool admit(const ConversionEvent& event);

    // Counts what a list left out itself.
    void countLeftOut(const ConversionEvents& events);

    // The lines closing the input: how many warnings, then how many errors, were left out (none when none were).
    // file names the input.
    ConversionEvents closingLines(const std::string& file);

private:
    uint32_t warningsShown_ = 0, errorsShown_ = 0;
    uint64_t warningsLeftOut_ = 0, errorsLeftOut_ = 0;
};

// Releases one event within cap. An output whose temporary file was written is renamed over its target; one that
// could not be written or renamed gets its kind's message (within the cap too) and its file is removed; an
// incomplete one says nothing. A failed output leaves the previous file of its name as it was. A report recorder,
// when given, is told each message and error shown and each output with whether it was put in place.
void carryOutEvent(const ConversionEvent& event, InputCap& cap, BatchReportRecorder* report = nullptr);

// Releases every event of a list in order within cap, then counts what the list left out.
void carryOut(const ConversionEvents& events, InputCap& cap, BatchReportRecorder* report = nullptr);

// Releases every event of a list that is already within its caps (convertAlone's), with no cap of its own.
void carryOut(const ConversionEvents& events);
