#pragma once
// A small software rasteriser for the report's pictures: triangles with a depth buffer, perspective-correct
// texture coordinates, bilinear sampling and one directional light, seen from a fixed three-quarter view framed
// on the mesh's bounding box. The view is built from constant matrices and every step is plain float32
// arithmetic, so the same mesh gives the same bytes on every system.
#include "report/texture_decode.h"

#include <cstdint>
#include <vector>

struct RasterMaterial {
    const DecodedImage* texture = nullptr;  // sampled with wrapping; null draws the colour alone
    uint8_t colour[4] = {255, 255, 255, 255}; // multiplies the texture
};

struct RasterMesh {
    std::vector<float> positions;   // x, y, z per vertex, z up
    std::vector<float> uvs;         // u, v per vertex, or empty
    std::vector<uint32_t> indices;  // three per triangle, each below the vertex count
    std::vector<uint32_t> material; // one per triangle, each below the material count
    std::vector<RasterMaterial> materials;
};

struct RenderResult {
    DecodedImage image;             // size x size, opaque
    uint64_t trianglesDrawn = 0;    // triangles rasterised before the work bound was reached
    bool complete = true;           // false when the pixel budget stopped the drawing
};

// The fixed view framed on a mesh: the camera's position and the scale from view space to pixels.
struct RasterView {
    float camera[3] = {};
    float half = 0.0f;  // half the image side in pixels
    float scale = 0.0f; // pixels per unit of view-space x / depth
};

// The view of the mesh's bounding box in a size x size image.
RasterView frameView(const RasterMesh& mesh, uint32_t size);

// Projects a point: its pixel position (x right, y down) and 1 / depth (0 when behind the camera).
void projectPoint(const RasterView& view, const float p[3], float* x, float* y, float* invDepth);

// Background colour of every picture (R, G, B).
extern const uint8_t kRasterBackground[3];

// Draws the mesh into a size x size image; at most pixelBudget pixels are tested in all, after which drawing
// stops and the result says so.
void renderMesh(const RasterMesh& mesh, uint32_t size, uint64_t pixelBudget, RenderResult* out);

// Samples an image bilinearly at (u, v) with wrapping; rgba receives the four channels.
void sampleBilinear(const DecodedImage& image, float u, float v, float rgba[4]);
