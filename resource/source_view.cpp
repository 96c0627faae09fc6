/*
 * Turns the raw records of a loaded resource into checked Src views of drawables, dictionaries and
 * fragments. Each public read starts one element budget and one set of shared checks, then
 * descends from the drawable through shader group, skeleton, level lists, models and geometries,
 * and last the lights. Ranges are checked before arrays are sized or addresses kept, and the first
 * failure returns false up the chain with a reason, leaving the output partly filled. Vertex,
 * index, matrix and name pointers in the views point into the RscFile's buffer, so that file must
 * outlive them.
 */
#include "resource/source_view.h"

#include "common/namehash.h"
#include "resource/fragment_records.h"
#include "resource/texture_records.h"

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace {

// Returns false in every case, so a caller can refuse and give its reason in one return statement.
// A null whyNot drops the reason.
bool fail(std::string* whyNot, const char* reason)
{
    if (whyNot)
        *whyNot = reason;
    return false;
}

// Bound on the elements (shaders, parameters, bones, geometries, lights, list entries) one read may create. Records
// reached through many slots count each time they are reached (a shared drawable spends again what its first read
// spent), so a damaged file sharing records heavily cannot expand a small file into gigabytes of views; real files
// stay far below it.
constexpr uint64_t kElementBudget = uint64_t(1) << 22;

// Checks of records that several slots may reach, made once per file: a geometry record already read, and the
// index and blend-index scans of buffers shared by several geometries.
struct SharedChecks {
    // Geometries read, by their record.
    std::unordered_map<uint64_t, SrcGeometry> geometries;
    // Largest index, by the index data's position and the count scanned.
    std::map<std::pair<uint64_t, uint32_t>, uint32_t> largestIndex;
    // Largest blend-index byte, by the vertex data's position, vertex count, stride and component offset.
    std::map<std::tuple<uint64_t, uint32_t, uint32_t, uint32_t>, int32_t> largestBlendIndex;
};

// One Budget is passed by reference through all nested reads of a file, so the limit applies to
// their sum and not to each list.
struct Budget {
    uint64_t left = kElementBudget;
    std::vector<uint64_t>* spent = nullptr; // when set, every successful spend is appended
    SharedChecks* shared = nullptr;         // when set, checks already made for the file are not made again
};

// Callers spend before they resize a vector, which bounds the memory a forged count can claim. A
// refused spend deducts nothing: with 5 left, asking for 6 fails and leaves 5, while asking for 5
// succeeds.
bool spend(Budget& budget, uint64_t n, std::string* whyNot)
{
    if (n > budget.left)
        return fail(whyNot, "its records are shared too often to be read");
    budget.left -= n;
    if (budget.spent)
        budget.spent->push_back(n);
    return true;
}

// Reads the 8-byte slot at off of r: false when the slot itself lies outside the block.
bool readSlot(const RscFile& f, RscRef r, uint32_t off, RscRef* target)
{
    // A null pointer, or one leaving its block, still returns true with an absent target. Callers
    // thus tell a missing optional record from a truncated parent record.
    if (!rscHas(r, off, 8))
        return false;
    *target = rscPointer(f, r, off);
    return true;
}

// True when count records of stride bytes fit, counting the last record only up to the end of its last field read.
bool recordsFit(RscRef array, uint32_t count, uint32_t stride, uint32_t lastFieldEnd)
{
    // The last record may lack its unread tail. Example: 3 bones of 80 bytes, with the last field
    // read ending at 70, need 2 * 80 + 70 = 230 bytes, not 240.
    return count == 0 || rscHas(array, 0, uint64_t(count - 1) * stride + lastFieldEnd);
}

// Reads a zero-terminated string behind a name slot: null for a null pointer, false without a terminator.
bool readNameSlot(const RscFile& f, RscRef r, uint32_t off, const char** name)
{
    RscRef target;
    if (!readSlot(f, r, off, &target))
        return false;
    if (!target.present) {
        *name = nullptr;
        return true;
    }
    return rscString(f, target, name);
}

void readFloats3(const RscFile& f, RscRef r, uint32_t off, float out[3])
{
    // The results of the reads are ignored, so callers check the range of all 12 bytes beforehand.
    for (uint32_t i = 0; i < 3; ++i)
        rscF32(f, r, off + 4 * i, &out[i]);
}

// The name hash is passed in because it lies in a separate array after the parameter records. A
// parameter with a null data pointer is accepted and returned with hasData false.
bool readParameter(const RscFile& f, RscRef p, uint32_t nameHash, SrcShaderParameter* out, std::string* whyNot)
{
    *out = SrcShaderParameter{};
    out->nameHash = nameHash;
    RscRef data;
    if (!rscU8(f, p, kParameterKind, &out->kind) || !rscU8(f, p, kParameterSubIndex, &out->subIndex) ||
        !readSlot(f, p, kParameterData, &data))
        return fail(whyNot, "a shader parameter lies past its block");
    out->hasData = data.present;
    if (!data.present)
        return true;
    // Kind 0 is a texture: its data is a texture record, of which only the name slot is read.
    // Other kinds are taken as a vector, of which only the first two floats are kept.
    if (out->kind == 0) {
        if (!readNameSlot(f, data, kTextureName, &out->textureName))
            return fail(whyNot, "a texture name lies past its block or has no terminator");
        return true;
    }
    if (rscHas(data, 0, 8)) {
        rscF32(f, data, 0, &out->x);
        rscF32(f, data, 4, &out->y);
        out->hasVector = true;
        return true;
    }
    // Material building reads the vectors of these two parameters; the others are never read.
    static const uint32_t kColourHash = NameHash("matDiffuseColor");
    static const uint32_t kEmissiveHash = NameHash("emissiveMultiplier");
    if (nameHash == kColourHash || nameHash == kEmissiveHash)
        return fail(whyNot, "a colour or emissive parameter's vector lies past its block");
    // Any other parameter whose data is shorter than 8 bytes is accepted without a vector, so it
    // does not cost the whole drawable.
    return true;
}

bool readShader(const RscFile& f, RscRef s, SrcShader* out, std::string* whyNot, Budget& budget)
{
    *out = SrcShader{};
    out->present = true;
    RscRef block;
    uint8_t count = 0;
    uint16_t blockSize = 0;
    if (!readSlot(f, s, kShaderParameters, &block) || !rscU32(f, s, kShaderNameHash, &out->nameHash) ||
        !rscU8(f, s, kShaderParameterCount, &count) || !rscU16(f, s, kShaderParameterBlockSize, &blockSize) ||
        !rscU32(f, s, kShaderFileNameHash, &out->fileNameHash))
        return fail(whyNot, "a shader record lies past its block");
    // A shader without parameters is still present, with its hashes filled and an empty parameter
    // list.
    if (!block.present || count == 0)
        return true;
    // The block holds count 16-byte records at its start and count 4-byte name hashes at
    // blockSize. Example: count 3 and blockSize 64 put the records in bytes 0 to 47 and the hashes
    // at 64, 68 and 72. Both ranges are checked here, so the loop below reads inside the block.
    if (!rscHas(block, 0, uint64_t(count) * kParameterSize))
        return fail(whyNot, "a shader's parameter records lie past their block");
    if (!rscHas(block, blockSize, uint64_t(count) * 4))
        return fail(whyNot, "a shader's parameter name hashes lie past their block");
    if (!spend(budget, count, whyNot))
        return false;
    out->parameters.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash = rscU32Or0(f, block, blockSize + 4 * i);
        if (!readParameter(f, rscAt(block, i * kParameterSize), hash, &out->parameters[i], whyNot))
            return false;
    }
    return true;
}

