/*
 * Registers the geometry records of set 8, which the included .inl supplies.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/8/zvcdPatches_8.inl>

void registerGeometryPatchesSet08(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvcdPatches_8Records::patches);
}
