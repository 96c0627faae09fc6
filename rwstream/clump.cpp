#include "rwstream/clump.h"

#include <cstdlib>
#include <cstring>

void initClump(DffClump* clump, int32_t numAtomics, int32_t numFrames, int32_t numGeometries)
{
    std::memset(clump, 0, sizeof(*clump));
    clump->numLights = 0;
    clump->numCameras = 0;
    if (numFrames > 0) {
        clump->frames = static_cast<DffFrame*>(std::calloc(size_t(numFrames), sizeof(DffFrame)));
        clump->numFrames = clump->frames ? numFrames : 0;
    }
    if (numGeometries > 0) {
        clump->geometries = static_cast<DffGeometry*>(std::calloc(size_t(numGeometries), sizeof(DffGeometry)));
        clump->numGeometries = clump->geometries ? numGeometries : 0;
    }
    if (numAtomics > 0) {
        clump->atomics = static_cast<DffAtomic*>(std::calloc(size_t(numAtomics), sizeof(DffAtomic)));
        clump->numAtomics = clump->atomics ? numAtomics : 0;
    }
}

void initFrameIdentity(DffFrame* frame)
{
    std::memset(frame, 0, sizeof(*frame));
    frame->right[0] = 1.0f;
    frame->up[1] = 1.0f;
    frame->at[2] = 1.0f;
    frame->parent = -1;
    frame->matrixFlags = 0;
}

void setFrameName(DffFrameName* name, const char* text)
{
    std::free(name->text);
    name->text = nullptr;
    name->present = 1;
    if (text && text[0])
        name->text = duplicateText(text);
}

void destroyFrame(DffFrame* frame)
{
    std::free(frame->boneHierarchy.nodes);
    std::free(frame->name.text);
    std::memset(frame, 0, sizeof(*frame));
}

void destroyClump(DffClump* clump)
{
    if (clump->atomics) {
        for (uint32_t i = 0; i < countOf(clump->numAtomics); i++) {
            DffAtomic& atomic = clump->atomics[i];
            if (atomic.geometry) {
                destroyGeometry(atomic.geometry);
                std::free(atomic.geometry);
            }
            std::memset(&atomic, 0, sizeof(atomic));
        }
    }
    if (clump->frames)
        for (uint32_t i = 0; i < countOf(clump->numFrames); i++)
            destroyFrame(&clump->frames[i]);
    if (clump->geometries)
        for (uint32_t i = 0; i < countOf(clump->numGeometries); i++)
            destroyGeometry(&clump->geometries[i]);
    std::free(clump->atomics);
    std::free(clump->frames);
    std::free(clump->geometries);
    std::memset(clump, 0, sizeof(*clump));
}

// Bone nodes actually listed (a null array counts as none).
static uint32_t boneNodeCount(const DffBoneHierarchy& hierarchy)
{
    return hierarchy.nodes ? countOf(hierarchy.numNodes) : 0;
}

uint32_t boneHierarchySize(const DffBoneHierarchy& hierarchy)
{
    if (!hierarchy.present)
        return 0;
    uint32_t n = boneNodeCount(hierarchy);
    return n > 0 ? 32 + 12 * n : 24;
}

bool writeBoneHierarchy(BinStream* stream, const DffBoneHierarchy& hierarchy)
{
    if (!hierarchy.present)
        return true;
    uint32_t n = boneNodeCount(hierarchy);
    if (!writeHeader(stream, kChunkBoneHierarchy, boneHierarchySize(hierarchy) - 12) ||
        !writeI32(stream, hierarchy.version) || !writeI32(stream, hierarchy.nodeId) || !writeU32(stream, n))
        return false;
    if (n == 0)
        return true;
    if (!writeI32(stream, hierarchy.flags) || !writeI32(stream, hierarchy.keyFrameSize))
        return false;
    for (uint32_t i = 0; i < n; i++) {
        const DffBoneNode& node = hierarchy.nodes[i];
        if (!writeI32(stream, node.nodeId) || !writeI32(stream, node.nodeIndex) || !writeI32(stream, node.flags))
            return false;
    }
    return true;
}

static uint32_t frameNameLength(const DffFrameName& name)
{
    return name.text ? uint32_t(std::strlen(name.text)) : 0;
}

uint32_t frameNameSize(const DffFrameName& name)
{
    return name.present ? 12 + frameNameLength(name) : 0;
}

bool writeFrameName(BinStream* stream, const DffFrameName& name)
{
    if (!name.present)
        return true;
    uint32_t length = frameNameLength(name);
    return writeHeader(stream, kChunkFrameName, length) && writeBytes(stream, name.text, length);
}

