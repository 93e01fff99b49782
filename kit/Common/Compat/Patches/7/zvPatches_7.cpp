/*
 * Registers the common records of set 7, which the included .inl supplies.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/7/zvPatches_7.inl>

void registerCommonPatchesSet07(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_7Records::patches);
}
