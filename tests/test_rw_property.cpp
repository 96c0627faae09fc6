// Randomised round trip of the whole writer: for many seeded records, every writer must emit exactly the bytes
// its size function announced, and the written chunk tree must nest exactly (each container's size is the sum
// of its children, checked by the chunk reader).
#include "rwstream/clump.h"
#include "rwstream/texture.h"
#include "tests/rw_test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Supplies the random draws for the generators below. mt19937 repeats its sequence for the same
// seed, so a failing seed rebuilds the same record; adding or moving a draw in a generator changes
// what is drawn after it.
struct Rng {
    std::mt19937 engine;
    explicit Rng(uint32_t seed) : engine(seed) {}
    uint32_t below(uint32_t n) { return n ? engine() % n : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    // Steps of 0.125 from -125 to 125: a draw of 0 gives -1000 / 8 = -125 and a draw of 2000 gives
    // 125. These values are exact in a float.
    float value() { return float(int32_t(below(2001)) - 1000) / 8.0f; }
};

void fillBytes(Rng& rng, uint8_t* p, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++)
        p[i] = uint8_t(rng.below(256));
}

void fillFloats(Rng& rng, float* p, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++)
        p[i] = rng.value();
}

std::string randomName(Rng& rng, uint32_t maxLength)
{
    // The + 1 makes maxLength itself possible, and length 0 too, so empty names are part of the
    // mix.
    std::string s(rng.below(maxLength + 1), 'a');
    for (char& c : s)
        c = char('a' + rng.below(26));
    return s;
}

// Replaces the whole record before changing parts of it. The temporary name lives until the end of
// the full assignment, which keeps its c_str() valid during makeTexture.
void randomTexture(Rng& rng, DffTexture* t)
{
    *t = makeTexture(rng.chance(85) ? randomName(rng, 20).c_str() : nullptr);
    t->name.wide = rng.chance(20);
    if (rng.chance(30)) {
        t->maskName.text = randomName(rng, 9);
        t->maskName.wide = rng.chance(30);
    }
    t->hasAnisotropy = rng.chance(25);
    t->anisotropyLevel = int32_t(rng.below(16));
}

// Some arrays are left shorter than their counts ask for: the writers complete them with zeros.
template <class T>
void maybeShorten(Rng& rng, std::vector<T>* values)
{
    // The new size is 0 to size - 1, so 4 elements become 0 to 3. Counts stored beside the array
    // stay as they were, which creates the mismatch.
    if (!values->empty() && rng.chance(10))
        values->resize(rng.below(uint32_t(values->size())));
}

// Builds a texture whose header fields, level entries and palette need not agree. Level data has a
// random length, not one derived from width, height or format, because the tests look at stored
// sizes and chunk nesting, not at pixels.
void randomNativeTexture(Rng& rng, TxdTexture* t)
{
    static const uint32_t rasters[] = {0x200, 0x8300, 0x500, 0x2000, 0x4000, 0x6000, 0xA2000, 0};
    uint8_t levels = uint8_t(rng.below(5));
    *t = makeNativeTexture(rng.chance(50) ? 6 : 2, randomName(rng, 63).c_str(), rasters[rng.below(8)], 21,
                           uint16_t(rng.below(512)), uint16_t(rng.below(512)), 32, levels, rng.chance(50),
                           rng.chance(50));
    if (rng.chance(15)) {
        // A cube texture stores six faces per level.
        t->flags |= kTxdFlagCube;
        // numLevels still holds the count of levels while the vector holds faces: 3 levels give 18
        // entries, and 0 levels give none.
        t->levels.resize(size_t(levels) * 6);
    }
    for (TxdMipLevel& level : t->levels) {
        level.data.resize(rng.below(70));
        if (rng.chance(90))
            fillBytes(rng, level.data.data(), level.data.size());
    }
    // Drops level entries but leaves numLevels alone; the dictionary test later expects the stored
    // level count to equal numLevels all the same.
    maybeShorten(rng, &t->levels);
    uint32_t palette = (t->rasterFormat & kRasterPalette4) ? 128 : (t->rasterFormat & kRasterPalette8) ? 1024
                                                                                                       : 0;
    if (palette && rng.chance(50)) {
        t->palette.resize(palette);
        fillBytes(rng, t->palette.data(), palette);
        maybeShorten(rng, &t->palette);
    }
    if (rng.chance(40)) {
        t->hasAnisotropy = 1;
        t->anisotropyLevel = int32_t(rng.below(17));
    }
    if (rng.chance(10))
        t->platformId = 8;
}