bool readShaderGroup(const RscFile& f, RscRef g, SrcShaderGroup* out, std::string* whyNot, Budget& budget)
{
    out->present = true;
    // The 10 bytes are the list header: an 8-byte items pointer and a 16-bit count. rscList gives
    // an empty list for an unreadable header, so without this check a truncated group would pass
    // as one without shaders.
    if (!readSlot(f, g, kShaderGroupTextureDictionary, &out->textureDictionary) ||
        !rscHas(g, kShaderGroupShaders, 10))
        return fail(whyNot, "the shader group lies past its block");
    RscList list = rscList(f, g, kShaderGroupShaders);
    out->shadersPresent = list.items.present;
    if (!list.items.present || list.count == 0)
        return true;
    if (!rscHas(list.items, 0, uint64_t(list.count) * 8))
        return fail(whyNot, "the shader list lies past its block");
    if (!spend(budget, list.count, whyNot))
        return false;
    out->shaders.resize(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        RscRef s = rscListElement(f, list, i);
        // A null slot keeps its position, because the models' shader mappings index this vector by
        // slot number. Skipping it would shift every later shader.
        if (!s.present) {
            out->shaders[i] = SrcShader{};
            continue;
        }
        if (!readShader(f, s, &out->shaders[i], whyNot, budget))
            return false;
    }
    return true;
}

// A matrix or value array of n elements of size bytes: its address when fully inside its block, else null.
const uint8_t* arrayIfInside(const RscFile& f, RscRef target, uint64_t bytes)
{
    // Null covers both an absent array and one that does not fit; neither refuses the record that
    // points to it.
    if (!target.present)
        return nullptr;
    return rscSpan(f, target, 0, bytes);
}

