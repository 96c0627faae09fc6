#pragma once
#include "rwstream/binstream.h"
#include "rwstream/extensions.h"
#include "rwstream/texture.h"

#include <cstdint>

// Geometries (chunk 0xF), material lists (0x8), materials (0x7) and the material extensions.

constexpr uint32_t kGeometryPositions = 0x2;
constexpr uint32_t kGeometryTextured = 0x4;  // one UV set
constexpr uint32_t kGeometryPrelit = 0x8;
constexpr uint32_t kGeometryNormals = 0x10;
constexpr uint32_t kGeometryNormalMapped = 0x20; // set by the finishing pass on normal-mapped geometries
constexpr uint32_t kGeometryModulateMaterialColour = 0x40; // set on every built geometry
constexpr uint32_t kGeometryTextured2 = 0x80; // two UV sets
constexpr uint32_t kGeometryNative = 0x1000000;
constexpr uint32_t kMaxTexCoordSets = 8;

// Corners a, b, c in winding order; stored on disk as b, a, materialIndex, c.
struct DffTriangle {
    uint16_t b;
    uint16_t a;
    uint16_t materialIndex; // index into the material list; 0xFFFF until assigned
    uint16_t c;
};

struct DffMorphTarget {
    float sphereCentre[3];
    float sphereRadius;
    int32_t hasVertices; // recomputed from the pointers when written
    int32_t hasNormals;
    float* vertices; // numVertices x 3, or null
    float* normals;  // numVertices x 3, or null
};

struct DffAnimationNames {
    int32_t present;
    uint32_t slotWord;
    char* names; // count x 32-byte name fields, malloc'd
    int32_t count;
};

// One material-effect slot; the fields of all three variants sit side by side.
struct DffMaterialEffect {
    uint32_t type; // 0 none, 1 bump, 2 environment, 4 dual texture
    float bumpValue;
    int32_t hasBumpTextureA;
    DffTexture bumpTextureA;
    int32_t hasBumpTextureB;
    DffTexture bumpTextureB;
    float envValue;
    uint32_t envFlag;
    int32_t hasEnvTexture;
    DffTexture envTexture;
    uint32_t dualValueA;
    uint32_t dualValueB;
    int32_t hasDualTexture;
    DffTexture dualTexture;
};

struct DffMaterialEffects {
    int32_t present;
    uint32_t effectType;
    DffMaterialEffect slots[2];
};

constexpr uint32_t kNormalMapHasTexture = 0x1;
constexpr uint32_t kNormalMapHasEnvTexture = 0x10; // only meaningful with kNormalMapHasTexture

struct DffNormalMap {
    int32_t present;
    uint32_t flags;
    DffTexture normalTexture;
    float envCoefficient;
    DffTexture envTexture;
};

// The first seven fields are the material's 28-byte struct.
struct DffMaterial {
    int32_t flags;
    uint8_t colour[4]; // R, G, B, A
    int32_t reserved;
    int32_t isTextured;
    float ambient;
    float specular;
    float diffuse;
    DffTexture texture;
    DffAnimationNames animationNames;
    DffMaterialEffects effects;
    DffNormalMap normalMap;
    int32_t hasReflection;
    uint8_t reflection[24];
    int32_t hasSpecular;
    uint8_t specularData[28];
};

struct DffMaterialList {
    int32_t numMaterials;
    int32_t* indices;       // numMaterials entries, -1 = stored in this list
    DffMaterial* materials; // numMaterials entries
};

// The first four fields are the opening 16 bytes of the geometry struct.
struct DffGeometry {
    uint32_t format; // bits 0-15 flags, 16-23 explicit UV-set count, 24-31 native flags
    int32_t numTriangles;
    int32_t numVertices;
    int32_t numMorphTargets;
    uint8_t* colours;                    // numVertices x RGBA (format bit 0x8)
    float* texCoords[kMaxTexCoordSets];  // numVertices x (u, v) each
    DffTriangle* triangles;
    DffMorphTarget* morphTargets;
    DffMaterialList materials;
    DffMeshSplit meshSplit;
    DffSkin skin;
    DffBreakable breakable;
    DffExtraColours extraColours;
    DffEffects2d effects2d;
};

// UV sets written for a format word: the explicit count, else 2 for 0x80, 1 for 0x4, 0 otherwise.
uint32_t texCoordSetCount(uint32_t format);

// Clears the geometry and allocates its zeroed arrays for the given counts and format.
void initGeometry(DffGeometry* geometry, int32_t numTriangles, int32_t numVertices, uint32_t format,
                  uint32_t explicitUvSets, float sphereX, float sphereY, float sphereZ, float sphereRadius);

// Frees every array, material and extension of the geometry and clears it.
void destroyGeometry(DffGeometry* geometry);

// Frees the texture texts and animation names of a material and clears it.
void destroyMaterial(DffMaterial* material);

// Writes the geometry chunk; recomputes the morph targets' hasVertices/hasNormals.
bool writeGeometry(BinStream* stream, DffGeometry* geometry);

// Total size of the geometry chunk.
uint32_t geometrySize(const DffGeometry* geometry);

// Payload size of the geometry's struct chunk.
uint32_t geometryStructSize(const DffGeometry* geometry);

// Writes a material list chunk.
bool writeMaterialList(BinStream* stream, const DffMaterialList* list);

// Total size of a material list chunk.
uint32_t materialListSize(const DffMaterialList* list);

// Writes a material chunk.
bool writeMaterial(BinStream* stream, const DffMaterial* material);

// Total size of a material chunk.
uint32_t materialSize(const DffMaterial* material);

// Total size of a material's material-effects chunk (0 when absent).
uint32_t materialEffectsSize(const DffMaterialEffects* effects);

// Total size of a material's animation-names chunk (0 when absent).
uint32_t animationNamesSize(const DffAnimationNames* names);

// Total size of a material's normal-map chunk (0 when absent).
uint32_t normalMapSize(const DffNormalMap* normalMap);
