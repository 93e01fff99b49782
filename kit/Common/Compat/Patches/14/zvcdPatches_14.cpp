/*
 * Hands the set 14 geometry patch table from its .inl to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/14/zvcdPatches_14.inl>

void registerGeometryPatchesSet14(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_14Records::patches);
}
