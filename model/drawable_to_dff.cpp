/*
 * Turns one drawable into a clump in two stages. planDrawableConversion checks the input and
 * computes the size bounds; buildDrawableClump and drawableCollisionInput expect a plan it
 * accepted, as they return no failure themselves. The plan points into the drawable's views and
 * carries the skeleton decision in geometry.skin.hasSkeleton, so that planning and building agree
 * on the frames. Building then runs from the frames through the geometry, bounding sphere and
 * light effects to finishClump.
 */
#include "model/drawable_to_dff.h"

#include "common/message_sink.h"
#include "common/vecmath.h"
#include "model/collision_input.h"
#include "model/finish.h"
#include "model/output_bounds.h"

#include <cstdio>
#include <cstring>

// Scans the bones anew for one node, so asking for every node takes quadratic time;
// hierarchyNodeFlagsOfAll gives the same values in linear time. The last bone never gets 2,
// although nothing follows it. Parents -1, 0, 0 give the flags 2, 1, 1.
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

std::vector<uint32_t> hierarchyNodeFlagsOfAll(const SrcBone* bones, uint32_t n)
{
    std::vector<uint8_t> hasChild(n, 0);
    for (uint32_t k = 0; k < n; ++k) {
        int32_t parent = bones[k].parentIndex;
        if (parent >= 0 && uint32_t(parent) < n)
            hasChild[size_t(parent)] = 1;
    }
    // From the last bone back: a bone has a later sibling when a later bone's parent was already seen.
    std::vector<bool> parentSeen(65536, false);
    std::vector<uint32_t> flags(n, 0);
    for (uint32_t i = n; i-- > 0;) {
        uint16_t parent = uint16_t(bones[i].parentIndex);
        if (!hasChild[i])
            flags[i] |= 1;
        // Tested before the bone's own parent is marked, or each bone would count as its own later
        // sibling. Parent -1 becomes index 65535, which the 65536 entries still hold.
        if (i + 1 < n && !parentSeen[parent])
            flags[i] |= 2;
        parentSeen[parent] = true;
    }
    return flags;
}

void buildSkeletonFrames(const SrcSkeleton& k, DffClump* clump)
{
    uint32_t n = k.boneCount;
    // Bone c fills frame c + 1, since frame 0 is the root; the second test stops at the frames the
    // clump has.
    for (uint32_t c = 0; c < n && c + 1 < clump->frames.size(); ++c) {
        DffFrame& f = clump->frames[c + 1];
        // Without local transforms the frame keeps what makeClump gave it; planDrawableConversion
        // refuses an exported skeleton in that state.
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
        // Parent -1 becomes frame 0, the root, and parent bone 4 becomes frame 5.
        f.parent = int32_t(bone.parentIndex) + 1;
        f.matrixFlags = 0;
        // The bone's name cut to 23 characters, or "bone_<index>".
        f.name.present = 1;
        if (bone.name)
            f.name.text.assign(bone.name, strnlen(bone.name, 23));
        else
            f.name.text = "bone_" + std::to_string(c);
        DffBoneHierarchy& h = f.boneHierarchy;
        h.present = 1;
        h.version = 0x100;
        h.nodeId = bone.boneId;
        if (c == 0) {
            h.flags = 0;
            h.keyFrameSize = 36;
            h.nodes.resize(n);
            std::vector<uint32_t> flags = hierarchyNodeFlagsOfAll(k.bones.data(), n);
            for (uint32_t i = 0; i < n; ++i) {
                h.nodes[i].nodeId = k.bones[i].boneId;
                h.nodes[i].nodeIndex = int32_t(i);
                h.nodes[i].flags = int32_t(flags[i]);
            }
        }
    }
}

namespace {

bool skeletonExported(const SrcDrawable& d, const Settings& settings)
{
    return settings.bExportSkeleton && d.skeleton.present && d.skeleton.bonesPresent && d.skeleton.boneCount != 0;
}

SkinSource skinSourceOf(const SrcDrawable& d, const Settings& settings)
{
    // The skeleton pointer is set even when the skeleton is not exported, so hasSkeleton, not the
    // pointer, tells whether bone frames are wanted.
    SkinSource s{};
    s.hasSkeleton = skeletonExported(d, settings);
    s.skeleton = d.skeleton.present ? &d.skeleton : nullptr;
    return s;
}

} // namespace

