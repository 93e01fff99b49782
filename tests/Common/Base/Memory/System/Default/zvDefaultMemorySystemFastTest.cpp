/*
 * Exercises the memory system with checking off: first the heap's statistics under reallocation
 * and threads, then the solver allocator, which keeps large freed blocks and hands them out again.
 * Kept blocks have their own counters and appear neither as in use nor as live. Byte patterns show
 * whether contents survive a move or a reuse. Each test builds its own system, so counters start
 * from zero.
 */
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

// The non-checking heap keeps its statistics without a registry.

TEST(DefaultMemorySystemFast, ReallocateKeepsContentsAndCountsLikeAllocateCopyFree)
{
    // Small sizes take malloc-copy-free, large ones realloc.
    const struct
    {
        // The pairs grow and shrink, among small sizes, among larger ones and up to a megabyte.
        int m_from, m_to;
    } cases[] = {{16, 64}, {64, 16}, {3000, 5000}, {8192, 1 << 20}, {1 << 20, 8192}};
    for (const auto& c : cases)
    {
        zvDefaultMemorySystem system(/*checking*/ false);
        zvMemoryAllocator& heap = system.getHeapAllocator();
        unsigned char* p = static_cast<unsigned char*>(heap.allocateBlock(c.m_from));
        ASSERT_NE(p, nullptr);
        // 7 has no common factor with 256, so the pattern repeats only after 256 bytes and a copy
        // shifted by less than that is noticed.
        for (int i = 0; i < c.m_from; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + 1);

        // In-out: the allocator may change it, so the checks and the free below use the granted
        // size.
        int granted = c.m_to;
        unsigned char* q = static_cast<unsigned char*>(heap.reallocateBuffer(p, c.m_from, granted));
        ASSERT_NE(q, nullptr);
        // Only the smaller of the two sizes has contents to preserve.
        const int kept = c.m_from < c.m_to ? c.m_from : c.m_to;
        int wrong = 0;
        for (int i = 0; i < kept; ++i)
            wrong += q[i] != static_cast<unsigned char>(i * 7 + 1);
        EXPECT_EQ(wrong, 0) << c.m_from << " -> " << c.m_to;

        zvMemoryAllocator::MemoryStatistics stats;
        heap.getStatistics(stats);
        EXPECT_EQ(system.getNumLiveBlocks(), 1);
        EXPECT_EQ(stats.m_inUse, granted);
        // Counted as if both blocks existed at once: 16 to 64 peaks at 80, and so does 64 to 16.
        EXPECT_EQ(stats.m_peakInUse, c.m_from + granted);

        heap.freeBuffer(q, granted);
        heap.getStatistics(stats);
        EXPECT_EQ(system.getNumLiveBlocks(), 0);
        EXPECT_EQ(stats.m_inUse, 0);
    }
}

TEST(DefaultMemorySystemFast, ReallocateOfNothingAllocates)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& heap = system.getHeapAllocator();
    int size = 32;
    // A null block of size 0 makes the reallocation a plain allocation, counted as one live block.
    void* p = heap.reallocateBuffer(nullptr, 0, size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(system.getNumLiveBlocks(), 1);
    heap.freeBuffer(p, size);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
}

