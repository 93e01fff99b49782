#include <Rigidsim/Internal/Collide/StaticCompound/zvpShapeKeyTable.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace
{
    typedef zvpShapeKeyTable Table;
    constexpr int SLOTS = Table::Block::NUM_SLOTS_PER_BLOCK;

    /// The keys of one bucket in chain order, and whether the chain keeps its shape: sorted across blocks,
    /// every block but the last full, no empty block behind the head.
    std::vector<zvpShapeKey> chainOf(const Table& table, int bucket, bool& wellFormed)
    {
        std::vector<zvpShapeKey> keys;
        wellFormed = true;
        if (table.m_lists == ZV_NULL)
            return keys;
        for (const Table::Block* b = &table.m_lists[bucket]; b != ZV_NULL; b = b->m_next)
        {
            int n = 0;
            while (n < SLOTS && b->m_slots[n] != ZV_INVALID_SHAPE_KEY)
                keys.push_back(b->m_slots[n++]);
            for (int k = n; k < SLOTS; ++k)
                wellFormed = wellFormed && b->m_slots[k] == ZV_INVALID_SHAPE_KEY;
            wellFormed = wellFormed && (b->m_next == ZV_NULL || n == SLOTS);
            wellFormed = wellFormed && (n > 0 || b == &table.m_lists[bucket]);
        }
        for (size_t i = 1; i < keys.size(); ++i)
            wellFormed = wellFormed && keys[i - 1] < keys[i];
        return keys;
    }

    /// The first `count` keys of a bucket, ascending.
    std::vector<zvpShapeKey> keysOfBucket(int bucket, int count)
    {
        std::vector<zvpShapeKey> keys;
        for (zvpShapeKey k = 0; int(keys.size()) < count; ++k)
            if (Table::bucketOf(k) == bucket)
                keys.push_back(k);
        return keys;
    }
} // namespace

