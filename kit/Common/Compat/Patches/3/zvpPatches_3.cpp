/*
 * Passes the physics record table from the included .inl to the given manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/3/zvpPatches_3.inl>

void registerPhysicsPatchesSet03(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_3Records::patches);
}
