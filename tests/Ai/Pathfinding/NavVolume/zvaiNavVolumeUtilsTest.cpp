/*
 * Checks the helpers that validate a nav volume, measure and sample its cells, remove cells and
 * count connected regions. They share one rule: each local edge from a cell to a neighbour needs
 * exactly one edge back, and each cell's edges form a run inside the common edge array. Edges
 * flagged as external hold a packed key of another section, so validation and renumbering must
 * leave them alone. Most results are compared with a second grid, built directly in the expected
 * shape.
 */
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>

#include "zvaiNavVolumeTestVolumes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using zvaiTest::p3;

TEST(zvaiNavVolumeUtilsTest, ValidationFindsOneSidedAndDoubledNeighbours)
{
    zvaiTest::GridVolume grid(3, 2, 2);
    EXPECT_TRUE(zvaiNavVolumeUtils::validateNavVolume(*grid.m_volume));
    zvaiNavVolumeInstance* instance = new zvaiNavVolumeInstance();
    instance->init(grid.m_volume, 1);
    EXPECT_TRUE(zvaiNavVolumeUtils::validateVolumeInstance(*instance));
    instance->removeReference();

    struct Case
    {
        const char* name;
        void (*spoil)(zvaiNavVolume&);
        const char* message;
    };
    const Case cases[] = {
        // Cell 0's first edge names cell 1; name cell 4 instead: 4 never lists 0 (and 1 lists 0 alone).
        {"one-sided", [](zvaiNavVolume& v) { v.m_edges[v.m_cells[0].m_startEdgeIndex].m_oppositeCell = 4; },
         "Asymetric neighbors in nav volume"},
        // Cell 1 lists cell 0 twice.
        {"doubled",
         [](zvaiNavVolume& v)
         {
             // All the edges of cell 1, which led to cells 0, 2, 4 and 7, now name cell 0, while
             // cell 0 names cell 1 only once.
             const zvaiNavVolume::Cell& c = v.m_cells[1];
             for (int e = c.m_startEdgeIndex; e < c.m_startEdgeIndex + c.m_numEdges; ++e)
             {
                 v.m_edges[e].m_oppositeCell = 0;
             }
         },
         "Asymetric neighbors in nav volume"},
        {"opposite out of range", [](zvaiNavVolume& v) { v.m_edges[0].m_oppositeCell = 1000; },
         "Opposite cell out of range in nav volume"},
        {"run out of range", [](zvaiNavVolume& v) { v.m_cells[2].m_startEdgeIndex = v.getNumEdges() - 1; },
         "Cell edges out of range in nav volume"},
    };
    // Each case spoils a fresh grid, so one fault cannot hide another. In the last case cell 2 has
    // three edges but starts at the final one, so its run ends two past the array.
    for (const Case& c : cases)
    {
        zvaiTest::GridVolume spoilt(3, 2, 2);
        c.spoil(*spoilt.m_volume);
        zvTest::MessageCapture capture;
        EXPECT_FALSE(zvaiNavVolumeUtils::validateNavVolume(*spoilt.m_volume)) << c.name;
        EXPECT_TRUE(capture.contains(c.message)) << c.name;
    }
    // Edges into other sections are not checked.
    zvaiTest::GridVolume external(2, 1, 1);
    external.m_volume->m_edges[0].m_flags = zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE;
    external.m_volume->m_edges[0].m_oppositeCell = zvaiGetPackedKey(5, 9);
    // The grid's only two edges point at each other. With the first made external, the second
    // would be one-sided if it stayed local, so it is flagged too.
    external.m_volume->m_edges[1].m_flags = zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE;
    EXPECT_TRUE(zvaiNavVolumeUtils::validateNavVolume(*external.m_volume));
}