bool readSkeleton(const RscFile& f, RscRef k, SrcSkeleton* out, std::string* whyNot, Budget& budget)
{
    out->present = true;
    RscRef bones, inverse, local, parents;
    if (!readSlot(f, k, kSkeletonBones, &bones) || !readSlot(f, k, kSkeletonInverseBindMatrices, &inverse) ||
        !readSlot(f, k, kSkeletonLocalTransforms, &local) || !readSlot(f, k, kSkeletonParentIndices, &parents) ||
        !rscU16(f, k, kSkeletonBoneCount, &out->boneCount))
        return fail(whyNot, "the skeleton lies past its block");
    uint32_t n = out->boneCount;
    // These three arrays are optional: one that is absent or too short becomes null and the
    // skeleton is still accepted. Example: 100 bones need 6400 bytes for each matrix array and 200
    // bytes for the parent indices.
    out->inverseBindMatrices = n ? arrayIfInside(f, inverse, uint64_t(n) * kMatrixSize) : nullptr;
    out->localTransforms = n ? arrayIfInside(f, local, uint64_t(n) * kMatrixSize) : nullptr;
    out->parentIndices = n ? arrayIfInside(f, parents, uint64_t(n) * 2) : nullptr;
    // Without a bone array boneCount keeps its stored value while bones stays empty, so code
    // walking the bones must go by the vector's size.
    out->bonesPresent = bones.present;
    if (!bones.present)
        return true;
    if (!recordsFit(bones, n, kBoneSize, kBoneId + 2))
        return fail(whyNot, "the bones lie past their block");
    if (!spend(budget, n, whyNot))
        return false;
    out->bones.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        RscRef bone = rscAt(bones, i * kBoneSize);
        SrcBone& b = out->bones[i];
        // The stored 16 bits are reinterpreted as signed, so 0xFFFF becomes -1.
        b.parentIndex = int16_t(rscU16Or0(f, bone, kBoneParentIndex));
        b.boneId = rscU16Or0(f, bone, kBoneId);
        if (!readNameSlot(f, bone, kBoneName, &b.name))
            return fail(whyNot, "a bone name has no terminator inside its block");
    }
    return true;
}

// Key of a record by its block and position.
uint64_t refKey(const RscFile& f, RscRef r)
{
    // Bit 32 tells the block and the low 32 bits hold the buffer position. Example: position
    // 0x5000 in the graphics block gives 0x100005000.
    return (uint64_t(r.end == f.systemSize() ? 0 : 1) << 32) | r.pos;
}

// The value kept under key in cache, or compute()'s (then kept) when it is not there; compute()'s without a cache.
template <typename Cache, typename Key, typename Compute>
typename Cache::mapped_type sharedCheck(Cache* cache, const Key& key, Compute compute)
{
    // The cache is optional. The value is returned by copy, so a later insertion cannot disturb
    // what a caller already holds.
    if (!cache)
        return compute();
    auto known = cache->find(key);
    if (known != cache->end())
        return known->second;
    typename Cache::mapped_type value = compute();
    cache->emplace(key, value);
    return value;
}

// Largest of count 16-bit indices at data.
uint32_t largestIndexOf(const uint8_t* data, uint32_t count)
{
    // An empty range would also give 0, the same as a buffer of zeros; readGeometry calls this
    // only for a non-zero count.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = loadLe16(data + 2 * size_t(i));
        if (v > largest)
            largest = v;
    }
    return largest;
}

