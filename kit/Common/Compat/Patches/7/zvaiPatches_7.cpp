/*
 * Upgrades navigation characters, mesh instances and generation settings, then registers the set's
 * record table from the included .inl. The conversions read old members and write new ones on the
 * same object, so both must exist when a function runs. Member checks on nested structs and array
 * elements follow the check of the object itself, because their classes are reached through it.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>
#include <Common/Serialize/Data/zvDataWorld.h>

using zvPatchUtil::check;

void zvaiCharacter_20_to_21(zvDataObject& obj)
{
    if (check(obj, "zvaiCharacter_20_to_21",
              {{"avoidanceEnabled", zvPatchUtil::KIND_INT, 0}, {"avoidanceEnabledMask", zvPatchUtil::KIND_INT, 0}}))
    {
        // An on/off value becomes a mask: anything but zero sets the three lowest bits (7), and
        // zero clears them all.
        obj["avoidanceEnabledMask"].setInt(zvInt32(obj["avoidanceEnabled"].asInt()) != 0 ? 7 : 0);
    }
}

// Moves the instance's 16-real transform into a newly created frame object and makes the instance
// refer to that frame.
void zvaiNavMeshInstance_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvaiNavMeshInstance_0_to_1";
    if (!check(obj, fn, {{"transform", zvPatchUtil::KIND_REALS, 16}, {"referenceFrame", zvPatchUtil::KIND_OBJECT, 0}}))
    {
        return;
    }
    zvDataWorld* world = obj.getClass().getWorld();
    zvDataClassImpl* frameClass = world ? world->findClass("zvaiReferenceFrame") : ZV_NULL;
    if (!frameClass)
    {
        zvPatchUtil::reportBadValue(fn, "referenceFrame", "needs the class zvaiReferenceFrame, which the world lacks");
        return;
    }
    // Tested on the class, so a frame class without the member is turned down before an object of
    // it is created.
    if (zvDataClass(frameClass).getMemberIndexByName("transform") < 0)
    {
        zvPatchUtil::reportBadValue(fn, "referenceFrame", "is of a class without a transform");
        return;
    }
    // Each instance owns its own frame.
    const zvDataObject frame(world->newObject(zvDataClass(frameClass), false));
    if (!check(frame, fn, {{"transform", zvPatchUtil::KIND_REALS, 16}}))
    {
        return;
    }
    // A local copy gives setVec 16 values in either case; when there is no stored transform they
    // are zeros, not an identity.
    zvReal transform[16];
    const zvReal* stored = obj["transform"].asVec16();
    for (int i = 0; i < 16; i++)
    {
        transform[i] = stored ? stored[i] : 0.0f;
    }
    frame["transform"].setVec(transform, 16);
    obj["referenceFrame"].setObject(frame);
}

// Appends one local setting for each entry of the material map and keeps the settings already
// there. With 2 settings and 3 map entries the array grows to 5, and map entry 0 lands at index 2.
void zvaiNavMeshGenerationSettings_18_to_19(zvDataObject& obj)
{
    const char* fn = "zvaiNavMeshGenerationSettings_18_to_19";
    if (!check(obj, fn,
               {{"materialSettingsMap", zvPatchUtil::KIND_ARRAY, 0},
                {"localSettings", zvPatchUtil::KIND_ARRAY, 0},
                {"maxWalkableSlope", zvPatchUtil::KIND_REAL, 0},
                {"edgeMatchingParams", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataArray map = obj["materialSettingsMap"].asArray();
    const zvDataArray local = obj["localSettings"].asArray();
    if (!zvPatchUtil::checkElements(map, fn, "materialSettingsMap", zvPatchUtil::KIND_STRUCT) ||
        !zvPatchUtil::checkElements(local, fn, "localSettings", zvPatchUtil::KIND_STRUCT))
    {
        return;
    }
    const int m = map.getSize();
    const int l = local.getSize();
    // An empty map ends here, before map[0] is read. The sum is formed in 64 bits so that it
    // cannot wrap before it is compared with the limit.
    if (m == 0 || !zvPatchUtil::checkSize(zvInt64(l) + m, fn, "localSettings", zvPatchUtil::MAX_INDEXED))
    {
        return;
    }
    // Every element of a struct array shares one class: the first tells for all.
    const zvDataObject first = map[0].asObject();
    if (!check(first, fn,
               {{"materialIndex", zvPatchUtil::KIND_INT, 0}, {"simplificationSettings", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    // The array has to grow before the check, since it may have been empty and the check needs an
    // element to look at.
    local.setSize(l + m);
    const zvDataObject firstNew = local[l].asObject();
    if (!check(firstNew, fn,
               {{"material", zvPatchUtil::KIND_INT, 0},
                {"simplificationSettings", zvPatchUtil::KIND_STRUCT, 0},
                {"maxWalkableSlope", zvPatchUtil::KIND_REAL, 0},
                {"edgeMatchingParams", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        // Takes the growth back, so that a failed check leaves the old length.
        local.setSize(l);
        return;
    }
    for (int i = 0; i < m; i++)
    {
        const zvDataObject s = map[i].asObject();
        const zvDataObject d = local[l + i].asObject();
        d["material"].setInt(zvInt32(s["materialIndex"].asInt()));
        d["simplificationSettings"].assign(s["simplificationSettings"]);
        // The slope and the edge matching were single values for the whole object, so every
        // appended element gets the same ones.
        d["maxWalkableSlope"].assign(obj["maxWalkableSlope"]);
        d["edgeMatchingParams"].assign(obj["edgeMatchingParams"]);
    }
}

// Collects the cutInfo value of each owned edge into the parallel array cuttingInfo, where entry i
// belongs to edge i.
void zvaiNavMeshInstance_1_to_2(zvDataObject& obj)
{
    const char* fn = "zvaiNavMeshInstance_1_to_2";
    if (!check(obj, fn, {{"ownedEdges", zvPatchUtil::KIND_ARRAY, 0}, {"cuttingInfo", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray edges = obj["ownedEdges"].asArray();
    const zvDataArray cutting = obj["cuttingInfo"].asArray();
    if (!zvPatchUtil::checkElements(edges, fn, "ownedEdges", zvPatchUtil::KIND_STRUCT) ||
        !zvPatchUtil::checkElements(cutting, fn, "cuttingInfo", zvPatchUtil::KIND_INT))
    {
        return;
    }
    const int n = edges.getSize();
    // The guard keeps edges[0] from being read on an empty array; with no edges the code goes on
    // and sets cuttingInfo to size 0.
    if (n > 0 && !check(edges[0].asObject(), fn, {{"cutInfo", zvPatchUtil::KIND_INT, 0}}))
    {
        return;
    }
    cutting.setSize(n);
    for (int i = 0; i < n; i++)
    {
        // For example, 12 stays 12 and 254 stays 254, while 255 becomes 65535.
        const zvInt32 c = zvInt32(edges[i].asObject()["cutInfo"].asInt());
        // The byte's "not cut" marker widens with the element.
        cutting[i].setInt(c == 255 ? 0xFFFF : c);
    }
}

#include <Common/Compat/Patches/7/zvaiPatches_7.inl>

void registerAiPatchesSet07(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_7Records::patches);
}
