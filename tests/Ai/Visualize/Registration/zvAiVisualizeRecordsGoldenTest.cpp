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
    zvTest::expectGoldenCounts(zvAiVisualizeRecordsGolden, {17, 9, 2, 2, 0, {{"zvaiVisualize", 59}}});
}

TEST(zvAiVisualizeRecordsGolden, EveryRowIsAnsweredAsNotBuilt)
{
    const zvClass* const records[] = {ZV_NULL};
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(records, zvAiVisualizeRecordsGolden);
    EXPECT_EQ(17 + 59, int(notBuilt.size()));
}
