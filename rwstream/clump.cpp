/*
 * Builds a clump and writes it as nested chunks: a struct of counts, the frame list, the geometry
 * list, the atomics and an empty extension. Size and write functions must agree byte for byte,
 * because a header carrying the payload size goes out before the payload. Sizes include the
 * chunk's own 12-byte header, so writers subtract 12 and parents add up the totals of their
 * children. A failed write ends the chain with false and leaves a partial chunk in the stream.
 */
#include "rwstream/clump.h"

DffClump makeClump(int32_t numAtomics, int32_t numFrames, int32_t numGeometries)
{
    DffClump clump;
    // countOf turns a negative count into 0; a plain conversion to size_t would ask for a huge
    // vector.
    clump.frames.resize(countOf(numFrames));
    clump.geometries.resize(countOf(numGeometries));
    clump.atomics.resize(countOf(numAtomics));
    return clump;
}

void setFrameName(DffFrameName* name, const char* text)
{
    name->present = 1;
    name->text = text ? text : "";
}

uint32_t boneHierarchySize(const DffBoneHierarchy& hierarchy)
{
    if (!hierarchy.present)
        return 0;
    uint32_t n = uint32_t(hierarchy.nodes.size());
    // The 24 bytes are the header, version, nodeId and node count. A node list adds flags and
    // keyFrameSize (8) and 12 bytes a node, so three nodes give 32 + 36 = 68.
    return n > 0 ? 32 + 12 * n : 24;
}

bool writeBoneHierarchy(BinStream* stream, const DffBoneHierarchy& hierarchy)
{
    if (!hierarchy.present)
        return true;
    uint32_t n = uint32_t(hierarchy.nodes.size());
    if (!writeHeader(stream, kChunkBoneHierarchy, boneHierarchySize(hierarchy) - 12) ||
        !writeI32(stream, hierarchy.version) || !writeI32(stream, hierarchy.nodeId) || !writeU32(stream, n))
        return false;
    // flags and keyFrameSize go out only with a node list; writing them here would overrun the
    // announced size.
    if (n == 0)
        return true;
    if (!writeI32(stream, hierarchy.flags) || !writeI32(stream, hierarchy.keyFrameSize))
        return false;
    for (const DffBoneNode& node : hierarchy.nodes)
        if (!writeI32(stream, node.nodeId) || !writeI32(stream, node.nodeIndex) || !writeI32(stream, node.flags))
            return false;
    return true;
}

uint32_t frameNameSize(const DffFrameName& name)
{
    // The text has no terminator or padding, so a reader gets its length from the header: "root"
    // takes 12 + 4 = 16 bytes.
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
    // 28 is the list header, the struct header and the frame count. Each frame adds 68: its 56
    // bytes in the struct and a 12-byte extension header.
    uint32_t size = 28;
    for (const DffFrame& f : frames)
        size += 68 + boneHierarchySize(f.boneHierarchy) + frameNameSize(f.name);
    return size;
}

bool writeFrameList(BinStream* stream, const std::vector<DffFrame>& frames)
{
    uint32_t n = uint32_t(frames.size());
    if (!writeHeader(stream, kChunkFrameList, frameListSize(frames) - 12) ||
        !writeHeader(stream, kChunkStruct, 4 + 56 * n) || !writeU32(stream, n))
        return false;
    for (const DffFrame& f : frames) {
        if (!writeF32Array(stream, f.right, 3) || !writeF32Array(stream, f.up, 3) || !writeF32Array(stream, f.at, 3) ||
            !writeF32Array(stream, f.position, 3) || !writeI32(stream, f.parent) || !writeI32(stream, f.matrixFlags))
            return false;
    }
    // The extensions need a second pass because the struct holds the fixed fields of all frames
    // together. They follow in frame order, and a frame without extensions still gets its empty
    // header.
    for (const DffFrame& f : frames) {
        uint32_t extension = boneHierarchySize(f.boneHierarchy) + frameNameSize(f.name);
        if (!writeHeader(stream, kChunkExtension, extension) || !writeBoneHierarchy(stream, f.boneHierarchy) ||
            !writeFrameName(stream, f.name))
            return false;
    }
    return true;
}

uint32_t geometryListSize(const std::vector<DffGeometry>& geometries)
{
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
    // A render-rights chunk is a header and two 32-bit values (20); the other two carry one value
    // each (16).
    return (atomic->renderRights[0].present ? 20 : 0) + (atomic->renderRights[1].present ? 20 : 0) +
           (atomic->hasMaterialEffects ? 16 : 0) + (atomic->hasPipeline ? 16 : 0);
}

uint32_t atomicSize(const DffAtomic* atomic)
{
    // 52 is the atomic header, the struct header, the 16-byte struct and the extension header.
    return 52 + atomicExtensionSize(atomic) + (atomic->geometry ? geometrySize(atomic->geometry.get()) : 0);
}

bool writeAtomic(BinStream* stream, const DffAtomic* atomic)
{
    if (!writeHeader(stream, kChunkAtomic, atomicSize(atomic) - 12) || !writeHeader(stream, kChunkStruct, 16) ||
        !writeI32(stream, atomic->frameIndex) || !writeI32(stream, atomic->geometryIndex) ||
        !writeI32(stream, atomic->flags) || !writeI32(stream, atomic->reserved))
        return false;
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
    // 48 is four times 12: the clump header, the struct header, the struct itself and the closing
    // extension header.
    uint32_t size = 48 + frameListSize(clump->frames) + geometryListSize(clump->geometries);
    for (const DffAtomic& atomic : clump->atomics)
        size += atomicSize(&atomic);
    return size;
}

bool writeClump(BinStream* stream, const DffClump* clump)
{
    uint32_t total = clumpSize(clump);
    // The hint comes before the first byte and covers the nested chunks too, so a byte sink can
    // reserve once.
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
    // This header is part of the 48 bytes in clumpSize, so it is written although nothing follows
    // it.
    return writeHeader(stream, kChunkExtension, 0);
}
