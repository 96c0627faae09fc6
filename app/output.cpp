#include "app/output.h"

#include "app/batch_report.h"
#include "app/output_files.h"
#include "common/log.h"
#include "platform/replace_file.h"

#include <cstdio>

namespace {

// The message of a failed write of output as its kind gives it, naming the target.
ConversionEvent failureOf(const ConversionEvent& output, bool writeFailed)
{
    ConversionEvents said;
    const char* target = output.text.c_str();
    switch (output.kind) {
    case OutputKind::RenderWare:
        if (writeFailed)
            sendError(said, "Write error on stream");
        else
            sendError(said, "Error opening the file %s", target);
        break;
    case OutputKind::Collision:
        sendMessage(said, "  WARNING: Cannot create the collision file %s.", target);
        break;
    case OutputKind::Text:
        sendMessage(said, "  WARNING: Cannot write %s; it was left as it was.", target);
        break;
    }
    return said.events().front();
}

// Releases a message or an error within cap (null: no cap), telling report (when not null) what was shown.
void releaseText(const ConversionEvent& e, InputCap* cap, BatchReportRecorder* report = nullptr)
{
    if (cap && !cap->admit(e))
        return;
    if (report)
        report->event(e, false);
    if (e.type == ConversionEvent::Type::Error)
        releaseError(e.text);
    else
        releaseMessage(e.text);
}

// Puts one output in place, or says why it could not be; true when it is in place.
bool placeOutput(const ConversionEvent& output, InputCap* cap, BatchReportRecorder* report = nullptr)
{
    switch (output.outcome) {
    case WriteOutcome::Incomplete:
        return false; // bytes whose production failed part way are not a file: the previous one stays
    case WriteOutcome::CannotCreate:
        releaseText(failureOf(output, false), cap, report);
        return false;
    case WriteOutcome::WriteFailed:
        releaseText(failureOf(output, true), cap, report);
        return false;
    case WriteOutcome::Written:
        break;
    }
    if (!renameOver(output.temporary, output.text)) {
        std::remove(output.temporary.c_str());
        releaseText(failureOf(output, false), cap, report);
        return false;
    }
    return true;
}

} // namespace

bool InputCap::admit(const ConversionEvent& event)
{
    if (event.type == ConversionEvent::Type::Message && isWarningText(event.text)) {
        if (warningsShown_ >= kWarningsShownPerInput) {
            ++warningsLeftOut_;
            return false;
        }
        ++warningsShown_;
    } else if (event.type == ConversionEvent::Type::Error) {
        if (errorsShown_ >= kErrorsShownPerInput) {
            ++errorsLeftOut_;
            return false;
        }
        ++errorsShown_;
    }
    return true;
}

void InputCap::countLeftOut(const ConversionEvents& events)
{
    warningsLeftOut_ += events.warningsLeftOut();
    errorsLeftOut_ += events.errorsLeftOut();
}

ConversionEvents InputCap::closingLines(const std::string& file)
{
    ConversionEvents lines;
    const std::string name = "\"" + file + "\"";
    if (warningsLeftOut_ != 0)
        lines.events().push_back(textEvent(ConversionEvent::Type::Message, "  WARNING: " + name + ": " +
                                                                               std::to_string(warningsLeftOut_) + " more warnings were left out."));
    if (errorsLeftOut_ != 0)
        lines.events().push_back(textEvent(ConversionEvent::Type::Error,
                                           name + ": " + std::to_string(errorsLeftOut_) + " more errors were left out."));
    warningsLeftOut_ = errorsLeftOut_ = 0;
    return lines;
}

void carryOutEvent(const ConversionEvent& e, InputCap& cap, BatchReportRecorder* report)
{
    if (e.type != ConversionEvent::Type::Output) {
        releaseText(e, &cap, report);
        return;
    }
    const bool placed = placeOutput(e, &cap, report);
    if (report)
        report->event(e, placed);
}

void carryOut(const ConversionEvents& events, InputCap& cap, BatchReportRecorder* report)
{
    for (const ConversionEvent& e : events.events())
        carryOutEvent(e, cap, report);
    cap.countLeftOut(events);
}

void carryOut(const ConversionEvents& events)
{
    for (const ConversionEvent& e : events.events()) {
        if (e.type == ConversionEvent::Type::Output)
            placeOutput(e, nullptr);
        else
            releaseText(e, nullptr);
    }
}
