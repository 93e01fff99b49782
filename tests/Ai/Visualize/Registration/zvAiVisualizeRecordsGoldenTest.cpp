// The AI visualisation library's golden table against the figures of the table it transcribes; the
// library is not built yet, so the checker answers every row as not built.

#include <Common/Base/Reflection/zvClass.h>

#include "zvAiVisualizeRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(zvAiVisualizeRecordsGolden, GoldenHoldsTheTableFigures)
{
    const zvTest::GoldenCounts counts = zvTest::countGolden(zvAiVisualizeRecordsGolden);
    EXPECT_EQ(17, counts.m_records);
    EXPECT_EQ(9, counts.m_typeInfos);
    EXPECT_EQ(2, counts.m_fixUpRecords);
    EXPECT_EQ(2, counts.m_fixUpFields);
    int layouts = 0;
    for (const zvTest::GoldenCounts::Scope& scope : counts.m_scopes)
    {
        EXPECT_EQ("zvaiVisualize", scope.m_name);
        layouts += scope.m_layouts;
    }
    EXPECT_EQ(59, layouts);
}

TEST(zvAiVisualizeRecordsGolden, EveryRowIsAnsweredAsNotBuilt)
{
    const zvClass* const records[] = {ZV_NULL};
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(records, zvAiVisualizeRecordsGolden);
    EXPECT_EQ(17 + 59, int(notBuilt.size()));
}
