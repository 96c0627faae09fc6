#include "model/fragment.h"

#include "common/log.h"
#include "collision/col_generate.h"
#include "model/collision_input.h"
#include "model/drawable_to_dff.h"
#include "model/finish.h"
#include "model/geometry_builder.h"
#include "model/vehicle_export.h"
#include "resource/fragment_records.h"
#include "rwstream/binstream.h"
#include "settings/settings.h"

#include <cstring>
#include <new>
#include <utility>

std::vector<Matrix4> computeBoneMatrices(const SrcSkeleton& k, bool* chainCut)
{
    std::vector<Matrix4> out;
    uint32_t n = k.boneCount;
    if (!k.bonesPresent || !k.localTransforms || !k.parentIndices)
        return out;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        Matrix4 r = srcMatrix(k.localTransforms, i);
        uint32_t j = i;
        uint32_t steps = 0;
        while (k.bones[j].parentIndex != -1) {
            int32_t parent = srcParentIndex(k, j);
            if (steps >= n || parent < 0 || uint32_t(parent) >= n) {
                *chainCut = true;
                break;
            }
            j = uint32_t(parent);
            r = multiplyAffine(r, srcMatrix(k.localTransforms, j));
            ++steps;
        }
        out[i] = r;
    }
    return out;
}

namespace {

struct ModelList {
    std::vector<const SrcModel*> models;
    std::vector<int32_t> bones;
};

bool hasGeometries(const SrcModel& m)
{
    return m.geometriesPresent && m.listCount > 0;
}

// Bone index of a main-drawable model: its own bone when it is not skinned and the skeleton exists.
int32_t mainBone(const SrcModel& m, bool skeleton)
{
    return (!m.hasSkin && skeleton) ? int32_t(m.boneIndex) : -1;
}

// Index of the first bone whose id equals the child's bone id (16-bit comparison), -1 for none.
int32_t childBone(const SrcSkeleton* k, int16_t boneId)
{
    if (!k)
        return -1;
    for (size_t j = 0; j < k->bones.size(); ++j)
        if (uint16_t(k->bones[j].boneId) == uint16_t(boneId))
            return int32_t(j);
    return -1;
}

void appendChildModels(const SrcDrawable& e, uint32_t level, int32_t bone, ModelList* list)
{
    for (const SrcModel* m : srcLodModels(e, level)) {
        if (!hasGeometries(*m))
            continue;
        list->models.push_back(m);
        list->bones.push_back(bone);
    }
}

void growBox(float mn[3], float mx[3], const float emin[3], const float emax[3])
{
    for (int a = 0; a < 3; ++a) {
        if (emin[a] < mn[a])
            mn[a] = emin[a];
        if (emax[a] > mx[a])
            mx[a] = emax[a];
    }
}

} // namespace

