/*
 * Turns the bytes of texture dictionaries, clumps and COL3 collision files into plain structures,
 * or returns false with a reason. Dictionaries and clumps are trees of chunks: readChunk keeps a
 * chunk inside its parent, Fields reads the values of a struct chunk, and the end of one chunk is
 * where its next sibling starts. Collision files have no chunks and are read at fixed header
 * offsets. The parse functions check layout and sizes; the validate functions then check that
 * triangles, faces, frames and atomics refer to entries that exist, so code that follows those
 * indices needs both, parse first. A parse that returns false can leave part of its result in
 * *out.
 */
#include "report/rw_read.h"

#include "common/little_endian.h"

#include <cstring>

namespace {

// Chunk type ids, compared with the first 32-bit word of a chunk header.
constexpr uint32_t kStruct = 0x1;
constexpr uint32_t kString = 0x2;
constexpr uint32_t kExtension = 0x3;
constexpr uint32_t kTexture = 0x6;
constexpr uint32_t kMaterial = 0x7;
constexpr uint32_t kMaterialList = 0x8;
constexpr uint32_t kFrameList = 0xE;
constexpr uint32_t kGeometry = 0xF;
constexpr uint32_t kClump = 0x10;
constexpr uint32_t kUnicodeString = 0x13;
constexpr uint32_t kAtomic = 0x14;
constexpr uint32_t kNativeTexture = 0x15;
constexpr uint32_t kTextureDictionary = 0x16;
constexpr uint32_t kGeometryList = 0x1A;

// Counts are bounded by the bytes that hold them; beyond this many entries a file is refused all the same.
constexpr uint32_t kMaxListEntries = 1u << 24;

// Offsets count from the start of the whole buffer, not from the parent. After a successful
// readChunk, payload <= end <= the parent's end, so the first child can be read at payload and the
// next sibling at end.
struct Chunk {
    uint32_t type = 0;
    size_t payload = 0; // first payload byte
    size_t end = 0;     // one past the last payload byte
};

// Fields read in order from [pos, end) of a buffer; a read past end fails and names the field.
struct Fields {
    // Neither the buffer nor the reason string is owned; both must outlive the reader. pos never
    // passes end, and the subtractions below rely on that.
    const uint8_t* data;
    size_t pos;
    size_t end;
    std::string* reason;

