/*
 * Turns plain descriptions of drawables, drawable dictionaries and fragments into linked records
 * inside an RscBuilder. The add functions allocate a record, fill fields at fixed byte offsets and
 * point it at the child records they build; the write...File functions run one of them on a fresh
 * builder and save the result. Records go to the system block, vertex and index bytes to the
 * graphics block. Counts and null flags in a description override what would be derived from its
 * data, so a stored record can disagree with what it points at. packGeometry comes before all
 * this: it interleaves separate vertex arrays into the bytes that writeGeometry later stores.
 */
#include "tests/builder/drawable_builder.h"

#include "common/namehash.h"
#include "tests/builder/test_support.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using Loc = RscBuilder::Loc;
constexpr RscBuilder::Block kSys = RscBuilder::System;
constexpr RscBuilder::Block kGfx = RscBuilder::Graphics;

Loc addU16Array(RscBuilder& b, RscBuilder::Block block, const std::vector<uint16_t>& v)
{
    return b.addU16s(block, v);
}

// Texture records of one drawable, shared by name so parameters naming one texture point at one record.
struct TextureCache {
    std::map<std::pair<std::string, bool>, Loc> byName;
    Loc get(RscBuilder& b, const std::string& name, bool nullName)
    {
        // The null-name flag is part of the key because it changes the record: two parameters with
        // equal text but different flags must not share one.
        auto key = std::make_pair(name, nullName);
        auto it = byName.find(key);
        if (it != byName.end())
            return it->second;
        TextureDesc t;
        t.name = name;
        t.nullName = nullName;
        t.nullPixels = true; // only the name of a parameter's texture is used
        Loc at = addTexture(b, t);
        byName.emplace(key, at);
        return at;
    }
};

// A parameter block is an array of 16-byte parameter records followed, at offset blockSize, by one
// 4-byte name hash per parameter. With 3 parameters and no override, blockSize is 48 and the
// hashes lie at 48, 52 and 56. blockOut is set only when a block is allocated.
void writeShader(RscBuilder& b, Loc rec, const ShaderDesc& s, TextureCache& textures, Loc* blockOut)
{
    uint32_t count = uint32_t(s.params.size());
    uint32_t blockSize = s.blockSize >= 0 ? uint32_t(s.blockSize) : 16 * count;
    b.putU32(rec, 0x08, s.nameHash);
    // The count takes one byte, so 255 parameters is the most a record can state.
    b.putU8(rec, 0x10, uint8_t(count));
    b.putU16(rec, 0x14, uint16_t(blockSize));
    b.putU32(rec, 0x18, s.fileNameHash);
    // The count and size are already written here, so a shader can announce parameters and still
    // have no block.
    if (s.nullParameterBlock || count == 0)
        return;
    // An overridden blockSize may be smaller than the records. With 3 parameters and blockSize 16
    // the hashes end at 28 but the records need 48, so the larger figure is allocated and the two
    // areas overlap.
    uint32_t total = std::max(blockSize + 4 * count, 16 * count);
    Loc block = b.alloc(kSys, total);
    *blockOut = block;
    b.putPointer(rec, 0x00, block);
    for (uint32_t i = 0; i < count; ++i) {
        const ShaderParamDesc& p = s.params[i];
        Loc param = block + 16 * i;
        b.putU8(param, 0x00, p.kind);
        b.putU8(param, 0x01, p.subIndex);
        b.putU32(block, blockSize + 4 * i, p.nameHash);
        if (p.nullData)
            continue;
        // Kind 0 points at a texture record; any other kind points at the parameter's floats.
        if (p.kind == 0)
            b.putPointer(param, 0x08, textures.get(b, p.texture, p.nullTextureName));
        else
            b.putPointer(param, 0x08, b.addF32s(kSys, p.vector));
    }
}

