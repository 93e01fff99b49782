#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

void zvaiNavMeshEdge_2_to_3(zvDataObject& obj)
{
    // The data world keeps bytes as 64-bit integers: the flags move unmasked.
    if (zvPatchUtil::check(obj, "zvaiNavMeshEdge_2_to_3",
                           {{"old_flags", zvPatchUtil::KIND_INT, 0}, {"flags", zvPatchUtil::KIND_INT, 0}}))
    {
        obj["flags"].assign(obj["old_flags"]);
    }
}

#include <Common/Compat/Patches/3/zvaiPatches_3.inl>

void registerAiPatchesSet03(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_3Records::patches);
}
