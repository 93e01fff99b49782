#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

void setSearchBufferSizes(zvDataObject& sizes, int maxOpenSetSizeBytes, int maxSearchStateSizeBytes)
{
    if (check(
            sizes, "setSearchBufferSizes",
            {{"maxOpenSetSizeBytes", zvPatchUtil::KIND_INT, 0}, {"maxSearchStateSizeBytes", zvPatchUtil::KIND_INT, 0}}))
    {
        sizes["maxOpenSetSizeBytes"].setInt(maxOpenSetSizeBytes);
        sizes["maxSearchStateSizeBytes"].setInt(maxSearchStateSizeBytes);
    }
}

namespace
{
    /// Moves one pair of stored limits into the buffer-sizes struct member.
    void moveBufferSizes(zvDataObject& obj, const char* fn, const char* openSet, const char* searchState,
                         const char* sizesMember)
    {
        if (!check(obj, fn,
                   {{openSet, zvPatchUtil::KIND_INT, 0},
                    {searchState, zvPatchUtil::KIND_INT, 0},
                    {sizesMember, zvPatchUtil::KIND_STRUCT, 0}}))
        {
            return;
        }
        zvDataObject sizes = obj[sizesMember].asObject();
        setSearchBufferSizes(sizes, zvInt32(obj[openSet].asInt()), zvInt32(obj[searchState].asInt()));
    }
} // namespace

void zvaiNavMeshPathSearchParameters_9_to_10(zvDataObject& obj)
{
    const char* fn = "zvaiNavMeshPathSearchParameters_9_to_10";
    moveBufferSizes(obj, fn, "maxOpenSetSizeBytes", "maxSearchStateSizeBytes", "bufferSizes");
    moveBufferSizes(obj, fn, "maxHierarchyOpenSetSizeBytes", "maxHierarchySearchStateSizeBytes",
                    "hierarchyBufferSizes");
}

void zvaiNavVolumePathSearchParameters_3_to_4(zvDataObject& obj)
{
    moveBufferSizes(obj, "zvaiNavVolumePathSearchParameters_3_to_4", "maxOpenSetSizeBytes", "maxSearchStateSizeBytes",
                    "bufferSizes");
}

void zvaiGraphPathSearchParameters_1_to_2(zvDataObject& obj)
{
    moveBufferSizes(obj, "zvaiGraphPathSearchParameters_1_to_2", "maxOpenSetSizeBytes", "maxSearchStateSizeBytes",
                    "bufferSizes");
}

void zvaiStreamingSetGraphConnection_2_to_3(zvDataObject& obj)
{
    if (check(obj, "zvaiStreamingSetGraphConnection_2_to_3", {{"edgeCost", zvPatchUtil::KIND_REAL, 0}}))
    {
        obj["edgeCost"].setReal(-1.0f);
    }
}

#include <Common/Compat/Patches/12/zvaiPatches_12.inl>

void registerAiPatchesSet12(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_12Records::patches);
}
