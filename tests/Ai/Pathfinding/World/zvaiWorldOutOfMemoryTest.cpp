// A world built and given a mesh with the heap refusing its first, second, third ... allocation, as
// erosion builds one for its cut: the world comes whole or without any of its parts, the load then
// fails or succeeds, and every block comes back.

#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvaiWorldOutOfMemoryTest, AWorldBuiltAndLoadedUnderEachRefusedAllocationIsWholeOrEmptyAndLeaksNothing)
{
    zvTest::FailingAllocator heap;
    zvTest::ScopedHeap scoped(heap);
    bool loaded = false;
    int failures = 0;
    for (int granted = 0; granted < 2000 && !loaded; ++granted)
    {
        SCOPED_TRACE(granted);
        {
            zvaiNavMesh* mesh = new zvaiNavMesh;
            zvaiTest::buildGrid(*mesh, 3, 3);
            zvaiWorld::Cinfo info;
            zvTest::MessageCapture quiet;
            heap.setAllocationsBeforeFailure(granted);
            // The world's own block may be refused too: it is then not built.
            void* block = zvaiWorld::operator new(sizeof(zvaiWorld));
            zvaiWorld* world = block ? new (block) zvaiWorld(info) : ZV_NULL;
            const bool whole = world && world->m_streamingCollection && world->m_cutter && world->m_overlapManager &&
                               world->getDynamicQueryMediator() && world->getDynamicNavVolumeMediator();
            loaded = whole && world->loadNavMesh(mesh, ZV_NULL, ZV_NULL, true);
            heap.setAllocationsBeforeFailure(0x7FFFFFFF);
            if (world && !whole)
            {
                EXPECT_EQ(ZV_NULL, world->m_streamingCollection);
                EXPECT_EQ(ZV_NULL, world->m_cutter);
                EXPECT_EQ(ZV_NULL, world->m_overlapManager);
                EXPECT_EQ(ZV_NULL, world->getDynamicQueryMediator());
                EXPECT_EQ(ZV_NULL, world->getDynamicNavVolumeMediator());
            }
            failures += loaded ? 0 : 1;
            if (world)
            {
                world->removeReference();
            }
            mesh->removeReference();
        }
        ASSERT_EQ(0, heap.getNumBlocksInUse()) << "blocks leaked";
    }
    EXPECT_TRUE(loaded);
    EXPECT_GT(failures, 0);
}
