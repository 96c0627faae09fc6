/*
 * Puts a conversion's events into effect. carryOut walks them in order, carryOutEvent picks the
 * action by type, and writeOutput hands an output's bytes to replaceFile and reports a failed
 * replacement.
 */
#include "app/output.h"

#include "common/log.h"
#include "platform/replace_file.h"

namespace {

// Reports a failed write of output the way its kind does, once, naming the target.
void reportFailure(const ConversionEvent& output, ReplaceOutcome outcome)
{
    const char* target = output.text.c_str();
    // Only the RenderWare kind tells a failed write from the other failures; the two other kinds
    // have one message each.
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

} // namespace

bool writeOutput(const ConversionEvent& output)
{
    // Bytes whose production failed part way are not a file: the previous one stays.
    if (!output.complete)
        return false;
    ReplaceOutcome outcome =
        replaceFile(output.text, output.bytes.data(), output.bytes.size(), output.kind == OutputKind::Text);
    if (outcome == ReplaceOutcome::Replaced)
        return true;
    reportFailure(output, outcome);
    return false;
}

bool carryOutEvent(const ConversionEvent& e)
{
    switch (e.type) {
    case ConversionEvent::Type::Message:
        releaseMessage(e.text);
        break;
    case ConversionEvent::Type::Error:
        releaseError(e.text);
        break;
    case ConversionEvent::Type::Output:
        // The write stands first so that it is attempted in either case. A failed output with
        // decidesResult unset gives false || true, so it counts as success.
        return writeOutput(e) || !e.decidesResult;
    }
    return true;
}

bool carryOut(const ConversionEvents& events)
{
    // The result can only turn from true to false, and the loop goes on after a failure, so later
    // events are still released.
    bool result = events.succeeded();
    for (const ConversionEvent& e : events.events())
        if (!carryOutEvent(e))
            result = false;
    return result;
}