Loc writeSkeleton(RscBuilder& b, const SkeletonDesc& k, Loc* bonesOut)
{
    Loc rec = b.alloc(kSys, 0x60);
    uint32_t n = uint32_t(k.bones.size());
    // An explicit boneCount changes only this field. With 3 bones and boneCount 10 the record says
    // 10 while the arrays below still hold 3 entries.
    b.putU16(rec, 0x5E, uint16_t(k.boneCount >= 0 ? k.boneCount : int32_t(n)));
    if (n == 0)
        return rec;
    if (!k.nullBones) {
        Loc bones = b.alloc(kSys, n * 80);
        *bonesOut = bones;
        b.putPointer(rec, 0x20, bones);
        for (uint32_t i = 0; i < n; ++i) {
            const BoneDesc& bone = k.bones[i];
            Loc at = bones + 80 * i;
            // The parent is stored twice, here as a signed number and again in the parent array
            // below, where -1 becomes 65535. Both come from the same field, so they agree.
            b.put<int16_t>(at, 0x32, bone.parent);
            b.putU16(at, 0x44, bone.boneId);
            if (!bone.nullName)
                b.putPointer(at, 0x38, b.addString(kSys, bone.name));
        }
    }
    // This one flag leaves out three arrays together: inverse bind matrices, local matrices and
    // parent indices. They run in bone order, with 16 floats per bone in each matrix array.
    if (!k.nullMatrices) {
        std::vector<float> inverse, local;
        std::vector<uint16_t> parents;
        for (const BoneDesc& bone : k.bones) {
            inverse.insert(inverse.end(), bone.inverseBind.m, bone.inverseBind.m + 16);
            local.insert(local.end(), bone.local.m, bone.local.m + 16);
            parents.push_back(uint16_t(bone.parent));
        }
        b.putPointer(rec, 0x28, b.addF32s(kSys, inverse));
        b.putPointer(rec, 0x30, b.addF32s(kSys, local));
        b.putPointer(rec, 0x38, addU16Array(b, kSys, parents));
    }
    return rec;
}

void writeGeometry(RscBuilder& b, Loc rec, const GeometryDesc& g, Loc* vbOut, Loc* ibOut)
{
    // An explicit count wins; otherwise it is the byte size divided by the stride, for example 96
    // bytes at stride 32 give 3. The stride test keeps a stride of 0 from dividing by zero.
    uint32_t vertexCount = g.vertexCount >= 0 ? uint32_t(g.vertexCount)
                           : g.stride         ? uint32_t(g.vertexBytes.size() / g.stride)
                                              : 0u;
    uint64_t indexCount = g.indexCount >= 0 ? uint64_t(g.indexCount) : g.indices.size();
    b.putU32(rec, 0x58, uint32_t(indexCount));
    // Only 16 bits are kept here, so a count of 65536 would be stored as 0, while the index count
    // above has 32 bits. The vertex buffer's own count is a separate value that is not derived
    // from this one.
    b.putU16(rec, 0x60, uint16_t(vertexCount));
    // The buffer record, its vertex data and its declaration can be left out separately. A missing
    // buffer record takes the other two with it, since both hang on it.
    if (!g.nullVertexBuffer) {
        Loc vb = b.alloc(kSys, 0x40);
        *vbOut = vb;
        b.putPointer(rec, 0x18, vb);
        b.putU32(vb, 0x18, g.bufferVertexCount);
        if (!g.nullVertexData && !g.vertexBytes.empty())
            b.putPointer(vb, 0x20, b.addBytes(kGfx, g.vertexBytes.data(), g.vertexBytes.size()));
        if (!g.nullDeclaration) {
            Loc decl = b.alloc(kSys, 16);
            b.putU32(decl, 0x00, g.componentMask);
            b.putU8(decl, 0x04, g.stride);
            b.putU8(decl, 0x06, g.layoutOrder);
            b.put<uint64_t>(decl, 0x08, g.componentTypes);
            b.putPointer(vb, 0x30, decl);
        }
    }
    if (!g.nullIndexBuffer) {
        Loc ib = b.alloc(kSys, 0x20);
        *ibOut = ib;
        b.putPointer(rec, 0x38, ib);
        // With no indices the index buffer record still exists, but its data pointer is never
        // written.
        if (!g.indices.empty())
            b.putPointer(ib, 0x10, addU16Array(b, kGfx, g.indices));
    }
    if (!g.boneMap.empty())
        b.putPointer(rec, 0x68, addU16Array(b, kSys, g.boneMap));
}

