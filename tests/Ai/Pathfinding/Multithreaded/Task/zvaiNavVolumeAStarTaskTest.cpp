/*
 * Checks zvaiNavVolumeAStarTask on small grids of cells: its defaults, the counting of valid
 * output, short buffers, unusable requests, clear lines and the shared iteration budget. A
 * VolumeTaskRequest pairs a command with sentinel-filled buffers, aim() sets its start and goal,
 * and run() processes copies of the commands as one batch whose results land in the requests.
 */
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavVolumeAStarTask.h>

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

using zvaiTest::p3;
typedef zvaiAstarOutputParameters Out;
typedef zvaiNavVolumePathSearchParameters Params;

namespace
{
    constexpr zvaiPackedKey SENTINEL = 0x5E5E5E5Eu;

    // The command holds the addresses of this object's own members, so a request must not be
    // copied or moved once built. Both buffers have one entry more than the capacity they
    // announce.
    struct VolumeTaskRequest
    {
        explicit VolumeTaskRequest(int maxCells = 64, int maxPoints = 64)
            : m_cells(size_t(maxCells) + 1, SENTINEL), m_points(size_t(maxPoints) + 1)
        {
            for (zvaiPath::PathPoint& p : m_points)
            {
                // Not a terminator: unwritten points must not pass for one.
                p.m_sectionId = 0x5E5E;
                p.m_userEdgeData = 0x5E5E;
            }
            m_command.m_AStarOutput = &m_result;
            m_command.m_cellsOut = m_cells.data();
            m_command.m_maxCellsOut = maxCells;
            m_command.m_pointsOut = maxPoints > 0 ? m_points.data() : ZV_NULL;
            m_command.m_maxPointsOut = maxPoints;
        }
        // The cell index serves directly as the packed key, which is why the tests can compare the
        // output with plain numbers.
        VolumeTaskRequest& aim(const zvaiTest::GridVolume& grid, int from, int to)
        {
            m_command.m_startPoint = grid.centre(from);
            m_command.m_startCellKey = zvaiPackedKey(from);
            m_command.m_goalPoint = grid.centre(to);
            m_command.m_goalCellKey = zvaiPackedKey(to);
            m_command.m_numGoals = 1;
            return *this;
        }

        zvaiNavVolumeAStarCommand m_command;
        zvaiAstarOutputParameters m_result;
        std::vector<zvaiPackedKey> m_cells;
        std::vector<zvaiPath::PathPoint> m_points;
    };

    // Line of sight is off by default so that requests go through the search; a test of clear
    // lines passes other flags.
    void run(const zvaiTest::GridVolume& grid, std::vector<VolumeTaskRequest*> requests, int budget = 100000,
             zvUint8 lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK)
    {
        std::vector<zvaiNavVolumeAStarCommand> commands;
        for (VolumeTaskRequest* r : requests)
        {
            commands.push_back(r->m_command);
        }
        zvaiNavVolumeAStarTask task(*grid.m_collection);
        task.m_searchParameters.m_up = p3(0.0f, 0.0f, 1.0f);
        task.m_searchParameters.m_lineOfSightFlags = lineOfSightFlags;
        task.m_maxNumIterationsTotal = budget;
        task.m_commands = commands.data();
        task.m_numCommands = int(commands.size());
        task.process();
    }
} // namespace

