/*
 * Runs volume searches on small block grids and checks their status, visited cells, path points
 * and length. VolumeRequest gathers a start and goals by chained calls, and its run() searches a
 * loaded collection into a new output, so a result returned earlier is gone after the next run.
 * The tests cover requests that cannot start, a start and goal in one cell, a detour round a wall,
 * an iteration limit, outputs that already hold data, and searches denied memory.
 */
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Ai/Pathfinding/Utilities/zvaiRefusedSearches.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

using zvaiTest::p3;
typedef zvaiAstarOutputParameters Out;
typedef zvaiNavVolumePathSearchParameters Params;

namespace
{
    struct VolumeRequest
    {
        VolumeRequest()
            : m_input(new zvaiVolumePathfindingUtil::FindPathInput()),
              m_output(new zvaiVolumePathfindingUtil::FindPathOutput())
        {
            m_input->m_searchParameters.m_up = p3(0.0f, 0.0f, 1.0f);
        }
        ~VolumeRequest()
        {
            m_input->removeReference();
            m_output->removeReference();
        }
        VolumeRequest& from(const zvVector4f& p, zvaiPackedKey cell)
        {
            m_input->m_startPoint = p;
            m_input->m_startCellKey = cell;
            return *this;
        }
        VolumeRequest& to(const zvVector4f& p, zvaiPackedKey cell)
        {
            // Point and key are pushed together, so one index names both parts of a goal.
            m_input->m_goalPoints.pushBack(p);
            m_input->m_goalCellKeys.pushBack(cell);
            return *this;
        }
        const zvaiVolumePathfindingUtil::FindPathOutput& run(const zvaiStreamingCollection& collection)
        {
            // findPath appends to what an output holds, so each run needs a new one. The old one
            // is released here, and references to it must not be used afterwards.
            m_output->removeReference();
            m_output = new zvaiVolumePathfindingUtil::FindPathOutput();
            zvaiVolumePathfindingUtil::findPath(collection, *m_input, *m_output);
            return *m_output;
        }

        zvaiVolumePathfindingUtil::FindPathInput* m_input;
        zvaiVolumePathfindingUtil::FindPathOutput* m_output;
    };
} // namespace

TEST(zvaiVolumePathfindingUtilTest, InvalidRequestsAndOneCell)
{
    zvaiTest::GridVolume grid(3, 2, 1);
    grid.load();
    const zvaiStreamingCollection& collection = *grid.m_collection;
    VolumeRequest noGoal;
    noGoal.from(p3(0.5f, 0.5f, 0.5f), 0);
    EXPECT_EQ(noGoal.run(collection).m_outputParameters.m_status, Out::SEARCH_INVALID);
    EXPECT_EQ(noGoal.m_output->m_outputParameters.m_goalIndex, -1);
    VolumeRequest noStart;
    noStart.from(p3(0.5f, 0.5f, 0.5f), ZVAI_INVALID_PACKED_KEY).to(p3(1.5f, 0.5f, 0.5f), 1);
    EXPECT_EQ(noStart.run(collection).m_outputParameters.m_status, Out::SEARCH_INVALID);

    VolumeRequest same;
    // Both points lie in cell 0, so the search succeeds without an iteration: the path is just the
    // two points and the visited list the one cell.
    same.from(p3(0.2f, 0.5f, 0.5f), 0).to(p3(0.8f, 0.5f, 0.5f), 0);
    const zvaiVolumePathfindingUtil::FindPathOutput& out = same.run(collection);
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(out.m_outputParameters.m_numIterations, 0);
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, 0);
    ASSERT_EQ(out.m_pathOut.getSize(), 2);
    EXPECT_TRUE(out.m_pathOut[1].m_position.allExactlyEqual<3>(p3(0.8f, 0.5f, 0.5f)));
    ASSERT_EQ(out.m_visitedCells.getSize(), 1);
    EXPECT_EQ(out.m_visitedCells[0], 0u);
}

