/*
 * Upgrades path search parameters and volume generation settings, then registers the set's record
 * table from the included .inl. The conversions carry an old integer member over to a new one,
 * translating the value where the coding changed.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvaiNavMeshPathSearchParameters_3_to_4(zvDataObject& obj)
{
    if (check(obj, "zvaiNavMeshPathSearchParameters_3_to_4",
              {{"outputPathType", zvPatchUtil::KIND_INT, 0}, {"outputPathFlags", zvPatchUtil::KIND_INT, 0}}))
    {
        const zvInt32 t = zvInt32(obj["outputPathType"].asInt());
        // Type 2 becomes 3, which is the bits 1 and 2 together; other values pass through
        // unchanged.
        obj["outputPathFlags"].setInt(t == 2 ? 3 : t);
    }
}

void zvaiNavMeshPathSearchParameters_5_to_6(zvDataObject& obj)
{
    if (check(obj, "zvaiNavMeshPathSearchParameters_5_to_6",
              {{"checkForLineOfSight", zvPatchUtil::KIND_INT, 0}, {"lineOfSightFlags", zvPatchUtil::KIND_INT, 0}}))
    {
        // Exactly 1 sets the flag; any other value clears it.
        obj["lineOfSightFlags"].setInt(zvInt32(obj["checkForLineOfSight"].asInt()) == 1 ? 1 : 0);
    }
}

void zvaiNavVolumeGenerationSettings_7_to_8(zvDataObject& obj)
{
    const char* fn = "zvaiNavVolumeGenerationSettings_7_to_8";
    if (!check(obj, fn,
               {{"defaultConstructionProperties", zvPatchUtil::KIND_INT, 0},
                {"defaultConstructionInfo", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    // The flags live one level down, so the nested struct needs a check of its own.
    const zvDataObject info = obj["defaultConstructionInfo"].asObject();
    if (check(info, fn, {{"flags", zvPatchUtil::KIND_INT, 0}}))
    {
        info["flags"].assign(obj["defaultConstructionProperties"]);
    }
}

#include <Common/Compat/Patches/8/zvaiPatches_8.inl>

void registerAiPatchesSet08(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_8Records::patches);
}
