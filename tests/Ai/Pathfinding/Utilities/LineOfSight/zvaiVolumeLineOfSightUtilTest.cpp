/*
 * Builds small box grids, some with a hole, and checks how a straight segment is traced from cell
 * to cell and how a cell path is turned into points. The line of sight tests send their queries
 * through one helper that keeps the query input and the results between calls, so a filter or
 * modifier set once stays in force for later runs. Results are compared by step count, cost and
 * the exact list of cell keys. The allocation test repeats one of those queries on a heap that
 * refuses a chosen request, and the last test calls the smoothing directly on a hand-made cell
 * list.
 */
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiVolumeLineOfSightUtil.h>

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

using zvaiTest::p3;
typedef zvaiVolumeLineOfSightUtil Los;

namespace
{
    // Holds the grid by reference, so the grid must outlive it.
    struct Walk
    {
        explicit Walk(zvaiTest::GridVolume& grid) : m_grid(grid) {}

        bool run(const zvVector4f& from, int fromCell, const zvVector4f& to, int toCell, int maxIterations = 100000)
        {
            m_input.m_startPoint = from;
            m_input.m_endPoint = to;
            m_input.m_startCellKey = key(fromCell);
            m_input.m_endCellKey = key(toCell);
            m_input.m_maxNumberOfIterations = maxIterations;
            m_cells.clear();
            // A marker put in before the query. A clear line keeps it and appends the cells behind
            // it, while a blocked line must leave the array empty, marker included.
            m_cells.pushBack(0xABCDu);
            return Los::checkLineOfSight(m_grid.m_collection->m_instances, m_input, &m_cells, false, &m_steps, &m_cost);
        }
        // The cell index is not checked here, which lets a test build a key for a cell that does
        // not exist.
        zvaiPackedKey key(int cell) const { return zvaiGetPackedKey(m_grid.m_instance->getRuntimeId(), cell); }
        std::vector<zvaiPackedKey> cells() const { return std::vector<zvaiPackedKey>(m_cells.begin(), m_cells.end()); }

        zvaiTest::GridVolume& m_grid;
        Los::LineOfSightInput m_input;
        zvArray<zvaiPackedKey> m_cells;
        int m_steps = -1;
        zvReal m_cost = -1.0f;
    };

    /// Records the step flags it is asked with.
    class FlagRecorder : public zvaiAstarEdgeFilter
    {
    public:
        // The flags are recorded before the answer is given, so a refused step is listed too.
        bool isEnabledVolumeEdge(const VolumeEdgeFilterContext& context) const override
        {
            m_flags.push_back(context.m_flags);
            return context.m_cellPairInfo->m_adjacentCellInfo.m_cellKey != m_refused;
        }
        bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext&) const override { return true; }
        mutable std::vector<int> m_flags;
        // By default a key that matches no cell of these grids, so nothing is refused until a test
        // sets it.
        zvaiPackedKey m_refused = ZVAI_INVALID_PACKED_KEY - 1;
    };

    class DoublingModifier : public zvaiAstarCostModifier
    {
    public:
        zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const override
        {
            return context.m_plainCost;
        }
        zvSimdReal getModifiedVolumeCost(const VolumeCostModifierContext& context) const override
        {
            m_flags.push_back(context.m_flags);
            return zvSimdReal(2.0f) * (context.m_currentHalfCost + context.m_adjacentHalfCost);
        }
        mutable std::vector<int> m_flags;
    };
} // namespace