// Reads one geometry and proves its vertex and index data usable: after success every index is
// below vertexCount, and each component with a read size fits for every vertex. Later code can
// then walk the raw pointers without further range checks.
bool readGeometry(const RscFile& f, RscRef g, SrcGeometry* out, std::string* whyNot, SharedChecks* shared)
{
    *out = SrcGeometry{};
    out->present = true;
    out->record = g;
    // -1 means the geometry has no blend indices to look up; a scan of real vertices gives 0 to
    // 255.
    out->maxBlendIndex = -1;
    RscRef vb, ib, boneMap;
    uint16_t ownCount = 0;
    // Each of the two buffer arrays has four slots, but only the first slot of each is followed.
    if (!readSlot(f, g, kGeometryVertexBuffers, &vb) || !readSlot(f, g, kGeometryIndexBuffers, &ib) ||
        !rscU32(f, g, kGeometryIndexCount, &out->indexCount) || !rscU16(f, g, kGeometryVertexCount, &ownCount) ||
        !readSlot(f, g, kGeometryBoneMap, &boneMap))
        return fail(whyNot, "a geometry record lies past its block");
    out->vertexCount = ownCount;

    // Both start absent, so a geometry without a vertex buffer reaches the check below and is
    // refused only if it claims vertices.
    RscRef data = rscNone(), declaration = rscNone();
    if (vb.present) {
        if (!readSlot(f, vb, kVertexBufferData, &data) || !readSlot(f, vb, kVertexBufferDeclaration, &declaration))
            return fail(whyNot, "a vertex buffer lies past its block");
        // Some exporters leave the geometry's count at 0 and store it only in the vertex buffer.
        if (ownCount == 0 && out->indexCount != 0 &&
            !rscU32(f, vb, kVertexBufferVertexCount, &out->vertexCount))
            return fail(whyNot, "a vertex buffer lies past its block");
        if (declaration.present) {
            if (!readVertexDeclaration(f, declaration, &out->declaration))
                return fail(whyNot, "a vertex declaration lies past its block");
            out->hasDeclaration = true;
        }
    }

    // A geometry with no vertices needs neither vertex data nor a declaration, and its vertexData
    // stays unset.
    if (out->vertexCount > 0) {
        if (!data.present || !out->hasDeclaration)
            return fail(whyNot, "a geometry with vertices has no vertex data or declaration");
        const SrcVertexDeclaration& d = out->declaration;
        // A stride below the components' span would let a few bytes stand for any number of vertices.
        uint32_t span = srcDeclarationSpan(d);
        // A single vertex is exempt, since the stride then steps nowhere. An empty declaration
        // still needs a stride of 1, or a stride of 0 would let 4 billion vertices pass the size
        // check below with no data.
        if (out->vertexCount > 1 && d.vertexStride < (span > 1 ? span : 1))
            return fail(whyNot, "a vertex stride is smaller than its vertex components");
        // The product is formed in 64 bits, as a 32-bit count times the stride can exceed 32 bits.
        if (!rscHas(data, 0, uint64_t(out->vertexCount) * d.vertexStride))
            return fail(whyNot, "vertex data lies past its block");
        // Positions count from the start of the whole buffer, so adding them to systemData also
        // reaches data in the graphics block.
        out->vertexData = f.systemData() + data.pos;
        out->vertexDataBytes = data.end - data.pos;
        // The check uses the fixed size a reader takes, which can be larger than the size the
        // component's type code declares. A component near the end of the last vertex could
        // otherwise be read past the block even though count * stride fits.
        for (uint32_t n = 0; n < kComponentCount; ++n) {
            uint32_t size = srcComponentReadSize(n);
            if (size && srcHasComponent(d, n) && !srcVertexSpanFits(*out, srcComponentOffset(d, n), size))
                return fail(whyNot, "a vertex component lies past the vertex data's block");
        }
        if (srcHasComponent(d, kComponentBlendIndices)) {
            uint32_t off = srcComponentOffset(d, kComponentBlendIndices);
            // The scan result depends on all four values: the same data walked with another stride
            // or offset visits other bytes. The position alone identifies the data, because it is
            // unique across both blocks.
            auto key = std::make_tuple(uint64_t(data.pos), out->vertexCount, uint32_t(d.vertexStride), off);
            out->maxBlendIndex = sharedCheck(shared ? &shared->largestBlendIndex : nullptr, key, [&] {
                int32_t maxIndex = 0;
                for (uint32_t j = 0; j < out->vertexCount; ++j) {
                    const uint8_t* v = srcVertex(*out, j) + off;
                    for (int k = 0; k < 4; ++k)
                        if (v[k] > maxIndex)
                            maxIndex = v[k];
                }
                return maxIndex;
            });
        }
    }

    if (out->indexCount > 0) {
        RscRef indices = rscNone();
        // An absent index buffer leaves indices absent, so the next check refuses it together with
        // a null index pointer.
        if (ib.present && !readSlot(f, ib, kIndexBufferIndices, &indices))
            return fail(whyNot, "an index buffer lies past its block");
        if (!indices.present)
            return fail(whyNot, "a geometry with indices has no index data");
        if (!rscHas(indices, 0, uint64_t(out->indexCount) * 2))
            return fail(whyNot, "index data lies past its block");
        out->indices = f.systemData() + indices.pos;
        uint32_t largest = sharedCheck(shared ? &shared->largestIndex : nullptr,
                                       std::make_pair(uint64_t(indices.pos), out->indexCount),
                                       [&] { return largestIndexOf(out->indices, out->indexCount); });
        // This also refuses indices without vertices: with vertexCount 0 even a largest index of 0
        // is too high.
        if (largest >= out->vertexCount)
            return fail(whyNot, "an index is at or beyond the vertex count");
    }

    if (boneMap.present) {
        // No entry count is read for the bone map, so the rest of its block sets the number of
        // 16-bit entries. The cap of 256 covers all values a blend-index byte can take. Example:
        // 100 bytes left give 50 entries, 2000 bytes give 256.
        uint64_t entries = (boneMap.end - boneMap.pos) / 2;
        out->boneMap = f.systemData() + boneMap.pos;
        out->boneMapEntries = uint32_t(entries < 256 ? entries : 256);
    }
    return true;
}

