#pragma once
#include "rwstream/binstream.h"
#include "rwstream/extensions.h"
#include "rwstream/texture.h"

#include <array>
#include <cstdint>
#include <vector>

// Geometries (chunk 0xF), material lists (0x8), materials (0x7) and the material extensions.

constexpr uint32_t kGeometryPositions = 0x2;
constexpr uint32_t kGeometryTextured = 0x4; // one UV set
constexpr uint32_t kGeometryPrelit = 0x8;
constexpr uint32_t kGeometryNormals = 0x10;
constexpr uint32_t kGeometryNormalMapped = 0x20;           // set by the finishing pass on normal-mapped geometries
constexpr uint32_t kGeometryModulateMaterialColour = 0x40; // set on every built geometry
constexpr uint32_t kGeometryTextured2 = 0x80;              // two UV sets
constexpr uint32_t kGeometryNative = 0x1000000;
constexpr uint32_t kMaxTexCoordSets = 8;

// Corners a, b, c in winding order; stored on disk as b, a, materialIndex, c.
struct DffTriangle {
    uint16_t b;
    uint16_t a;
    uint16_t materialIndex; // index into the material list; 0xFFFF until assigned
    uint16_t c;
};

// A morph target states its vertices and normals as present when its arrays hold any.
struct DffMorphTarget {
    float sphereCentre[3] = {};
    float sphereRadius = 0.0f;
    std::vector<float> vertices; // numVertices x 3, or empty
    std::vector<float> normals;  // numVertices x 3, or empty
};

using DffNameField = std::array<char, 32>;
static_assert(sizeof(DffNameField) == 32, "a name field is 32 bytes");

struct DffAnimationNames {
    int32_t present = 0;
    uint32_t slotWord = 0;
    std::vector<DffNameField> names;
};

// One material-effect slot; the fields of all three variants sit side by side.
struct DffMaterialEffect {
    uint32_t type = 0; // 0 none, 1 bump, 2 environment, 4 dual texture
    float bumpValue = 0.0f;
    int32_t hasBumpTextureA = 0;
    DffTexture bumpTextureA;
    int32_t hasBumpTextureB = 0;
    DffTexture bumpTextureB;
    float envValue = 0.0f;
    uint32_t envFlag = 0;
    int32_t hasEnvTexture = 0;
    DffTexture envTexture;
    uint32_t dualValueA = 0;
    uint32_t dualValueB = 0;
    int32_t hasDualTexture = 0;
    DffTexture dualTexture;
};

struct DffMaterialEffects {
    int32_t present = 0;
    uint32_t effectType = 0;
    DffMaterialEffect slots[2];
};

constexpr uint32_t kNormalMapHasTexture = 0x1;
constexpr uint32_t kNormalMapHasEnvTexture = 0x10; // only meaningful with kNormalMapHasTexture

struct DffNormalMap {
    int32_t present = 0;
    uint32_t flags = 0;
    DffTexture normalTexture;
    float envCoefficient = 0.0f;
    DffTexture envTexture;
};

// The first seven fields are the material's 28-byte struct.
struct DffMaterial {
    int32_t flags = 0;
    uint8_t colour[4] = {}; // R, G, B, A
    int32_t reserved = 0;
    int32_t isTextured = 0;
    float ambient = 0.0f;
    float specular = 0.0f;
    float diffuse = 0.0f;
    DffTexture texture;
    DffAnimationNames animationNames;
    DffMaterialEffects effects;
    DffNormalMap normalMap;
    int32_t hasReflection = 0;
    uint8_t reflection[24] = {};
    int32_t hasSpecular = 0;
    uint8_t specularData[28] = {};
};

struct DffMaterialList {
    std::vector<int32_t> indices;       // per material, -1 = stored in this list; missing entries write -1
    std::vector<DffMaterial> materials; // all of them are written
};

// The geometry struct opens with format, the triangle count, numVertices and the morph-target count. Vertex
// arrays are written with numVertices entries; entries an array lacks are written as zeros.
struct DffGeometry {
    uint32_t format = 0; // bits 0-15 flags, 16-23 explicit UV-set count, 24-31 native flags
    int32_t numVertices = 0;
    std::vector<uint8_t> colours;                   // numVertices x RGBA (format bit 0x8)
    std::vector<float> texCoords[kMaxTexCoordSets]; // numVertices x (u, v) each; an empty set is missing
    std::vector<DffTriangle> triangles;
    std::vector<DffMorphTarget> morphTargets;
    DffMaterialList materials;
    DffMeshSplit meshSplit;
    DffSkin skin;
    DffBreakable breakable;
    DffExtraColours extraColours;
    DffEffects2d effects2d;
};

// UV sets written for a format word: the explicit count, else 2 for 0x80, 1 for 0x4, 0 otherwise.
uint32_t texCoordSetCount(uint32_t format);

// A geometry of the given counts and format (bits 16-23 replaced by explicitUvSets) with zeroed arrays: triangles
// of material 0xFFFF, colours for bit 0x8, the UV sets the format names, and one morph target with the given
// sphere holding vertices for bit 0x2 and normals for bit 0x10. Vertex arrays exist only when numVertices > 0.
DffGeometry makeGeometry(int32_t numTriangles, int32_t numVertices, uint32_t format, uint32_t explicitUvSets,
                         float sphereX, float sphereY, float sphereZ, float sphereRadius);

// Writes the geometry chunk.
bool writeGeometry(BinStream* stream, const DffGeometry* geometry);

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
