/*
 * Builds, sizes and writes optional chunks: mesh split, skin, extra colours, breakable and 2D
 * effects. When present is unset, the size function returns 0 and the writer succeeds without
 * output. Otherwise the writer announces that size minus 12 before the payload, so both must apply
 * the same conditions and counts. Vectors shorter than their count are completed with zeros, which
 * keeps the announced size true. computeSkinUsedBones needs filled weights and indices, and it
 * changes fields that skinSize reads, so it belongs before sizing and writing.
 */
#include "rwstream/extensions.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstring>

Dff2dEffect makeLightEffect(float x, float y, float z, uint8_t red, uint8_t green, uint8_t blue, float farClip,
                            float pointLightSize, float coronaSize, float shadowSize, uint8_t lightFlags)
{
    // Bytes of the data block that are not set below stay zero.
    Dff2dEffect entry = {};
    entry.position[0] = x;
    entry.position[1] = y;
    entry.position[2] = z;
    entry.type = 0;
    entry.dataSize = kLightDataSize;
    uint8_t* d = entry.data;
    d[kLightColour + 0] = red;
    d[kLightColour + 1] = green;
    d[kLightColour + 2] = blue;
    d[kLightColour + 3] = 200;
    // writeEffects2d copies the data block out unchanged, so the floats must be little-endian
    // already.
    storeLeF32(d + kLightCoronaFarClip, farClip);
    storeLeF32(d + kLightPointSize, pointLightSize);
    storeLeF32(d + kLightCoronaSize, coronaSize);
    storeLeF32(d + kLightShadowSize, shadowSize);
    d[kLightModes + 0] = 0;
    d[kLightModes + 1] = 1;
    d[kLightModes + 2] = 0;
    d[kLightModes + 3] = 100;
    d[kLightFlags] = lightFlags;
    // The lengths 10 and 8 leave out the literals' terminators; the zeroed entry supplies the
    // bytes after the letters.
    std::memcpy(d + kLightCoronaTexture, "coronastar", 10);
    std::memcpy(d + kLightShadowTexture, "shad_exp", 8);
    return entry;
}

DffBreakable makeBreakable(uint32_t numVertices, uint32_t numTriangles, uint32_t numMaterials)
{
    DffBreakable breakable;
    breakable.present = 1;
    // Returns before magic is set to 1; breakableSize and writeBreakable choose between the short
    // and the full form by magic.
    if (numVertices == 0 && numTriangles == 0 && numMaterials == 0)
        return breakable;
    breakable.magic = 1;
    breakable.positionRule = 0;
    breakable.numVertices = numVertices;
    breakable.numTriangles = numTriangles;
    breakable.numMaterials = numMaterials;
    // Widening to size_t before multiplying keeps the products from wrapping at 32 bits where
    // size_t is 64 bits.
    breakable.vertices.assign(size_t(numVertices) * 3, 0.0f);
    breakable.texCoords.assign(size_t(numVertices) * 2, 0.0f);
    breakable.colours.assign(size_t(numVertices) * 4, 0xFF);
    breakable.triangles.assign(size_t(numTriangles) * 3, 0);
    breakable.triangleMaterials.assign(numTriangles, 0);
    breakable.textureNames.assign(size_t(numMaterials) * 32, 0);
    breakable.maskNames.assign(size_t(numMaterials) * 32, 0);
    breakable.materialColours.assign(size_t(numMaterials) * 3, 0.0f);
    return breakable;
}

void computeSkinUsedBones(DffSkin* skin, uint32_t numVertices, uint8_t numBones)
{
    // Cleared before the early return, so a skin without weights, indices or bones keeps no list
    // from an earlier call.
    skin->usedBones.clear();
    skin->numBones = numBones;
    if (skin->weights.empty() || skin->boneIndices.empty() || numBones == 0)
        return;
    // Only vertices that both arrays hold take part.
    size_t held = std::min(skin->weights.size(), skin->boneIndices.size()) / 4;
    if (held < numVertices)
        numVertices = uint32_t(held);

    // The first pass finds the largest number of leading non-zero weights. {0.5, 0.5, 0, 0} counts
    // 2, while {0.7, 0, 0.3, 0} counts 1 because counting stops at the first zero. The scan ends
    // once 4 is reached, as no vertex can have more.
    uint32_t maxWeights = 0;
    for (uint32_t v = 0; v < numVertices && maxWeights < 4; v++) {
        uint32_t n = 0;
        while (n < 4 && skin->weights[4 * size_t(v) + n] != 0.0f)
            n++;
        if (n > maxWeights)
            maxWeights = n;
    }
    skin->maxWeightsPerVertex = uint8_t(maxWeights);

    // At most numBones distinct entries are collected; a 256-entry table answers "seen already" at once.
    bool seen[256] = {};
    // The second pass lists bones in order of first use. Two vertices with indices {5, 2} and {2,
    // 7}, all weighted, give 5, 2, 7 when numBones is at least 3.
    for (uint32_t v = 0; v < numVertices && skin->usedBones.size() < numBones; v++) {
        for (uint32_t w = 0; w < maxWeights && skin->usedBones.size() < numBones; w++) {
            // Indices from the first zero weight on do not count as used, the same rule as in the
            // first pass.
            if (skin->weights[4 * size_t(v) + w] == 0.0f)
                break;
            uint8_t bone = skin->boneIndices[4 * size_t(v) + w];
            if (!seen[bone]) {
                seen[bone] = true;
                skin->usedBones.push_back(bone);
            }
        }
    }
}

