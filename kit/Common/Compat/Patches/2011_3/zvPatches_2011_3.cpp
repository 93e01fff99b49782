/*
 * Gives a material scale 1 and offset 0 on both texture axes, and adds the common table of set 09
 * to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvxMaterial_2_to_3(zvDataObject& obj)
{
    const char* fn = "zvxMaterial_2_to_3";
    if (!check(obj, fn, {{"uvMapScale", zvPatchUtil::KIND_REALS, 2}, {"uvMapOffset", zvPatchUtil::KIND_REALS, 2}}))
    {
        return;
    }
    const zvDataArray scale = obj["uvMapScale"].asArray();
    const zvDataArray offset = obj["uvMapOffset"].asArray();
    // Both arrays are tested before the loop, so scale and offset are either both written in full
    // or both left alone.
    if (scale.isNull() || offset.isNull() || scale.getSize() < 2 || offset.getSize() < 2)
    {
        zvPatchUtil::reportBadValue(fn, "uvMapScale", "has no storage for two values");
        return;
    }
    for (int i = 0; i < 2; i++)
    {
        scale[i].setReal(1.0f);
        offset[i].setReal(0.0f);
    }
}

#include <Common/Compat/Patches/2011_3/zvPatches_2011_3.inl>

void registerCommonPatchesSet09(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_2011_3Records::patches);
}
