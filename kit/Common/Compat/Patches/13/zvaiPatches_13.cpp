/*
 * Hands the set 13 AI patch table from its .inl to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Compat/Patches/13/zvaiPatches_13.inl>

void registerAiPatchesSet13(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_13Records::patches);
}
