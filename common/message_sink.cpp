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

// Formats a text into a buffer of N characters and hands it to sink as a message or an error.
template <size_t N>
void sendFormatted(MessageSink& sink, bool isError, const char* format, va_list args)
{
    char buffer[N + 1];
    formatInto(buffer, format, args);
    if (isError)
        sink.error(buffer);
    else
        sink.message(buffer);
}

} // namespace

void sendMessage(MessageSink& sink, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    sendFormatted<kMessageChars>(sink, false, format, args);
    va_end(args);
}

bool sendError(MessageSink& sink, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    sendFormatted<kErrorChars>(sink, true, format, args);
    va_end(args);
    return false;
}

bool sendErrorTo(MessageSink* sink, const char* format, ...)
{
    if (!sink)
        return false;
    va_list args;
    va_start(args, format);
    sendFormatted<kErrorChars>(*sink, true, format, args);
    va_end(args);
    return false;
}
