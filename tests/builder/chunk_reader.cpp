/*
 * Parses a byte buffer into a tree of chunks and answers bounds-checked reads on it. Loading a
 * file collects its bytes and hands them to parseRwDocument, which copies them into the document
 * and runs the recursive parseRange over the whole buffer. Chunks hold offsets into that buffer
 * rather than data, so they are used together with the document they came from. Parsing stops at
 * the first bad chunk and leaves a message; the typed reads share the same error field.
 */
#include "tests/builder/chunk_reader.h"

#include "common/little_endian.h"

#include <cstdio>
#include <cstring>

bool isRwContainer(uint32_t type)
{
    switch (type) {
    case 0x3:   // extension
    case 0x6:   // texture reference
    case 0x7:   // material
    case 0x8:   // material list
    case 0xE:   // frame list
    case 0xF:   // geometry
    case 0x10:  // clump
    case 0x14:  // atomic
    case 0x15:  // native texture
    case 0x16:  // texture dictionary
    case 0x1A:  // geometry list
    case 0x135: // animation names (one struct chunk)
        return true;
    default:
        return false;
    }
}

const RwChunk* RwChunk::find(uint32_t childType, size_t nth) const
{
    // The type test comes first, so nth counts down only on matching children: nth 1 passes over
    // the first match and returns the second.
    for (const RwChunk& c : children)
        if (c.type == childType && nth-- == 0)
            return &c;
    return nullptr;
}

size_t RwChunk::count(uint32_t childType) const
{
    size_t n = 0;
    for (const RwChunk& c : children)
        n += c.type == childType;
    return n;
}

const RwChunk* RwChunk::path(std::initializer_list<uint32_t> types) const
{
    // An empty list of types returns this chunk itself.
    const RwChunk* at = this;
    for (uint32_t t : types) {
        at = at->find(t);
        if (!at)
            return nullptr;
    }
    return at;
}

const RwChunk* RwDocument::root(uint32_t type, size_t nth) const
{
    for (const RwChunk& c : chunks)
        if (c.type == type && nth-- == 0)
            return &c;
    return nullptr;
}

bool RwDocument::inRange(size_t offset, size_t length) const
{
    // Subtracting after the first test avoids the wrap that offset + length could suffer. With 10
    // bytes, offset 8 and length 4, only 2 bytes remain and the read is refused.
    if (offset <= bytes.size() && length <= bytes.size() - offset)
        return true;
    // Only the first failure is recorded, so a later bad read cannot hide the cause. The field is
    // mutable because the reads are const.
    if (error.empty()) {
        char text[96];
        std::snprintf(text, sizeof(text), "read of %zu bytes at offset %zu past the end (%zu bytes)", length, offset,
                      bytes.size());
        error = text;
    }
    return false;
}

uint8_t RwDocument::u8(size_t offset) const
{
    return inRange(offset, 1) ? bytes[offset] : 0;
}

uint16_t RwDocument::u16(size_t offset) const
{
    return inRange(offset, 2) ? loadLe16(bytes.data() + offset) : 0;
}

uint32_t RwDocument::u32(size_t offset) const
{
    return inRange(offset, 4) ? loadLe32(bytes.data() + offset) : 0;
}

float RwDocument::f32(size_t offset) const
{
    return inRange(offset, 4) ? loadLeF32(bytes.data() + offset) : 0.0f;
}

std::string RwDocument::text(size_t offset, size_t maxLength) const
{
    std::string out;
    // Reaching the end of the buffer just ends the text; unlike the numeric reads, this sets no
    // error.
    for (size_t i = 0; i < maxLength && offset + i < bytes.size() && bytes[offset + i]; i++)
        out.push_back(char(bytes[offset + i]));
    return out;
}

std::vector<uint8_t> RwDocument::slice(size_t offset, size_t length) const
{
    if (!inRange(offset, length))
        return {};
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
}

static bool parseRange(const std::vector<uint8_t>& bytes, size_t begin, size_t end, int depth,
                       std::vector<RwChunk>* out, std::string* error)
{
    // Bounds the recursion on nested containers: the top level is depth 0, and depth 65 is
    // refused.
    if (depth > 64) {
        *error = "chunks nested too deeply";
        return false;
    }
    size_t at = begin;
    while (at < end) {
        char text[160];
        // Children must fill their container exactly, so 1 to 11 leftover bytes, too few for a
        // header, are an error and not padding.
        if (end - at < 12) {
            std::snprintf(text, sizeof(text), "%zu stray bytes at offset %zu (container ends at %zu)", end - at, at,
                          end);
            *error = text;
            return false;
        }
        RwChunk c;
        c.offset = at;
        c.payload = at + 12;
        auto u32 = [&](size_t o) { return loadLe32(bytes.data() + o); };
        c.type = u32(at);
        c.size = u32(at + 4);
        c.stamp = u32(at + 8);
        if (c.stamp != 0x1803FFFFu) {
            std::snprintf(text, sizeof(text), "chunk 0x%X at offset %zu has stamp 0x%08X", c.type, at, c.stamp);
            *error = text;
            return false;
        }
        // The header check above guarantees that payload is not past end, so the subtraction
        // cannot wrap. Passing this test also keeps the next position within the container.
        if (c.size > end - c.payload) {
            std::snprintf(text, sizeof(text), "chunk 0x%X at offset %zu of size %u overruns its container (ends %zu)",
                          c.type, at, c.size, end);
            *error = text;
            return false;
        }
        c.container = isRwContainer(c.type);
        // The child's own end becomes the limit for its children, and a message set deeper down is
        // passed up unchanged.
        if (c.container && !parseRange(bytes, c.payload, c.end(), depth + 1, &c.children, error))
            return false;
        at = c.end();
        out->push_back(std::move(c));
    }
    return true;
}

bool parseRwChunksAt(const RwDocument& doc, size_t begin, size_t end, std::vector<RwChunk>* out,
                     std::string* error)
{
    out->clear();
    if (begin > end || end > doc.bytes.size()) {
        *error = "range outside the buffer";
        return false;
    }
    // The whole buffer is passed with a sub-range, so the resulting offsets stay relative to the
    // document and work with its read methods.
    return parseRange(doc.bytes, begin, end, 0, out, error);
}

bool parseRwDocument(const uint8_t* data, size_t size, RwDocument* doc)
{
    // The copy replaces the old contents, so data must not point into doc's own bytes.
    doc->bytes.assign(data, data + size);
    doc->chunks.clear();
    doc->error.clear();
    return parseRange(doc->bytes, 0, size, 0, &doc->chunks, &doc->error);
}

bool loadRwDocument(const std::string& path, RwDocument* doc)
{
    // Cleared before opening, so a failed open leaves no chunks of an earlier file behind.
    doc->bytes.clear();
    doc->chunks.clear();
    doc->error.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        doc->error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return parseRwDocument(data.data(), data.size(), doc);
}

static void dumpChunks(const std::vector<RwChunk>& chunks, int depth, std::string* out)
{
    for (const RwChunk& c : chunks) {
        char line[96];
        // The empty string padded to width 2 * depth produces the indentation; top-level chunks
        // get none.
        std::snprintf(line, sizeof(line), "%*s0x%X size %u at %zu\n", 2 * depth, "", c.type, c.size, c.offset);
        *out += line;
        dumpChunks(c.children, depth + 1, out);
    }
}

std::string dumpRwTree(const RwDocument& doc)
{
    std::string out;
    dumpChunks(doc.chunks, 0, &out);
    return out;
}
