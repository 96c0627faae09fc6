#include "tests/builder/amplification_shapes.h"

#include "tests/builder/drawable_builder.h"
#include "tests/builder/test_support.h"
#include "tests/builder/texture_builder.h"

#include <cstdint>

namespace {

const char* const kSkeletonSettings = "[GENRL]\nbExportSkeleton = 1\n";
const char* const kVehicleSettings = "[GENRL]\nbExportSkeleton = 1\nbExportAsVehicle = 1\n";
// Every vertex stream the .dff can hold: the skeleton with skin, all UV sets kept, day and night colours.
const char* const kLargestStreams = "[GENRL]\nbExportSkeleton = 1\niFirstUVChannel = -1\n";

// One geometry whose own vertex count is 0 and whose vertex buffer claims count vertices of stride 0 over the
// bytes of one vertex, with three indices.
DrawableDesc strideZeroDrawable(uint32_t count)
{
    VertexArrays v;
    v.positions = {0, 0, 0};
    GeometryDesc g = packGeometry(v, {0, 0, 0});
    // Set after packing, which gave stride 12 for the one position; the 12 vertex bytes stay in
    // the description and are still written.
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
    // 65535 indices make 21845 triangles of three, and the highest index, 65534, still fits 16
    // bits.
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
    // Each entry is model 0, so addDrawable repeats one record's location 20000 times in the
    // level's list while the model itself is written once.
    d.lods[0].models.assign(20000, 0);
    return writeDrawableDictionaryFile(path, {0x1234}, {d});
}

// A dictionary of count slots that all point at one record of d, named by the hashes firstHash, firstHash + 1, ...
bool writeSharedSlotDictionary(const std::string& path, const DrawableDesc& d, uint16_t count, uint32_t firstHash)
{
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x40);
    RscBuilder::Loc drawable = addDrawable(b, d, true);
    std::vector<uint32_t> hashes(count);
    for (size_t i = 0; i < hashes.size(); ++i)
        hashes[i] = uint32_t(firstHash + i);
    b.putPointerList(root, 0x30, std::vector<RscBuilder::Loc>(count, drawable));
    b.putList(root, 0x20, b.addU32s(RscBuilder::System, hashes), count, count);
    return b.writeFile(path);
}

bool writeSharedDrawableDictionary(const std::string& path)
{
    DrawableDesc d;
    d.models.push_back(largeModel());
    return writeSharedSlotDictionary(path, d, 20000, 0x10000);
}

bool writeSharedChildFragment(const std::string& path)
{
    FragmentDesc fr;
    fr.drawable.models.push_back(singleGeometryModel(triangleGeometry()));
    // 255 is the largest count that fits the single byte addFragment stores. Child 0 owns the
    // large model and must come first, because a child can share only the drawable of an earlier
    // one.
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

// A skeleton of count bones, bone i hanging on parent(i), with ids id(i).
template <typename Parent, typename Id>
SkeletonDesc skeletonOf(uint32_t count, Parent parent, Id id)
{
    SkeletonDesc k;
    k.bones.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        k.bones[i].parent = int16_t(parent(i));
        k.bones[i].boneId = uint16_t(id(i));
    }
    return k;
}

// A fragment whose main drawable holds one triangle and the given skeleton.
FragmentDesc skeletonFragment(const SkeletonDesc& k)
{
    FragmentDesc fr;
    fr.drawable.models.push_back(singleGeometryModel(triangleGeometry()));
    fr.drawable.hasSkeleton = true;
    fr.drawable.skeleton = k;
    return fr;
}

// 65535 bones that all hang on bone 0, itself included: every chain loops.
bool writeLoopedBonesFragment(const std::string& path)
{
    return writeFragmentFile(path, skeletonFragment(skeletonOf(
                                       65535, [](uint32_t) { return 0; },
                                       [](uint32_t i) { return i; })));
}

// One undamaged chain of 32768 bones: bone i hangs on bone i - 1.
bool writeLongChainFragment(const std::string& path)
{
    return writeFragmentFile(path, skeletonFragment(skeletonOf(
                                       32768, [](uint32_t i) { return int32_t(i) - 1; },
                                       [](uint32_t i) { return i; })));
}

