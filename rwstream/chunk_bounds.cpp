#include "rwstream/chunk_bounds.h"

namespace {

constexpr uint64_t kHeader = 12; // every chunk header

} // namespace

uint64_t stringChunkBound(uint64_t length)
{
    // The text and its terminator, rounded up to 4.
    return kHeader + ((length + 4) & ~uint64_t(3));
}

uint64_t textureReferenceBound(uint64_t nameLength)
{
    // Chunk, struct of 4 bytes, name and mask strings, extension with the 16-byte anisotropy chunk.
    return kHeader + kHeader + 4 + stringChunkBound(nameLength) + stringChunkBound(0) + kHeader + 16;
}

uint64_t materialBound(bool textured, uint64_t diffuseLength, bool normalMapped, uint64_t normalLength)
{
    // Chunk, 28-byte struct, extension; the normal map's chunk holds its flags and factor, then its texture.
    uint64_t size = kHeader + kHeader + 28 + kHeader;
    if (textured)
        size += textureReferenceBound(diffuseLength);
    if (normalMapped)
        size += 16 + textureReferenceBound(normalLength);
    return size;
}

uint64_t geometryBound(const GeometryShape& s)
{
    const uint64_t v = s.vertices;
    // Struct: format and counts, per-vertex colours and UV sets, triangles, one morph target with its sphere.
    uint64_t structBytes = 16 + (s.prelit ? 4 * v : 0) + 8 * (uint64_t(s.uvSets) * v + s.triangles) + 24 +
                           (s.positions ? 12 * v : 0) + (s.normals ? 12 * v : 0);
    uint64_t materialList = kHeader + kHeader + 4 + 4 * s.materials + s.materialBytes;
    uint64_t extensions = 0;
    if (s.meshSplit)
        extensions += kHeader + 12 + 8 * s.meshes + 4 * s.meshIndices;
    if (s.skin)
        // Header word, the used bones (at most one per bone), 4 indices and 4 weights per vertex, bone matrices and
        // three words.
        extensions += kHeader + 4 + s.skinBones + 20 * v + (s.skinBones ? 64 * uint64_t(s.skinBones) + 12 : 0);
    if (s.extraColours)
        extensions += kHeader + 4 + 4 * v;
    if (s.breakable)
        extensions += kHeader + 56 + 24 * s.breakableVertices + 8 * s.breakableTriangles + 76 * s.breakableMaterials;
    if (s.effects)
        // Count word, then per entry position, type, size and at most 88 data bytes.
        extensions += kHeader + 4 + 108 * s.effects;
    return kHeader + kHeader + structBytes + materialList + kHeader + extensions;
}

uint64_t frameBound(bool named, uint64_t nameLength, bool hierarchy, uint64_t hierarchyNodes)
{
    uint64_t size = 56 + kHeader;
    if (named)
        size += kHeader + nameLength;
    if (hierarchy)
        size += kHeader + 12 + (hierarchyNodes ? 8 + 12 * hierarchyNodes : 0);
    return size;
}

uint64_t frameListBound(uint64_t frameBytes)
{
    return kHeader + kHeader + 4 + frameBytes;
}

uint64_t geometryListBound(uint64_t geometryBytes)
{
    return kHeader + kHeader + 4 + geometryBytes;
}

uint64_t atomicBound()
{
    // Chunk, 16-byte struct, extension with two render-rights chunks, material effects and pipeline.
    return kHeader + kHeader + 16 + kHeader + 2 * 20 + 16 + 16;
}

uint64_t clumpBound(uint64_t frameListBytes, uint64_t geometryListBytes, uint64_t atomicCount)
{
    // Chunk, 12-byte struct, the lists, the atomics, the extension.
    return kHeader + kHeader + 12 + frameListBytes + geometryListBytes + atomicBound() * atomicCount + kHeader;
}

uint64_t nativeTextureBound(uint64_t paletteBytes, uint64_t levels, uint64_t levelBytes)
{
    // Chunk, struct with the 88-byte raster header, palette and each level's size word, extension with anisotropy.
    return kHeader + kHeader + 88 + paletteBytes + 4 * levels + levelBytes + kHeader + 16;
}

uint64_t textureDictionaryBound(uint64_t textureBytes)
{
    // Chunk, 4-byte struct of count and device, the textures, the extension.
    return kHeader + kHeader + 4 + textureBytes + kHeader;
}
