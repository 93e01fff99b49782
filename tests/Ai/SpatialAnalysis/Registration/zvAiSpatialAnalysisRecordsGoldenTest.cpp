// The spatial-analysis library's golden table against the figures of the table it transcribes; the
// library is not built yet, so the checker answers every row as not built.

#include <Common/Base/Reflection/zvClass.h>

#include "zvAiSpatialAnalysisRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(zvAiSpatialAnalysisRecordsGolden, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(zvAiSpatialAnalysisRecordsGolden, {16, 10, 1, 1, 0, {}});
}

TEST(zvAiSpatialAnalysisRecordsGolden, EveryRowIsAnsweredAsNotBuilt)
{
    const zvClass* const records[] = {ZV_NULL};
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(records, zvAiSpatialAnalysisRecordsGolden);
    EXPECT_EQ(16, int(notBuilt.size()));
}
