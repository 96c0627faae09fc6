#include "tests/builder/amplification_shapes.h"

#include "tests/builder/drawable_builder.h"
#include "tests/builder/texture_builder.h"

#include "tests/builder/test_support.h"

#include <cstdint>

namespace {

// One geometry whose own vertex count is 0 and whose vertex buffer claims count vertices of stride 0 over the
// bytes of one vertex, with three indices.
DrawableDesc strideZeroDrawable(uint32_t count)
{
    VertexArrays v;
    v.positions = {0, 0, 0};
    GeometryDesc g = packGeometry(v, {0, 0, 0});
    g.stride = 0;
    g.vertexCount = 0;
    g.bufferVertexCount = count;
    DrawableDesc d;
    d.models.push_back(singleGeometryModel(g));
    return d;
}

// A model of 65535 vertices (positions only), each used by one of its 21845 triangles.
ModelDesc largeModel()
{
    VertexArrays v;
    v.positions.assign(size_t(65535) * 3, 0.0f);
    std::vector<uint16_t> indices(65535);
    for (size_t i = 0; i < 65535; ++i) {
        v.positions[3 * i] = float(i);
        indices[i] = uint16_t(i);
    }
    return singleGeometryModel(packGeometry(v, indices));
}

bool writeSharedLodDictionary(const std::string& path)
{
    DrawableDesc d;
    d.models.push_back(largeModel());
    d.lods[0].present = true;
    d.lods[0].models.assign(20000, 0);
    return writeDrawableDictionaryFile(path, {0x1234}, {d});
}

bool writeSharedDrawableDictionary(const std::string& path)
{
    DrawableDesc d;
    d.models.push_back(largeModel());
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x40);
    RscBuilder::Loc drawable = addDrawable(b, d, true);
    std::vector<RscBuilder::Loc> slots(20000, drawable);
    std::vector<uint32_t> hashes(slots.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        hashes[i] = uint32_t(0x10000 + i);
    b.putPointerList(root, 0x30, slots);
    b.putList(root, 0x20, b.addU32s(RscBuilder::System, hashes), uint16_t(hashes.size()),
              uint16_t(hashes.size()));
    return b.writeFile(path);
}

bool writeSharedChildFragment(const std::string& path)
{
    FragmentDesc fr;
    fr.drawable.models.push_back(singleGeometryModel(triangleGeometry()));
    for (int i = 0; i < 255; ++i) {
        FragmentChildDesc c;
        if (i == 0)
            c.drawable.models.push_back(largeModel());
        else
            c.shareDrawableOf = 0;
        fr.children.push_back(c);
    }
    return writeFragmentFile(path, fr);
}

// 2048 shaders whose diffuse texture has one name of 262144 characters: the material text names it 2048 times.
bool writeLongNameDrawable(const std::string& path)
{
    const std::string name(262144, 'n');
    DrawableDesc d;
    d.shaders.assign(2048, makeShader("default", {textureParam("DiffuseSampler", name)}));
    d.models.push_back(singleGeometryModel(triangleGeometry()));
    return writeDrawableFile(path, d);
}

// 65535 slots of the texture list point at one 4 x 4 texture of 255 levels: each slot writes every level's header.
bool writeSharedTextureDictionary(const std::string& path)
{
    TextureDesc t;
    t.mipLevels = 255;
    RscBuilder b;
    RscBuilder::Loc dict = b.alloc(RscBuilder::System, 0x40);
    RscBuilder::Loc texture = addTexture(b, t);
    const std::vector<uint32_t> hashes(65535, 0x1234);
    b.putList(dict, 0x20, b.addU32s(RscBuilder::System, hashes), 65535, 65535);
    b.putPointerList(dict, 0x30, std::vector<RscBuilder::Loc>(65535, texture));
    return b.writeFile(path);
}

// A skinned model of 6000 vertices with every stream: normals, colours, weights and 8 UV sets, on a skeleton of
// one bone; 200 dictionary slots point at its drawable.
bool writeSharedSkinnedDictionary(const std::string& path)
{
    const size_t n = 6000;
    VertexArrays v;
    v.positions.resize(3 * n);
    v.normals.assign(3 * n, 0.5f);
    v.colours.assign(4 * n, 200);
    v.weights.assign(4 * n, 0);
    v.blendIndices.assign(4 * n, 0);
    v.uvs.assign(8, std::vector<float>(2 * n, 0.25f));
    std::vector<uint16_t> indices(3 * (n / 3));
    for (size_t i = 0; i < n; ++i) {
        v.positions[3 * i] = float(i);
        v.weights[4 * i] = 255;
    }
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i);
    GeometryDesc g = packGeometry(v, indices);
    g.boneMap = {0};
    ModelDesc m = singleGeometryModel(g);
    m.hasSkin = true;
    DrawableDesc d;
    d.hasSkeleton = true;
    d.skeleton.bones.push_back(BoneDesc());
    d.models.push_back(m);
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x40);
    RscBuilder::Loc drawable = addDrawable(b, d, true);
    std::vector<uint32_t> hashes(200);
    for (size_t i = 0; i < hashes.size(); ++i)
        hashes[i] = uint32_t(0x20000 + i);
    b.putPointerList(root, 0x30, std::vector<RscBuilder::Loc>(hashes.size(), drawable));
    b.putList(root, 0x20, b.addU32s(RscBuilder::System, hashes), uint16_t(hashes.size()), uint16_t(hashes.size()));
    return b.writeFile(path);
}

