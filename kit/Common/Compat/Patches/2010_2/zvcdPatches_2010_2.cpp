/*
 * Hands the set 06 geometry patch table from its .inl to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/2010_2/zvcdPatches_2010_2.inl>

void registerGeometryPatchesSet06(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_2010_2Records::patches);
}
