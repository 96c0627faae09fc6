#pragma once
// Test-side reader of RenderWare binary streams: parses a byte buffer (or a written .txd/.dff file) into a
// tree of chunks and checks on the way that every container's size is exactly the sum of its children.
//
//   RwDocument doc;
//   ASSERT_TRUE(loadRwDocument(path, &doc)) << doc.error;
//   const RwChunk* dict = doc.root(0x16);
//   const RwChunk* tex = dict->find(0x15);            // first native texture
//   uint32_t format = doc.u32(tex->find(0x1)->payload + 72);
//   std::cout << dumpRwTree(doc);                     // indented listing for failure messages
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct RwChunk {
    uint32_t type = 0;
    uint32_t size = 0;  // payload size from the header
    uint32_t stamp = 0; // library stamp from the header
    size_t offset = 0;  // offset of the 12-byte header in the buffer
    size_t payload = 0; // offset of the first payload byte
    bool container = false;
    std::vector<RwChunk> children; // parsed only for container types

    // Offset one past the last payload byte.
    size_t end() const { return payload + size; }
    // Total size including the header.
    size_t total() const { return size_t(size) + 12; }
    // The nth child of the given type, or null.
    const RwChunk* find(uint32_t childType, size_t nth = 0) const;
    // Number of children of the given type.
    size_t count(uint32_t childType) const;
    // Follows a path of child types (the first child of each type), e.g. path({0x7, 0x6}); null when missing.
    const RwChunk* path(std::initializer_list<uint32_t> types) const;
};

struct RwDocument {
    std::vector<uint8_t> bytes;
    std::vector<RwChunk> chunks; // top-level chunks
    mutable std::string error;   // first problem found (parse or out-of-range read); empty when fine

    // The nth top-level chunk of the given type, or null.
    const RwChunk* root(uint32_t type, size_t nth = 0) const;
    // Little-endian reads at a buffer offset; out-of-range reads return 0 and set error.
    uint8_t u8(size_t offset) const;
    uint16_t u16(size_t offset) const;
    uint32_t u32(size_t offset) const;
    int32_t i32(size_t offset) const { return int32_t(u32(offset)); }
    float f32(size_t offset) const;
    // The NUL-terminated text starting at offset, read at most maxLength bytes.
    std::string text(size_t offset, size_t maxLength) const;
    // Copy of length bytes at offset (empty and error set when out of range).
    std::vector<uint8_t> slice(size_t offset, size_t length) const;
    // The payload bytes of a chunk.
    std::vector<uint8_t> payloadOf(const RwChunk& chunk) const { return slice(chunk.payload, chunk.size); }

private:
    bool inRange(size_t offset, size_t length) const;
};

// True for the chunk types whose payload is a plain sequence of chunks.
bool isRwContainer(uint32_t type);

// Parses data into doc (a copy is kept); false with doc->error when a chunk overruns its parent, a container's
// children do not fill it exactly, or a header stamp is not 0x1803FFFF.
bool parseRwDocument(const uint8_t* data, size_t size, RwDocument* doc);

// Reads a file and parses it; false with doc->error when the file cannot be read or does not parse.
bool loadRwDocument(const std::string& path, RwDocument* doc);

// Parses the chunks in [begin, end) of doc's buffer into out, for chunks nested inside mixed payloads (e.g. the
// texture chunks inside a normal-map or material-effects extension); false with a message on a bad layout.
bool parseRwChunksAt(const RwDocument& doc, size_t begin, size_t end, std::vector<RwChunk>* out,
                     std::string* error);

// Indented listing of the tree: type, size and offset of every chunk.
std::string dumpRwTree(const RwDocument& doc);
