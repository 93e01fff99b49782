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
    zvTest::expectGoldenCounts(zvAiRigidsimBridgeRecordsGolden, {3, 3, 0, 0, 0, {{"zvaiRigidsimBridge", 5}}});
}

TEST(zvAiRigidsimBridgeRecordsGolden, EveryRowIsAnsweredAsNotBuilt)
{
    const zvClass* const records[] = {ZV_NULL};
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(records, zvAiRigidsimBridgeRecordsGolden);
    EXPECT_EQ(3 + 5, int(notBuilt.size()));
}