// Reads a model and its geometries into two parallel vectors: shaderMapping[i] belongs to
// geometries[i]. Both keep the slot order of the file, null slots included.
bool readModel(const RscFile& f, RscRef m, SrcModel* out, std::string* whyNot, Budget& budget)
{
    *out = SrcModel{};
    out->record = m;
    RscRef mapping;
    uint8_t hasSkin = 0;
    // The 12 bytes cover the items pointer, the list count and the separate geometry count at
    // 0x12, so the later read of that count cannot fall outside.
    if (!rscHas(m, kModelGeometries, 12) || !readSlot(f, m, kModelShaderMapping, &mapping) ||
        !rscU8(f, m, kModelHasSkin, &hasSkin) || !rscU8(f, m, kModelBoneIndex, &out->boneIndex))
        return fail(whyNot, "a model record lies past its block");
    out->hasSkin = hasSkin != 0;
    RscList list = rscList(f, m, kModelGeometries);
    out->geometriesPresent = list.items.present;
    out->listCount = list.count;
    out->geometryCount = rscU16Or0(f, m, kModelGeometryCount);
    if (!list.items.present)
        return true;
    // At most the list count of slots is read, whatever geometryCount says.
    uint32_t n = out->listCount < out->geometryCount ? out->listCount : out->geometryCount;
    // n is the smaller of the two counts: a list count of 3 with a geometryCount of 5 reads three
    // slots. Both stored counts stay in the view unchanged.
    if (n == 0)
        return true;
    if (!rscHas(list.items, 0, uint64_t(n) * 8))
        return fail(whyNot, "a geometry list lies past its block");
    if (!mapping.present || !rscHas(mapping, 0, uint64_t(n) * 2))
        return fail(whyNot, "a shader mapping is missing or lies past its block");
    // All n slots are paid for here, including null slots and geometries the cache will answer, so
    // the cache saves scanning time but no budget.
    if (!spend(budget, n, whyNot))
        return false;
    out->geometries.resize(n);
    out->shaderMapping.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        out->shaderMapping[i] = rscU16Or0(f, mapping, 2 * i);
        RscRef g = rscListElement(f, list, i);
        // A null slot stays as an empty geometry to keep the shader mapping aligned, and gets the
        // same -1 as a geometry without blend indices.
        if (!g.present) {
            out->geometries[i] = SrcGeometry{};
            out->geometries[i].maxBlendIndex = -1;
            continue;
        }
        // A geometry record reached through several slots is read and checked once.
        const uint64_t key = refKey(f, g);
        if (budget.shared) {
            auto known = budget.shared->geometries.find(key);
            if (known != budget.shared->geometries.end()) {
                // The copy shares the vertex, index and bone map addresses, which point into the
                // file's buffer and not into the cache.
                out->geometries[i] = known->second;
                continue;
            }
        }
        // Only a geometry that passed its checks is cached; a refused one ends the read of the
        // whole drawable.
        if (!readGeometry(f, g, &out->geometries[i], whyNot, budget.shared))
            return false;
        if (budget.shared)
            budget.shared->geometries.emplace(key, out->geometries[i]);
    }
    return true;
}

bool readLights(const RscFile& f, RscRef r, uint32_t off, std::vector<SrcLight>* out, std::string* whyNot,
                Budget& budget)
{
    // Cleared first, so an absent or empty list returns true with no lights left from earlier use.
    out->clear();
    if (!rscHas(r, off, 10))
        return fail(whyNot, "the light list lies past its block");
    RscList list = rscList(f, r, off);
    if (!list.items.present || list.count == 0)
        return true;
    // The last light needs to reach only the end of its corona size at 96. Example: two lights
    // need 168 + 96 = 264 bytes, not 336.
    if (!recordsFit(list.items, list.count, kRscLightSize, kRscLightCoronaSize + 4))
        return fail(whyNot, "the lights lie past their block");
    if (!spend(budget, list.count, whyNot))
        return false;
    out->resize(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        RscRef l = rscAt(list.items, i * kRscLightSize);
        SrcLight& light = (*out)[i];
        readFloats3(f, l, kRscLightPosition, light.position);
        for (uint32_t c = 0; c < 3; ++c)
            light.colour[c] = rscU8Or0(f, l, kRscLightColour + c);
        // Signed like the bone parents, so 0xFFFF reads as -1.
        light.boneId = int16_t(rscU16Or0(f, l, kRscLightBoneId));
        rscF32(f, l, kRscLightCoronaSize, &light.coronaSize);
    }
    return true;
}

} // namespace

// Gives the bytes taken from each vertex for component n, whatever its type code says.
// readGeometry relies on this to check the last vertex, so code that reads more bytes of a
// component must raise the value here too.
uint32_t srcComponentReadSize(uint32_t n)
{
    switch (n) {
    case kComponentPosition:
    case kComponentNormal:
        return 12;
    case kComponentBlendWeights:
    case kComponentBlendIndices:
    case kComponentColour0:
        return 4;
    default:
        // Components 6 to 13 give 8 bytes. The rest, such as 5 and 14, give 0, which makes
        // readGeometry skip their range check.
        return (n >= kComponentTexCoord0 && n < kComponentTexCoord0 + 8) ? 8 : 0;
    }
}

