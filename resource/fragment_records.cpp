/*
 * Walks the records reachable from a drawable dictionary, a fragment or one of a fragment's inner
 * records, and resolves the pointer slots met on the way. The functions at the end each start a
 * walk with runWalk at one kind of record. From a fragment, control passes down through the
 * physics LOD group, its first LOD and the children to their drawables. Each walker here returns
 * at once when walkFirstVisit gives false.
 */
#include "resource/fragment_records.h"

namespace {

void walkFragmentChild(RscWalk& w, RscRef c)
{
    if (!walkFirstVisit(w, kWalkFragmentChild, c))
        return;
    RscRef d = resolvePointer(walkFile(w), c, kFragmentChildDrawable);
    if (d.present)
        walkFragmentDrawable(w, d);
}

void walkPhysicsLod(RscWalk& w, RscRef p)
{
    if (!walkFirstVisit(w, kWalkPhysicsLod, p))
        return;
    RscFile& f = walkFile(w);
    RscRef children = resolvePointer(f, p, kPhysicsLodChildren);
    if (!children.present)
        return;
    // The count is one byte and reads as 0 when its field lies outside the block, so at most 255
    // slots are passed on.
    walkSlotArray(w, children, rscU8Or0(f, p, kPhysicsLodChildCount), walkFragmentChild);
}

void walkPhysicsLodGroup(RscWalk& w, RscRef g)
{
    if (!walkFirstVisit(w, kWalkPhysicsLodGroup, g))
        return;
    RscRef lod = resolvePointer(walkFile(w), g, kPhysicsLodGroupFirstLod);
    if (lod.present)
        walkPhysicsLod(w, lod);
}

void walkFragment(RscWalk& w, RscRef fr)
{
    if (!walkFirstVisit(w, kWalkFragment, fr))
        return;
    RscFile& f = walkFile(w);
    // The result is dropped: nothing behind this slot is walked.
    resolvePointer(f, fr, kFragmentLights);
    RscRef d = resolvePointer(f, fr, kFragmentDrawable);
    if (d.present)
        walkFragmentDrawable(w, d);
    resolvePointer(f, fr, kFragmentExtraSlot);
    RscRef group = resolvePointer(f, fr, kFragmentPhysicsLodGroup);
    if (group.present)
        walkPhysicsLodGroup(w, group);
}

void walkDrawableDictionary(RscWalk& w, RscRef x)
{
    if (!walkFirstVisit(w, kWalkDrawableDictionary, x))
        return;
    // The hashes are plain 32-bit values with nothing to follow, so only the slot itself is
    // resolved.
    resolvePointer(walkFile(w), x, kDictionaryNameHashes);
    walkPointerList(w, x, kDictionaryDrawables, walkDrawable);
}

} // namespace

void resolveDrawableDictionary(RscFile& f, RscRef dictionary)
{
    runWalk(f, dictionary, walkDrawableDictionary);
}

void resolveFragment(RscFile& f, RscRef fragment)
{
    runWalk(f, fragment, walkFragment);
}

void resolveFragmentDrawable(RscFile& f, RscRef drawable)
{
    runWalk(f, drawable, walkFragmentDrawable);
}

void resolvePhysicsLodGroup(RscFile& f, RscRef group)
{
    runWalk(f, group, walkPhysicsLodGroup);
}

void resolvePhysicsLod(RscFile& f, RscRef lod)
{
    runWalk(f, lod, walkPhysicsLod);
}

void resolveFragmentChild(RscFile& f, RscRef child)
{
    runWalk(f, child, walkFragmentChild);
}