    // Compares by subtraction, since pos + n could wrap around for a huge n. It does not advance
    // pos; callers that use it directly move pos themselves.
    bool need(size_t n, const char* what)
    {
        if (end - pos >= n)
            return true;
        *reason = std::string(what) + " runs past its chunk";
        return false;
    }
    bool u8(uint8_t* v, const char* what)
    {
        if (!need(1, what))
            return false;
        *v = data[pos++];
        return true;
    }
    bool u16(uint16_t* v, const char* what)
    {
        if (!need(2, what))
            return false;
        *v = loadLe16(data + pos);
        pos += 2;
        return true;
    }
    bool u32(uint32_t* v, const char* what)
    {
        if (!need(4, what))
            return false;
        *v = loadLe32(data + pos);
        pos += 4;
        return true;
    }
    // Reinterprets the stored word as signed, so 0xFFFFFFFF reads as -1, the form a frame without
    // a parent or a material stored in place can take.
    bool i32(int32_t* v, const char* what)
    {
        uint32_t u;
        if (!u32(&u, what))
            return false;
        *v = int32_t(u);
        return true;
    }
    bool f32(float* v, const char* what)
    {
        uint32_t u;
        if (!u32(&u, what))
            return false;
        // Copies the bit pattern; a conversion would turn the integer into a different number.
        std::memcpy(v, &u, 4);
        return true;
    }
    // Reads count floats in one step, with a single bounds check before the vector is sized. On
    // failure neither the vector nor pos changes.
    bool floats(std::vector<float>* out, uint64_t count, const char* what)
    {
        // Dividing the room avoids overflow in 4 * count. With 10 bytes left, 10 / 4 = 2 floats
        // fit and a count of 3 fails. No buffer has size_t(-1) bytes left, so that call to need
        // always fails and serves to write the usual reason.
        if (count > (end - pos) / 4)
            return need(size_t(-1), what);
        out->resize(size_t(count));
        for (size_t i = 0; i < count; i++) {
            uint32_t u = loadLe32(data + pos + 4 * i);
            std::memcpy(&(*out)[i], &u, 4);
        }
        pos += 4 * size_t(count);
        return true;
    }
    bool bytes(std::vector<uint8_t>* out, uint64_t count, const char* what)
    {
        if (count > end - pos)
            return need(size_t(-1), what);
        // The check above comes first, so a corrupt size cannot cause a large allocation: at most
        // the bytes left in the chunk are copied.
        out->assign(data + pos, data + pos + size_t(count));
        pos += size_t(count);
        return true;
    }
};

// True when count records of at least perRecord bytes each fit in room bytes; otherwise the reason names the
// records' kind and where they would end.
bool countFits(uint32_t count, size_t room, size_t perRecord, const char* kind, const char* where,
               std::string* reason)
{
    // Called before a vector is resized to a count from the file, so memory use stays in
    // proportion to the file's size. The division rounds down: 100 bytes of room at 56 per record
    // admit one record, not two. It also avoids overflow in count * perRecord.
    if (count <= room / perRecord)
        return true;
    *reason = std::string(kind) + " count " + std::to_string(count) + " runs past the " + where;
    return false;
}

// Reads the chunk header at pos, which must fit with its payload inside [pos, limit).
bool readChunk(const uint8_t* data, size_t pos, size_t limit, Chunk* out, const char* what, std::string* reason)
{
    // Needs pos <= limit, which holds because callers pass the payload or end of a chunk already
    // checked against the same limit or a wider one they lie within.
    if (limit - pos < 12) {
        *reason = std::string(what) + ": chunk header runs past its parent";
        return false;
    }
    // The header is three 32-bit words: type, payload size, and a third that is not read. A chunk
    // at 0 with size 40 has its payload at 12 and its end at 52, so limit must be at least 52.
    out->type = loadLe32(data + pos);
    uint32_t size = loadLe32(data + pos + 4);
    out->payload = pos + 12;
    // The subtraction cannot wrap, as the 12 header bytes were checked first; adding size to
    // payload before the test could, where size_t has 32 bits.
    if (size > limit - out->payload) {
        *reason = std::string(what) + ": chunk of " + std::to_string(size) + " bytes runs past its parent";
        return false;
    }
    out->end = out->payload + size;
    return true;
}

// Reads the chunk at pos and requires its type.
bool expectChunk(const uint8_t* data, size_t pos, size_t limit, uint32_t type, Chunk* out, const char* what,
                 std::string* reason)
{
    if (!readChunk(data, pos, limit, out, what, reason))
        return false;
    // *out is already filled in when the type is wrong, which is how the reason can name the type
    // that was found.
    if (out->type != type) {
        *reason = std::string(what) + ": expected chunk " + std::to_string(type) + ", found " +
                  std::to_string(out->type);
        return false;
    }
    return true;
}

// The text of a string chunk: 8-bit up to its first zero byte; UTF-16 kept as its low bytes.
bool readStringChunk(const uint8_t* data, size_t pos, size_t limit, std::string* text, size_t* next,
                     std::string* reason)
{
    // The header is read without requiring a type, because two types are accepted. *next is set
    // only on success.
    Chunk c;
    if (!readChunk(data, pos, limit, &c, "texture name", reason))
        return false;
    text->clear();
    if (c.type == kString) {
        // Both limits are needed: a string that fills its chunk has no zero byte to stop at.
        for (size_t i = c.payload; i < c.end && data[i] != 0; i++)
            text->push_back(char(data[i]));
    } else if (c.type == kUnicodeString) {
        // Two bytes are taken at a time, and i + 1 < c.end leaves an odd last byte unread. Code
        // units below 0x80 are kept; any other becomes '?', so a character stored as a surrogate
        // pair gives two of them.
        for (size_t i = c.payload; i + 1 < c.end; i += 2) {
            uint16_t ch = loadLe16(data + i);
            if (ch == 0)
                break;
            text->push_back(ch < 0x80 ? char(ch) : '?');
        }
    } else {
        *reason = "texture name: expected a string chunk, found " + std::to_string(c.type);
        return false;
    }
    *next = c.end;
    return true;
}

// Reads one texture from a single struct chunk: fixed fields, then the palette, then the levels,
// each behind its own 32-bit size. The fields have no padding between them, so the order of the
// reads is the file format and cannot be changed.
bool parseNativeTexture(const uint8_t* data, const Chunk& chunk, ReadTexture* t, std::string* reason)
{
    Chunk s;
    if (!expectChunk(data, chunk.payload, chunk.end, kStruct, &s, "native texture", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    uint32_t filter;
    if (!f.u32(&t->platformId, "platform id") || !f.u32(&filter, "filter mode") || !f.need(64, "texture name"))
        return false;
    // The name is scanned in place, which the need(64) above allows. pos then moves by the full 64
    // bytes whatever the name's length, because the next field starts after the whole area.
    const uint8_t* area = data + f.pos;
    size_t length = 0;
    while (length < 64 && area[length] != 0)
        length++;
    t->name.assign(reinterpret_cast<const char*>(area), length);
    f.pos += 64;
    uint8_t rasterType;
    if (!f.u32(&t->rasterFormat, "raster format") || !f.u32(&t->d3dFormat, "pixel format") ||
        !f.u16(&t->width, "width") || !f.u16(&t->height, "height") || !f.u8(&t->depth, "depth") ||
        !f.u8(&t->numLevels, "level count") || !f.u8(&rasterType, "raster type") || !f.u8(&t->flags, "flags"))
        return false;
    // Checked before the palette and levels, whose layout below is read only for platforms 8 and
    // 9.
    if (t->platformId != 8 && t->platformId != 9) {
        *reason = "texture platform " + std::to_string(t->platformId) + " is not Direct3D";
        return false;
    }
    // The palette's size is not stored but follows from the format bits: 0x4000 gives 128 bytes,
    // 0x2000 gives 1024, neither gives none. A format of 0x2500 has the 0x2000 bit and so takes
    // 1024 bytes. 0x4000 is tested first and wins if both are set.
    uint32_t paletteBytes = (t->rasterFormat & 0x4000) ? 128 : (t->rasterFormat & 0x2000) ? 1024 : 0;
    if (!f.bytes(&t->palette, paletteBytes, "palette"))
        return false;
    // On platform 9 the 0x2 flag means six faces, each with its own set of levels. numLevels stays
    // the count for one face while levels holds them all: 3 levels with six faces make 18 entries.
    // One byte of levels times 6 is at most 1530, so the resize needs no check against the file.
    uint32_t faces = (t->platformId == 9 && (t->flags & 0x2)) ? 6 : 1;
    uint32_t stored = uint32_t(t->numLevels) * faces;
    t->levels.resize(stored);
    for (uint32_t i = 0; i < stored; i++) {
        uint32_t bytes;
        if (!f.u32(&bytes, "level size") || !f.bytes(&t->levels[i], bytes, "level"))
            return false;
    }
    return true;
}

// The frame list's struct: count, then 56 bytes per frame.
bool parseFrameList(const uint8_t* data, const Chunk& chunk, ReadClump* clump, std::string* reason)
{
    Chunk s;
    if (!expectChunk(data, chunk.payload, chunk.end, kStruct, &s, "frame list", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    uint32_t count;
    if (!f.u32(&count, "frame count"))
        return false;
    // This check covers the whole array, so the float reads in the loop can ignore their results.
    if (!countFits(count, f.end - f.pos, 56, "frame", "frame list", reason))
        return false;
    clump->frames.resize(count);
    for (ReadFrame& frame : clump->frames) {
        int32_t flags;
        for (float& v : frame.rotation)
            f.f32(&v, "frame");
        for (float& v : frame.position)
            f.f32(&v, "frame");
        // The parent is stored as read. Whether it comes before its child is checked in
        // validateClump.
        if (!f.i32(&frame.parent, "frame parent") || !f.i32(&flags, "frame flags"))
            return false;
    }
    return true;
}

// Reads the colour and, for a textured material, the texture's name. An untextured one returns
// early with textureName untouched, and no texture chunk is looked for.
bool parseMaterial(const uint8_t* data, const Chunk& chunk, ReadMaterial* m, std::string* reason)
{
    Chunk s;
    if (!expectChunk(data, chunk.payload, chunk.end, kStruct, &s, "material", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    int32_t flags, reserved, textured;
    if (!f.i32(&flags, "material flags") || !f.u8(&m->colour[0], "material colour") ||
        !f.u8(&m->colour[1], "material colour") || !f.u8(&m->colour[2], "material colour") ||
        !f.u8(&m->colour[3], "material colour") || !f.i32(&reserved, "material") ||
        !f.i32(&textured, "material textured flag"))
        return false;
    m->textured = textured != 0;
    if (!m->textured)
        return true;
    // The texture chunk follows the material's struct, and holds a struct of its own followed by
    // the name. That inner struct is only stepped over; ts.end is where the name starts.
    Chunk tex, ts;
    if (!expectChunk(data, s.end, chunk.end, kTexture, &tex, "material texture", reason) ||
        !expectChunk(data, tex.payload, tex.end, kStruct, &ts, "material texture", reason))
        return false;
    // Required by readStringChunk but not used: whatever follows the name in the texture chunk is
    // left unread.
    size_t next;
    return readStringChunk(data, ts.end, tex.end, &m->textureName, &next, reason);
}

// The struct holds one index per material, and the material chunks follow it only for entries that
// are not repeats. Triangles refer to positions in the resulting list, so a repeat must still take
// up its own entry.
bool parseMaterialList(const uint8_t* data, const Chunk& chunk, ReadGeometry* g, std::string* reason)
{
    Chunk s;
    if (!expectChunk(data, chunk.payload, chunk.end, kStruct, &s, "material list", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    uint32_t count;
    if (!f.u32(&count, "material count"))
        return false;
    if (!countFits(count, f.end - f.pos, 4, "material", "material list", reason))
        return false;
    std::vector<int32_t> indices(count);
    for (int32_t& index : indices)
        f.i32(&index, "material index");
    g->materials.resize(count);
    size_t pos = s.end;
    for (uint32_t i = 0; i < count; i++) {
        // A non-negative index repeats an earlier material; -1 stores one here.
        if (indices[i] >= 0) {
            // Requiring an earlier index means the entry copied below is already filled in. With
            // indices -1, -1, 0 the file stores two material chunks and the third entry is a copy
            // of the first.
            if (uint32_t(indices[i]) >= i) {
                *reason = "material " + std::to_string(i) + " repeats material " + std::to_string(indices[i]) +
                          ", which does not come before it";
                return false;
            }
            // pos stays where it is, since a repeat has no chunk of its own; moving it would skip
            // the next stored material.
            g->materials[i] = g->materials[size_t(indices[i])];
            continue;
        }
        Chunk m;
        if (!expectChunk(data, pos, chunk.end, kMaterial, &m, "material", reason) ||
            !parseMaterial(data, m, &g->materials[i], reason))
            return false;
        pos = m.end;
    }
    return true;
}

// Reads a geometry's struct in file order: counts, vertex colours, texture coordinate sets,
// triangles, morph targets, then the material list in the chunk after it. Only the first
// coordinate set and the first target's positions are kept; the rest is read to get past it and to
// prove that it fits.
bool parseGeometry(const uint8_t* data, const Chunk& chunk, ReadGeometry* g, std::string* reason)
{
    Chunk s;
    if (!expectChunk(data, chunk.payload, chunk.end, kStruct, &s, "geometry", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    uint32_t triangles, vertices, targets;
    if (!f.u32(&g->format, "geometry format") || !f.u32(&triangles, "triangle count") ||
        !f.u32(&vertices, "vertex count") || !f.u32(&targets, "morph target count"))
        return false;
    // With this bit set, the arrays read below are not in the struct, so the geometry is refused
    // before any of them is looked for.
    if (g->format & 0x1000000) {
        *reason = "geometry holds native data, not vertices";
        return false;
    }
    // Bounding the counts at 2^24 keeps byte sizes such as 8 * triangles, at most 2^27, within a
    // 32-bit size_t. At least one morph target is required because positions are taken from target
    // 0.
    if (triangles > kMaxListEntries || vertices > kMaxListEntries || targets == 0 || targets > kMaxListEntries) {
        *reason = "geometry counts out of range (" + std::to_string(triangles) + " triangles, " +
                  std::to_string(vertices) + " vertices, " + std::to_string(targets) + " morph targets)";
        return false;
    }
    g->numVertices = vertices;
    // Bits 16 to 23 give the number of coordinate sets; when they are zero, the flags decide: 0x80
    // means two, otherwise 0x4 means one. A format of 0x00020004 has two sets, while 0x00000004
    // has one.
    uint32_t sets = (g->format >> 16) & 0xFF;
    if (sets == 0)
        sets = (g->format & 0x80) ? 2 : (g->format & 0x4) ? 1 : 0;
    if (vertices > 0) {
        if ((g->format & 0x8) && !f.need(4 * size_t(vertices), "vertex colours"))
            return false;
        // Vertex colours are skipped, not kept, but pos must still pass them to reach the texture
        // coordinates.
        if (g->format & 0x8)
            f.pos += 4 * size_t(vertices);
        for (uint32_t set = 0; set < sets; set++) {
            std::vector<float> uv;
            // Two floats per vertex, so a geometry of 3 vertices takes 24 bytes for each set. The
            // product is made in 64 bits before the reader checks it.
            if (!f.floats(&uv, 2 * uint64_t(vertices), "texture coordinates"))
                return false;
            if (set == 0)
                g->uvs = std::move(uv);
        }
        // One check for all triangles, at four 16-bit values each, which is why the reads in the
        // loop ignore their results.
        if (!f.need(8 * size_t(triangles), "triangles"))
            return false;
        g->triangles.resize(triangles);
        for (ReadTriangle& t : g->triangles) {
            // Stored as b, a, material, c.
            f.u16(&t.b, "triangle");
            f.u16(&t.a, "triangle");
            f.u16(&t.material, "triangle");
            f.u16(&t.c, "triangle");
        }
    } else if (triangles > 0) {
        *reason = "geometry has " + std::to_string(triangles) + " triangles and no vertices";
        return false;
    }
    // Every target takes at least 24 bytes, for the sphere and two flags, so a large target count
    // ends at the struct's end and not after millions of rounds.
    for (uint32_t target = 0; target < targets; target++) {
        float sphere[4];
        int32_t hasVertices, hasNormals;
        for (float& v : sphere)
            if (!f.f32(&v, "bounding sphere"))
                return false;
        if (!f.i32(&hasVertices, "morph target") || !f.i32(&hasNormals, "morph target"))
            return false;
        std::vector<float> positions, normals;
        // Positions are optional. When target 0 has none, g->positions stays empty, and
        // validateClump refuses the geometry if it has triangles.
        if (hasVertices && !f.floats(&positions, 3 * uint64_t(vertices), "vertex positions"))
            return false;
        if (hasNormals && !f.floats(&normals, 3 * uint64_t(vertices), "vertex normals"))
            return false;
        if (target == 0)
            g->positions = std::move(positions);
    }
    Chunk list;
    // The material list must come directly after the struct. Chunks after it inside the geometry
    // are not looked at, because the caller goes on from the geometry's own end.
    return expectChunk(data, s.end, chunk.end, kMaterialList, &list, "geometry", reason) &&
           parseMaterialList(data, list, g, reason);
}

// Geometry chunks follow the struct one after another. They are parsed in place into the resized
// vector, so their order in the file is the index that atomics use.
bool parseGeometryList(const uint8_t* data, const Chunk& chunk, ReadClump* clump, std::string* reason)
{
    Chunk s;
    if (!expectChunk(data, chunk.payload, chunk.end, kStruct, &s, "geometry list", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    uint32_t count;
    if (!f.u32(&count, "geometry count"))
        return false;
    // Every geometry takes at least its 12-byte header.
    if (!countFits(count, chunk.end - s.end, 12, "geometry", "geometry list", reason))
        return false;
    clump->geometries.resize(count);
    size_t pos = s.end;
    for (ReadGeometry& g : clump->geometries) {
        Chunk c;
        if (!expectChunk(data, pos, chunk.end, kGeometry, &c, "geometry", reason) ||
            !parseGeometry(data, c, &g, reason))
            return false;
        pos = c.end;
    }
    return true;
}

// Stores the two indices without checking them; validateClump compares them with the finished
// lists. Later fields of the struct are ignored.
bool parseAtomic(const uint8_t* data, const Chunk& chunk, ReadAtomic* atomic, std::string* reason)
{
    Chunk s;
    if (!expectChunk(data, chunk.payload, chunk.end, kStruct, &s, "atomic", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    return f.u32(&atomic->frame, "atomic frame") && f.u32(&atomic->geometry, "atomic geometry");
}

uint16_t le16(const uint8_t* p)
{
    return loadLe16(p);
}

// Assembles the float through loadLe32 and memcpy, so p needs no alignment.
float f32At(const uint8_t* p)
{
    uint32_t u = loadLe32(p);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// One COL3 model at [begin, end): the 120-byte header, then its areas at offsets counted from begin + 4.
bool parseColModel(const uint8_t* data, size_t begin, size_t end, ReadColModel* m, std::string* reason)
{
    // The header is read without bounds checks; parseCollision guarantees that [begin, end) holds
    // at least 120 bytes.
    const uint8_t* h = data + begin;
    size_t length = 0;
    // The name may fill all 22 bytes without a zero byte, so the length is bounded as well.
    while (length < 22 && h[8 + length] != 0)
        length++;
    m->name.assign(reinterpret_cast<const char*>(h + 8), length);
    for (int i = 0; i < 3; i++) {
        m->boundsMin[i] = f32At(h + 32 + 4 * i);
        m->boundsMax[i] = f32At(h + 44 + 4 * i);
    }
    uint32_t faces = le16(h + 76);
    uint32_t flags = loadLe32(h + 80);
    uint32_t vertexOffset = loadLe32(h + 96);
    uint32_t faceOffset = loadLe32(h + 100);
    size_t size = end - begin; // the model's bytes, from its magic on
    // The vertex area ends where the face groups (with their count) or the faces begin, else at the model's end.
    size_t vertexEnd = size;
    if (faces > 0) {
        // Offsets count from 4 bytes into the model, so 116 is the first one past the 120-byte
        // header. The order of the tests matters: faceOffset must be known not to exceed size - 4
        // before it is subtracted. Each face takes 8 bytes.
        if (faceOffset < 116 || faceOffset > size - 4 || uint64_t(faces) * 8 > size - 4 - faceOffset) {
            *reason = "collision faces (" + std::to_string(faces) + " at " + std::to_string(faceOffset) +
                      ") run past the model";
            return false;
        }
        vertexEnd = 4 + size_t(faceOffset);
        // Face groups, when flagged, lie just before the faces: 28 bytes each, then their count in
        // the last 4 bytes. They are not kept, only cut off the vertex area. With faceOffset 200
        // and 2 groups, vertexEnd goes from 204 to 204 - 4 - 56 = 144.
        if (flags & 8) {
            uint32_t groups = loadLe32(data + begin + vertexEnd - 4);
            if (uint64_t(groups) * 28 + 4 > vertexEnd - 120) {
                *reason = "collision face groups (" + std::to_string(groups) + ") run past the model";
                return false;
            }
            vertexEnd -= 4 + 28 * size_t(groups);
        }
        m->faces.resize(faces);
        const uint8_t* p = data + begin + 4 + faceOffset;
        for (ReadColFace& face : m->faces) {
            face.a = le16(p);
            face.b = le16(p + 2);
            face.c = le16(p + 4);
            face.material = p[6];
            face.light = p[7];
            p += 8;
        }
    }
    // An offset of zero means no vertices; validateCollision then refuses the model if it has
    // faces.
    if (vertexOffset != 0) {
        if (vertexOffset < 116 || 4 + size_t(vertexOffset) > vertexEnd) {
            *reason = "collision vertices at " + std::to_string(vertexOffset) + " lie outside the model";
            return false;
        }
        // The vertex count is worked out from the space available, at three 16-bit values or 6
        // bytes per vertex. With vertexEnd 144 and offset 116, (144 - 4 - 116) / 6 gives 4. A
        // remainder under 6 bytes is dropped by the division.
        size_t count = (vertexEnd - 4 - vertexOffset) / 6;
        m->vertices.resize(3 * count);
        const uint8_t* p = data + begin + 4 + vertexOffset;
        // The coordinates are kept as the signed 16-bit integers in the file; no scale is applied
        // here.
        for (size_t i = 0; i < 3 * count; i++)
            m->vertices[i] = int16_t(le16(p + 2 * i));
    }
    return true;
}

} // namespace

// Textures are appended one at a time as they are read, so a count too large for the file fails at
// the first missing chunk without reserving memory for it. On failure the textures before the bad
// one stay in *out.
bool parseTextureDictionary(const uint8_t* data, size_t size, ReadDictionary* out, std::string* reason)
{
    *out = ReadDictionary();
    Chunk root, s;
    if (!expectChunk(data, 0, size, kTextureDictionary, &root, "texture dictionary", reason) ||
        !expectChunk(data, root.payload, root.end, kStruct, &s, "texture dictionary", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    uint16_t count;
    if (!f.u16(&count, "texture count") || !f.u16(&out->deviceId, "device id"))
        return false;
    size_t pos = s.end;
    for (uint32_t i = 0; i < count; i++) {
        Chunk c;
        ReadTexture texture;
        if (!expectChunk(data, pos, root.end, kNativeTexture, &c, "native texture", reason) ||
            !parseNativeTexture(data, c, &texture, reason)) {
            *reason = "texture " + std::to_string(i + 1) + " of " + std::to_string(count) + ": " + *reason;
            return false;
        }
        out->textures.push_back(std::move(texture));
        pos = c.end;
    }
    return true;
}

// Looks at one texture only, so a caller can pass over a bad one and still use the others in the
// dictionary.
bool validateTexture(const ReadTexture& t, std::string* reason)
{
    if (t.width == 0 || t.height == 0) {
        *reason = "texture has no size";
        return false;
    }
    if (t.numLevels == 0 || t.levels.empty()) {
        *reason = "texture has no level";
        return false;
    }
    return true;
}

// Reads the chunks in one fixed order: struct, frame list, geometry list, atomics, extension. A
// chunk of another type in any of these places makes the parse fail.
bool parseClump(const uint8_t* data, size_t size, ReadClump* out, std::string* reason)
{
    *out = ReadClump();
    Chunk root, s;
    if (!expectChunk(data, 0, size, kClump, &root, "clump", reason) ||
        !expectChunk(data, root.payload, root.end, kStruct, &s, "clump", reason))
        return false;
    Fields f{data, s.payload, s.end, reason};
    uint32_t atomics;
    if (!f.u32(&atomics, "atomic count"))
        return false;
    Chunk frames, geometries;
    if (!expectChunk(data, s.end, root.end, kFrameList, &frames, "clump", reason) ||
        !parseFrameList(data, frames, out, reason) ||
        !expectChunk(data, frames.end, root.end, kGeometryList, &geometries, "clump", reason) ||
        !parseGeometryList(data, geometries, out, reason))
        return false;
    // Atomics are chunks of their own, each with at least a 12-byte header, so the count is
    // checked against the room after the geometry list and not against the struct that holds it.
    if (!countFits(atomics, root.end - geometries.end, 12, "atomic", "clump", reason))
        return false;
    out->atomics.resize(atomics);
    size_t pos = geometries.end;
    for (ReadAtomic& atomic : out->atomics) {
        Chunk c;
        if (!expectChunk(data, pos, root.end, kAtomic, &c, "atomic", reason) || !parseAtomic(data, c, &atomic, reason))
            return false;
        pos = c.end;
    }
    Chunk extension;
    // The extension must be present straight after the last atomic; its contents are not read.
    return expectChunk(data, pos, root.end, kExtension, &extension, "clump", reason);
}

// Expects a clump that parseClump has accepted. After it returns true, an atomic's frame and
// geometry and a triangle's vertices and material can be used as indices directly.
bool validateClump(const ReadClump& clump, std::string* reason)
{
    for (size_t i = 0; i < clump.frames.size(); i++) {
        int32_t parent = clump.frames[i].parent;
        // A parent before its child rules out cycles and lets one forward pass over the frames
        // combine each with its parent. Frame 2 may have parent 0 or 1, but not 2 or 3. A negative
        // parent marks a frame without one.
        if (parent >= 0 && size_t(parent) >= i) {
            *reason = "frame " + std::to_string(i) + " has parent " + std::to_string(parent) +
                      ", which does not come before it";
            return false;
        }
    }
    for (size_t i = 0; i < clump.atomics.size(); i++) {
        const ReadAtomic& a = clump.atomics[i];
        if (a.frame >= clump.frames.size() || a.geometry >= clump.geometries.size()) {
            *reason = "atomic " + std::to_string(i) + " names frame " + std::to_string(a.frame) + " and geometry " +
                      std::to_string(a.geometry) + ", which do not exist";
            return false;
        }
    }
    for (size_t gi = 0; gi < clump.geometries.size(); gi++) {
        const ReadGeometry& g = clump.geometries[gi];
        if (!g.triangles.empty() && g.positions.empty()) {
            *reason = "geometry " + std::to_string(gi) + " has triangles but no positions";
            return false;
        }
        for (size_t ti = 0; ti < g.triangles.size(); ti++) {
            const ReadTriangle& t = g.triangles[ti];
            // numVertices also bounds positions, which holds three floats for each vertex whenever
            // it is not empty.
            if (t.a >= g.numVertices || t.b >= g.numVertices || t.c >= g.numVertices) {
                *reason = "geometry " + std::to_string(gi) + ": triangle " + std::to_string(ti) +
                          " names a vertex past its " + std::to_string(g.numVertices);
                return false;
            }
            if (t.material >= g.materials.size()) {
                *reason = "geometry " + std::to_string(gi) + ": triangle " + std::to_string(ti) + " has material " +
                          std::to_string(t.material) + " of " + std::to_string(g.materials.size());
                return false;
            }
        }
    }
    return true;
}

// Models lie end to end with nothing between them, so the loop must land exactly on the end of the
// file; leftover bytes are taken for another header and refused. Models read before a failure stay
// in *out.
bool parseCollision(const uint8_t* data, size_t size, ReadCollision* out, std::string* reason)
{
    *out = ReadCollision();
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 120) {
            *reason = "collision header at byte " + std::to_string(pos) + " runs past the file";
            return false;
        }
        if (std::memcmp(data + pos, "COL3", 4) != 0) {
            *reason = "no COL3 model at byte " + std::to_string(pos);
            return false;
        }
        uint32_t modelSize = loadLe32(data + pos + 4);
        // The stored size leaves out the first 8 bytes, the magic and the size itself. 112 is
        // therefore the least that completes the 120-byte header parseColModel reads. The
        // subtraction cannot wrap, as at least 120 bytes are left here.
        if (modelSize < 112 || modelSize > size - pos - 8) {
            *reason = "collision model of " + std::to_string(modelSize) + " bytes runs past the file";
            return false;
        }
        ReadColModel model;
        if (!parseColModel(data, pos, pos + 8 + modelSize, &model, reason))
            return false;
        out->models.push_back(std::move(model));
        pos += 8 + size_t(modelSize);
    }
    // Reached with no models only when size is 0, since any other input either adds a model or
    // fails in the loop.
    if (out->models.empty()) {
        *reason = "empty collision file";
        return false;
    }
    return true;
}

// vertices holds three values per vertex, so its size is divided by 3 before the faces' indices
// are compared. A model without vertices has a count of 0, and any face in it fails.
bool validateCollision(const ReadCollision& collision, std::string* reason)
{
    for (const ReadColModel& m : collision.models) {
        size_t count = m.vertices.size() / 3;
        for (size_t i = 0; i < m.faces.size(); i++) {
            const ReadColFace& f = m.faces[i];
            if (f.a >= count || f.b >= count || f.c >= count) {
                *reason = "collision face " + std::to_string(i) + " names a vertex past its " +
                          std::to_string(count);
                return false;
            }
        }
    }
    return true;
}
