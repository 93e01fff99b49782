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
    const zvTest::GoldenCounts counts = zvTest::countGolden(zvSceneDataRecordsGolden);
    EXPECT_EQ(51, counts.m_records);
    EXPECT_EQ(39, counts.m_typeInfos);
    EXPECT_EQ(13, counts.m_fixUpRecords);
    EXPECT_EQ(16, counts.m_fixUpFields);
    ASSERT_EQ(1u, counts.m_scopes.size());
    EXPECT_EQ("zvSceneData", counts.m_scopes[0].m_name);
    EXPECT_EQ(84, counts.m_scopes[0].m_layouts);
    EXPECT_EQ(24, counts.m_scopes[0].m_plain);
}

TEST(zvSceneDataRecordsGolden, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvSceneDataRecordsGolden);
    // Every record of the table is built; only layouts wait for their types.
    for (const std::string& row : notBuilt)
    {
        EXPECT_EQ(0u, row.rfind("layout zvSceneData ", 0)) << row;
    }
}
