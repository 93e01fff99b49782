/*
 * Rewrites AI objects in place for set 14: it copies Q-transforms from old members to new ones,
 * unpacks 16-bit up vectors into reals, wraps volumes in carver objects and renumbers one
 * generator type. Most of the version-named functions just pass their object to a shared helper,
 * which checks members and element kinds before it writes. Old and new members exist side by side
 * on the object while a helper runs. The wrapping also needs the object's world, where it finds
 * the carver class and creates the carvers.
 */
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>
#include <Common/Serialize/Data/zvDataWorld.h>

using zvPatchUtil::check;

namespace
{
    /// Copies translation and rotation between two Q-transform structs.
    void copyQTransform(const zvDataObject& to, const zvDataObject& from, const char* fn)
    {
        const std::initializer_list<zvPatchUtil::Need> parts = {{"translation", zvPatchUtil::KIND_REALS, 4},
                                                                {"rotation", zvPatchUtil::KIND_REALS, 4}};
        // Both sides are checked before the first write, so a target never ends up with a new
        // translation beside an old rotation.
        if (check(from, fn, parts) && check(to, fn, parts))
        {
            to["translation"].setVec(from["translation"].asVec4(), 4);
            to["rotation"].setVec(from["rotation"].asVec4(), 4);
        }
    }

    /// Old 16-bit axis values, 32768 for zero and 30000 steps for one, into a vector.
    void unpackUpVector(zvDataObject& obj, const char* fn)
    {
        if (!check(obj, fn, {{"upOld", zvPatchUtil::KIND_INTS, 3}, {"up", zvPatchUtil::KIND_REALS, 4}}))
        {
            return;
        }
        const zvDataArray old = obj["upOld"].asArray();
        // The fourth component stays 0, and a null upOld gives the zero vector.
        zvReal up[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 3 && !old.isNull(); i++)
        {
            // Wraps in 32 bits as the old code did; stored values outside 16
            // bits then give some vector instead of an overflow.
            const zvUint32 v = zvUint32(old[i].asInt());
            // 62768 gives 30000 << 16 = 1966080000, which the factor below scales to about 1.0;
            // 32768 gives 0 and 2768 gives about -1.0.
            const zvInt32 fixed = zvInt32((v - 32768u) << 16);
            up[i] = zvReal(double(zvReal(fixed)) * 5.086263020833334e-10);
        }
        obj["up"].setVec(up, 4);
    }
} // namespace

void copyQTransformMember(zvDataObject& obj, const char* newMember, const char* oldMember)
{
    const char* fn = "copyQTransformMember";
    // The new member must be an embedded struct, since it is filled in place and no object is
    // created for it.
    if (check(obj, fn, {{newMember, zvPatchUtil::KIND_STRUCT, 0}, {oldMember, zvPatchUtil::KIND_OBJECT, 0}}))
    {
        copyQTransform(obj[newMember].asObject(), obj[oldMember].asObject(), fn);
    }
}

