#include <Ai/Pathfinding/Registration/zvAiPathfindingStaticLists.h>

#include "zvAiPathfindingRecordsGolden.h"

#include <Support/zvRecordsGolden.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    for (const std::string& row : notBuilt)
    {
        records += row.rfind("record ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(113, records + int(sizeof(s_records) / sizeof(s_records[0])) - 1);
    // A record whose parent comes later in the link order keeps its place.
    EXPECT_EQ(std::find(notBuilt.begin(), notBuilt.end(), "record zvaiPhysicsBodySilhouetteGeneratorBase"),
              notBuilt.end());
    EXPECT_EQ(std::find(notBuilt.begin(), notBuilt.end(), "record zvaiVolume"), notBuilt.end());
}
