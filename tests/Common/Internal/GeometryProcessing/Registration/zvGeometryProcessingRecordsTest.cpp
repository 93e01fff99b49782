// The geometry-processing library's tracker layouts against their golden
// rows, and the golden against the figures of the table it transcribes.

#include <Common/Internal/GeometryProcessing/Registration/zvCommonGeometryProcessingStaticLists.h>

#include "zvGeometryProcessingRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZV_GEOMETRY_PROCESSING_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD
} // namespace

TEST(zvGeometryProcessingRecords, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(
        zvGeometryProcessingRecordsGolden,
        {0, 0, 0, 0, 0, {{"zvInternal", 38, 28}, {"zvInternalInternal", 36, 11}, {"zvInternalClient", 70, 38}}});
}

TEST(zvGeometryProcessingRecords, LayoutsMatchTheGoldenForTheTypesBuilt)
{
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(s_records, zvGeometryProcessingRecordsGolden);
    // The convex hull's layouts are all built.
    for (const char* layout :
         {"zvgpConvexHull", "zvgpConvexHull::Inputs", "zvgpConvexHull::Side", "zvgpConvexHull::BuildConfig",
          "zvgpConvexHull::SimplifyConfig", "zvgpConvexHull::AbsoluteScaleConfig"})
    {
        EXPECT_EQ(notBuilt.end(),
                  std::find(notBuilt.begin(), notBuilt.end(), std::string("layout zvInternal ") + layout))
            << layout;
    }
    // Every row of a type that exists is built: a layout dropped later shows here, not only in the list.
    EXPECT_EQ(81u, notBuilt.size());
}
