#pragma once
#include "rwstream/binstream.h"
#include "rwstream/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Clumps (chunk 0x10) with their frame list (0xE), geometry list (0x1A) and atomics (0x14).

struct DffBoneNode {
    int32_t nodeId;
    int32_t nodeIndex;
    int32_t flags;
};

struct DffBoneHierarchy {
    int32_t present = 0;
    int32_t version = 0; // 0x100
    int32_t nodeId = 0;
    int32_t flags = 0;
    int32_t keyFrameSize = 0;       // 36 on the skeleton frame
    std::vector<DffBoneNode> nodes; // listed only on the frame carrying the whole skeleton
};

struct DffFrameName {
    int32_t present = 0;
    std::string text; // an empty text writes an empty chunk
};

// The first six fields are the frame's 56 bytes in the frame-list struct; a new frame is the identity with no
// parent and no extensions.
struct DffFrame {
    float right[3] = {1.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float at[3] = {0.0f, 0.0f, 1.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t parent = -1; // -1 for the root
    int32_t matrixFlags = 0;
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
    int32_t frameIndex = 0;
    int32_t geometryIndex = 0;
    int32_t flags = 0; // 5
    int32_t reserved = 0;
    std::unique_ptr<DffGeometry> geometry; // embedded geometry, or null
    int32_t hasMaterialEffects = 0;
    uint32_t materialEffects = 0;
    DffRenderRights renderRights[2] = {};
    int32_t hasPipeline = 0;
    uint32_t pipelineId = 0;
};

// The clump's 12-byte struct holds the atomic count, numLights and numCameras.
struct DffClump {
    int32_t numLights = 0;
    int32_t numCameras = 0;
    std::vector<DffFrame> frames; // root first
    std::vector<DffGeometry> geometries;
    std::vector<DffAtomic> atomics;
};

// A clump of numFrames identity frames, numGeometries empty geometries and numAtomics empty atomics.
DffClump makeClump(int32_t numAtomics, int32_t numFrames, int32_t numGeometries);

// Marks the name present with text (null counts as empty).
void setFrameName(DffFrameName* name, const char* text);

// Writes the clump chunk.
bool writeClump(BinStream* stream, const DffClump* clump);

// Total size of the clump chunk.
uint32_t clumpSize(const DffClump* clump);

// Writes the frame list chunk.
bool writeFrameList(BinStream* stream, const std::vector<DffFrame>& frames);

// Total size of the frame list chunk.
uint32_t frameListSize(const std::vector<DffFrame>& frames);

// Writes the geometry list chunk.
bool writeGeometryList(BinStream* stream, const std::vector<DffGeometry>& geometries);

// Total size of the geometry list chunk.
uint32_t geometryListSize(const std::vector<DffGeometry>& geometries);

// Writes an atomic chunk.
bool writeAtomic(BinStream* stream, const DffAtomic* atomic);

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
