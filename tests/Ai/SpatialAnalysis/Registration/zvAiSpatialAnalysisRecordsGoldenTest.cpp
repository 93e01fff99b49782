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
    const zvTest::GoldenCounts counts = zvTest::countGolden(zvAiSpatialAnalysisRecordsGolden);
    EXPECT_EQ(16, counts.m_records);
    EXPECT_EQ(10, counts.m_typeInfos);
    EXPECT_EQ(1, counts.m_fixUpRecords);
    EXPECT_EQ(1, counts.m_fixUpFields);
    // The library registers no tracker layouts.
    EXPECT_TRUE(counts.m_scopes.empty());
}

TEST(zvAiSpatialAnalysisRecordsGolden, EveryRowIsAnsweredAsNotBuilt)
{
    const zvClass* const records[] = {ZV_NULL};
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(records, zvAiSpatialAnalysisRecordsGolden);
    EXPECT_EQ(16, int(notBuilt.size()));
}
