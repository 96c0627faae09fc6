#include "resource/rsc_file.h"

#include "common/log.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Block size of page flags in 64 bits: the largest encodable size does not fit in 32.
uint64_t pageFlagsToSize64(uint32_t f)
{
    uint64_t base = uint64_t(8192) << (f & 15u);
    return uint64_t((f >> 4) & 0x1u) * (base * 16) + uint64_t((f >> 5) & 0x3u) * (base * 8) +
           uint64_t((f >> 7) & 0xFu) * (base * 4) + uint64_t((f >> 11) & 0x3Fu) * (base * 2) +
           uint64_t((f >> 17) & 0x7Fu) * base + uint64_t((f >> 24) & 0x1u) * (base / 2) +
           uint64_t((f >> 25) & 0x1u) * (base / 4) + uint64_t((f >> 26) & 0x1u) * (base / 8) +
           uint64_t((f >> 27) & 0x1u) * (base / 16);
}

uint32_t readLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

uint32_t pageFlagsToSize(uint32_t f)
{
    uint64_t size = pageFlagsToSize64(f);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
}

int inflateResource(FILE* file, uint8_t* destination, uint32_t capacity)
{
    const uInt kChunk = 16384;
    unsigned char in[16384];
    unsigned char out[16384];
    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    int ret = inflateInit2(&strm, -15);
    if (ret != Z_OK)
        return ret;
    uint64_t written = 0;
    ret = Z_OK;
    do {
        strm.avail_in = uInt(std::fread(in, 1, kChunk, file));
        if (std::ferror(file)) {
            inflateEnd(&strm);
            return Z_ERRNO;
        }
        if (strm.avail_in == 0) {
            inflateEnd(&strm);
            return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
        }
        strm.next_in = in;
        do {
            strm.avail_out = kChunk;
            strm.next_out = out;
            ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT)
                ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
                inflateEnd(&strm);
                return ret;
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
    return Z_OK;
}

RscFile::RscFile(RscFile&& other) noexcept
    : header_(other.header_), systemSize_(std::exchange(other.systemSize_, 0)),
      graphicsSize_(std::exchange(other.graphicsSize_, 0)), buffer_(std::move(other.buffer_)),
      inflateStatus_(std::exchange(other.inflateStatus_, 0))
{
}

RscFile& RscFile::operator=(RscFile&& other) noexcept
{
    header_ = other.header_;
    systemSize_ = std::exchange(other.systemSize_, 0);
    graphicsSize_ = std::exchange(other.graphicsSize_, 0);
    buffer_ = std::move(other.buffer_);
    inflateStatus_ = std::exchange(other.inflateStatus_, 0);
    return *this;
}

RscFile loadResource(const char* path)
{
    RscFile r;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return r;
    unsigned char head[16];
    if (std::fread(head, 1, 16, file) != 16) {
        std::fclose(file);
        return r;
    }
    r.header_.magic = readLe32(head);
    r.header_.version = readLe32(head + 4);
    r.header_.systemFlags = readLe32(head + 8);
    r.header_.graphicsFlags = readLe32(head + 12);

    long fileSize = -1;
    long payloadStart = std::ftell(file);
    if (std::fseek(file, 0, SEEK_END) == 0)
        fileSize = std::ftell(file);
    std::fseek(file, payloadStart, SEEK_SET);

    uint64_t sys = pageFlagsToSize64(r.header_.systemFlags);
    uint64_t gfx = pageFlagsToSize64(r.header_.graphicsFlags);
    uint64_t total = sys + gfx;
    // Deflate expands at most about 1032:1; a larger claim comes from a damaged header.
    uint64_t limit = fileSize >= 16 ? 1032ull * uint64_t(fileSize - 16) + 65536ull : 0;
    if (total > 0xFFFFFFFFull || total > limit || total == 0) {
        std::fclose(file);
        return r;
    }
    r.buffer_.reset(static_cast<uint8_t*>(std::calloc(size_t(total), 1)));
    if (!r.buffer_) {
        std::fclose(file);
        return r;
    }
    r.systemSize_ = uint32_t(sys);
    r.graphicsSize_ = uint32_t(gfx);
    r.inflateStatus_ = inflateResource(file, r.buffer_.get(), r.totalSize());
    std::fclose(file);
    return r;
}

bool hasRootRecord(const RscFile& r)
{
    return r.systemData() != nullptr && r.systemSize() > 0;
}

void warnNoRootRecord(const char* path)
{
    writeMessage("  WARNING: \"%s\" holds no resource data (unreadable, too short, damaged or empty); nothing written.",
                 path);
}
