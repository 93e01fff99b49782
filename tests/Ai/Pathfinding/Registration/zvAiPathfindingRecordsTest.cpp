#include <Ai/Pathfinding/Registration/zvAiPathfindingStaticLists.h>

#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>

#include "zvAiPathfindingRecordsGolden.h"

#include <Support/zvClassRecordChecks.h>
#include <Support/zvRecordsGolden.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
#define ZVAI_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZVAI_PATHFINDING_CLASS_RECORDS(ZVAI_TEST_RECORD) ZV_NULL};
#undef ZVAI_TEST_RECORD
} // namespace

TEST(zvAiPathfindingRecords, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvAiPathfindingRecordsGolden);
    // Every row is either built or answered as not built.
    int records = 0;
    int layouts = 0;
    for (const std::string& row : notBuilt)
    {
        records += row.rfind("record ", 0) == 0 ? 1 : 0;
        layouts += row.rfind("layout ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(113, records + int(sizeof(s_records) / sizeof(s_records[0])) - 1);
    // The layouts still missing: classes the kit does not have yet, among them the string pulling's path-edge cache
    // (its path edges are a local array of the string pulling itself).
    EXPECT_EQ(81, layouts);
    // A record whose parent comes later in the link order keeps its place.
    EXPECT_EQ(std::find(notBuilt.begin(), notBuilt.end(), "record zvaiPhysicsBodySilhouetteGeneratorBase"),
              notBuilt.end());
    EXPECT_EQ(std::find(notBuilt.begin(), notBuilt.end(), "record zvaiVolume"), notBuilt.end());
}

// The default search plug-ins and the static-tree mediator are created by the loaders: each is found by name, by type
// info and by its virtual table, and a finished object keeps its loaded bytes behind its own table.
TEST(zvAiPathfindingRecords, TheDefaultPlugInsAndTheStaticTreeMediatorLoad)
{
    zvTest::expectRegistriesFind(
        {"zvaiDefaultAstarEdgeFilter", "zvaiDefaultAstarCostModifier", "zvaiStaticTreeNavMeshQueryMediator"}, {});

    zvaiDefaultAstarCostModifier* stored = new zvaiDefaultAstarCostModifier();
    stored->setCostMultiplier(3, 2.5f);
    alignas(zvaiDefaultAstarCostModifier) unsigned char loaded[sizeof(zvaiDefaultAstarCostModifier)];
    std::memcpy(loaded, static_cast<void*>(stored), sizeof(loaded));
    std::memset(loaded, 0, sizeof(void*));
    zvaiDefaultAstarCostModifier_finishCtor(loaded, 1);
    const zvaiDefaultAstarCostModifier* finished = reinterpret_cast<zvaiDefaultAstarCostModifier*>(loaded);
    EXPECT_EQ(2.5f, finished->getCostMultiplier(3));
    EXPECT_EQ(1.0f, finished->getCostMultiplier(4));
    EXPECT_EQ(zvaiDefaultAstarCostModifier_getVtable(), *reinterpret_cast<const void* const*>(loaded));
    stored->removeReference();
}
