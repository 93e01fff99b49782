/*
 * Registers the common records of set 1 from the included .inl; the geometry function adds
 * nothing.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/Legacy/zvPatches_Legacy.inl>

void registerCommonPatchesSet01(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_LegacyRecords::patches);
}

void registerGeometryPatchesSet01(zvVersionPatchManager&) {}
