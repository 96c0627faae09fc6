/*
 * Collects what a conversion produces as ordered events, each passing through one private function
 * that sends it to the thread's relay or, without one, to the list.
 */
#include "app/conversion_events.h"

#include <utility>

void ConversionEvents::add(ConversionEvent event)
{
    // Counted before the event is moved away below, since its bytes leave with it.
    if (event.type == ConversionEvent::Type::Output)
        outputBytes_ += event.bytes.size();
    if (EventRelay* relay = threadCurrent<EventRelay>())
        relay->relay(std::move(event));
    else
        events_.push_back(std::move(event));
}

void ConversionEvents::captureMessage(const std::string& text)
{
    add(ConversionEvent{ConversionEvent::Type::Message, text, OutputKind::Text, {}, true, false});
}

void ConversionEvents::captureError(const std::string& text)
{
    add(ConversionEvent{ConversionEvent::Type::Error, text, OutputKind::Text, {}, true, false});
}

void ConversionEvents::addOutput(const std::string& path, OutputKind kind, std::vector<uint8_t> bytes,
                                 bool complete, bool decidesResult)
{
    add(ConversionEvent{ConversionEvent::Type::Output, path, kind, std::move(bytes), complete, decidesResult});
}

void ConversionEvents::appendFrom(ConversionEvents&& other)
{
    // Going through add counts the output bytes here too and lets this thread's relay take each
    // event.
    for (ConversionEvent& event : other.events_)
        add(std::move(event));
    other.events_.clear();
    if (!other.succeeded_)
        succeeded_ = false;
}
