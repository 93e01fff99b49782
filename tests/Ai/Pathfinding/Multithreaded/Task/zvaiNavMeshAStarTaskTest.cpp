/*
 * Runs batches of A* commands through zvaiNavMeshAStarTask on small grids of unit faces and checks
 * the status, iteration counts, edge keys and points that come back. The GridTasks fixture owns
 * the grid, so load() has to come before aim() and run(). A TaskRequest keeps a command beside the
 * buffers it points to; run() copies the commands into one array and processes them as one task,
 * and the tests then read the requests. Each buffer has one sentinel entry past its stated
 * capacity, which exposes a write that goes too far.
 */
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavMeshAStarTask.h>

#include "zvaiNavMeshAStarTaskTestWorld.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

using zvaiTest::at;
using zvaiTest::face0;
using zvaiTest::TaskRequest;
typedef zvaiAstarOutputParameters Out;
typedef zvaiNavMeshPathSearchParameters Params;

namespace
{
    struct GridTasks : public ::testing::Test
    {
        // Holes are face indices, counted row by row as in face(). The width is kept because
        // face() needs it. Each test loads one world, which the destructor deletes.
        void load(int nx, int ny, const std::vector<int>& holes = {})
        {
            m_nx = nx;
            m_world = new zvaiTest::ClearanceWorld(zvaiTest::gridWithHoles(nx, ny, holes));
            m_world->add();
        }
        ~GridTasks() override { delete m_world; }

        const zvaiStreamingCollection& collection() const { return *m_world->m_collection; }
        // Row-major index: in the 12 x 6 grid, face(11, 5) is 5 * 12 + 11 = 71.
        int face(int x, int y) const { return y * m_nx + x; }
        zvVector4f centre(int x, int y) const { return at(float(x) + 0.5f, float(y) + 0.5f); }
        void aim(TaskRequest& r, int x0, int y0, int x1, int y1) const
        {
            r.from(centre(x0, y0), face(x0, y0)).to(centre(x1, y1), face(x1, y1));
        }
        /// One task of the commands with the line of sight off, so that every request searches.
        void run(std::vector<TaskRequest*> requests, int budget = 100000, bool lineOfSight = false)
        {
            // The commands are copied, but their output pointers still lead to the buffers inside
            // the requests, so results arrive there. The requests must stay where they are until
            // the task has finished.
            std::vector<zvaiNavMeshAStarCommand> commands;
            for (TaskRequest* r : requests)
            {
                commands.push_back(r->m_command);
            }
            // The task points into the vector, so it is made only after the last push_back, when
            // the storage can no longer move.
            zvaiNavMeshAStarTask task = zvaiTest::makeTask(collection(), commands.data(), int(commands.size()));
            task.m_maxNumIterationsTotal = budget;
            if (!lineOfSight)
            {
                task.m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
            }
            task.process();
        }

        int m_nx = 0;
        zvaiTest::ClearanceWorld* m_world = ZV_NULL;
    };

    // A column of holes at x = 10 closes off the right part of a 12 x 6 grid.
    const std::vector<int> s_closedColumn = {10, 22, 34, 46, 58, 70};
} // namespace

