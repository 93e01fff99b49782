/*
 * Checks an open-addressed multimap at slot level: where colliding keys land, how runs close up
 * after removals, when the table grows and what a refused growth leaves behind. Iterators are
 * plain slot numbers with the capacity as end value, so tests compare them with integers. Keys
 * made for a chosen home slot depend on the capacity less one as hash mask, so those tests assert
 * the capacity first. One allocator object is shared at file scope, and the test that limits it
 * must lift the limit again.
 */
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    zvTest::FailingAllocator s_failing;

    /// Container allocator over the failing test allocator.
    struct FailingContainerAllocator
    {
        static zvMemoryAllocator& get() { return s_failing; }
    };

    /// The nth pointer-like key (from 0) whose home slot is home.
    zvUint32 keyWithHome(zvUint32 home, int nth, zvUint32 mod)
    {
        // Steps by 0x10 because this hash ignores the low four bits. The && lowers nth just on a
        // matching slot, so nth 1 skips one match and returns the second. A home that the hash
        // cannot yield under mod would never end the loop.
        for (zvUint32 k = 0x10;; k += 0x10)
        {
            if (zvMultiMapOperations<zvUint32>::hash(k, mod) == home && nth-- == 0)
                return k;
        }
    }
} // namespace

TEST(MultiMap, DuplicatesAreKeptAndCounted)
{
    zvMultiMapUint32 m;
    EXPECT_EQ(m.getCapacity(), 16);
    m.insert(0x100, 7);
    m.insert(0x100, 7);
    m.insert(0x100, 8);
    EXPECT_EQ(m.countKeyValue(0x100, 7), 2);
    EXPECT_EQ(m.countKey(0x100), 3);
    EXPECT_EQ(m.getSize(), 3);

    // Takes out one of the two equal pairs, not both; a value that is not filed under the key
    // gives ZV_FAILURE.
    EXPECT_EQ(m.removeKeyValue(0x100, 7), ZV_SUCCESS);
    EXPECT_EQ(m.countKeyValue(0x100, 7), 1);
    EXPECT_EQ(m.countKey(0x100), 2);
    EXPECT_EQ(m.removeKeyValue(0x100, 9), ZV_FAILURE);

    // Looks at the key alone: 0x100 still holds 7 and 8, so 99 is dropped although that pair is
    // new.
    m.insertIfAbsent(0x100, 99);
    EXPECT_EQ(m.countKey(0x100), 2);
    EXPECT_EQ(m.countKeyValue(0x100, 99), 0);
    m.insertIfAbsent(0x200, 99);
    EXPECT_EQ(m.getWithDefault(0x200, 0), 99u);

    zvUint32 v = 0;
    EXPECT_EQ(m.get(0x300, &v), ZV_FAILURE);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(m.getWithDefault(0x300, 5), 5u);
    EXPECT_TRUE(m.isOk());
}

TEST(MultiMap, RemoveAllAmongCollidingKeys)
{
    zvMultiMapUint32 m(20); // 64 slots
    ASSERT_EQ(m.getCapacity(), 64);
    // Must stay the asserted capacity less one, or the keys below get other home slots than the
    // map uses.
    const zvUint32 mod = 63;
    const zvUint32 a = keyWithHome(10, 0, mod);
    const zvUint32 b = keyWithHome(10, 1, mod);
    const zvUint32 c = keyWithHome(11, 0, mod);
    // The a and b entries compete for slot 10 and c for slot 11, so linear probing mixes the
    // twelve entries in one run, from slot 10 to 21.
    for (int i = 0; i < 5; ++i)
    {
        m.insert(a, zvUint32(i));
        m.insert(b, zvUint32(100 + i));
        if (i < 2)
            m.insert(c, 200);
    }
    // Entries of a lie between those of b and c. The counts below show that closing the gaps loses
    // none of the seven others.
    EXPECT_EQ(m.removeAll(a), 5);
    EXPECT_EQ(m.countKey(a), 0);
    EXPECT_EQ(m.countKey(b), 5);
    EXPECT_EQ(m.countKey(c), 2);
    EXPECT_EQ(m.getSize(), 7);
    EXPECT_EQ(m.removeAll(a), 0);
    EXPECT_TRUE(m.isOk());
}

TEST(MultiMap, HashesAndGrowth)
{
    // Integer keys use every bit, pointer keys drop the low four.
    EXPECT_NE(zvMultiMapIntegralOperations::hash(1, 15), zvMultiMapIntegralOperations::hash(2, 15));
    EXPECT_EQ(zvMultiMapOperations<zvUint32>::hash(0x10, 15), zvMultiMapOperations<zvUint32>::hash(0x18, 15));

    zvMultiMapInt m(1);
    EXPECT_EQ(m.getCapacity(), 4);
    m.insert(1, 1);
    m.insert(2, 2);
    // Two entries fill half of the 4 slots, so the third insert doubles the table.
    EXPECT_EQ(m.getCapacity(), 4);
    m.insert(3, 3);
    EXPECT_EQ(m.getCapacity(), 8);
    EXPECT_EQ(m.countKey(1) + m.countKey(2) + m.countKey(3), 3);

    EXPECT_EQ(m.reserve(10), ZV_SUCCESS);
    // Ten entries need more than 20 slots, which rounds up to 32.
    EXPECT_EQ(m.getCapacity(), 32);
    EXPECT_EQ(m.getSize(), 3);
    // The argument is rounded up to 8 slots without the doubling that the constructor applies to
    // an entry count.
    EXPECT_EQ(zvMultiMapInt::getSizeInBytesFor(5), 8 * 2 * 8);
}