TEST(zvaiVolumePathfindingUtilTest, SearchesLimitsAndAppendedOutputs)
{
    // A wall at x = 1 with a gap at the top.
    zvaiTest::GridVolume grid(3, 3, 1, {1, 4});
    // Cells are numbered along x first, so with three in a row 1 and 4 are (1, 0) and (1, 1),
    // leaving (1, 2) open.
    grid.load();
    const zvaiStreamingCollection& collection = *grid.m_collection;
    VolumeRequest r;
    // Cell numbers can stand in for packed keys only while the section bits of the key are zero.
    r.from(p3(0.5f, 0.5f, 0.5f), zvaiPackedKey(grid.cell(0, 0, 0))).to(p3(2.5f, 0.5f, 0.5f), grid.cell(2, 0, 0));
    const zvaiVolumePathfindingUtil::FindPathOutput& out = r.run(collection);
    ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_GT(out.m_outputParameters.m_numIterations, 0);
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, 0);
    // Up through the gap and down again: seven cells, the start and goal included.
    ASSERT_EQ(out.m_visitedCells.getSize(), 7);
    // The route runs (0, 0), (0, 1), (0, 2), (1, 2), (2, 2), (2, 1), (2, 0), so index 3 is the
    // gap.
    EXPECT_EQ(out.m_visitedCells[3], zvaiPackedKey(grid.cell(1, 2, 0)));
    // Seven cells in a row have six crossings between them; with the start and goal points that
    // makes eight.
    ASSERT_EQ(out.m_pathOut.getSize(), 8);
    EXPECT_TRUE(out.m_pathOut.back().m_position.allExactlyEqual<3>(p3(2.5f, 0.5f, 0.5f)));
    // Copied by value, because the next run() releases the output that out refers to and the bare
    // search at the end still needs this length.
    const zvReal length = out.m_outputParameters.m_pathLength;
    EXPECT_NEAR(length, 6.0f, 1e-5f);

    // No iterations: terminated at the start cell.
    r.m_input->m_maxNumberOfIterations = 0;
    const zvaiVolumePathfindingUtil::FindPathOutput& none = r.run(collection);
    EXPECT_EQ(none.m_outputParameters.m_status, Out::SEARCH_TERMINATED);
    EXPECT_EQ(none.m_outputParameters.m_terminationCause, Out::TERMINATED_ITERATION_LIMIT);
    ASSERT_EQ(none.m_visitedCells.getSize(), 1);
    EXPECT_EQ(none.m_visitedCells[0], zvaiPackedKey(grid.cell(0, 0, 0)));
    ASSERT_EQ(none.m_pathOut.getSize(), 2);

    // Filled outputs are warned about once each, and appended to.
    r.m_input->m_maxNumberOfIterations = 100000;
    // Built by hand because run() would swap in an empty output.
    zvaiVolumePathfindingUtil::FindPathOutput* filled = new zvaiVolumePathfindingUtil::FindPathOutput();
    filled->m_visitedCells.pushBack(77);
    filled->m_pathOut.setSize(3);
    {
        zvTest::MessageCapture capture;
        for (zvUint32 id : {0x67E1797Bu, 0x3A3F2248u})
        {
            // A warning given only once may have been switched off by an earlier search in this
            // process, so both are enabled again before counting.
            zvError::getInstancePtr()->setEnabled(int(id), true);
        }
        zvaiVolumePathfindingUtil::findPath(collection, *r.m_input, *filled);
        zvaiVolumePathfindingUtil::findPath(collection, *r.m_input, *filled);
        EXPECT_EQ(capture.countId(0x67E1797B), 1);
        EXPECT_EQ(capture.countId(0x3A3F2248), 1);
    }
    EXPECT_EQ(filled->m_pathOut.getSize(), 3 + 8 + 8);
    EXPECT_EQ(filled->m_visitedCells.getSize(), 1 + 7 + 7);
    filled->removeReference();

    // A bare volume is searched through a temporary instance.
    VolumeRequest bare;
    bare.from(p3(0.5f, 0.5f, 0.5f), grid.cell(0, 0, 0)).to(p3(2.5f, 0.5f, 0.5f), grid.cell(2, 0, 0));
    zvaiVolumePathfindingUtil::findPath(*grid.m_volume, *bare.m_input, *bare.m_output);
    EXPECT_EQ(bare.m_output->m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(bare.m_output->m_outputParameters.m_pathLength, length);
}

TEST(zvaiVolumePathfindingUtilTest, ARefusedBlockNeverGivesASucceededSearchWithoutItsRoute)
{
    // The route through the gap, then the same search with each block refused in turn: a run that says it
    // succeeded has the whole route; any other says it did not.
    zvaiTest::GridVolume grid(3, 3, 1, {1, 4});
    grid.load();
    const zvaiStreamingCollection& collection = *grid.m_collection;
    VolumeRequest r;
    r.from(p3(0.5f, 0.5f, 0.5f), zvaiPackedKey(grid.cell(0, 0, 0))).to(p3(2.5f, 0.5f, 0.5f), grid.cell(2, 0, 0));
    const zvaiVolumePathfindingUtil::FindPathOutput& reference = r.run(collection);
    ASSERT_EQ(reference.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    const std::vector<zvaiPackedKey> route(reference.m_visitedCells.begin(), reference.m_visitedCells.end());
    // The helper makes and releases an output for each run, so the lambda calls findPath directly
    // and leaves r's own output alone; one input serves all the runs. The result is true only if
    // at least one run did not succeed, which keeps the test from passing when no refusal reached
    // the search.
    EXPECT_TRUE(zvaiTest::eachRefusalGivesTheRouteOrAFailure<zvaiVolumePathfindingUtil::FindPathOutput>(
        route,
        [&](zvaiVolumePathfindingUtil::FindPathOutput& out)
        { zvaiVolumePathfindingUtil::findPath(collection, *r.m_input, out); },
        [](const zvaiVolumePathfindingUtil::FindPathOutput& out) -> const zvArray<zvaiPackedKey>&
        { return out.m_visitedCells; }));
}