DffClump makeModelClump(const SrcSkeleton* skeleton, const char* modelName)
{
    DffClump clump;
    // The extra frame is the root, so 30 bones make 31 frames. buildSkeletonFrames starts at frame
    // 1, and modelName is used only without a skeleton.
    if (skeleton) {
        clump = makeClump(1, int32_t(skeleton->boneCount) + 1, 1);
        buildSkeletonFrames(*skeleton, &clump);
    } else {
        clump = makeClump(1, 1, 1);
        setFrameName(&clump.frames[0].name, modelName);
    }
    DffAtomic& atomic = clump.atomics[0];
    atomic.frameIndex = 0;
    atomic.geometryIndex = 0;
    atomic.flags = kAtomicFlags;
    return clump;
}

void setBoundingSphere(const float boxMin[3], const float boxMax[3], DffGeometry* geometry)
{
    float centre[3], radius;
    sphereFromBox(boxMin, boxMax, centre, &radius);
    std::memcpy(geometry->morphTargets[0].sphereCentre, centre, sizeof(centre));
    geometry->morphTargets[0].sphereRadius = radius;
}

void warnLargeMesh(const DffGeometry& geometry, MessageSink& sink)
{
    if (uint32_t(geometry.numVertices) >= 65535)
        sendMessage(sink,
                    "  WARNING: Mesh has more than 65535 vertices (%u). Edit this model manually to prevent crashes "
                    "in-game.",
                    unsigned(geometry.numVertices));
}

bool planDrawableConversion(const SrcDrawable& d, const char* modelName, const Settings& settings, DrawablePlan* plan,
                            std::string* whyNot)
{
    *plan = DrawablePlan();
    plan->drawable = &d;
    if (skeletonExported(d, settings) && !d.skeleton.localTransforms) {
        *whyNot = "its skeleton has no readable local transforms";
        return false;
    }
    std::vector<const SrcModel*> models = srcLodModels(d, srcChooseLod(d, settings.iLodLevel));
    if (!planGeometry(models, nullptr, skinSourceOf(d, settings), &plan->geometry, whyNot))
        return false;
    plan->clumpBound = drawableClumpBound(d, plan->geometry, settings, std::strlen(modelName));
    if (settings.bGenerateCollision) {
        std::vector<const SrcModel*> col = srcLodModels(d, srcChooseLod(d, 3));
        // Without bone indexes every model counts as bone -1, so the matrix count of 0 is never
        // compared with anything.
        if (!planCollisionInput(col, nullptr, 0, &plan->collision, whyNot))
            return false;
        plan->withCollision = true;
        plan->collisionBound = collisionModelsBound(plan->collision.models, settings);
    }
    return true;
}

DffClump buildDrawableClump(const DrawablePlan& plan, const char* modelName, const Settings& settings,
                            MessageSink& sink)
{
    const SrcDrawable& d = *plan.drawable;
    DffClump clump = makeModelClump(plan.geometry.skin.hasSkeleton ? &d.skeleton : nullptr, modelName);
    DffGeometry* geometry = &clump.geometries[0];
    buildGeometry(plan.geometry, d.shaderGroup, geometry, false, settings);
    setBoundingSphere(d.boundsMin, d.boundsMax, geometry);
    // Light effects go in before finishClump, whose scaling must reach their positions. The null
    // skeleton and matrices leave each light where the drawable has it.
    addLightEffects(d.lights, nullptr, nullptr, settings, geometry);
    finishClump(&clump, settings.bGenerateDayPrelight, settings.bGenerateNightPrelight, settings);
    warnLargeMesh(*geometry, sink);
    return clump;
}

// Without bGenerateCollision the plan lists no collision models, and the result is empty.
std::vector<ColSourceModel> drawableCollisionInput(const DrawablePlan& plan)
{
    return collisionInput(*plan.drawable, plan.collision);
}
