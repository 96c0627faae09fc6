#pragma once
#include "rwstream/binstream.h"

#include <cstdint>
#include <vector>

// Geometry extension chunks: mesh split (0x50E), skin (0x116), extra vertex colours (0x253F2F9),
// breakable model (0x253F2FD) and 2D effects (0x253F2F8). An absent record writes nothing and sizes 0.

struct DffMesh {
    uint32_t materialIndex = 0;    // index into the geometry's material list
    std::vector<uint32_t> indices; // vertex indices
};

struct DffMeshSplit {
    int32_t present = 0;
    uint32_t flags = 0;        // 0: triangle lists
    uint32_t totalIndices = 0; // sum of the meshes' index counts
    std::vector<DffMesh> meshes;
};

// The arrays of the skin are written with the lengths its counts and the geometry's vertex count give; missing
// entries are written as zeros.
struct DffSkin {
    int32_t present = 0;
    uint8_t numBones = 0;
    uint8_t maxWeightsPerVertex = 0; // 1..4
    uint8_t pad = 0;
    std::vector<uint8_t> usedBones;         // bone indices in order of first use
    std::vector<uint8_t> boneIndices;       // numVertices x 4
    std::vector<float> weights;             // numVertices x 4; a zero weight ends a vertex's list
    std::vector<float> inverseBoneMatrices; // numBones x 16
    uint32_t boneLimit = 0;
    uint32_t numSplitMeshes = 0;
    uint32_t numSplitRuns = 0;
    std::vector<uint8_t> splitData; // numBones + 2 x (numSplitMeshes + numSplitRuns) bytes, written when numSplitMeshes > 0
};

struct DffExtraColours {
    int32_t present = 0;
    std::vector<uint8_t> colours; // numVertices x RGBA; colours follow only when there are any
};

// The arrays are written with the lengths the three counts give; missing entries are written as zeros.
struct DffBreakable {
    int32_t present = 0;
    uint32_t magic = 0; // non-zero when a breakable model follows
    uint32_t positionRule = 0;
    uint32_t numVertices = 0;
    std::vector<float> vertices;  // numVertices x 3
    std::vector<float> texCoords; // numVertices x 2
    std::vector<uint8_t> colours; // numVertices x RGBA
    uint32_t numTriangles = 0;
    std::vector<uint16_t> triangles;         // numTriangles x 3 vertex indices
    std::vector<uint16_t> triangleMaterials; // numTriangles material indices
    uint32_t numMaterials = 0;
    std::vector<uint8_t> textureNames;  // numMaterials x 32 bytes
    std::vector<uint8_t> maskNames;     // numMaterials x 32 bytes
    std::vector<float> materialColours; // numMaterials x 3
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
    int32_t present = 0;
    std::vector<Dff2dEffect> entries;
};

constexpr uint32_t kLightColour = 0;          // 4 x u8 R, G, B, A
constexpr uint32_t kLightCoronaFarClip = 4;   // f32
constexpr uint32_t kLightPointSize = 8;       // f32
constexpr uint32_t kLightCoronaSize = 12;     // f32
constexpr uint32_t kLightShadowSize = 16;     // f32
constexpr uint32_t kLightModes = 20;          // 4 x u8
constexpr uint32_t kLightFlags = 24;          // u8
constexpr uint32_t kLightCoronaTexture = 25;  // char[24]
constexpr uint32_t kLightShadowTexture = 49;  // char[24]
constexpr uint32_t kLightShadowDistance = 73; // u8
constexpr uint32_t kLightFlags2 = 74;         // u8
constexpr uint32_t kLightDataSize = 76;

// A light effect (alpha 200, corona "coronastar", shadow "shad_exp").
Dff2dEffect makeLightEffect(float x, float y, float z, uint8_t red, uint8_t green, uint8_t blue, float farClip,
                            float pointLightSize, float coronaSize, float shadowSize, uint8_t lightFlags);

// A present breakable record; unless all counts are 0 it holds a model of zeroed arrays with colours of 0xFF.
DffBreakable makeBreakable(uint32_t numVertices, uint32_t numTriangles, uint32_t numMaterials);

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
