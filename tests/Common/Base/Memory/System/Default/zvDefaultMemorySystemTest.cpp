/*
 * Drives the default memory system through its allocators and routers, and judges it by the live
 * block count and by the messages a capture object collects. In checking mode a wrong size, an
 * unknown free or a leak shows up as a message id, so a clean run must leave the capture empty.
 * Two tests also follow the life of a router, from being filled by the system to being handed
 * back.
 */
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(DefaultMemorySystem, CheckingModeCatchesWrongSizeAndUnknownFrees)
{
    zvDefaultMemorySystem system(/*checking*/ true);
    zvMemoryAllocator& heap = system.getHeapAllocator();
    zvTest::MessageCapture cap;

    void* p = heap.allocateBlock(24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(system.getNumLiveBlocks(), 1);
    // The size is wrong on purpose, 32 for a block of 24. The mismatch is reported, yet the block
    // is still released, so the live count falls to 0.
    heap.freeBlock(p, 32);
    EXPECT_EQ(cap.countId(zvDefaultMemorySystem::ID_WRONG_FREE_SIZE), 1);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);

    // A second free of the same block is reported and does not reach malloc.
    heap.freeBlock(p, 24);
    EXPECT_EQ(cap.countId(zvDefaultMemorySystem::ID_UNKNOWN_BLOCK), 1);

    cap.clear();
    void* q = heap.allocateBlock(16);
    heap.freeBlock(q, 16);
    EXPECT_TRUE(cap.lines().empty());

    zvMemoryAllocator::MemoryStatistics stats;
    heap.getStatistics(stats);
    // Zero shows that the wrong free was booked with the recorded 24 bytes: 24 - 24 + 16 - 16 = 0.
    // Booking the passed 32 would have ended at -8.
    EXPECT_EQ(stats.m_inUse, 0);
    // The two blocks were never alive together, so the peak is the larger one, 24, and not 40.
    EXPECT_EQ(stats.m_peakInUse, 24);
}

TEST(DefaultMemorySystem, ReportsLeaks)
{
    zvDefaultMemorySystem system(/*checking*/ true);
    zvTest::MessageCapture cap;
    EXPECT_EQ(system.reportLeaks(), 0);
    void* p = system.getTempAllocator().allocateBlock(40);
    void* q = system.getDebugAllocator().allocateBlock(8);
    // Freed before the report, so the block from the temp allocator is the one leak left to be
    // counted and named.
    system.getDebugAllocator().freeBlock(q, 8);
    EXPECT_EQ(system.getNumLiveBlocks(), 1);
    EXPECT_EQ(system.reportLeaks(), 1);
    EXPECT_EQ(cap.countId(zvDefaultMemorySystem::ID_LEAK), 1);
    EXPECT_TRUE(cap.contains("40 bytes"));
    EXPECT_TRUE(cap.contains("temp"));
    system.getTempAllocator().freeBlock(p, 40);
    // Reporting does not drop a leaked block from the books: it could still be freed normally, and
    // the count then returns to 0.
    EXPECT_EQ(system.reportLeaks(), 0);
}

TEST(DefaultMemorySystem, ThreadRoutersShareTheLockedHeap)
{
    zvDefaultMemorySystem system(/*checking*/ true);
    zvTest::MessageCapture cap;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The index is captured by value because the loop goes on changing it; the system can be
        // captured by reference because the threads are joined before it is destroyed.
        threads.emplace_back([&system, t] {
            zvMemoryRouter router;
            system.initThreadRouter(router, "worker", 0);
            zvMemoryRouter::setThreadRouter(&router);
            std::vector<void*> blocks;
            for (int i = 0; i < 2000; ++i)
            {
                // Sizes run from 16 to 79 and are shifted by the thread index. The free loop must
                // repeat the same formula, since checking mode reports a size that differs.
                blocks.push_back(router.heap().allocateBlock(16 + (i + t) % 64));
                void* scratch = router.stack().allocateBlock(100);
                router.stack().freeBlock(scratch, 100);
            }
            for (int i = 0; i < 2000; ++i)
                router.heap().freeBlock(blocks[i], 16 + (i + t) % 64);
            // The router is a local of this thread, so it is unhooked before it is handed back and
            // goes out of scope.
            zvMemoryRouter::setThreadRouter(nullptr);
            system.quitThreadRouter(router, 0);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(DefaultMemorySystem, MainRouterIsFilledAndReturned)
{
    zvDefaultMemorySystem system;
    EXPECT_FALSE(system.isChecking());
    zvMemoryRouter* router = system.mainInit(0);
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(&router->heap(), &system.getHeapAllocator());
    EXPECT_EQ(&router->temp(), &system.getTempAllocator());
    EXPECT_EQ(&router->debug(), &system.getDebugAllocator());
    EXPECT_EQ(&router->solver(), &system.getSolverAllocator());
    void* p = router->stack().allocateBlock(10);
    EXPECT_NE(p, nullptr);
    router->stack().freeBlock(p, 10);
    EXPECT_GT(system.getNumLiveBlocks(), 0); // the stack allocator's bookkeeping and slab
    EXPECT_EQ(system.mainQuit(0), ZV_SUCCESS);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
    // The first quit has already taken the router back, so a repeated one reports failure.
    EXPECT_EQ(system.mainQuit(0), ZV_FAILURE);
}

TEST(DefaultMemorySystem, CheckingModeKeepsNoSolverBlocks)
{
    // The registry sees every large block come and go, and leaks name them.
    zvDefaultMemorySystem system(/*checking*/ true);
    zvTest::MessageCapture cap;
    zvMemoryAllocator& solver = system.getSolverAllocator();
    int size = 1 << 20;
    solver.freeBuffer(solver.allocateBuffer(size), size);
    // Starting from -1 proves that the call writes both results, even when they are zero.
    int numBlocks = -1;
    zvInt64 numBytes = -1;
    system.getKeptSolverBlocks(numBlocks, numBytes);
    EXPECT_EQ(numBlocks, 0);
    EXPECT_EQ(numBytes, 0);
    void* p = solver.allocateBuffer(size);
    EXPECT_EQ(system.reportLeaks(), 1);
    EXPECT_TRUE(cap.contains("1048576 bytes (solver)"));
    solver.freeBuffer(p, size);
    EXPECT_EQ(system.reportLeaks(), 0);
}
