/*
 * Exercises the bucketed hash table with keys made of two indices, and a function object that
 * returns a constant. A key's value travels with it but takes no part in comparison, so a bare
 * EdgeKey(a, b) can look up or remove an entry stored with a value. Insert, find and remove need
 * buckets, which the constructor or reset provides and clear takes away.
 */
#include <Common/Internal/GeometryProcessing/zvGeometryProcessingFunction.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessingHashTable.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

using zvGeometryProcessing::EdgeKey;
typedef zvGeometryProcessing::HashTable<EdgeKey> EdgeTable;

namespace
{
    EdgeKey keyWithValue(int a, int b, int value)
    {
        EdgeKey k(a, b);
        k.m_value = value;
        return k;
    }
} // namespace

TEST(zvGeometryProcessingHashTable, EdgeKeyIsUnordered)
{
    const EdgeKey a(7, 3), b(3, 7), unset;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.m_a, 3);
    EXPECT_EQ(a.m_b, 7);
    EXPECT_EQ(a.m_value, -1);
    // Equal keys must hash alike, or a lookup with the ends swapped would search another bucket.
    EXPECT_EQ(a.getHash(), 13779408u);
    EXPECT_EQ(b.getHash(), 13779408u);
    EXPECT_EQ(unset.m_a, -1);
    EXPECT_EQ(unset.m_b, -1);
    EXPECT_FALSE(a == EdgeKey(3, 8));
    // Large indices wrap in 32 bits and stay non-negative.
    EXPECT_LE(EdgeKey(0x7FFFFFFF, 0x40000000).getHash(), 0x7FFFFFFFu);
}

// EdgeKey(2, 1) equals EdgeKey(1, 2), so the second insert adds a duplicate instead of replacing
// the value. Each remove takes out one match: after 10 is gone, find reaches 20.
TEST(zvGeometryProcessingHashTable, DuplicatesAreKeptAndTheFirstIsFound)
{
    EdgeTable table(1031);
    table.insert(keyWithValue(1, 2, 10));
    table.insert(keyWithValue(2, 1, 20));
    EXPECT_EQ(table.getNumItems(), 2);
    ASSERT_NE(table.find(EdgeKey(1, 2)), nullptr);
    EXPECT_EQ(table.find(EdgeKey(1, 2))->m_value, 10);
    table.remove(EdgeKey(1, 2));
    EXPECT_EQ(table.find(EdgeKey(1, 2))->m_value, 20);
    EXPECT_EQ(table.find(EdgeKey(1, 3)), nullptr);
}

TEST(zvGeometryProcessingHashTable, RemovalMovesTheLastItemIntoTheHole)
{
    // A single bucket forces all three keys to collide, which makes their positions predictable:
    // values 0, 1, 2 in slots 0, 1, 2. Removing slot 0 moves value 2 there, so bucket order does
    // not survive a removal.
    EdgeTable table(1);
    for (int i = 0; i < 3; i++)
    {
        table.insert(keyWithValue(i, 10, i));
    }
    table.remove(EdgeKey(0, 10));
    const EdgeTable::Bucket& bucket = *table.getBucket(0);
    ASSERT_EQ(bucket.getSize(), 2);
    EXPECT_EQ(bucket[0].m_value, 2);
    EXPECT_EQ(bucket[1].m_value, 1);
    // Only removals count.
    table.remove(EdgeKey(5, 6));
    EXPECT_EQ(table.getNumItems(), 2);
    EXPECT_EQ(bucket.getSize(), 2);
}

TEST(zvGeometryProcessingHashTable, TableWithoutBucketsRefusesAccess)
{
    EdgeTable table(4);
    table.insert(EdgeKey(1, 2));
    table.clear();
    EXPECT_EQ(table.getNumItems(), 0);
    zvTest::MessageCapture capture;
    EXPECT_EQ(table.insert(EdgeKey(1, 2)), nullptr);
    EXPECT_EQ(table.find(EdgeKey(1, 2)), nullptr);
    table.remove(EdgeKey(1, 2));
    EXPECT_EQ(table.getNumItems(), 0);
    // One report for each of the three refused calls; none of them changes the item count.
    EXPECT_EQ(capture.countId(0x00545415), 3);
    EXPECT_TRUE(capture.contains("Hash table not initialized"));

    table.reset(7);
    EXPECT_EQ(table.getNumBuckets(), 7);
    EXPECT_NE(table.insert(EdgeKey(1, 2)), nullptr);
    EXPECT_EQ(table.getNumItems(), 1);
}

TEST(zvGeometryProcessingHashTable, ItemThatCannotBeStoredIsNotCounted)
{
    struct Failing
    {
        static zvTest::FailingAllocator& get()
        {
            // A local struct cannot have a static data member, so the allocator lives in a
            // function static. It also outlives the table, which lets the block count be read
            // after the table is destroyed.
            static zvTest::FailingAllocator s_alloc;
            return s_alloc;
        }
    };
    // Must come before the table is constructed, as the constructor already allocates.
    Failing::get().setAllocationsBeforeFailure(1);
    {
        // The bucket array takes the one allocation; the first bucket cannot grow.
        zvGeometryProcessing::HashTable<EdgeKey, Failing> table(3);
        EXPECT_EQ(table.getNumBuckets(), 3);
        EXPECT_EQ(table.insert(EdgeKey(1, 2)), nullptr);
        EXPECT_EQ(table.getNumItems(), 0);
        EXPECT_EQ(table.find(EdgeKey(1, 2)), nullptr);
        // Lifting the limit shows that the refused insert left the table usable.
        Failing::get().setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_NE(table.insert(EdgeKey(1, 2)), nullptr);
    }
    // The inner scope has ended, so the table's destructor must have returned every block by now.
    EXPECT_EQ(Failing::get().getNumBlocksInUse(), 0);
}

TEST(zvGeometryProcessingFunction, ConstFunctionAnswersItsValue)
{
    typedef zvGeometryProcessing::IFunction<zvVector4f, float> Function;
    zvGeometryProcessing::ConstFunction<Function> f(2.5f);
    // Calling through the interface checks that evaluate is overridden; two different points must
    // give the same 2.5.
    const Function& base = f;
    EXPECT_EQ(base.evaluate(zvVector4f(1.0f, -2.0f, 3.0f, 0.0f)), 2.5f);
    EXPECT_EQ(base.evaluate(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f)), 2.5f);
}