TEST(DefaultMemorySystemFast, StatisticsStayExactUnderConcurrentUse)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& heap = system.getHeapAllocator();
    // Stays allocated while the threads run, so the final figures must come back to exactly one
    // block and 100 bytes; a lost update would shift them.
    void* held = heap.allocateBlock(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop changes it while earlier threads may still be
        // reading it.
        threads.emplace_back([&heap, t] {
            for (int i = 0; i < 2000; ++i)
            {
                void* a = heap.allocateBlock(8 + t);
                int size = 24;
                // Nested so that each round adds an allocation, a reallocation and two frees, with
                // all the counters moving at once.
                void* b = heap.reallocateBuffer(heap.allocateBlock(16), 16, size);
                heap.freeBlock(a, 8 + t);
                heap.freeBuffer(b, size);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    zvMemoryAllocator::MemoryStatistics stats;
    heap.getStatistics(stats);
    EXPECT_EQ(system.getNumLiveBlocks(), 1);
    EXPECT_EQ(stats.m_inUse, 100);
    // The least that one thread reaches alone: the held 100, its own 8, and 16 + 24 during the
    // reallocation, which is 148. Overlapping threads can only raise it.
    EXPECT_GE(stats.m_peakInUse, 100 + 8 + 16 + 24);
    heap.freeBlock(held, 100);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
}

// Freed large solver blocks are kept for reuse, outside every statistic.

namespace
{
    constexpr int MB = 1 << 20;

    struct Kept
    {
        int m_blocks;
        zvInt64 m_bytes;
    };

    // Returns the two output values together, so that a test can compare them in one expression.
    Kept kept(const zvDefaultMemorySystem& system)
    {
        Kept k;
        system.getKeptSolverBlocks(k.m_blocks, k.m_bytes);
        return k;
    }

    // Writes one byte in 997, which keeps megabyte blocks cheap: 1 MB takes 1052 writes.
    // countWrong must use the same step and seed.
    void fill(void* p, int size, int seed)
    {
        unsigned char* b = static_cast<unsigned char*>(p);
        for (int i = 0; i < size; i += 997)
            b[i] = static_cast<unsigned char>(i * 7 + seed);
    }

    // Returns the number of mismatches instead of failing at the first one. A smaller size than
    // was filled may be passed to check just the front part.
    int countWrong(const void* p, int size, int seed)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        int wrong = 0;
        for (int i = 0; i < size; i += 997)
            wrong += b[i] != static_cast<unsigned char>(i * 7 + seed);
        return wrong;
    }
} // namespace

TEST(DefaultMemorySystemFast, SolverHandsBackAKeptBlockThatFits)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& solver = system.getSolverAllocator();
    zvTest::MessageCapture cap;

    int size = MB;
    void* p = solver.allocateBuffer(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, MB);
    fill(p, size, 3);
    solver.freeBuffer(p, size);
    EXPECT_EQ(kept(system).m_blocks, 1);
    zvMemoryAllocator::MemoryStatistics stats;
    solver.getStatistics(stats);
    EXPECT_EQ(stats.m_inUse, 0);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
    // A kept block is not a leak: its user has given it back.
    EXPECT_EQ(system.reportLeaks(), 0);

    // A little more than before fits the headroom. The contents survive: the
    // block never went back to malloc.
    int again = MB + 4096;
    void* q = solver.allocateBuffer(again);
    EXPECT_EQ(q, p);
    // The caller is told the size it asked for, not the room the block really has, and the
    // statistics below follow that size.
    EXPECT_EQ(again, MB + 4096);
    // Only the first megabyte was filled, so the extra 4096 bytes are left out.
    EXPECT_EQ(countWrong(q, MB, 3), 0);
    EXPECT_EQ(kept(system).m_blocks, 0);
    solver.getStatistics(stats);
    EXPECT_EQ(stats.m_inUse, MB + 4096);
    EXPECT_EQ(stats.m_peakInUse, MB + 4096);
    EXPECT_EQ(system.getNumLiveBlocks(), 1);

    // Larger than every kept block: a new one, the kept one stays.
    int big = 4 * MB;
    void* r = solver.allocateBuffer(big);
    // Freed after r was allocated, so q is the one kept block when the 5 MB request comes, and it
    // is too small for that.
    solver.freeBuffer(q, again);
    int bigger = 4 * MB + MB;
    void* s = solver.allocateBuffer(bigger);
    EXPECT_NE(s, q);
    EXPECT_NE(s, r);
    EXPECT_EQ(kept(system).m_blocks, 1);
    solver.freeBuffer(r, big);
    solver.freeBuffer(s, bigger);
    EXPECT_EQ(kept(system).m_blocks, 3);

    // A small request does not take a block many times its size; blocks
    // below the threshold, and other allocators' blocks, are not kept.
    int small = zvDefaultMemorySystem::KEPT_BLOCK_MIN_SIZE;
    void* t = solver.allocateBuffer(small);
    // Three larger blocks are waiting, yet none is used: that would tie up at least a megabyte for
    // the smallest kept size.
    EXPECT_TRUE(t != q && t != r && t != s);
    solver.freeBuffer(t, small);
    EXPECT_EQ(kept(system).m_blocks, 4);
    // One byte below the threshold, so the block is freed for good and the count stays at 4.
    solver.freeBlock(solver.allocateBlock(small - 1), small - 1);
    system.getHeapAllocator().freeBlock(system.getHeapAllocator().allocateBlock(MB), MB);
    EXPECT_EQ(kept(system).m_blocks, 4);

    solver.getStatistics(stats);
    EXPECT_EQ(stats.m_inUse, 0);
    // Reached while r and s were both allocated, 4 MB + 5 MB = 9 MB. q was kept at that time and
    // does not count.
    EXPECT_EQ(stats.m_peakInUse, 4 * MB + 4 * MB + MB);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // Collection empties the store, which brings both counters to zero.
    system.garbageCollect();
    EXPECT_EQ(kept(system).m_blocks, 0);
    EXPECT_EQ(kept(system).m_bytes, 0);
}

TEST(DefaultMemorySystemFast, KeptBlocksStayWithinBoundsPreferringLargerOnes)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& solver = system.getSolverAllocator();
    const int maxBlocks = zvDefaultMemorySystem::MAX_KEPT_BLOCKS;
    const int small = zvDefaultMemorySystem::KEPT_BLOCK_MIN_SIZE;
    const int large = int(zvDefaultMemorySystem::MAX_KEPT_BYTES / 3);

    std::vector<void*> blocks;
    // All blocks are allocated before the first is freed; otherwise one kept block would be handed
    // out again and again and the store would never fill up.
    for (int i = 0; i < maxBlocks + 3; ++i)
        blocks.push_back(solver.allocateBlock(small));
    for (void* p : blocks)
        solver.freeBlock(p, small);
    EXPECT_EQ(kept(system).m_blocks, maxBlocks);

    // Each large block displaces small ones; the byte bound leaves room for two.
    std::vector<void*> larges;
    for (int i = 0; i < 3; ++i)
        larges.push_back(solver.allocateBlock(large));
    for (void* p : larges)
        solver.freeBlock(p, large);
    const Kept k = kept(system);
    EXPECT_LE(k.m_blocks, maxBlocks);
    EXPECT_LE(k.m_bytes, zvDefaultMemorySystem::MAX_KEPT_BYTES);
    // Two large blocks must have survived, so they won their places over the small ones that
    // filled the store before.
    EXPECT_GE(k.m_bytes, 2 * zvInt64(large));

    void* again = solver.allocateBlock(large);
    // Which of the three was kept is left open; it only has to be one of them.
    EXPECT_TRUE(again == larges[0] || again == larges[1] || again == larges[2]);
    solver.freeBlock(again, large);

    // A block past the byte bound by itself goes back at once, displacing none.
    const int huge = int(zvDefaultMemorySystem::MAX_KEPT_BYTES);
    // The counts are compared with k, which still holds because the large block taken in between
    // went back above.
    solver.freeBlock(solver.allocateBlock(huge), huge);
    EXPECT_EQ(kept(system).m_blocks, k.m_blocks);
    EXPECT_EQ(kept(system).m_bytes, k.m_bytes);
}

