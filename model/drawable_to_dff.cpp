#include "model/drawable_to_dff.h"

#include "common/log.h"
#include "collision/col_generate.h"
#include "common/vecmath.h"
#include "model/collision_input.h"
#include "model/finish.h"
#include "model/geometry_builder.h"
#include "rwstream/binstream.h"
#include "settings/settings.h"
#include "texconv/texture_dictionary.h"

#include <cstdio>
#include <cstring>
#include <new>

uint32_t hierarchyNodeFlags(uint32_t i, const SrcBone* bones, uint32_t n)
{
    uint32_t flags = 0;
    bool hasChild = false;
    for (uint32_t k = 0; k < n; ++k)
        if (int32_t(bones[k].parentIndex) == int32_t(i))
            hasChild = true;
    if (!hasChild)
        flags |= 1;
    if (i + 1 < n) {
        bool laterSibling = false;
        for (uint32_t k = i + 1; k < n; ++k)
            if (uint16_t(bones[k].parentIndex) == uint16_t(bones[i].parentIndex))
                laterSibling = true;
        if (!laterSibling)
            flags |= 2;
    }
    return flags;
}

void buildSkeletonFrames(const SrcSkeleton& k, DffClump* clump)
{
    clump->frames[0] = DffFrame();
    uint32_t n = k.boneCount;
    for (uint32_t c = 0; c < n && c + 1 < clump->frames.size(); ++c) {
        DffFrame& f = clump->frames[c + 1];
        f = DffFrame();
        if (k.localTransforms) {
            Matrix4 m = srcMatrix(k.localTransforms, c);
            for (int j = 0; j < 3; ++j) {
                f.right[j] = m.m[0 + j];
                f.up[j] = m.m[4 + j];
                f.at[j] = m.m[8 + j];
                f.position[j] = m.m[12 + j];
            }
        }
        const SrcBone& bone = k.bones[c];
        f.parent = int32_t(bone.parentIndex) + 1;
        f.matrixFlags = 0;
        char name[32];
        if (bone.name) {
            std::snprintf(name, sizeof(name), "%.23s", bone.name);
        } else {
            std::snprintf(name, sizeof(name), "bone_%u", c);
        }
        setFrameName(&f.name, name);
        DffBoneHierarchy& h = f.boneHierarchy;
        h.present = 1;
        h.version = 0x100;
        h.nodeId = bone.boneId;
        if (c == 0) {
            h.flags = 0;
            h.keyFrameSize = 36;
            h.nodes.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                h.nodes[i].nodeId = k.bones[i].boneId;
                h.nodes[i].nodeIndex = int32_t(i);
                h.nodes[i].flags = int32_t(hierarchyNodeFlags(i, k.bones.data(), n));
            }
        }
    }
}

namespace {

bool skeletonExported(const SrcDrawable& d)
{
    return gSettings.bExportSkeleton && d.skeleton.present && d.skeleton.bonesPresent && d.skeleton.boneCount != 0;
}

SkinSource skinSourceOf(const SrcDrawable& d)
{
    SkinSource s{};
    s.hasSkeleton = skeletonExported(d);
    s.skeleton = d.skeleton.present ? &d.skeleton : nullptr;
    return s;
}

} // namespace

bool writeClumpFile(const char* path, const DffClump* clump)
{
    BinStream* stream = openFileStream(path);
    if (!stream)
        return false;
    bool written = writeClump(stream, clump);
    bool closed = closeStream(stream);
    return written && closed;
}

bool checkDrawableConversion(const SrcDrawable& d, std::string* whyNot)
{
    if (skeletonExported(d) && !d.skeleton.localTransforms) {
        *whyNot = "its skeleton has no readable local transforms";
        return false;
    }
    std::vector<const SrcModel*> models = srcLodModels(d, srcChooseLod(d, gSettings.iLodLevel));
    if (!checkGeometryInputs(models, nullptr, skinSourceOf(d), whyNot))
        return false;
    if (gSettings.bGenerateCollision) {
        std::vector<const SrcModel*> col = srcLodModels(d, srcChooseLod(d, 3));
        if (!checkCollisionInput(col, nullptr, 0, whyNot))
            return false;
    }
    return true;
}

std::string internalTxdPath(const std::string& modelPath)
{
    size_t dot = modelPath.find_last_of('.');
    if (dot == std::string::npos)
        return modelPath + "internal.txd";
    return modelPath.substr(0, dot + 1) + "internal.txd";
}

static bool convertDrawable(const RscFile& file, const SrcDrawable& d, const char* outputPath, const char* modelName,
                            const char* inputPath)
{
    DffClump clump;
    SkinSource skin = skinSourceOf(d);
    if (skin.hasSkeleton) {
        clump = makeClump(1, int32_t(d.skeleton.boneCount) + 1, 1);
        buildSkeletonFrames(d.skeleton, &clump);
    } else {
        clump = makeClump(1, 1, 1);
        setFrameName(&clump.frames[0].name, modelName);
    }
    DffAtomic& atomic = clump.atomics[0];
    atomic.frameIndex = 0;
    atomic.geometryIndex = 0;
    atomic.flags = kAtomicFlags;

    std::vector<const SrcModel*> models = srcLodModels(d, srcChooseLod(d, gSettings.iLodLevel));
    DffGeometry* geometry = &clump.geometries[0];
    buildGeometry(models, nullptr, d.shaderGroup, geometry, skin, false);

    float centre[3], radius;
    sphereFromBox(d.boundsMin, d.boundsMax, centre, &radius);
    std::memcpy(geometry->morphTargets[0].sphereCentre, centre, sizeof(centre));
    geometry->morphTargets[0].sphereRadius = radius;

    addLightEffects(d.lights, nullptr, nullptr, geometry);
    finishClump(&clump, gSettings.bGenerateDayPrelight, gSettings.bGenerateNightPrelight);

    if (uint32_t(geometry->numVertices) >= 65535)
        writeMessage("  WARNING: Mesh has more than 65535 vertices (%u). Edit this model manually to prevent crashes "
                     "in-game.",
                     unsigned(geometry->numVertices));

    bool result = writeClumpFile(outputPath, &clump);
    clump = DffClump(); // released before the collision mesh is built

    if (gSettings.bGenerateCollision) {
        std::vector<const SrcModel*> col = srcLodModels(d, srcChooseLod(d, 3));
        std::vector<ColSourceModel> input = collisionInput(d, col, nullptr);
        generateCollisionFile(outputPath, modelName, input, nullptr, 0, false, d.boundsMin, d.boundsMax);
    }

    if (d.shaderGroup.present && d.shaderGroup.textureDictionary.present)
        writeInternalTextures(file, d.shaderGroup.textureDictionary, outputPath, inputPath);
    return result;
}

bool convertDrawableToDff(const RscFile& file, const SrcDrawable& d, const char* outputPath, const char* modelName,
                          const char* inputPath)
{
    try {
        return convertDrawable(file, d, outputPath, modelName, inputPath);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool writeInternalTextures(const RscFile& file, RscRef textureDictionary, const char* modelPath, const char* inputPath)
{
    TxdDictionary dict;
    if (!buildTextureDictionaryChecked(file, textureDictionary, inputPath, &dict))
        return false;
    return writeTextureDictionaryFile(internalTxdPath(modelPath).c_str(), &dict);
}