TEST(zvaiVolumeLineOfSightUtilTest, WalksThroughSharedFaces)
{
    // Cells are numbered x first, then y: with a width of 4, hole 1 is (1, 0, 0).
    zvaiTest::GridVolume grid(4, 2, 1, {1});
    grid.load();
    Walk walk(grid);
    // One cell: the segment's length, no steps, the cell.
    ASSERT_TRUE(walk.run(p3(2.2f, 0.5f, 0.5f), grid.cell(2, 0, 0), p3(2.9f, 0.1f, 0.2f), grid.cell(2, 0, 0)));
    EXPECT_EQ(walk.m_steps, 0);
    // The offsets are 0.7, 0.4 and 0.3, so the cost is the root of 0.74, about 0.86.
    EXPECT_NEAR(walk.m_cost, p3(2.2f, 0.5f, 0.5f).distanceTo(p3(2.9f, 0.1f, 0.2f)).getReal(), 1e-6f);
    EXPECT_EQ(walk.cells(), (std::vector<zvaiPackedKey>{0xABCDu, walk.key(grid.cell(2, 0, 0))}));

    // Along the top row: three faces.
    const int a = grid.cell(0, 1, 0);
    const int d = grid.cell(3, 1, 0);
    ASSERT_TRUE(walk.run(p3(0.5f, 1.5f, 0.5f), a, p3(3.5f, 1.5f, 0.5f), d));
    EXPECT_EQ(walk.m_steps, 3);
    EXPECT_NEAR(walk.m_cost, 3.0f, 1e-5f);
    // The marker plus the four cells of the row.
    EXPECT_EQ(walk.m_cells.getSize(), 5);
    // Two iterations are not enough for three faces.
    EXPECT_FALSE(walk.run(p3(0.5f, 1.5f, 0.5f), a, p3(3.5f, 1.5f, 0.5f), d, 2));
    // The step count is written even when the query fails.
    EXPECT_EQ(walk.m_steps, 2);
    EXPECT_TRUE(walk.m_cells.isEmpty());

    // Through the hole at (1, 0): no neighbour there, so the line is blocked and lists nothing.
    EXPECT_FALSE(walk.run(p3(0.5f, 0.5f, 0.5f), grid.cell(0, 0, 0), p3(2.5f, 0.5f, 0.5f), grid.cell(2, 0, 0)));
    EXPECT_TRUE(walk.m_cells.isEmpty());

    // Along the face between (2, 0) and (3, 0), x = 3: that face is never crossed; the one at y = 1 is.
    ASSERT_TRUE(walk.run(p3(3.0f, 0.2f, 0.5f), grid.cell(2, 0, 0), p3(3.0f, 1.8f, 0.5f), grid.cell(2, 1, 0)));
    EXPECT_EQ(walk.cells(), (std::vector<zvaiPackedKey>{0xABCDu, walk.key(grid.cell(2, 0, 0)), walk.key(grid.cell(2, 1, 0))}));
    // An unknown cell key: false.
    EXPECT_FALSE(walk.run(p3(0.5f, 0.5f, 0.5f), 99, p3(2.5f, 0.5f, 0.5f), grid.cell(2, 0, 0)));
}

// Each block the cell list asks for is refused in turn: a list that lost a cell is never a clear line.
TEST(zvaiVolumeLineOfSightUtilTest, ARefusedCellListIsNoLineOfSight)
{
    zvaiTest::GridVolume grid(12, 1, 1);
    grid.load();
    Walk walk(grid);
    const zvVector4f from = p3(0.5f, 0.5f, 0.5f), to = p3(11.5f, 0.4f, 0.6f);
    ASSERT_TRUE(walk.run(from, grid.cell(0, 0, 0), to, grid.cell(11, 0, 0)));
    // Skips the marker, because the queries in the loop start with an empty array.
    const std::vector<zvaiPackedKey> expected(walk.m_cells.begin() + 1, walk.m_cells.end());
    ASSERT_EQ(12u, expected.size());
    bool refusedPastTheEnd = false;
    // If the query makes n allocations, rounds 0 to n - 1 each lose one and must fail. Round n
    // loses none, must succeed and ends the loop.
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::ScopedHeap scope(refusing);
        // Declared after the heap scope, so it is destroyed first, while the refusing allocator
        // still exists.
        zvArray<zvaiPackedKey> cells;
        const bool clear =
            Los::checkLineOfSight(grid.m_collection->m_instances, walk.m_input, &cells, false, ZV_NULL, ZV_NULL);
        refusedPastTheEnd = refusing.m_count <= refuse;
        EXPECT_EQ(refusedPastTheEnd, clear) << refuse;
        EXPECT_EQ(!refusedPastTheEnd, capture.contains("Out of memory")) << refuse;
        EXPECT_EQ(clear ? expected : std::vector<zvaiPackedKey>(),
                  std::vector<zvaiPackedKey>(cells.begin(), cells.end()))
            << refuse;
    }
}