Loc writeModel(RscBuilder& b, const ModelDesc& m, DrawableLocs* locs)
{
    Loc rec = b.alloc(kSys, 0x30);
    std::vector<Loc> geometries, vbs, ibs;
    for (size_t i = 0; i < m.geometries.size(); ++i) {
        // nullGeometrySlots may be shorter than the geometry list; slots past its end count as
        // present. A null slot still adds a default Loc to all three lists, so that position i
        // means the same geometry in each.
        bool null = i < m.nullGeometrySlots.size() && m.nullGeometrySlots[i];
        Loc g, vb, ib;
        if (!null) {
            g = b.alloc(kSys, 0x80);
            writeGeometry(b, g, m.geometries[i], &vb, &ib);
        }
        geometries.push_back(g);
        vbs.push_back(vb);
        ibs.push_back(ib);
    }
    b.putPointerList(rec, 0x08, geometries);
    b.putU16(rec, 0x12, uint16_t(m.geometryCount >= 0 ? m.geometryCount : int32_t(geometries.size())));
    if (!m.nullShaderMapping && !m.geometries.empty()) {
        // The mapping is as long as the geometry list: missing entries become shader 0 and surplus
        // ones are dropped. Three geometries with the mapping {5} store {5, 0, 0}.
        std::vector<uint16_t> mapping(m.geometries.size(), 0);
        for (size_t i = 0; i < mapping.size() && i < m.shaderMapping.size(); ++i)
            mapping[i] = m.shaderMapping[i];
        b.putPointer(rec, 0x20, addU16Array(b, kSys, mapping));
    }
    b.putU8(rec, 0x29, m.hasSkin ? 1 : 0);
    b.putU8(rec, 0x2B, m.boneIndex);
    // One inner list is appended per model, null slots included, so locs->geometries[m][i] is
    // geometry i of model m.
    if (locs) {
        locs->geometries.push_back(geometries);
        locs->vertexBuffers.push_back(vbs);
        locs->indexBuffers.push_back(ibs);
    }
    return rec;
}

// Shared by drawables, which keep the list at 0xB0, and fragments, which keep it at 0x110. With no
// lights the list field is left as allocated.
void writeLights(RscBuilder& b, Loc rec, uint32_t off, const std::vector<LightDesc>& lights)
{
    if (lights.empty())
        return;
    Loc items = b.alloc(kSys, lights.size() * 0xA8);
    for (size_t i = 0; i < lights.size(); ++i) {
        const LightDesc& l = lights[i];
        // Lights lie back to back, 0xA8 bytes apart, so light 2 starts at 0x150.
        Loc at = items + uint32_t(0xA8 * i);
        b.putFloats(at, 0x08, {l.position[0], l.position[1], l.position[2]});
        b.putBytes(at, 0x18, l.colour, 3);
        b.put<int16_t>(at, 0x24, l.boneId);
        b.putF32(at, 0x5C, l.coronaSize);
    }
    b.putList(rec, off, items, uint16_t(lights.size()), uint16_t(lights.size()));
}

// Sizes of the packed components (type codes chosen by packGeometry).
struct PackedComponent {
    // The component number is both its bit in componentMask and its 4-bit slot in componentTypes,
    // which is why a type code must stay below 16.
    uint32_t n;
    uint32_t type;
    uint32_t size;
};

} // namespace

ShaderParamDesc textureParam(const char* sampler, const std::string& texture, uint8_t subIndex)
{
    ShaderParamDesc p;
    p.nameHash = NameHash(sampler);
    p.kind = 0;
    p.subIndex = subIndex;
    p.texture = texture;
    return p;
}

ShaderParamDesc vectorParam(const char* name, float x, float y, float z, float w)
{
    ShaderParamDesc p;
    p.nameHash = NameHash(name);
    p.kind = 1;
    p.vector = {x, y, z, w};
    return p;
}

ShaderDesc makeShader(const char* name, std::vector<ShaderParamDesc> params, uint32_t fileNameHash)
{
    ShaderDesc s;
    s.nameHash = NameHash(name);
    s.fileNameHash = fileNameHash;
    s.params = std::move(params);
    return s;
}

