#include "app/conversion_events.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>

void ConversionEvents::add(ConversionEvent event)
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
    add(ConversionEvent{ConversionEvent::Type::Message, text, OutputKind::Text, {}, true, false, 0});
}

void ConversionEvents::captureError(const std::string& text)
{
    add(ConversionEvent{ConversionEvent::Type::Error, text, OutputKind::Text, {}, true, false, 0});
}

void ConversionEvents::addOutput(const std::string& path, OutputKind kind, std::vector<uint8_t> bytes,
                                 bool complete, bool decidesResult, uint64_t bound)
{
#ifdef VELOURAN_CHECK_BOUNDS
    if (bytes.size() > bound) {
        std::fprintf(stderr, "velouran: output \"%s\" holds %" PRIu64 " bytes, more than its bound of %" PRIu64 ".\n",
                     path.c_str(), uint64_t(bytes.size()), bound);
        std::abort();
    }
#endif
    add(ConversionEvent{ConversionEvent::Type::Output, path, kind, std::move(bytes), complete, decidesResult, bound});
}

void ConversionEvents::appendFrom(ConversionEvents&& other)
{
    for (ConversionEvent& event : other.events_)
        add(std::move(event));
    other.events_.clear();
    if (!other.succeeded_)
        succeeded_ = false;
}
