// The visualisation library's tracker layouts against their golden rows, and
// the golden against the figures of the table it transcribes.

#include <Common/Base/Reflection/zvClass.h>

#include "zvVisualizeRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The library reflects no class: its table is its layouts.
    const zvClass* const s_records[] = {ZV_NULL};
} // namespace

TEST(zvVisualizeRecordsGolden, GoldenHoldsTheTableFigures)
{
    const zvTest::GoldenCounts counts = zvTest::countGolden(zvVisualizeRecordsGolden);
    EXPECT_EQ(0, counts.m_records);
    ASSERT_EQ(1u, counts.m_scopes.size());
    EXPECT_EQ("zvVisualize", counts.m_scopes[0].m_name);
    EXPECT_EQ(80, counts.m_scopes[0].m_layouts);
    EXPECT_EQ(33, counts.m_scopes[0].m_plain);
}

TEST(zvVisualizeRecordsGolden, LayoutsMatchTheGoldenForTheTypesBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvVisualizeRecordsGolden);
    // The debug display, its processes and shapes, the visual debugger and its protocol are built.
    EXPECT_EQ(80u - 34u, notBuilt.size());
}
