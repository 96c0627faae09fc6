#include "rwstream/geometry.h"

#include <cstdlib>
#include <cstring>

uint32_t texCoordSetCount(uint32_t format)
{
    uint32_t explicitCount = (format >> 16) & 0xFF;
    if (explicitCount != 0)
        return explicitCount;
    if (format & kGeometryTextured2)
        return 2;
    if (format & kGeometryTextured)
        return 1;
    return 0;
}

void initGeometry(DffGeometry* geometry, int32_t numTriangles, int32_t numVertices, uint32_t format,
                  uint32_t explicitUvSets, float sphereX, float sphereY, float sphereZ, float sphereRadius)
{
    std::memset(geometry, 0, sizeof(*geometry));
    geometry->format = (format & ~0x00FF0000u) | ((explicitUvSets & 0xFF) << 16);
    geometry->numTriangles = numTriangles;
    geometry->numVertices = numVertices;
    geometry->numMorphTargets = 1;

    size_t nt = countOf(numTriangles), nv = countOf(numVertices);
    if (nt > 0) {
        geometry->triangles = static_cast<DffTriangle*>(std::calloc(nt, sizeof(DffTriangle)));
        if (geometry->triangles)
            for (size_t i = 0; i < nt; i++)
                geometry->triangles[i].materialIndex = 0xFFFF;
    }
    if (nv > 0) {
        if (geometry->format & kGeometryPrelit)
            geometry->colours = static_cast<uint8_t*>(std::calloc(nv, 4));
        uint32_t sets = texCoordSetCount(geometry->format);
        for (uint32_t s = 0; s < sets && s < kMaxTexCoordSets; s++)
            geometry->texCoords[s] = static_cast<float*>(std::calloc(nv * 2, sizeof(float)));
    }
    DffMorphTarget* target = static_cast<DffMorphTarget*>(std::calloc(1, sizeof(DffMorphTarget)));
    geometry->morphTargets = target;
    if (!target) {
        geometry->numMorphTargets = 0;
        return;
    }
    target->sphereCentre[0] = sphereX;
    target->sphereCentre[1] = sphereY;
    target->sphereCentre[2] = sphereZ;
    target->sphereRadius = sphereRadius;
    if (nv > 0) {
        if (geometry->format & kGeometryPositions) {
            target->vertices = static_cast<float*>(std::calloc(nv * 3, sizeof(float)));
            target->hasVertices = target->vertices != nullptr;
        }
        if (geometry->format & kGeometryNormals) {
            target->normals = static_cast<float*>(std::calloc(nv * 3, sizeof(float)));
            target->hasNormals = target->normals != nullptr;
        }
    }
}

static void destroyMaterialEffect(DffMaterialEffect* effect)
{
    destroyTexture(&effect->bumpTextureA);
    destroyTexture(&effect->bumpTextureB);
    destroyTexture(&effect->envTexture);
    destroyTexture(&effect->dualTexture);
}

void destroyMaterial(DffMaterial* material)
{
    destroyTexture(&material->texture);
    std::free(material->animationNames.names);
    destroyMaterialEffect(&material->effects.slots[0]);
    destroyMaterialEffect(&material->effects.slots[1]);
    destroyTexture(&material->normalMap.normalTexture);
    destroyTexture(&material->normalMap.envTexture);
    std::memset(material, 0, sizeof(*material));
}

void destroyGeometry(DffGeometry* geometry)
{
    std::free(geometry->triangles);
    std::free(geometry->colours);
    for (uint32_t s = 0; s < kMaxTexCoordSets; s++)
        std::free(geometry->texCoords[s]);
    if (geometry->morphTargets) {
        for (uint32_t i = 0; i < countOf(geometry->numMorphTargets); i++) {
            std::free(geometry->morphTargets[i].vertices);
            std::free(geometry->morphTargets[i].normals);
        }
        std::free(geometry->morphTargets);
    }
    std::free(geometry->materials.indices);
    if (geometry->materials.materials) {
        for (uint32_t i = 0; i < countOf(geometry->materials.numMaterials); i++)
            destroyMaterial(&geometry->materials.materials[i]);
        std::free(geometry->materials.materials);
    }
    destroyMeshSplit(&geometry->meshSplit);
    destroySkin(&geometry->skin);
    destroyBreakable(&geometry->breakable);
    destroyExtraColours(&geometry->extraColours);
    destroyEffects2d(&geometry->effects2d);
    std::memset(geometry, 0, sizeof(*geometry));
}

