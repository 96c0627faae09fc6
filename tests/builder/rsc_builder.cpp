/*
 * Resource data grows in two byte vectors, one per block, and a place in them is kept as an
 * offset, not an address, so it stays usable when a vector reallocates. Records are allocated
 * first, then their fields are written and their pointers set, which lets records refer to each
 * other in any order. Building pads copies of both blocks to page sizes, joins them and compresses
 * the result behind a plain header.
 */
#include "tests/builder/rsc_builder.h"

#include "resource/rsc_file.h"

#include <zlib.h>

#include <cstdio>

RscBuilder::Loc RscBuilder::alloc(Block b, size_t size, size_t align)
{
    std::vector<uint8_t>& d = data_[b];
    // Rounds the current end up to a multiple of align: with 20 bytes present and align 16 the
    // record starts at 32, and the gap is zero-filled.
    size_t off = (d.size() + align - 1) / align * align;
    d.resize(off + size, 0);
    return Loc(b, uint32_t(off));
}

RscBuilder::Loc RscBuilder::addBytes(Block b, const void* data, size_t size, size_t align)
{
    Loc at = alloc(b, size, align);
    if (size)
        std::memcpy(data_[b].data() + at.offset, data, size);
    return at;
}

RscBuilder::Loc RscBuilder::addU16s(Block b, const std::vector<uint16_t>& values, size_t align)
{
    Loc at = alloc(b, values.size() * 2, align);
    for (size_t i = 0; i < values.size(); ++i)
        put(at, uint32_t(2 * i), values[i]);
    return at;
}

RscBuilder::Loc RscBuilder::addU32s(Block b, const std::vector<uint32_t>& values, size_t align)
{
    Loc at = alloc(b, values.size() * 4, align);
    for (size_t i = 0; i < values.size(); ++i)
        put(at, uint32_t(4 * i), values[i]);
    return at;
}

RscBuilder::Loc RscBuilder::addF32s(Block b, const std::vector<float>& values, size_t align)
{
    Loc at = alloc(b, values.size() * 4, align);
    for (size_t i = 0; i < values.size(); ++i)
        put(at, uint32_t(4 * i), values[i]);
    return at;
}

RscBuilder::Loc RscBuilder::addString(Block b, const std::string& text, size_t align)
{
    // The extra byte copies the terminator that c_str() provides, so an empty string still takes
    // one byte.
    return addBytes(b, text.c_str(), text.size() + 1, align);
}

RscBuilder::Loc RscBuilder::addPointerArray(Block b, const std::vector<Loc>& targets)
{
    // An empty array still reserves one zeroed slot, so its place is not shared with the next
    // allocation.
    Loc at = alloc(b, targets.size() * 8 + (targets.empty() ? 8 : 0));
    for (size_t i = 0; i < targets.size(); ++i)
        putPointer(at, uint32_t(i * 8), targets[i]);
    return at;
}

void RscBuilder::putBytes(Loc at, uint32_t off, const void* data, size_t n)
{
    std::vector<uint8_t>& d = data_[at.block];
    size_t pos = size_t(at.offset) + off;
    if (d.size() < pos + n)
        d.resize(pos + n, 0);
    if (n)
        std::memcpy(d.data() + pos, data, n);
}

uint64_t RscBuilder::pointerValue(Loc target)
{
    if (!target.valid)
        return 0;
    // The tag sits above a 28-bit offset: graphics offset 0x120 gives 0x60000120. System offset 0
    // gives 0x50000000, which stays distinct from null.
    return uint64_t((target.block == System ? 0x50000000u : 0x60000000u) | (target.offset & 0x0FFFFFFFu));
}

void RscBuilder::putPointer(Loc at, uint32_t off, Loc target)
{
    put<uint64_t>(at, off, pointerValue(target));
}

void RscBuilder::putRawSlot(Loc at, uint32_t off, uint64_t value)
{
    put<uint64_t>(at, off, value);
}

void RscBuilder::putList(Loc at, uint32_t off, Loc items, uint16_t count, uint16_t capacity)
{
    putPointer(at, off, items);
    put<uint16_t>(at, off + 8, count);
    put<uint16_t>(at, off + 10, capacity);
    put<uint32_t>(at, off + 12, 0);
}

void RscBuilder::putPointerList(Loc at, uint32_t off, const std::vector<Loc>& targets)
{
    // With no targets the header gets a null items pointer and zero counts; otherwise the array
    // goes into the same block as the header.
    Loc items = targets.empty() ? Loc() : addPointerArray(at.block, targets);
    putList(at, off, items, uint16_t(targets.size()), uint16_t(targets.size()));
}

uint32_t RscBuilder::flagsForSize(uint32_t size)
{
    if (size == 0)
        return 0;
    // One run of up to 127 base pages (bits 17-23), with the smallest base that holds the size.
    for (uint32_t shift = 0; shift < 16; ++shift) {
        uint64_t base = uint64_t(8192) << shift;
        // Rounds up to whole pages. For 1,100,000 bytes, 8192-byte pages would need 135, so shift
        // 1 is taken with 68 pages, giving 0x880001.
        uint64_t pages = (size + base - 1) / base;
        if (pages <= 127)
            return shift | (uint32_t(pages) << 17);
    }
    return 0;
}

std::vector<uint8_t> rawDeflate(const std::vector<uint8_t>& data)
{
    z_stream s;
    std::memset(&s, 0, sizeof(s));
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The output is sized for the worst case so that a single Z_FINISH call can complete the
    // stream; total_out then trims it.
    std::vector<uint8_t> out(deflateBound(&s, uLong(data.size())) + 16);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::vector<uint8_t> RscBuilder::build() const
{
    uint32_t sysFlags = flagsForSize(uint32_t(data_[System].size()));
    uint32_t gfxFlags = flagsForSize(uint32_t(data_[Graphics].size()));
    // Pad each block to the size its flags decode to, as the loader will see it.
    std::vector<uint8_t> payload(data_[System]);
    payload.resize(pageFlagsToSize(sysFlags), 0);
    // Graphics pointers count from their own block's start, so that data must begin after the
    // padded system block, not after its last used byte.
    size_t gfxStart = payload.size();
    payload.insert(payload.end(), data_[Graphics].begin(), data_[Graphics].end());
    payload.resize(gfxStart + pageFlagsToSize(gfxFlags), 0);

    std::vector<uint8_t> file(16);
    // The page flags built here use no bit above 23, so the nibble fits in bits 28-31 without
    // disturbing the sizes.
    uint32_t words[4] = {magic, version, sysFlags | (flagsNibble << 28), gfxFlags | (flagsNibble << 28)};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            file[i * 4 + k] = uint8_t(words[i] >> (8 * k));
    std::vector<uint8_t> z = rawDeflate(payload);
    file.insert(file.end(), z.begin(), z.end());
    return file;
}

bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector may have no data pointer to hand to fwrite; the file is still created, empty.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so the handle is released even after a short write, and its result
    // counts because buffered bytes may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

bool RscBuilder::writeFile(const std::string& path) const
{
    return writeBytesToFile(path, build());
}
