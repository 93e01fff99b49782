// The spatial-analysis library's records against their golden rows, and the
// golden against the figures of the table it transcribes.

#include <Ai/SpatialAnalysis/Registration/zvAiSpatialAnalysisStaticLists.h>
#include <Common/Base/Reflection/zvClass.h>

#include "zvAiSpatialAnalysisRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZVAI_SPATIAL_ANALYSIS_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD
} // namespace

TEST(zvAiSpatialAnalysisRecordsGolden, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(zvAiSpatialAnalysisRecordsGolden, {16, 10, 1, 1, 0, {}});
}

TEST(zvAiSpatialAnalysisRecordsGolden, EveryRowMatchesTheTable)
{
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(s_records, zvAiSpatialAnalysisRecordsGolden);
    EXPECT_TRUE(notBuilt.empty()) << notBuilt.front();
}