TEST(DefaultMemorySystemFast, KeptBlocksServeAnyThread)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& solver = system.getSolverAllocator();

    // An island's buffer is freed by whichever thread used it last.
    int size = 2 * MB;
    void* p = solver.allocateBuffer(size);
    // Joined at once, so the free is finished before this thread asks again and the same address
    // can be expected.
    std::thread([&] { solver.freeBuffer(p, size); }).join();
    int again = size;
    EXPECT_EQ(solver.allocateBuffer(again), p);
    solver.freeBuffer(p, again);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&solver, t] {
            for (int i = 0; i < 300; ++i)
            {
                // Sizes run from the threshold up to 15 steps of 64 KB above it. For i = 1 and t =
                // 2, (37 + 22) % 16 = 11 steps, or 704 KB more. The mix makes threads compete for
                // kept blocks that fit more than one request.
                int n = zvDefaultMemorySystem::KEPT_BLOCK_MIN_SIZE + ((i * 37 + t * 11) % 16) * 64 * 1024;
                void* b = solver.allocateBuffer(n);
                // The thread number is the seed, so a block handed to two threads at once would
                // show the other's pattern.
                fill(b, n, t);
                EXPECT_EQ(countWrong(b, n, t), 0);
                solver.freeBuffer(b, n);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    zvMemoryAllocator::MemoryStatistics stats;
    solver.getStatistics(stats);
    EXPECT_EQ(stats.m_inUse, 0);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
    const Kept k = kept(system);
    EXPECT_LE(k.m_blocks, zvDefaultMemorySystem::MAX_KEPT_BLOCKS);
    EXPECT_LE(k.m_bytes, zvDefaultMemorySystem::MAX_KEPT_BYTES);
}

TEST(DefaultMemorySystemFast, SolverReallocateAcrossTheKeptSize)
{
    const int edge = zvDefaultMemorySystem::KEPT_BLOCK_MIN_SIZE;
    const struct
    {
        int m_from, m_to;
    } cases[] = {{edge / 2, MB}, {MB, 2 * MB}, {2 * MB, edge / 2}, {MB, MB + 100}};
    // The cases go from below the threshold to above it, stay above, come back down, and grow by a
    // mere 100 bytes.
    for (const auto& c : cases)
    {
        // A fresh system for each case, since the peak would otherwise carry over.
        zvDefaultMemorySystem system(/*checking*/ false);
        zvMemoryAllocator& solver = system.getSolverAllocator();
        int from = c.m_from;
        void* p = solver.allocateBuffer(from);
        fill(p, c.m_from, 5);
        int granted = c.m_to;
        void* q = solver.reallocateBuffer(p, c.m_from, granted);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(granted, c.m_to);
        EXPECT_EQ(countWrong(q, zvMin2(c.m_from, c.m_to), 5), 0) << c.m_from << " -> " << c.m_to;
        zvMemoryAllocator::MemoryStatistics stats;
        solver.getStatistics(stats);
        EXPECT_EQ(stats.m_inUse, granted);
        // Old and new sizes are added in each case, even for the step from MB to MB + 100.
        EXPECT_EQ(stats.m_peakInUse, c.m_from + granted);
        solver.freeBuffer(q, granted);
        EXPECT_EQ(system.getNumLiveBlocks(), 0);
    }
}

TEST(DefaultMemorySystemFast, ShutdownReturnsKeptBlocks)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryRouter* router = system.mainInit(0);
    ASSERT_NE(router, nullptr);
    int size = MB;
    // Allocated and freed in one expression, which leaves a kept block behind for the shutdown to
    // deal with.
    router->solver().freeBuffer(router->solver().allocateBuffer(size), size);
    EXPECT_EQ(kept(system).m_blocks, 1);
    // Shutdown must succeed with a block still kept, and empty the store by itself.
    EXPECT_EQ(system.mainQuit(0), ZV_SUCCESS);
    EXPECT_EQ(kept(system).m_blocks, 0);
}