// 65535 root bones (ids 0 to 65534) and 65535 lights naming bone id 65535, which no bone has.
bool writeLightsAndBonesFragment(const std::string& path)
{
    FragmentDesc fr =
        skeletonFragment(skeletonOf(
            65535, [](uint32_t) { return -1; }, [](uint32_t i) { return i; }));
    LightDesc light;
    light.boneId = -1;
    fr.lights.assign(65535, light);
    return writeFragmentFile(path, fr);
}

// 200 dictionary slots pointing at one drawable with a flat skeleton of 32768 bones.
bool writeSharedSkeletonDictionary(const std::string& path)
{
    DrawableDesc d;
    d.models.push_back(singleGeometryModel(triangleGeometry()));
    d.hasSkeleton = true;
    d.skeleton = skeletonOf(
        32768, [](uint32_t i) { return i == 0 ? -1 : 0; }, [](uint32_t i) { return i; });
    return writeSharedSlotDictionary(path, d, 200, 0x20000);
}

// Points the model's geometry list at count slots: the first geometry record in the first slot and the second
// in all others (or the first everywhere when the model has one), with shader 0 for each.
void shareGeometrySlots(RscBuilder& b, const DrawableLocs& locs, uint32_t count)
{
    const std::vector<RscBuilder::Loc>& g = locs.geometries[0];
    std::vector<RscBuilder::Loc> slots(count, g.size() > 1 ? g[1] : g[0]);
    slots[0] = g[0];
    b.putPointerList(locs.models[0], 0x08, slots);
    b.putU16(locs.models[0], 0x12, uint16_t(count));
    b.putPointer(locs.models[0], 0x20, b.addU16s(RscBuilder::System, std::vector<uint16_t>(count, 0)));
}

// A drawable whose one model has 65535 geometry slots, all pointing at one geometry of 1 000 000 indices.
bool writeSharedGeometryDrawable(const std::string& path)
{
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<uint16_t> indices(1000000);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i % 3);
    DrawableDesc d;
    d.models.push_back(singleGeometryModel(packGeometry(v, indices)));
    RscBuilder b;
    DrawableLocs locs;
    addDrawable(b, d, true, &locs);
    shareGeometrySlots(b, locs, 65535);
    return b.writeFile(path);
}

// A dictionary drawable of 8 one-triangle geometries under one shader of 255 texture parameters, all naming one
// texture of a 1 MiB name.
bool writeLongTextureNamesDictionary(const std::string& path)
{
    const std::string name(size_t(1) << 20, 'n');
    std::vector<ShaderParamDesc> params;
    for (int i = 0; i < 255; ++i)
        params.push_back(textureParam("DiffuseSampler", name, uint8_t(i == 254 ? 0 : 1)));
    DrawableDesc d;
    d.shaders.push_back(makeShader("default", params));
    ModelDesc m;
    for (int i = 0; i < 8; ++i) {
        m.geometries.push_back(triangleGeometry());
        m.shaderMapping.push_back(0);
    }
    d.models.push_back(m);
    return writeDrawableDictionaryFile(path, {0x1234}, {d});
}

// A skinned vehicle of 256 bones: one geometry with a triangle on each bone, followed by 65534 slots of an empty
// geometry, so the merged geometry's mesh split holds 65535 meshes.
bool writeManyMeshVehicle(const std::string& path)
{
    VertexArrays v;
    std::vector<uint16_t> indices;
    for (uint32_t t = 0; t < 256; ++t) {
        for (uint32_t c = 0; c < 3; ++c) {
            v.positions.insert(v.positions.end(), {float(t), float(c), 0});
            v.weights.insert(v.weights.end(), {255, 0, 0, 0});
            v.blendIndices.insert(v.blendIndices.end(), {uint8_t(t), 0, 0, 0});
            indices.push_back(uint16_t(3 * t + c));
        }
    }
    ModelDesc m;
    m.hasSkin = true;
    m.geometries.push_back(packGeometry(v, indices));
    for (uint32_t bone = 0; bone < 256; ++bone)
        m.geometries[0].boneMap.push_back(uint16_t(bone));
    VertexArrays none;
    none.positions = {0, 0, 0};
    GeometryDesc empty = packGeometry(none, {});
    empty.vertexCount = 0;
    m.geometries.push_back(empty);
    FragmentDesc fr;
    fr.drawable.models.push_back(m);
    fr.drawable.hasSkeleton = true;
    fr.drawable.skeleton = skeletonOf(
        256, [](uint32_t) { return -1; }, [](uint32_t i) { return i; });
    RscBuilder b;
    DrawableLocs locs;
    addFragment(b, fr, &locs);
    shareGeometrySlots(b, locs, 65535);
    // Zero bytes no record uses, which take the output budget past what the export may write.
    b.alloc(RscBuilder::Graphics, size_t(12) << 20);
    return b.writeFile(path);
}

