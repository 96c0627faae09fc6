// Drawables (.ydr, exported as OBJ) and a drawable dictionary (.ydd, converted to .dff, .col and .internal.txd)
// covering skeletons, lights, emissive and normal-mapped shaders, embedded textures and levels of detail.
#include "common/namehash.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tools/samples/samples.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Collects vertices and indices of one geometry face by face.
struct MeshBuilder {
    // Parallel arrays with one entry per vertex: three floats in positions and normals, two floats
    // in each UV set, four bytes in colours. Vertex numbers are derived from the length of
    // positions, so every array in use must grow together.
    VertexArrays v;
    std::vector<uint16_t> indices;
    // Set this before the first vertex; a set added later would start empty and be shorter than
    // positions.
    uint32_t uvSets = 1;
    // When false, v.colours stays empty and the rgba values passed to vertex are ignored.
    bool colours = false;

    // Appends without looking for duplicates, so faces that meet at an edge keep their own normals
    // and UVs. The returned index has 16 bits, which limits one builder to 65536 vertices.
    uint16_t vertex(float x, float y, float z, const float n[3], float u, float t, const uint8_t rgba[4])
    {
        uint16_t index = uint16_t(v.positions.size() / 3);
        v.positions.insert(v.positions.end(), {x, y, z});
        v.normals.insert(v.normals.end(), {n[0], n[1], n[2]});
        v.uvs.resize(uvSets);
        // Set s repeats the coordinates scaled by s + 1, which keeps the sets distinguishable: a
        // corner at (1, 1) in set 0 is at (2, 2) in set 1.
        for (uint32_t s = 0; s < uvSets; ++s)
            v.uvs[s].insert(v.uvs[s].end(), {u * float(s + 1), t * float(s + 1)});
        if (colours)
            v.colours.insert(v.colours.end(), {rgba[0], rgba[1], rgba[2], rgba[3]});
        return index;
    }

    // A quad from corner o along the edges a and b (counter-clockwise seen from the normal side).
    void quad(const float o[3], const float a[3], const float b[3], const float n[3], const uint8_t rgba[4])
    {
        uint16_t i0 = vertex(o[0], o[1], o[2], n, 0, 0, rgba);
        uint16_t i1 = vertex(o[0] + a[0], o[1] + a[1], o[2] + a[2], n, 1, 0, rgba);
        uint16_t i2 = vertex(o[0] + a[0] + b[0], o[1] + a[1] + b[1], o[2] + a[2] + b[2], n, 1, 1, rgba);
        uint16_t i3 = vertex(o[0] + b[0], o[1] + b[1], o[2] + b[2], n, 0, 1, rgba);
        // Both triangles run along the diagonal i0 to i2 and keep the corner order, so they face
        // the same way. The normal n is stored as given, so a x b has to point along it.
        indices.insert(indices.end(), {i0, i1, i2, i0, i2, i3});
    }

    // The six faces of a box; the top face split into grid x grid quads.
    void box(const float lo[3], const float hi[3], uint32_t grid = 1)
    {
        // The edge vectors below give outward faces only while hi is greater than lo on each axis.
        // A box has 20 vertices for the bottom and sides plus 4 per top cell: 24 with grid 1, 276
        // with grid 8.
        const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        const uint8_t grey[4] = {180, 180, 180, 255};
        const float px[3] = {1, 0, 0}, nx[3] = {-1, 0, 0}, py[3] = {0, 1, 0}, ny[3] = {0, -1, 0}, pz[3] = {0, 0, 1},
                    nz[3] = {0, 0, -1};
        {
            // The first edge is y and the second x, because y cross x points down; swapping them
            // would turn the bottom face inwards.
            const float o[3] = {lo[0], lo[1], lo[2]}, a[3] = {0, dy, 0}, b[3] = {dx, 0, 0};
            quad(o, a, b, nz, grey);
        }
        {
            const float o[3] = {lo[0], lo[1], lo[2]}, a[3] = {dx, 0, 0}, b[3] = {0, 0, dz};
            quad(o, a, b, ny, grey);
        }
        {
            // Starts at the high x corner and runs back along -x, since -x cross z gives +y. The
            // -x side further down reverses its y edge for the same reason.
            const float o[3] = {hi[0], hi[1], lo[2]}, a[3] = {-dx, 0, 0}, b[3] = {0, 0, dz};
            quad(o, a, b, py, grey);
        }
        {
            const float o[3] = {hi[0], lo[1], lo[2]}, a[3] = {0, dy, 0}, b[3] = {0, 0, dz};
            quad(o, a, b, px, grey);
        }
        {
            const float o[3] = {lo[0], hi[1], lo[2]}, a[3] = {0, -dy, 0}, b[3] = {0, 0, dz};
            quad(o, a, b, nx, grey);
        }
        const float sx = dx / float(grid), sy = dy / float(grid);
        for (uint32_t i = 0; i < grid; ++i)
            for (uint32_t j = 0; j < grid; ++j) {
                // Neighbouring cells alternate between 120 and 240 like a chessboard. The pattern
                // reaches the mesh only when colours is set.
                const uint8_t shade = uint8_t(120 + 120 * ((i + j) & 1));
                const uint8_t rgba[4] = {shade, shade, shade, 255};
                const float o[3] = {lo[0] + sx * float(i), lo[1] + sy * float(j), hi[2]}, a[3] = {sx, 0, 0},
                            b[3] = {0, sy, 0};
                quad(o, a, b, pz, rgba);
            }
    }