TEST(zvaiNavVolumeAStarTaskTest, ConstructionAndCounts)
{
    zvaiTest::GridVolume grid(2, 1, 1);
    grid.load();
    zvaiNavVolumeAStarTask task(*grid.m_collection);
    EXPECT_EQ(task.m_spuType, 1);
    EXPECT_EQ(task.m_taskType, 0);
    EXPECT_EQ(task.m_maxNumIterationsTotal, 100000);
    EXPECT_EQ(task.m_sharedCounter, nullptr);
    EXPECT_EQ(task.m_streamingSectionInfo, &grid.m_collection->m_instances);
    EXPECT_EQ(task.m_searchParameters.m_lineOfSightFlags, Params::EARLY_OUT_IF_NO_COST_MODIFIER);

    VolumeTaskRequest r(4, 4);
    // No entry is a terminator yet, so the count stops at the capacity of 4, although the vector
    // holds 5.
    EXPECT_EQ(r.m_command.countValidKeys(), 4);
    r.m_cells[2] = ZVAI_INVALID_PACKED_KEY;
    EXPECT_EQ(r.m_command.countValidKeys(), 2);
    EXPECT_EQ(r.m_command.countValidPoints(), 4);
    // A default-constructed point is a terminator, so only the point before it counts.
    r.m_points[1] = zvaiPath::PathPoint();
    EXPECT_EQ(r.m_command.countValidPoints(), 1);
    // With null buffers the counts must be 0 even though the capacities still say 4.
    r.m_command.m_cellsOut = ZV_NULL;
    r.m_command.m_pointsOut = ZV_NULL;
    EXPECT_EQ(r.m_command.countValidKeys(), 0);
    EXPECT_EQ(r.m_command.countValidPoints(), 0);
}

