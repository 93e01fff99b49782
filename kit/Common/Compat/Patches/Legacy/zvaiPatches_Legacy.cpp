/*
 * Registers the navigation records of set 1, which the included .inl supplies.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/Legacy/zvaiPatches_Legacy.inl>

void registerAiPatchesSet01(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_LegacyRecords::patches);
}