void copyQTransformArray(zvDataObject& obj, const char* newMember, const char* oldMember)
{
    const char* fn = "copyQTransformArray";
    if (!check(obj, fn, {{newMember, zvPatchUtil::KIND_ARRAY, 0}, {oldMember, zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray to = obj[newMember].asArray();
    const zvDataArray from = obj[oldMember].asArray();
    if (!zvPatchUtil::checkElements(to, fn, newMember, zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(from, fn, oldMember, zvPatchUtil::KIND_OBJECT))
    {
        return;
    }
    const int n = from.getSize();
    // Every source row is checked before the resize, so one bad row leaves the new array as it
    // was.
    for (int i = 0; i < n; i++)
    {
        if (!check(from[i].asObject(), fn,
                   {{"translation", zvPatchUtil::KIND_REALS, 4}, {"rotation", zvPatchUtil::KIND_REALS, 4}}))
        {
            return;
        }
    }
    to.setSize(n);
    for (int i = n - 1; i >= 0; i--)
    {
        copyQTransform(to[i].asObject(), from[i].asObject(), fn);
    }
}

// Gives carvers one new zvaiCarver per entry of carversOld, in the same order. All checks come
// before the resize, so an early return leaves carvers untouched.
void wrapVolumesInCarvers(zvDataObject& obj)
{
    const char* fn = "wrapVolumesInCarvers";
    if (!check(obj, fn, {{"carversOld", zvPatchUtil::KIND_ARRAY, 0}, {"carvers", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    zvDataWorld* world = obj.getClass().getWorld();
    // The class is found by name in the object's own world; without a world or the class no carver
    // can be created.
    zvDataClassImpl* carverClass = world ? world->findClass("zvaiCarver") : ZV_NULL;
    if (!carverClass)
    {
        zvPatchUtil::reportBadValue(fn, "carvers", "needs the class zvaiCarver, which the world lacks");
        return;
    }
    const zvDataArray from = obj["carversOld"].asArray();
    const zvDataArray to = obj["carvers"].asArray();
    if (!zvPatchUtil::checkElements(from, fn, "carversOld", zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(to, fn, "carvers", zvPatchUtil::KIND_OBJECT) ||
        zvDataClass(carverClass).getMemberIndexByName("volume") < 0)
    {
        return;
    }
    // A carver points at its volume: a row of a struct array dies with the array removed next.
    if (from.getType()->isClass())
    {
        zvPatchUtil::reportBadValue(fn, "carversOld", "holds structs where objects are needed");
        return;
    }
    const int n = from.getSize();
    to.setSize(n);
    for (int i = 0; i < n; i++)
    {
        const zvDataObject carver(world->newObject(zvDataClass(carverClass), false));
        const zvDataObject volume = from[i].asObject();
        // A null volume still gets a carver, with its volume left unset, so index i means the same
        // entry in both arrays.
        if (!volume.isNull())
        {
            carver["volume"].setObject(volume);
        }
        to[i].setObject(carver);
    }
}

void zvaiSilhouetteGenerator_2_to_3(zvDataObject& obj)
{
    // Only type 3 changes, to 5; other values stay.
    if (check(obj, "zvaiSilhouetteGenerator_2_to_3", {{"type", zvPatchUtil::KIND_INT, 0}}) &&
        zvInt32(obj["type"].asInt()) == 3)
    {
        obj["type"].setInt(5);
    }
}

void zvaiSilhouetteGenerator_3_to_4(zvDataObject& obj)
{
    copyQTransformMember(obj, "transform", "transformOld");
}

void zvaiConvexSilhouetteSet_1_to_2(zvDataObject& obj)
{
    copyQTransformMember(obj, "cachedTransform", "cachedTransformOld");
}

void zvaiSilhouetteGeneratorSectionContext_0_to_1(zvDataObject& obj)
{
    copyQTransformMember(obj, "lastRelativeTransform", "lastRelativeTransformOld");
}

void zvaiNavMeshPathSearchParameters_10_to_11(zvDataObject& obj)
{
    unpackUpVector(obj, "zvaiNavMeshPathSearchParameters_10_to_11");
}

void zvaiNavVolumePathSearchParameters_5_to_6(zvDataObject& obj)
{
    unpackUpVector(obj, "zvaiNavVolumePathSearchParameters_5_to_6");
}

void zvaiNavMeshSimplificationSnapshot_0_to_1(zvDataObject& obj)
{
    wrapVolumesInCarvers(obj);
}

void zvaiNavMeshGenerationSettings_26_to_27(zvDataObject& obj)
{
    wrapVolumesInCarvers(obj);
}

void zvaiNavVolumeGenerationSettings_10_to_11(zvDataObject& obj)
{
    wrapVolumesInCarvers(obj);
}

#include <Common/Compat/Patches/14/zvaiPatches_14.inl>

void registerAiPatchesSet14(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_14Records::patches);
}
