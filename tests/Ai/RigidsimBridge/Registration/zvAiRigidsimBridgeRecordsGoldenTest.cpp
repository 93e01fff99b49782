// The golden table of the AI's physics bridge against the figures of the table it transcribes; the
// library is not built yet, so the checker answers every row as not built.

#include <Common/Base/Reflection/zvClass.h>

#include "zvAiRigidsimBridgeRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(zvAiRigidsimBridgeRecordsGolden, GoldenHoldsTheTableFigures)
{
    const zvTest::GoldenCounts counts = zvTest::countGolden(zvAiRigidsimBridgeRecordsGolden);
    EXPECT_EQ(3, counts.m_records);
    EXPECT_EQ(3, counts.m_typeInfos);
    EXPECT_EQ(0, counts.m_fixUpRecords);
    EXPECT_EQ(0, counts.m_fixUpFields);
    int layouts = 0;
    for (const zvTest::GoldenCounts::Scope& scope : counts.m_scopes)
    {
        EXPECT_EQ("zvaiRigidsimBridge", scope.m_name);
        layouts += scope.m_layouts;
    }
    EXPECT_EQ(5, layouts);
}

TEST(zvAiRigidsimBridgeRecordsGolden, EveryRowIsAnsweredAsNotBuilt)
{
    const zvClass* const records[] = {ZV_NULL};
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(records, zvAiRigidsimBridgeRecordsGolden);
    EXPECT_EQ(3 + 5, int(notBuilt.size()));
}
