/*
 * Gathers the models of a fragment's main drawable and its children into a plan, checks that plan,
 * and builds one clump from it. surveyFragment settles the skeleton first, because the model
 * lists, bone lookups and matrices depend on it, and computes the size bounds only once the checks
 * have passed. Each model list keeps a parallel list of bone indices, which geometry planning and
 * collision planning take together. buildFragmentClump then works from the accepted plan: it
 * merges the geometry, finishes the clump and may replace it with a vehicle version. The plan
 * holds pointers into the fragment, so the fragment must outlive it.
 */
#include "model/fragment.h"

#include "common/little_endian.h"
#include "common/message_sink.h"
#include "model/collision_input.h"
#include "model/drawable_to_dff.h"
#include "model/finish.h"
#include "model/output_bounds.h"
#include "model/vehicle_export.h"

#include <cstring>
#include <utility>

namespace {

// Parents a chain is followed for at most; real skeletons have far shorter chains.
constexpr uint32_t kMaxChainParents = 256;

// The parent a chain steps to from bone j: -1 at a root, -2 when the parent lies outside the skeleton.
int32_t chainParent(const SrcSkeleton& k, uint32_t j)
{
    // The root marker is tested on the raw value first, so that a root (-1) stays distinct from a
    // bad parent (-2). In a skeleton of 40 bones, parent 39 is accepted and parent 40 gives -2.
    if (k.bones[j].parentIndex == -1)
        return -1;
    int32_t parent = srcParentIndex(k, j);
    return (parent < 0 || uint32_t(parent) >= k.boneCount) ? -2 : parent;
}

// Marks every bone that lies on a loop of parents, in one pass: each bone is entered once, and a walk that meets
// a bone of its own path has closed a loop there.
std::vector<uint8_t> bonesOnLoops(const SrcSkeleton& k)
{
    // On-path and done must differ: meeting an on-path bone closes a new loop, while meeting a
    // done bone only joins a chain that an earlier walk has already judged.
    const uint8_t kUnseen = 0, kOnPath = 1, kDone = 2;
    const uint32_t n = k.boneCount;
    std::vector<uint8_t> state(n, kUnseen), onLoop(n, 0);
    std::vector<uint32_t> path;
    for (uint32_t start = 0; start < n; ++start) {
        if (state[start] != kUnseen)
            continue;
        path.clear();
        int32_t j = int32_t(start);
        while (j >= 0 && state[size_t(j)] == kUnseen) {
            state[size_t(j)] = kOnPath;
            path.push_back(uint32_t(j));
            j = chainParent(k, uint32_t(j));
        }
        // Only the tail of the path from bone j on is the loop. With parents 0 to 1, 1 to 2 and 2
        // to 1, the path is 0, 1, 2 and j is 1; going backwards marks 2 and 1 and stops, so bone
        // 0, which merely leads into the loop, stays unmarked.
        if (j >= 0 && state[size_t(j)] == kOnPath)
            for (size_t p = path.size(); p-- > 0;) {
                onLoop[path[p]] = 1;
                if (path[p] == uint32_t(j))
                    break;
            }
        for (uint32_t b : path)
            state[b] = kDone;
    }
    return onLoop;
}

} // namespace

// Sets *chainCut on a cut but never clears it, so the caller must start it at false. Returns an
// empty list when one of the needed arrays is absent. Each bone walks its own chain afresh and
// does not reuse its parent's finished matrix, so a cut depends on where that bone's walk began.
std::vector<Matrix4> computeBoneMatrices(const SrcSkeleton& k, bool* chainCut)
{
    std::vector<Matrix4> out;
    uint32_t n = k.boneCount;
    if (!k.bonesPresent || !k.localTransforms || !k.parentIndices)
        return out;
    out.resize(n);
    const std::vector<uint8_t> onLoop = bonesOnLoops(k);
    const uint32_t kNoBone = UINT32_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        Matrix4 r = srcMatrix(k.localTransforms, i);
        uint32_t j = i;
        uint32_t steps = 0;
        // The first bone of the chain that lies on a loop: reaching it again would repeat the loop.
        uint32_t loopEntry = onLoop[i] ? i : kNoBone;
        while (k.bones[j].parentIndex != -1) {
            int32_t parent = chainParent(k, j);
            // A negative parent here can only be the out-of-range case, since the loop condition
            // has already stopped at roots. If bone 0 hangs on bone 1, and bones 1 and 2 are each
            // other's parent, bone 0 multiplies in 1 and 2 and is cut when 1 comes up again.
            if (parent < 0 || uint32_t(parent) == loopEntry || steps >= kMaxChainParents) {
                *chainCut = true;
                break;
            }
            j = uint32_t(parent);
            // Only the first loop bone met is recorded; moving the entry along with the walk would
            // keep the test above from recognising the return to it.
            if (loopEntry == kNoBone && onLoop[j])
                loopEntry = j;
            // The accumulated product stays the left operand, so the bone's own transform comes
            // first and the root's last. Matrix products do not commute, so swapping the operands
            // would place the bones differently.
            r = multiplyAffine(r, srcMatrix(k.localTransforms, j));
            ++steps;
        }
        // A cut chain still yields a matrix: the product of the transforms gathered up to the cut.
        out[i] = r;
    }
    return out;
}

