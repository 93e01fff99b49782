// The AI visualisation library's records against their golden rows, and the
// golden against the figures of the table it transcribes.

#include <Ai/Visualize/Registration/zvAiVisualizeStaticLists.h>
#include <Common/Base/Reflection/zvClass.h>

#include "zvAiVisualizeRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZVAI_VISUALIZE_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD
} // namespace

TEST(zvAiVisualizeRecordsGolden, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(zvAiVisualizeRecordsGolden, {17, 9, 2, 2, 0, {{"zvaiVisualize", 59}}});
}

TEST(zvAiVisualizeRecordsGolden, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvAiVisualizeRecordsGolden);
    for (const char* built : {"record zvaiNavMeshDebugUtilsDebugInfo", "record zvaiNavMeshDebugUtilsFaceNormalSettings",
                              "record zvaiGraphDebugUtilsDebugInfo", "record zvaiNavVolumeDebugUtilsDebugInfo"})
        EXPECT_EQ(notBuilt.end(), std::find(notBuilt.begin(), notBuilt.end(), built)) << built;
    // The layouts of the viewers and the debug drawing's utilities still to come are not built; the nine replay
    // events and their twelve layouts are, the fourteen plain rows of the debug utilities and the picture writer,
    // the volume drawing's two filters, and the seven debug-drawing classes with members.
    EXPECT_EQ(17 - 8 - 9 + 59 - 20 - 12 - 14 - 2 - 7, int(notBuilt.size()));
}

TEST(zvAiVisualizeRecordsGolden, SettingsRecordsCarryTheirDefaults)
{
    EXPECT_EQ(&zvaiGraphDebugUtilsDebugInfoClass, &zvaiGraphDebugUtils::DebugInfo::staticClass());
    EXPECT_EQ(52, zvaiNavMeshDebugUtilsDebugInfoClass.getNumMembers());
    EXPECT_EQ(23, zvaiNavVolumeDebugUtilsDebugInfoClass.getNumMembers());
    EXPECT_EQ(18, zvaiGraphDebugUtilsDebugInfoClass.getNumMembers());
}