TEST(zvaiNavMeshAStarTaskTest, ConstructionDefaultsAndTheTaskBase)
{
    // The collection is reference counted and the tasks point into it. The inner block destroys
    // the task and its copy before the reference is given up.
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    {
        zvaiNavMeshAStarTask task(*collection);
        EXPECT_EQ(task.m_sharedCounter, nullptr);
        EXPECT_EQ(task.m_spuType, zvaiDefaultTask::SPU_TYPE_DEFAULT);
        // Both the enumerator and its number are checked, so renumbering the enum fails here as
        // well.
        EXPECT_EQ(task.m_spuType, 1);
        EXPECT_EQ(task.m_taskType, 0);
        EXPECT_EQ(task.m_commands, nullptr);
        EXPECT_EQ(task.m_numCommands, 0);
        EXPECT_EQ(task.m_maxNumIterationsTotal, 100000);
        EXPECT_EQ(task.m_streamingSectionInfo, &collection->m_instances);
        EXPECT_TRUE(task.m_searchParameters.m_up.allExactlyEqual<4>(zvVector4f::getConstant<ZV_QUADREAL_0>()));
        EXPECT_EQ(task.getType(), 0);
        char name[32];
        task.getName(name, sizeof(name));
        EXPECT_STREQ(name, "Unnamed");

        // A copy is a configured task for the next batch.
        task.m_maxNumIterationsTotal = 7;
        task.m_searchParameters.m_heuristicWeight = 2.0f;
        const zvaiNavMeshAStarTask copy(task);
        EXPECT_EQ(copy.m_maxNumIterationsTotal, 7);
        EXPECT_EQ(copy.m_searchParameters.m_heuristicWeight, 2.0f);
        EXPECT_EQ(copy.m_streamingSectionInfo, task.m_streamingSectionInfo);

        // Without commands the task only reports.
        zvTest::MessageCapture capture;
        // The up vector is zero by default, as checked above. With a direction set, the missing
        // commands are what is left for process() to report.
        task.m_searchParameters.m_up = zvaiTest::upZ();
        task.process();
        EXPECT_TRUE(capture.contains("m_numCommands > 0"));
    }
    collection->removeReference();

    // The counter is counted only when there is one.
    struct PlainTask : public zvaiDefaultTask
    {
        using zvaiDefaultTask::zvaiDefaultTask;
        void process() override {}
    };
    // A default-constructed task has no counter, so this call must return without writing through
    // a null pointer.
    PlainTask none;
    none.incrementCounter();
    zvUint32 counter = 5;
    // Each call adds one to the caller's variable: 5 becomes 7 after two calls.
    PlainTask counting(&counter, zvaiDefaultTask::SPU_TYPE_BEHAVIOR);
    counting.incrementCounter();
    counting.incrementCounter();
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(counting.m_spuType, 2);
}

TEST(zvaiNavMeshAStarTaskTest, MultiThreadedBufferDefaults)
{
    // Expected buffer sizes in bytes for a flat or a hierarchical search.
    struct Row
    {
        bool hierarchical;
        int openSet;
        int searchState;
    };
    for (const Row& row : {Row{false, 8192, 37376}, Row{true, 2048, 9728}})
    {
        int openSet = 0;
        int searchState = 0;
        // Default-constructed BufferSizes ask for the defaults, which then depend on the
        // hierarchical flag alone.
        zvaiSearchParameters::resolveSizesMultiThreaded(zvaiSearchParameters::BufferSizes(), row.hierarchical, openSet,
                                                        searchState);
        EXPECT_EQ(openSet, row.openSet);
        EXPECT_EQ(searchState, row.searchState);
    }
    // 2048 nodes and 1024 open entries.
    EXPECT_EQ((37376 - zvaiSearchParameters::SEARCH_STATE_OVERHEAD) / zvaiSearchParameters::SEARCH_STATE_ELEMENT_SIZE,
              2048);
    // 8192 bytes for 1024 entries means 8 bytes an entry, so a change to the entry size fails here
    // even if the byte default stays the same.
    EXPECT_EQ(8192 / zvaiSearchParameters::OPENSET_ELEMENT_SIZE, 1024);
    // Sizes given by the caller must come through unchanged instead of being replaced by the flat
    // defaults of 8192 and 37376.
    zvaiSearchParameters::BufferSizes given;
    given.m_maxOpenSetSizeBytes = 1024;
    given.m_maxSearchStateSizeBytes = 4096;
    int openSet = 0;
    int searchState = 0;
    zvaiSearchParameters::resolveSizesMultiThreaded(given, false, openSet, searchState);
    EXPECT_EQ(openSet, 1024);
    EXPECT_EQ(searchState, 4096);
}