// The vertex count comes from the positions, or from the normals when there are no positions. Any
// other array that is not empty must cover that many vertices: 4 values each for weights, blend
// indices and colours, 2 for a UV set. Lengths are not checked. Positions, normals and one UV set
// give stride 12 + 12 + 8 = 32, mask 0x49 (bits 0, 3 and 6) and types 0x5006006.
GeometryDesc packGeometry(const VertexArrays& v, const std::vector<uint16_t>& indices, uint8_t layoutOrder)
{
    size_t count = v.positions.size() / 3;
    if (!count && !v.normals.empty())
        count = v.normals.size() / 3;
    // Component number, type code, bytes.
    std::vector<PackedComponent> present;
    auto add = [&](uint32_t n, uint32_t type, uint32_t size, bool has) {
        if (has)
            present.push_back({n, type, size});
    };
    add(0, 6, 12, !v.positions.empty());
    add(1, 8, 4, !v.weights.empty());
    add(2, 8, 4, !v.blendIndices.empty());
    add(3, 6, 12, !v.normals.empty());
    add(4, 9, 4, !v.colours.empty());
    // An empty UV set is skipped without renumbering the later ones: sets 0 and 2 become
    // components 6 and 8.
    for (uint32_t s = 0; s < v.uvs.size() && s < 8; ++s)
        add(6 + s, 5, 8, !v.uvs[s].empty());
    // Both orders list the same 13 components; component 5 is in neither and is never added above.
    // For a skinned vertex with normals only, the standard order puts weights at 12, blend indices
    // at 16 and normals at 20; the alternative puts normals at 12, weights at 24 and blend indices
    // at 28.
    static const uint32_t kStandard[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    static const uint32_t kAlternative[] = {0, 3, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2, 4};
    const uint32_t* order = layoutOrder ? kAlternative : kStandard;

    GeometryDesc g;
    g.layoutOrder = layoutOrder;
    std::vector<std::pair<uint32_t, uint32_t>> placed; // component, offset
    uint32_t stride = 0;
    // The outer loop follows the layout order, so offsets depend on that and not on the order of
    // the add calls above.
    for (uint32_t k = 0; k < 13; ++k)
        for (const PackedComponent& c : present)
            if (c.n == order[k]) {
                placed.push_back({c.n, stride});
                stride += c.size;
                g.componentMask |= 1u << c.n;
                g.componentTypes |= uint64_t(c.type) << (4 * c.n);
            }
    // With every component present the stride is 100, which fits the byte.
    g.stride = uint8_t(stride);
    g.vertexBytes.assign(count * stride, 0);
    for (size_t j = 0; j < count; ++j) {
        uint8_t* vertex = g.vertexBytes.data() + j * stride;
        for (const auto& pc : placed) {
            uint8_t* at = vertex + pc.second;
            switch (pc.first) {
            case 0: storeLeF32s(at, &v.positions[3 * j], 3); break;
            case 1: std::memcpy(at, &v.weights[4 * j], 4); break;
            case 2: std::memcpy(at, &v.blendIndices[4 * j], 4); break;
            case 3: storeLeF32s(at, &v.normals[3 * j], 3); break;
            case 4: std::memcpy(at, &v.colours[4 * j], 4); break;
            // What remains are UV sets, whose index is the component number minus 6.
            default: storeLeF32s(at, &v.uvs[pc.first - 6][2 * j], 2); break;
            }
        }
    }
    g.indices = indices;
    return g;
}

GeometryDesc triangleGeometry()
{
    VertexArrays v;
    v.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.uvs = {{0, 0, 1, 0, 0, 1}};
    return packGeometry(v, {0, 1, 2});
}

// w and h count vertices, not cells. A 3 x 2 grid has two cells and yields 0 1 3 1 4 3, then 1 2 4
// 2 5 4. Comparing x + 1 and y + 1 keeps a zero dimension from wrapping around, so it gives an
// empty list. Indices have 16 bits, so the grid may hold at most 65536 vertices.
std::vector<uint16_t> gridIndices(uint32_t w, uint32_t h)
{
    std::vector<uint16_t> indices;
    for (uint32_t y = 0; y + 1 < h; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x) {
            uint16_t a = uint16_t(y * w + x), b = uint16_t(a + 1), c = uint16_t(a + w), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    return indices;
}

GeometryDesc quadGeometry(float z)
{
    VertexArrays v;
    v.positions = {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z};
    v.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.uvs = {{0, 0, 1, 0, 1, 1, 0, 1}};
    // The two triangles share the diagonal from vertex 0 to vertex 2.
    return packGeometry(v, {0, 1, 2, 0, 2, 3});
}

ModelDesc singleGeometryModel(const GeometryDesc& g, uint16_t shader)
{
    ModelDesc m;
    m.geometries.push_back(g);
    m.shaderMapping.push_back(shader);
    return m;
}

RscBuilder::Loc addDrawable(RscBuilder& b, const DrawableDesc& d, bool withLights, DrawableLocs* locs)
{
    DrawableLocs local;
    // Pass a fresh DrawableLocs: shaders, parameter blocks and per-model lists are appended to it,
    // while the model list is replaced.
    DrawableLocs& L = locs ? *locs : local;
    // The light list at 0xB0 lies beyond the shorter record, so it may be written only when
    // withLights is set. A fragment's drawables use the short form.
    Loc rec = b.alloc(kSys, withLights ? 0xC0 : 0xA8);
    L.drawable = rec;
    b.putFloats(rec, 0x30, {d.boundsMin[0], d.boundsMin[1], d.boundsMin[2]});
    b.putFloats(rec, 0x40, {d.boundsMax[0], d.boundsMax[1], d.boundsMax[2]});

    if (d.hasShaderGroup) {
        Loc group = b.alloc(kSys, 0x20);
        L.shaderGroup = group;
        b.putPointer(rec, 0x10, group);
        // The cache lasts for this one call, so texture records are shared between the shaders of
        // a drawable but not between drawables.
        TextureCache textures;
        std::vector<Loc> shaders;
        for (const ShaderDesc& s : d.shaders) {
            Loc at, block;
            if (!s.nullSlot) {
                at = b.alloc(kSys, 0x20);
                writeShader(b, at, s, textures, &block);
            }
            // A null shader slot still adds a default Loc to these lists, which keeps their
            // positions in step with d.shaders.
            shaders.push_back(at);
            L.shaders.push_back(at);
            L.parameterBlocks.push_back(block);
        }
        b.putPointerList(group, 0x10, shaders);
        if (!d.embeddedTextures.empty())
            b.putPointer(group, 0x08, addTextureDictionary(b, d.embeddedTextures));
    }

    if (d.hasSkeleton) {
        L.skeleton = writeSkeleton(b, d.skeleton, &L.bones);
        b.putPointer(rec, 0x18, L.skeleton);
    }

    std::vector<Loc> models;
    for (const ModelDesc& m : d.models)
        models.push_back(writeModel(b, m, &L));
    L.models = models;

    bool anyLod = false;
    for (const LodDesc& lod : d.lods)
        anyLod = anyLod || lod.present;
    for (uint32_t level = 0; level < 4; ++level) {
        LodDesc lod = d.lods[level];
        // Level 0 receives every model only when no level is marked present. Marking just level 2,
        // for example, leaves level 0 without a list.
        if (!anyLod && level == 0 && !models.empty()) {
            lod.present = true;
            for (size_t i = 0; i < models.size(); ++i)
                lod.models.push_back(int32_t(i));
        }
        if (!lod.present)
            continue;
        std::vector<Loc> entries;
        // Entries are positions in d.models. A repeated index points at the same model record
        // again, and a negative or too large one becomes a default Loc.
        for (int32_t index : lod.models)
            entries.push_back(index >= 0 && size_t(index) < models.size() ? models[size_t(index)] : Loc());
        Loc header = b.alloc(kSys, 16);
        b.putPointerList(header, 0, entries);
        // The four level pointers sit at 0x50, 0x58, 0x60 and 0x68.
        b.putPointer(rec, 0x50 + 8 * level, header);
        L.lodLists[level] = header;
    }
    // This second list names every model once, whatever the levels above refer to.
    if (!models.empty()) {
        Loc all = b.alloc(kSys, 16);
        b.putPointerList(all, 0, models);
        b.putPointer(rec, 0xA0, all);
    }
    if (withLights)
        writeLights(b, rec, 0xB0, d.lights);
    return rec;
}

bool writeDrawableFile(const std::string& path, const DrawableDesc& d)
{
    RscBuilder b;
    addDrawable(b, d, true);
    return b.writeFile(path);
}

RscBuilder::Loc addDrawableDictionary(RscBuilder& b, const std::vector<uint32_t>& hashes,
                                      const std::vector<DrawableDesc>& drawables, int32_t hashCount)
{
    Loc rec = b.alloc(kSys, 0x40);
    std::vector<Loc> recs;
    for (const DrawableDesc& d : drawables)
        recs.push_back(addDrawable(b, d, true));
    b.putPointerList(rec, 0x30, recs);
    std::vector<uint32_t> stored = hashes;
    // Without an explicit count the hashes are fitted to the drawables: missing ones become 0 and
    // extra ones are dropped.
    stored.resize(hashCount >= 0 ? size_t(hashCount) : drawables.size(), 0);
    if (hashCount < 0) {
        if (!stored.empty())
            b.putList(rec, 0x20, b.addU32s(kSys, stored), uint16_t(stored.size()),
                      uint16_t(stored.size()));
        return rec;
    }
    // Place the short hash array at the very end of the padded system block, so reading further leaves it.
    size_t bytes = stored.size() * 4;
    std::vector<uint8_t>& sys = b.blockData(kSys);
    size_t used = (sys.size() + 3) / 4 * 4;
    // Works out the full block size from the flags chosen for a byte count: 8192 shifted left by
    // the low four bits, times the 7-bit number at bit 17. Shift 0 and number 3 give 24576.
    auto padded = [](size_t size) {
        uint32_t f = RscBuilder::flagsForSize(uint32_t(size));
        return size_t((uint64_t(8192) << (f & 15u)) * ((f >> 17) & 0x7Fu));
    };
    size_t end = padded(used + bytes);
    // In a block of 24576 bytes, two hashes take 8, so the block is filled with zeros to 24568 and
    // the hashes end exactly at its edge. That offset is a multiple of 4, so the alignment adds
    // nothing. All drawables must be in place before this, and nothing may be allocated in the
    // system block afterwards, or the hashes would no longer come last.
    sys.resize(end - bytes, 0);
    Loc h = b.addBytes(kSys, stored.data(), bytes, 4);
    b.putList(rec, 0x20, h, uint16_t(stored.size()), uint16_t(stored.size()));
    return rec;
}

bool writeDrawableDictionaryFile(const std::string& path, const std::vector<uint32_t>& hashes,
                                 const std::vector<DrawableDesc>& drawables)
{
    RscBuilder b;
    addDrawableDictionary(b, hashes, drawables);
    return b.writeFile(path);
}

RscBuilder::Loc addFragment(RscBuilder& b, const FragmentDesc& fr, DrawableLocs* mainLocs)
{
    Loc rec = b.alloc(kSys, 0x120);
    if (fr.hasDrawable)
        b.putPointer(rec, 0x30, addDrawable(b, fr.drawable, false, mainLocs));
    if (fr.hasPhysicsLodGroup) {
        Loc group = b.alloc(kSys, 0x20);
        b.putPointer(rec, 0xF0, group);
        if (!fr.nullFirstLod) {
            Loc lod = b.alloc(kSys, 0x120);
            b.putPointer(group, 0x10, lod);
            // The two lists grow together, one entry per child slot, so shareDrawableOf counts
            // null slots too.
            std::vector<Loc> children, drawables;
            for (const FragmentChildDesc& c : fr.children) {
                Loc child, drawable;
                if (!c.nullSlot) {
                    child = b.alloc(kSys, 0xB0);
                    b.put<int16_t>(child, 0x12, c.boneId);
                    // Only an earlier child can be shared, because its drawable must already
                    // exist. Child 3 with shareDrawableOf 0 points at child 0's record; an index
                    // naming itself or a later child falls through to the child's own drawable.
                    if (c.shareDrawableOf >= 0 && size_t(c.shareDrawableOf) < drawables.size())
                        drawable = drawables[size_t(c.shareDrawableOf)];
                    else if (c.hasDrawable)
                        drawable = addDrawable(b, c.drawable, false);
                    b.putPointer(child, 0xA0, drawable);
                }
                children.push_back(child);
                drawables.push_back(drawable);
            }
            if (!children.empty())
                b.putPointer(lod, 0xD0, b.addPointerArray(kSys, children));
            // The count takes one byte, which limits a fragment to 255 children.
            b.putU8(lod, 0x11E, uint8_t(children.size()));
        }
    }
    writeLights(b, rec, 0x110, fr.lights);
    return rec;
}

bool writeFragmentFile(const std::string& path, const FragmentDesc& fr)
{
    RscBuilder b;
    addFragment(b, fr);
    return b.writeFile(path);
}

// Goes through a real file: the builder's content is written to a new temporary directory and read
// back with loadResource. The directory stays until the destructor removes it.
LoadedResource::LoadedResource(const RscBuilder& b)
{
    dir = makeTempDir("rsc");
    std::string path = dir + "/resource.rsc";
    b.writeFile(path);
    file = loadResource(path.c_str());
}

LoadedResource::~LoadedResource()
{
    removeTree(dir);
}
