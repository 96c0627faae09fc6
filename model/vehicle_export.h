#pragma once
#include "rwstream/clump.h"
#include "settings/settings.h"

#include <cstdint>
#include <vector>

// Vehicle export: splits a merged, skinned clump into one geometry and one atomic per bone frame, each
// geometry in the space of its bone, with materials renumbered per part and vehicle-light marker colours.

// One mesh of a part: local vertex numbers (three per triangle) and the source mesh's material index.
struct BonePartMesh {
    std::vector<uint32_t> indices;
    uint32_t materialIndex;
};

// Working record of one bone frame during the export.
struct BonePart {
    uint32_t partIndex;                   // bone p; the part hangs on frame p of the vehicle clump
    std::vector<uint32_t> partVertices;   // source vertex numbers in order of first use (position = local number)
    std::vector<BonePartMesh> partMeshes; // one entry per mesh of the source mesh split
    std::vector<int32_t> materialMap;     // per source material: -1 unused, else its number in the part
    uint32_t indexTotal;                  // local vertex numbers over all partMeshes
    uint32_t meshCount;                   // partMeshes that received at least one triangle
};

// Rebuilds source as a vehicle clump in target (its earlier content replaced); inverseBindMatrices holds boneCount
// row-major 4 x 4 matrices. Returns false and leaves target untouched when the export cannot be done, memory
// running out included.
bool exportAsVehicle(const DffClump* source, DffClump* target, const float* inverseBindMatrices, uint32_t boneCount,
                     const Settings& settings);

// Marker colour for a vehicle-light material on the frame named name under the settings; false for none.
bool vehicleLightMarkerColour(const char* name, const Settings& settings, uint8_t colour[4]);