// 65535 textures whose 300-character names are too long for the target format.
bool writeLongNamesTextureDictionary(const std::string& path)
{
    std::vector<TextureDesc> textures(65535);
    for (size_t i = 0; i < textures.size(); ++i)
        textures[i].name = std::string(300, 't') + std::to_string(i);
    RscBuilder b;
    addTextureDictionary(b, textures);
    return b.writeFile(path);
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
    return writeSharedSlotDictionary(path, d, 200, 0x20000);
}

} // namespace

const std::vector<AmplificationShape>& amplificationShapes()
{
    static const std::vector<AmplificationShape> shapes = {
        {"stride0-ydd", "stride0.ydd", nullptr, true},
        {"stride0-yft", "stride0.yft", nullptr, true},
        {"stride0-ydr", "stride0.ydr", nullptr, true},
        {"stride0-wrap-ydd", "wrap.ydd", nullptr, true},
        {"shared-lod-ydd", "sharedlod.ydd", nullptr, true},
        {"shared-drawable-ydd", "shareddrawable.ydd", nullptr, true},
        {"shared-child-yft", "sharedchild.yft", nullptr, true},
        {"looped-bones-yft", "loopedbones.yft", nullptr, true},
        {"long-chain-yft", "longchain.yft", nullptr, true},
        {"shared-skeleton-ydd", "sharedskeleton.ydd", kSkeletonSettings, false},
        {"shared-geometry-ydr", "sharedgeometry.ydr", nullptr, true},
        {"long-texture-names-ydd", "longtexturenames.ydd", nullptr, false},
        {"many-mesh-vehicle-yft", "manymeshvehicle.yft", kVehicleSettings, false},
        {"lights-bones-yft", "lightsbones.yft", nullptr, false},
        {"long-names-ytd", "longnames.ytd", nullptr, true},
        {"long-names-ydr", "longnames.ydr", nullptr, true},
        {"shared-texture-ytd", "sharedtexture.ytd", nullptr, true},
        {"shared-skinned-ydd", "sharedskinned.ydd", kLargestStreams, true},
    };
    return shapes;
}

bool writeAmplificationShape(const std::string& name, const std::string& path)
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
    if (name == "looped-bones-yft")
        return writeLoopedBonesFragment(path);
    if (name == "long-chain-yft")
        return writeLongChainFragment(path);
    if (name == "shared-skeleton-ydd")
        return writeSharedSkeletonDictionary(path);
    if (name == "shared-geometry-ydr")
        return writeSharedGeometryDrawable(path);
    if (name == "long-texture-names-ydd")
        return writeLongTextureNamesDictionary(path);
    if (name == "many-mesh-vehicle-yft")
        return writeManyMeshVehicle(path);
    if (name == "lights-bones-yft")
        return writeLightsAndBonesFragment(path);
    if (name == "long-names-ytd")
        return writeLongNamesTextureDictionary(path);
    if (name == "long-names-ydr")
        return writeLongNameDrawable(path);
    if (name == "shared-texture-ytd")
        return writeSharedTextureDictionary(path);
    if (name == "shared-skinned-ydd")
        return writeSharedSkinnedDictionary(path);
    return false;
}

bool writeAmplificationFolder(const AmplificationShape& shape, const std::string& dir)
{
    if (!writeAmplificationShape(shape.name, dir + "/" + shape.fileName))
        return false;
    return !shape.settings || writeTextFile(dir + "/GeneralSettings.ini", shape.settings);
}
