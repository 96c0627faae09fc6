/*
 * Builds clump records and writes them as nested chunks. Each chunk has a size calculation and a
 * writer that must agree to the byte, because a header carries its payload size and goes out
 * before the payload, with no later patching. writeClump adds up the whole size, announces it to
 * the sink, then writes the clump's struct, the frame list, the geometry list, the atomics and an
 * empty extension. The first refused write ends the chain with false, leaving the output cut off
 * at that point.
 */
#include "rwstream/clump.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstring>

// Negative counts become 0 through countOf, so makeClump(1, -3, 2) gives one atomic, no frames and
// two geometries.
DffClump makeClump(int32_t numAtomics, int32_t numFrames, int32_t numGeometries)
{
    DffClump clump;
    clump.frames.resize(countOf(numFrames));
    clump.geometries.resize(countOf(numGeometries));
    clump.atomics.resize(countOf(numAtomics));
    return clump;
}

void setFrameName(DffFrameName* name, const char* text)
{
    // The name counts as present even for null text, so it is still written, as a 12-byte header
    // with no payload.
    name->present = 1;
    name->text = text ? text : "";
}

uint32_t boneHierarchySize(const DffBoneHierarchy& hierarchy)
{
    if (!hierarchy.present)
        return 0;
    uint32_t n = uint32_t(hierarchy.nodes.size());
    // The fixed part is a 12-byte header plus version, node id and node count. Nodes add 8 bytes
    // for flags and key frame size, then 12 bytes each: 3 nodes give 32 + 36 = 68.
    return n > 0 ? 32 + 12 * n : 24;
}

bool writeBoneHierarchy(BinStream* stream, const DffBoneHierarchy& hierarchy)
{
    if (!hierarchy.present)
        return true;
    uint32_t n = uint32_t(hierarchy.nodes.size());
    // A size field counts only the payload, so the chunk's own 12-byte header is taken off the
    // total.
    if (!writeHeader(stream, kChunkBoneHierarchy, boneHierarchySize(hierarchy) - 12) ||
        !writeI32(stream, hierarchy.version) || !writeI32(stream, hierarchy.nodeId) || !writeU32(stream, n))
        return false;
    // Flags and key frame size exist only ahead of a node list; this early return matches the
    // 24-byte case of boneHierarchySize.
    if (n == 0)
        return true;
    if (!writeI32(stream, hierarchy.flags) || !writeI32(stream, hierarchy.keyFrameSize))
        return false;
    // Nodes go out a batch at a time: the same bytes as field by field, in far fewer writes.
    constexpr size_t kBatch = 256;
    uint8_t batch[kBatch * 12];
    for (size_t first = 0; first < hierarchy.nodes.size(); first += kBatch) {
        // The last batch may be short: 600 nodes go out as 256, 256 and 88.
        const size_t count = std::min(kBatch, hierarchy.nodes.size() - first);
        for (size_t i = 0; i < count; ++i) {
            const DffBoneNode& node = hierarchy.nodes[first + i];
            storeLe32(batch + 12 * i, uint32_t(node.nodeId));
            storeLe32(batch + 12 * i + 4, uint32_t(node.nodeIndex));
            storeLe32(batch + 12 * i + 8, uint32_t(node.flags));
        }
        if (!writeStream(stream, batch, 12 * count))
            return false;
    }
    return true;
}

uint32_t frameNameSize(const DffFrameName& name)
{
    // Unlike a string chunk, the name has neither terminator nor padding: "root" takes 12 + 4 = 16
    // bytes.
    return name.present ? 12 + uint32_t(name.text.size()) : 0;
}

bool writeFrameName(BinStream* stream, const DffFrameName& name)
{
    if (!name.present)
        return true;
    uint32_t length = uint32_t(name.text.size());
    return writeHeader(stream, kChunkFrameName, length) && writeBytes(stream, name.text.data(), length);
}

