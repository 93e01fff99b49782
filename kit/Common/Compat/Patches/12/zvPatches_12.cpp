#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvBitField_0_zvBitField_new_1(zvDataObject& obj)
{
    const char* fn = "zvBitField_0_zvBitField_new_1";
    if (!check(obj, fn,
               {{"storage", zvPatchUtil::KIND_STRUCT, 0},
                {"numBits", zvPatchUtil::KIND_INT, 0},
                {"words", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataObject storage = obj["storage"].asObject();
    if (!check(storage, fn, {{"numBits", zvPatchUtil::KIND_INT, 0}, {"words", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray from = obj["words"].asArray();
    const zvDataArray to = storage["words"].asArray();
    if (!zvPatchUtil::checkElements(from, fn, "words", zvPatchUtil::KIND_INT) ||
        !zvPatchUtil::checkElements(to, fn, "storage.words", zvPatchUtil::KIND_INT))
    {
        return;
    }
    storage["numBits"].setInt(zvInt32(obj["numBits"].asInt()));
    const int n = from.getSize();
    to.setSize(n);
    for (int i = n - 1; i >= 0; i--)
    {
        to[i].setInt(from[i].asInt());
    }
}

#include <Common/Compat/Patches/12/zvPatches_12.inl>

void registerCommonPatchesSet12(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_12Records::patches);
}
