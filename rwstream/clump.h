#pragma once
#include "rwstream/binstream.h"
#include "rwstream/geometry.h"

#include <cstdint>

// Clumps (chunk 0x10) with their frame list (0xE), geometry list (0x1A) and atomics (0x14).

struct DffBoneNode {
    int32_t nodeId;
    int32_t nodeIndex;
    int32_t flags;
};

struct DffBoneHierarchy {
    int32_t present;
    int32_t version; // 0x100
    int32_t nodeId;
    int32_t numNodes; // non-zero only on the frame carrying the whole skeleton
    int32_t flags;
    int32_t keyFrameSize; // 36 on the skeleton frame
    DffBoneNode* nodes;   // malloc'd, numNodes entries
};

struct DffFrameName {
    int32_t present;
    char* text; // malloc'd, or null (an empty name)
};

// The first six fields are the frame's 56 bytes in the frame-list struct.
struct DffFrame {
    float right[3];
    float up[3];
    float at[3];
    float position[3];
    int32_t parent; // -1 for the root
    int32_t matrixFlags;
    DffBoneHierarchy boneHierarchy;
    DffFrameName name;
};

struct DffRenderRights {
    int32_t present;
    uint32_t pluginId;
    uint32_t extraData;
};

// Atomic flags of every atomic model conversion builds: collision test (1) and render (4).
constexpr int32_t kAtomicFlags = 5;

// The first four fields are the atomic's 16-byte struct.
struct DffAtomic {
    int32_t frameIndex;
    int32_t geometryIndex;
    int32_t flags; // 5
    int32_t reserved;
    DffGeometry* geometry; // embedded geometry (owned, calloc'd), or null
    int32_t hasMaterialEffects;
    uint32_t materialEffects;
    DffRenderRights renderRights[2];
    int32_t hasPipeline;
    uint32_t pipelineId;
};

// The first three fields are the clump's 12-byte struct.
struct DffClump {
    int32_t numAtomics;
    int32_t numLights;
    int32_t numCameras;
    int32_t numFrames;
    DffFrame* frames; // root first
    int32_t numGeometries;
    DffGeometry* geometries;
    DffAtomic* atomics;
};

// Clears the clump and allocates zeroed frame, geometry and atomic arrays.
void initClump(DffClump* clump, int32_t numAtomics, int32_t numFrames, int32_t numGeometries);

// Clears the frame to the identity matrix with parent -1 and no extensions.
void initFrameIdentity(DffFrame* frame);

// Marks the name present and stores a copy of a non-empty text (null otherwise); frees any earlier text.
void setFrameName(DffFrameName* name, const char* text);

// Frees the frame's bone nodes and name, then clears it.
void destroyFrame(DffFrame* frame);

// Destroys every atomic's embedded geometry, every frame and geometry, frees the arrays and clears the clump.
void destroyClump(DffClump* clump);

// Writes the clump chunk.
bool writeClump(BinStream* stream, DffClump* clump);

// Total size of the clump chunk.
uint32_t clumpSize(const DffClump* clump);

// Writes the frame list chunk of numFrames frames.
bool writeFrameList(BinStream* stream, const DffFrame* frames, int32_t numFrames);

// Total size of the frame list chunk.
uint32_t frameListSize(const DffFrame* frames, int32_t numFrames);

// Writes the geometry list chunk of numGeometries geometries.
bool writeGeometryList(BinStream* stream, DffGeometry* geometries, int32_t numGeometries);

// Total size of the geometry list chunk.
uint32_t geometryListSize(const DffGeometry* geometries, int32_t numGeometries);

// Writes an atomic chunk.
bool writeAtomic(BinStream* stream, DffAtomic* atomic);

// Total size of an atomic chunk.
uint32_t atomicSize(const DffAtomic* atomic);

// Writes the bone-hierarchy chunk 0x11E when present.
bool writeBoneHierarchy(BinStream* stream, const DffBoneHierarchy& hierarchy);

// Total size of the bone-hierarchy chunk (0 when absent).
uint32_t boneHierarchySize(const DffBoneHierarchy& hierarchy);

// Writes the frame-name chunk 0x253F2FE when present.
bool writeFrameName(BinStream* stream, const DffFrameName& name);

// Total size of the frame-name chunk (0 when absent).
uint32_t frameNameSize(const DffFrameName& name);