uint32_t meshSplitSize(const DffMeshSplit* split)
{
    if (!split->present)
        return 0;
    // 24 is the header and three 32-bit fields; a mesh adds 8 for its index count and material,
    // and 4 for each index. Meshes of 6 and 3 indices give 24 + 32 + 20 = 76.
    uint32_t size = 24;
    for (const DffMesh& mesh : split->meshes)
        size += 8 + 4 * uint32_t(mesh.indices.size());
    return size;
}

bool writeMeshSplit(BinStream* stream, const DffMeshSplit* split, uint32_t numVertices)
{
    (void)numVertices;
    if (!split->present)
        return true;
    // totalIndices is written as stored, not summed from the meshes, so whoever fills the meshes
    // must set it to match.
    if (!writeHeader(stream, kChunkMeshSplit, meshSplitSize(split) - 12) || !writeU32(stream, split->flags) ||
        !writeU32(stream, uint32_t(split->meshes.size())) || !writeU32(stream, split->totalIndices))
        return false;
    for (const DffMesh& mesh : split->meshes) {
        uint32_t n = uint32_t(mesh.indices.size());
        if (!writeU32(stream, n) || !writeU32(stream, mesh.materialIndex) ||
            !writeU32Array(stream, mesh.indices.data(), n))
            return false;
    }
    return true;
}

// Split data bytes written after the bone matrices (only with split meshes).
static uint32_t skinSplitBytes(const DffSkin* skin)
{
    if (skin->numSplitMeshes == 0)
        return 0;
    // One byte for each bone and two for each split mesh and run: 40 bones, 2 meshes and 5 runs
    // give 40 + 2 * 7 = 54.
    return skin->numBones + 2 * (skin->numSplitMeshes + skin->numSplitRuns);
}

uint32_t skinSize(const DffSkin* skin, uint32_t numVertices)
{
    if (!skin->present)
        return 0;
    // 16 is the header and the four count bytes. Each vertex adds 20 (four index bytes, four
    // floats), each bone a 64-byte matrix, and 12 covers the three fields after the matrices. With
    // 100 vertices, 30 bones, 25 of them used and no split, the size is 41 + 2000 + 1920 + 12 =
    // 3973.
    uint32_t size = skin->maxWeightsPerVertex > 0 ? 16u + uint32_t(skin->usedBones.size()) : 16u;
    size += 20 * numVertices;
    if (skin->numBones > 0)
        size += 64 * uint32_t(skin->numBones) + 12 + skinSplitBytes(skin);
    return size;
}

bool writeSkin(BinStream* stream, const DffSkin* skin, uint32_t numVertices)
{
    if (!skin->present)
        return true;
    // The count must fit a byte; computeSkinUsedBones ensures this by stopping at numBones, which
    // is itself 8 bits wide.
    uint8_t numUsedBones = uint8_t(skin->usedBones.size());
    uint8_t group[4] = {skin->numBones, numUsedBones, skin->maxWeightsPerVertex, skin->pad};
    if (!writeHeader(stream, kChunkSkin, skinSize(skin, numVertices) - 12) || !writeBytes(stream, group, 4))
        return false;
    if (numUsedBones > 0 && skin->maxWeightsPerVertex > 0 && !writeBytes(stream, skin->usedBones, numUsedBones))
        return false;
    if (numVertices > 0 && (!writeBytes(stream, skin->boneIndices, 4 * uint64_t(numVertices)) ||
                            !writeF32Array(stream, skin->weights, 4 * uint64_t(numVertices))))
        return false;
    if (skin->numBones > 0) {
        if (!writeF32Array(stream, skin->inverseBoneMatrices, 16 * uint64_t(skin->numBones)) ||
            !writeU32(stream, skin->boneLimit) || !writeU32(stream, skin->numSplitMeshes) ||
            !writeU32(stream, skin->numSplitRuns))
            return false;
        if (skin->numSplitMeshes > 0 && !writeBytes(stream, skin->splitData, skinSplitBytes(skin)))
            return false;
    }
    return true;
}