TEST_F(GridTasks, TheBatchSharesItsIterationBudget)
{
    // Both goals lie behind a closed wall: each search runs until its allowance ends.
    load(12, 6, s_closedColumn);
    TaskRequest first;
    TaskRequest second;
    aim(first, 0, 0, 11, 5);
    aim(second, 0, 5, 11, 0);
    // The expected split is the remaining budget over the commands still to run: 100 / 2 = 50 for
    // the first, then the remaining 50 / 1 for the second.
    run({&first, &second}, 100);
    EXPECT_EQ(first.m_result.m_status, Out::SEARCH_TERMINATED);
    EXPECT_EQ(first.m_result.m_terminationCause, Out::TERMINATED_ITERATION_LIMIT);
    EXPECT_EQ(first.m_result.m_numIterations, 50);
    EXPECT_EQ(second.m_result.m_numIterations, 50);

    // A first command that needs fewer leaves the rest to the second.
    TaskRequest shortRoute;
    aim(shortRoute, 0, 0, 1, 0);
    TaskRequest longSearch;
    aim(longSearch, 0, 5, 11, 0);
    run({&shortRoute, &longSearch}, 100);
    ASSERT_EQ(shortRoute.m_result.m_status, Out::SEARCH_SUCCEEDED);
    // Fewer than 50 is what makes the next check meaningful: the second command must then receive
    // more than an even half.
    EXPECT_LT(shortRoute.m_result.m_numIterations, 50);
    // This equality needs a search that is still stopped by its allowance. If the closed area were
    // small enough to be exhausted first, the count would be lower and the test would no longer
    // measure the budget.
    EXPECT_EQ(longSearch.m_result.m_numIterations, 100 - shortRoute.m_result.m_numIterations);
    // The search ran out of the closed area's nodes before the budget: unreachable, with the empty outputs.
    TaskRequest closed;
    aim(closed, 0, 0, 11, 5);
    // With the default budget of 100000 the same kind of goal is reported as unreachable, not as
    // terminated.
    run({&closed});
    EXPECT_EQ(closed.m_result.m_status, Out::SEARCH_UNREACHABLE);
    EXPECT_EQ(closed.m_edges[0], ZVAI_INVALID_PACKED_KEY);
    // The sentinel in the second entry shows that an empty result writes the terminator and
    // nothing after it.
    EXPECT_EQ(closed.m_edges[1], zvaiTest::SENTINEL_KEY);
    EXPECT_TRUE(closed.m_points[0].isTerminator());
    EXPECT_EQ(closed.m_points[1].m_sectionId, 0x5E5E);
}

