#pragma once
// Shared helpers of the RenderWare writer tests: capture what a writer emits into a byte sink.
#include "rwstream/binstream.h"
#include "tests/builder/chunk_reader.h"
#include "tests/builder/test_support.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A stream into a byte sink that holds everything written to it.
struct MemoryCapture {
    ByteSink sink;
    BinStream stream;
    MemoryCapture() { initSinkStream(&stream, &sink); }
    MemoryCapture(const MemoryCapture&) = delete;
    MemoryCapture& operator=(const MemoryCapture&) = delete;

    BinStream* get() { return &stream; }
    size_t size() const { return sink.bytes.size(); }
    std::vector<uint8_t> bytes() const { return sink.bytes; }
};

// A 12-byte chunk header as bytes, for comparing whole layouts.
inline std::vector<uint8_t> headerBytes(uint32_t type, uint32_t size)
{
    std::vector<uint8_t> out;
    for (uint32_t v : {type, size, 0x1803FFFFu})
        for (int i = 0; i < 4; i++)
            out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Appends bytes to a vector (layout building in tests).
inline void append(std::vector<uint8_t>* out, const std::vector<uint8_t>& more)
{
    out->insert(out->end(), more.begin(), more.end());
}

// A sink that accepts a budget of bytes and then refuses.
struct LimitedSink : StreamSink {
    std::vector<uint8_t> bytes;
    size_t budget = SIZE_MAX;
    int closes = 0;

    bool write(const void* data, size_t length) override
    {
        if (length > budget)
            return false;
        budget -= length;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + length);
        return true;
    }
    void close() override { closes++; }
};