// Morph targets actually present (a null array counts as none).
static uint32_t morphTargetCount(const DffGeometry* geometry)
{
    return geometry->morphTargets ? countOf(geometry->numMorphTargets) : 0;
}

uint32_t geometryStructSize(const DffGeometry* geometry)
{
    uint32_t nv = countOf(geometry->numVertices), nt = countOf(geometry->numTriangles);
    uint32_t k = texCoordSetCount(geometry->format);
    uint32_t size = 16;
    if (nv > 0)
        size += ((geometry->format & kGeometryPrelit) ? 4 * nv : 0) + 8 * (k * nv + nt);
    for (uint32_t i = 0; i < morphTargetCount(geometry); i++) {
        const DffMorphTarget& target = geometry->morphTargets[i];
        size += 24 + (target.vertices ? 12 * nv : 0) + (target.normals ? 12 * nv : 0);
    }
    return size;
}

static uint32_t geometryExtensionSize(const DffGeometry* geometry)
{
    uint32_t nv = countOf(geometry->numVertices);
    return meshSplitSize(&geometry->meshSplit) + skinSize(&geometry->skin, nv) +
           extraColoursSize(&geometry->extraColours, nv) + breakableSize(&geometry->breakable) +
           effects2dSize(&geometry->effects2d);
}

uint32_t geometrySize(const DffGeometry* geometry)
{
    return 36 + geometryStructSize(geometry) + materialListSize(&geometry->materials) +
           geometryExtensionSize(geometry);
}

static bool writeTriangles(BinStream* stream, const DffTriangle* triangles, uint32_t count)
{
    if (!triangles)
        return writeZeros(stream, 8 * uint64_t(count));
    uint16_t batch[4 * 256];
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = count - done < 256 ? count - done : 256;
        for (uint32_t i = 0; i < n; i++) {
            const DffTriangle& t = triangles[done + i];
            batch[4 * i + 0] = t.b;
            batch[4 * i + 1] = t.a;
            batch[4 * i + 2] = t.materialIndex;
            batch[4 * i + 3] = t.c;
        }
        if (!writeU16Array(stream, batch, 4 * uint64_t(n)))
            return false;
        done += n;
    }
    return true;
}

