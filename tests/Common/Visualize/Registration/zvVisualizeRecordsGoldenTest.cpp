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
    zvTest::expectGoldenCounts(zvVisualizeRecordsGolden, {0, 0, 0, 0, 0, {{"zvVisualize", 80, 33}}});
}

TEST(zvVisualizeRecordsGolden, LayoutsMatchTheGoldenForTheTypesBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvVisualizeRecordsGolden);
    // The debug display, its processes and shapes, the visual debugger and its protocol are built, and the plain
    // rows of the object process's send type and the object serializer's fix-ups, the server-side listener, and the
    // inspection process with its object pair, the remote-object process, the statistics process and the mesh
    // display.
    EXPECT_EQ(80u - 34u - 4u - 1u - 5u, notBuilt.size());
}
