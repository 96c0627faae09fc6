// Each chunk bound beside the bytes its writer emits for records of the counts the bound names, at the most the
// writer can emit for them (every extension the bound counts present): the two must agree, so that a change of a
// chunk's layout fails here until its bound follows.
#include "collision/col3_writer.h"
#include "collision/col_generate.h"
#include "objexport/obj_export.h"
#include "rwstream/binstream.h"
#include "rwstream/chunk_bounds.h"
#include "rwstream/clump.h"
#include "rwstream/extensions.h"
#include "rwstream/geometry.h"
#include "rwstream/texture.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs the writer into a fresh byte vector and counts what arrived, so every size below comes from
// real output. A writer that reports failure fails the test here, yet the count is still returned
// and compared.
template <typename Writer>
uint64_t writtenBytes(Writer writer)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeToBytes(writer, &bytes));
    return bytes.size();
}

// A texture reference at its largest: the name, an anisotropy chunk.
DffTexture fullTexture(size_t nameLength)
{
    DffTexture t = makeTexture(std::string(nameLength, 't').c_str());
    // The anisotropy chunk is optional, and the bound counts it whether or not a texture has one;
    // without it the equality checks below would come out short.
    t.hasAnisotropy = 1;
    t.anisotropyLevel = 4;
    return t;
}

// A name length matters only when its flag is set: (false, 0, true, 5) gives a material with no
// diffuse texture and a normal map whose texture name has five characters.
DffMaterial fullMaterial(bool textured, size_t diffuse, bool normalMapped, size_t normal)
{
    DffMaterial m;
    if (textured) {
        m.isTextured = 1;
        m.texture = fullTexture(diffuse);
    }
    if (normalMapped) {
        m.normalMap.present = 1;
        m.normalMap.flags = kNormalMapHasTexture;
        m.normalMap.normalTexture = fullTexture(normal);
    }
    return m;
}

TEST(ChunkBounds, StringsTextureReferencesAndMaterialsAreTheirWrittenSize)
{
    // The lengths fall on multiples of four (0, 4, 300) and just below them (3, 7, 31, 63), so a
    // slip in terminator or padding arithmetic shows up as a wrong size.
    for (size_t length : {0, 1, 3, 4, 7, 31, 63, 300}) {
        ChunkString s;
        s.text = std::string(length, 'n');
        EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeStringChunk(b, s); }), stringChunkBound(length));
        DffTexture t = fullTexture(length);
        EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeTexture(b, &t); }), textureReferenceBound(length));
    }
    struct Case {
        bool textured;
        size_t diffuse;
        bool normalMapped;
        size_t normal;
    };
    // The cases keep an absent texture apart from one with an empty name, and include a normal map
    // without a diffuse texture, so neither part can lean on the other.
    for (const Case& c : {Case{false, 0, false, 0}, Case{true, 0, false, 0}, Case{true, 31, false, 0},
                          Case{true, 63, true, 63}, Case{false, 0, true, 5}}) {
        DffMaterial m = fullMaterial(c.textured, c.diffuse, c.normalMapped, c.normal);
        EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeMaterial(b, &m); }),
                  materialBound(c.textured, c.diffuse, c.normalMapped, c.normal));
    }
}

// A geometry holding every record of shape, each at its largest.
DffGeometry fullGeometry(const GeometryShape& s)
{
    uint32_t format = (s.positions ? kGeometryPositions : 0) | (s.normals ? kGeometryNormals : 0) |
                      (s.prelit ? kGeometryPrelit : 0);
    DffGeometry g = makeGeometry(int32_t(s.triangles), int32_t(s.vertices), format, s.uvSets, 0, 0, 0, 0);
    g.materials.materials.resize(s.materials);
    // Both names get 63 characters on every material. The shape carries its material bytes as a
    // separate total, so a caller must fill it from materialBytes() with the same count.
    for (DffMaterial& m : g.materials.materials)
        m = fullMaterial(true, 63, true, 63);
    if (s.meshSplit) {
        g.meshSplit.present = 1;
        g.meshSplit.meshes.resize(s.meshes);
        // All indices go into the first mesh and the others stay empty, since the shape gives only
        // their total: 4 meshes with 123 indices become 123, 0, 0 and 0.
        if (s.meshes > 0)
            g.meshSplit.meshes[0].indices.resize(s.meshIndices);
    }
    if (s.skin) {
        g.skin.present = 1;
        g.skin.maxWeightsPerVertex = 4;
        // The count is stored in one byte, so a shape may ask for at most 255 bones; 256 would
        // wrap to 0 while usedBones still held 256 entries.
        g.skin.numBones = uint8_t(s.skinBones);
        g.skin.usedBones.resize(s.skinBones);
    }
    if (s.extraColours) {
        g.extraColours.present = 1;
        // Four bytes for each vertex: 70 vertices need 280.
        g.extraColours.colours.assign(4 * s.vertices, 255);
    }
    if (s.breakable)
        g.breakable = makeBreakable(uint32_t(s.breakableVertices), uint32_t(s.breakableTriangles),
                                    uint32_t(s.breakableMaterials));
    if (s.effects) {
        g.effects2d.present = 1;
        Dff2dEffect largest = makeLightEffect(0, 0, 0, 1, 2, 3, 1, 1, 1, 1, 0);
        // Declaring the whole data array as used makes each entry as long as the record allows,
        // whatever a light effect needs by itself.
        largest.dataSize = sizeof(largest.data);
        g.effects2d.entries.assign(s.effects, largest);
    }
    return g;
}

