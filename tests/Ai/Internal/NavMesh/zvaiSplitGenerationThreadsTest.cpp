// The multithreaded split generation on 1, 2, 4 and 8 pool threads gives the
// mesh and cluster graph of the calling-thread driver, bit for bit; a run
// stopped before its tasks start is not combined.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/zvTestSupport.h>

#include "zvaiSplitGenerationTestScene.h"

#include <gtest/gtest.h>

namespace
{
    typedef zvaiSplitGenerationUtils Utils;
} // namespace

TEST(zvaiSplitGenerationThreadsTest, EveryThreadCountGivesTheCallingThreadMeshAndGraph)
{
    // One settings pair and one geometry serve the reference run and all threaded runs, so a
    // difference in the output can come only from the driver or the thread count.
    zvaiNavMeshGenerationSettings settings;
    settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
    Utils::Settings split;
    split.m_simplificationOptions = Utils::SIMPLIFY_INDIVIDUALLY;
    split.m_numX = 2;
    split.m_numY = 2;
    split.m_generateClusterGraphs = true;
    zvGeometry* geometry = new zvGeometry;
    zvaiSplitTest::addFloorWithBoxes(*geometry);

    zvaiNavMesh* expected = new zvaiNavMesh;
    zvaiDirectedGraphExplicitCost* expectedGraph = new zvaiDirectedGraphExplicitCost;
    ASSERT_EQ(ZV_SUCCESS,
              Utils::generateSplitNavMesh(settings, split, *geometry, *expected, expectedGraph, ZV_NULL).m_enum);
    // Without this, two empty meshes would compare equal below and the test would prove nothing.
    ASSERT_GT(expected->getNumFaces(), 0);
    for (int threads : {1, 2, 4, 8})
    {
        SCOPED_TRACE(threads);
        zvTaskQueue* queue = new zvTaskQueue;
        zvCpuThreadPoolCinfo info;
        info.m_numThreads = threads;
        zvCpuThreadPool* pool = new zvCpuThreadPool(info);
        // The context keeps a pointer to this local, so it has to outlive both multithreaded runs
        // of the round.
        zvUint32 counter = 0;
        Utils::TaskContext context;
        context.m_taskQueue = queue;
        context.m_threadPool = pool;
        context.m_counter = &counter;
        zvaiNavMesh* mesh = new zvaiNavMesh;
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost;
        // Starts after the queue and pool are built, so messages from their construction are not
        // among those searched.
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::generateSplitNavMeshMultithreaded(settings, split, context, *geometry, *mesh, graph).m_enum);
        // The task graph takes only tasks on 16-byte boundaries.
        EXPECT_FALSE(capture.hasId(0x6C1D5E51));
        // A generation and a clustering task for each of the four chunks.
        EXPECT_EQ(8u, counter);
        // The meshes are compared byte for byte, so the order in which the pool finishes the
        // chunks must not show in the order of faces, edges or vertices.
        EXPECT_TRUE(zvaiSplitTest::sameMesh(*expected, *mesh));
        EXPECT_TRUE(zvaiSplitTest::sameGraph(*expectedGraph, *graph));

        // The flag is already set when the call is made, so no task gets to start under a clear
        // flag.
        zvInt32 abort = 1;
        context.m_abortFlag = &abort;
        // Reset so that the count below belongs to the stopped run alone; otherwise a correct run
        // would leave 16.
        counter = 0;
        zvaiNavMesh* stopped = new zvaiNavMesh;
        zvaiDirectedGraphExplicitCost* stoppedGraph = new zvaiDirectedGraphExplicitCost;
        EXPECT_EQ(ZV_FAILURE,
                  Utils::generateSplitNavMeshMultithreaded(settings, split, context, *geometry, *stopped, stoppedGraph)
                      .m_enum);
        // The counter reaches 8 even though the run is stopped, so it tells how many tasks went
        // through, not how many did their work. The failure result and the empty outputs are what
        // show that nothing was combined.
        EXPECT_EQ(8u, counter);
        EXPECT_EQ(0, stopped->getNumFaces());
        EXPECT_EQ(0, stoppedGraph->getNumNodes());
        // The round's objects are released in the reverse of their creation, the pool before the
        // queue. The reference mesh and graph stay alive for the next thread count.
        stoppedGraph->removeReference();
        stopped->removeReference();
        graph->removeReference();
        mesh->removeReference();
        pool->removeReference();
        queue->removeReference();
    }
    expectedGraph->removeReference();
    expected->removeReference();
    geometry->removeReference();
}
