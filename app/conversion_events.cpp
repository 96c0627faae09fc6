#include "app/conversion_events.h"

#include <utility>

void ConversionEvents::captureMessage(const std::string& text)
{
    events_.push_back(ConversionEvent{ConversionEvent::Type::Message, text, OutputKind::Text, {}, true, false});
}

void ConversionEvents::captureError(const std::string& text)
{
    events_.push_back(ConversionEvent{ConversionEvent::Type::Error, text, OutputKind::Text, {}, true, false});
}

void ConversionEvents::addOutput(const std::string& path, OutputKind kind, std::vector<uint8_t> bytes,
                                 bool complete, bool decidesResult)
{
    events_.push_back(
        ConversionEvent{ConversionEvent::Type::Output, path, kind, std::move(bytes), complete, decidesResult});
}
