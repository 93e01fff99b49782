/*
 * Registers the geometry records of set 7, which the included .inl supplies.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/7/zvcdPatches_7.inl>

void registerGeometryPatchesSet07(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_7Records::patches);
}
