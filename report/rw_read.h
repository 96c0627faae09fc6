#pragma once
// Reader of the converter's own outputs, read back from their bytes: texture dictionaries (.txd, .internal.txd),
// clumps (.dff) and COL3 collisions (.col). Each reader parses first, checking every field against the bytes
// that hold it, then validates what it parsed (indices against their counts, level sizes against their
// formats). A damaged file gives false and a reason; nothing is read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ReadTexture {
    std::string name; // the 64-byte name area up to its first zero byte
    uint32_t platformId = 0;
    uint32_t rasterFormat = 0;
    uint32_t d3dFormat = 0; // Direct3D format number or four-character code
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t numLevels = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> palette;             // 0, 128 or 1024 bytes as the raster format says
    std::vector<std::vector<uint8_t>> levels; // the stored levels (cube maps: the faces of every level)
};

struct ReadDictionary {
    uint16_t deviceId = 0;
    std::vector<ReadTexture> textures;
};

struct ReadMaterial {
    uint8_t colour[4] = {255, 255, 255, 255}; // R, G, B, A
    bool textured = false;
    std::string textureName; // empty when untextured
};

struct ReadTriangle {
    uint16_t a, b, c; // corners in winding order
    uint16_t material;
};

struct ReadGeometry {
    uint32_t format = 0;
    uint32_t numVertices = 0;
    std::vector<float> positions; // numVertices x 3 of the first morph target
    std::vector<float> uvs;       // numVertices x 2 of the first UV set, or empty
    std::vector<ReadTriangle> triangles;
    std::vector<ReadMaterial> materials;
};

struct ReadFrame {
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // right, up, at
    float position[3] = {};
    int32_t parent = -1;
};

struct ReadAtomic {
    uint32_t frame = 0;
    uint32_t geometry = 0;
};

struct ReadClump {
    std::vector<ReadFrame> frames;
    std::vector<ReadGeometry> geometries;
    std::vector<ReadAtomic> atomics;
};

struct ReadColFace {
    uint16_t a, b, c;
    uint8_t material;
    uint8_t light;
};

struct ReadColModel {
    std::string name;
    float boundsMin[3] = {};
    float boundsMax[3] = {};
    std::vector<int16_t> vertices; // x, y, z in 1/128 units
    std::vector<ReadColFace> faces;
};

struct ReadCollision {
    std::vector<ReadColModel> models; // the models of the file, one after the other
};

// Parses a texture dictionary chunk; false with a reason when its chunks do not fit their bytes.
bool parseTextureDictionary(const uint8_t* data, size_t size, ReadDictionary* out, std::string* reason);

// Checks one parsed texture: a size, at least one level, as many stored levels as its level count and faces
// say; false with a reason.
bool validateTexture(const ReadTexture& texture, std::string* reason);

// Parses a clump chunk; false with a reason when its chunks or fields do not fit their bytes.
bool parseClump(const uint8_t* data, size_t size, ReadClump* out, std::string* reason);

// Checks a parsed clump: parents before children, atomics naming frames and geometries that exist, triangle
// corners and material ids within their counts; false with a reason.
bool validateClump(const ReadClump& clump, std::string* reason);

// Parses the COL3 models of a collision file; false with a reason when a field or area overruns its model.
bool parseCollision(const uint8_t* data, size_t size, ReadCollision* out, std::string* reason);

// Checks a parsed collision: every face corner names a vertex; false with a reason.
bool validateCollision(const ReadCollision& collision, std::string* reason);
