// Writes unusual but valid resources into the folder given as the only argument, for the read-back check:
// models without geometry, shaders or textures, a skeleton whose bone ids are 0 past its first bone, a fragment
// without models, an empty texture dictionary and a drawable whose shader has no diffuse texture.
#include "common/namehash.h"
#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"

#include <cstdio>
#include <string>

namespace {

DrawableDesc withShader(DrawableDesc d, const char* texture)
{
    d.shaders = {makeShader("default", {textureParam("DiffuseSampler", texture)})};
    return d;
}

// No models at all: the clump gets a geometry without vertices or triangles.
DrawableDesc emptyDrawable()
{
    DrawableDesc d = withShader(DrawableDesc{}, "unused");
    d.lods[0].present = true;
    return d;
}

// One triangle and no shader group: a geometry without materials.
DrawableDesc unshaded()
{
    DrawableDesc d;
    d.hasShaderGroup = false;
    d.models = {singleGeometryModel(triangleGeometry())};
    return d;
}

// Three bones with ids 0, 5 and 0, the last two skinning a quad; positions only on a second model.
DrawableDesc zeroIdBones()
{
    DrawableDesc d = withShader(DrawableDesc{}, "bones");
    d.hasSkeleton = true;
    const uint16_t ids[3] = {0, 5, 0};
    for (int i = 0; i < 3; ++i) {
        BoneDesc b;
        b.name = "bone" + std::to_string(i);
        b.boneId = ids[i];
        b.parent = int16_t(i - 1);
        d.skeleton.bones.push_back(b);
    }
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    v.weights = {255, 0, 0, 0, 128, 127, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0};
    v.blendIndices = {0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    GeometryDesc skinned = packGeometry(v, {0, 1, 2, 0, 2, 3});
    skinned.boneMap = {1, 2};
    ModelDesc m = singleGeometryModel(skinned);
    m.hasSkin = true;
    VertexArrays bare;
    bare.positions = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    d.models = {m, singleGeometryModel(packGeometry(bare, {0, 1, 2}))};
    return d;
}

// A shader whose only texture is a normal map: no diffuse texture and so no material name in the OBJ.
DrawableDesc normalOnly()
{
    DrawableDesc d;
    d.shaders = {makeShader("normal", {textureParam("NormalMapSampler", "bumps_n", 1)}),
                 makeShader("default", {textureParam("DiffuseSampler", "plain")})};
    ModelDesc m;
    m.geometries = {quadGeometry(), quadGeometry(1)};
    m.shaderMapping = {0, 1};
    d.models = {m};
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: readback_edge_samples <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    makeDirs(dir);
    bool ok = writeDrawableDictionaryFile(dir + "/unusual.ydd",
                                          {NameHash("empty"), NameHash("unshaded"), NameHash("zero_id_bones")},
                                          {emptyDrawable(), unshaded(), zeroIdBones()});
    ok = writeDrawableFile(dir + "/normal_only.ydr", normalOnly()) && ok;

    FragmentDesc modelless;
    modelless.drawable = withShader(DrawableDesc{}, "nothing");
    modelless.drawable.lods[0].present = true;
    ok = writeFragmentFile(dir + "/modelless.yft", modelless) && ok;

    RscBuilder empty;
    addTextureDictionary(empty, {});
    ok = empty.writeFile(dir + "/empty.ytd") && ok;
    if (!ok)
        std::fprintf(stderr, "readback_edge_samples: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
