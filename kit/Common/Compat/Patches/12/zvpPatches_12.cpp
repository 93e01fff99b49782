/*
 * Adds the two set 12 physics patch tables, 12 and 12b, to the manager, each through its own
 * register function.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/12/zvpPatches_12.inl>
#include <Common/Compat/Patches/12/zvpPatches_12b.inl>

void registerPhysicsPatchesSet12(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_12Records::patches);
}

void registerPhysicsPatchesSet12b(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_12bRecords::patches);
}
