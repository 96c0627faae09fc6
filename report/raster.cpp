#include "report/raster.h"

#include <cmath>
#include <cstring>

const uint8_t kRasterBackground[3] = {46, 50, 58};

namespace {

// The camera looks at the centre from above the front-left: 45 degrees around the up axis, 30 degrees down.
// Its axes, written out (cos 45 = 0.70710677, cos 30 = 0.8660254, sin 30 = 0.5):
const float kToCamera[3] = {0.61237244f, -0.61237244f, 0.5f}; // from the centre towards the camera
const float kRight[3] = {0.70710677f, 0.70710677f, 0.0f};
const float kUp[3] = {-0.35355339f, 0.35355339f, 0.8660254f};
// Half the view's height over its distance (the tangent of half the field of view), and the distance over the
// radius at which a sphere fits the view with a margin (1.1 / sin(atan(0.5)) = 1.1 x 2.236068).
const float kTanHalfView = 0.5f;
const float kDistanceOverRadius = 2.4596748f;
// Light towards which lit faces point (unit length), and the ambient share.
const float kLight[3] = {0.26726124f, -0.53452248f, 0.80178373f};
const float kAmbient = 0.35f;

struct ScreenVertex {
    float x, y;     // pixels
    float invW;     // 1 / depth
    float uOverW, vOverW;
};

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

uint8_t toByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(v + 0.5f);
}

float min3(float a, float b, float c)
{
    float m = a < b ? a : b;
    return m < c ? m : c;
}

float max3(float a, float b, float c)
{
    float m = a > b ? a : b;
    return m > c ? m : c;
}

// Light of a face from its world-space normal, lit from either side.
float faceShade(const float* pa, const float* pb, const float* pc)
{
    float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float length = std::sqrt(dot3(n, n));
    float lambert = length > 0.0f ? std::fabs(dot3(n, kLight)) / length : 0.0f;
    return kAmbient + (1.0f - kAmbient) * (lambert < 1.0f ? lambert : 1.0f);
}

int clampPixel(float v, int size)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= float(size))
        return size;
    return int(v);
}

} // namespace

void sampleBilinear(const DecodedImage& image, float u, float v, float rgba[4])
{
    int w = int(image.width), h = int(image.height);
    // A coordinate that is not finite (from a file's texture coordinates) samples at 0: converting it to a texel
    // index would be undefined.
    if (!std::isfinite(u))
        u = 0.0f;
    if (!std::isfinite(v))
        v = 0.0f;
    float fx = (u - std::floor(u)) * float(w) - 0.5f;
    float fy = (v - std::floor(v)) * float(h) - 0.5f;
    float x0f = std::floor(fx), y0f = std::floor(fy);
    float tx = fx - x0f, ty = fy - y0f;
    int x0 = int(x0f), y0 = int(y0f);
    // The four texels, wrapped; x0 and y0 are almost always inside, which needs no division.
    int xs[2], ys[2];
    if (x0 >= 0 && x0 + 1 < w) {
        xs[0] = x0, xs[1] = x0 + 1;
    } else {
        xs[0] = (x0 % w + w) % w, xs[1] = ((x0 + 1) % w + w) % w;
    }
    if (y0 >= 0 && y0 + 1 < h) {
        ys[0] = y0, ys[1] = y0 + 1;
    } else {
        ys[0] = (y0 % h + h) % h, ys[1] = ((y0 + 1) % h + h) % h;
    }
    const uint8_t* p = image.rgba.data();
    const uint8_t* pa = p + (size_t(ys[0]) * w + xs[0]) * 4;
    const uint8_t* pb = p + (size_t(ys[0]) * w + xs[1]) * 4;
    const uint8_t* pd = p + (size_t(ys[1]) * w + xs[0]) * 4;
    const uint8_t* pe = p + (size_t(ys[1]) * w + xs[1]) * 4;
    for (int c = 0; c < 4; c++) {
        float a = float(pa[c]), b = float(pb[c]), d = float(pd[c]), e = float(pe[c]);
        float top = a + (b - a) * tx, bottom = d + (e - d) * tx;
        rgba[c] = top + (bottom - top) * ty;
    }
}

RasterView frameView(const RasterMesh& mesh, uint32_t size)
{
    RasterView view;
    view.half = float(size) * 0.5f;
    view.scale = view.half / kTanHalfView;
    size_t vertexCount = mesh.positions.size() / 3;
    if (vertexCount == 0)
        return view;
    // Framing: the bounding box's centre, and half its diagonal as the radius.
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++)
        lo[k] = hi[k] = mesh.positions[size_t(k)];
    for (size_t i = 0; i < vertexCount; i++)
        for (int k = 0; k < 3; k++) {
            float v = mesh.positions[3 * i + size_t(k)];
            lo[k] = v < lo[k] ? v : lo[k];
            hi[k] = v > hi[k] ? v : hi[k];
        }
    float centre[3], extent[3];
    for (int k = 0; k < 3; k++) {
        centre[k] = (lo[k] + hi[k]) * 0.5f;
        extent[k] = (hi[k] - lo[k]) * 0.5f;
    }
    float radius = std::sqrt(dot3(extent, extent));
    if (!(radius > 1e-6f) || !std::isfinite(radius))
        radius = 1.0f;
    float distance = radius * kDistanceOverRadius;
    for (int k = 0; k < 3; k++)
        view.camera[k] = centre[k] + kToCamera[k] * distance;
    return view;
}

void projectPoint(const RasterView& view, const float p[3], float* x, float* y, float* invDepth)
{
    float rel[3] = {p[0] - view.camera[0], p[1] - view.camera[1], p[2] - view.camera[2]};
    float depth = -dot3(rel, kToCamera);
    float invW = depth > 1e-6f ? 1.0f / depth : 0.0f;
    *x = view.half + dot3(rel, kRight) * invW * view.scale;
    *y = view.half - dot3(rel, kUp) * invW * view.scale;
    *invDepth = invW;
}