// Fills the fields of all types whatever type is drawn, so a slot can hold textures its type does
// not use. checkEffectSlot knows the layouts of types 1, 2 and 4 and takes others as a bare type
// word; a type added here may need a branch there.
void randomEffectSlot(Rng& rng, DffMaterialEffect* e)
{
    static const uint32_t types[] = {0, 1, 2, 4, 5};
    e->type = types[rng.below(5)];
    e->bumpValue = rng.value();
    e->envValue = rng.value();
    e->envFlag = rng.below(2);
    e->dualValueA = rng.below(10);
    e->dualValueB = rng.below(10);
    if ((e->hasBumpTextureA = rng.chance(50)))
        randomTexture(rng, &e->bumpTextureA);
    if ((e->hasBumpTextureB = rng.chance(50)))
        randomTexture(rng, &e->bumpTextureB);
    if ((e->hasEnvTexture = rng.chance(50)))
        randomTexture(rng, &e->envTexture);
    if ((e->hasDualTexture = rng.chance(50)))
        randomTexture(rng, &e->dualTexture);
}

void randomMaterial(Rng& rng, DffMaterial* m)
{
    m->flags = int32_t(rng.below(4));
    fillBytes(rng, m->colour, 4);
    m->ambient = rng.value();
    m->specular = rng.value();
    m->diffuse = rng.value();
    if ((m->isTextured = rng.chance(60)))
        randomTexture(rng, &m->texture);
    if (rng.chance(30)) {
        m->animationNames.present = 1;
        m->animationNames.slotWord = rng.below(4);
        m->animationNames.names.resize(rng.below(3));
    }
    if (rng.chance(40)) {
        m->effects.present = 1;
        m->effects.effectType = rng.below(6);
        randomEffectSlot(rng, &m->effects.slots[0]);
        randomEffectSlot(rng, &m->effects.slots[1]);
    }
    if (rng.chance(50)) {
        static const uint32_t flags[] = {0, 1, 0x10, 0x11};
        m->normalMap.present = 1;
        m->normalMap.flags = flags[rng.below(4)];
        randomTexture(rng, &m->normalMap.normalTexture);
        randomTexture(rng, &m->normalMap.envTexture);
        m->normalMap.envCoefficient = rng.value();
    }
    if ((m->hasReflection = rng.chance(30)))
        fillBytes(rng, m->reflection, 24);
    if ((m->hasSpecular = rng.chance(30)))
        fillBytes(rng, m->specularData, 28);
}