    GeometryDesc pack(uint8_t layoutOrder = 0) const { return packGeometry(v, indices, layoutOrder); }
};

// The UV set count and the colour switch have to be in place before box runs, because vertex reads
// them for each vertex it appends.
GeometryDesc boxGeometry(const float lo[3], const float hi[3], uint32_t grid = 1, uint32_t uvSets = 1,
                         bool colours = false, uint8_t layoutOrder = 0)
{
    MeshBuilder m;
    m.uvSets = uvSets;
    m.colours = colours;
    m.box(lo, hi, grid);
    return m.pack(layoutOrder);
}

TextureDesc texture(const char* name, uint16_t size, const char* format = "DXT1")
{
    TextureDesc t;
    t.name = name;
    t.width = t.height = size;
    t.format = fourCC(format);
    // DXT1 stores a 4x4 block in 8 bytes and DXT5 in 16. At 64 pixels a DXT1 block row is 16 * 8 =
    // 128 bytes over 4 pixel rows, so 32 per row; DXT5 gives 64.
    t.stride = uint16_t(std::string(format) == "DXT1" ? size / 2 : size); // top-level bytes per pixel row
    t.mipLevels = 1;
    // Adds a level for each halving until the side is 4, the size of one block: 64 yields 64, 32,
    // 16, 8 and 4, so five levels.
    for (uint16_t s = size; s > 4; s /= 2)
        t.mipLevels++;
    return t;
}

// The bounds are taken as given and not computed from the models, so a caller that changes its
// geometry must adjust them too.
void setBounds(DrawableDesc* d, const float lo[3], const float hi[3])
{
    for (int c = 0; c < 3; ++c) {
        d->boundsMin[c] = lo[c];
        d->boundsMax[c] = hi[c];
    }
}