void renderMesh(const RasterMesh& mesh, uint32_t size, uint64_t pixelBudget, RenderResult* out)
{
    *out = RenderResult();
    DecodedImage& image = out->image;
    image.width = image.height = size;
    image.rgba.resize(size_t(size) * size * 4);
    // The first row is filled pixel by pixel, the others copied from it.
    const uint8_t background[4] = {kRasterBackground[0], kRasterBackground[1], kRasterBackground[2], 255};
    for (size_t i = 0; i < size; i++)
        std::memcpy(&image.rgba[4 * i], background, 4);
    for (size_t y = 1; y < size; y++)
        std::memcpy(&image.rgba[4 * size_t(size) * y], image.rgba.data(), 4 * size_t(size));
    size_t vertexCount = mesh.positions.size() / 3;
    if (vertexCount == 0 || mesh.indices.empty())
        return;

    RasterView view = frameView(mesh, size);
    std::vector<ScreenVertex> screen(vertexCount);
    const std::vector<float>& world = mesh.positions;
    bool textured = mesh.uvs.size() >= 2 * vertexCount;
    for (size_t i = 0; i < vertexCount; i++) {
        ScreenVertex& s = screen[i];
        projectPoint(view, &world[3 * i], &s.x, &s.y, &s.invW);
        float u = textured ? mesh.uvs[2 * i] : 0.0f, v = textured ? mesh.uvs[2 * i + 1] : 0.0f;
        s.uOverW = u * s.invW;
        s.vOverW = v * s.invW;
    }

    std::vector<float> depthBuffer(size_t(size) * size, 0.0f); // 1 / depth; nearer is larger
    uint64_t tested = 0;
    size_t triangles = mesh.indices.size() / 3;
    for (size_t t = 0; t < triangles; t++) {
        const uint32_t* idx = &mesh.indices[3 * t];
        const ScreenVertex& a = screen[idx[0]];
        const ScreenVertex& b = screen[idx[1]];
        const ScreenVertex& c = screen[idx[2]];
        if (a.invW == 0.0f || b.invW == 0.0f || c.invW == 0.0f)
            continue;
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (!(area != 0.0f) || !std::isfinite(area))
            continue;

        // Every coordinate is finite here (the area is), so plain comparisons give the box.
        float minX = min3(a.x, b.x, c.x), maxX = max3(a.x, b.x, c.x);
        float minY = min3(a.y, b.y, c.y), maxY = max3(a.y, b.y, c.y);
        int x0 = clampPixel(minX, int(size)), x1 = clampPixel(maxX + 1.0f, int(size));
        int y0 = clampPixel(minY, int(size)), y1 = clampPixel(maxY + 1.0f, int(size));
        if (x0 >= x1 || y0 >= y1)
            continue;
        uint64_t box = uint64_t(x1 - x0) * uint64_t(y1 - y0);
        if (tested + box > pixelBudget) {
            out->complete = false;
            return;
        }
        tested += box;
        out->trianglesDrawn++;
        float invArea = 1.0f / area;
        // The face's light and material are worked out once its first pixel is covered: most triangles of a
        // dense mesh cover none.
        bool faceReady = false;
        float shade = 0.0f;
        float tint[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        const DecodedImage* texture = nullptr;
        for (int y = y0; y < y1; y++) {
            float py = float(y) + 0.5f;
            for (int x = x0; x < x1; x++) {
                float px = float(x) + 0.5f;
                // Barycentric weights of the pixel centre; the sign of the area orients both windings.
                float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * invArea;
                if (w0 < 0.0f)
                    continue;
                float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * invArea;
                if (w1 < 0.0f)
                    continue;
                float w2 = ((a.x - px) * (b.y - py) - (a.y - py) * (b.x - px)) * invArea;
                if (w2 < 0.0f)
                    continue;
                if (!faceReady) {
                    faceReady = true;
                    shade = faceShade(&world[3 * size_t(idx[0])], &world[3 * size_t(idx[1])],
                                      &world[3 * size_t(idx[2])]);
                    const RasterMaterial* material = nullptr;
                    if (t < mesh.material.size() && mesh.material[t] < mesh.materials.size())
                        material = &mesh.materials[mesh.material[t]];
                    if (material)
                        for (int k = 0; k < 4; k++)
                            tint[k] = float(material->colour[k]);
                    texture = material && textured ? material->texture : nullptr;
                    if (texture && (texture->width == 0 || texture->height == 0))
                        texture = nullptr;
                }
                float invW = w0 * a.invW + w1 * b.invW + w2 * c.invW;
                size_t at = size_t(y) * size + size_t(x);
                if (!(invW > depthBuffer[at]))
                    continue;
                float colour[4] = {tint[0], tint[1], tint[2], tint[3]};
                if (texture) {
                    float u = (w0 * a.uOverW + w1 * b.uOverW + w2 * c.uOverW) / invW;
                    float v = (w0 * a.vOverW + w1 * b.vOverW + w2 * c.vOverW) / invW;
                    float texel[4];
                    sampleBilinear(*texture, u, v, texel);
                    for (int k = 0; k < 4; k++)
                        colour[k] = colour[k] * texel[k] / 255.0f;
                }
                // Cut-out transparency: texels under half alpha leave the pixel as it was.
                if (colour[3] < 127.5f)
                    continue;
                depthBuffer[at] = invW;
                uint8_t* p = &image.rgba[4 * at];
                p[0] = toByte(colour[0] * shade);
                p[1] = toByte(colour[1] * shade);
                p[2] = toByte(colour[2] * shade);
            }
        }
    }
}
