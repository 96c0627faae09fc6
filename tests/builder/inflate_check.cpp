#include "tests/builder/inflate_check.h"

#include <zlib.h>

#include <cstring>

const char* knownInflateDifference(const uint8_t* stream, size_t size)
{
    // zlib's messages for reserved symbols and over-long code tables; the fast inflater decodes them.
    static const char* const kKnown[] = {
        "invalid literal/length code",         // fixed code symbols 286 and 287
        "invalid distance code",               // distance symbols 30 and 31
        "too many length or distance symbols", // a dynamic block declaring more than 286 or 30 of them
        "invalid bit length repeat",           // a repeated code length running past the declared lengths
    };
    z_stream s;
    std::memset(&s, 0, sizeof(s));
    if (inflateInit2(&s, -15) != Z_OK)
        return nullptr;
    static unsigned char sink[1 << 16];
    s.next_in = const_cast<Bytef*>(stream);
    s.avail_in = uInt(size);
    int ret;
    do {
        s.next_out = sink;
        s.avail_out = sizeof(sink);
        ret = inflate(&s, Z_NO_FLUSH);
    } while (ret == Z_OK);
    const char* why = ret == Z_DATA_ERROR && s.msg ? s.msg : nullptr;
    const char* known = nullptr;
    for (const char* k : kKnown)
        if (why && std::strcmp(why, k) == 0)
            known = k;
    inflateEnd(&s);
    return known;
}