Matrix4 translation(float x, float y, float z)
{
    // An identity matrix with the offset in elements 12 to 14, the first three of the last group
    // of four.
    return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

// A flag on a pole: five bones (one without a name), a skinned ribbon and a rigid pole model.
DrawableDesc flagPole()
{
    DrawableDesc d;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", "metal")}),
                 makeShader("cloth", {textureParam("DiffuseSampler", "flag_cloth")})};
    d.embeddedTextures = {texture("flag_cloth", 32)};
    d.hasSkeleton = true;
    struct Bone {
        const char* name;
        int16_t parent;
        float x, z; // model-space position
    };
    // A parent is an index into this same array, with -1 for the root. The ribbon's bone map below
    // also refers to these positions, so reordering the bones means changing both.
    const Bone bones[] = {{"flag_root", -1, 0, 0}, {"flag_pole", 0, 0, 1.5f}, {nullptr, 1, 0.2f, 3.0f}, {"flag_tip_with_a_long_bone_name", 2, 1.2f, 3.0f}, {"flag_base", 0, 0, 0.1f}};
    for (uint32_t i = 0; i < 5; ++i) {
        BoneDesc b;
        // The nameless bone gets an empty string here, and nullName records that its name is
        // absent.
        b.name = bones[i].name ? bones[i].name : "";
        b.nullName = bones[i].name == nullptr;
        // Ids run 1000, 1007, 1014 and so on, so they never equal the array index that parent
        // uses.
        b.boneId = uint16_t(1000 + 7 * i);
        b.parent = bones[i].parent;
        float px = 0, pz = 0;
        if (b.parent >= 0) {
            px = bones[b.parent].x;
            pz = bones[b.parent].z;
        }
        // Local is the offset from the parent. Without rotations, subtracting positions is enough:
        // bone 3 at x 1.2 under bone 2 at x 0.2 gets 1.0 in x and 0 in z.
        b.local = translation(bones[i].x - px, 0, bones[i].z - pz);
        // Uses the full model-space position rather than the offset from the parent, since it
        // undoes the whole chain of parents at once.
        b.inverseBind = translation(-bones[i].x, 0, -bones[i].z);
        d.skeleton.bones.push_back(b);
    }

    // The ribbon: five columns from the pole outwards, two rows, weighted between bones 2 and 3.
    VertexArrays v;
    std::vector<uint16_t> indices;
    v.uvs.resize(1);
    for (uint32_t c = 0; c < 5; ++c)
        for (uint32_t r = 0; r < 2; ++r) {
            // The columns run from x 0.2 to 1.2, the x positions of bones 2 and 3, so each end of
            // the ribbon lies at the bone that fully controls it.
            float x = 0.2f + 0.25f * float(c), z = 2.4f + 0.6f * float(r);
            v.positions.insert(v.positions.end(), {x, 0, z});
            v.normals.insert(v.normals.end(), {0, -1, 0});
            v.uvs[0].insert(v.uvs[0].end(), {0.25f * float(c), float(r)});
            // Gives 0, 63, 127, 191 and 255 over the five columns. The inner weight is the
            // remainder, so the pair adds up to 255 despite the rounding.
            uint8_t outer = uint8_t(255 * c / 4);
            v.weights.insert(v.weights.end(), {uint8_t(255 - outer), outer, 0, 0});
            // These are slots in the geometry's bone map, not skeleton indices: slot 0 is bone 2
            // and slot 1 is bone 3 once boneMap is filled below.
            v.blendIndices.insert(v.blendIndices.end(), {0, 1, 0, 0});
        }
    for (uint16_t c = 0; c < 4; ++c) {
        // Vertices were added column by column, so column c owns 2c (lower) and 2c + 1 (upper),
        // and b is the lower vertex of the next column. This winding faces -y like the stored
        // normals.
        uint16_t a = uint16_t(2 * c), b = uint16_t(a + 2);
        indices.insert(indices.end(), {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)});
    }
    GeometryDesc ribbon = packGeometry(v, indices);
    ribbon.boneMap = {2, 3};
    ModelDesc cloth = singleGeometryModel(ribbon, 1);
    cloth.hasSkin = true;

    const float lo[3] = {-0.05f, -0.05f, 0}, hi[3] = {0.05f, 0.05f, 3.1f};
    d.models = {singleGeometryModel(boxGeometry(lo, hi), 0), cloth};
    // Encloses the pole and the ribbon, whose outer edge is at x 1.2.
    const float blo[3] = {-0.05f, -0.05f, 0}, bhi[3] = {1.25f, 0.05f, 3.1f};
    setBounds(&d, blo, bhi);
    return d;
}

// A street lamp: pole and glowing head (day-emissive), a night-only sign, two lights, embedded textures.
DrawableDesc streetLamp()
{
    DrawableDesc d;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", "metal")}),
                 makeShader("emissive", {textureParam("DiffuseSampler", "lamp_glow"),
                                         vectorParam("emissiveMultiplier", 0.5f, 0)}),
                 makeShader("gta_emissivenight", {textureParam("DiffuseSampler", "lamp_sign"),
                                                  vectorParam("emissiveMultiplier", 0.8f, 0)})};
    d.embeddedTextures = {texture("metal", 64), texture("lamp_glow", 32, "DXT5"), texture("lamp_sign", 16)};
    const float poleLo[3] = {-0.1f, -0.1f, 0}, poleHi[3] = {0.1f, 0.1f, 4};
    const float headLo[3] = {-0.3f, -0.3f, 4}, headHi[3] = {0.3f, 0.3f, 4.4f};
    const float signLo[3] = {0.1f, -0.02f, 2}, signHi[3] = {0.7f, 0.02f, 2.5f};
    ModelDesc m;
    // Pole and head carry vertex colours and the sign does not, so one model mixes geometries with
    // different vertex data.
    m.geometries = {boxGeometry(poleLo, poleHi, 1, 1, true), boxGeometry(headLo, headHi, 2, 1, true),
                    boxGeometry(signLo, signHi)};
    // One entry per geometry, in the same order: pole, head and sign take shaders 0, 1 and 2.
    m.shaderMapping = {0, 1, 2};
    d.models = {m};
    LightDesc main;
    main.position[2] = 4.0f;
    main.colour[2] = 200;
    main.coronaSize = 1.5f;
    LightDesc glow;
    // The middle of the sign box: x halfway between 0.1 and 0.7, z halfway between 2 and 2.5.
    glow.position[0] = 0.4f;
    glow.position[2] = 2.25f;
    glow.colour[0] = 255;
    glow.colour[1] = 120;
    glow.colour[2] = 40;
    glow.coronaSize = 0.0f;
    d.lights = {main, glow};
    const float lo[3] = {-0.3f, -0.3f, 0}, hi[3] = {0.7f, 0.3f, 4.4f};
    setBounds(&d, lo, hi);
    return d;
}

