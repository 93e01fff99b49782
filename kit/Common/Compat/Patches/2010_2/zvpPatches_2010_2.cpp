/*
 * Patches physics objects for set 06: rotated vertex blocks go into a new tuple layout, broad
 * phase flags fold into one type, constraint atoms get stabilization settings, and several arrays
 * and one reference move to new members. The longer functions check what they need first and write
 * last, so a failed check that ends them early leaves the object unchanged. The short ones hand
 * pairs of member names to zvPatchUtil.
 */
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

using zvPatchUtil::check;

// Each old block with the vec4s x, y and z becomes one struct whose vertices tuple holds them as
// entries 0, 1 and 2. The values are not transposed.
void zvpConvexVerticesShape_3_to_4(zvDataObject& obj)
{
    const char* fn = "zvpConvexVerticesShape_3_to_4";
    if (!check(obj, fn,
               {{"rotatedVertices", zvPatchUtil::KIND_ARRAY, 0}, {"rotatedVerticesNew", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray from = obj["rotatedVertices"].asArray();
    const zvDataArray to = obj["rotatedVerticesNew"].asArray();
    if (!zvPatchUtil::checkElements(from, fn, "rotatedVertices", zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(to, fn, "rotatedVerticesNew", zvPatchUtil::KIND_STRUCT))
    {
        return;
    }
    const int n = from.getSize();
    // The blocks and the new points are checked before anything is written.
    if (n == 0)
    {
        // With no blocks there is nothing to copy, so the layout of the new element class is not
        // examined.
        to.setSize(0);
        return;
    }
    // A pointer array may hold nulls or objects of other classes: every block is checked.
    for (int i = 0; i < n; i++)
    {
        if (!check(from[i].asObject(), fn,
                   {{"x", zvPatchUtil::KIND_REALS, 4},
                    {"y", zvPatchUtil::KIND_REALS, 4},
                    {"z", zvPatchUtil::KIND_REALS, 4}}))
        {
            return;
        }
    }
    // Looked up through the class of the new array, not through an element, because the array may
    // still be empty here.
    const int vertices = to.getClass().getMemberIndexByName("vertices");
    zvDataClass::MemberInfo info;
    if (vertices >= 0)
    {
        to.getClass().getMemberInfo(vertices, info);
    }
    // The member must be a tuple of at least 3 entries whose parent, the entry type, is itself a
    // tuple of at least 4. The copy loop relies on this and does not test again.
    if (vertices < 0 || !info.m_type->isTuple() || info.m_type->getTupleSize() < 3 || !info.m_type->getParent() ||
        !info.m_type->getParent()->isTuple() || info.m_type->getParent()->getTupleSize() < 4)
    {
        zvPatchUtil::reportBadValue(fn, "vertices", "is not a tuple of three vec4");
        return;
    }
    to.setSize(n);
    const char* rows[3] = {"x", "y", "z"};
    for (int i = 0; i < n; i++)
    {
        const zvDataObject block = from[i].asObject();
        const zvDataArray points = to[i].asObject()["vertices"].asArray();
        for (int r = 0; r < 3; r++)
        {
            points[r].setVec(block[rows[r]].asVec4());
        }
    }
}

void zvpCompressedMeshShape_10_11(zvDataObject& obj)
{
    zvPatchUtil::moveObjectArray(obj, "zvpCompressedMeshShape_10_11", "old_chunks", "chunks");
    zvPatchUtil::moveObjectArray(obj, "zvpCompressedMeshShape_10_11", "old_convexPieces", "convexPieces");
}

void zvpExtendedMeshShape_3_to_4(zvDataObject& obj)
{
    zvPatchUtil::moveObjectArray(obj, "zvpExtendedMeshShape_3_to_4", "old_shapesSubparts", "shapesSubparts");
}

void zvpSimpleContactConstraintDataInfo_1_to_2(zvDataObject&)
{
    // The stored layout cannot be mapped; the infos go on with zeroed members.
    ZV_ASSERT(0x0AD83433, false, "Patching of zvpSimpleContactConstraintDataInfo not implemented.");
}

void zvpWorldCinfo_13_to_14(zvDataObject& obj)
{
    const char* fn = "zvpWorldCinfo_13_to_14";
    if (!check(obj, fn,
               {{"useKdTree", zvPatchUtil::KIND_INT, 0},
                {"useMultipleTree", zvPatchUtil::KIND_INT, 0},
                {"useHybridBroadphase", zvPatchUtil::KIND_INT, 0},
                {"standaloneBroadphase", zvPatchUtil::KIND_INT, 0},
                {"broadPhaseType", zvPatchUtil::KIND_INT, 0}}))
    {
        return;
    }
    // The flags are stored as integers; any nonzero value counts as set.
    const bool kdTree = zvInt32(obj["useKdTree"].asInt()) != 0;
    const bool hybrid = zvInt32(obj["useHybridBroadphase"].asInt()) != 0;
    const bool standalone = zvInt32(obj["standaloneBroadphase"].asInt()) != 0;
    // The hybrid flag wins over the tree flag: with both set the result is 2, or 1 when standalone
    // is set too. Standalone without hybrid changes nothing, and with neither hybrid nor tree the
    // type is 0.
    int type = 0;
    if (hybrid)
    {
        type = standalone ? 1 : 2;
    }
    else if (kdTree)
    {
        type = 3;
    }
    obj["broadPhaseType"].setInt(type);
}

void commonConstraintDataAtomsStabilityUpgrade(zvDataObject& obj)
{
    const char* fn = "commonConstraintDataAtomsStabilityUpgrade";
    if (!check(obj, fn,
               {{"setupStabilization", zvPatchUtil::KIND_STRUCT, 0}, {"ballSocket", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataObject setup = obj["setupStabilization"].asObject();
    const zvDataObject ballSocket = obj["ballSocket"].asObject();
    // The empty list asks for no member of ballSocket; solvingMethod is optional and is looked at
    // last.
    if (!check(setup, fn,
               {{"enabled", zvPatchUtil::KIND_INT, 0},
                {"maxAngle", zvPatchUtil::KIND_REAL, 0},
                {"type", zvPatchUtil::KIND_INT, 0}}) ||
        !check(ballSocket, fn, {}))
    {
        return;
    }
    const zvUint32 maxAngleBits = 0x5F7FFFF0u;
    zvReal maxAngle;
    // Built from its bits, so the stored float is exact and does not depend on how a decimal
    // literal is rounded.
    std::memcpy(&maxAngle, &maxAngleBits, sizeof(maxAngle));
    setup["enabled"].setInt64(0);
    setup["maxAngle"].setReal(maxAngle);
    setup["type"].setInt(23);
    // Presence is tested first, so an atom struct without solvingMethod still keeps the three
    // values set above.
    if (ballSocket.hasMember("solvingMethod") && check(ballSocket, fn, {{"solvingMethod", zvPatchUtil::KIND_INT, 0}}))
    {
        ballSocket["solvingMethod"].setInt(1);
    }
}

void zvpDisplayBindingDataRigidBody_1_to_2(zvDataObject& obj)
{
    zvPatchUtil::moveReference(obj, "zvpDisplayBindingDataRigidBody_1_to_2", "displayObject", "displayObjectPtr");
}

#include <Common/Compat/Patches/2010_2/zvpPatches_2010_2.inl>

void registerPhysicsPatchesSet06(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_2010_2Records::patches);
}
