#pragma once
#include <cstdint>
#include <vector>

// flags values (bits of one word).
const uint32_t kColFlagHasFaces = 2;      // the source geometry held triangles
const uint32_t kColFlagHasFaceGroups = 8; // face groups present

// Face limits: the game's limit (kept with bSkipLargeCol) and what the file's 16-bit face count can name.
const uint32_t kColFaceLimit = 32767;
// The game's vertex limit: a source with more vertices gets no mesh unless it is fitted (bFitLargeCollision).
const uint32_t kColVertexLimit = 32767;
const uint32_t kColFileFaceLimit = 65535;

// Fixed-point coordinates: 7 fraction bits.
const float kColUnitsToFixed = 128.0f;
const float kColFixedToUnits = 1.0f / 128.0f;

// One vertex in fixed point: coordinate x 128 (7 fraction bits).
struct ColVertex {
    int16_t x, y, z;
};

// Widens the fixed-point box lo/hi (signed comparison) to include p.
inline void widenColBox(int16_t lo[3], int16_t hi[3], const ColVertex& p)
{
    const int16_t c[3] = {p.x, p.y, p.z};
    for (int j = 0; j < 3; ++j) {
        lo[j] = c[j] < lo[j] ? c[j] : lo[j];
        hi[j] = c[j] > hi[j] ? c[j] : hi[j];
    }
}

// One triangle: vertex indices, surface material and lighting byte.
struct ColFace {
    uint16_t a, b, c;
    uint8_t material;
    uint8_t light;
};

// One triangle of a mesh counted with 32-bit indices, before the file's limits apply.
struct ColWideFace {
    uint32_t a, b, c;
    uint8_t material;
    uint8_t light;
};

// A collision mesh counted with 32-bit indices: vertices in fixed point, faces, and flags value 2 when the
// source held triangles.
struct ColWideMesh {
    std::vector<ColVertex> vertices;
    std::vector<ColWideFace> faces;
    uint32_t flags = 0;
    uint32_t clampedVertices = 0; // vertices with a clamped coordinate
};

// One contiguous range of faces with the tight box of their vertices.
struct ColFaceGroup {
    float min[3];
    float max[3];
    uint16_t startFace;
    uint16_t endFace; // inclusive
};

// One collision model. The head (name to flags) holds the COL3 header fields; the writer emits them
// field by field. The arrays' sizes are the counts; faces may exceed the file's 16-bit range until
// limitColFaces cuts them.
struct ColModel {
    char name[22];
    int16_t modelId;
    float boundsMin[3];
    float boundsMax[3];
    float boundsCentre[3];
    float boundsRadius;
    uint16_t numSpheres;
    uint16_t numBoxes;
    uint8_t numLines;
    uint32_t flags;
    std::vector<ColVertex> vertices;
    std::vector<ColFaceGroup> faceGroups;
    std::vector<ColFace> faces;
};

// Clears every field and releases the arrays (modelId becomes 0; callers set -1).
void clearColModel(ColModel* model);

// Releases the arrays; the head stays.
void releaseColModel(ColModel* model);

// Cuts the faces to kColFaceLimit when skipLargeCol is set, otherwise to kColFileFaceLimit.
void limitColFaces(ColModel* model, bool skipLargeCol);

// Copies at most 20 characters of text into name; the rest of the field is zero.
void setColModelName(ColModel* model, const char* text);
