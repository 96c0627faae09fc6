#include "app/conversion_events.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

bool isWarning(const std::string& text)
{
    return text.compare(0, 11, "  WARNING: ") == 0;
}

} // namespace

void ConversionEvents::add(ConversionEvent event)
{
    if (event.type == ConversionEvent::Type::Message && isWarning(event.text)) {
        if (warningsShown_ >= kWarningsShownPerInput) {
            ++warningsLeftOut_;
            return;
        }
        ++warningsShown_;
    } else if (event.type == ConversionEvent::Type::Error) {
        if (errorsShown_ >= kErrorsShownPerInput) {
            ++errorsLeftOut_;
            return;
        }
        ++errorsShown_;
    }
    pass(std::move(event));
}

void ConversionEvents::pass(ConversionEvent event)
{
    if (event.type == ConversionEvent::Type::Output) {
        outputBytes_ += event.bytes.size();
        outputBounds_ += event.bound;
    }
    if (EventRelay* relay = threadCurrent<EventRelay>())
        relay->relay(std::move(event));
    else
        events_.push_back(std::move(event));
}

void ConversionEvents::captureMessage(const std::string& text)
{
    add(ConversionEvent{ConversionEvent::Type::Message, text, OutputKind::Text, {}, true, 0});
}

void ConversionEvents::captureError(const std::string& text)
{
    add(ConversionEvent{ConversionEvent::Type::Error, text, OutputKind::Text, {}, true, 0});
}

void ConversionEvents::addOutput(const std::string& path, OutputKind kind, std::vector<uint8_t> bytes,
                                 bool complete, uint64_t bound)
{
#ifdef VELOURAN_CHECK_BOUNDS
    if (bytes.size() > bound) {
        std::fprintf(stderr, "velouran: output \"%s\" holds %" PRIu64 " bytes, more than its bound of %" PRIu64 ".\n",
                     path.c_str(), uint64_t(bytes.size()), bound);
        std::abort();
    }
#endif
    add(ConversionEvent{ConversionEvent::Type::Output, path, kind, std::move(bytes), complete, bound});
}

void ConversionEvents::appendFrom(ConversionEvents&& other)
{
    for (ConversionEvent& event : other.events_)
        add(std::move(event));
    other.events_.clear();
    warningsLeftOut_ += other.warningsLeftOut_;
    errorsLeftOut_ += other.errorsLeftOut_;
    other.warningsLeftOut_ = other.errorsLeftOut_ = 0;
}

void ConversionEvents::closeLeftOut(const char* file)
{
    // The closing lines themselves are past the caps.
    const std::string name = std::string("\"") + file + "\"";
    if (warningsLeftOut_ != 0) {
        std::string text = "  WARNING: " + name + ": " + std::to_string(warningsLeftOut_) + " more warnings were left out.";
        warningsLeftOut_ = 0;
        pass(ConversionEvent{ConversionEvent::Type::Message, text, OutputKind::Text, {}, true, 0});
    }
    if (errorsLeftOut_ != 0) {
        std::string text = name + ": " + std::to_string(errorsLeftOut_) + " more errors were left out.";
        errorsLeftOut_ = 0;
        pass(ConversionEvent{ConversionEvent::Type::Error, text, OutputKind::Text, {}, true, 0});
    }
}