// A normal-mapped wall with two UV sets in the alternative vertex layout.
DrawableDesc normalMappedWall()
{
    DrawableDesc d;
    d.shaders = {makeShader("normal", {textureParam("DiffuseSampler", "brick_wall"),
                                       textureParam("NormalMapSampler", "brick_wall_n", 1)})};
    d.embeddedTextures = {texture("brick_wall", 64), texture("brick_wall_n", 64, "DXT5")};
    const float lo[3] = {0, 0, 0}, hi[3] = {6, 0.3f, 3};
    // The arguments after the corners are a 3 x 3 top, two UV sets, no colours and layout order 1.
    d.models = {singleGeometryModel(boxGeometry(lo, hi, 3, 2, false, 1))};
    setBounds(&d, lo, hi);
    return d;
}

// A crate with three levels of detail: a finely split top, a plain box, a single top quad.
DrawableDesc crateWithLods()
{
    DrawableDesc d;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", "concrete")})};
    const float lo[3] = {-0.5f, -0.5f, 0}, hi[3] = {0.5f, 0.5f, 1};
    MeshBuilder top;
    const float o[3] = {-0.5f, -0.5f, 1}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, n[3] = {0, 0, 1};
    const uint8_t white[4] = {255, 255, 255, 255};
    top.quad(o, a, b, n, white);
    d.models = {singleGeometryModel(boxGeometry(lo, hi, 8)), singleGeometryModel(boxGeometry(lo, hi)),
                singleGeometryModel(top.pack())};
    for (int level = 0; level < 3; ++level) {
        d.lods[level].present = true;
        // Levels refer to models by index, so the order of d.models decides the detail: 276
        // vertices at level 0, 24 at level 1 and 4 at level 2.
        d.lods[level].models = {level};
    }
    setBounds(&d, lo, hi);
    return d;
}

// A bollard: one box, one shader, nothing else.
DrawableDesc bollard()
{
    DrawableDesc d;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", "concrete")})};
    const float lo[3] = {-0.15f, -0.15f, 0}, hi[3] = {0.15f, 0.15f, 0.9f};
    d.models = {singleGeometryModel(boxGeometry(lo, hi))};
    setBounds(&d, lo, hi);
    return d;
}

// A bench of three boxes on two shaders, for the OBJ export.
DrawableDesc bench()
{
    DrawableDesc d;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", "wood_planks")}),
                 makeShader("default", {textureParam("DiffuseSampler", "metal")})};
    const float seatLo[3] = {-1, -0.25f, 0.45f}, seatHi[3] = {1, 0.25f, 0.5f};
    const float leftLo[3] = {-0.9f, -0.2f, 0}, leftHi[3] = {-0.8f, 0.2f, 0.45f};
    const float rightLo[3] = {0.8f, -0.2f, 0}, rightHi[3] = {0.9f, 0.2f, 0.45f};
    ModelDesc m;
    m.geometries = {boxGeometry(seatLo, seatHi, 4), boxGeometry(leftLo, leftHi), boxGeometry(rightLo, rightHi)};
    // The seat uses the wood shader, and both legs share the metal one.
    m.shaderMapping = {0, 1, 1};
    d.models = {m};
    const float lo[3] = {-1, -0.25f, 0}, hi[3] = {1, 0.25f, 0.5f};
    setBounds(&d, lo, hi);
    return d;
}

bool writeDrawableSamples(const std::string& dir)
{
    makeDirs(dir + "/models/props");
    bool ok = writeDrawableFile(dir + "/models/street_bench.ydr", bench());
    // The write stands before && ok so that it still runs after an earlier failure, while ok keeps
    // that failure. The dictionary below is handled the same way.
    ok = writeDrawableFile(dir + "/models/props/street_lamp.ydr", streetLamp()) && ok;

    const char* names[] = {"flag_pole", "street_lamp", "brick_wall", "crate", "bollard"};
    // Filled in the order of names, which must match the order of the drawables passed below,
    // because a hash and its drawable are paired by position.
    std::vector<uint32_t> hashes;
    for (const char* name : names)
        hashes.push_back(NameHash(name));
    RscBuilder b;
    addDrawableDictionary(b, hashes, {flagPole(), streetLamp(), normalMappedWall(), crateWithLods(), bollard()});
    ok = b.writeFile(dir + "/models/props/city_props.ydd") && ok;
    return ok;
}

// Initialising this constant makes the registration call, so nothing else here has to call the
// writer.
const bool registered = registerSampleWriter("drawable", writeDrawableSamples);

} // namespace