// Must describe the same material that fullGeometry() builds; changing the name lengths in one
// place only breaks the geometry comparison.
uint64_t materialBytes(uint64_t count)
{
    return count * materialBound(true, 63, true, 63);
}

TEST(ChunkBounds, GeometryIsItsWrittenSizeForEveryStream)
{
    GeometryShape plain;
    plain.vertices = 5;
    plain.triangles = 3;
    plain.positions = true;
    GeometryShape all = plain;
    all.vertices = 70;
    all.triangles = 41;
    all.uvSets = 8;
    all.normals = all.prelit = true;
    all.materials = 3;
    all.materialBytes = materialBytes(3);
    all.meshSplit = true;
    all.meshes = 4;
    all.meshIndices = 123;
    all.skin = true;
    all.skinBones = 255;
    all.extraColours = true;
    all.breakable = true;
    all.breakableVertices = 70;
    all.breakableTriangles = 41;
    all.breakableMaterials = 4;
    all.effects = 6;
    // A skin with zero bones, so the parts of the skin data that depend on the vertices are
    // measured without any bone data.
    GeometryShape skinNoBones = plain;
    skinNoBones.skin = true;
    GeometryShape twoSets = plain;
    twoSets.uvSets = 2;
    twoSets.materials = 1;
    twoSets.materialBytes = materialBytes(1);
    // No vertices, triangles or materials, but a mesh split that is present with zero meshes: what
    // remains is the fixed cost of the chunks.
    GeometryShape empty;
    empty.meshSplit = true;
    for (const GeometryShape& s : {plain, all, skinNoBones, twoSets, empty}) {
        DffGeometry g = fullGeometry(s);
        EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeGeometry(b, &g); }), geometryBound(s))
            << s.vertices << " vertices, " << s.uvSets << " UV sets";
    }
}

TEST(ChunkBounds, FramesAtomicsAndClumpsAreTheirWrittenSize)
{
    struct FrameCase {
        bool named;
        size_t name;
        bool hierarchy;
        size_t nodes;
    };
    std::vector<DffFrame> frames;
    uint64_t frameBytes = 0;
    // Covers a frame without a name, one with an empty name, and a hierarchy with and without
    // nodes, because presence and length are separate arguments of the bound.
    for (const FrameCase& c : {FrameCase{false, 0, false, 0}, FrameCase{true, 0, false, 0},
                               FrameCase{true, 23, true, 79}, FrameCase{true, 9, true, 0}}) {
        DffFrame f;
        if (c.named)
            setFrameName(&f.name, std::string(c.name, 'f').c_str());
        f.boneHierarchy.present = c.hierarchy ? 1 : 0;
        f.boneHierarchy.nodes.resize(c.nodes);
        frames.push_back(f);
        frameBytes += frameBound(c.named, c.name, c.hierarchy, c.nodes);
    }
    EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeFrameList(b, frames); }), frameListBound(frameBytes));

    DffAtomic atomic;
    // atomicBound() takes no arguments and stands for the fullest atomic, so both render rights
    // slots and both optional extensions have to be filled.
    atomic.renderRights[0] = DffRenderRights{1, 0x133, 1};
    atomic.renderRights[1] = DffRenderRights{1, 0x116, 2};
    atomic.hasMaterialEffects = 1;
    atomic.hasPipeline = 1;
    EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeAtomic(b, &atomic); }), atomicBound());

    GeometryShape shape;
    shape.vertices = 4;
    shape.triangles = 2;
    shape.positions = true;
    // Three atomics share two geometries, so the counts differ and a bound that mixed them up
    // would not match.
    DffClump clump = makeClump(3, int32_t(frames.size()), 2);
    clump.frames = frames;
    for (DffGeometry& g : clump.geometries)
        g = fullGeometry(shape);
    for (DffAtomic& a : clump.atomics) {
        a.renderRights[0] = atomic.renderRights[0];
        a.renderRights[1] = atomic.renderRights[1];
        a.hasMaterialEffects = a.hasPipeline = 1;
    }
    EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeClump(b, &clump); }),
              clumpBound(frameListBound(frameBytes), geometryListBound(2 * geometryBound(shape)), 3));
}

