/*
 * Hands the record table from the included .inl to the given patch manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/2011_3/zvcdPatches_2011_3.inl>

void registerGeometryPatchesSet09(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_2011_3Records::patches);
}
