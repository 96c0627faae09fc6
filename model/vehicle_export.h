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

// Working record of one bone frame during the export. Its tables hold what the part uses, not an entry per source
// mesh or material, so many parts of a geometry with many meshes stay small.
struct BonePart {
    uint32_t partIndex;                   // bone p; the part hangs on frame p of the vehicle clump
    std::vector<uint32_t> partVertices;   // source vertex numbers in order of first use (position = local number)
    std::vector<BonePartMesh> partMeshes; // the source meshes that gave the part triangles, in mesh order
    std::vector<uint32_t> usedMaterials;  // source materials the part uses, ascending (position = number in part)
    uint32_t indexTotal;                  // local vertex numbers over all partMeshes
    uint32_t meshCount;                   // partMeshes (each received at least one triangle)
};

// Rebuilds source as a vehicle clump in target (its earlier content replaced); inverseBindMatrices holds boneCount
// row-major 4 x 4 matrices. Returns false and leaves target untouched when the export cannot be done, memory
// running out included.
bool exportAsVehicle(const DffClump* source, DffClump* target, const float* inverseBindMatrices, uint32_t boneCount,
                     const Settings& settings);

// Marker colour for a vehicle-light material on the frame named name under the settings; false for none.
bool vehicleLightMarkerColour(const char* name, const Settings& settings, uint8_t colour[4]);
