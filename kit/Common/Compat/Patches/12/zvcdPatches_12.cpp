/*
 * Hands the set 12 geometry patch table from its .inl to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/12/zvcdPatches_12.inl>

void registerGeometryPatchesSet12(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_12Records::patches);
}