// Starts from makeGeometry, which sizes the arrays, and then fills, clears or shortens them. The
// optional parts added further down are drawn independently, so they occur in varying
// combinations, including none.
void randomGeometry(Rng& rng, DffGeometry* g)
{
    static const uint32_t bits[] = {0x2, 0x4, 0x8, 0x10, 0x40, 0x80};
    uint32_t format = 0;
    for (uint32_t b : bits)
        if (rng.chance(50))
            format |= b;
    int32_t nv = int32_t(rng.below(7)), nt = int32_t(rng.below(5));
    *g = makeGeometry(nt, nv, format, rng.chance(30) ? rng.below(10) : 0, rng.value(), rng.value(), rng.value(),
                      rng.value());
    uint32_t sets = texCoordSetCount(g->format);
    // Goes over all slots, not just the counted ones. A set that makeGeometry allocated is either
    // dropped or filled and perhaps shortened; an empty set below the count is sometimes given
    // zeros, two floats per vertex, so 5 vertices make 10.
    for (uint32_t s = 0; s < kMaxTexCoordSets; s++) {
        std::vector<float>& set = g->texCoords[s];
        if (!set.empty() && rng.chance(20)) {
            set.clear();
        } else if (!set.empty()) {
            fillFloats(rng, set.data(), set.size());
            maybeShorten(rng, &set);
        } else if (s < sets && nv > 0 && rng.chance(10)) {
            set.assign(2 * size_t(nv), 0.0f);
        }
    }
    fillBytes(rng, g->colours.data(), g->colours.size());
    maybeShorten(rng, &g->colours);
    for (DffTriangle& t : g->triangles)
        t = DffTriangle{uint16_t(rng.below(8)), uint16_t(rng.below(8)), uint16_t(rng.below(3)),
                        uint16_t(rng.below(8))};
    DffMorphTarget& target = g->morphTargets[0];
    fillFloats(rng, target.vertices.data(), target.vertices.size());
    if (!target.normals.empty() && rng.chance(20))
        target.normals.clear();

    uint32_t nm = rng.below(4);
    // About one time in five the index list gets 0 to nm entries while nm materials stay, so the
    // two lengths can differ.
    g->materials.indices.assign(rng.chance(80) ? nm : rng.below(nm + 1), -1);
    g->materials.materials.resize(nm);
    for (DffMaterial& m : g->materials.materials)
        randomMaterial(rng, &m);

    if (rng.chance(50)) {
        DffMeshSplit& split = g->meshSplit;
        split.present = 1;
        split.meshes.resize(rng.below(4));
        for (uint32_t i = 0; i < split.meshes.size(); i++) {
            DffMesh& mesh = split.meshes[i];
            mesh.materialIndex = i;
            mesh.indices.resize(rng.below(7));
            for (uint32_t& index : mesh.indices)
                index = rng.below(uint32_t(nv) + 1);
            // totalIndices is kept as the sum over the meshes: lengths 3, 0 and 6 give 9. The +=
            // builds on the fresh record that makeGeometry returned.
            split.totalIndices += uint32_t(mesh.indices.size());
        }
    }
    if (rng.chance(50)) {
        DffSkin& skin = g->skin;
        skin.present = 1;
        skin.numBones = uint8_t(rng.below(4));
        skin.maxWeightsPerVertex = 4;
        skin.boneIndices.assign(4 * size_t(nv), 0);
        skin.weights.assign(4 * size_t(nv), 0.0f);
        for (int32_t v = 0; v < nv; v++) {
            // Gives the vertex 0 to 4 influences of 0.25 in its block of four, so 3 influences sum
            // to 0.75; unused places stay 0.
            uint32_t n = rng.below(5);
            for (uint32_t k = 0; k < n; k++) {
                skin.weights[4 * v + k] = 0.25f;
                skin.boneIndices[4 * v + k] = uint8_t(rng.below(skin.numBones + 1u));
            }
        }
        // Has to run before the weights are shortened below, since it is given nv as the vertex
        // count and the weights are sure to hold 4 * nv entries only until then.
        if (rng.chance(50))
            computeSkinUsedBones(&skin, uint32_t(nv), skin.numBones);
        skin.inverseBoneMatrices.resize(16 * size_t(skin.numBones));
        fillFloats(rng, skin.inverseBoneMatrices.data(), skin.inverseBoneMatrices.size());
        maybeShorten(rng, &skin.weights);
        maybeShorten(rng, &skin.inverseBoneMatrices);
        if (rng.chance(40)) {
            skin.numSplitMeshes = 1 + rng.below(3);
            skin.numSplitRuns = rng.below(3);
            // One byte per bone and two for each split mesh and run: 3 bones, 2 meshes and 1 run
            // take 3 + 2 * 3 = 9 bytes.
            skin.splitData.resize(skin.numBones + 2 * (skin.numSplitMeshes + skin.numSplitRuns));
            fillBytes(rng, skin.splitData.data(), skin.splitData.size());
        }
    }
    if (rng.chance(50)) {
        g->extraColours.present = 1;
        if (rng.chance(70) && nv > 0) {
            g->extraColours.colours.resize(4 * size_t(nv));
            fillBytes(rng, g->extraColours.colours.data(), g->extraColours.colours.size());
            maybeShorten(rng, &g->extraColours.colours);
        }
    }
    if (rng.chance(50)) {
        g->breakable = makeBreakable(rng.below(4), rng.below(3), rng.below(3));
        fillFloats(rng, g->breakable.vertices.data(), g->breakable.vertices.size());
        if (!g->breakable.textureNames.empty())
            std::memcpy(g->breakable.textureNames.data(), "glass", 6);
        maybeShorten(rng, &g->breakable.triangles);
    }
    if (rng.chance(50)) {
        g->effects2d.present = 1;
        g->effects2d.entries.resize(rng.below(3));
        for (Dff2dEffect& e : g->effects2d.entries) {
            if (rng.chance(70)) {
                e = makeLightEffect(rng.value(), rng.value(), rng.value(), 1, 2, 3, 150, 1, 1.3f, 1, 64);
            } else {
                e = Dff2dEffect{};
                e.type = 1 + rng.below(3);
                e.dataSize = rng.below(89);
                fillBytes(rng, e.data, e.dataSize);
            }
        }
    }
}

