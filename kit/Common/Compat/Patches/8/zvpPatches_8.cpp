/*
 * Upgrades three physics classes and registers the set's record table from the included .inl. The
 * functions move a reference, replace a dropped enumeration value, and clear unused lanes of a
 * transform.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvpBreakableShape_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvpBreakableShape_0_to_1", "oldPhysicsShape", "physicsShape");
}

void zvpWorldCinfo_16_to_17(zvDataObject& obj)
{
    // Broadphase type 3 was dropped; its worlds run the type 2 one.
    if (check(obj, "zvpWorldCinfo_16_to_17", {{"broadPhaseType", zvPatchUtil::KIND_INT, 0}}) &&
        zvInt32(obj["broadPhaseType"].asInt()) == 3)
    {
        obj["broadPhaseType"].setInt(2);
    }
}

void zvpConvexTransformShape_1_to_2(zvDataObject& obj)
{
    if (!check(obj, "zvpConvexTransformShape_1_to_2",
               {{"transform", zvPatchUtil::KIND_REALS, 12}, {"extraScale", zvPatchUtil::KIND_REALS, 4}}))
    {
        return;
    }
    const zvReal* stored = obj["transform"].asVec12();
    zvReal t[12] = {};
    // Without stored values the loop does not run, and twelve zeros are written back.
    for (int i = 0; stored && i < 12; i++)
    {
        t[i] = stored[i];
    }
    // The twelve reals are three groups of four; this clears the last lane of the first and third
    // groups. The middle group, lanes 4 to 7, stays as stored.
    t[3] = 0.0f;
    t[11] = 0.0f;
    obj["transform"].setVec(t, 12);
    const zvReal zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    obj["extraScale"].setVec(zero, 4);
}

#include <Common/Compat/Patches/8/zvpPatches_8.inl>

void registerPhysicsPatchesSet08(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_8Records::patches);
}
