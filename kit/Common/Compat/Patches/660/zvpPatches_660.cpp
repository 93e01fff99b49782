/*
 * Registers the physics records of set 2, which the included .inl supplies.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/660/zvpPatches_660.inl>

void registerPhysicsPatchesSet02(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_660Records::patches);
}
