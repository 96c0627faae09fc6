#include "resource/drawable_records.h"

#include "resource/texture_records.h"

#include <unordered_set>

struct RscWalk {
    RscFile* file;
    std::unordered_set<uint64_t> walked; // kind, block and position of every walked record
};

RscWalk* beginWalk(RscFile& f)
{
    RscWalk* w = new RscWalk;
    w->file = &f;
    return w;
}

void endWalk(RscWalk* w)
{
    delete w;
}

RscFile& walkFile(RscWalk& w)
{
    return *w.file;
}

bool walkFirstVisit(RscWalk& w, RscWalkKind kind, RscRef record)
{
    // The block matters too: offset systemSize is the (empty) end of the system block or the graphics start.
    uint64_t block = record.end == w.file->systemSize ? 0 : 1;
    return w.walked.insert((uint64_t(kind) << 40) | (block << 32) | record.pos).second;
}

void walkSlotArray(RscWalk& w, RscRef items, uint32_t count, RscWalkFn walker)
{
    RscFile& f = *w.file;
    for (uint32_t i = 0; i < count; ++i) {
        RscRef element = resolvePointer(f, items, i * 8u);
        if (element.present)
            walker(w, element);
    }
}

void walkPointerList(RscWalk& w, RscRef record, uint32_t off, RscWalkFn walker)
{
    RscFile& f = *w.file;
    RscRef items = resolvePointer(f, record, off);
    if (items.present)
        walkSlotArray(w, items, rscU16Or0(f, record, off + 8), walker);
}

void runWalk(RscFile& f, RscRef record, RscWalkFn walker)
{
    if (!record.present)
        return;
    RscWalk* w = beginWalk(f);
    walker(*w, record);
    endWalk(w);
}

namespace {

void walkTexture(RscWalk& w, RscRef t)
{
    if (walkFirstVisit(w, kWalkTexture, t))
        resolveTexture(*w.file, t);
}

void walkParameter(RscWalk& w, RscRef p)
{
    if (!walkFirstVisit(w, kWalkParameter, p))
        return;
    RscRef data = resolvePointer(*w.file, p, kParameterData);
    if (data.present && rscU8Or0(*w.file, p, kParameterKind) == 0)
        walkTexture(w, data);
}

void walkShader(RscWalk& w, RscRef s)
{
    if (!walkFirstVisit(w, kWalkShader, s))
        return;
    RscFile& f = *w.file;
    RscRef block = resolvePointer(f, s, kShaderParameters);
    if (!block.present)
        return;
    uint8_t count = rscU8Or0(f, s, kShaderParameterCount);
    for (uint32_t i = 0; i < count; ++i) {
        RscRef p = rscAt(block, i * kParameterSize);
        if (p.present)
            walkParameter(w, p);
    }
}

void walkShaderGroup(RscWalk& w, RscRef g)
{
    if (!walkFirstVisit(w, kWalkShaderGroup, g))
        return;
    walkPointerList(w, g, kShaderGroupShaders, walkShader);
    RscRef dict = resolvePointer(*w.file, g, kShaderGroupTextureDictionary);
    if (dict.present && walkFirstVisit(w, kWalkTextureDictionary, dict))
        resolveTextureDictionary(*w.file, dict);
}

void walkSkeleton(RscWalk& w, RscRef k)
{
    if (!walkFirstVisit(w, kWalkSkeleton, k))
        return;
    RscFile& f = *w.file;
    RscRef bones = resolvePointer(f, k, kSkeletonBones);
    if (bones.present) {
        uint16_t count = rscU16Or0(f, k, kSkeletonBoneCount);
        for (uint32_t i = 0; i < count; ++i)
            resolvePointer(f, bones, i * kBoneSize + kBoneName);
    }
    resolvePointer(f, k, kSkeletonLocalTransforms);
    resolvePointer(f, k, kSkeletonInverseBindMatrices);
    resolvePointer(f, k, kSkeletonParentIndices);
}

void walkVertexBuffer(RscWalk& w, RscRef b)
{
    if (!walkFirstVisit(w, kWalkVertexBuffer, b))
        return;
    resolvePointer(*w.file, b, kVertexBufferExtraSlot);
    resolvePointer(*w.file, b, kVertexBufferData);
    resolvePointer(*w.file, b, kVertexBufferDeclaration);
}

void walkIndexBuffer(RscWalk& w, RscRef b)
{
    if (walkFirstVisit(w, kWalkIndexBuffer, b))
        resolvePointer(*w.file, b, kIndexBufferIndices);
}

void walkGeometry(RscWalk& w, RscRef g)
{
    if (!walkFirstVisit(w, kWalkGeometry, g))
        return;
    RscFile& f = *w.file;
    for (uint32_t i = 0; i < 4; ++i) {
        RscRef vb = resolvePointer(f, g, kGeometryVertexBuffers + i * 8);
        if (vb.present)
            walkVertexBuffer(w, vb);
        RscRef ib = resolvePointer(f, g, kGeometryIndexBuffers + i * 8);
        if (ib.present)
            walkIndexBuffer(w, ib);
    }
    resolvePointer(f, g, kGeometryBoneMap);
    resolvePointer(f, g, kGeometryExtraSlot);
}

void walkModel(RscWalk& w, RscRef m)
{
    if (!walkFirstVisit(w, kWalkModel, m))
        return;
    walkPointerList(w, m, kModelGeometries, walkGeometry);
    resolvePointer(*w.file, m, kModelBounds);
    resolvePointer(*w.file, m, kModelShaderMapping);
}

// Steps shared by both drawable variants: shader group, skeleton, LOD lists, all-models list.
void walkDrawableBody(RscWalk& w, RscRef d)
{
    RscFile& f = *w.file;
    RscRef group = resolvePointer(f, d, kDrawableShaderGroup);
    if (group.present)
        walkShaderGroup(w, group);
    RscRef skeleton = resolvePointer(f, d, kDrawableSkeleton);
    if (skeleton.present)
        walkSkeleton(w, skeleton);
    for (uint32_t level = 0; level < kLodLevels; ++level) {
        RscRef list = resolvePointer(f, d, kDrawableLodModels + level * 8);
        if (list.present)
            walkPointerList(w, list, 0, walkModel);
    }
    RscRef all = resolvePointer(f, d, kDrawableAllModels);
    if (all.present)
        walkPointerList(w, all, 0, walkModel);
}

} // namespace