TEST(zvpShapeKeyTable, KeysOfOneBucketStaySortedAcrossItsChainOfBlocks)
{
    Table table;
    EXPECT_FALSE(table.exists(5));
    table.remove(5);
    table.clear();
    EXPECT_EQ(table.m_lists, nullptr);

    for (zvpShapeKey k : {100u, 3u, 35u, 35u})
        table.insert(k);
    ASSERT_EQ(Table::bucketOf(100), 10);
    ASSERT_EQ(Table::bucketOf(3), 10);
    ASSERT_EQ(Table::bucketOf(35), 10);
    bool ok = false;
    EXPECT_EQ(chainOf(table, 10, ok), (std::vector<zvpShapeKey>{3, 35, 100}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(table.m_occupancyBitField, 1u << 10);

    // 64 keys of one bucket: the 63 smallest in the head block, the largest behind it; a new smallest key
    // carries the head's largest into the second block.
    Table full;
    std::vector<zvpShapeKey> keys = keysOfBucket(7, 65);
    const zvpShapeKey smallest = keys.front();
    keys.erase(keys.begin());
    for (zvpShapeKey k : keys)
        full.insert(k);
    ASSERT_NE(full.m_lists[7].m_next, nullptr);
    EXPECT_EQ(full.m_lists[7].m_next->m_slots[0], keys.back());
    full.insert(smallest);
    EXPECT_EQ(full.m_lists[7].m_next->m_slots[0], keys[62]);
    EXPECT_EQ(full.m_lists[7].m_next->m_slots[1], keys[63]);
    chainOf(full, 7, ok);
    EXPECT_TRUE(ok);

    // Removing a key near the end of the full head block pulls the next block's first key back.
    full.remove(keys[60]);
    EXPECT_FALSE(full.exists(keys[60]));
    EXPECT_EQ(full.m_lists[7].m_slots[SLOTS - 1], keys[62]);
    for (zvpShapeKey k : keys)
        EXPECT_EQ(full.exists(k), k != keys[60]) << k;
    EXPECT_TRUE(full.exists(smallest));
    // Now the second block holds only keys[63]; removing it frees that block.
    full.remove(keys[63]);
    EXPECT_EQ(full.m_lists[7].m_next, nullptr);
    EXPECT_EQ(full.m_lists[7].m_slots[SLOTS - 1], keys[62]);
    chainOf(full, 7, ok);
    EXPECT_TRUE(ok);
}

TEST(zvpShapeKeyTable, TheLastKeyFreesTheHeadsAndCountsArePerBucket)
{
    zvTest::ScopedRecordingHeap heap;
    {
        Table table;
        table.insert(0);
        table.insert(64);
        zvArray<int> counts;
        counts.pushBack(5); // kept: counts are added to what the array holds
        table.getKeyCountPerBucket(counts);
        ASSERT_EQ(counts.getSize(), 32);
        for (int b = 0; b < 32; ++b)
            EXPECT_EQ(counts[b], (b == 0 ? 5 : 0) + (b == 6 || b == 7 ? 1 : 0)) << b;
        table.remove(0);
        EXPECT_NE(table.m_lists, nullptr);
        table.remove(64);
        EXPECT_EQ(table.m_lists, nullptr);
        EXPECT_EQ(table.m_occupancyBitField, 0u);
    }
    // Exactly the head array went out and came back.
    int outstanding = 0;
    for (const auto& e : heap.m_events)
        outstanding += e.m_isAlloc ? e.m_size : -e.m_size;
    EXPECT_EQ(outstanding, 0);
    EXPECT_EQ(heap.m_events.front().m_size, int(32 * sizeof(Table::Block)));
}

TEST(zvpShapeKeyTable, TheEmptyMarkerIsRefusedAndAFailedAllocationLosesNoKey)
{
    Table table;
    {
        zvTest::MessageCapture capture;
        table.insert(ZV_INVALID_SHAPE_KEY);
        EXPECT_EQ(capture.countId(0x294CC5AB), 1);
    }
    EXPECT_EQ(table.m_lists, nullptr);
    EXPECT_FALSE(table.exists(ZV_INVALID_SHAPE_KEY));

    // A full head block whose next insertion needs a block the heap refuses: nothing moves.
    const std::vector<zvpShapeKey> keys = keysOfBucket(3, 64);
    for (int i = 1; i < 64; ++i)
        table.insert(keys[size_t(i)]);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& saved = router.heap();
    zvTest::FailingAllocator failing(0);
    router.setHeap(&failing);
    table.insert(keys[0]);
    router.setHeap(&saved);
    bool ok = false;
    EXPECT_EQ(chainOf(table, 3, ok), std::vector<zvpShapeKey>(keys.begin() + 1, keys.end()));
    EXPECT_TRUE(ok);
    table.insert(keys[0]);
    EXPECT_EQ(chainOf(table, 3, ok), keys);
}

TEST(zvpShapeKeyTable, SeededInsertsAndRemovesAgreeWithAStdSet)
{
    for (unsigned seed = 1; seed <= 4; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Few distinct keys, so buckets grow chains of several blocks and shrink again.
        std::uniform_int_distribution<zvpShapeKey> pick(0, 3000);
        Table table;
        std::set<zvpShapeKey> expect;
        for (int step = 0; step < 6000; ++step)
        {
            const zvpShapeKey k = pick(rng);
            if (rng() % 3 != 0)
            {
                table.insert(k);
                expect.insert(k);
            }
            else
            {
                table.remove(k);
                expect.erase(k);
            }
            ASSERT_EQ(table.exists(k), expect.count(k) == 1) << step;
            ASSERT_EQ(table.m_lists == ZV_NULL, table.m_occupancyBitField == 0) << step;
            if (step % 500 == 0 || expect.empty())
            {
                for (int b = 0; b < 32; ++b)
                {
                    bool ok = false;
                    std::vector<zvpShapeKey> got = chainOf(table, b, ok);
                    std::vector<zvpShapeKey> want;
                    for (zvpShapeKey e : expect)
                        if (Table::bucketOf(e) == b)
                            want.push_back(e);
                    ASSERT_TRUE(ok) << "bucket " << b << " step " << step;
                    ASSERT_EQ(got, want) << "bucket " << b << " step " << step;
                    ASSERT_EQ((table.m_occupancyBitField >> b) & 1u, want.empty() ? 0u : 1u);
                }
            }
        }
        for (zvpShapeKey k = 0; k <= 3001; ++k)
            ASSERT_EQ(table.exists(k), expect.count(k) == 1) << k;
    }
}
