/*
 * Moves members of AI objects into the nested structs that hold them in the newer layout, and
 * replaces unset section uids. The path input functions describe their moves as lists of name
 * pairs with a kind and a count, and leave the work to copyIntoStruct. The generation settings
 * combine that helper with one array that is handed over directly.
 */
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;
using zvPatchUtil::KIND_INT;
using zvPatchUtil::KIND_REAL;
using zvPatchUtil::KIND_REALS;

namespace
{
    /// Stored uids of -1 become 0; other values stay.
    void clearUnsetSectionUid(zvDataObject& obj, const char* fn)
    {
        // The value is cut to 32 bits first, so a uid kept as unsigned 4294967295 also counts as
        // -1.
        if (check(obj, fn, {{"sectionUid", KIND_INT, 0}}) && zvInt32(obj["sectionUid"].asInt()) == -1)
        {
            obj["sectionUid"].setInt(0);
        }
    }
} // namespace

void zvaiNavMeshCutter_7_to_8(zvDataObject& obj)
{
    zvPatchUtil::moveObjectArray(obj, "zvaiNavMeshCutter_7_to_8", "old_meshInfos", "meshInfos");
}

void zvaiPathfindingUtilFindPathInput_3_to_4(zvDataObject& obj)
{
    // Each entry names the member on both sides. The names agree except for useHierarchyInfo,
    // whose counterpart is useHierarchicalHeuristic.
    zvPatchUtil::copyIntoStruct(obj, "zvaiPathfindingUtilFindPathInput_3_to_4", "searchParameters",
                                {{"up", "up", KIND_REALS, 4},
                                 {"outputPathType", "outputPathType", KIND_INT, 0},
                                 {"checkForDirectPath", "checkForDirectPath", KIND_INT, 0},
                                 {"useHierarchyInfo", "useHierarchicalHeuristic", KIND_INT, 0},
                                 {"heuristicWeight", "heuristicWeight", KIND_REAL, 0},
                                 {"simpleRadiusThreshold", "simpleRadiusThreshold", KIND_REAL, 0}});
}

void zvaiPathfindingUtilFindPathInput_5_to_6(zvDataObject& obj)
{
    zvPatchUtil::copyIntoStruct(
        obj, "zvaiPathfindingUtilFindPathInput_5_to_6", "searchParameters",
        {{"maxOpenSetSizeBytes", "maxOpenSetSizeBytes", KIND_INT, 0},
         {"maxSearchStateSizeBytes", "maxSearchStateSizeBytes", KIND_INT, 0},
         {"maxHierarchyOpenSetSizeBytes", "maxHierarchyOpenSetSizeBytes", KIND_INT, 0},
         {"maxHierarchySearchStateSizeBytes", "maxHierarchySearchStateSizeBytes", KIND_INT, 0}});
}

void zvaiVolumePathfindingUtilFindPathInput_2_to_3(zvDataObject& obj)
{
    // The volume input moves its two size limits together with the search options, while the mesh
    // input moves its limits in a separate step, 5 to 6.
    zvPatchUtil::copyIntoStruct(obj, "zvaiVolumePathfindingUtilFindPathInput_2_to_3", "searchParameters",
                                {{"up", "up", KIND_REALS, 4},
                                 {"checkForDirectPath", "checkForDirectPath", KIND_INT, 0},
                                 {"heuristicWeight", "heuristicWeight", KIND_REAL, 0},
                                 {"maxOpenSetSizeBytes", "maxOpenSetSizeBytes", KIND_INT, 0},
                                 {"maxSearchStateSizeBytes", "maxSearchStateSizeBytes", KIND_INT, 0}});
}

void zvaiDirectedGraphExplicitCost_2_to_3(zvDataObject& obj)
{
    clearUnsetSectionUid(obj, "zvaiDirectedGraphExplicitCost_2_to_3");
}

void zvaiNavVolume_6_to_7(zvDataObject& obj)
{
    clearUnsetSectionUid(obj, "zvaiNavVolume_6_to_7");
}

void zvaiNavMeshGenerationSettings_16_to_17(zvDataObject& obj)
{
    const char* fn = "zvaiNavMeshGenerationSettings_16_to_17";
    // Checked before the copy, so settings without a seed point array are left wholly unchanged.
    if (!check(obj, fn, {{"regionSeedPoints", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    zvPatchUtil::copyIntoStruct(obj, fn, "regionPruningSettings",
                                {{"minRegionArea", "minRegionArea", KIND_REAL, 0},
                                 {"minDistanceToSeedPoints", "minDistanceToSeedPoints", KIND_REAL, 0}});
    // The struct is fetched again to check its own regionSeedPoints. If that check fails, the
    // array is not handed over, but the two reals handled above are not rolled back.
    const zvDataObject pruning = obj["regionPruningSettings"].asObject();
    if (check(pruning, fn, {{"regionSeedPoints", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        // Shared, not copied: the settings lose their member right after.
        pruning["regionSeedPoints"].setArray(obj["regionSeedPoints"].asArray());
    }
}

#include <Common/Compat/Patches/2010_2/zvaiPatches_2010_2.inl>

void registerAiPatchesSet06(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_2010_2Records::patches);
}
