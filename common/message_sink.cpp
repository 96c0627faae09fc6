#include "common/message_sink.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Formats into buffer (cut to its size less one, always terminated).
template <size_t N>
void formatInto(char (&buffer)[N], const char* format, va_list args)
{
    if (std::vsnprintf(buffer, N, format, args) < 0)
        buffer[0] = 0;
    buffer[N - 1] = 0;
}

} // namespace

void sendMessage(MessageSink& sink, const char* format, ...)
{
    char buffer[kMessageChars + 1];
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    sink.message(buffer);
}

bool sendError(MessageSink& sink, const char* format, ...)
{
    char buffer[kErrorChars + 1];
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    sink.error(buffer);
    return false;
}

bool sendErrorTo(MessageSink* sink, const char* format, ...)
{
    if (!sink)
        return false;
    char buffer[kErrorChars + 1];
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    sink->error(buffer);
    return false;
}
