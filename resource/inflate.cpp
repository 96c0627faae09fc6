#include "resource/inflate.h"

#include <zlib.h>

#include <cstring>

#ifdef VELOURAN_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

InflateResult inflateWithZlib(const uint8_t* payload, size_t size, uint8_t* destination, uint32_t capacity)
{
    const uInt kChunk = 16384;
    unsigned char out[16384];
    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    int ret = inflateInit2(&strm, -15);
    if (ret != Z_OK)
        return InflateResult{ret, 0};
    uint64_t written = 0;
    size_t consumed = 0;
    ret = Z_OK;
    do {
        size_t left = size - consumed;
        strm.avail_in = uInt(left < kChunk ? left : kChunk);
        if (strm.avail_in == 0) {
            inflateEnd(&strm);
            return InflateResult{ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR, written};
        }
        strm.next_in = const_cast<unsigned char*>(payload + consumed);
        consumed += strm.avail_in;
        do {
            strm.avail_out = kChunk;
            strm.next_out = out;
            ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT)
                ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
                inflateEnd(&strm);
                return InflateResult{ret, written};
            }
            uint32_t have = kChunk - strm.avail_out;
            // Output beyond the buffer is dropped: nothing is written past its end.
            if (written < capacity) {
                uint64_t room = capacity - written;
                uint32_t n = have < room ? have : uint32_t(room);
                std::memcpy(destination + written, out, n);
            }
            written += have;
            if (ret == Z_STREAM_END)
                break;
            if (ret == Z_BUF_ERROR && strm.avail_in == 0)
                break;
        } while (strm.avail_out == 0);
    } while (ret != Z_STREAM_END);
    inflateEnd(&strm);
    return InflateResult{Z_OK, written};
}

bool fastInflateAvailable()
{
#ifdef VELOURAN_HAVE_LIBDEFLATE
    return true;
#else
    return false;
#endif
}

#ifdef VELOURAN_HAVE_LIBDEFLATE

namespace {

// One whole-buffer inflate; true only for a stream that ends cleanly within capacity.
bool inflateInOneCall(const uint8_t* payload, size_t size, uint8_t* destination, uint32_t capacity,
                      uint64_t* produced)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d)
        return false;
    size_t used = 0;
    size_t out = 0;
    libdeflate_result r = libdeflate_deflate_decompress_ex(d, payload, size, destination, capacity, &used, &out);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS)
        return false;
    // The decoder may use the space past its output as scratch; the unfilled rest must read as zeros.
    std::memset(destination + out, 0, capacity - out);
    *produced = out;
    return true;
}

} // namespace

#endif

InflateResult inflatePayload(const uint8_t* payload, size_t size, uint8_t* destination, uint32_t capacity, bool fast)
{
#ifdef VELOURAN_HAVE_LIBDEFLATE
    if (fast) {
        uint64_t produced = 0;
        if (inflateInOneCall(payload, size, destination, capacity, &produced))
            return InflateResult{Z_OK, produced};
        // Damaged, truncated or longer than the blocks: the streaming path decides what the buffer holds.
    }
#else
    (void)fast;
#endif
    // The streaming path writes only what the stream fills.
    std::memset(destination, 0, capacity);
    return inflateWithZlib(payload, size, destination, capacity);
}
