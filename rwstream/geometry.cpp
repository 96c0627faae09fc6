/*
 * Builds blank geometries and serialises geometries, material lists and materials as nested
 * chunks. A chunk header states its payload length ahead of the payload, so the size functions run
 * first and must follow the same conditions as the writers. Sizes documented as totals include the
 * chunk's own 12-byte header, and the writers subtract 12 to get the length field. writeGeometry
 * emits the struct, the material list and then the extension records; writeMaterial nests its
 * struct, texture and extension the same way. Changing what a writer emits needs the same change
 * in its size function, or the enclosing lengths no longer match.
 */
#include "rwstream/geometry.h"


uint32_t texCoordSetCount(uint32_t format)
{
    // A non-zero count in bits 16-23 overrides the flags: 0x00030004 gives 3. Without it 0x84
    // gives 2, because the two-set flag is tested before the one-set flag.
    uint32_t explicitCount = (format >> 16) & 0xFF;
    if (explicitCount != 0)
        return explicitCount;
    if (format & kGeometryTextured2)
        return 2;
    if (format & kGeometryTextured)
        return 1;
    return 0;
}

DffGeometry makeGeometry(int32_t numTriangles, int32_t numVertices, uint32_t format, uint32_t explicitUvSets,
                         float sphereX, float sphereY, float sphereZ, float sphereRadius)
{
    DffGeometry geometry;
    // Only bits 16-23 are replaced, so the flag and native bits survive: format 0x76 with 2
    // explicit sets becomes 0x20076. Passing 0 leaves the set count to the flag bits.
    geometry.format = (format & ~0x00FF0000u) | ((explicitUvSets & 0xFF) << 16);
    geometry.numVertices = numVertices;

    size_t nt = countOf(numTriangles), nv = countOf(numVertices);
    geometry.triangles.assign(nt, DffTriangle{0, 0, 0xFFFF, 0});
    if (nv > 0) {
        if (geometry.format & kGeometryPrelit)
            geometry.colours.assign(nv * 4, 0);
        uint32_t sets = texCoordSetCount(geometry.format);
        // The format can name up to 255 sets but the table holds 8, so the second test keeps the
        // index in range. The format word keeps the larger number, and writeGeometry then fills
        // the surplus sets from set 0.
        for (uint32_t s = 0; s < sets && s < kMaxTexCoordSets; s++)
            geometry.texCoords[s].assign(nv * 2, 0.0f);
    }
    geometry.morphTargets.resize(1);
    DffMorphTarget& target = geometry.morphTargets[0];
    target.sphereCentre[0] = sphereX;
    target.sphereCentre[1] = sphereY;
    target.sphereCentre[2] = sphereZ;
    target.sphereRadius = sphereRadius;
    // For positions and normals the arrays themselves act as presence flags later: the size
    // function and the writer test whether they are empty, not the format bits.
    if (nv > 0) {
        if (geometry.format & kGeometryPositions)
            target.vertices.assign(nv * 3, 0.0f);
        if (geometry.format & kGeometryNormals)
            target.normals.assign(nv * 3, 0.0f);
    }
    return geometry;
}

uint32_t geometryStructSize(const DffGeometry* geometry)
{
    uint32_t nv = countOf(geometry->numVertices), nt = uint32_t(geometry->triangles.size());
    uint32_t k = texCoordSetCount(geometry->format);
    // Format, triangle count, vertex count and morph-target count, 4 bytes each.
    uint32_t size = 16;
    // A UV pair and a triangle both take 8 bytes, hence the shared factor. Three prelit vertices
    // with one UV set and one triangle add 12 + 8 x (3 + 1) = 44. With no vertices the triangles
    // are left out too, matching the block writeGeometry skips.
    if (nv > 0)
        size += ((geometry->format & kGeometryPrelit) ? 4 * nv : 0) + 8 * (k * nv + nt);
    // The fixed 24 bytes are four sphere floats and two presence words. Array bytes follow the
    // vertex count rather than the array length, since short arrays are padded on writing; three
    // vertices without normals give 24 + 36 = 60.
    for (const DffMorphTarget& target : geometry->morphTargets)
        size += 24 + (target.vertices.empty() ? 0 : 12 * nv) + (target.normals.empty() ? 0 : 12 * nv);
    return size;
}

