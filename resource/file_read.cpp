/*
 * Reads a resource file's 16-byte header and compressed payload from a byte source, without
 * inflating anything. Two page-flag words in the header give the block sizes, which must pass the
 * plausibility and size limits before a payload buffer is allocated. Both readers report failure
 * by returning false, with the reason left in the status outcome. The source is read strictly
 * forwards, so the payload read depends on the header read having consumed exactly 16 bytes.
 */
#include "resource/file_read.h"

#include "common/little_endian.h"

#include <cstring>
#include <new>

namespace {

// The first bytes of the files of encrypted mod packs.
const char kEncryptedMagic[4] = {'F', 'X', 'A', 'P'};

} // namespace

uint64_t pageFlagsToSize64(uint32_t f)
{
    // The low four bits scale the base unit, and each further field counts pieces of a fixed
    // multiple or fraction of it. Example: 0x00020001 gives a base of 16384 and one piece of that
    // size, so 16384 bytes.
    uint64_t base = uint64_t(8192) << (f & 15u);
    return uint64_t((f >> 4) & 0x1u) * (base * 16) + uint64_t((f >> 5) & 0x3u) * (base * 8) +
           uint64_t((f >> 7) & 0xFu) * (base * 4) + uint64_t((f >> 11) & 0x3Fu) * (base * 2) +
           uint64_t((f >> 17) & 0x7Fu) * base + uint64_t((f >> 24) & 0x1u) * (base / 2) +
           uint64_t((f >> 25) & 0x1u) * (base / 4) + uint64_t((f >> 26) & 0x1u) * (base / 8) +
           uint64_t((f >> 27) & 0x1u) * (base / 16);
}

size_t FileByteSource::read(uint8_t* destination, size_t n, bool* failed)
{
    size_t got = std::fread(destination, 1, n, file_);
    if (got < n && std::ferror(file_))
        *failed = true;
    return got;
}

uint64_t payloadReadLimit(uint64_t total)
{
    return total + total / 1000 + 65536;
}

bool readResourceHeader(ByteSource& source, uint64_t fileSize, ResourceBytes* bytes, LoadStatus* status)
{
    // Set first, so each plain return false below reports NoBlocks.
    status->outcome = LoadOutcome::NoBlocks;
    uint8_t head[16];
    bool failed = false;
    size_t got = source.read(head, 16, &failed);
    // The first four bytes tell an encrypted file, whatever follows; nothing after the header is read.
    if (!failed && got >= 4 && std::memcmp(head, kEncryptedMagic, 4) == 0) {
        status->outcome = LoadOutcome::Encrypted;
        return false;
    }
    if (failed) {
        status->outcome = LoadOutcome::ReadError;
        return false;
    }
    if (got != 16)
        return false;
    bytes->header.magic = loadLe32(head);
    bytes->header.version = loadLe32(head + 4);
    bytes->header.systemFlags = loadLe32(head + 8);
    bytes->header.graphicsFlags = loadLe32(head + 12);
    bytes->systemSize = pageFlagsToSize64(bytes->header.systemFlags);
    bytes->graphicsSize = pageFlagsToSize64(bytes->header.graphicsFlags);
    uint64_t total = bytes->systemSize + bytes->graphicsSize;
    status->blockBytes = total;

    // Deflate expands at most about 1032:1; a larger claim comes from a damaged header.
    uint64_t limit = fileSize >= 16 ? 1032ull * (fileSize - 16) + 65536ull : 0;
    if (total == 0 || total > limit)
        return false;
    if (total > kMaxResourceBlocks) {
        status->outcome = LoadOutcome::TooLarge;
        return false;
    }
    return true;
}

bool readResourceFile(ByteSource& source, uint64_t fileSize, ResourceBytes* bytes, LoadStatus* status)
{
    if (!readResourceHeader(source, fileSize, bytes, status))
        return false;
    uint64_t total = bytes->systemSize + bytes->graphicsSize;
    bool failed = false;
    // The subtraction cannot wrap: a fileSize below 16 makes the header's limit 0, which refuses
    // any non-zero total.
    uint64_t want = fileSize - 16 < payloadReadLimit(total) ? fileSize - 16 : payloadReadLimit(total);
    bytes->payload.reset(new (std::nothrow) uint8_t[size_t(want)]);
    if (!bytes->payload)
        return false;
    bytes->payloadSize = source.read(bytes->payload.get(), size_t(want), &failed);
    if (failed) {
        status->outcome = LoadOutcome::ReadError;
        return false;
    }
    // A short read without an error still counts as Loaded; payloadSize holds what arrived.
    status->outcome = LoadOutcome::Loaded;
    return true;
}
