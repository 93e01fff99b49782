/*
 * Upgrades the oldest physics classes covered here and registers their record table from the
 * included .inl. Three local helpers carry the conversions that several classes share: halves to
 * reals, filter integers to material structs, and enumeration values shifted to make room for a
 * new one. The patch functions mostly pass their own name, for reports, and the member names to a
 * helper. Members with the prefix old_ or max_ are sources, and the matching plain names receive
 * the result.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>
#include <Common/Serialize/Data/zvDataWorld.h>

#include <Common/Base/System/Error/zvError.h>

#include <bit>

using zvPatchUtil::check;

namespace
{
    /// Writes the half that zvHalf struct member `from` holds into real member
    /// `to` as the upper 16 bits of the float.
    void halfToReal(const zvDataObject& obj, const char* function, const char* from, const char* to)
    {
        if (!check(obj, function, {{from, zvPatchUtil::KIND_OBJECT, 0}, {to, zvPatchUtil::KIND_REAL, 0}}))
        {
            return;
        }
        const zvDataObject half = obj[from].asObject();
        zvHalf h;
        // Zero bits are the default, so a null half object writes 0 to the real.
        h.setBits(0);
        if (!half.isNull())
        {
            if (!check(half, function, {{"value", zvPatchUtil::KIND_INT, 0}}))
            {
                return;
            }
            // Going through the unsigned type keeps the low 16 bits as they are, including a set
            // top bit. Stored bits 0x3F80 become the real 1.0.
            h.setBits(zvInt16(zvUint16(half["value"].asInt())));
        }
        // The real whose upper half is the stored half; rows of struct arrays
        // take reals but not halves.
        obj[to].setReal(h.getReal());
    }

    /// Turns the filter integers of `int_materials` into material structs of
    /// `materials`, with restitution 0 and friction 1 as halves.
    void convertMaterials(const zvDataObject& obj, const char* function)
    {
        if (!check(obj, function,
                   {{"int_materials", zvPatchUtil::KIND_ARRAY, 0}, {"materials", zvPatchUtil::KIND_ARRAY, 0}}))
        {
            return;
        }
        const zvDataArray ints = obj["int_materials"].asArray();
        const zvDataArray materials = obj["materials"].asArray();
        if (!zvPatchUtil::checkElements(ints, function, "int_materials", zvPatchUtil::KIND_INT) ||
            !zvPatchUtil::checkElements(materials, function, "materials", zvPatchUtil::KIND_OBJECT))
        {
            return;
        }
        const int n = ints.getSize();
        // With no integers the material array is left alone, whatever it holds.
        if (n == 0)
        {
            return;
        }
        // The rows are written from index 0, so the array is expected to be empty at this point.
        ZV_ASSERT(0x650FE9D6, materials.getSize() == 0, "materialArray.getSize() == 0");
        materials.setSize(n);
        const zvDataClass materialClass = materials.getClass();
        // Without either class there is nothing to create the rows from; the
        // array stays as resized.
        if (materialClass.isNull())
        {
            ZV_ASSERT(0x35D75156, false, "!materialClass.isNull()");
            return;
        }
        zvDataWorld* world = materialClass.getWorld();
        const zvDataClass halfClass(world ? world->findClass("zvHalf") : ZV_NULL);
        if (halfClass.isNull())
        {
            ZV_ASSERT(0x3BCDE0CE, false, "!halfClass.isNull()");
            return;
        }
        // Looked up once here, because the loop writes to value on each new half without checking
        // it again.
        if (halfClass.getMemberIndexByName("value") < 0)
        {
            zvPatchUtil::reportBadValue(function, "materials", "needs zvHalf with a value member");
            return;
        }
        // The bits of 1.0 are 0x3F800000; their upper half, 0x3F80, is what friction stores below.
        const zvUint32 oneBits = std::bit_cast<zvUint32>(1.0f);
        for (int i = 0; i < n; i++)
        {
            const zvDataObject m(world->newObject(materialClass, false));
            // Each row has the same class, so a mismatch shows on the first row, before anything
            // is placed in the array.
            if (!check(m, function,
                       {{"filterInfo", zvPatchUtil::KIND_INT, 0},
                        {"restitution", zvPatchUtil::KIND_OBJECT, 0},
                        {"friction", zvPatchUtil::KIND_OBJECT, 0},
                        {"userData", zvPatchUtil::KIND_INT, 0}}))
            {
                return;
            }
            m["filterInfo"].setInt(ints[i].asInt());
            // Each row gets two half objects of its own, so no two materials share one.
            const zvDataObject restitution(world->newObject(halfClass, false));
            restitution["value"].setInt(0);
            m["restitution"].setObject(restitution);
            const zvDataObject friction(world->newObject(halfClass, false));
            friction["value"].setInt(zvInt32(oneBits >> 16));
            m["friction"].setObject(friction);
            m["userData"].setInt(0);
            // The row goes into the array once all four members are set.
            materials[i].setObject(m);
        }
    }

    /// Raises an enumeration value of `from` or more by one.
    void renumberFrom(const zvDataObject& obj, const char* function, const char* member, zvInt32 from)
    {
        if (!check(obj, function, {{member, zvPatchUtil::KIND_INT, 0}}))
        {
            return;
        }
        const zvInt32 v = zvInt32(obj[member].asInt());
        // With from = 2, a 1 stays 1, a 2 becomes 3 and a 3 becomes 4. The shift is not
        // repeatable: a second run on the same object would raise the value again.
        if (v >= from)
        {
            obj[member].setInt(v + 1);
        }
    }
} // namespace

void zvpConstraintInstance_0_to_1(zvDataObject& obj)
{
    // A priority value was inserted after the simplified one.
    renumberFrom(obj, "zvpConstraintInstance_0_to_1", "priority", 2);
}

// Both subpart storage classes name their arrays int_materials and materials, so one helper serves
// this function and the next.
void zvpStorageExtendedMeshShapeShapeSubpartStorage_0_to_1(zvDataObject& obj)
{
    convertMaterials(obj, "zvpStorageExtendedMeshShapeShapeSubpartStorage_0_to_1");
}

void zvpStorageExtendedMeshShapeMeshSubpartStorage_0_to_1(zvDataObject& obj)
{
    convertMaterials(obj, "zvpStorageExtendedMeshShapeMeshSubpartStorage_0_to_1");
}

// A null source leaves savedMotion as it is; the old member itself is not cleared.
void zvpMotion_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvpMotion_0_to_1", "max_savedMotion", "savedMotion");
}

void zvpEntity_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvpEntity_0_to_1", "max_motion", "motion");
}

void zvpMassChangerModifierConstraintAtom_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvpMassChangerModifierConstraintAtom_0_to_1";
    if (!check(obj, fn,
               {{"old_factorA", zvPatchUtil::KIND_REAL, 0},
                {"old_factorB", zvPatchUtil::KIND_REAL, 0},
                {"factorA", zvPatchUtil::KIND_REALS, 4},
                {"factorB", zvPatchUtil::KIND_REALS, 4}}))
    {
        return;
    }
    // The scalar goes to every lane: the vector factor scales each lane alike.
    const zvReal a = obj["old_factorA"].asReal();
    const zvReal factorA[4] = {a, a, a, a};
    obj["factorA"].setVec(factorA, 4);
    const zvReal b = obj["old_factorB"].asReal();
    const zvReal factorB[4] = {b, b, b, b};
    obj["factorB"].setVec(factorB, 4);
}

void zvpVehicleInstanceWheelInfo_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvpVehicleInstanceWheelInfo_0_to_1";
    if (!check(obj, fn,
               {{"old_contactShapeKey", zvPatchUtil::KIND_INT, 0}, {"contactShapeKey", zvPatchUtil::KIND_INTS, 8}}))
    {
        return;
    }
    // The check above looked at the declared type; this makes sure that the object really offers
    // eight elements to write to.
    const zvDataArray keys = obj["contactShapeKey"].asArray();
    if (keys.isNull() || keys.getSize() < 8)
    {
        zvPatchUtil::reportBadValue(fn, "contactShapeKey", "has no storage for eight keys");
        return;
    }
    // The single old key goes to the first slot and the other seven are filled with -1, so an old
    // key of 5 gives 5, -1, -1 and so on.
    keys[0].setInt(zvInt32(obj["old_contactShapeKey"].asInt()));
    for (int i = 1; i < 8; i++)
    {
        keys[i].setInt(-1);
    }
}

void zvpExtendedMeshShapeTrianglesSubpart_1_to_2(zvDataObject& obj)
{
    // The 8-bit index striding was inserted after "invalid".
    renumberFrom(obj, "zvpExtendedMeshShapeTrianglesSubpart_1_to_2", "stridingType", 1);
}

// The two conversions are independent: if the first one fails its check, the second still runs.
void zvpStorageExtendedMeshShapeMaterial_0_to_1(zvDataObject& obj)
{
    halfToReal(obj, "zvpStorageExtendedMeshShapeMaterial_0_to_1", "old_restitution", "restitution");
    halfToReal(obj, "zvpStorageExtendedMeshShapeMaterial_0_to_1", "old_friction", "friction");
}

void zvpMotion_1_to_2(zvDataObject& obj)
{
    halfToReal(obj, "zvpMotion_1_to_2", "old_gravityFactor", "gravityFactor");
}

void zvpMotion_2_to_3(zvDataObject& obj)
{
    // Old codes 3 and 5 fold into the codes below them; everything above 5
    // moves down by two.
    if (!check(obj, "zvpMotion_2_to_3", {{"type", zvPatchUtil::KIND_INT, 0}}))
    {
        return;
    }
    const zvInt32 t = zvInt32(obj["type"].asInt());
    if (t > 2)
    {
        // Old 3 becomes 2, 4 and 5 both become 3, and 6 becomes 4. Codes 0 to 2 keep their value.
        // As old codes share a result, the step cannot be reversed.
        obj["type"].setInt(t <= 4 ? t - 1 : t - 2);
    }
}

#include <Common/Compat/Patches/Legacy/zvpPatches_Legacy.inl>

void registerPhysicsPatchesSet01(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_LegacyRecords::patches);
}