namespace {

bool hasGeometries(const SrcModel& m)
{
    return m.geometriesPresent && m.listCount > 0;
}

// Bone index of a main-drawable model: its own bone when it is not skinned and the skeleton exists.
int32_t mainBone(const SrcModel& m, bool skeleton)
{
    // A skinned model gets -1 so that fillVertices leaves its positions unmoved and keeps the
    // weights it brings itself.
    return (!m.hasSkin && skeleton) ? int32_t(m.boneIndex) : -1;
}

// Index of the first bone whose id equals the child's bone id (16-bit comparison), -1 for none.
int32_t childBone(const SrcSkeleton* k, const std::vector<uint32_t>& byId, int16_t boneId)
{
    // Without a skeleton or a matching id the child gets -1, and its vertices are then merged in
    // unmoved.
    return k ? firstBoneWithId(k->bones, byId, uint16_t(boneId)) : -1;
}

// The only place that extends these lists, so models[i] and bones[i] always belong together.
void appendModel(const SrcModel* m, int32_t bone, FragmentModels* list)
{
    list->models.push_back(m);
    list->bones.push_back(bone);
}

// Unlike mainBone, the given bone applies to skinned models too: their positions are moved by it,
// while their own weights are kept.
void appendChildModels(const SrcDrawable& e, uint32_t level, int32_t bone, FragmentModels* list)
{
    for (const SrcModel* m : srcLodModels(e, level))
        if (hasGeometries(*m))
            appendModel(m, bone, list);
}

// Grows the box in place, so mn and mx must already hold a valid box; surveyRenderModels seeds
// them from the main drawable.
void growBox(float mn[3], float mx[3], const float emin[3], const float emax[3])
{
    for (int a = 0; a < 3; ++a) {
        if (emin[a] < mn[a])
            mn[a] = emin[a];
        if (emax[a] > mx[a])
            mx[a] = emax[a];
    }
}

// The main skeleton, or none when it lacks what the conversion reads (with a warning); its bone matrices.
void surveySkeleton(const SrcDrawable& d, const char* inputPath, const Settings& settings, FragmentPlan* plan,
                    MessageSink& sink)
{
    const SrcSkeleton* k = d.skeleton.present ? &d.skeleton : nullptr;
    // A skeleton with zero bones passes even without these arrays; computeBoneMatrices then
    // returns either way an empty list.
    if (k && k->boneCount > 0 && (!k->bonesPresent || !k->localTransforms || !k->parentIndices)) {
        sendMessage(sink,
                    "  WARNING: The skeleton of \"%s\" lacks its bones, local transforms or parent indices; it is "
                    "treated as absent.",
                    inputPath);
        k = nullptr;
    }
    plan->skeleton = k;
    // The skeleton pointer stays set when bExportSkeleton is off, so models are still placed by
    // their bones; this flag only governs the bone frames and the skin data.
    plan->hasSkeleton = settings.bExportSkeleton && k;
    bool chainCut = false;
    if (k)
        plan->boneMatrices = computeBoneMatrices(*k, &chainCut);
    if (chainCut)
        sendMessage(sink, "  WARNING: A bone chain of \"%s\" does not reach a root bone; it was cut there.", inputPath);
}

// Render models: the main drawable's level from iLodLevel down, then each child's own level (growing the box).
void surveyRenderModels(const SrcFragment& frag, uint32_t mainLevel, const std::vector<uint32_t>& byId,
                        const Settings& settings, FragmentPlan* plan)
{
    const SrcDrawable& d = frag.drawable;
    for (const SrcModel* m : srcLodModels(d, mainLevel))
        if (hasGeometries(*m))
            appendModel(m, mainBone(*m, plan->skeleton != nullptr), &plan->render);
    std::memcpy(plan->boxMin, d.boundsMin, sizeof(plan->boxMin));
    std::memcpy(plan->boxMax, d.boundsMax, sizeof(plan->boxMax));
    for (const SrcFragmentChild& c : frag.children) {
        if (!c.present || !c.hasDrawable)
            continue;
        const SrcDrawable& e = c.drawable;
        // The level is chosen anew for each child, as its filled levels may differ from the main
        // drawable's. A child with nothing at the chosen level adds neither models nor its box.
        uint32_t level = srcChooseLod(e, settings.iLodLevel);
        if (!srcLodFilled(e, level))
            continue;
        appendChildModels(e, level, childBone(plan->skeleton, byId, c.boneId), &plan->render);
        growBox(plan->boxMin, plan->boxMax, e.boundsMin, e.boundsMax);
    }
}

// Collision models: the main drawable's least detailed level, then each child's list at the main level.
void surveyCollisionModels(const SrcFragment& frag, uint32_t mainLevel, const std::vector<uint32_t>& byId,
                           FragmentPlan* plan)
{
    for (const SrcModel* m : srcLodModels(frag.drawable, srcChooseLod(frag.drawable, 3)))
        appendModel(m, mainBone(*m, plan->skeleton != nullptr), &plan->collision);
    // Here the main drawable's level is used as it is, so a child whose own list at that level is
    // not filled adds no collision models.
    for (const SrcFragmentChild& c : frag.children)
        if (c.present && c.hasDrawable && srcLodFilled(c.drawable, mainLevel))
            appendChildModels(c.drawable, mainLevel, childBone(plan->skeleton, byId, c.boneId), &plan->collision);
}

// Everything the build reads, checked before anything is built.
bool checkFragmentPlan(FragmentPlan& plan, const Settings& settings, std::string* whyNot)
{
    // This view points into plan.boneMatrices and planGeometry stores a copy of it in the plan, so
    // boneMatrices must not be resized from here on.
    SkinSource skin = plan.skin();
    if (!planGeometry(plan.render.models, plan.render.bones.data(), skin, &plan.geometry, whyNot))
        return false;
    if (settings.bGenerateCollision && !planCollisionInput(plan.collision.models, plan.collision.bones.data(),
                                                           skin.boneMatrixCount, &plan.collisionPlan, whyNot))
        return false;
    // planGeometry asks for inverse bind matrices only when the low byte of the bone count is not
    // zero. The vehicle export needs them for any count above zero, so a skeleton of 256 bones
    // without them is turned down here.
    const SrcSkeleton* k = plan.skeleton;
    if (settings.bExportAsVehicle && !plan.render.models.empty() && plan.geometry.withSkin && k && k->boneCount > 0 &&
        !k->inverseBindMatrices) {
        *whyNot = "its skeleton has no readable inverse bind matrices for the vehicle export";
        return false;
    }
    return true;
}

// The vehicle export of the finished clump with its notices, when bExportAsVehicle asks for it; the size warnings
// of whichever clump is kept.
void exportVehicle(const FragmentPlan& plan, const Settings& settings, DffClump* clump, MessageSink& sink)
{
    sendError(sink, "Export as vehicle :%d", settings.bExportAsVehicle ? 1 : 0);
    bool exported = false;
    if (settings.bExportAsVehicle) {
        sendError(sink, "Exporting as vehicle...");
        const SrcSkeleton* k = plan.skeleton;
        DffClump vehicle;
        std::vector<float> inverse;
        // Sixteen floats per bone, converted from little-endian. The list stays empty without a
        // skeleton or matrices, and the export then receives a null pointer.
        if (k && k->inverseBindMatrices) {
            inverse.resize(size_t(k->boneCount) * 16);
            loadLeF32s(k->inverseBindMatrices, inverse.data(), inverse.size());
        }
        // The export fills a separate clump, and the finished one is replaced only on success;
        // after a failure it stays in place and gets the ordinary size warning below.
        if (exportAsVehicle(clump, &vehicle, inverse.empty() ? nullptr : inverse.data(), k ? k->boneCount : 0,
                            settings)) {
            *clump = std::move(vehicle);
            for (size_t i = 0; i < clump->geometries.size(); ++i)
                if (uint32_t(clump->geometries[i].numVertices) >= 65535)
                    sendMessage(sink, "  WARNING: Geometry %d has more than 65535 vertices (%u).", int(i),
                                unsigned(clump->geometries[i].numVertices));
            sendError(sink, "Exported as vehicle.");
            exported = true;
        } else {
            sendError(sink, "Failed to export as vehicle.");
        }
    }
    if (!exported && !clump->geometries.empty())
        warnLargeMesh(clump->geometries[0], sink);
}

} // namespace

