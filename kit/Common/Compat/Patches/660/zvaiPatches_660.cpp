/*
 * Upgrades two navigation classes in stored data and hands the record table from the included .inl
 * to the patch manager. Both functions work through named members of a generic data object and
 * check names and kinds before using them. Both write to the object only at the end, so an early
 * return leaves it as it was.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>
#include <Common/Serialize/Data/zvDataWorld.h>

#include <cstring>

using zvPatchUtil::check;

void zvaiCharacter_4_to_5(zvDataObject& obj)
{
    const char* fn = "zvaiCharacter_4_to_5";
    if (!check(obj, fn,
               {{"pathFollowingProperties", zvPatchUtil::KIND_OBJECT, 0},
                {"avoidanceProperties", zvPatchUtil::KIND_OBJECT, 0},
                {"localSteering", zvPatchUtil::KIND_OBJECT, 0}}))
    {
        return;
    }
    // The record names no dependency on the steering class, so a world may
    // lack it; the character then goes on without steering.
    zvDataWorld* world = obj.getClass().getWorld();
    // A missing world and an unknown class both give a null class here, so the one test below also
    // covers the later use of world.
    const zvDataClass steeringClass(world ? world->findClass("zvaiDefaultLocalSteering") : ZV_NULL);
    if (steeringClass.isNull())
    {
        zvPatchUtil::reportBadValue(fn, "localSteering",
                                    "needs the class zvaiDefaultLocalSteering, which the world lacks");
        return;
    }
    // The new object is not yet linked to the character, so a failed check can simply drop it.
    const zvDataObject steering(world->newObject(steeringClass, false));
    if (!check(steering, fn,
               {{"pathFollowingProperties", zvPatchUtil::KIND_OBJECT, 0},
                {"avoidanceProperties", zvPatchUtil::KIND_OBJECT, 0}}))
    {
        return;
    }
    steering["pathFollowingProperties"].assign(obj["pathFollowingProperties"]);
    steering["avoidanceProperties"].assign(obj["avoidanceProperties"]);
    // Linked last, once both property objects are in place.
    obj["localSteering"].setObject(steering);
}

void zvaiNavMesh_1_to_2(zvDataObject& obj)
{
    const char* fn = "zvaiNavMesh_1_to_2";
    if (!check(obj, fn, {{"aabb", zvPatchUtil::KIND_STRUCT, 0}, {"vertices", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataObject box = obj["aabb"].asObject();
    const zvDataArray vertices = obj["vertices"].asArray();
    if (!check(box, fn, {{"min", zvPatchUtil::KIND_REALS, 4}, {"max", zvPatchUtil::KIND_REALS, 4}}) ||
        !zvPatchUtil::checkElements(vertices, fn, "vertices", zvPatchUtil::KIND_REALS, 4))
    {
        return;
    }
    // The catalogue's largest real, a little below the float maximum.
    const zvUint32 maxBits = 0x7F7FFFEEu;
    // The same bits with the sign bit set, which makes it the exact negative.
    const zvUint32 minusMaxBits = 0xFF7FFFEEu;
    zvReal big, minusBig;
    // Copying the bytes keeps the bit pattern, where a cast would convert the integer's numeric
    // value.
    std::memcpy(&big, &maxBits, sizeof(big));
    std::memcpy(&minusBig, &minusMaxBits, sizeof(minusBig));
    // The bounds start inverted so that the first vertex replaces both. Vertices with x of 3 and
    // -1 give min -1 and max 3; an empty array leaves min above max.
    zvReal lo[4] = {big, big, big, big};
    zvReal hi[4] = {minusBig, minusBig, minusBig, minusBig};
    const int n = vertices.getSize();
    for (int i = 0; i < n; i++)
    {
        const zvReal* v = vertices[i].asVec();
        for (int j = 0; v && j < 4; j++)
        {
            lo[j] = v[j] < lo[j] ? v[j] : lo[j];
            hi[j] = v[j] > hi[j] ? v[j] : hi[j];
        }
    }
    box["min"].setVec(lo, 4);
    box["max"].setVec(hi, 4);
}

#include <Common/Compat/Patches/660/zvaiPatches_660.inl>

void registerAiPatchesSet02(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_660Records::patches);
}