bool writeGeometry(BinStream* stream, DffGeometry* geometry)
{
    uint32_t nv = countOf(geometry->numVertices), nt = countOf(geometry->numTriangles);
    uint32_t k = texCoordSetCount(geometry->format);
    if (!writeHeader(stream, kChunkGeometry, geometrySize(geometry) - 12) ||
        !writeHeader(stream, kChunkStruct, geometryStructSize(geometry)) || !writeU32(stream, geometry->format) ||
        !writeI32(stream, geometry->numTriangles) || !writeI32(stream, geometry->numVertices) ||
        !writeI32(stream, geometry->numMorphTargets))
        return false;
    if (nv > 0) {
        if ((geometry->format & kGeometryPrelit) && !writeBytes(stream, geometry->colours, 4 * uint64_t(nv)))
            return false;
        for (uint32_t s = 0; s < k; s++) {
            // A missing set repeats set 0; with set 0 missing too it is written as zeros.
            const float* set = s < kMaxTexCoordSets ? geometry->texCoords[s] : nullptr;
            if (!set)
                set = geometry->texCoords[0];
            if (!writeF32Array(stream, set, 2 * uint64_t(nv)))
                return false;
        }
        if (nt > 0 && !writeTriangles(stream, geometry->triangles, nt))
            return false;
    }
    for (uint32_t i = 0; i < morphTargetCount(geometry); i++) {
        DffMorphTarget& target = geometry->morphTargets[i];
        target.hasVertices = target.vertices != nullptr;
        target.hasNormals = target.normals != nullptr;
        if (!writeF32Array(stream, target.sphereCentre, 3) || !writeF32(stream, target.sphereRadius) ||
            !writeI32(stream, target.hasVertices) || !writeI32(stream, target.hasNormals))
            return false;
        if (target.vertices && !writeF32Array(stream, target.vertices, 3 * uint64_t(nv)))
            return false;
        if (target.normals && !writeF32Array(stream, target.normals, 3 * uint64_t(nv)))
            return false;
    }
    if (!writeMaterialList(stream, &geometry->materials))
        return false;
    return writeHeader(stream, kChunkExtension, geometryExtensionSize(geometry)) &&
           writeMeshSplit(stream, &geometry->meshSplit, nv) && writeSkin(stream, &geometry->skin, nv) &&
           writeExtraColours(stream, &geometry->extraColours, nv) && writeBreakable(stream, &geometry->breakable) &&
           writeEffects2d(stream, &geometry->effects2d);
}

// Materials actually present (a null array counts as none).
static uint32_t materialCount(const DffMaterialList* list)
{
    return list->materials ? countOf(list->numMaterials) : 0;
}

uint32_t materialListSize(const DffMaterialList* list)
{
    uint32_t n = materialCount(list);
    uint32_t size = 28 + 4 * n;
    for (uint32_t i = 0; i < n; i++)
        size += materialSize(&list->materials[i]);
    return size;
}

bool writeMaterialList(BinStream* stream, const DffMaterialList* list)
{
    uint32_t n = materialCount(list);
    if (!writeHeader(stream, kChunkMaterialList, materialListSize(list) - 12) ||
        !writeHeader(stream, kChunkStruct, 4 + 4 * n) || !writeU32(stream, n))
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (!writeI32(stream, list->indices ? list->indices[i] : -1))
            return false;
    for (uint32_t i = 0; i < n; i++)
        if (!writeMaterial(stream, &list->materials[i]))
            return false;
    return true;
}

static uint32_t materialEffectSlotSize(const DffMaterialEffect* effect)
{
    switch (effect->type) {
    case 1:
        return 16 + (effect->hasBumpTextureA ? textureSize(&effect->bumpTextureA) : 0) +
               (effect->hasBumpTextureB ? textureSize(&effect->bumpTextureB) : 0);
    case 2:
        return 16 + (effect->hasEnvTexture ? textureSize(&effect->envTexture) : 0);
    case 4:
        return 16 + (effect->hasDualTexture ? textureSize(&effect->dualTexture) : 0);
    default:
        return 4;
    }
}

static bool writeMaterialEffectSlot(BinStream* stream, const DffMaterialEffect* effect)
{
    if (!writeU32(stream, effect->type))
        return false;
    switch (effect->type) {
    case 1:
        return writeF32(stream, effect->bumpValue) && writeI32(stream, effect->hasBumpTextureA) &&
               (!effect->hasBumpTextureA || writeTexture(stream, &effect->bumpTextureA)) &&
               writeI32(stream, effect->hasBumpTextureB) &&
               (!effect->hasBumpTextureB || writeTexture(stream, &effect->bumpTextureB));
    case 2:
        return writeF32(stream, effect->envValue) && writeU32(stream, effect->envFlag) &&
               writeI32(stream, effect->hasEnvTexture) &&
               (!effect->hasEnvTexture || writeTexture(stream, &effect->envTexture));
    case 4:
        return writeU32(stream, effect->dualValueA) && writeU32(stream, effect->dualValueB) &&
               writeI32(stream, effect->hasDualTexture) &&
               (!effect->hasDualTexture || writeTexture(stream, &effect->dualTexture));
    default:
        return true;
    }
}

