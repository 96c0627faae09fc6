#pragma once
// Carries out the events of a conversion in their order: messages to the console and log, errors to the
// writer's error output, outputs to their files.
#include "app/conversion_events.h"

class BatchReportRecorder;

// Releases one event: a message, an error or an output. An output replaces its file with its bytes as its kind
// says; one that cannot be written whole gets the kind's message, and one whose bytes are incomplete is not
// written. A failed output leaves the previous file of its name as it was. A report recorder, when given, is
// told the event and whether an output was written.
void carryOutEvent(const ConversionEvent& event, BatchReportRecorder* report = nullptr);

// Releases every event in order.
void carryOut(const ConversionEvents& events, BatchReportRecorder* report = nullptr);