void randomClump(Rng& rng, DffClump* clump)
{
    // There is at least one frame, because each atomic picks its frame with below(numFrames);
    // geometries and atomics may both be 0.
    int32_t numFrames = 1 + int32_t(rng.below(6)), numGeometries = int32_t(rng.below(4));
    int32_t numAtomics = int32_t(rng.below(4));
    *clump = makeClump(numAtomics, numFrames, numGeometries);
    for (int32_t i = 0; i < numFrames; i++) {
        DffFrame& f = clump->frames[i];
        // Frames form a single chain: the root gets parent -1 and each later frame hangs from the
        // one before it, so a parent precedes its child.
        f.parent = i - 1;
        fillFloats(rng, f.position, 3);
        // Kinds 0 and 3 set no name, 1 sets an empty name and 2 a random one, which may also be
        // empty. This tells a missing name apart from an empty one.
        uint32_t nameKind = rng.below(4);
        if (nameKind == 1)
            setFrameName(&f.name, "");
        else if (nameKind == 2)
            setFrameName(&f.name, randomName(rng, 30).c_str());
        if (rng.chance(50)) {
            DffBoneHierarchy& h = f.boneHierarchy;
            h.present = 1;
            h.version = 0x100;
            h.nodeId = i;
            if (rng.chance(40)) {
                h.keyFrameSize = 36;
                h.nodes.resize(rng.below(5));
                for (int32_t k = 0; k < int32_t(h.nodes.size()); k++)
                    h.nodes[k] = DffBoneNode{k, k, int32_t(rng.below(4))};
            }
        }
    }
    for (DffGeometry& g : clump->geometries)
        randomGeometry(rng, &g);
    for (int32_t i = 0; i < numAtomics; i++) {
        DffAtomic& a = clump->atomics[i];
        a.frameIndex = int32_t(rng.below(uint32_t(numFrames)));
        a.geometryIndex = i;
        a.flags = 5;
        a.hasMaterialEffects = rng.chance(50);
        a.materialEffects = rng.below(2);
        a.renderRights[0] = DffRenderRights{rng.chance(50), 0x116, 1};
        a.renderRights[1] = DffRenderRights{rng.chance(50), 0x133, 2};
        a.hasPipeline = rng.chance(50);
        a.pipelineId = 0x53F2009A;
        if (rng.chance(20)) {
            a.geometry.reset(new DffGeometry);
            randomGeometry(rng, a.geometry.get());
        }
    }
}

// Checks a mixed payload: optional words followed by texture chunks must tile [begin, end) exactly.
void expectTexturesTile(const RwDocument& doc, size_t begin, size_t end, size_t expectedTextures)
{
    std::vector<RwChunk> chunks;
    std::string error;
    ASSERT_TRUE(parseRwChunksAt(doc, begin, end, &chunks, &error)) << error;
    ASSERT_EQ(chunks.size(), expectedTextures);
    for (const RwChunk& c : chunks)
        EXPECT_EQ(c.type, 0x6u);
}

// Walks the payload of a material-effects chunk slot by slot.
size_t checkEffectSlot(const RwDocument& doc, size_t p)
{
    // Returns the offset just past the slot, where the next slot or the end of the chunk must be.
    // Without textures, type 1 takes 4 + 4 + 4 + 4 = 16 bytes, type 2 or 4 takes 4 + 8 + 4 = 16,
    // and another type just 4.
    uint32_t type = doc.u32(p);
    p += 4;
    auto texture = [&](size_t at) {
        std::vector<RwChunk> one;
        std::string error;
        // The texture chunk's own header says how far it reaches.
        uint32_t size = doc.u32(at + 4);
        // EXPECT is used because the lambda returns a value and ASSERT needs a void function. A
        // size field of 64 makes the chunk 12 + 64 = 76 bytes long with its header.
        EXPECT_TRUE(parseRwChunksAt(doc, at, at + 12 + size, &one, &error)) << error;
        EXPECT_EQ(doc.u32(at), 0x6u);
        return at + 12 + size;
    };
    if (type == 1) {
        p += 4;
        if (doc.i32(p))
            p = texture(p + 4);
        else
            p += 4;
        if (doc.i32(p))
            p = texture(p + 4);
        else
            p += 4;
    } else if (type == 2 || type == 4) {
        p += 8;
        if (doc.i32(p))
            p = texture(p + 4);
        else
            p += 4;
    }
    return p;
}