TEST(ChunkBounds, NativeTexturesAndDictionariesAreTheirWrittenSize)
{
    struct Case {
        uint32_t rasterFormat;
        std::vector<uint32_t> levels;
    };
    TxdDictionary dict;
    uint64_t textureBytes = 0;
    // The numbers in braces are the byte sizes of the mip levels, not tied to the 8 x 8
    // dimensions. The first case has 3 levels and 84 bytes of data; the last has 255 empty levels,
    // the most a one-byte count can hold.
    for (const Case& c : {Case{0x0500, {64, 16, 4}}, Case{kRasterPalette8, {256}}, Case{kRasterPalette4, {0, 0}},
                          Case{0x0600 | kRasterMipmapped, std::vector<uint32_t>(255, 0)}}) {
        TxdTexture t = makeNativeTexture(2, "texture", c.rasterFormat, 21, 8, 8, 32, uint8_t(c.levels.size()), false,
                                         false);
        t.hasAnisotropy = 1;
        uint64_t data = 0;
        for (size_t j = 0; j < c.levels.size(); ++j) {
            t.levels[j].data.assign(c.levels[j], 7);
            data += c.levels[j];
        }
        // The palette size follows from the raster format, while level count and data total are
        // passed separately, so empty levels still add their own overhead.
        const uint64_t bound = nativeTextureBound(rasterPaletteBytes(c.rasterFormat), c.levels.size(), data);
        EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeNativeTexture(b, &t); }), bound);
        dict.textures.push_back(t);
        textureBytes += bound;
    }
    EXPECT_EQ(writtenBytes([&](BinStream* b) { return writeTextureDictionary(b, &dict); }),
              textureDictionaryBound(textureBytes));
}

TEST(ChunkBounds, CollisionFileIsItsEncodedSize)
{
    struct Case {
        uint32_t vertices, faces, groups;
        bool hasGroups;
    };
    // Three vertices take 18 bytes and need two of padding before the faces, four take 24 and need
    // none. The last case uses the highest counts that collisionFileBound() is expected to give
    // below.
    for (const Case& c : {Case{0, 0, 0, false}, Case{3, 1, 0, false}, Case{4, 2, 0, false}, Case{501, 700, 9, true},
                          Case{32767, 65535, 65535, true}}) {
        ColModel model;
        clearColModel(&model);
        model.vertices.resize(c.vertices);
        model.faces.resize(c.faces);
        model.faceGroups.resize(c.groups);
        if (c.hasGroups)
            model.flags |= kColFlagHasFaceGroups;
        std::vector<uint8_t> bytes;
        encodeCol3File(model, &bytes);
        EXPECT_EQ(bytes.size(), col3FileSize(c.vertices, c.faces, c.hasGroups, c.groups)) << c.vertices;
    }
    // Faces past the file's 16-bit count are never written, and a mesh past the vertex limit becomes empty.
    Settings s = defaultSettings();
    // The second argument counts indices, three to a face. With the default settings 100000
    // vertices give an empty model, so only the header is left.
    EXPECT_EQ(collisionFileBound(100000, 3 * 100000, s), col3FileSize(0, 0, false, 0));
    s.bFitLargeCollision = 1;
    s.bSkipLargeCol = 0;
    // With fitting on and skipping off both counts are capped instead. A group holds at least one
    // face, so there can be no more groups than faces: 65535.
    EXPECT_EQ(collisionFileBound(100000, 3 * 100000, s), col3FileSize(32767, 65535, true, 65535));
    s.bSkipLargeCol = 1;
    s.bGenerateCollisionAABBTree = 0;
    // Ten vertices are within the limit, so skipping does not empty this mesh. Its 40000 faces are
    // expected to be cut to 32767, with no groups because the tree is off.
    EXPECT_EQ(collisionFileBound(10, 3 * 40000, s), col3FileSize(10, 32767, false, 0));
}

// The longest float texts: every notation with a sign and six digits, and the special values.
TEST(ChunkBounds, ObjFloatTextsFitTheirLongestLength)
{
    size_t longest = 0;
    auto check = [&](float v) {
        char text[kObjNumberChars];
        // The writer returns the position after the last character, so the length comes from the
        // pointers and needs no terminator.
        const size_t length = size_t(putObjFloat(text, v) - text);
        EXPECT_LE(length, kObjFloatChars) << formatObjFloat(v);
        longest = std::max(longest, length);
    };
    // With six digits, -1.23457e+38 and -0.000123457 both take 12 characters, one in each
    // notation, and -999999.5 rounds over into the exponent form.
    for (float v : {-1.23457e+38f, -3.40282e+38f, -1.17549e-38f, -1.4013e-45f, -0.000123457f, -123457.0f,
                    -999999.5f, -12345.6f, -0.1f, 0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()})
        check(v);
    // A sweep of magnitudes and digit patterns across the whole exponent range.
    for (int e = -45; e <= 38; ++e)
        for (float m : {1.0f, 1.234567f, 9.999995f, 5.55555f})
            check(-m * std::pow(10.0f, float(e)));
    // The check in the lambda shows that no tested text is too long; this equality shows that the
    // limit is really reached and not merely generous.
    EXPECT_EQ(longest, kObjFloatChars);
}

} // namespace
