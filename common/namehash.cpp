/*
 * Hashes a text character by character after folding A-Z to lower case and backslash to slash, so
 * spellings that differ only in these give the same value; null and empty texts give 0.
 */
#include "common/namehash.h"

uint32_t NameHash(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    bool quoted = false;
    // A leading quote is skipped and the next quote ends the text, so "abc" with its quotes hashes
    // like abc without them.
    if (*p == '"') {
        quoted = true;
        ++p;
    }
    uint32_t h = 0;
    for (; *p; ++p) {
        if (quoted && *p == '"')
            break;
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
        // The character counts as a signed 8-bit value.
        h += uint32_t(int32_t(static_cast<signed char>(c)));
        h *= 1025u;
        h ^= h >> 6;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h;
}
