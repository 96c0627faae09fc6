#include "collision/col3_writer.h"

#include "common/little_endian.h"

namespace {

// Stores into an output sized beforehand, advancing the write position.
uint8_t* put8(uint8_t* p, uint8_t v)
{
    *p = v;
    return p + 1;
}

uint8_t* put16(uint8_t* p, uint16_t v)
{
    storeLe16(p, v);
    return p + 2;
}

uint8_t* put32(uint8_t* p, uint32_t v)
{
    storeLe32(p, v);
    return p + 4;
}

uint8_t* putFloats(uint8_t* p, const float* f, size_t n)
{
    storeLeF32s(p, f, n);
    return p + 4 * n;
}

// Vertices are stored as three 16-bit coordinates, padded to 4 bytes.
uint64_t vertexAreaBytes(uint64_t v)
{
    return v > 0 ? 6u * v + ((v & 1u) ? 2u : 0u) : 0u;
}

// Face groups of 28 bytes each, followed by their 4-byte count.
uint64_t groupAreaBytes(bool hasGroups, uint64_t g)
{
    return hasGroups ? 28u * g + 4u : 0u;
}

} // namespace

uint64_t col3FileSize(uint64_t v, uint64_t f, bool hasGroups, uint64_t g)
{
    // The 8 bytes of magic and size, the 112 further header bytes, then the areas.
    return 8u + 112u + vertexAreaBytes(v) + groupAreaBytes(hasGroups, g) + 8u * f;
}

void encodeCol3File(const ColModel& model, std::vector<uint8_t>* out)
{
    // Counts as written: faces within the 16-bit field.
    uint32_t v = uint32_t(model.vertices.size());
    uint32_t f = uint32_t(model.faces.size());
    if (f > kColFileFaceLimit)
        f = kColFileFaceLimit;
    bool hasGroups = (model.flags & kColFlagHasFaceGroups) != 0;
    uint32_t g = hasGroups ? uint32_t(model.faceGroups.size()) : 0;

    uint32_t vertexBytes = uint32_t(vertexAreaBytes(v));
    uint32_t groupBytes = uint32_t(groupAreaBytes(hasGroups, g));
    uint32_t size = uint32_t(col3FileSize(v, f, hasGroups, g)) - 8u;
    // Offsets count from the size field at file offset 4, so the first byte after the header is 116.
    uint32_t vertexOffset = v > 0 ? 116u : 0u;
    uint32_t faceOffset = f > 0 ? 116u + vertexBytes + groupBytes : 0u;

    // Every byte below is stored once; the padding and zero fields are stored explicitly too.
    out->resize(size_t(size) + 8u);
    uint8_t* p = out->data();
    const char magic[4] = {'C', 'O', 'L', '3'};
    for (char c : magic)
        p = put8(p, uint8_t(c));
    p = put32(p, size);
    for (size_t i = 0; i < sizeof(model.name); ++i)
        p = put8(p, uint8_t(model.name[i]));
    p = put16(p, uint16_t(model.modelId));
    p = putFloats(p, model.boundsMin, 3);
    p = putFloats(p, model.boundsMax, 3);
    p = putFloats(p, model.boundsCentre, 3);
    p = putFloats(p, &model.boundsRadius, 1);
    p = put16(p, model.numSpheres);
    p = put16(p, model.numBoxes);
    p = put16(p, uint16_t(f));
    p = put8(p, model.numLines);
    p = put8(p, 0);
    p = put32(p, model.flags);
    p = put32(p, 0); // sphere offset
    p = put32(p, 0); // box offset
    p = put32(p, 0); // line offset
    p = put32(p, vertexOffset);
    p = put32(p, faceOffset);
    for (int i = 0; i < 4; ++i)
        p = put32(p, 0); // reserved

    const ColVertex* vertices = model.vertices.data();
    for (uint32_t i = 0; i < v; ++i) {
        p = put16(p, uint16_t(vertices[i].x));
        p = put16(p, uint16_t(vertices[i].y));
        p = put16(p, uint16_t(vertices[i].z));
    }
    if (v & 1u)
        p = put16(p, 0);
    if (hasGroups) {
        for (uint32_t i = 0; i < g; ++i) {
            const ColFaceGroup& grp = model.faceGroups[i];
            p = putFloats(p, grp.min, 3);
            p = putFloats(p, grp.max, 3);
            p = put16(p, grp.startFace);
            p = put16(p, grp.endFace);
        }
        p = put32(p, g);
    }
    const ColFace* faces = model.faces.data();
    for (uint32_t i = 0; i < f; ++i) {
        const ColFace& face = faces[i];
        p = put16(p, face.a);
        p = put16(p, face.b);
        p = put16(p, face.c);
        p = put8(p, face.material);
        p = put8(p, face.light);
    }
}
