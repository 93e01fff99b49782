/*
 * Registers the common record table from the .inl; the geometry function leaves its manager
 * untouched.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/4/zvPatches_4.inl>

void registerCommonPatchesSet04(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_4Records::patches);
}

void registerGeometryPatchesSet04(zvVersionPatchManager&) {}