void checkMaterialExtensions(const RwDocument& doc, const RwChunk& material, const DffMaterial& m)
{
    const RwChunk* ext = material.find(0x3);
    ASSERT_NE(ext, nullptr);
    // The flags word decides what follows: bit 1 brings the normal texture, and 0x10 adds a
    // coefficient and a second texture, but only together with bit 1. With flags 0 or 0x10 the
    // payload is the flags word alone.
    if (const RwChunk* nm = ext->find(0x133)) {
        uint32_t flags = doc.u32(nm->payload);
        size_t p = nm->payload + 4;
        if (flags & 1) {
            uint32_t size = doc.u32(p + 4);
            expectTexturesTile(doc, p, p + 12 + size, 1);
            p += 12 + size;
            if (flags & 0x10) {
                p += 4; // coefficient
                expectTexturesTile(doc, p, nm->end(), 1);
                p = nm->end();
            }
        }
        EXPECT_EQ(p, nm->end());
    }
    if (const RwChunk* fx = ext->find(0x120)) {
        // Skips the effectType word; the second slot starts where the first one ended, so a slot
        // of wrong length shows up in the final comparison.
        size_t p = checkEffectSlot(doc, fx->payload + 4);
        p = checkEffectSlot(doc, p);
        EXPECT_EQ(p, fx->end());
    }
    // Takes the fixed 64 bytes and the optional texture off the material's total, which must leave
    // exactly the extension payload. This also covers chunks without a check of their own here,
    // such as the animation names.
    EXPECT_EQ(ext->size, materialSize(&m) - 64 - (m.isTextured ? textureSize(&m.texture) : 0));
}

// Writes with a writer into memory and checks the count against the size function; returns the parsed tree.
template <class Write>
void writeChecked(Write write, uint32_t expectedSize, RwDocument* doc)
{
    // The size is compared before parsing, and chunks[0] is read only once the count is known to
    // be 1. A failed ASSERT just returns to the caller, so doc may then hold no chunks.
    MemoryCapture out;
    ASSERT_TRUE(write(out.get()));
    ASSERT_EQ(out.size(), expectedSize);
    ASSERT_TRUE(parseRwDocument(out.bytes().data(), out.size(), doc)) << doc->error << "\n"
                                                                      << dumpRwTree(*doc);
    ASSERT_EQ(doc->chunks.size(), 1u);
    ASSERT_EQ(doc->chunks[0].total(), expectedSize);
}

void checkGeometry(const DffGeometry* g)
{
    RwDocument doc;
    writeChecked([&](BinStream* s) { return writeGeometry(s, g); }, geometrySize(g), &doc);
    // HasFatalFailure covers the whole current test, so an earlier fatal failure also ends this
    // function here, before chunks[0] is read.
    if (::testing::Test::HasFatalFailure())
        return;
    const RwChunk& geo = doc.chunks[0];
    ASSERT_EQ(geo.children.size(), 3u);
    // size counts the payload alone, while total() adds the header; geometryStructSize is a
    // payload size, whereas materialListSize and materialSize include the header.
    EXPECT_EQ(geo.children[0].size, geometryStructSize(g));
    EXPECT_EQ(geo.children[1].total(), materialListSize(&g->materials));
    const RwChunk& list = geo.children[1];
    ASSERT_EQ(list.count(0x7), g->materials.materials.size());
    for (size_t i = 0; i < g->materials.materials.size(); i++) {
        const DffMaterial& m = g->materials.materials[i];
        const RwChunk* chunk = list.find(0x7, i);
        EXPECT_EQ(chunk->total(), materialSize(&m));
        checkMaterialExtensions(doc, *chunk, m);
        RwDocument one;
        writeChecked([&](BinStream* s) { return writeMaterial(s, &m); }, materialSize(&m), &one);
    }
    uint32_t nv = countOf(g->numVertices);
    const RwChunk& ext = geo.children[2];
    struct Expected {
        uint32_t type;
        uint32_t total;
    };
    // The order of this table is the order in which the extension chunks must appear. A total of 0
    // means the part writes no chunk, so child stays put: with just the skin and breakable parts,
    // children 0 and 1 are types 0x116 and 0x253F2FD.
    const Expected parts[] = {{0x50E, meshSplitSize(&g->meshSplit)},
                              {0x116, skinSize(&g->skin, nv)},
                              {0x253F2F9, extraColoursSize(&g->extraColours, nv)},
                              {0x253F2FD, breakableSize(&g->breakable)},
                              {0x253F2F8, effects2dSize(&g->effects2d)}};
    size_t child = 0;
    for (const Expected& e : parts) {
        if (e.total == 0)
            continue;
        ASSERT_LT(child, ext.children.size());
        EXPECT_EQ(ext.children[child].type, e.type);
        EXPECT_EQ(ext.children[child].total(), e.total);
        child++;
    }
    EXPECT_EQ(child, ext.children.size());
}

} // namespace