void walkDrawable(RscWalk& w, RscRef d)
{
    if (!walkFirstVisit(w, kWalkDrawable, d))
        return;
    resolvePointer(*w.file, d, kDrawableLights);
    walkDrawableBody(w, d);
    resolvePointer(*w.file, d, kDrawableExtraSlot);
}

void walkFragmentDrawable(RscWalk& w, RscRef d)
{
    if (walkFirstVisit(w, kWalkFragmentDrawable, d))
        walkDrawableBody(w, d);
}

void resolveDrawable(RscFile& f, RscRef drawable)
{
    runWalk(f, drawable, walkDrawable);
}

void resolveShaderGroup(RscFile& f, RscRef group)
{
    runWalk(f, group, walkShaderGroup);
}

void resolveShader(RscFile& f, RscRef shader)
{
    runWalk(f, shader, walkShader);
}

void resolveShaderParameter(RscFile& f, RscRef parameter)
{
    runWalk(f, parameter, walkParameter);
}

void resolveSkeleton(RscFile& f, RscRef skeleton)
{
    runWalk(f, skeleton, walkSkeleton);
}

void resolveModel(RscFile& f, RscRef model)
{
    runWalk(f, model, walkModel);
}

void resolveGeometry(RscFile& f, RscRef geometry)
{
    runWalk(f, geometry, walkGeometry);
}

void resolveVertexBuffer(RscFile& f, RscRef buffer)
{
    runWalk(f, buffer, walkVertexBuffer);
}

void resolveIndexBuffer(RscFile& f, RscRef buffer)
{
    runWalk(f, buffer, walkIndexBuffer);
}

uint32_t componentSize(uint32_t typeCode)
{
    static const uint8_t kSizes[16] = {2, 4, 6, 8, 4, 8, 12, 16, 4, 4, 4, 0, 0, 0, 0, 0};
    return kSizes[typeCode & 0xFu];
}

uint32_t componentOffset(uint32_t componentMask, uint64_t componentTypes, bool alternativeLayout, uint32_t n)
{
    static const uint8_t kStandard[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    static const uint8_t kAlternative[] = {0, 3, 14, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2, 4};
    const uint8_t* order = alternativeLayout ? kAlternative : kStandard;
    uint32_t offset = 0;
    for (uint32_t k = 0; k < 14; ++k) {
        uint32_t c = order[k];
        if (c == n)
            return offset;
        if (componentMask & (1u << c)) {
            uint32_t size = componentSize(componentType(componentTypes, c));
            offset += (alternativeLayout && c == kComponentTangent) ? 2 * size : size;
        }
    }
    return offset;
}

uint32_t chooseLodLevel(const bool filled[kLodLevels], int32_t wanted)
{
    uint32_t level = wanted < 0 ? 0u : wanted > 3 ? 3u : uint32_t(wanted);
    while (level > 0 && !filled[level])
        --level;
    return level;
}

