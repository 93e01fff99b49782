// The scene-data library's records against their golden rows, and the golden
// against the figures of the table it transcribes.

#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include "zvSceneDataRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZVX_SCENE_DATA_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD
} // namespace

TEST(zvSceneDataRecordsGolden, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(zvSceneDataRecordsGolden, {51, 39, 13, 16, 0, {{"zvSceneData", 84, 24}}});
}

TEST(zvSceneDataRecordsGolden, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvSceneDataRecordsGolden);
    // Every record of the table is built; only layouts wait for their types.
    for (const std::string& row : notBuilt)
    {
        EXPECT_EQ(0u, row.rfind("layout zvSceneData ", 0)) << row;
    }
    // The 20 layouts not built are of classes the kit does not have (the mesh factories, the bone-index data, the
    // scene utilities, the geometry converter, the viewer and the scene-data context).
    EXPECT_EQ(20u, notBuilt.size());
}
