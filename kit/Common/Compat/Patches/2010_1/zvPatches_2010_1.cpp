/*
 * Sets the time factor of motion states to 1, splits old vertex element codes into type and count,
 * and adds the common table of set 05 to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/System/Error/zvError.h>

using zvPatchUtil::check;

void zvMotionState_0_to_1(zvDataObject& obj)
{
    if (check(obj, "zvMotionState_0_to_1", {{"timeFactor", zvPatchUtil::KIND_REAL, 0}}))
    {
        obj["timeFactor"].setReal(1.0f);
    }
}

void zvxVertexDescriptionElementDecl_1_to_2(zvDataObject& obj)
{
    if (!check(obj, "zvxVertexDescriptionElementDecl_1_to_2",
               {{"type", zvPatchUtil::KIND_INT, 0}, {"numElements", zvPatchUtil::KIND_INT, 0}}))
    {
        return;
    }
    // The old codes named element counts of floats; the new ones split the
    // element type from the count.
    static const zvInt32 types[8] = {0, 1, 2, 3, 4, 4, 4, 4};
    static const zvInt32 counts[8] = {0, 4, 2, 1, 1, 2, 3, 4};
    // Read once before either write, because type is both the input code and an output: code 6
    // becomes type 4 with count 3. A code outside 0 to 7 leaves both members unchanged.
    const zvInt64 type = obj["type"].asInt();
    if (type < 0 || type >= 8)
    {
        ZV_ASSERT(0x5BCA7459, false, "0");
        return;
    }
    obj["type"].setInt(types[type]);
    obj["numElements"].setInt(counts[type]);
}

#include <Common/Compat/Patches/2010_1/zvPatches_2010_1.inl>

void registerCommonPatchesSet05(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_2010_1Records::patches);
}

void registerGeometryPatchesSet05(zvVersionPatchManager&) {}