TEST(zvaiVolumeLineOfSightUtilTest, FiltersAndModifiersHearEachStep)
{
    zvaiTest::GridVolume grid(3, 1, 1);
    grid.load();
    Walk walk(grid);
    FlagRecorder filter;
    DoublingModifier modifier;
    walk.m_input.m_edgeFilter = &filter;
    walk.m_input.m_costModifier = &modifier;
    ASSERT_TRUE(walk.run(p3(0.5f, 0.5f, 0.5f), 0, p3(2.5f, 0.5f, 0.5f), 2));
    EXPECT_EQ(filter.m_flags, (std::vector<int>{0x12, 0x22, 0x42}));
    EXPECT_EQ(modifier.m_flags, (std::vector<int>{0x52, 0x52}));
    // Two steps of length 1 cost 2 plain, and the modifier doubles that.
    EXPECT_NEAR(walk.m_cost, 4.0f, 1e-5f);
    // In one cell the filter is asked with the modifier's flags.
    filter.m_flags.clear();
    ASSERT_TRUE(walk.run(p3(0.2f, 0.5f, 0.5f), 0, p3(0.7f, 0.5f, 0.5f), 0));
    EXPECT_EQ(filter.m_flags, (std::vector<int>{0x52, 0x42}));
    // A refused step blocks the line.
    filter.m_refused = walk.key(1);
    EXPECT_FALSE(walk.run(p3(0.5f, 0.5f, 0.5f), 0, p3(2.5f, 0.5f, 0.5f), 2));
    EXPECT_TRUE(walk.m_cells.isEmpty());
}

TEST(zvaiVolumePathSmoothingUtilTest, PointsOnPortalsPulledTowardsTheLine)
{
    // An L: (0, 0) -> (1, 0) -> (1, 1), with (0, 1) a hole.
    zvaiTest::GridVolume grid(2, 2, 1, {2});
    grid.load();
    const zvaiVolumePathfindingUtil::Sections& sections = grid.m_collection->m_instances;
    zvArray<zvaiPackedKey> cells;
    for (int c : {grid.cell(0, 0, 0), grid.cell(1, 0, 0), grid.cell(1, 1, 0)})
    {
        cells.pushBack(zvaiGetPackedKey(0, c));
    }
    // The straight line to the end is y = x + 0.4, which runs through the hole. It meets x = 1 at
    // y = 1.4, above the first portal (y from 0 to 1), and y = 1 at x = 0.6, left of the second (x
    // from 1 to 2). Neither crossing can be used as it is.
    const zvVector4f start = p3(0.5f, 0.9f, 0.5f);
    const zvVector4f end = p3(1.1f, 1.5f, 0.5f);
    zvaiPath::PathPoint block[6];
    ASSERT_TRUE(zvaiVolumePathSmoothingUtil::smoothPath(sections, cells, cells[0], start, end, ZV_NULL, block, 6));
    EXPECT_TRUE(block[0].m_position.allExactlyEqual<3>(start));
    EXPECT_TRUE(block[3].m_position.allExactlyEqual<3>(end));
    EXPECT_TRUE(block[4].isTerminator());
    // Each inner point lies on its portal, where the straight line would cross it when that is inside.
    EXPECT_EQ(block[1].m_position.getComponent<0>(), 1.0f);
    EXPECT_EQ(block[2].m_position.getComponent<1>(), 1.0f);
    EXPECT_GE(block[2].m_position.getComponent<0>(), 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(block[i].m_sectionId, 0);
        EXPECT_EQ(block[i].m_userEdgeData, 0u);
        EXPECT_EQ(block[i].m_flags, 0);
    }
    // A block the points and the terminator fill: false.
    EXPECT_FALSE(zvaiVolumePathSmoothingUtil::smoothPath(sections, cells, cells[0], start, end, ZV_NULL, block, 5));

    // No cells: start and end with the start cell's section.
    zvArray<zvaiPackedKey> none;
    zvArray<zvaiPath::PathPoint> out;
    EXPECT_TRUE(
        zvaiVolumePathSmoothingUtil::smoothPath(sections, none, zvaiGetPackedKey(3, 0), start, end, &out, ZV_NULL, 0));
    ASSERT_EQ(out.getSize(), 2);
    EXPECT_EQ(out[0].m_sectionId, 3);
    EXPECT_EQ(out[1].m_sectionId, 3);
}