uint32_t frameListSize(const std::vector<DffFrame>& frames)
{
    // 28 is the list's header, the struct's header and the 4-byte frame count. The 68 added per
    // frame is its 56-byte record and the 12-byte extension header. A single frame named "root"
    // without a hierarchy gives 28 + 68 + 16 = 112.
    uint32_t size = 28;
    for (const DffFrame& f : frames)
        size += 68 + boneHierarchySize(f.boneHierarchy) + frameNameSize(f.name);
    return size;
}

// Writes a frame's extension chunk: its bone hierarchy and its name. A short one (no node list, a name of at most
// 64 characters) goes out in one write; the bytes are those of the chunks written one by one.
static bool writeFrameExtension(BinStream* stream, const DffFrame& f, uint32_t extension)
{
    const DffBoneHierarchy& h = f.boneHierarchy;
    // These tests keep the short path within its fixed buffer.
    if (!h.nodes.empty() || (f.name.present && f.name.text.size() > 64))
        return writeHeader(stream, kChunkExtension, extension) && writeBoneHierarchy(stream, h) &&
               writeFrameName(stream, f.name);
    // Room for the extension header, a hierarchy without nodes, the name's header and 64
    // characters. The 64 must stay in step with the limit tested above.
    uint8_t bytes[12 + 24 + 12 + 64];
    size_t n = 0;
    // Each header moves n past itself, so the fields that follow are stored relative to the
    // payload's start.
    auto header = [&](uint32_t type, uint32_t size) {
        storeLe32(bytes + n, type);
        storeLe32(bytes + n + 4, size);
        storeLe32(bytes + n + 8, libraryStamp());
        n += 12;
    };
    header(kChunkExtension, extension);
    if (h.present) {
        header(kChunkBoneHierarchy, boneHierarchySize(h) - 12);
        storeLe32(bytes + n, uint32_t(h.version));
        storeLe32(bytes + n + 4, uint32_t(h.nodeId));
        // The node count is zero on this path, so the hierarchy ends here, just as
        // writeBoneHierarchy ends it.
        storeLe32(bytes + n + 8, 0);
        n += 12;
    }
    if (f.name.present) {
        header(kChunkFrameName, uint32_t(f.name.text.size()));
        std::memcpy(bytes + n, f.name.text.data(), f.name.text.size());
        n += f.name.text.size();
    }
    return writeStream(stream, bytes, n) != nullptr;
}

bool writeFrameList(BinStream* stream, const std::vector<DffFrame>& frames)
{
    uint32_t n = uint32_t(frames.size());
    if (!writeHeader(stream, kChunkFrameList, frameListSize(frames) - 12) ||
        !writeHeader(stream, kChunkStruct, 4 + 56 * n) || !writeU32(stream, n))
        return false;
    // Each frame's 56 bytes go out in one write.
    for (const DffFrame& f : frames) {
        // Four vectors of three floats fill 48 bytes and the two integers the other 8, which is
        // the 56 per frame in the struct's size.
        uint8_t record[56];
        storeLeF32s(record, f.right, 3);
        storeLeF32s(record + 12, f.up, 3);
        storeLeF32s(record + 24, f.at, 3);
        storeLeF32s(record + 36, f.position, 3);
        storeLe32(record + 48, uint32_t(f.parent));
        storeLe32(record + 52, uint32_t(f.matrixFlags));
        if (!writeStream(stream, record, sizeof(record)))
            return false;
    }
    // The extensions lie after the struct, so they need a second pass. Only their order ties them
    // to the records, so both loops must walk the frames alike.
    for (const DffFrame& f : frames) {
        // This may be 0; the extension header is still written, as frameListSize counts it for
        // every frame.
        uint32_t extension = boneHierarchySize(f.boneHierarchy) + frameNameSize(f.name);
        if (!writeFrameExtension(stream, f, extension))
            return false;
    }
    return true;
}

uint32_t geometryListSize(const std::vector<DffGeometry>& geometries)
{
    // As in the frame list: two headers and the 4-byte count.
    uint32_t size = 28;
    for (const DffGeometry& g : geometries)
        size += geometrySize(&g);
    return size;
}

