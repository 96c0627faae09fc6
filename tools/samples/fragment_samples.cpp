// Fragments: a vehicle with a bone per light, wheel and door, a breakable prop without skeleton, and a trailer
// whose collision is over the vertex limit.
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tools/samples/samples.h"

#include <cstdint>
#include <vector>

namespace {

// The offset occupies elements 12 to 14; the rest is an identity matrix, so the bones built from
// it have no rotation.
Matrix4 translation(float x, float y, float z)
{
    return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

// An axis-aligned box of 24 vertices (four per side, outward normals) and 12 triangles, centred on (cx, cy, cz).
VertexArrays boxVertices(float cx, float cy, float cz, float hx, float hy, float hz, std::vector<uint16_t>* indices)
{
    // Each row is both the outward normal and the centre of a side on a cube reaching from -1 to
    // 1.
    static const float kSides[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    VertexArrays v;
    v.uvs.resize(1);
    for (int s = 0; s < 6; ++s) {
        const float* n = kSides[s];
        // Two axes spanning the side.
        float u[3] = {n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0};
        // The cross product n x u, which makes u, w and n right-handed, so the corner order below
        // is counter-clockwise from outside. For the side +z, u is +x and w is +y.
        float w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Must be read before the four corners are appended, as it is the index of the first of
        // them.
        uint16_t base = uint16_t(v.positions.size() / 3);
        for (const auto& c : corners) {
            float p[3];
            for (int a = 0; a < 3; ++a)
                p[a] = n[a] + c[0] * u[a] + c[1] * w[a];
            // Positions are scaled only after the corner on the unit cube is known, so hx, hy and
            // hz are half sizes: hx 0.9 makes a box 1.8 wide.
            v.positions.insert(v.positions.end(), {cx + p[0] * hx, cy + p[1] * hy, cz + p[2] * hz});
            v.normals.insert(v.normals.end(), {n[0], n[1], n[2]});
            // Maps the corner range -1 to 1 onto 0 to 1, so each side shows the texture once.
            v.uvs[0].insert(v.uvs[0].end(), {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
        }
        indices->insert(indices->end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                         uint16_t(base + 3)});
    }
    return v;
}

GeometryDesc box(float cx, float cy, float cz, float hx, float hy, float hz)
{
    std::vector<uint16_t> indices;
    VertexArrays v = boxVertices(cx, cy, cz, hx, hy, hz, &indices);
    // Four bytes per vertex, 96 for the 24 vertices, all 200, including the fourth component. Only
    // boxes made here get colours; direct users of boxVertices have none.
    v.colours.assign(v.positions.size() / 3 * 4, 200);
    return packGeometry(v, indices);
}

void setBounds(DrawableDesc* d, const float mn[3], const float mx[3])
{
    for (int a = 0; a < 3; ++a) {
        d->boundsMin[a] = mn[a];
        d->boundsMax[a] = mx[a];
    }
}

ModelDesc oneGeometry(const GeometryDesc& g, uint16_t shader, bool skinned, uint8_t boneIndex)
{
    ModelDesc m = singleGeometryModel(g, shader);
    m.hasSkin = skinned;
    m.boneIndex = boneIndex;
    return m;
}

// The drawable gets no shader list of its own. The index counts in the list of the fragment's main
// drawable, where 2 is the tyre shader for the vehicle's wheels.
DrawableDesc childDrawable(const GeometryDesc& g, uint16_t shader, const float mn[3], const float mx[3])
{
    DrawableDesc d;
    d.models.push_back(oneGeometry(g, shader, false, 0));
    setBounds(&d, mn, mx);
    return d;
}

struct SampleBone {
    const char* name;
    float x, y, z; // model-space position
};

// The vehicle's bones: the chassis, every light name the vehicle export marks, four wheels and a door.
const SampleBone kBones[] = {
    {"chassis", 0, 0, 0},
    {"headlight_l", -0.7f, 2.1f, 0.3f},
    {"headlight_r", 0.7f, 2.1f, 0.3f},
    {"taillight_l", -0.7f, -2.1f, 0.4f},
    {"taillight_r", 0.7f, -2.1f, 0.4f},
    {"brakelight_l", -0.6f, -2.1f, 0.5f},
    {"brakelight_r", 0.6f, -2.1f, 0.5f},
    {"reversinglight_l", -0.4f, -2.1f, 0.3f},
    {"reversinglight_r", 0.4f, -2.1f, 0.3f},
    {"indicator_lf", -0.85f, 2.0f, 0.3f},
    {"indicator_rf", 0.85f, 2.0f, 0.3f},
    {"indicator_lm", -0.9f, 0.8f, 0.3f},
    {"indicator_rm", 0.9f, 0.8f, 0.3f},
    {"indicator_lr", -0.85f, -2.0f, 0.4f},
    {"indicator_rr", 0.85f, -2.0f, 0.4f},
    {"wheel_lf", -0.8f, 1.3f, -0.3f},
    {"wheel_rf", 0.8f, 1.3f, -0.3f},
    {"wheel_lr", -0.8f, -1.3f, -0.3f},
    {"wheel_rr", 0.8f, -1.3f, -0.3f},
    {"door_dside_f", -0.9f, 0.3f, 0.2f},
};
// This and the two constants below are positions in kBones. Inserting or moving a bone there means
// adjusting them, or lenses and children end up on the wrong bones.
constexpr uint16_t kLightBones = 14; // bones 1 to 14 carry lights
constexpr uint16_t kFirstWheel = 15;
constexpr uint16_t kDoor = 19;

// Bone ids as real vehicles number them: far apart, not the array order.
uint16_t boneIdOf(size_t bone)
{
    // Bone 15 gets 1555 and bone 19 gets 1703. The highest id stays well below 32767, so the casts
    // to int16_t for children and lights keep the value.
    return bone == 0 ? 0 : uint16_t(1000 + 37 * bone);
}

FragmentDesc vehicleFragment()
{
    FragmentDesc fr;
    // A reference into fr, so everything set through d is already part of the returned fragment.
    DrawableDesc& d = fr.drawable;
    d.shaders = {makeShader("vehicle_paint", {textureParam("DiffuseSampler", "sample_car_body"),
                                              textureParam("BumpSampler", "sample_car_body_n")}),
                 makeShader("vehicle_lightsemissive", {textureParam("DiffuseSampler", "sample_car_lights"),
                                                       vectorParam("emissiveMultiplier", 4.0f, 0)}),
                 makeShader("vehicle_tire", {textureParam("DiffuseSampler", "sample_car_tire")})};
    TextureDesc body, lights, tire;
    body.name = "sample_car_body";
    body.width = body.height = 64;
    body.stride = 32;
    body.mipLevels = 4;
    lights.name = "sample_car_lights";
    tire.name = "sample_car_tire";
    tire.format = fourCC("DXT5");
    tire.stride = 4;
    d.embeddedTextures = {body, lights, tire};

    d.hasSkeleton = true;
    for (size_t i = 0; i < sizeof(kBones) / sizeof(kBones[0]); ++i) {
        const SampleBone& b = kBones[i];
        BoneDesc bone;
        bone.name = b.name;
        bone.boneId = boneIdOf(i);
        // Every bone hangs directly from the chassis. As the chassis is at the origin, a bone's
        // model-space position is also its local offset, and no parent has to be subtracted.
        bone.parent = i == 0 ? -1 : 0;
        bone.local = translation(b.x, b.y, b.z);
        bone.inverseBind = translation(-b.x, -b.y, -b.z);
        d.skeleton.bones.push_back(bone);
    }
    // Wide enough for the wheels and lenses as well as the body: the side indicators reach x 0.98
    // and the wheels z -0.65.
    const float mn[3] = {-1.0f, -2.3f, -0.7f}, mx[3] = {1.0f, 2.3f, 0.9f};
    setBounds(&d, mn, mx);

    // Level 0: the body on the chassis (bone-attached) and one skinned model holding every light lens, each
    // lens bound to its bone through the bone map. Level 1: a coarser body only.
    ModelDesc body0 = oneGeometry(box(0, 0, 0.1f, 0.9f, 2.1f, 0.5f), 0, false, 0);
    // Collects 14 boxes into one mesh of 336 vertices and 504 indices.
    std::vector<uint16_t> lensIndices;
    VertexArrays lenses;
    for (uint16_t b = 1; b <= kLightBones; ++b) {
        const SampleBone& bone = kBones[b];
        std::vector<uint16_t> idx;
        // The lens is built at its bone's model-space position, unlike the wheels and the door,
        // which are centred on the origin of their bone.
        VertexArrays one = boxVertices(bone.x, bone.y, bone.z, 0.08f, 0.03f, 0.05f, &idx);
        // Each box numbers its vertices from 0 to 23, so its indices are shifted by the vertices
        // already collected: 24 for the second lens. It has to be taken before the positions are
        // appended.
        uint16_t base = uint16_t(lenses.positions.size() / 3);
        for (uint16_t i : idx)
            lensIndices.push_back(uint16_t(base + i));
        lenses.positions.insert(lenses.positions.end(), one.positions.begin(), one.positions.end());
        lenses.normals.insert(lenses.normals.end(), one.normals.begin(), one.normals.end());
        if (lenses.uvs.empty())
            lenses.uvs.resize(1);
        lenses.uvs[0].insert(lenses.uvs[0].end(), one.uvs[0].begin(), one.uvs[0].end());
        for (size_t k = 0; k < one.positions.size() / 3; ++k) {
            lenses.weights.insert(lenses.weights.end(), {255, 0, 0, 0});
            // A slot in the bone map filled after packing: slot b - 1 holds bone b, so the lens of
            // bone 1 uses slot 0. Both loops must cover the same bones in the same order.
            lenses.blendIndices.insert(lenses.blendIndices.end(), {uint8_t(b - 1), 0, 0, 0});
        }
    }
    GeometryDesc lensGeometry = packGeometry(lenses, lensIndices);
    for (uint16_t b = 1; b <= kLightBones; ++b)
        lensGeometry.boneMap.push_back(b);
    ModelDesc lensModel = oneGeometry(lensGeometry, 1, true, 0);
    ModelDesc body1 = oneGeometry(box(0, 0, 0.1f, 0.9f, 2.0f, 0.45f), 0, false, 0);
    // The levels below pick from this list by index, so body1 has to stay third.
    d.models = {body0, lensModel, body1};
    d.lods[0].present = true;
    d.lods[0].models = {0, 1};
    d.lods[1].present = true;
    d.lods[1].models = {2};

    // Physics children: four wheels and a door, each in its bone's space.
    const float wheelMin[3] = {-0.15f, -0.35f, -0.35f}, wheelMax[3] = {0.15f, 0.35f, 0.35f};
    for (uint16_t w = 0; w < 4; ++w) {
        FragmentChildDesc c;
        // Children name their bone by id, not by array index: the first wheel gets 1555.
        c.boneId = int16_t(boneIdOf(kFirstWheel + w));
        c.drawable = childDrawable(box(0, 0, 0, 0.15f, 0.35f, 0.35f), 2, wheelMin, wheelMax);
        fr.children.push_back(c);
    }
    // The right-hand wheels share the drawable of the left-hand ones, as real files do.
    fr.children[1].shareDrawableOf = 0;
    // The value is an index into fr.children, where wheel_rr is 3 and wheel_lr is 2. This holds
    // only while the wheels are the first children, in the order of kBones.
    fr.children[3].shareDrawableOf = 2;
    FragmentChildDesc door;
    door.boneId = int16_t(boneIdOf(kDoor));
    const float doorMin[3] = {-0.05f, -0.5f, -0.4f}, doorMax[3] = {0.05f, 0.5f, 0.4f};
    door.drawable = childDrawable(box(0, 0, 0, 0.05f, 0.5f, 0.4f), 0, doorMin, doorMax);
    fr.children.push_back(door);
    FragmentChildDesc empty; // physics-only child
    empty.hasDrawable = false;
    fr.children.push_back(empty);

    // Head- and taillight coronas on their bones.
    for (uint16_t b : {1, 2, 3, 4}) {
        LightDesc light;
        light.boneId = int16_t(boneIdOf(b));
        // Moves the light 0.05 outwards from the bone, forwards at the front and backwards at the
        // rear. The lens extends only 0.03 from the bone, so the light is just outside it.
        light.position[1] = b <= 2 ? 0.05f : -0.05f;
        light.colour[1] = b <= 2 ? 255 : 40;
        light.colour[2] = b <= 2 ? 230 : 30;
        light.coronaSize = b <= 2 ? 1.5f : 0.8f;
        fr.lights.push_back(light);
    }
    return fr;
}

// A prop without skeleton: a post as main drawable and two breakable panels as children.
FragmentDesc barrierFragment()
{
    FragmentDesc fr;
    fr.drawable.shaders = {makeShader("default", {textureParam("DiffuseSampler", "barrier_paint")})};
    fr.drawable.models.push_back(oneGeometry(box(0, 0, 0.5f, 0.1f, 0.1f, 0.5f), 0, false, 0));
    const float postMin[3] = {-0.1f, -0.1f, 0.0f}, postMax[3] = {0.1f, 0.1f, 1.0f};
    setBounds(&fr.drawable, postMin, postMax);
    for (int side = 0; side < 2; ++side) {
        // Each panel is 1.0 wide, so the left one covers x -1.1 to -0.1 and meets the post's side
        // at -0.1. With no bones, the offset is built into the vertices and the child's bounds.
        float x = side ? 0.6f : -0.6f;
        const float mn[3] = {x - 0.5f, -0.02f, 0.3f}, mx[3] = {x + 0.5f, 0.02f, 0.8f};
        FragmentChildDesc c;
        c.drawable = childDrawable(box(x, 0, 0.55f, 0.5f, 0.02f, 0.25f), 0, mn, mx);
        fr.children.push_back(c);
    }
    return fr;
}

// A flatbed trailer whose collision is over the vertex limit: one corrugated deck of 200 x 205 vertices (41 000)
// without skeleton. With bFitLargeCollision its collision is simplified under the limits; without it, it is the
// empty model.
FragmentDesc trailerFragment()
{
    FragmentDesc fr;
    DrawableDesc& d = fr.drawable;
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", "trailer_deck")})};
    VertexArrays deck;
    for (int j = 0; j < 205; ++j)
        for (int i = 0; i < 200; ++i)
            deck.positions.insert(deck.positions.end(),
                                  {float(i) * 0.0125f - 1.25f, float(j) * 0.04f - 4.1f, float((i % 8) * (8 - i % 8)) * 0.004f});
    d.models.push_back(oneGeometry(packGeometry(deck, gridIndices(200, 205)), 0, false, 0));
    const float mn[3] = {-1.25f, -4.1f, 0.0f}, mx[3] = {1.25f, 4.1f, 0.064f};
    setBounds(&d, mn, mx);
    return fr;
}

bool writeFragmentSamples(const std::string& dir)
{
    makeDirs(dir + "/vehicles/props");
    bool ok = writeFragmentFile(dir + "/vehicles/sample_car.yft", vehicleFragment());
    ok = writeFragmentFile(dir + "/vehicles/props/barrier.yft", barrierFragment()) && ok;
    ok = writeFragmentFile(dir + "/vehicles/trailer.yft", trailerFragment()) && ok;
    return ok;
}

// The registration happens as a side effect of initialising this constant, under the name
// "fragment".
const bool registered = registerSampleWriter("fragment", writeFragmentSamples);

} // namespace
