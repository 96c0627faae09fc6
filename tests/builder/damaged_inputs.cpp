/*
 * Builds one well-formed resource per input format and then overwrites random bytes in it.
 * DamagedSeries::next rebuilds the resource on each call and damages it with its own generator,
 * which carries on from round to round. The sequence of draws therefore decides the whole series:
 * adding, removing or reordering a draw, or changing the size of a built block, alters the later
 * rounds.
 */
#include "tests/builder/damaged_inputs.h"

#include "tests/builder/drawable_builder.h"
#include "tests/builder/texture_builder.h"

#include <string>

namespace {

DrawableDesc richDrawable()
{
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", {textureParam("DiffuseSampler", "wall"),
                                               textureParam("NormalMapSampler", "wall_n", 1),
                                               vectorParam("matDiffuseColor", 2, 3)}));
    d.shaders.push_back(makeShader("emissive", {vectorParam("emissiveMultiplier", 0.5f, 0)}));
    TextureDesc t;
    t.name = "wall";
    d.embeddedTextures.push_back(t);
    d.hasSkeleton = true;
    for (int i = 0; i < 3; ++i) {
        BoneDesc b;
        b.name = "bone" + std::to_string(i);
        // The bones form a chain: ids 0, 5 and 10 with parents -1, 0 and 1. Parents are indices,
        // while lights and fragment children refer to ids.
        b.boneId = uint16_t(i * 5);
        b.parent = int16_t(i - 1);
        d.skeleton.bones.push_back(b);
    }
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // One row of four per vertex, each adding up to 255; the second vertex splits it 128 and 127
    // between two bones.
    v.weights = {255, 0, 0, 0, 128, 127, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    v.blendIndices = {0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    v.colours = std::vector<uint8_t>(16, 200);
    v.uvs = {{0, 0, 1, 0, 0, 1, 1, 1}, {0, 0, 1, 0, 0, 1, 1, 1}};
    GeometryDesc g = packGeometry(v, {0, 1, 2, 1, 3, 2});
    g.boneMap = {0, 1, 2};
    ModelDesc skinned = singleGeometryModel(g, 0);
    skinned.hasSkin = true;
    d.models.push_back(skinned);
    d.models.push_back(singleGeometryModel(quadGeometry(1.0f), 1));
    // Marking levels present turns off addDrawable's default list. Model 1 is in levels 0 and 3,
    // which point at the same record.
    d.lods[0].present = true;
    d.lods[0].models = {0, 1};
    d.lods[3].present = true;
    d.lods[3].models = {1};
    LightDesc light;
    light.boneId = 5;
    d.lights.push_back(light);
    return d;
}

FragmentDesc richFragment()
{
    FragmentDesc fr;
    fr.drawable = richDrawable();
    FragmentChildDesc c;
    c.boneId = 5;
    c.drawable.shaders.push_back(makeShader("default"));
    c.drawable.models.push_back(singleGeometryModel(triangleGeometry()));
    fr.children.push_back(c);
    fr.children.push_back(c);
    // Id 77 belongs to none of the bones, so this child names a missing bone, while the first
    // child's id 5 exists.
    fr.children[1].boneId = 77;
    LightDesc l;
    l.boneId = 10;
    fr.lights.push_back(l);
    return fr;
}

} // namespace

RscBuilder undamagedResource(DamagedFormat format)
{
    RscBuilder b;
    switch (format) {
    case DamagedFormat::TextureDictionary: {
        TextureDesc a, c;
        a.name = "a";
        a.mipLevels = 3;
        a.width = a.height = 16;
        a.stride = 8;
        c.name = "c";
        c.format = 41;
        addTextureDictionary(b, {a, c});
        break;
    }
    case DamagedFormat::Drawable: addDrawable(b, richDrawable()); break;
    case DamagedFormat::DrawableDictionary:
        addDrawableDictionary(b, {0x1A2B, 0xFF00}, {richDrawable(), richDrawable()});
        break;
    case DamagedFormat::Fragment: addFragment(b, richFragment()); break;
    }
    return b;
}

void damageResource(RscBuilder& b, std::mt19937& rng)
{
    // One resource in four is damaged in the graphics block, the rest in the system block.
    std::vector<uint8_t>& sys = b.blockData(rng() % 4 == 0 ? RscBuilder::Graphics : RscBuilder::System);
    int flips = 1 + int(rng() % 6);
    // The empty test also protects the modulo below from a zero size.
    for (int i = 0; i < flips && !sys.empty(); ++i) {
        size_t at = rng() % sys.size();
        switch (rng() % 3) {
        case 0: sys[at] = uint8_t(rng()); break;
        case 1: sys[at] ^= uint8_t(1u << (rng() % 8)); break;
        default: sys[at] = 0xFF; break;
        }
    }
}

RscBuilder DamagedSeries::next()
{
    RscBuilder b = undamagedResource(format_);
    // The old value is tested, so the first call returns the resource intact and draws nothing
    // from the generator.
    if (round_++ > 0)
        damageResource(b, rng_);
    return b;
}