TEST(MultiMap, FindNextIndexWrapsToSlotZero)
{
    zvMultiMapUint32 m(5); // 16 slots
    ASSERT_EQ(m.getCapacity(), 16);
    // Slot 15 is the last of 16, so the second and third entry wrap to slots 0 and 1.
    const zvUint32 k = keyWithHome(15, 0, 15);
    m.insert(k, 1);
    m.insert(k, 2);
    m.insert(k, 3);
    zvMultiMapUint32::Iterator it = m.findKey(k);
    EXPECT_EQ(it, 15);
    it = m.findNextIndex(it, k);
    EXPECT_EQ(it, 0);
    it = m.findNextIndex(it, k);
    EXPECT_EQ(it, 1);
    // No further match gives the capacity, the end value.
    EXPECT_EQ(m.findNextIndex(it, k), 16);

    // Removing the run's head moves a wrapped entry back to its home slot.
    m.remove(15);
    EXPECT_EQ(m.getSize(), 2);
    EXPECT_EQ(m.getKey(15), k);
    EXPECT_EQ(m.countKey(k), 2);
    EXPECT_TRUE(m.isOk());
}

TEST(MultiMap, BadInputIsReportedAndIgnored)
{
    zvTest::MessageCapture cap;
    zvMultiMapUint64 m;
    m.insert(~zvUint64(0), 1);
    EXPECT_TRUE(cap.hasId(0x19291575));
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_EQ(m.tryInsert(~zvUint64(0), 1), ZV_FAILURE);

    // Six pairs are not a power of two, so the buffer is refused with a report; the eight pairs
    // below are accepted.
    alignas(16) zvMultiMapUint64::Pair buf[6];
    m.initWithBuffer(buf, int(sizeof(buf)));
    EXPECT_TRUE(cap.hasId(0x6129A7BC));
    EXPECT_EQ(m.getCapacity(), 16); // kept its own table

    alignas(16) zvMultiMapUint64::Pair table[8];
    m.initWithBuffer(table, int(sizeof(table)));
    EXPECT_EQ(m.getCapacity(), 8);
    // The keys run from 0 to 0x40. The fifth insert finds 4 of 8 slots used and moves the entries
    // out of the caller's buffer.
    for (zvUint64 i = 0; i < 5; ++i)
        m.insert(i << 4, i);
    EXPECT_EQ(m.getCapacity(), 16); // grew into an owned table
    EXPECT_EQ(m.countKey(0x40), 1);

    // Drops the earlier reports, so the next check sees what remove itself reports.
    cap.clear();
    m.remove(m.getCapacity()); // the end iterator
    EXPECT_TRUE(cap.hasId(0x5A6D564C));
    EXPECT_EQ(m.getSize(), 5);
}

TEST(MultiMap, HeapObjectsUseTheClassAllocator)
{
    zvMultiMapInt* m = new zvMultiMapInt();
    m->insert(5, 6);
    EXPECT_EQ(m->getWithDefault(5, 0), 6u);
    delete m;
    EXPECT_STREQ(zvMultiMapInt::getTypeIdentifier(),
                 "zvMultiMap<unsigned long,unsigned long,struct zvMultiMapIntegralOperations,struct "
                 "zvContainerHeapAllocator>::getTypeIdentifier");
}

TEST(MultiMap, FailedGrowthInsertsNothing)
{
    // The constructor's table uses up the single allowed allocation, so the first growth is
    // refused.
    s_failing.setAllocationsBeforeFailure(1);
    {
        zvMultiMap<zvUint32, zvUint32, zvMultiMapIntegralOperations, FailingContainerAllocator> m(1);
        ASSERT_EQ(m.getCapacity(), 4);
        EXPECT_EQ(m.tryInsert(1, 1), ZV_SUCCESS);
        EXPECT_EQ(m.tryInsert(2, 2), ZV_SUCCESS);
        EXPECT_EQ(m.tryInsert(3, 3), ZV_FAILURE); // growth to 8 slots refused
        EXPECT_EQ(m.getSize(), 2);
        EXPECT_EQ(m.getCapacity(), 4);

        zvTest::MessageCapture cap;
        // Unlike the tryInsert calls above, a refused insert is checked through its report.
        m.insert(4, 4);
        EXPECT_EQ(m.getSize(), 2);
        EXPECT_TRUE(cap.hasId(0x3D1A62F9));
        EXPECT_EQ(m.reserve(10), ZV_FAILURE);
        EXPECT_EQ(m.countKey(1) + m.countKey(2), 2);
        EXPECT_TRUE(m.isOk());
    }
    // Has to follow the inner scope, since the map gives its table back in its destructor.
    EXPECT_EQ(s_failing.getNumBlocksInUse(), 0);
    s_failing.setAllocationsBeforeFailure(0x7FFFFFFF);
}