// readGeometry compares this span with the stride, so that neighbouring vertices cannot overlap.
uint32_t srcDeclarationSpan(const SrcVertexDeclaration& d)
{
    // Past the last component of either order: the offset a component outside the layout gets.
    return componentOffset(d.componentMask, d.componentTypes, d.layoutOrder != 0, kComponentCount);
}

bool srcVertexSpanFits(const SrcGeometry& g, uint32_t offset, uint32_t size)
{
    // Without this return, vertexCount - 1 would wrap to the largest 32-bit value.
    if (g.vertexCount == 0)
        return true;
    // Only the last vertex matters, as the earlier ones end before it. Example: 10 vertices of
    // stride 32 with 8 bytes at offset 24 need 9 * 32 + 24 + 8 = 320 bytes.
    uint64_t last = uint64_t(g.vertexCount - 1) * g.declaration.vertexStride;
    return last + offset + size <= g.vertexDataBytes;
}

bool readVertexDeclaration(const RscFile& f, RscRef declaration, SrcVertexDeclaration* out)
{
    *out = SrcVertexDeclaration{};
    uint32_t lo = 0, hi = 0;
    if (!rscU32(f, declaration, kDeclarationMask, &out->componentMask) ||
        !rscU8(f, declaration, kDeclarationStride, &out->vertexStride) ||
        !rscU8(f, declaration, kDeclarationLayoutOrder, &out->layoutOrder) ||
        !rscU32(f, declaration, kDeclarationTypes, &lo) || !rscU32(f, declaration, kDeclarationTypes + 4, &hi))
        return false;
    // Each type code takes 4 bits, so the low word holds components 0 to 7 and the high word 8 to
    // 15.
    out->componentTypes = uint64_t(lo) | (uint64_t(hi) << 32);
    // Offsets for both layout orders are worked out once here, whichever one layoutOrder selects,
    // so that they need not be summed again for each vertex.
    for (uint32_t n = 0; n < kComponentCount; ++n) {
        out->standardOffset[n] = componentOffset(out->componentMask, out->componentTypes, false, n);
        out->alternativeOffset[n] = componentOffset(out->componentMask, out->componentTypes, true, n);
    }
    return true;
}

