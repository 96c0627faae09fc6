#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One source geometry as the collision builder needs it, read and validated by the resource layer.
struct ColSourceGeometry {
    uint32_t shaderHash;                      // name hash of the geometry's shader; 0 without shader
    bool hasPrimaryTexture;                   // a texture parameter with sub-index 0 named a texture
    std::string primaryTexture;               // the last such name
    std::vector<std::string> furtherTextures; // names of the other texture parameters, in parameter order
    uint32_t vertexCount;
    bool hasPositions;             // the vertex declaration has a position component
    std::vector<float> positions;  // x, y, z per vertex (3 x vertexCount values when hasPositions)
    std::vector<uint16_t> indices; // the index count's indices, each below vertexCount
};

// One source model: its geometries in order and the bone it is attached to.
struct ColSourceModel {
    int32_t boneIndex; // -1: no bone transform
    std::vector<ColSourceGeometry> geometries;
};
