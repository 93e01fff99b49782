// The AI internal library's records against their golden rows, and the golden
// against the figures of the table it transcribes.

#include <Ai/Internal/Registration/zvAiInternalStaticLists.h>

#include "zvAiInternalRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZVAI_INTERNAL_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD

    int occurrences(const char* text, const char* word)
    {
        int n = 0;
        for (const char* at = std::strstr(text, word); at != ZV_NULL; at = std::strstr(at + 1, word))
        {
            ++n;
        }
        return n;
    }
} // namespace

TEST(zvAiInternalRecordsGolden, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(
        zvAiInternalRecordsGolden,
        {15, 3, 7, 10, 6, {{"zvaiInternal", 108}, {"zvaiInternalInternal", 39}, {"zvaiInternalClient", 4}}});
    // The two character heights carry one text in two attribute records.
    EXPECT_EQ(2,
              occurrences(zvAiInternalRecordsGolden, "\"The character height used to extrude the input geometry.\""));
}

TEST(zvAiInternalRecordsGolden, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvAiInternalRecordsGolden);
    EXPECT_EQ(notBuilt.end(), std::find(notBuilt.begin(), notBuilt.end(), "record zvaiNavMeshEdgeMatchingParameters"));
    EXPECT_EQ(notBuilt.end(), std::find(notBuilt.begin(), notBuilt.end(), "record zvaiNavVolumeGenerationSettings"));
    EXPECT_EQ(notBuilt.end(),
              std::find(notBuilt.begin(), notBuilt.end(), "record zvaiNavMeshSimplificationUtilsSettings"));
    EXPECT_EQ(notBuilt.end(),
              std::find(notBuilt.begin(), notBuilt.end(), "record zvaiNavMeshSimplificationUtilsExtraVertexSettings"));
    for (const char* layout :
         {"layout zvaiInternal zvaiIntervalPartition", "layout zvaiInternal zvaiIntervalPartition::Op",
          "layout zvaiInternal zvaiIntervalPartition::Interval", "layout zvaiInternal zvaiGeometrySegmentCaster",
          "layout zvaiInternal zvaiGeometrySegmentCaster::HitType",
          "layout zvaiInternal zvaiGeometrySegmentCaster::ExtrudedEdge",
          "layout zvaiInternal zvaiGeometrySegmentCaster::AccelerationData",
          "layout zvaiInternal zvaiGeometrySegmentCaster::Geometry",
          "layout zvaiInternal zvaiNavMeshInstanceSegmentCaster",
          "layout zvaiInternal zvaiNavMeshInstanceSegmentCaster::AccelerationData"})
    {
        EXPECT_EQ(notBuilt.end(), std::find(notBuilt.begin(), notBuilt.end(), layout)) << layout;
    }
    // The rest waits for classes the kit does not have yet (the nav-volume builder and merger, the face-face
    // intersects, the nav-mesh segment caster, the erosion's result, edge-data and settings records, the
    // simplification's result and segment-partition pair, the degenerate face cutter's interval type at the class's
    // level and its interval list), and for the triangulating face cutter and the triangulation info, which hold
    // triangulators, a type the tracker has no layout for.
    EXPECT_EQ(3 + 44, int(notBuilt.size()));
}
