/*
 * Builds small resource files whose counts or shared pointers stand for far more vertices or
 * models than the bytes they hold. writeAmplificationShape picks a shape by name and writes either
 * a drawable with stride 0 and a huge claimed vertex count, or one large model that many slots
 * point at. amplificationShapes lists the names it accepts, so a shape added to one must be added
 * to the other.
 */
#include "tests/builder/amplification_shapes.h"

#include "tests/builder/drawable_builder.h"

#include <cstdint>

namespace {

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

bool writeSharedDrawableDictionary(const std::string& path)
{
    DrawableDesc d;
    d.models.push_back(largeModel());
    RscBuilder b;
    RscBuilder::Loc root = b.alloc(RscBuilder::System, 0x40);
    RscBuilder::Loc drawable = addDrawable(b, d, true);
    std::vector<RscBuilder::Loc> slots(20000, drawable);
    std::vector<uint32_t> hashes(slots.size());
    // The hashes are distinct and ascending, 0x10000 to 0x14E1F, one for each of the 20000 slots
    // that share the drawable.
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

} // namespace

const std::vector<AmplificationShape>& amplificationShapes()
{
    static const std::vector<AmplificationShape> shapes = {
        {"stride0-ydd", "stride0.ydd"},
        {"stride0-yft", "stride0.yft"},
        {"stride0-ydr", "stride0.ydr"},
        {"stride0-wrap-ydd", "wrap.ydd"},
        {"shared-lod-ydd", "sharedlod.ydd"},
        {"shared-drawable-ydd", "shareddrawable.ydd"},
        {"shared-child-yft", "sharedchild.yft"},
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
    return false;
}