// Loads and converts one fragment.
static bool convertFragment(const char* inputPath, const char* outputPath, const char* modelName)
{
    RscFile file = loadResource(inputPath);
    RscRef root = rscRoot(file);
    if (!root.present) {
        warnNoRootRecord(inputPath);
        return false;
    }
    SrcFragment frag;
    std::string whyNot;
    if (!readFragment(file, root, &frag, &whyNot)) {
        writeMessage("  WARNING: \"%s\" was skipped: %s.", inputPath, whyNot.c_str());
        return false;
    }

    DffClump clump;
    bool result = false;
    if (!frag.hasDrawable) {
        clump = makeClump(0, 1, 0);
        setFrameName(&clump.frames[0].name, modelName);
        result = writeClumpFile(outputPath, &clump);
        return result;
    }

    const SrcDrawable& d = frag.drawable;
    const SrcSkeleton* k = d.skeleton.present ? &d.skeleton : nullptr;
    if (k && k->boneCount > 0 && (!k->bonesPresent || !k->localTransforms || !k->parentIndices)) {
        writeMessage("  WARNING: The skeleton of \"%s\" lacks its bones, local transforms or parent indices; it is "
                     "treated as absent.",
                     inputPath);
        k = nullptr;
    }
    const bool hasSkeleton = gSettings.bExportSkeleton && k;

    bool chainCut = false;
    std::vector<Matrix4> boneMatrices;
    if (k)
        boneMatrices = computeBoneMatrices(*k, &chainCut);
    if (chainCut)
        writeMessage("  WARNING: A bone chain of \"%s\" does not reach a root bone; it was cut there.",
                     inputPath);

    // Render models: the main drawable's level from iLodLevel down, then each child's own level.
    ModelList render;
    const uint32_t mainLevel = srcChooseLod(d, gSettings.iLodLevel);
    for (const SrcModel* m : srcLodModels(d, mainLevel)) {
        if (!hasGeometries(*m))
            continue;
        render.models.push_back(m);
        render.bones.push_back(mainBone(*m, k != nullptr));
    }
    float boxMin[3], boxMax[3];
    std::memcpy(boxMin, d.boundsMin, sizeof(boxMin));
    std::memcpy(boxMax, d.boundsMax, sizeof(boxMax));
    for (const SrcFragmentChild& c : frag.children) {
        if (!c.present || !c.hasDrawable)
            continue;
        const SrcDrawable& e = c.drawable;
        uint32_t level = srcChooseLod(e, gSettings.iLodLevel);
        if (!srcLodFilled(e, level))
            continue;
        appendChildModels(e, level, childBone(k, c.boneId), &render);
        growBox(boxMin, boxMax, e.boundsMin, e.boundsMax);
    }
    float centre[3], radius;
    sphereFromBox(boxMin, boxMax, centre, &radius);

    // Collision models: the main drawable's least detailed level, then each child's list at the main level.
    ModelList col;
    for (const SrcModel* m : srcLodModels(d, srcChooseLod(d, 3))) {
        col.models.push_back(m);
        col.bones.push_back(mainBone(*m, k != nullptr));
    }
    for (const SrcFragmentChild& c : frag.children) {
        if (!c.present || !c.hasDrawable)
            continue;
        if (!srcLodFilled(c.drawable, mainLevel))
            continue;
        appendChildModels(c.drawable, mainLevel, childBone(k, c.boneId), &col);
    }

    SkinSource skin{};
    skin.hasSkeleton = hasSkeleton;
    skin.skeleton = k;
    skin.boneMatrices = boneMatrices.empty() ? nullptr : boneMatrices.data();
    skin.boneMatrixCount = uint32_t(boneMatrices.size());

    // Validate everything the conversion reads before anything is written.
    bool ok = checkGeometryInputs(render.models, render.bones.data(), skin, &whyNot);
    if (ok && gSettings.bGenerateCollision)
        ok = checkCollisionInput(col.models, col.bones.data(), skin.boneMatrixCount, &whyNot);
    if (ok && gSettings.bExportAsVehicle && !render.models.empty() &&
        buildsSkinData(render.models, render.bones.data(), skin) && k && k->boneCount > 0 && !k->inverseBindMatrices) {
        whyNot = "its skeleton has no readable inverse bind matrices for the vehicle export";
        ok = false;
    }
    if (!ok) {
        writeMessage("  WARNING: \"%s\" was skipped: %s.", inputPath, whyNot.c_str());
        return false;
    }

    if (hasSkeleton) {
        clump = makeClump(1, int32_t(k->boneCount) + 1, 1);
        buildSkeletonFrames(*k, &clump);
    } else {
        clump = makeClump(1, 1, 1);
        setFrameName(&clump.frames[0].name, modelName);
    }

    if (render.models.empty()) {
        clump.geometries.clear();
        clump.atomics.clear();
    } else {
        DffAtomic& atomic = clump.atomics[0];
        atomic.frameIndex = 0;
        atomic.geometryIndex = 0;
        atomic.flags = kAtomicFlags;
        DffGeometry* geometry = &clump.geometries[0];
        buildGeometry(render.models, render.bones.data(), d.shaderGroup, geometry, skin,
                      gSettings.bGenerateBreakableModel);
        std::memcpy(geometry->morphTargets[0].sphereCentre, centre, sizeof(centre));
        geometry->morphTargets[0].sphereRadius = radius;

        addLightEffects(frag.lights, k, skin.boneMatrices, geometry);
        finishClump(&clump, gSettings.bGenerateDPForDynamicObjects, gSettings.bGenerateNPForDynamicObjects);

        reportError("Export as vehicle :%d", gSettings.bExportAsVehicle ? 1 : 0);
        bool exported = false;
        if (gSettings.bExportAsVehicle) {
            reportError("Exporting as vehicle...");
            DffClump vehicle;
            std::vector<float> inverse;
            if (k && k->inverseBindMatrices) {
                inverse.resize(size_t(k->boneCount) * 16);
                std::memcpy(inverse.data(), k->inverseBindMatrices, inverse.size() * sizeof(float));
            }
            if (exportAsVehicle(&clump, &vehicle, inverse.empty() ? nullptr : inverse.data(),
                                k ? k->boneCount : 0)) {
                clump = std::move(vehicle);
                for (size_t i = 0; i < clump.geometries.size(); ++i)
                    if (uint32_t(clump.geometries[i].numVertices) >= 65535)
                        writeMessage("  WARNING: Geometry %d has more than 65535 vertices (%u).", int(i),
                                     unsigned(clump.geometries[i].numVertices));
                reportError("Exported as vehicle.");
                exported = true;
            } else {
                reportError("Failed to export as vehicle.");
            }
        }
        if (!exported && !clump.geometries.empty() && uint32_t(clump.geometries[0].numVertices) >= 65535)
            writeMessage("  WARNING: Mesh has more than 65535 vertices (%u). Edit this model manually to prevent "
                         "crashes in-game.",
                         unsigned(clump.geometries[0].numVertices));
    }

    if (gSettings.bGenerateCollision) {
        std::vector<ColSourceModel> input = collisionInput(d, col.models, col.bones.data());
        generateCollisionFile(outputPath, modelName, input, skin.boneMatrices, skin.boneMatrixCount, true, boxMin,
                              boxMax);
    }

    result = writeClumpFile(outputPath, &clump);
    clump = DffClump(); // released before the embedded textures are built

    if (d.shaderGroup.present && d.shaderGroup.textureDictionary.present)
        writeInternalTextures(file, d.shaderGroup.textureDictionary, outputPath, inputPath);
    return result;
}

bool convertFragmentFile(const char* inputPath, const char* outputPath, const char* modelName)
{
    try {
        return convertFragment(inputPath, outputPath, modelName);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