// Every vertex stream the .dff can hold: the skeleton with skin, all UV sets kept, day and night colours.
const char* const kLargestStreams = "[GENRL]\nbExportSkeleton = 1\niFirstUVChannel = -1\n";

} // namespace

const std::vector<AmplificationShape>& amplificationShapes()
{
    static const std::vector<AmplificationShape> shapes = {
        {"stride0-ydd", "stride0.ydd", nullptr},
        {"stride0-yft", "stride0.yft", nullptr},
        {"stride0-ydr", "stride0.ydr", nullptr},
        {"stride0-wrap-ydd", "wrap.ydd", nullptr},
        {"shared-lod-ydd", "sharedlod.ydd", nullptr},
        {"shared-drawable-ydd", "shareddrawable.ydd", nullptr},
        {"shared-child-yft", "sharedchild.yft", nullptr},
        {"long-names-ydr", "longnames.ydr", nullptr},
        {"shared-texture-ytd", "sharedtexture.ytd", nullptr},
        {"shared-skinned-ydd", "sharedskinned.ydd", kLargestStreams},
    };
    return shapes;
}

namespace {

bool writeShapeFile(const std::string& name, const std::string& path)
{
    if (name == "stride0-ydd")
        return writeDrawableDictionaryFile(path, {0x1234}, {strideZeroDrawable(50000000)});
    if (name == "stride0-wrap-ydd")
        return writeDrawableDictionaryFile(path, {0x1234}, {strideZeroDrawable(0xFFFFFFFFu)});
    if (name == "stride0-ydr")
        return writeDrawableFile(path, strideZeroDrawable(50000000));
    if (name == "stride0-yft") {
        FragmentDesc fr;
        fr.drawable = strideZeroDrawable(50000000);
        return writeFragmentFile(path, fr);
    }
    if (name == "shared-lod-ydd")
        return writeSharedLodDictionary(path);
    if (name == "shared-drawable-ydd")
        return writeSharedDrawableDictionary(path);
    if (name == "shared-child-yft")
        return writeSharedChildFragment(path);
    if (name == "long-names-ydr")
        return writeLongNameDrawable(path);
    if (name == "shared-texture-ytd")
        return writeSharedTextureDictionary(path);
    if (name == "shared-skinned-ydd")
        return writeSharedSkinnedDictionary(path);
    return false;
}

} // namespace

bool writeAmplificationShape(const std::string& name, const std::string& path)
{
    for (const AmplificationShape& s : amplificationShapes()) {
        if (name != s.name)
            continue;
        if (s.settings) {
            const size_t slash = path.find_last_of('/');
            const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
            if (!writeTextFile(dir + "/GeneralSettings.ini", s.settings))
                return false;
        }
        return writeShapeFile(name, path);
    }
    return false;
}
