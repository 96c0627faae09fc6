#include "app/output.h"

#include "app/batch_report.h"
#include "common/log.h"
#include "platform/replace_file.h"

namespace {

// Reports a failed write of output the way its kind does, once, naming the target.
void reportFailure(const ConversionEvent& output, ReplaceOutcome outcome)
{
    const char* target = output.text.c_str();
    switch (output.kind) {
    case OutputKind::RenderWare:
        if (outcome == ReplaceOutcome::WriteFailed)
            reportError("Write error on stream");
        else
            reportError("Error opening the file %s", target);
        break;
    case OutputKind::Collision:
        writeMessage("  WARNING: Cannot create the collision file %s.", target);
        break;
    case OutputKind::Text:
        writeMessage("  WARNING: Cannot write %s; it was left as it was.", target);
        break;
    }
}

// Replaces one output file with its bytes as its kind says, or reports why it could not; true when it was written.
bool writeOutput(const ConversionEvent& output)
{
    // Bytes whose production failed part way are not a file: the previous one stays.
    if (!output.complete)
        return false;
    ReplaceOutcome outcome =
        replaceFile(output.text, output.bytes.data(), output.bytes.size(), output.kind == OutputKind::Text);
    if (outcome != ReplaceOutcome::Replaced)
        reportFailure(output, outcome);
    return outcome == ReplaceOutcome::Replaced;
}

} // namespace

void carryOutEvent(const ConversionEvent& e, BatchReportRecorder* report)
{
    bool written = false;
    switch (e.type) {
    case ConversionEvent::Type::Message:
        releaseMessage(e.text);
        break;
    case ConversionEvent::Type::Error:
        releaseError(e.text);
        break;
    case ConversionEvent::Type::Output:
        written = writeOutput(e);
        break;
    }
    // Batch report: the event as released.
    if (report)
        report->event(e, written);
}

void carryOut(const ConversionEvents& events, BatchReportRecorder* report)
{
    for (const ConversionEvent& e : events.events())
        carryOutEvent(e, report);
}