// Colours follow only when there are any and there are vertices to colour.
static bool extraColoursFollow(const DffExtraColours* extra, uint32_t numVertices)
{
    return !extra->colours.empty() && numVertices > 0;
}

uint32_t extraColoursSize(const DffExtraColours* extra, uint32_t numVertices)
{
    if (!extra->present)
        return 0;
    // The 32-bit flag after the header is written even without colours. Ten coloured vertices give
    // 16 + 40 = 56 bytes.
    return 16 + (extraColoursFollow(extra, numVertices) ? 4 * numVertices : 0);
}

bool writeExtraColours(BinStream* stream, const DffExtraColours* extra, uint32_t numVertices)
{
    if (!extra->present)
        return true;
    bool follow = extraColoursFollow(extra, numVertices);
    if (!writeHeader(stream, kChunkExtraColours, extraColoursSize(extra, numVertices) - 12) ||
        !writeU32(stream, follow ? 1 : 0))
        return false;
    return !follow || writeBytes(stream, extra->colours, 4 * uint64_t(numVertices));
}

uint32_t breakableSize(const DffBreakable* breakable)
{
    if (!breakable->present)
        return 0;
    if (breakable->magic == 0)
        return 16;
    // 68 is the header and 14 words. A vertex takes 24 (position 12, texture coordinates 8, colour
    // 4), a triangle 8 (three indices and a material, 16 bits each), a material 76 (two 32-byte
    // names and three floats).
    return 68 + 24 * breakable->numVertices + 8 * breakable->numTriangles + 76 * breakable->numMaterials;
}

bool writeBreakable(BinStream* stream, const DffBreakable* breakable)
{
    if (!breakable->present)
        return true;
    if (!writeHeader(stream, kChunkBreakable, breakableSize(breakable) - 12))
        return false;
    if (breakable->magic == 0)
        return writeU32(stream, 0);
    // Only five of the words are filled in; the others go out as zero.
    uint32_t header[14] = {};
    header[0] = 1;
    header[1] = breakable->positionRule;
    header[2] = breakable->numVertices;
    header[6] = breakable->numTriangles;
    header[9] = breakable->numMaterials;
    // 64-bit copies keep products such as 32 * nm from wrapping.
    uint64_t nv = breakable->numVertices, nt = breakable->numTriangles, nm = breakable->numMaterials;
    // The && chain runs left to right, so the order of its terms is the order of the arrays in the
    // chunk.
    return writeU32Array(stream, header, 14) && writeF32Array(stream, breakable->vertices, 3 * nv) &&
           writeF32Array(stream, breakable->texCoords, 2 * nv) && writeBytes(stream, breakable->colours, 4 * nv) &&
           writeU16Array(stream, breakable->triangles, 3 * nt) &&
           writeU16Array(stream, breakable->triangleMaterials, nt) &&
           writeBytes(stream, breakable->textureNames, 32 * nm) && writeBytes(stream, breakable->maskNames, 32 * nm) &&
           writeF32Array(stream, breakable->materialColours, 3 * nm);
}

// Data bytes written for an entry; never more than the entry holds.
static uint32_t effectDataSize(const Dff2dEffect& entry)
{
    return entry.dataSize > sizeof(entry.data) ? uint32_t(sizeof(entry.data)) : entry.dataSize;
}

uint32_t effects2dSize(const DffEffects2d* effects)
{
    if (!effects->present)
        return 0;
    // 16 is the header and the entry count; each entry has 20 fixed bytes for position, type and
    // data size.
    uint32_t size = 16;
    for (const Dff2dEffect& entry : effects->entries)
        size += 20 + effectDataSize(entry);
    return size;
}

bool writeEffects2d(BinStream* stream, const DffEffects2d* effects)
{
    if (!effects->present)
        return true;
    if (!writeHeader(stream, kChunkEffects2d, effects2dSize(effects) - 12) ||
        !writeU32(stream, uint32_t(effects->entries.size())))
        return false;
    for (const Dff2dEffect& entry : effects->entries) {
        // The limited size is used for both the length field and the bytes, so they agree with
        // each other and with effects2dSize.
        uint32_t dataSize = effectDataSize(entry);
        if (!writeF32Array(stream, entry.position, 3) || !writeU32(stream, entry.type) ||
            !writeU32(stream, dataSize) || !writeBytes(stream, entry.data, dataSize))
            return false;
    }
    return true;
}
