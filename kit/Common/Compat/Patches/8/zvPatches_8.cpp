/*
 * Registers the common records of set 8, which the included .inl supplies.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/8/zvPatches_8.inl>

void registerCommonPatchesSet08(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_8Records::patches);
}
