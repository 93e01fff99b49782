#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/System/Error/zvError.h>

void zvpSimpleContactConstraintDataInfo_0_to_1(zvDataObject&)
{
    // The stored layout cannot be mapped; the infos go on with zeroed members.
    ZV_ASSERT(0x0AD83433, false, "Patching of zvpSimpleContactConstraintDataInfo not implemented.");
}

#include <Common/Compat/Patches/2010_1/zvpPatches_2010_1.inl>

void registerPhysicsPatchesSet05(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_2010_1Records::patches);
}