namespace {

// The common reader behind drawables, dictionary entries and fragment parts. The caller supplies
// the budget, so several drawables of one file draw on the same limit.
bool readDrawableWith(const RscFile& f, RscRef drawable, bool withLights, SrcDrawable* out, std::string* whyNot,
                      Budget& budget)
{
    *out = SrcDrawable{};
    out->record = drawable;
    if (!drawable.present)
        return fail(whyNot, "there is no drawable");
    RscRef group, skeleton;
    // The check of the upper bounds covers the lower ones too, since they lie earlier in the
    // record. The four level slots are checked together, which lets the loop below decode them
    // directly.
    if (!readSlot(f, drawable, kDrawableShaderGroup, &group) || !readSlot(f, drawable, kDrawableSkeleton, &skeleton) ||
        !rscHas(drawable, kDrawableBoundsMax, 12) || !rscHas(drawable, kDrawableLodModels, kLodLevels * 8))
        return fail(whyNot, "the drawable record lies past its block");
    readFloats3(f, drawable, kDrawableBoundsMin, out->boundsMin);
    readFloats3(f, drawable, kDrawableBoundsMax, out->boundsMax);

    if (group.present && !readShaderGroup(f, group, &out->shaderGroup, whyNot, budget))
        return false;
    if (skeleton.present && !readSkeleton(f, skeleton, &out->skeleton, whyNot, budget))
        return false;

    // Lives for one drawable only, because its values are indices into that drawable's models
    // vector.
    std::unordered_map<uint64_t, int32_t> modelIndex; // a model shared by several lists is read once
    for (uint32_t level = 0; level < kLodLevels; ++level) {
        SrcLodList& lod = out->lods[level];
        RscRef header = rscPointer(f, drawable, kDrawableLodModels + level * 8);
        if (!header.present)
            continue;
        if (!rscHas(header, 0, 10))
            return fail(whyNot, "a level-of-detail list lies past its block");
        RscList list = rscList(f, header, 0);
        lod.present = true;
        lod.count = list.count;
        // Paid before the vector is filled, even when the items pointer turns out to be null,
        // since the vector takes the stored count either way.
        if (!spend(budget, list.count, whyNot))
            return false;
        // -1 marks a slot without a model; srcLodModels skips these. Slots keep their file order.
        lod.models.assign(list.count, -1);
        if (!list.items.present || list.count == 0)
            continue;
        if (!rscHas(list.items, 0, uint64_t(list.count) * 8))
            return fail(whyNot, "a level-of-detail list lies past its block");
        for (uint32_t i = 0; i < list.count; ++i) {
            RscRef m = rscListElement(f, list, i);
            if (!m.present)
                continue;
            auto found = modelIndex.find(refKey(f, m));
            if (found != modelIndex.end()) {
                lod.models[i] = found->second;
                continue;
            }
            SrcModel model;
            if (!readModel(f, m, &model, whyNot, budget))
                return false;
            // The index is taken before the push, so it names the new element. Example: level 0
            // listing A and B and level 1 listing B give models A, B with level lists {0, 1} and
            // {1}.
            int32_t index = int32_t(out->models.size());
            out->models.push_back(std::move(model));
            modelIndex.emplace(refKey(f, m), index);
            lod.models[i] = index;
        }
    }

    // readFragment passes false here and reads the fragment's own light list instead.
    if (withLights && !readLights(f, drawable, kDrawableLights, &out->lights, whyNot, budget))
        return false;
    return true;
}

// What reading one drawable record found, kept for the further slots that point to the same record.
struct SharedRead {
    std::shared_ptr<const SrcDrawable> drawable; // the view of the first read; null when it was refused
    std::string whyNot;                          // the reason of a refusal
    std::vector<uint64_t> spent;                 // the first read's spends of the element budget, in order
};

using SharedReads = std::unordered_map<uint64_t, SharedRead>;

// readDrawableWith for a record several slots may share: the record is read and checked once, and every further
// slot gets the same view (spending the elements a new read would), so its checks cost nothing again. Null with
// *whyNot when the drawable is refused.
std::shared_ptr<const SrcDrawable> readDrawableOnce(const RscFile& f, RscRef drawable, bool withLights,
                                                    std::string* whyNot, Budget& budget, SharedReads* shared)
{
    // The key leaves out withLights, so one SharedReads map must be used with a single value of
    // it; a mixed map could return a view read without its lights.
    auto found = shared->find(refKey(f, drawable));
    if (found != shared->end()) {
        // Spending as the first read did keeps the budget where reading the record again would leave it.
        const SharedRead& first = found->second;
        // Replaying the single spends makes the budget run out at the same step as a new read,
        // with the same reason. This applies to a refused record as well.
        for (uint64_t n : first.spent)
            if (!spend(budget, n, whyNot))
                return nullptr;
        if (!first.drawable)
            *whyNot = first.whyNot;
        return first.drawable;
    }
    SharedRead read;
    // The nested read works on a copy of the budget with its own log, so that the log holds this
    // record's spends alone. The remainder is written back below even after a refusal.
    Budget logged{budget.left, &read.spent, budget.shared};
    auto view = std::make_shared<SrcDrawable>();
    bool readable = readDrawableWith(f, drawable, withLights, view.get(), whyNot, logged);
    budget.left = logged.left;
    if (readable)
        read.drawable = std::move(view);
    else
        read.whyNot = *whyNot;
    // Copied before read is moved into the map, since the move leaves its pointer empty.
    std::shared_ptr<const SrcDrawable> result = read.drawable;
    shared->emplace(refKey(f, drawable), std::move(read));
    return result;
}

} // namespace

bool readDrawable(const RscFile& f, RscRef drawable, bool withLights, SrcDrawable* out, std::string* whyNot)
{
    // A fresh budget and cache for each call, so one file's reads cannot use up the limit of
    // another or answer from its cached positions.
    Budget budget;
    SharedChecks checks;
    budget.shared = &checks;
    return readDrawableWith(f, drawable, withLights, out, whyNot, budget);
}

bool readDrawableDictionary(const RscFile& f, RscRef dictionary, SrcDrawableDictionary* out, std::string* whyNot)
{
    *out = SrcDrawableDictionary{};
    RscRef hashes;
    if (!readSlot(f, dictionary, kDictionaryNameHashes, &hashes) || !rscHas(dictionary, kDictionaryDrawables, 10))
        return fail(whyNot, "the dictionary record lies past its block");
    RscList list = rscList(f, dictionary, kDictionaryDrawables);
    // The two presence flags and the count are set before the early return, so a caller can tell
    // an empty dictionary from one lacking an array.
    out->hashesPresent = hashes.present;
    out->drawablesPresent = list.items.present;
    out->count = list.count;
    if (!hashes.present || !list.items.present || list.count == 0)
        return true;
    // The drawable list's count governs both arrays: entry i pairs hash i with drawable slot i.
    if (!rscHas(hashes, 0, uint64_t(list.count) * 4))
        return fail(whyNot, "the hash array does not hold one hash per drawable");
    if (!rscHas(list.items, 0, uint64_t(list.count) * 8))
        return fail(whyNot, "the drawable list lies past its block");
    Budget budget;
    SharedChecks checks;
    budget.shared = &checks;
    if (!spend(budget, list.count, whyNot))
        return false;
    out->entries.resize(list.count);
    SharedReads shared;
    for (uint32_t i = 0; i < list.count; ++i) {
        SrcDictionaryEntry& e = out->entries[i];
        e.hash = rscU32Or0(f, hashes, 4 * i);
        RscRef d = rscListElement(f, list, i);
        e.present = d.present;
        if (d.present) {
            // A refused drawable marks only its own entry, with its reason, and the loop goes on.
            // The budget is common to all entries, so a costly early entry can cause later ones to
            // be refused.
            e.drawable = readDrawableOnce(f, d, true, &e.whyNot, budget, &shared);
            e.readable = e.drawable != nullptr;
        }
    }
    return true;
}

