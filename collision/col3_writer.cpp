#include "collision/col3_writer.h"

#include "common/little_endian.h"

#include <cstring>

namespace {

void put8(std::vector<uint8_t>* out, uint8_t v)
{
    out->push_back(v);
}

void put16(std::vector<uint8_t>* out, uint16_t v)
{
    uint8_t bytes[2];
    storeLe16(bytes, v);
    out->insert(out->end(), bytes, bytes + 2);
}

void put32(std::vector<uint8_t>* out, uint32_t v)
{
    uint8_t bytes[4];
    storeLe32(bytes, v);
    out->insert(out->end(), bytes, bytes + 4);
}

void putFloat(std::vector<uint8_t>* out, float f)
{
    uint8_t bytes[4];
    storeLeF32(bytes, f);
    out->insert(out->end(), bytes, bytes + 4);
}

void putFloats(std::vector<uint8_t>* out, const float* f, int n)
{
    for (int i = 0; i < n; ++i)
        putFloat(out, f[i]);
}

} // namespace

void encodeCol3File(const ColModel& model, std::vector<uint8_t>* out)
{
    // Counts as written: faces within the 16-bit field.
    uint32_t v = uint32_t(model.vertices.size());
    uint32_t f = uint32_t(model.faces.size());
    if (f > kColFileFaceLimit)
        f = kColFileFaceLimit;
    bool hasGroups = (model.flags & kColFlagHasFaceGroups) != 0;
    uint32_t g = hasGroups ? uint32_t(model.faceGroups.size()) : 0;

    uint32_t vertexBytes = v > 0 ? 6u * v + ((v & 1u) ? 2u : 0u) : 0u;
    uint32_t groupBytes = hasGroups ? 28u * g + 4u : 0u;
    uint32_t faceBytes = 8u * f;
    uint32_t size = 112u + vertexBytes + groupBytes + faceBytes;
    // Offsets count from the size field at file offset 4, so the first byte after the header is 116.
    uint32_t vertexOffset = v > 0 ? 116u : 0u;
    uint32_t faceOffset = f > 0 ? 116u + vertexBytes + groupBytes : 0u;

    out->clear();
    out->reserve(size + 8u);
    const char magic[4] = {'C', 'O', 'L', '3'};
    for (char c : magic)
        put8(out, uint8_t(c));
    put32(out, size);
    for (size_t i = 0; i < sizeof(model.name); ++i)
        put8(out, uint8_t(model.name[i]));
    put16(out, uint16_t(model.modelId));
    putFloats(out, model.boundsMin, 3);
    putFloats(out, model.boundsMax, 3);
    putFloats(out, model.boundsCentre, 3);
    putFloat(out, model.boundsRadius);
    put16(out, model.numSpheres);
    put16(out, model.numBoxes);
    put16(out, uint16_t(f));
    put8(out, model.numLines);
    put8(out, 0);
    put32(out, model.flags);
    put32(out, 0); // sphere offset
    put32(out, 0); // box offset
    put32(out, 0); // line offset
    put32(out, vertexOffset);
    put32(out, faceOffset);
    for (int i = 0; i < 4; ++i)
        put32(out, 0); // reserved

    for (uint32_t i = 0; i < v; ++i) {
        put16(out, uint16_t(model.vertices[i].x));
        put16(out, uint16_t(model.vertices[i].y));
        put16(out, uint16_t(model.vertices[i].z));
    }
    if (v & 1u)
        put16(out, 0);
    if (hasGroups) {
        for (uint32_t i = 0; i < g; ++i) {
            const ColFaceGroup& grp = model.faceGroups[i];
            putFloats(out, grp.min, 3);
            putFloats(out, grp.max, 3);
            put16(out, grp.startFace);
            put16(out, grp.endFace);
        }
        put32(out, g);
    }
    for (uint32_t i = 0; i < f; ++i) {
        const ColFace& face = model.faces[i];
        put16(out, face.a);
        put16(out, face.b);
        put16(out, face.c);
        put8(out, face.material);
        put8(out, face.light);
    }
}