TEST(zvaiNavVolumeUtilsTest, CellGeometry)
{
    zvaiTest::GridVolume grid(2, 1, 1, {}, {{1, 1}, {2}, {3}});
    // The cell measures 1 x 2 x 3, and the volume of 6 is repeated in all four components.
    EXPECT_TRUE(zvaiNavVolumeUtils::calcCellVolume(*grid.m_volume, 0).allExactlyEqual<4>(zvVector4f(6, 6, 6, 6)));
    zvVector4f out;
    const zvVector4f boundary(1.0f, 2.0f, 0.5f, 9.0f);
    zvaiNavVolumeUtils::getClosestPointInCell(*grid.m_volume, boundary, 0, out);
    EXPECT_TRUE(out.allExactlyEqual<4>(boundary));
    // Cell 1 spans (1, 0, 0) to (2, 2, 3), so x is raised to 1, y is lowered to 2 and z stays. The
    // fourth component passes through untouched.
    zvaiNavVolumeUtils::getClosestPointInCell(*grid.m_volume, zvVector4f(-1.0f, 5.0f, 1.0f, 7.0f), 1, out);
    EXPECT_TRUE(out.allExactlyEqual<4>(zvVector4f(1.0f, 2.0f, 1.0f, 7.0f)));

    grid.load(p3(5.0f, 0.0f, 0.0f));
    EXPECT_TRUE(zvaiNavVolumeUtils::calcCellVolume(*grid.m_instance, 1).allExactlyEqual<4>(zvVector4f(6, 6, 6, 6)));
    zvPseudoRandomGenerator random(3);
    // A twin generator with the same seed predicts every point. The two stay in step only while
    // getRandomPointInCell makes exactly one such draw per call; the range is cell 1 shifted by 5
    // in x.
    zvPseudoRandomGenerator same(3);
    for (int i = 0; i < 20; ++i)
    {
        zvaiNavVolumeUtils::getRandomPointInCell(*grid.m_instance, 1, random, out);
        const zvVector4f expected = same.nextVectorInRange(p3(6.0f, 0.0f, 0.0f), p3(7.0f, 2.0f, 3.0f));
        EXPECT_TRUE(out.allExactlyEqual<3>(expected));
        EXPECT_TRUE(out.getComponent<0>() >= 6.0f && out.getComponent<0>() <= 7.0f);
    }
}

TEST(zvaiNavVolumeUtilsTest, RemovingCellsRenumbersAndDropsTheirEdges)
{
    zvaiTest::GridVolume grid(3, 2, 1);
    zvaiTest::GridVolume untouched(3, 2, 1);
    zvArray<int> none;
    // An empty list is valid and must leave the edges as they were.
    ASSERT_TRUE(zvaiNavVolumeUtils::removeCells(*grid.m_volume, none).isSuccess());
    ASSERT_EQ(grid.m_volume->getNumEdges(), untouched.m_volume->getNumEdges());
    for (int e = 0; e < grid.m_volume->getNumEdges(); ++e)
    {
        EXPECT_EQ(grid.m_volume->m_edges[e].m_oppositeCell, untouched.m_volume->m_edges[e].m_oppositeCell);
    }

    // Take out the middle cell of the bottom row: cells 2.. move down by one.
    zvArray<int> middle;
    middle.pushBack(grid.cell(1, 0, 0));
    ASSERT_TRUE(zvaiNavVolumeUtils::removeCells(*grid.m_volume, middle).isSuccess());
    // A grid built with a hole at 1 numbers its cells as the removal should. Of 14 edges, the
    // three out of cell 1 and the three into it go, leaving 8.
    const zvaiTest::GridVolume expected(3, 2, 1, {1});
    ASSERT_EQ(grid.m_volume->getNumCells(), 5);
    ASSERT_EQ(grid.m_volume->getNumEdges(), expected.m_volume->getNumEdges());
    for (int c = 0; c < 5; ++c)
    {
        const zvaiNavVolume::Cell& a = grid.m_volume->m_cells[c];
        const zvaiNavVolume::Cell& b = expected.m_volume->m_cells[c];
        EXPECT_EQ(a.m_min[0], b.m_min[0]);
        EXPECT_EQ(a.m_min[1], b.m_min[1]);
        // Equal start indices show that the edge array was closed up, with no gaps left by the
        // dropped edges.
        EXPECT_EQ(a.m_startEdgeIndex, b.m_startEdgeIndex);
        EXPECT_EQ(a.m_numEdges, b.m_numEdges);
    }
    for (int e = 0; e < grid.m_volume->getNumEdges(); ++e)
    {
        EXPECT_EQ(grid.m_volume->m_edges[e].m_oppositeCell, expected.m_volume->m_edges[e].m_oppositeCell) << e;
    }
    EXPECT_TRUE(zvaiNavVolumeUtils::validateNavVolume(*grid.m_volume));
}

