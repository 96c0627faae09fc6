/*
 * next() copies from the cursor at_ and moves it on by the bytes copied, so a line longer than the
 * buffer comes back as several consecutive pieces.
 */
#include "settings/text_pieces.h"

#include <algorithm>
#include <cstring>

char* TextPieces::next(char* buffer, int size)
{
    // Below size 2 no byte fits beside the terminator.
    if (size < 2 || at_ >= text_.size())
        return nullptr;
    size_t room = std::min(size_t(size - 1), text_.size() - at_);
    const char* start = text_.data() + at_;
    const void* lineEnd = std::memchr(start, '\n', room);
    size_t n = lineEnd ? size_t(static_cast<const char*>(lineEnd) - start) + 1 : room;
    std::memcpy(buffer, start, n);
    buffer[n] = 0;
    at_ += n;
    return buffer;
}

char* TextPieces::readForIni(char* buffer, int size, void* stream)
{
    return static_cast<TextPieces*>(stream)->next(buffer, size);
}