uint32_t materialEffectsSize(const DffMaterialEffects* effects)
{
    if (!effects->present)
        return 0;
    return 16 + materialEffectSlotSize(&effects->slots[0]) + materialEffectSlotSize(&effects->slots[1]);
}

uint32_t animationNamesSize(const DffAnimationNames* names)
{
    if (!names->present)
        return 0;
    return 28 + 32 * countOf(names->count);
}

static bool normalMapHasEnv(uint32_t flags)
{
    return (flags & kNormalMapHasTexture) && (flags & kNormalMapHasEnvTexture);
}

uint32_t normalMapSize(const DffNormalMap* normalMap)
{
    if (!normalMap->present)
        return 0;
    uint32_t size = 16;
    if (normalMap->flags & kNormalMapHasTexture)
        size += textureSize(&normalMap->normalTexture);
    if (normalMapHasEnv(normalMap->flags))
        size += 4 + textureSize(&normalMap->envTexture);
    return size;
}

static uint32_t materialExtensionSize(const DffMaterial* material)
{
    return materialEffectsSize(&material->effects) + animationNamesSize(&material->animationNames) +
           (material->hasReflection ? 36 : 0) + (material->hasSpecular ? 40 : 0) + normalMapSize(&material->normalMap);
}

uint32_t materialSize(const DffMaterial* material)
{
    return 64 + (material->isTextured ? textureSize(&material->texture) : 0) + materialExtensionSize(material);
}

bool writeMaterial(BinStream* stream, const DffMaterial* material)
{
    if (!writeHeader(stream, kChunkMaterial, materialSize(material) - 12) || !writeHeader(stream, kChunkStruct, 28) ||
        !writeI32(stream, material->flags) || !writeBytes(stream, material->colour, 4) ||
        !writeI32(stream, material->reserved) || !writeI32(stream, material->isTextured) ||
        !writeF32(stream, material->ambient) || !writeF32(stream, material->specular) ||
        !writeF32(stream, material->diffuse))
        return false;
    if (material->isTextured && !writeTexture(stream, &material->texture))
        return false;
    if (!writeHeader(stream, kChunkExtension, materialExtensionSize(material)))
        return false;

    const DffMaterialEffects& effects = material->effects;
    if (effects.present &&
        (!writeHeader(stream, kChunkMaterialEffects, materialEffectsSize(&effects) - 12) ||
         !writeU32(stream, effects.effectType) || !writeMaterialEffectSlot(stream, &effects.slots[0]) ||
         !writeMaterialEffectSlot(stream, &effects.slots[1])))
        return false;

    const DffAnimationNames& names = material->animationNames;
    if (names.present) {
        uint32_t count = countOf(names.count);
        if (!writeHeader(stream, kChunkAnimationNames, animationNamesSize(&names) - 12) ||
            !writeHeader(stream, kChunkStruct, 4 + 32 * count) || !writeU32(stream, names.slotWord) ||
            !writeBytes(stream, names.names, 32 * uint64_t(count)))
            return false;
    }

    if (material->hasReflection &&
        (!writeHeader(stream, kChunkReflection, 24) || !writeBytes(stream, material->reflection, 24)))
        return false;
    if (material->hasSpecular &&
        (!writeHeader(stream, kChunkSpecular, 28) || !writeBytes(stream, material->specularData, 28)))
        return false;

    const DffNormalMap& normalMap = material->normalMap;
    if (normalMap.present) {
        if (!writeHeader(stream, kChunkNormalMap, normalMapSize(&normalMap) - 12) ||
            !writeU32(stream, normalMap.flags))
            return false;
        if ((normalMap.flags & kNormalMapHasTexture) && !writeTexture(stream, &normalMap.normalTexture))
            return false;
        if (normalMapHasEnv(normalMap.flags) &&
            (!writeF32(stream, normalMap.envCoefficient) || !writeTexture(stream, &normalMap.envTexture)))
            return false;
    }
    return true;
}