TEST(zvaiNavVolumeUtilsTest, RemovingCellsKeepsEdgesIntoOtherSections)
{
    // Cell 0's first edge leads into section 3's cell 1, the number of the local cell removed.
    zvaiTest::GridVolume grid(3, 2, 1);
    const int e = grid.m_volume->m_cells[0].m_startEdgeIndex;
    ASSERT_GT(grid.m_volume->m_cells[0].m_numEdges, 0);
    zvaiNavVolume::Edge& external = grid.m_volume->m_edges[e];
    external.m_flags = zvUint8(external.m_flags | zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE);
    external.m_oppositeCell = zvaiGetPackedKey(3, grid.cell(1, 0, 0));
    // A copy, because removeCells rewrites the edge array that the reference points into.
    const zvaiNavVolume::Edge kept = external;
    const int removedCell = grid.cell(1, 0, 0);
    int intoRemoved = 0;
    for (int i = e; i < e + grid.m_volume->m_cells[0].m_numEdges; ++i)
    {
        const zvaiNavVolume::Edge& edge = grid.m_volume->m_edges[i];
        // The flag is tested first, since a packed key must not be read as a local index. Cell 0's
        // only local edge left leads to cell 3, so the count is 0 and both edges should survive.
        intoRemoved +=
            !(edge.m_flags & zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE) && int(edge.m_oppositeCell) == removedCell;
    }
    const int before = grid.m_volume->m_cells[0].m_numEdges;

    zvArray<int> middle;
    middle.pushBack(grid.cell(1, 0, 0));
    ASSERT_TRUE(zvaiNavVolumeUtils::removeCells(*grid.m_volume, middle).isSuccess());
    // Cell 0 loses only its edges to the removed cell, and the external one is unchanged.
    const zvaiNavVolume::Cell& cell = grid.m_volume->m_cells[0];
    EXPECT_EQ(before - intoRemoved, cell.m_numEdges);
    bool found = false;
    // The edge is looked up by its flag, as removal may have moved it within the array.
    for (int i = cell.m_startEdgeIndex; i < cell.m_startEdgeIndex + cell.m_numEdges; ++i)
    {
        const zvaiNavVolume::Edge& edge = grid.m_volume->m_edges[i];
        if (edge.m_flags & zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE)
        {
            found = true;
            EXPECT_EQ(kept.m_oppositeCell, edge.m_oppositeCell);
        }
    }
    EXPECT_TRUE(found);
}

TEST(zvaiNavVolumeUtilsTest, RegionsOfAVolume)
{
    // A wall of holes at x = 1 splits a 3 x 2 x 1 grid into two regions.
    zvaiTest::GridVolume grid(3, 2, 1, {1, 4});
    zvArray<int> regions;
    // The array takes one region number per remaining cell and is sized before the call. Holes do
    // not count, so the 3 x 2 grid leaves four entries.
    regions.setSize(grid.m_volume->getNumCells());
    EXPECT_EQ(zvaiNavVolumeUtils::computeRegionCount(*grid.m_volume, regions), 2);
    // Only equality is tested, so the regions may be numbered in either order: the column at x = 0
    // shares one number and the column at x = 2 has another.
    EXPECT_EQ(regions[grid.cell(0, 0, 0)], regions[grid.cell(0, 1, 0)]);
    EXPECT_NE(regions[grid.cell(0, 0, 0)], regions[grid.cell(2, 1, 0)]);
}