TEST(RwProperty, TextureDictionariesWriteWhatTheySize)
{
    for (uint32_t seed = 1; seed <= 150; seed++) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        TxdDictionary dict;
        dict.textures.resize(rng.below(5));
        for (TxdTexture& t : dict.textures)
            randomNativeTexture(rng, &t);
        for (size_t i = 0; i < dict.textures.size(); i++) {
            RwDocument one;
            writeChecked([&](BinStream* s) { return writeNativeTexture(s, &dict.textures[i]); },
                         nativeTextureSize(&dict.textures[i]), &one);
            const RwChunk* st = one.chunks.empty() ? nullptr : one.chunks[0].find(0x1);
            ASSERT_NE(st, nullptr);
            EXPECT_EQ(one.u8(st->payload + 85), dict.textures[i].numLevels);
        }
        RwDocument doc;
        writeChecked([&](BinStream* s) { return writeTextureDictionary(s, &dict); }, textureDictionarySize(&dict),
                     &doc);
        if (!HasFatalFailure()) {
            EXPECT_EQ(doc.chunks[0].count(0x15), dict.textures.size());
        }
    }
}

TEST(RwProperty, ClumpsWriteWhatTheySize)
{
    for (uint32_t seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE(seed);
        // The multiplier gives this test seeds 7919, 15838 and so on, apart from the 1 to 150 used
        // for dictionaries. To rebuild a record, multiply the traced seed first.
        Rng rng(seed * 7919u);
        DffClump clump;
        randomClump(rng, &clump);
        RwDocument doc;
        writeChecked([&](BinStream* s) { return writeClump(s, &clump); }, clumpSize(&clump), &doc);
        if (!HasFatalFailure()) {
            const RwChunk& root = doc.chunks[0];
            EXPECT_EQ(root.find(0xE)->total(), frameListSize(clump.frames));
            EXPECT_EQ(root.find(0x1A)->total(), geometryListSize(clump.geometries));
            EXPECT_EQ(root.find(0x1A)->count(0xF), clump.geometries.size());
            ASSERT_EQ(root.count(0x14), clump.atomics.size());
            for (size_t i = 0; i < clump.atomics.size(); i++)
                EXPECT_EQ(root.find(0x14, i)->total(), atomicSize(&clump.atomics[i]));
            const RwChunk* frames = root.find(0xE);
            for (size_t i = 0; i < clump.frames.size(); i++) {
                const DffFrame& f = clump.frames[i];
                // Extension i belongs to frame i, so each frame must have one even when it holds
                // nothing.
                const RwChunk* ext = frames->find(0x3, i);
                ASSERT_NE(ext, nullptr);
                EXPECT_EQ(ext->count(0x11E), size_t(f.boneHierarchy.present != 0));
                EXPECT_EQ(ext->count(0x253F2FE), size_t(f.name.present != 0));
            }
        }
        for (const DffGeometry& g : clump.geometries)
            checkGeometry(&g);
        for (const DffAtomic& atomic : clump.atomics) {
            RwDocument one;
            writeChecked([&](BinStream* s) { return writeAtomic(s, &atomic); }, atomicSize(&atomic), &one);
            if (atomic.geometry)
                checkGeometry(atomic.geometry.get());
        }
    }
}