// Outside checking mode a free with a wrong size is not reported; the block
// must still go where it came from (Asan sees a free of a wrong pointer or a
// plain block handed out as a large one).
TEST(DefaultMemorySystemFast, SolverFreeWithAWrongSizeGoesByTheBlock)
{
    struct Case
    {
        int m_allocated;
        int m_freedWith;
        int m_kept;
    };
    // The kept count follows the allocated size: a megabyte freed as 1000 is still kept, and 1000
    // bytes freed as a megabyte are not. A size of -1 changes nothing.
    const Case cases[] = {
        {MB, 1000, 1},
        {1000, MB, 0},
        {MB, -1, 1},
        {1000, -1, 0},
    };
    for (const Case& c : cases)
    {
        zvDefaultMemorySystem system(/*checking*/ false);
        zvMemoryAllocator& solver = system.getSolverAllocator();
        int size = c.m_allocated;
        void* p = solver.allocateBuffer(size);
        ASSERT_NE(p, nullptr);
        fill(p, size, 5);
        solver.freeBuffer(p, c.m_freedWith);
        EXPECT_EQ(kept(system).m_blocks, c.m_kept) << c.m_allocated << " freed with " << c.m_freedWith;
        // A request of the wrongly stated size gets a block it can fill.
        if (c.m_freedWith > 0)
        {
            // After 1000 bytes were freed as MB, this asks for a megabyte. Had the small block
            // been kept under the stated size, the fill would run past its end. -1 is left out, as
            // it cannot be requested.
            int again = c.m_freedWith;
            void* q = solver.allocateBuffer(again);
            ASSERT_NE(q, nullptr);
            fill(q, again, 6);
            solver.freeBuffer(q, again);
        }
    }
}

// A solver block freed through another allocator is malloc's own block: no
// corruption (Asan sees a bad free otherwise), and its address, reused by a
// later small solver block, is not taken for a large one.
TEST(DefaultMemorySystemFast, SolverBlockFreedThroughAnotherAllocatorStaysPlain)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& solver = system.getSolverAllocator();
    zvMemoryAllocator& heap = system.getHeapAllocator();
    for (int size : {1000, MB})
    {
        int granted = size;
        void* p = solver.allocateBuffer(granted);
        ASSERT_NE(p, nullptr);
        // Goes past the solver's store, so the large block is not kept either.
        heap.freeBlock(p, size);
    }
    // Small blocks until malloc hands back an address a large block had.
    int small = 4096;
    // Whether malloc hands out an old address again is up to malloc, so the test tries 64 times.
    for (int i = 0; i < 64; ++i)
    {
        int granted = small;
        void* q = solver.allocateBuffer(granted);
        ASSERT_NE(q, nullptr);
        fill(q, small, 7);
        solver.freeBuffer(q, small);
        // If the large block's address were still on record, a small block at that address would
        // be kept and counted here.
        EXPECT_EQ(kept(system).m_blocks, 0);
    }
}