// Payload length of the geometry's extension chunk, without its header. It must sum the same
// records that writeGeometry puts after that header; absent ones add 0.
static uint32_t geometryExtensionSize(const DffGeometry* geometry)
{
    uint32_t nv = countOf(geometry->numVertices);
    return meshSplitSize(&geometry->meshSplit) + skinSize(&geometry->skin, nv) +
           extraColoursSize(&geometry->extraColours, nv) + breakableSize(&geometry->breakable) +
           effects2dSize(&geometry->effects2d);
}

uint32_t geometrySize(const DffGeometry* geometry)
{
    // 36 covers three headers: the geometry, its struct and its extension. The material list's
    // size already includes its own header.
    return 36 + geometryStructSize(geometry) + materialListSize(&geometry->materials) +
           geometryExtensionSize(geometry);
}

// Sends triangles through a fixed stack buffer in groups of up to 256, so 600 triangles go out as
// 256, 256 and 88. An empty list writes nothing and succeeds.
static bool writeTriangles(BinStream* stream, const std::vector<DffTriangle>& triangles)
{
    uint32_t count = uint32_t(triangles.size());
    uint16_t batch[4 * 256];
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = count - done < 256 ? count - done : 256;
        for (uint32_t i = 0; i < n; i++) {
            const DffTriangle& t = triangles[done + i];
            // The values are placed one by one in the stored order, so the output does not depend
            // on how the struct is laid out in memory.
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

bool writeGeometry(BinStream* stream, const DffGeometry* geometry)
{
    uint32_t nv = countOf(geometry->numVertices);
    uint32_t k = texCoordSetCount(geometry->format);
    if (!writeHeader(stream, kChunkGeometry, geometrySize(geometry) - 12) ||
        !writeHeader(stream, kChunkStruct, geometryStructSize(geometry)) || !writeU32(stream, geometry->format) ||
        !writeI32(stream, int32_t(geometry->triangles.size())) || !writeI32(stream, geometry->numVertices) ||
        !writeI32(stream, int32_t(geometry->morphTargets.size())))
        return false;
    // Same guard as in geometryStructSize; the two must change together.
    if (nv > 0) {
        if ((geometry->format & kGeometryPrelit) && !writeBytes(stream, geometry->colours, 4 * uint64_t(nv)))
            return false;
        // Runs to the format's count, which may exceed the table. With a count of 10, sets 8 and 9
        // have no table entry and take set 0; skipping them would leave the struct shorter than
        // its stated length.
        for (uint32_t s = 0; s < k; s++) {
            // A missing set repeats set 0; with set 0 missing too it is written as zeros.
            const std::vector<float>* set = s < kMaxTexCoordSets ? &geometry->texCoords[s] : nullptr;
            if (!set || set->empty())
                set = &geometry->texCoords[0];
            if (!writeF32Array(stream, *set, 2 * uint64_t(nv)))
                return false;
        }
        if (!writeTriangles(stream, geometry->triangles))
            return false;
    }
    for (const DffMorphTarget& target : geometry->morphTargets) {
        // These two flags decide both the presence words and which arrays follow, so the stated
        // and written contents agree for each target.
        bool hasVertices = !target.vertices.empty(), hasNormals = !target.normals.empty();
        if (!writeF32Array(stream, target.sphereCentre, 3) || !writeF32(stream, target.sphereRadius) ||
            !writeI32(stream, hasVertices) || !writeI32(stream, hasNormals))
            return false;
        if (hasVertices && !writeF32Array(stream, target.vertices, 3 * uint64_t(nv)))
            return false;
        if (hasNormals && !writeF32Array(stream, target.normals, 3 * uint64_t(nv)))
            return false;
    }
    if (!writeMaterialList(stream, &geometry->materials))
        return false;
    // The extension header is written even when no record is present, with length 0. The
    // short-circuiting chain stops at the first failure.
    return writeHeader(stream, kChunkExtension, geometryExtensionSize(geometry)) &&
           writeMeshSplit(stream, &geometry->meshSplit, nv) && writeSkin(stream, &geometry->skin, nv) &&
           writeExtraColours(stream, &geometry->extraColours, nv) && writeBreakable(stream, &geometry->breakable) &&
           writeEffects2d(stream, &geometry->effects2d);
}

uint32_t materialListSize(const DffMaterialList* list)
{
    // 28 is the list header, the struct header and the material count. One index word per material
    // follows, so two materials give 36 before their own chunks are added.
    uint32_t size = 28 + 4 * uint32_t(list->materials.size());
    for (const DffMaterial& material : list->materials)
        size += materialSize(&material);
    return size;
}

bool writeMaterialList(BinStream* stream, const DffMaterialList* list)
{
    uint32_t n = uint32_t(list->materials.size());
    if (!writeHeader(stream, kChunkMaterialList, materialListSize(list) - 12) ||
        !writeHeader(stream, kChunkStruct, 4 + 4 * n) || !writeU32(stream, n))
        return false;
    // The material count drives this loop, so surplus indices are ignored and the index words
    // always match the count just written.
    for (uint32_t i = 0; i < n; i++)
        if (!writeI32(stream, i < list->indices.size() ? list->indices[i] : -1))
            return false;
    for (const DffMaterial& material : list->materials)
        if (!writeMaterial(stream, &material))
            return false;
    return true;
}

// Bytes of one slot including its type word. The known types each have three more words, which
// makes 16, plus the textures flagged as present.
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
    // Type 0 and unknown types consist of the type word alone, as in writeMaterialEffectSlot.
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
        // A presence word comes directly before its optional texture. Any non-zero value counts as
        // present, here and in the size function.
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
    // 16 is the chunk header and effectType. Both slots are counted even when unused, so two slots
    // of type 0 give 16 + 4 + 4 = 24.
    return 16 + materialEffectSlotSize(&effects->slots[0]) + materialEffectSlotSize(&effects->slots[1]);
}

uint32_t animationNamesSize(const DffAnimationNames* names)
{
    if (!names->present)
        return 0;
    // 28 is two headers and slotWord; two names make 92.
    return 28 + 32 * uint32_t(names->names.size());
}

static bool normalMapHasEnv(uint32_t flags)
{
    // The environment bit alone does not count: flags 0x10 yields no environment data, 0x11 does.
    return (flags & kNormalMapHasTexture) && (flags & kNormalMapHasEnvTexture);
}

uint32_t normalMapSize(const DffNormalMap* normalMap)
{
    if (!normalMap->present)
        return 0;
    uint32_t size = 16;
    if (normalMap->flags & kNormalMapHasTexture)
        size += textureSize(&normalMap->normalTexture);
    // The extra 4 bytes are envCoefficient, written just before the environment texture.
    if (normalMapHasEnv(normalMap->flags))
        size += 4 + textureSize(&normalMap->envTexture);
    return size;
}

static uint32_t materialExtensionSize(const DffMaterial* material)
{
    // 36 and 40 are the fixed 24-byte and 28-byte blocks, each with a 12-byte header.
    return materialEffectsSize(&material->effects) + animationNamesSize(&material->animationNames) +
           (material->hasReflection ? 36 : 0) + (material->hasSpecular ? 40 : 0) + normalMapSize(&material->normalMap);
}

uint32_t materialSize(const DffMaterial* material)
{
    // 64 is the 28-byte struct plus three headers: material, struct and extension. An untextured
    // material without extension records is therefore 64 bytes and states a length of 52.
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
        // slotWord is written as stored and is not derived from this count, which shows only in
        // the struct length of 4 + 32 x count. The names are contiguous 32-byte fields, so one
        // call writes them.
        uint32_t count = uint32_t(names.names.size());
        if (!writeHeader(stream, kChunkAnimationNames, animationNamesSize(&names) - 12) ||
            !writeHeader(stream, kChunkStruct, 4 + 32 * count) || !writeU32(stream, names.slotWord) ||
            !writeBytes(stream, names.names.data(), 32 * uint64_t(count)))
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
        // Uses the same helper as normalMapSize, so the coefficient and texture are written
        // exactly when they were counted. The flags word itself goes out unchanged.
        if (normalMapHasEnv(normalMap.flags) &&
            (!writeF32(stream, normalMap.envCoefficient) || !writeTexture(stream, &normalMap.envTexture)))
            return false;
    }
    return true;
}