bool writeGeometryList(BinStream* stream, const std::vector<DffGeometry>& geometries)
{
    if (!writeHeader(stream, kChunkGeometryList, geometryListSize(geometries) - 12) ||
        !writeHeader(stream, kChunkStruct, 4) || !writeU32(stream, uint32_t(geometries.size())))
        return false;
    for (const DffGeometry& g : geometries)
        if (!writeGeometry(stream, &g))
            return false;
    return true;
}

static uint32_t atomicExtensionSize(const DffAtomic* atomic)
{
    // A render rights chunk is a header and two 32-bit words, 20 bytes; the other two are a header
    // and one word, 16 bytes. The conditions must match those in writeAtomic.
    return (atomic->renderRights[0].present ? 20 : 0) + (atomic->renderRights[1].present ? 20 : 0) +
           (atomic->hasMaterialEffects ? 16 : 0) + (atomic->hasPipeline ? 16 : 0);
}

uint32_t atomicSize(const DffAtomic* atomic)
{
    // 52 is three headers, for the atomic, its struct and its extension, plus the 16-byte struct.
    return 52 + atomicExtensionSize(atomic) + (atomic->geometry ? geometrySize(atomic->geometry.get()) : 0);
}

bool writeAtomic(BinStream* stream, const DffAtomic* atomic)
{
    if (!writeHeader(stream, kChunkAtomic, atomicSize(atomic) - 12) || !writeHeader(stream, kChunkStruct, 16) ||
        !writeI32(stream, atomic->frameIndex) || !writeI32(stream, atomic->geometryIndex) ||
        !writeI32(stream, atomic->flags) || !writeI32(stream, atomic->reserved))
        return false;
    // An embedded geometry sits between the struct and the extension, and atomicSize counts it
    // under the same test.
    if (atomic->geometry && !writeGeometry(stream, atomic->geometry.get()))
        return false;
    if (!writeHeader(stream, kChunkExtension, atomicExtensionSize(atomic)))
        return false;
    for (const DffRenderRights& rights : atomic->renderRights)
        if (rights.present && (!writeHeader(stream, kChunkRenderRights, 8) || !writeU32(stream, rights.pluginId) ||
                               !writeU32(stream, rights.extraData)))
            return false;
    if (atomic->hasMaterialEffects &&
        (!writeHeader(stream, kChunkMaterialEffects, 4) || !writeU32(stream, atomic->materialEffects)))
        return false;
    if (atomic->hasPipeline && (!writeHeader(stream, kChunkPipeline, 4) || !writeU32(stream, atomic->pipelineId)))
        return false;
    return true;
}

uint32_t clumpSize(const DffClump* clump)
{
    // 48 is the headers of the clump, its struct and its closing extension, plus the 12-byte
    // struct. A clump with empty lists takes 48 + 28 + 28 = 104 bytes, and its size field holds
    // 92.
    uint32_t size = 48 + frameListSize(clump->frames) + geometryListSize(clump->geometries);
    for (const DffAtomic& atomic : clump->atomics)
        size += atomicSize(&atomic);
    return size;
}

bool writeClump(BinStream* stream, const DffClump* clump)
{
    uint32_t total = clumpSize(clump);
    // This comes before the first write so that a byte sink can reserve the whole clump at once
    // instead of growing repeatedly.
    expectStreamBytes(stream, total);
    if (!writeHeader(stream, kChunkClump, total - 12) || !writeHeader(stream, kChunkStruct, 12) ||
        !writeI32(stream, int32_t(clump->atomics.size())) || !writeI32(stream, clump->numLights) ||
        !writeI32(stream, clump->numCameras))
        return false;
    if (!writeFrameList(stream, clump->frames) || !writeGeometryList(stream, clump->geometries))
        return false;
    for (const DffAtomic& atomic : clump->atomics)
        if (!writeAtomic(stream, &atomic))
            return false;
    // The closing extension is empty, but its header is part of the 48 bytes in clumpSize and has
    // to be written.
    return writeHeader(stream, kChunkExtension, 0);
}