TEST(zvaiNavVolumeAStarTaskTest, ShortBuffersCutTheRouteAndSaySo)
{
    zvaiTest::GridVolume grid(5, 1, 1);
    grid.load();
    // The route from cell 0 to cell 4 has five cells, as the list includes the start cell; three
    // fit.
    VolumeTaskRequest cut(3, 16);
    cut.aim(grid, 0, 4);
    VolumeTaskRequest roomy(5, 16);
    roomy.aim(grid, 0, 1);
    VolumeTaskRequest noPoints(3, 0);
    noPoints.aim(grid, 0, 4);
    // No cell list at all, which the command allows: the points cannot follow the route either.
    VolumeTaskRequest noCells(0, 16);
    noCells.m_command.m_cellsOut = ZV_NULL;
    noCells.aim(grid, 0, 4);
    run(grid, {&cut, &roomy, &noPoints, &noCells});
    EXPECT_EQ(noCells.m_result.m_status, Out::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED);
    for (VolumeTaskRequest* r : {&cut, &noPoints})
    {
        // A cut cell list is reported as truncated even when no points were asked for, unlike the
        // edge list of the nav mesh task.
        EXPECT_EQ(r->m_result.m_status, Out::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED);
        EXPECT_EQ(r->m_cells[0], 0u);
        EXPECT_EQ(r->m_cells[1], 1u);
        EXPECT_EQ(r->m_cells[2], 2u);
        EXPECT_EQ(r->m_cells[3], SENTINEL);
    }
    const int n = cut.m_command.countValidPoints();
    ASSERT_GE(n, 2);
    // The points stop at the centre of cell 2, the last cell that fitted in the list.
    EXPECT_TRUE(cut.m_points[size_t(n - 1)].m_position.allExactlyEqual<3>(grid.centre(2)));
    EXPECT_EQ(roomy.m_result.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(roomy.m_cells[0], 0u);
    EXPECT_EQ(roomy.m_cells[1], 1u);
    EXPECT_EQ(roomy.m_cells[2], ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(roomy.m_cells[3], SENTINEL);
    EXPECT_EQ(roomy.m_command.countValidKeys(), 2);
    EXPECT_TRUE(
        roomy.m_points[size_t(roomy.m_command.countValidPoints() - 1)].m_position.allExactlyEqual<3>(grid.centre(1)));
}

TEST(zvaiNavVolumeAStarTaskTest, UnreachableUnusableAndStraightRequests)
{
    // The hole at cell 2 splits the row into cells 0 and 1 on one side and 3 and 4 on the other.
    zvaiTest::GridVolume grid(5, 1, 1, {2});
    grid.load();
    VolumeTaskRequest unreachable;
    unreachable.aim(grid, 0, 3);
    VolumeTaskRequest noStart;
    noStart.aim(grid, 0, 1);
    noStart.m_command.m_startCellKey = ZVAI_INVALID_PACKED_KEY;
    VolumeTaskRequest noPointBuffer(4, 0);
    noPointBuffer.aim(grid, 0, 3);
    // The capacity says 4 while the buffer is null, so writing the empty result must test the
    // pointer and not just the count.
    noPointBuffer.m_command.m_maxPointsOut = 4;
    run(grid, {&unreachable, &noStart, &noPointBuffer});
    for (VolumeTaskRequest* r : {&unreachable, &noStart, &noPointBuffer})
    {
        EXPECT_EQ(r->m_result.m_status, Out::SEARCH_UNREACHABLE);
        EXPECT_EQ(r->m_cells[0], ZVAI_INVALID_PACKED_KEY);
        EXPECT_EQ(r->m_cells[1], SENTINEL);
    }
    EXPECT_TRUE(unreachable.m_points[0].isTerminator());
    EXPECT_EQ(unreachable.m_points[1].m_sectionId, 0x5E5E);

    // A clear line with early out: two points, the terminator, and the cell steps as iterations.
    VolumeTaskRequest straight(8, 8);
    straight.aim(grid, 2, 3);
    VolumeTaskRequest longer(8, 8);
    zvaiTest::GridVolume row(5, 1, 1);
    row.load();
    longer.aim(row, 0, 4);
    // Room for exactly the two points and the terminator is room enough.
    VolumeTaskRequest exactRoom(8, 3);
    exactRoom.aim(row, 0, 4);
    run(row, {&longer, &exactRoom}, 100000, Params::EARLY_OUT_IF_NO_COST_MODIFIER);
    EXPECT_EQ(exactRoom.m_result.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_TRUE(exactRoom.m_points[2].isTerminator());
    EXPECT_EQ(longer.m_result.m_status, Out::SEARCH_SUCCEEDED);
    // Going from cell 0 to cell 4 takes four steps, and the centres are 4 units apart.
    EXPECT_EQ(longer.m_result.m_numIterations, 4);
    EXPECT_NEAR(longer.m_result.m_pathLength, 4.0f, 1e-5f);
    EXPECT_EQ(longer.m_command.countValidPoints(), 2);
    EXPECT_TRUE(longer.m_points[2].isTerminator());
    // The key list holds all five cells on the line, both ends included, while the points are just
    // the two ends.
    EXPECT_EQ(longer.m_command.countValidKeys(), 5);
}

TEST(zvaiNavVolumeAStarTaskTest, TheBatchSharesItsIterationBudget)
{
    // The goal cell is walled off: each search runs until its allowance ends.
    std::vector<int> wall;
    for (int k = 0; k < 4; ++k)
    {
        for (int j = 0; j < 6; ++j)
        {
            // Cell index for x = 6 in an 8 x 6 x 4 grid: k = 1, j = 2 gives (6 + 2) * 8 + 6 = 70.
            // The 24 cells together form a full wall.
            wall.push_back((k * 6 + j) * 8 + 6);
        }
    }
    zvaiTest::GridVolume grid(8, 6, 4, wall);
    grid.load();
    VolumeTaskRequest first;
    first.aim(grid, grid.cell(0, 0, 0), grid.cell(7, 5, 3));
    VolumeTaskRequest second;
    second.aim(grid, grid.cell(0, 5, 0), grid.cell(7, 0, 0));
    // The near side of the wall has 6 * 6 * 4 = 144 cells, more than the whole budget of 100, so
    // the limit is reached before the cells run out.
    run(grid, {&first, &second}, 100);
    EXPECT_EQ(first.m_result.m_status, Out::SEARCH_TERMINATED);
    EXPECT_EQ(first.m_result.m_terminationCause, Out::TERMINATED_ITERATION_LIMIT);
    EXPECT_EQ(first.m_result.m_numIterations, 50);
    EXPECT_EQ(second.m_result.m_numIterations, 50);
    // The best cell so far ends the partial route.
    EXPECT_GE(first.m_command.countValidKeys(), 2);

    VolumeTaskRequest quick;
    quick.aim(grid, grid.cell(0, 0, 0), grid.cell(1, 0, 0));
    VolumeTaskRequest slow;
    slow.aim(grid, grid.cell(0, 5, 0), grid.cell(7, 0, 0));
    run(grid, {&quick, &slow}, 100);
    ASSERT_EQ(quick.m_result.m_status, Out::SEARCH_SUCCEEDED);
    // Whatever the quick request leaves unused passes to the slow one, which uses it up without
    // reaching its goal.
    EXPECT_EQ(slow.m_result.m_numIterations, 100 - quick.m_result.m_numIterations);
}
