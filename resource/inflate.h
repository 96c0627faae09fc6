#pragma once
#include <cstddef>
#include <cstdint>

// The outcome of inflating a resource payload.
struct InflateResult {
    int status;        // zlib status: 0 the stream reached its end marker, -3 corrupt or ended early, -4 out of memory
    uint64_t produced; // bytes the stream expanded to, counting those past the destination's end (dropped)
};

// True when this build has the fast whole-buffer inflater.
bool fastInflateAvailable();

// Inflates the raw-deflate stream in payload (size bytes) into destination (capacity bytes, any contents on
// entry). Output past capacity is dropped. Bytes the stream did not fill are zero on return.
//
// With fast set (and the fast inflater built in), the stream is first inflated in one call; anything but a
// clean end inside the destination zeroes it and inflates again with the streaming zlib path, whose result is
// the reference. Without it, only the streaming path runs.
InflateResult inflatePayload(const uint8_t* payload, size_t size, uint8_t* destination, uint32_t capacity, bool fast);

// The streaming zlib path alone: 16 KiB of input at a time through a 16 KiB output buffer.
InflateResult inflateWithZlib(const uint8_t* payload, size_t size, uint8_t* destination, uint32_t capacity);
