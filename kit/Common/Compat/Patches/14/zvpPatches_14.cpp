/*
 * Adds the two set 14 physics patch tables, 14 and 14b, to the manager, each through its own
 * register function.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/14/zvpPatches_14.inl>
#include <Common/Compat/Patches/14/zvpPatches_14b.inl>

void registerPhysicsPatchesSet14(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_14Records::patches);
}

void registerPhysicsPatchesSet14b(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_14bRecords::patches);
}
