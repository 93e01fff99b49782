/*
 * Checks how queued path requests are cut into tasks for worker threads, and that the threaded
 * step gives the same answers as the single-threaded one. The first tests fill a task set by hand
 * and inspect what buildTasks and interleaveCommands make of it, without running a search. The
 * later ones queue requests on a small grid or a two-storey mesh, step the world, and look up the
 * outputs by owner. The owner's address is the key of a request, so an owner must stay in place
 * until its result has been read.
 */
#include <Ai/Pathfinding/World/zvaiWorldPathSearchTasks.h>

#include "zvaiWorldTestWorld.h"
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <memory>

using zvaiTest::GridWorld;
using zvaiTest::Owner;
using zvaiTest::RecordingListener;
using zvaiTest::Workers;
typedef zvaiAstarOutputParameters Out;
typedef zvaiWorld::PathSearchTasks Tasks;

namespace
{

    /// Inputs and outputs of commands added straight to a task set.
    struct Commands
    {
        // Drops the one reference held on each input and output. The commands write into these
        // outputs, so the task set must not be worked on once this has run.
        ~Commands()
        {
            for (auto* p : m_inputs)
                p->removeReference();
            for (auto* p : m_outputs)
                p->removeReference();
        }
        // Takes over the caller's reference to the input and pairs it with a new output at the
        // same index, so m_outputs[0] belongs to the first command added.
        zvaiNavMeshAStarCommand* add(Tasks& tasks, zvaiPathfindingUtil::FindPathInput* input)
        {
            m_inputs.push_back(input);
            m_outputs.push_back(new zvaiPathfindingUtil::FindPathOutput());
            return tasks.addMeshCommand(*input, *m_outputs.back());
        }
        std::vector<zvaiPathfindingUtil::FindPathInput*> m_inputs;
        std::vector<zvaiPathfindingUtil::FindPathOutput*> m_outputs;
    };

    std::vector<int> commandCounts(const Tasks::MeshTasks& tasks)
    {
        std::vector<int> counts;
        for (int i = 0; i < tasks.getSize(); ++i)
            counts.push_back(tasks[i].m_numCommands);
        return counts;
    }
} // namespace

TEST(zvaiWorldPathSearchTasksTest, CommandsAreGroupedByParametersAndSplitEvenly)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    {
        Tasks tasks(*grid.m_world);
        Commands commands;
        for (int i = 0; i < 40; ++i)
            commands.add(tasks, grid.input(0, 15));
        Tasks::MeshTasks meshTasks;
        Tasks::VolumeTasks volumeTasks;
        tasks.buildTasks(16, -1, meshTasks, volumeTasks);
        EXPECT_EQ(tasks.m_meshTasks.getSize(), 1);
        // Forty commands at no more than 16 a task need three tasks, since two hold just 32. The
        // split is 14, 13 and 13 instead of 16, 16 and 8, so task sizes differ by at most one.
        EXPECT_EQ(commandCounts(meshTasks), std::vector<int>({14, 13, 13}));
        // The -1 passed to buildTasks sets no budget per request; the task then carries this fixed
        // total.
        EXPECT_EQ(meshTasks[0].m_maxNumIterationsTotal, 100000);
        // The tasks are slices of one command array: the second begins where the first one's 14
        // commands end.
        EXPECT_EQ(meshTasks[1].m_commands, meshTasks[0].m_commands + 14);
        // The world's up replaces the request's; the command answers into the output's storage.
        EXPECT_TRUE(meshTasks[0].m_searchParameters.m_up.allExactlyEqual<3>(grid.m_world->m_up));
        // Building the tasks already reserves room for 64 edges and 32 points, while the sizes
        // stay zero until a search has run.
        EXPECT_GE(commands.m_outputs[0]->m_visitedEdges.getCapacity(), 64);
        EXPECT_GE(commands.m_outputs[0]->m_pathOut.getCapacity(), 32);
        EXPECT_EQ(commands.m_outputs[0]->m_visitedEdges.getSize(), 0);
        meshTasks.clearAndDeallocate();
    }
    {
        // Two requests that differ in the heuristic weight alone: two templates, two tasks.
        Commands commands;
        Tasks::MeshTasks meshTasks;
        Tasks::VolumeTasks volumeTasks;
        Tasks weighted(*grid.m_world);
        commands.add(weighted, grid.input(0, 15));
        zvaiPathfindingUtil::FindPathInput* heavy = grid.input(0, 15);
        heavy->m_searchParameters.m_heuristicWeight = 1.5f;
        commands.add(weighted, heavy);
        weighted.buildTasks(16, -1, meshTasks, volumeTasks);
        EXPECT_EQ(weighted.m_meshTasks.getSize(), 2);
        EXPECT_EQ(commandCounts(meshTasks), std::vector<int>({1, 1}));
        meshTasks.clearAndDeallocate();
    }
    {
        // Budget 1000 over 20 requests and 7 workers plus the caller: 3 per thread, 334 each.
        EXPECT_EQ(Tasks::iterationsPerRequest(1000, 20, 7), 334);
        // A negative budget means no limit and passes through unchanged. In the case above both
        // divisions round up: 20 requests over 8 threads give 2.5, taken as 3, and 1000 over 3
        // gives 333.3, taken as 334.
        EXPECT_EQ(Tasks::iterationsPerRequest(-1, 20, 7), -1);
        Tasks tasks(*grid.m_world);
        Commands commands;
        for (int i = 0; i < 20; ++i)
            commands.add(tasks, grid.input(0, 15));
        Tasks::MeshTasks meshTasks;
        Tasks::VolumeTasks volumeTasks;
        tasks.buildTasks(16, 334, meshTasks, volumeTasks);
        EXPECT_EQ(commandCounts(meshTasks), std::vector<int>({10, 10}));
        // The total is the task's command count times the budget per request: 10 times 334.
        EXPECT_EQ(meshTasks[0].m_maxNumIterationsTotal, 3340);
        EXPECT_EQ(meshTasks[1].m_maxNumIterationsTotal, 3340);
        meshTasks.clearAndDeallocate();
    }
}

