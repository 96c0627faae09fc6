#pragma once
// Upper bounds of the chunks the writer emits, from the counts of what they hold. Each bound follows the layout of
// the chunk's size function (binstream.h, texture.h, geometry.h, extensions.h, clump.h) and is the most bytes that
// function can give for records of these counts; a test holds each one against its size function, so a change of a
// chunk's layout must change its bound too. All sums are in 64 bits.
#include <cstdint>

// A string chunk of length bytes of 8-bit text.
uint64_t stringChunkBound(uint64_t length);

// A material's texture reference named by nameLength characters (empty mask name), anisotropy chunk included.
uint64_t textureReferenceBound(uint64_t nameLength);

// A material with a diffuse texture of diffuseLength characters (textured) and a normal map of normalLength
// characters (normalMapped), with no other extension.
uint64_t materialBound(bool textured, uint64_t diffuseLength, bool normalMapped, uint64_t normalLength);

// What one geometry chunk holds, as counts.
struct GeometryShape {
    uint64_t vertices = 0;
    uint64_t triangles = 0;
    uint32_t uvSets = 0; // UV sets written per vertex (at most 8)
    bool positions = false;
    bool normals = false;
    bool prelit = false;
    uint64_t materials = 0;     // material list entries
    uint64_t materialBytes = 0; // their material chunks together (materialBound each)
    bool meshSplit = false;
    uint64_t meshes = 0;      // mesh split entries
    uint64_t meshIndices = 0; // indices of all meshes
    bool skin = false;
    uint32_t skinBones = 0; // inverse bone matrices (at most 255)
    bool extraColours = false;
    bool breakable = false;
    uint64_t breakableVertices = 0, breakableTriangles = 0, breakableMaterials = 0;
    uint64_t effects = 0; // 2D effect entries
};

// A geometry chunk of that shape, material list and extensions included (a skin without split data).
uint64_t geometryBound(const GeometryShape& shape);

// A frame's share of the frame list: its 56 bytes, its extension with a frame name of nameLength characters
// (named), and a bone hierarchy (hierarchy) listing hierarchyNodes nodes.
uint64_t frameBound(bool named, uint64_t nameLength, bool hierarchy, uint64_t hierarchyNodes);

// The frame list chunk around frames of frameBytes together (frameBound each).
uint64_t frameListBound(uint64_t frameBytes);

// The geometry list chunk around geometries of geometryBytes together (geometryBound each).
uint64_t geometryListBound(uint64_t geometryBytes);

// An atomic without an embedded geometry, with every extension it can carry.
uint64_t atomicBound();

// A clump chunk of a frame list and a geometry list of these sizes and atomicCount atomics.
uint64_t clumpBound(uint64_t frameListBytes, uint64_t geometryListBytes, uint64_t atomicCount);

// A native texture of platform 9 (no cube faces) with paletteBytes of palette and levels levels holding levelBytes
// together, anisotropy chunk included.
uint64_t nativeTextureBound(uint64_t paletteBytes, uint64_t levels, uint64_t levelBytes);

// The texture dictionary chunk around native textures of textureBytes together (nativeTextureBound each).
uint64_t textureDictionaryBound(uint64_t textureBytes);
