#pragma once
#include "resource/rsc_file.h"

#include <cstdint>
#include <cstring>

// A place inside a loaded resource: a byte offset into the buffer and the end of the block that holds it.
// Every read through a ref is checked against that end, so a record can never be read past its block.
struct RscRef {
    uint32_t pos; // offset from the start of the buffer
    uint32_t end; // end of the block the position lies in (systemSize or totalSize)
    bool present; // false: a null pointer or one that leaves its block
};

// The absent ref.
inline RscRef rscNone()
{
    return RscRef{0, 0, false};
}

// Ref to the root record (offset 0 of the system block), absent when the resource has no blocks.
RscRef rscRoot(const RscFile& f);

// Ref to offset off inside the record r (same block), absent when r is absent or off leaves the block.
RscRef rscAt(RscRef r, uint32_t off);

// True when n bytes at offset off of r lie inside r's block.
inline bool rscHas(RscRef r, uint32_t off, uint64_t n)
{
    return r.present && uint64_t(r.pos) + off + n <= r.end;
}

// Address of n bytes at offset off of r, or null when they do not lie inside its block.
const uint8_t* rscSpan(const RscFile& f, RscRef r, uint32_t off, uint64_t n);

// Bounds-checked little-endian reads of one field; false (and *out untouched) when outside the block.
bool rscU8(const RscFile& f, RscRef r, uint32_t off, uint8_t* out);
bool rscU16(const RscFile& f, RscRef r, uint32_t off, uint16_t* out);
bool rscU32(const RscFile& f, RscRef r, uint32_t off, uint32_t* out);
bool rscF32(const RscFile& f, RscRef r, uint32_t off, float* out);

// Field reads that give 0 when the field lies outside the block (for fields whose absence means zero).
uint8_t rscU8Or0(const RscFile& f, RscRef r, uint32_t off);
uint16_t rscU16Or0(const RscFile& f, RscRef r, uint32_t off);
uint32_t rscU32Or0(const RscFile& f, RscRef r, uint32_t off);

// Decodes a pointer value: tag 5 system block, 6 graphics block, anything else none; an offset past its block is none.
RscRef rscDecodePointer(const RscFile& f, uint32_t value);

// Target of the 8-byte pointer slot at offset off of r, decoded from its stored value; the buffer is never changed.
RscRef rscPointer(const RscFile& f, RscRef r, uint32_t off);

// A list header embedded in a record: items pointer and 16-bit count.
struct RscList {
    RscRef items;
    uint16_t count;
};

// Reads the list header at offset off of r (absent items and count 0 when unreadable).
RscList rscList(const RscFile& f, RscRef r, uint32_t off);

// Target of element i of a pointer list (decoded from the stored slot; absent when outside the block or null).
RscRef rscListElement(const RscFile& f, const RscList& list, uint32_t i);

// Reads a zero-terminated string at r; false when absent or when no terminator lies inside the block.
bool rscString(const RscFile& f, RscRef r, const char** text);