TEST(zvaiWorldPathSearchTasksTest, InterleavingGivesEveryTaskAHighPriorityCommand)
{
    zvArray<zvaiNavMeshAStarCommand, zvContainerTempAllocator> commands;
    for (int i = 0; i < 10; ++i)
    {
        zvaiNavMeshAStarCommand c;
        // The iteration limit serves as a tag here, so that the order after the shuffle can be
        // read back.
        c.m_maxNumberOfIterations = i;
        commands.pushBack(c);
    }
    Tasks::interleaveCommands(4, commands);
    std::vector<int> order;
    for (int i = 0; i < commands.getSize(); ++i)
        order.push_back(commands[i].m_maxNumberOfIterations);
    // At four commands a task, ten commands fill three tasks of 4, 3 and 3. Dealing them out with
    // a stride of three gives 0 3 6 9, then 1 4 7, then 2 5 8, so commands 0, 1 and 2 each open a
    // task.
    EXPECT_EQ(order, std::vector<int>({0, 3, 6, 9, 1, 4, 7, 2, 5, 8}));
}

TEST(zvaiWorldPathSearchMtTest, EmptyAndDeadQueuesRunNothingAndAgeNothing)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    Workers workers(2);
    zvaiWorld& world = *grid.m_world;
    // A world without requests must get through the step too.
    world.stepPathSearchesMT(workers.m_queue, workers.m_pool);
    Owner processed;
    Owner dead;
    grid.request(&processed, 0, 15, 5);
    world.stepPathSearches();
    grid.request(&dead, 0, 14, 5);
    world.cancelRequestedPath(&dead);
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    // The listener joins after the single-threaded step, so whatever the log holds can come just
    // from the threaded step below.
    world.addListener(&listener);
    world.stepPathSearchesMT(workers.m_queue, workers.m_pool);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(world.m_navMeshPathRequests.getSize(), 1);
    // The first step raised the priority from 5 to 6. The threaded step found nothing to search
    // and must not raise it again to 7, though it did remove the cancelled request.
    EXPECT_EQ(world.findPathRequest(&processed)->m_priority, 6);
    EXPECT_FALSE(world.m_isPathRequestArrayLocked);
}