TEST_F(GridTasks, ShortBuffersCutTheRouteAndSaySo)
{
    load(6, 1);
    // Five edges from face 0 to face 5; three fit.
    TaskRequest cut(3, 16);
    aim(cut, 0, 0, 5, 0);
    // A point capacity of 0 also makes TaskRequest pass a null point buffer.
    TaskRequest cutWithoutPoints(3, 0);
    aim(cutWithoutPoints, 0, 0, 5, 0);
    TaskRequest exact(5, 16);
    aim(exact, 0, 0, 5, 0);
    run({&cut, &cutWithoutPoints, &exact});
    // Only points that stop short of the goal make the success truncated.
    EXPECT_EQ(cut.m_result.m_status, Out::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED);
    EXPECT_EQ(cutWithoutPoints.m_result.m_status, Out::SEARCH_SUCCEEDED);
    for (TaskRequest* r : {&cut, &cutWithoutPoints})
    {
        for (int i = 0; i < 3; ++i)
        {
            // Each face has four edges, and edge 1 is the one shared with the next face along x.
            // The route through faces 0, 1 and 2 therefore gives keys 1, 5 and 9.
            EXPECT_EQ(r->m_edges[size_t(i)], face0(4 * i + 1)) << i;
        }
        // No terminator after a full list.
        EXPECT_EQ(r->m_edges[3], zvaiTest::SENTINEL_KEY);
    }
    // The points end at the middle of the third edge, then the terminator.
    const int n = cut.numPoints();
    ASSERT_GE(n, 2);
    // The third edge joins faces 2 and 3 at x = 3, and its middle is at y = 0.5.
    EXPECT_TRUE(cut.m_points[size_t(n - 1)].m_position.allEqual<3>(at(3.0f, 0.5f), zvSimdReal(1e-5f)));
    EXPECT_TRUE(cut.m_points[size_t(n)].isTerminator());
    EXPECT_TRUE(cut.m_points[0].m_position.allEqual<3>(centre(0, 0), zvSimdReal(1e-5f)));
    // An exact fit is a success whose list has no room for the terminator.
    EXPECT_EQ(exact.m_result.m_status, Out::SEARCH_SUCCEEDED);
    // The fifth edge leaves face 4, so its key is 4 * 4 + 1 = 17. Entry 5 is the guard past the
    // capacity.
    EXPECT_EQ(exact.m_edges[4], face0(17));
    EXPECT_EQ(exact.m_edges[5], zvaiTest::SENTINEL_KEY);
    EXPECT_TRUE(exact.m_points[size_t(exact.numPoints() - 1)].m_position.allEqual<3>(centre(5, 0), zvSimdReal(1e-5f)));

    // Two edges in a list of five: the keys, then -1.
    TaskRequest roomy(5, 16);
    aim(roomy, 0, 0, 2, 0);
    // Too few points for the path: the success is truncated too.
    TaskRequest fewPoints(5, 1);
    aim(fewPoints, 0, 0, 2, 0);
    run({&roomy, &fewPoints});
    EXPECT_EQ(roomy.m_result.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(roomy.m_edges[0], face0(1));
    EXPECT_EQ(roomy.m_edges[1], face0(5));
    EXPECT_EQ(roomy.m_edges[2], ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(roomy.m_edges[3], zvaiTest::SENTINEL_KEY);
    EXPECT_EQ(fewPoints.m_result.m_status, Out::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED);
    EXPECT_EQ(fewPoints.m_points[1].m_sectionId, 0x5E5E);
}

TEST(zvaiNavMeshAStarTaskTest, AStraightPathIsTwoPointsAndTheTerminator)
{
    // Room for three points holds the start, the goal and the terminator; room for two leaves the
    // terminator out, and the return value tells the cases apart.
    for (int room : {3, 2})
    {
        SCOPED_TRACE(room);
        TaskRequest r(4, room);
        r.from(at(1.0f, 2.0f), 7);
        r.m_command.m_goalPoint = at(5.0f, 6.0f);
        // The goal is put in section 2 by hand because to() uses face0(). With the start in
        // section 0, the check below shows that each point takes its section from its own key.
        r.m_command.m_goalFaceKey = zvaiGetPackedKey(2, 5);
        EXPECT_EQ(room >= 3, zvaiNavMeshAStarTask::writeStraightPath(r.m_command));
        EXPECT_TRUE(r.m_points[0].m_position.allExactlyEqual<3>(at(1.0f, 2.0f)));
        EXPECT_EQ(r.m_points[0].m_sectionId, 0);
        EXPECT_TRUE(r.m_points[1].m_position.allExactlyEqual<3>(at(5.0f, 6.0f)));
        EXPECT_EQ(r.m_points[1].m_sectionId, 2);
        EXPECT_EQ(r.m_points[1].m_flags, 0);
        // The terminator only where there is room; nothing beyond the buffer.
        EXPECT_EQ(r.m_points[2].m_sectionId, room >= 3 ? -1 : 0x5E5E);
        // With room for two this is the entry just checked; with room for three it is the guard at
        // index 3.
        EXPECT_EQ(r.m_points[size_t(room)].m_sectionId, 0x5E5E);
    }
    TaskRequest noStart;
    noStart.m_command.m_goalFaceKey = zvaiGetPackedKey(0, 1);
    // Capture begins after the command is set up, so the single message counted comes from
    // writeStraightPath(). Only the goal key was set; the start key keeps its default.
    zvTest::MessageCapture capture;
    zvaiNavMeshAStarTask::writeStraightPath(noStart.m_command);
    EXPECT_EQ(1, capture.countId(0x1D7A5E07));
}

TEST_F(GridTasks, RequestsWithoutAStartOrGoalAreUnreachableNotInvalid)
{
    load(3, 1);
    TaskRequest noStart;
    aim(noStart, 0, 0, 2, 0);
    // aim() fills in a complete request first, so the one field changed afterwards is the only
    // reason for each request to fail.
    noStart.m_command.m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
    TaskRequest noGoal;
    aim(noGoal, 0, 0, 2, 0);
    noGoal.m_command.m_numGoals = 0;
    TaskRequest nullGoals;
    aim(nullGoals, 0, 0, 2, 0);
    // Three goals are announced, but the pointers to the goal arrays are never set.
    nullGoals.m_command.m_numGoals = 3;
    // Both settings are needed: the line of sight check runs on its own path and must not turn an
    // unusable request into a straight success.
    for (bool lineOfSight : {false, true})
    {
        run({&noStart, &noGoal, &nullGoals}, 100000, lineOfSight);
        for (TaskRequest* r : {&noStart, &noGoal, &nullGoals})
        {
            EXPECT_EQ(r->m_result.m_status, Out::SEARCH_UNREACHABLE);
            EXPECT_EQ(r->m_result.m_numIterations, 0);
            EXPECT_EQ(r->m_result.m_goalIndex, -1);
            EXPECT_EQ(r->m_result.m_pathLength, ZV_REAL_MAX);
            EXPECT_EQ(r->m_edges[0], ZVAI_INVALID_PACKED_KEY);
            EXPECT_TRUE(r->m_points[0].isTerminator());
        }
    }
}

TEST_F(GridTasks, AClearLineEndsTheRequestWithTheStraightPath)
{
    load(4, 1);
    TaskRequest r;
    aim(r, 0, 0, 3, 0);
    run({&r}, 100000, true);
    EXPECT_EQ(r.m_result.m_status, Out::SEARCH_SUCCEEDED);
    // No iterations are spent, because the line of sight check answers the request before a search
    // begins.
    EXPECT_EQ(r.m_result.m_numIterations, 0);
    EXPECT_EQ(r.m_result.m_goalIndex, 0);
    EXPECT_NEAR(r.m_result.m_pathLength, 3.0f, 1e-5f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(r.m_edges[size_t(i)], face0(4 * i + 1));
    }
    EXPECT_EQ(r.m_edges[3], ZVAI_INVALID_PACKED_KEY);
    // Five points match the start, one for each of the three crossed edges, and the goal. A search
    // is not needed to get the points at the edges.
    ASSERT_EQ(r.numPoints(), 5);
    EXPECT_TRUE(r.m_points[4].m_position.allEqual<3>(centre(3, 0), zvSimdReal(1e-5f)));

    // A clear line longer than the edge list: the first keys, no terminator, reported and truncated.
    TaskRequest shortList(2, 16);
    aim(shortList, 0, 0, 3, 0);
    {
        zvTest::MessageCapture capture;
        run({&shortList}, 100000, true);
        EXPECT_TRUE(capture.contains("n <= getCapacity()"));
    }
    EXPECT_EQ(shortList.m_result.m_status, Out::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED);
    EXPECT_EQ(shortList.m_edges[0], face0(1));
    EXPECT_EQ(shortList.m_edges[1], face0(5));
    EXPECT_EQ(shortList.m_edges[2], zvaiTest::SENTINEL_KEY);
}

TEST_F(GridTasks, SeededRequestsGiveTheSynchronousResults)
{
    const int n = 12;
    // Fixed seeds for the holes and the requests make every run compare the same cases.
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 7);
    load(n, n, holes);
    zvPseudoRandomGenerator random(23);
    int compared = 0;
    for (int k = 0; k < 40; ++k)
    {
        const int a = random.getRandChar(n * n);
        const int b = random.getRandChar(n * n);
        const int c = random.getRandChar(n * n);
        // The third face is drawn and tested even when it is not used, so each round takes three
        // numbers whatever the number of goals.
        if (zvaiTest::isHole(holes, a) || zvaiTest::isHole(holes, b) || zvaiTest::isHole(holes, c))
        {
            continue;
        }
        const bool twoGoals = (k & 1) != 0;
        zvaiTest::PathRequest sync;
        // Turns the index back into grid coordinates: face 29 in a width of 12 is x = 5, y = 2.
        sync.from(centre(a % n, a / n), a).to(centre(b % n, b / n), b);
        if (twoGoals)
        {
            sync.to(centre(c % n, c / n), c);
        }
        sync.m_input->m_agentInfo.m_diameter = (k % 3 == 0) ? 0.3f : 0.0f;
        // The goal count, diameter and line of sight setting follow k modulo 2, 3 and 4, so every
        // combination comes up within twelve rounds, before rounds with holes are skipped.
        sync.m_input->m_searchParameters.m_lineOfSightFlags =
            (k % 4 < 2) ? Params::EARLY_OUT_IF_NO_COST_MODIFIER : Params::NO_LINE_OF_SIGHT_CHECK;
        const zvaiPathfindingUtil::FindPathOutput& expected = sync.run(collection());

        TaskRequest r(256, 256);
        r.m_command.m_startPoint = sync.m_input->m_startPoint;
        r.m_command.m_startFaceKey = sync.m_input->m_startFaceKey;
        r.m_command.m_goalPoint = sync.m_input->m_goalPoints[0];
        r.m_command.m_goalFaceKey = sync.m_input->m_goalFaceKeys[0];
        r.m_command.m_numGoals = sync.m_input->m_goalPoints.getSize();
        // These pointers lead into the input held by sync, which must stay alive and unchanged
        // until process() returns.
        r.m_command.m_multipleGoalPoints = sync.m_input->m_goalPoints.begin();
        r.m_command.m_multipleGoalFaceKeys = sync.m_input->m_goalFaceKeys.begin();
        r.m_command.m_agentInfo = sync.m_input->m_agentInfo;
        zvaiNavMeshAStarTask task = zvaiTest::makeTask(collection(), &r.m_command, 1);
        // Replaces the whole set of parameters, including the up vector from makeTask(), so both
        // searches run with identical settings.
        task.m_searchParameters = sync.m_input->m_searchParameters;
        task.process();

        const zvaiAstarOutputParameters& e = expected.m_outputParameters;
        // A search stopped by a limit would compare the two limits and not the routes, so such a
        // case ends the test.
        ASSERT_NE(e.m_status, Out::SEARCH_TERMINATED) << k;
        EXPECT_EQ(r.m_result.m_status, e.m_status) << k;
        EXPECT_EQ(r.m_result.m_numIterations, e.m_numIterations) << k;
        EXPECT_EQ(r.m_result.m_goalIndex, e.m_goalIndex) << k;
        // Lengths are compared exactly, so both ways of searching must do the same arithmetic in
        // the same order.
        EXPECT_EQ(r.m_result.m_pathLength, e.m_pathLength) << k;
        if (e.m_status != Out::SEARCH_SUCCEEDED)
        {
            continue;
        }
        ++compared;
        const int numEdges = expected.m_visitedEdges.getSize();
        for (int i = 0; i < numEdges; ++i)
        {
            EXPECT_EQ(r.m_edges[size_t(i)], expected.m_visitedEdges[i]) << k << " edge " << i;
        }
        EXPECT_EQ(r.m_edges[size_t(numEdges)], ZVAI_INVALID_PACKED_KEY) << k;
        // The counts must agree before the loop, which reads both lists up to the expected size.
        ASSERT_EQ(r.numPoints(), expected.m_pathOut.getSize()) << k;
        for (int i = 0; i < expected.m_pathOut.getSize(); ++i)
        {
            const zvaiPath::PathPoint& p = r.m_points[size_t(i)];
            const zvaiPath::PathPoint& q = expected.m_pathOut[i];
            EXPECT_TRUE(p.m_position.allExactlyEqual<4>(q.m_position)) << k << " point " << i;
            EXPECT_EQ(p.m_sectionId, q.m_sectionId);
            EXPECT_EQ(p.m_flags, q.m_flags);
            EXPECT_EQ(p.m_userEdgeData, q.m_userEdgeData);
        }
    }
    // Guards against a run in which holes or unreachable goals leave almost no routes to compare.
    EXPECT_GT(compared, 8);
}

TEST_F(GridTasks, NoRoomForEdgesNeverGivesAStraightSuccessThroughAWall)
{
    // A wall at x = 2 with a gap at the top: the route to the goal goes up and around. A request with no
    // room for edge keys but room for points either gets that route's points or says it is cut short.
    load(5, 4, {2, 7, 12});
    // Holes 2, 7 and 12 are x = 2 in rows 0 to 2, since 12 = 2 * 5 + 2. The only way across is
    // face 17 in row 3.
    TaskRequest roomy(64, 16);
    aim(roomy, 0, 0, 4, 0);
    // The command's edge list may be null.
    TaskRequest noEdges(0, 16);
    noEdges.m_command.m_edgesOut = ZV_NULL;
    aim(noEdges, 0, 0, 4, 0);
    run({&roomy, &noEdges});
    ASSERT_EQ(roomy.m_result.m_status, Out::SEARCH_SUCCEEDED);
    // More than two points proves that the reference route bends around the wall.
    ASSERT_GT(roomy.numPoints(), 2);
    // Either outcome is accepted, but a plain success must carry the same points as the roomy
    // request.
    if (noEdges.m_result.m_status == Out::SEARCH_SUCCEEDED)
    {
        ASSERT_EQ(noEdges.numPoints(), roomy.numPoints());
        for (int i = 0; i < roomy.numPoints(); ++i)
            EXPECT_TRUE(noEdges.m_points[size_t(i)].m_position.allEqual<3>(roomy.m_points[size_t(i)].m_position,
                                                                           zvSimdReal(1e-5f)))
                << i;
    }
    else
    {
        EXPECT_EQ(noEdges.m_result.m_status, Out::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED);
    }
}
