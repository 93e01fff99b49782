/*
 * Runs the same 256 path requests twice, as 64 tasks on a pool of eight threads and then one task
 * after another on the calling thread, and expects identical results. Each request exists in two
 * copies with separate outputs, so the runs share only the grid they search. The tasks point into
 * command arrays, and the commands point into the requests, so all of these stay in place until
 * the comparison.
 */
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavMeshAStarTask.h>

#include "zvaiNavMeshAStarTaskTestWorld.h"
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskGraph.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <memory>

using zvaiTest::at;
using zvaiTest::TaskRequest;

TEST(zvaiNavMeshAStarTaskThreadsTest, TasksOnWorkersCountIntoTheSharedCounterAndMatchOneThread)
{
    const int n = 10;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 3);
    zvaiTest::ClearanceWorld world(zvaiTest::gridWithHoles(n, n, holes));
    world.add();
    const zvaiStreamingCollection& collection = *world.m_collection;

    // 64 tasks of 4 commands each, then the same commands on one thread.
    const int numTasks = 64;
    const int perTask = 4;
    // Requests are held by pointer because each command stores the addresses of its own result and
    // buffers. Growing a vector of plain objects would move them and leave those addresses behind.
    std::vector<std::unique_ptr<TaskRequest>> threaded;
    std::vector<std::unique_ptr<TaskRequest>> single;
    zvPseudoRandomGenerator random(9);
    while (int(threaded.size()) < numTasks * perTask)
    {
        const int a = random.getRandChar(n * n);
        const int b = random.getRandChar(n * n);
        if (zvaiTest::isHole(holes, a) || zvaiTest::isHole(holes, b))
        {
            continue;
        }
        // Both lists get the same query at the same index, which the comparison at the end relies
        // on.
        for (auto* list : {&threaded, &single})
        {
            list->emplace_back(new TaskRequest());
            list->back()->from(at(float(a % n) + 0.5f, float(a / n) + 0.5f), a);
            list->back()->to(at(float(b % n) + 0.5f, float(b / n) + 0.5f), b);
        }
    }
    auto commandsOf = [&](std::vector<std::unique_ptr<TaskRequest>>& list)
    {
        std::vector<zvaiNavMeshAStarCommand> commands;
        for (auto& r : list)
        {
            commands.push_back(r->m_command);
        }
        return commands;
    };
    std::vector<zvaiNavMeshAStarCommand> threadedCommands = commandsOf(threaded);
    std::vector<zvaiNavMeshAStarCommand> singleCommands = commandsOf(single);

    zvUint32 counter = 0;
    zvaiNavMeshAStarTask configured = zvaiTest::makeTask(collection, ZV_NULL, 0);
    configured.m_sharedCounter = &counter;
    // The vector gets its full size at once, since the graph is handed the addresses of its
    // elements.
    std::vector<zvaiNavMeshAStarTask> tasks(size_t(numTasks), configured);
    zvTaskGraph graph;
    for (int t = 0; t < numTasks; ++t)
    {
        // Task t takes commands 4t to 4t + 3, so the last one, 63, takes 252 to 255 and no two
        // tasks write to the same request.
        tasks[size_t(t)].m_commands = threadedCommands.data() + t * perTask;
        tasks[size_t(t)].m_numCommands = perTask;
        graph.addReferencedTask(&tasks[size_t(t)]);
    }
    zvTaskQueue* queue = new zvTaskQueue();
    zvCpuThreadPoolCinfo info;
    info.m_numThreads = 8;
    zvCpuThreadPool* pool = new zvCpuThreadPool(info);
    zvaiGraphUtils::runTaskGraph(graph, queue, pool);
    // The counter goes up once for each task, not for each command: 64, not 256.
    EXPECT_EQ(counter, zvUint32(numTasks));
    pool->removeReference();
    queue->removeReference();

    for (int t = 0; t < numTasks; ++t)
    {
        zvaiNavMeshAStarTask task = configured;
        task.m_sharedCounter = ZV_NULL;
        task.m_commands = singleCommands.data() + t * perTask;
        // The batches keep their size of four because the iteration budget is shared within a
        // batch; another grouping could change where a search stops.
        task.m_numCommands = perTask;
        task.process();
    }
    for (size_t i = 0; i < threaded.size(); ++i)
    {
        const TaskRequest& a = *threaded[i];
        const TaskRequest& b = *single[i];
        EXPECT_EQ(a.m_result.m_status, b.m_result.m_status) << i;
        EXPECT_EQ(a.m_result.m_pathLength, b.m_result.m_pathLength) << i;
        // Compares whole buffers, including the sentinels after the terminator, so a stray write
        // in one run shows up too.
        EXPECT_EQ(a.m_edges, b.m_edges) << i;
        ASSERT_EQ(a.numPoints(), b.numPoints()) << i;
        for (int p = 0; p < a.numPoints(); ++p)
        {
            EXPECT_TRUE(a.m_points[size_t(p)].m_position.allExactlyEqual<4>(b.m_points[size_t(p)].m_position));
        }
    }
}
