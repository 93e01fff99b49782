#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

void zvxSkinBinding_1_to_2(zvDataObject& obj)
{
    // A null node keeps its place as an unset name.
    zvPatchUtil::copyObjectStrings(obj, "zvxSkinBinding_1_to_2", "mapping", "nodeNames", "name");
}

#include <Common/Compat/Patches/3/zvPatches_3.inl>

void registerCommonPatchesSet03(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_3Records::patches);
}

void registerGeometryPatchesSet03(zvVersionPatchManager&) {}