uint32_t frameListSize(const DffFrame* frames, int32_t numFrames)
{
    uint32_t n = frames ? countOf(numFrames) : 0;
    uint32_t size = 28;
    for (uint32_t i = 0; i < n; i++)
        size += 68 + boneHierarchySize(frames[i].boneHierarchy) + frameNameSize(frames[i].name);
    return size;
}

bool writeFrameList(BinStream* stream, const DffFrame* frames, int32_t numFrames)
{
    uint32_t n = frames ? countOf(numFrames) : 0;
    if (!writeHeader(stream, kChunkFrameList, frameListSize(frames, numFrames) - 12) ||
        !writeHeader(stream, kChunkStruct, 4 + 56 * n) || !writeU32(stream, n))
        return false;
    for (uint32_t i = 0; i < n; i++) {
        const DffFrame& f = frames[i];
        if (!writeF32Array(stream, f.right, 3) || !writeF32Array(stream, f.up, 3) || !writeF32Array(stream, f.at, 3) ||
            !writeF32Array(stream, f.position, 3) || !writeI32(stream, f.parent) || !writeI32(stream, f.matrixFlags))
            return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        const DffFrame& f = frames[i];
        uint32_t extension = boneHierarchySize(f.boneHierarchy) + frameNameSize(f.name);
        if (!writeHeader(stream, kChunkExtension, extension) || !writeBoneHierarchy(stream, f.boneHierarchy) ||
            !writeFrameName(stream, f.name))
            return false;
    }
    return true;
}

uint32_t geometryListSize(const DffGeometry* geometries, int32_t numGeometries)
{
    uint32_t n = geometries ? countOf(numGeometries) : 0;
    uint32_t size = 28;
    for (uint32_t i = 0; i < n; i++)
        size += geometrySize(&geometries[i]);
    return size;
}

bool writeGeometryList(BinStream* stream, DffGeometry* geometries, int32_t numGeometries)
{
    uint32_t n = geometries ? countOf(numGeometries) : 0;
    if (!writeHeader(stream, kChunkGeometryList, geometryListSize(geometries, numGeometries) - 12) ||
        !writeHeader(stream, kChunkStruct, 4) || !writeU32(stream, n))
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (!writeGeometry(stream, &geometries[i]))
            return false;
    return true;
}

static uint32_t atomicExtensionSize(const DffAtomic* atomic)
{
    return (atomic->renderRights[0].present ? 20 : 0) + (atomic->renderRights[1].present ? 20 : 0) +
           (atomic->hasMaterialEffects ? 16 : 0) + (atomic->hasPipeline ? 16 : 0);
}

uint32_t atomicSize(const DffAtomic* atomic)
{
    return 52 + atomicExtensionSize(atomic) + (atomic->geometry ? geometrySize(atomic->geometry) : 0);
}

bool writeAtomic(BinStream* stream, DffAtomic* atomic)
{
    if (!writeHeader(stream, kChunkAtomic, atomicSize(atomic) - 12) || !writeHeader(stream, kChunkStruct, 16) ||
        !writeI32(stream, atomic->frameIndex) || !writeI32(stream, atomic->geometryIndex) ||
        !writeI32(stream, atomic->flags) || !writeI32(stream, atomic->reserved))
        return false;
    if (atomic->geometry && !writeGeometry(stream, atomic->geometry))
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
    uint32_t size = 48 + frameListSize(clump->frames, clump->numFrames) +
                    geometryListSize(clump->geometries, clump->numGeometries);
    if (clump->atomics)
        for (uint32_t i = 0; i < countOf(clump->numAtomics); i++)
            size += atomicSize(&clump->atomics[i]);
    return size;
}

bool writeClump(BinStream* stream, DffClump* clump)
{
    if (!writeHeader(stream, kChunkClump, clumpSize(clump) - 12) || !writeHeader(stream, kChunkStruct, 12) ||
        !writeI32(stream, clump->numAtomics) || !writeI32(stream, clump->numLights) ||
        !writeI32(stream, clump->numCameras))
        return false;
    if (!writeFrameList(stream, clump->frames, clump->numFrames) ||
        !writeGeometryList(stream, clump->geometries, clump->numGeometries))
        return false;
    if (clump->atomics)
        for (uint32_t i = 0; i < countOf(clump->numAtomics); i++)
            if (!writeAtomic(stream, &clump->atomics[i]))
                return false;
    return writeHeader(stream, kChunkExtension, 0);
}