// The result borrows from the plan and is valid only while the plan lives and boneMatrices keeps
// its storage.
SkinSource FragmentPlan::skin() const
{
    SkinSource s{};
    s.hasSkeleton = hasSkeleton;
    s.skeleton = skeleton;
    s.boneMatrices = boneMatrices.empty() ? nullptr : boneMatrices.data();
    s.boneMatrixCount = uint32_t(boneMatrices.size());
    return s;
}

// The plan must be freshly constructed, because models are appended to its lists without clearing
// them. After false it may be partly filled and is not fit for building.
bool surveyFragment(const SrcFragment& fragment, const char* inputPath, const char* modelName, const Settings& settings,
                    FragmentPlan* plan, std::string* whyNot, MessageSink& sink)
{
    surveySkeleton(fragment.drawable, inputPath, settings, plan, sink);
    const uint32_t mainLevel = srcChooseLod(fragment.drawable, settings.iLodLevel);
    std::vector<uint32_t> byId;
    if (plan->skeleton)
        byId = bonesById(plan->skeleton->bones, plan->skeleton->bones.size());
    surveyRenderModels(fragment, mainLevel, byId, settings, plan);
    surveyCollisionModels(fragment, mainLevel, byId, plan);
    if (!checkFragmentPlan(*plan, settings, whyNot))
        return false;
    plan->clumpBound = fragmentClumpBound(fragment, *plan, settings, std::strlen(modelName));
    if (settings.bGenerateCollision)
        plan->collisionBound = collisionModelsBound(plan->collision.models, settings);
    return true;
}

