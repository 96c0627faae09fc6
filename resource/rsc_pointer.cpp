/*
 * Reads fields and follows pointers inside a loaded resource without leaving the block a record
 * lies in. Positions travel as RscRef values, and rscSpan turns one into an address after the
 * bounds check; the field readers go through it. rscDecodePointer makes a ref from a stored value,
 * and the slot and list functions build on it.
 */
#include "resource/rsc_pointer.h"

#include "common/little_endian.h"

RscRef rscRoot(const RscFile& f)
{
    if (!hasRootRecord(f))
        return rscNone();
    return RscRef{0, f.systemSize(), true};
}

RscRef rscAt(RscRef r, uint32_t off)
{
    // The sum is taken in 64 bits so that a large off cannot wrap. An offset equal to the end is
    // accepted and gives a present ref with no bytes to read.
    if (!r.present || uint64_t(r.pos) + off > r.end)
        return rscNone();
    return RscRef{r.pos + off, r.end, true};
}

const uint8_t* rscSpan(const RscFile& f, RscRef r, uint32_t off, uint64_t n)
{
    if (!rscHas(r, off, n) || !f.systemData())
        return nullptr;
    return f.systemData() + r.pos + off;
}

bool rscU8(const RscFile& f, RscRef r, uint32_t off, uint8_t* out)
{
    const uint8_t* p = rscSpan(f, r, off, 1);
    if (!p)
        return false;
    *out = p[0];
    return true;
}

bool rscU16(const RscFile& f, RscRef r, uint32_t off, uint16_t* out)
{
    const uint8_t* p = rscSpan(f, r, off, 2);
    if (!p)
        return false;
    *out = loadLe16(p);
    return true;
}

bool rscU32(const RscFile& f, RscRef r, uint32_t off, uint32_t* out)
{
    const uint8_t* p = rscSpan(f, r, off, 4);
    if (!p)
        return false;
    *out = loadLe32(p);
    return true;
}

bool rscF32(const RscFile& f, RscRef r, uint32_t off, float* out)
{
    const uint8_t* p = rscSpan(f, r, off, 4);
    if (!p)
        return false;
    *out = loadLeF32(p);
    return true;
}

uint8_t rscU8Or0(const RscFile& f, RscRef r, uint32_t off)
{
    uint8_t v = 0;
    rscU8(f, r, off, &v);
    return v;
}

uint16_t rscU16Or0(const RscFile& f, RscRef r, uint32_t off)
{
    uint16_t v = 0;
    rscU16(f, r, off, &v);
    return v;
}

uint32_t rscU32Or0(const RscFile& f, RscRef r, uint32_t off)
{
    uint32_t v = 0;
    rscU32(f, r, off, &v);
    return v;
}

RscRef rscDecodePointer(const RscFile& f, uint32_t value)
{
    // The top four bits pick the block and the rest is the offset in it. With a system block of
    // 0x2000 bytes, 0x50000120 gives position 0x120 and 0x60000010 gives 0x2010. A value of 0 has
    // tag 0 and so decodes to none.
    uint32_t tag = value >> 28;
    uint32_t offset = value & 0x0FFFFFFFu;
    if (tag == 5) {
        if (offset > f.systemSize())
            return rscNone();
        return RscRef{offset, f.systemSize(), true};
    }
    if (tag == 6) {
        if (offset > f.graphicsSize())
            return rscNone();
        return RscRef{f.systemSize() + offset, f.totalSize(), true};
    }
    return rscNone();
}

RscRef rscPointer(const RscFile& f, RscRef r, uint32_t off)
{
    // A slot is 8 bytes; only its low 32 bits carry the pointer.
    if (!rscHas(r, off, 8))
        return rscNone();
    return rscDecodePointer(f, rscU32Or0(f, r, off));
}

RscList rscList(const RscFile& f, RscRef r, uint32_t off)
{
    RscList list{rscNone(), 0};
    // Ten bytes are the 8-byte items slot and the 16-bit count after it.
    if (!rscHas(r, off, 10))
        return list;
    list.items = rscPointer(f, r, off);
    list.count = rscU16Or0(f, r, off + 8);
    return list;
}

RscRef rscListElement(const RscFile& f, const RscList& list, uint32_t i)
{
    if (!list.items.present || i >= list.count)
        return rscNone();
    // i is below a 16-bit count here, so the product cannot overflow.
    return rscPointer(f, list.items, i * 8u);
}

bool rscString(const RscFile& f, RscRef r, const char** text)
{
    if (!r.present || r.pos >= r.end || !f.systemData())
        return false;
    const char* start = reinterpret_cast<const char*>(f.systemData() + r.pos);
    // The search stops at the block's end. The text is not copied: it points into the buffer and
    // is valid only as long as that is.
    const void* nul = std::memchr(start, 0, r.end - r.pos);
    if (!nul)
        return false;
    *text = start;
    return true;
}
