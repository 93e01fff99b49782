#include <Common/Base/Math/zvMath.h>
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void zvaiEdgePathEdge_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvaiEdgePathEdge_0_to_1";
    if (!check(obj, fn, {{"face", zvPatchUtil::KIND_INT, 0}, {"facePersistent", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataObject key = obj["facePersistent"].asObject();
    if (check(key, fn, {{"key", zvPatchUtil::KIND_INT, 0}, {"offset", zvPatchUtil::KIND_INT, 0}}))
    {
        key["key"].setInt(zvInt32(obj["face"].asInt()));
        key["offset"].setInt(-1);
    }
}

void copyStructDataToArray(zvDataObject& obj, const char* src, const char* dst)
{
    const char* fn = "copyStructDataToArray";
    if (!check(obj, fn, {{src, zvPatchUtil::KIND_ARRAY, 0}, {dst, zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray from = obj[src].asArray();
    const zvDataArray to = obj[dst].asArray();
    if (!zvPatchUtil::checkElements(from, fn, src, zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(to, fn, dst, zvPatchUtil::KIND_INT))
    {
        return;
    }
    const int n = from.getSize();
    to.setSize(n);
    for (int i = 0; i < n; i++)
    {
        const zvDataObject element = from[i].asObject();
        // Faces and edges whose class already lost `data` give 0.
        if (!element.isNull() && element.getClass().getMemberIndexByName("data") >= 0)
        {
            to[i].setInt(zvInt32(element["data"].asInt()));
        }
    }
}

void zvaiNavMesh_13_to_14(zvDataObject& obj)
{
    copyStructDataToArray(obj, "faces", "faceData");
    copyStructDataToArray(obj, "edges", "edgeData");
}

void zvaiNavMeshInstance_3_to_4(zvDataObject& obj)
{
    copyStructDataToArray(obj, "ownedFaces", "ownedFaceData");
    copyStructDataToArray(obj, "ownedEdges", "ownedEdgeData");
    copyStructDataToArray(obj, "instancedFaces", "instancedFaceData");
    copyStructDataToArray(obj, "instancedEdges", "instancedEdgeData");
}

zvReal wallFollowingAngleFromFactor(zvReal factor)
{
    zvReal x = 1.0f - factor * 0.5f;
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return zvMath::acos(zvSimdReal(x)).getReal();
}

void zvaiLocalSteeringInput_4_to_5(zvDataObject& obj)
{
    if (check(obj, "zvaiLocalSteeringInput_4_to_5",
              {{"wallFollowingFactor", zvPatchUtil::KIND_REAL, 0}, {"wallFollowingAngle", zvPatchUtil::KIND_REAL, 0}}))
    {
        obj["wallFollowingAngle"].setReal(wallFollowingAngleFromFactor(obj["wallFollowingFactor"].asReal()));
    }
}

void zvaiAvoidanceSolverAvoidanceProperties_9_to_10(zvDataObject& obj)
{
    const char* fn = "zvaiAvoidanceSolverAvoidanceProperties_9_to_10";
    if (!check(obj, fn,
               {{"localSensorAabb", zvPatchUtil::KIND_STRUCT, 0},
                {"wallFollowingFactor", zvPatchUtil::KIND_REAL, 0},
                {"wallFollowingAngle", zvPatchUtil::KIND_REAL, 0}}))
    {
        return;
    }
    const zvDataObject aabb = obj["localSensorAabb"].asObject();
    if (check(aabb, fn, {{"min", zvPatchUtil::KIND_REALS, 4}, {"max", zvPatchUtil::KIND_REALS, 4}}))
    {
        static const zvReal lo[4] = {-5.0f, -5.0f, -5.0f, -5.0f};
        static const zvReal hi[4] = {5.0f, 5.0f, 5.0f, 5.0f};
        aabb["min"].setVec(lo, 4);
        aabb["max"].setVec(hi, 4);
    }
    obj["wallFollowingAngle"].setReal(wallFollowingAngleFromFactor(obj["wallFollowingFactor"].asReal()));
}

#include <Common/Compat/Patches/10/zvaiPatches_10.inl>

void registerAiPatchesSet10(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_10Records::patches);
}