bool readFragment(const RscFile& f, RscRef fragment, SrcFragment* out, std::string* whyNot)
{
    *out = SrcFragment{};
    Budget budget;
    SharedChecks checks;
    budget.shared = &checks;
    RscRef drawable, group;
    if (!readSlot(f, fragment, kFragmentDrawable, &drawable) ||
        !readSlot(f, fragment, kFragmentPhysicsLodGroup, &group))
        return fail(whyNot, "the fragment record lies past its block");
    // The lights come from the fragment record itself and are read even when it has no drawable.
    if (!readLights(f, fragment, kFragmentLights, &out->lights, whyNot, budget))
        return false;
    out->hasDrawable = drawable.present;
    if (drawable.present && !readDrawableWith(f, drawable, false, &out->drawable, whyNot, budget))
        return false;
    // From here on each absent link, from the group to the first LOD to its children, ends the
    // read successfully with no children.
    if (!group.present)
        return true;
    RscRef lod;
    if (!readSlot(f, group, kPhysicsLodGroupFirstLod, &lod))
        return fail(whyNot, "the physics LOD group lies past its block");
    if (!lod.present)
        return true;
    RscRef children;
    uint8_t count = 0;
    if (!readSlot(f, lod, kPhysicsLodChildren, &children) || !rscU8(f, lod, kPhysicsLodChildCount, &count))
        return fail(whyNot, "the physics LOD lies past its block");
    if (!children.present || count == 0)
        return true;
    if (!rscHas(children, 0, uint64_t(count) * 8))
        return fail(whyNot, "the child list lies past its block");
    if (!spend(budget, count, whyNot))
        return false;
    out->children.resize(count);
    SharedReads shared;
    for (uint32_t i = 0; i < count; ++i) {
        SrcFragmentChild& c = out->children[i];
        // All slots were range-checked above, so an absent child means a null or stray pointer; it
        // keeps its place in the vector.
        RscRef child = rscPointer(f, children, i * 8);
        c.present = child.present;
        if (!child.present)
            continue;
        RscRef childDrawable;
        uint16_t boneId = 0;
        if (!rscU16(f, child, kFragmentChildBoneId, &boneId) ||
            !readSlot(f, child, kFragmentChildDrawable, &childDrawable))
            return fail(whyNot, "a fragment child lies past its block");
        c.boneId = int16_t(boneId);
        c.hasDrawable = childDrawable.present;
        if (childDrawable.present) {
            // Children that point to one drawable record share a single read of it. Unlike in a
            // dictionary, a refused child drawable refuses the whole fragment.
            std::shared_ptr<const SrcDrawable> view = readDrawableOnce(f, childDrawable, false, whyNot, budget, &shared);
            if (!view)
                return false;
            // Each child gets its own copy of the view, so it does not depend on the shared map,
            // which ends with this call.
            c.drawable = *view;
        }
    }
    return true;
}

// Example: with only level 0 filled and wanted 2, the choice steps from 2 over 1 to 0. With no
// level filled it also ends at 0, so the result may still name an empty level.
uint32_t srcChooseLod(const SrcDrawable& d, int32_t wanted)
{
    bool filled[kLodLevels];
    for (uint32_t level = 0; level < kLodLevels; ++level)
        filled[level] = srcLodFilled(d, level);
    return chooseLodLevel(filled, wanted);
}

// The pointers refer into d.models, so they hold only while d exists and that vector is not
// changed. A model listed twice in the level appears twice.
std::vector<const SrcModel*> srcLodModels(const SrcDrawable& d, uint32_t level)
{
    std::vector<const SrcModel*> models;
    if (level >= kLodLevels)
        return models;
    for (int32_t index : d.lods[level].models)
        if (index >= 0)
            models.push_back(&d.models[size_t(index)]);
    return models;
}

// Finds the shader for geometry g through the model's mapping: a mapping of {2, 0} gives shader 2
// for geometry 0. The mapping values are not checked on reading, so an out-of-range one ends here
// as null and callers must handle that.
const SrcShader* srcShaderFor(const SrcDrawable& d, const SrcModel& m, uint32_t g)
{
    if (g >= m.shaderMapping.size())
        return nullptr;
    uint16_t s = m.shaderMapping[g];
    if (s >= d.shaderGroup.shaders.size() || !d.shaderGroup.shaders[s].present)
        return nullptr;
    return &d.shaderGroup.shaders[s];
}
