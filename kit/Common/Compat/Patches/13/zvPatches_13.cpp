/*
 * Reads and fills the fixed-size integer data arrays of objects being patched, and adds the set 13
 * common table to the manager. Each helper runs check on the members it needs before it touches
 * them and returns early when that fails. The helpers stand above the .inl include, so code in
 * that file can name them.
 */
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

// Joins the six values of data_old and the two of extras into data: old 0 to 5 keep their places,
// extras go to 6 and 7. Nothing is written unless all three arrays have storage.
void zvAabbHalf_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvAabbHalf_0_to_1";
    if (!check(obj, fn,
               {{"data_old", zvPatchUtil::KIND_INTS, 6},
                {"extras", zvPatchUtil::KIND_INTS, 2},
                {"data", zvPatchUtil::KIND_INTS, 8}}))
    {
        return;
    }
    const zvDataArray old = obj["data_old"].asArray();
    const zvDataArray extras = obj["extras"].asArray();
    const zvDataArray data = obj["data"].asArray();
    if (old.isNull() || extras.isNull() || data.isNull())
    {
        zvPatchUtil::reportBadValue(fn, "data", "has no storage");
        return;
    }
    if (data.getSize() != 8)
    {
        data.setSize(8);
    }
    for (int i = 0; i < 6; i++)
    {
        data[i].setInt(old[i].asInt());
    }
    data[6].setInt(extras[0].asInt());
    data[7].setInt(extras[1].asInt());
}

void writeDataQuad(zvDataObject& obj, const zvInt32 (&v)[4])
{
    if (!check(obj, "writeDataQuad", {{"data", zvPatchUtil::KIND_INTS, 4}}))
    {
        return;
    }
    const zvDataArray data = obj["data"].asArray();
    for (int i = 0; i < 4 && !data.isNull(); i++)
    {
        data[i].setInt(v[i]);
    }
}

void readDataQuad(zvDataObject& obj, zvInt32 (&out)[4])
{
    // Zeroed before the check, so a failed check or a null array gives the caller zeros, not stale
    // values.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!check(obj, "readDataQuad", {{"data", zvPatchUtil::KIND_INTS, 4}}))
    {
        return;
    }
    const zvDataArray data = obj["data"].asArray();
    for (int i = 0; i < 4 && !data.isNull(); i++)
    {
        out[i] = data[i].asInt();
    }
}

#include <Common/Compat/Patches/13/zvPatches_13.inl>

void registerCommonPatchesSet13(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_13Records::patches);
}

void registerGeometryPatchesSet13(zvVersionPatchManager&) {}