TEST(zvaiWorldPathSearchMtTest, ResultsReachTheListenersWithFinalSizes)
{
    GridWorld grid(zvaiTest::grid(6, 6));
    Workers workers(3);
    zvaiWorld& world = *grid.m_world;
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    world.addListener(&listener);
    Owner smoothed;
    Owner raw;
    Owner declining(false);
    Owner stored;
    grid.request(&smoothed, 0, 35, 4);
    zvaiPathfindingUtil::FindPathInput* rawInput = grid.input(0, 35);
    rawInput->m_searchParameters.m_outputPathFlags = 0;
    // With no path flags and no line of sight check, this request yields edges but no points,
    // which the checks on b rely on.
    rawInput->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
    world.requestPath(&raw, rawInput, 3);
    rawInput->removeReference();
    grid.request(&declining, 0, 35, 2);
    // A stored world whose per-task count is 0 divides no count by it.
    world.m_numPathRequestsPerTask = 0;
    grid.request(&stored, 0, 20, 1);
    // The capture has to exist before the step, as it counts a message that the step reports.
    zvTest::MessageCapture capture;
    world.stepPathSearchesMT(workers.m_queue, workers.m_pool);
    ASSERT_EQ(listener.m_requests.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // The sizes the listener noted during its callback must equal those left after the step,
        // so outputs are complete before listeners are told.
        EXPECT_EQ(listener.m_edgeSizes[i], listener.m_requests[i]->m_output->m_visitedEdges.getSize());
        EXPECT_EQ(listener.m_pointSizes[i], listener.m_requests[i]->m_output->m_pathOut.getSize());
    }
    const zvaiPathfindingUtil::FindPathOutput& a = *world.findPathRequest(&smoothed)->m_output;
    EXPECT_EQ(a.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_GE(a.m_pathOut.getSize(), 2);
    const zvaiPathfindingUtil::FindPathOutput& b = *world.findPathRequest(&raw)->m_output;
    EXPECT_EQ(b.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(b.m_pathOut.getSize(), 0);
    EXPECT_GE(b.m_visitedEdges.getSize(), 5);
    const zvaiPathfindingUtil::FindPathOutput& c = *world.findPathRequest(&declining)->m_output;
    // The declined request still reaches the listener as one of the four, but its output is marked
    // invalid, with no goal and no edges.
    EXPECT_EQ(c.m_outputParameters.m_status, Out::SEARCH_INVALID);
    EXPECT_EQ(c.m_outputParameters.m_goalIndex, -1);
    EXPECT_EQ(c.m_visitedEdges.getSize(), 0);
    EXPECT_EQ(world.findPathRequest(&stored)->m_output->m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(capture.countId(0x2861CF7E), 1);
    EXPECT_EQ(world.findPathRequest(&stored)->m_priority, 2);
}

namespace
{
    struct Result
    {
        Out m_out;
        // Edges and points are copied out, because the world and its outputs are gone once
        // runTwoStoreys returns.
        std::vector<zvaiPackedKey> m_edges;
        std::vector<std::array<float, 3>> m_points;
    };

    /// The two-storey layout with 200 seeded requests between face centres, stepped once.
    std::vector<Result> runTwoStoreys(int numThreads)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildTwoStoreys(*mesh);
        GridWorld grid(mesh);
        zvaiWorld& world = *grid.m_world;
        // Lets one step take the whole set of requests; a lower limit would leave some of them
        // without a result.
        world.m_maxRequestsPerStep = 200;
        const int numFaces = mesh->getNumFaces();
        // The fixed seed makes each run ask for the same face pairs, which is what allows results
        // to be compared by index. The two draws stand in separate statements to keep their order
        // fixed.
        zvPseudoRandomGenerator random(115);
        // Sized once up front, so the owners' addresses stay valid as request keys.
        std::vector<Owner> owners(200);
        for (int i = 0; i < 200; ++i)
        {
            const int a = int(random.getRand32() % zvUint32(numFaces));
            const int b = int(random.getRand32() % zvUint32(numFaces));
            // Distinct priorities, so that both steps list the requests in one order.
            grid.request(&owners[size_t(i)], a, b, 1000 - i);
        }
        if (numThreads == 0)
        {
            world.stepPathSearches();
        }
        else
        {
            Workers workers(numThreads);
            world.stepPathSearchesMT(workers.m_queue, workers.m_pool);
        }
        std::vector<Result> results;
        for (Owner& owner : owners)
        {
            const zvaiPathfindingUtil::FindPathOutput& out = *world.findPathRequest(&owner)->m_output;
            Result r;
            r.m_out = out.m_outputParameters;
            for (int k = 0; k < out.m_visitedEdges.getSize(); ++k)
                r.m_edges.push_back(out.m_visitedEdges[k]);
            for (int k = 0; k < out.m_pathOut.getSize(); ++k)
            {
                const zvVector4f& p = out.m_pathOut[k].m_position;
                r.m_points.push_back({p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()});
            }
            results.push_back(r);
        }
        return results;
    }

    bool sameResult(const Result& a, const Result& b)
    {
        // Floats are compared exactly: both steps should do the same arithmetic, so even a
        // last-bit difference counts as a mismatch.
        return a.m_out.m_status == b.m_out.m_status && a.m_out.m_goalIndex == b.m_out.m_goalIndex &&
               a.m_out.m_numIterations == b.m_out.m_numIterations && a.m_out.m_pathLength == b.m_out.m_pathLength &&
               a.m_out.m_terminationCause == b.m_out.m_terminationCause && a.m_edges == b.m_edges &&
               a.m_points == b.m_points;
    }
} // namespace

TEST(zvaiWorldPathSearchMtTest, BothStepsAgreeOnTheTwoStoreyLayoutAtEveryThreadCount)
{
    const std::vector<Result> single = runTwoStoreys(0);
    const std::vector<Result> eight = runTwoStoreys(8);
    ASSERT_EQ(single.size(), 200u);
    int compared = 0;
    for (size_t i = 0; i < single.size(); ++i)
    {
        const Result& s = single[i];
        const Result& m = eight[i];
        // Requests that met a limit in either step: the task's smaller buffers and output blocks.
        const bool limited = s.m_out.m_terminationCause != Out::NOT_TERMINATED ||
                             m.m_out.m_terminationCause != Out::NOT_TERMINATED ||
                             m.m_out.m_status == Out::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED ||
                             s.m_edges.size() >= 64 || s.m_points.size() >= 32;
        if (limited)
            continue;
        ++compared;
        EXPECT_TRUE(sameResult(s, m)) << "request " << i;
    }
    // Most requests fit the task's 64 edges and 32 points.
    EXPECT_GT(compared, 100);
    // Threaded runs share the same buffer limits whatever the thread count, so here no request is
    // skipped, not even one that was cut short.
    for (int threads : {1, 2, 4})
    {
        const std::vector<Result> other = runTwoStoreys(threads);
        for (size_t i = 0; i < other.size(); ++i)
            EXPECT_TRUE(sameResult(other[i], eight[i])) << threads << " threads, request " << i;
    }
}
