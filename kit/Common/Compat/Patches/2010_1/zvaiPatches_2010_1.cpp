/*
 * Hands the set 05 AI patch table from its .inl to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/2010_1/zvaiPatches_2010_1.inl>

void registerAiPatchesSet05(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_2010_1Records::patches);
}
