/*
 * Fills in members of AI objects as they move up one version, and registers the table that comes
 * from the .inl. The patches with integer defaults go through writeFixed, while the vector and
 * nested-object patches call check themselves. Each patch tests the members it touches before it
 * writes, so an object that fails the test keeps its values.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <utility>

using zvPatchUtil::check;

namespace
{
    typedef std::pair<const char*, zvInt32> Fixed;

    /// Writes fixed values into int members the same record just added.
    void writeFixed(const zvDataObject& obj, const char* function, std::initializer_list<Fixed> values)
    {
        // Two passes: every member is checked before the first is written, so a failure on the
        // second name cannot leave the first one already changed.
        for (const Fixed& v : values)
        {
            if (!check(obj, function, {{v.first, zvPatchUtil::KIND_INT, 0}}))
            {
                return;
            }
        }
        for (const Fixed& v : values)
        {
            obj[v.first].setInt(v.second);
        }
    }
} // namespace

void zvaiNavMeshGenerationSettings_5_to_6(zvDataObject& obj)
{
    writeFixed(obj, "zvaiNavMeshGenerationSettings_5_to_6",
               {{"edgeMatchingMetric", 2}, {"edgeConnectionIterations", 2}});
}

void zvaiCharacter_10_to_11(zvDataObject& obj)
{
    if (check(obj, "zvaiCharacter_10_to_11", {{"desiredVelocity", zvPatchUtil::KIND_REALS, 4}}))
    {
        const zvReal zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        obj["desiredVelocity"].setVec(zero, 4);
    }
}

void zvaiNavMeshGenerationSettings_6_to_7(zvDataObject& obj)
{
    // Both constants lie above the signed 32-bit maximum, so the casts keep their bit patterns as
    // negative numbers: 0x8FFFFFFF becomes -1879048193.
    writeFixed(obj, "zvaiNavMeshGenerationSettings_6_to_7",
               {{"carvedMaterial", zvInt32(0x8FFFFFFFu)}, {"carvedCuttingMaterial", zvInt32(0x8FFFFFFEu)}});
}

void zvaiCharacter_12_to_13(zvDataObject& obj)
{
    writeFixed(obj, "zvaiCharacter_12_to_13", {{"currentNavMeshFace", -1}});
}

void zvaiWorld_13_to_14(zvDataObject& obj)
{
    writeFixed(obj, "zvaiWorld_13_to_14",
               {{"numPathRequestsPerJob", 16}, {"numBehaviorUpdatesPerJob", 16}, {"numCharactersPerAvoidanceJob", 16}});
}

void zvaiNavMeshFace_1_to_2(zvDataObject& obj)
{
    writeFixed(obj, "zvaiNavMeshFace_1_to_2", {{"padding", 0xCDCD}});
}

void zvaiWorld_14_to_15(zvDataObject& obj)
{
    writeFixed(obj, "zvaiWorld_14_to_15", {{"maxPathSearchEdgesOut", 64}, {"maxPathSearchSegmentsOut", 32}});
}

void zvaiNavMeshCostModifier_0_to_1(zvDataObject& obj)
{
    writeFixed(obj, "zvaiNavMeshCostModifier_0_to_1", {{"type", 1}});
}

void zvaiWorld_15_to_16(zvDataObject&) {}

void zvaiNavMeshGenerationSettings_9_to_10(zvDataObject& obj)
{
    const char* fn = "zvaiNavMeshGenerationSettings_9_to_10";
    if (!check(obj, fn,
               {{"simplificationSettings", zvPatchUtil::KIND_OBJECT, 0},
                {"loopReplacementArea", zvPatchUtil::KIND_REAL, 0}}))
    {
        return;
    }
    // The outer check comes first because this read relies on the member being an object; the
    // nested value then needs a check of its own.
    const zvDataObject settings = obj["simplificationSettings"].asObject();
    if (check(settings, fn, {{"holeReplacementArea", zvPatchUtil::KIND_REAL, 0}}))
    {
        obj["loopReplacementArea"].setReal(settings["holeReplacementArea"].asReal());
    }
}

#include <Common/Compat/Patches/4/zvaiPatches_4.inl>

void registerAiPatchesSet04(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_4Records::patches);
}
