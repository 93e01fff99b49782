#include <Common/Base/Container/Set/zvSet.h>

#include <gtest/gtest.h>

#include <random>
#include <set>

// Keys that share a home slot (the hash drops the low four bits) and removals
// inside probe chains are where open addressing with backward shifts breaks.
TEST(zvSetTest, RandomInsertsAndRemovalsMatchAnOrderedSet)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        std::mt19937 random(seed);
        zvSetUint32 set;
        std::set<zvUint32> reference;
        for (int i = 0; i < 4000; ++i)
        {
            const zvUint32 key = zvUint32(random() % 300);
            if (random() % 3 == 0)
            {
                EXPECT_EQ(reference.erase(key) == 1, set.remove(key));
            }
            else
            {
                EXPECT_EQ(reference.insert(key).second, set.insert(key));
            }
            ASSERT_EQ(int(reference.size()), set.getSize());
        }
        for (zvUint32 key = 0; key < 300; ++key)
        {
            EXPECT_EQ(reference.count(key) == 1, set.contains(key)) << key;
        }
        int used = 0;
        for (int i = 0; i < set.getCapacity(); ++i)
        {
            used += set.isSlotUsed(i) ? 1 : 0;
        }
        EXPECT_EQ(set.getSize(), used);
        set.clearAndDeallocate();
    }
}

TEST(zvSetTest, TheEmptyKeyIsNeverStoredAndLoadedTablesOfAnySizeProbe)
{
    zvSetUint32 set;
    EXPECT_FALSE(set.insert(0xFFFFFFFFu));
    EXPECT_FALSE(set.contains(0xFFFFFFFFu));
    EXPECT_FALSE(set.remove(7));
    // A stored table of 5 slots, full, whose count says 1.
    set.m_elem.setSize(5);
    for (int i = 0; i < 5; ++i)
    {
        set.m_elem[i] = zvUint32(100 + i);
    }
    set.m_numElems = 1;
    EXPECT_TRUE(set.contains(103));
    EXPECT_TRUE(set.insert(9));
    EXPECT_TRUE(set.contains(9));
    EXPECT_TRUE(set.contains(104));
    set.clearAndDeallocate();
}
