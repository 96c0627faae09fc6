#pragma once
#include "rwstream/binstream.h"

#include <cstdint>

// Geometry extension chunks: mesh split (0x50E), skin (0x116), extra vertex colours (0x253F2F9),
// breakable model (0x253F2FD) and 2D effects (0x253F2F8). An absent record writes nothing and sizes 0.

struct DffMesh {
    uint32_t numIndices;
    uint32_t materialIndex; // index into the geometry's material list
    uint32_t* indices;      // malloc'd, numIndices vertex indices
};

struct DffMeshSplit {
    int32_t present;
    uint32_t flags; // 0: triangle lists
    uint32_t numMeshes;
    uint32_t totalIndices; // sum of the meshes' index counts
    DffMesh* meshes;       // calloc'd, numMeshes entries
};

struct DffSkin {
    int32_t present;
    uint8_t numBones;
    uint8_t numUsedBones;
    uint8_t maxWeightsPerVertex; // 1..4
    uint8_t pad;
    uint8_t* usedBones;          // numUsedBones bone indices in order of first use
    uint8_t* boneIndices;        // numVertices x 4
    float* weights;              // numVertices x 4; a zero weight ends a vertex's list
    float* inverseBoneMatrices;  // numBones x 16
    uint32_t boneLimit;
    uint32_t numSplitMeshes;
    uint32_t numSplitRuns;
    uint8_t* splitData; // numBones + 2 x (numSplitMeshes + numSplitRuns) bytes, written when numSplitMeshes > 0
};

struct DffExtraColours {
    int32_t present;
    uint8_t* colours; // numVertices x RGBA, or null
};

struct DffBreakable {
    int32_t present;
    uint32_t magic; // non-zero when a breakable model follows
    uint32_t positionRule;
    uint32_t numVertices;
    float* vertices;   // numVertices x 3
    float* texCoords;  // numVertices x 2
    uint8_t* colours;  // numVertices x RGBA
    uint32_t numTriangles;
    uint16_t* triangles;         // numTriangles x 3 vertex indices
    uint16_t* triangleMaterials; // numTriangles material indices
    uint32_t numMaterials;
    char* textureNames;      // numMaterials x 32 bytes
    char* maskNames;         // numMaterials x 32 bytes
    float* materialColours;  // numMaterials x 3
};

// One 2D effect: the first 20 + dataSize bytes are written. Light data fields are little-endian at the
// offsets named by the kLight* constants below.
struct Dff2dEffect {
    float position[3];
    uint32_t type;     // 0 = light
    uint32_t dataSize; // 76 for a light; at most 88
    uint8_t data[88];
};
static_assert(sizeof(Dff2dEffect) == 108, "Dff2dEffect is 108 bytes");

struct DffEffects2d {
    int32_t present;
    int32_t count;
    Dff2dEffect* entries; // calloc'd, count entries
};

constexpr uint32_t kLightColour = 0;        // 4 x u8 R, G, B, A
constexpr uint32_t kLightCoronaFarClip = 4; // f32
constexpr uint32_t kLightPointSize = 8;     // f32
constexpr uint32_t kLightCoronaSize = 12;   // f32
constexpr uint32_t kLightShadowSize = 16;   // f32
constexpr uint32_t kLightModes = 20;        // 4 x u8
constexpr uint32_t kLightFlags = 24;        // u8
constexpr uint32_t kLightCoronaTexture = 25; // char[24]
constexpr uint32_t kLightShadowTexture = 49; // char[24]
constexpr uint32_t kLightShadowDistance = 73; // u8
constexpr uint32_t kLightFlags2 = 74;        // u8
constexpr uint32_t kLightDataSize = 76;

// Marks the record present with count zeroed entries (no array for count 0).
void initEffects2d(DffEffects2d* effects, int32_t count);

// Clears the entry and fills it as a light (alpha 200, corona "coronastar", shadow "shad_exp").
void initLightEffect(Dff2dEffect* entry, float x, float y, float z, uint8_t red, uint8_t green, uint8_t blue,
                     float farClip, float pointLightSize, float coronaSize, float shadowSize, uint8_t lightFlags);

// Frees the effect entries and clears the record.
void destroyEffects2d(DffEffects2d* effects);

// Clears the record and marks it present; allocates zeroed arrays (colours filled with 0xFF) unless all counts are 0.
void initBreakable(DffBreakable* breakable, uint32_t numVertices, uint32_t numTriangles, uint32_t numMaterials);

// Frees the breakable arrays and clears the record.
void destroyBreakable(DffBreakable* breakable);

// Frees every mesh's indices and the mesh array, and clears the record.
void destroyMeshSplit(DffMeshSplit* split);

// Frees the skin arrays and clears the record.
void destroySkin(DffSkin* skin);

// Frees the extra colours and clears the record.
void destroyExtraColours(DffExtraColours* extra);

// Recomputes maxWeightsPerVertex and the used-bone list from the weights and bone indices.
void computeSkinUsedBones(DffSkin* skin, uint32_t numVertices, uint8_t numBones);

// Writes the mesh-split chunk when present.
bool writeMeshSplit(BinStream* stream, const DffMeshSplit* split, uint32_t numVertices);
// Total size of the mesh-split chunk (0 when absent).
uint32_t meshSplitSize(const DffMeshSplit* split);

// Writes the skin chunk when present.
bool writeSkin(BinStream* stream, const DffSkin* skin, uint32_t numVertices);
// Total size of the skin chunk (0 when absent).
uint32_t skinSize(const DffSkin* skin, uint32_t numVertices);

// Writes the extra-vertex-colour chunk when present.
bool writeExtraColours(BinStream* stream, const DffExtraColours* extra, uint32_t numVertices);
// Total size of the extra-vertex-colour chunk (0 when absent).
uint32_t extraColoursSize(const DffExtraColours* extra, uint32_t numVertices);

// Writes the breakable chunk when present.
bool writeBreakable(BinStream* stream, const DffBreakable* breakable);
// Total size of the breakable chunk (0 when absent).
uint32_t breakableSize(const DffBreakable* breakable);

// Writes the 2D-effects chunk when present.
bool writeEffects2d(BinStream* stream, const DffEffects2d* effects);
// Total size of the 2D-effects chunk (0 when absent).
uint32_t effects2dSize(const DffEffects2d* effects);
