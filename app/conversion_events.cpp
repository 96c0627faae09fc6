/*
 * Collects what a conversion produces into one list in the order it was made. Messages, errors and
 * outputs all pass through add, which stores or merely counts them and keeps the output totals.
 */
#include "app/conversion_events.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>

bool isWarningText(const std::string& text)
{
    return text.compare(0, 11, "  WARNING: ") == 0;
}

ConversionEvent textEvent(ConversionEvent::Type type, std::string text)
{
    ConversionEvent event;
    event.type = type;
    event.text = std::move(text);
    return event;
}

void ConversionEvents::add(ConversionEvent event)
{
    if (event.type == ConversionEvent::Type::Message && isWarningText(event.text)) {
        // The 1000th warning finds 999 kept and is stored; the 1001st only raises the left-out
        // count. Messages that are not warnings skip this branch and have no cap.
        if (warningsKept_ >= kWarningsShownPerInput) {
            ++warningsLeftOut_;
            return;
        }
        ++warningsKept_;
    } else if (event.type == ConversionEvent::Type::Error) {
        if (errorsKept_ >= kErrorsShownPerInput) {
            ++errorsLeftOut_;
            return;
        }
        ++errorsKept_;
    } else if (event.type == ConversionEvent::Type::Output) {
        // The totals take in each output added, whatever its outcome.
        outputBytes_ += event.size;
        outputBounds_ += event.bound;
    }
    events_.push_back(std::move(event));
}

void ConversionEvents::message(const std::string& text)
{
    add(textEvent(ConversionEvent::Type::Message, text));
}

void ConversionEvents::error(const std::string& text)
{
    add(textEvent(ConversionEvent::Type::Error, text));
}

void ConversionEvents::addOutput(ConversionEvent output)
{
#ifdef VELOURAN_CHECK_BOUNDS
    if (output.size > output.bound) {
        std::fprintf(stderr, "velouran: output \"%s\" holds %" PRIu64 " bytes, more than its bound of %" PRIu64 ".\n",
                     output.text.c_str(), output.size, output.bound);
        std::abort();
    }
#endif
    // Set before add, which reads the type to decide whether the sizes are counted.
    output.type = ConversionEvent::Type::Output;
    add(std::move(output));
}
