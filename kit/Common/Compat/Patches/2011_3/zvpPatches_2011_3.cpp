/*
 * Registers this set's physics patch table and defines a patch function that only logs a warning.
 * That function leaves its object parameter unnamed, so it neither reads nor changes the data.
 */
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/System/Error/zvError.h>

void zvpBvCompressedMeshShape_1_to_2(zvDataObject&)
{
    // The data loads unchanged; only a new export removes the artifacts.
    ZV_WARN(0x7BDF87FA, "zvpBvCompressedMeshShape instances previous to version 2 had compression artifacts and "
                        "must be reexported");
}

#include <Common/Compat/Patches/2011_3/zvpPatches_2011_3.inl>

void registerPhysicsPatchesSet09(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_2011_3Records::patches);
}