DffClump emptyFragmentClump(const char* modelName)
{
    DffClump clump = makeClump(0, 1, 0);
    setFrameName(&clump.frames[0].name, modelName);
    return clump;
}

DffClump buildFragmentClump(const SrcFragment& fragment, const FragmentPlan& plan, const char* modelName,
                            const Settings& settings, MessageSink& sink)
{
    DffClump clump = makeModelClump(plan.hasSkeleton ? plan.skeleton : nullptr, modelName);
    // Without render models the clump keeps only its frames. Returning here also skips the
    // finishing and the vehicle export with its notices.
    if (plan.render.models.empty()) {
        clump.geometries.clear();
        clump.atomics.clear();
        return clump;
    }
    SkinSource skin = plan.skin();
    DffGeometry* geometry = &clump.geometries[0];
    // This must come before the other geometry steps: buildGeometry assigns a whole new geometry,
    // so a sphere or light effects set earlier would be lost.
    buildGeometry(plan.geometry, fragment.drawable.shaderGroup, geometry, settings.bGenerateBreakableModel, settings);
    setBoundingSphere(plan.boxMin, plan.boxMax, geometry);
    addLightEffects(fragment.lights, plan.skeleton, skin.boneMatrices, settings, geometry);
    finishClump(&clump, settings.bGenerateDPForDynamicObjects, settings.bGenerateNPForDynamicObjects, settings);
    // Comes last because it may replace the whole clump, after which the geometry pointer above
    // must no longer be used.
    exportVehicle(plan, settings, &clump, sink);
    return clump;
}

// Relies on the collision plan, which surveyFragment fills only with bGenerateCollision.
std::vector<ColSourceModel> fragmentCollisionInput(const SrcFragment& fragment, const FragmentPlan& plan)
{
    return collisionInput(fragment.drawable, plan.collisionPlan);
}
