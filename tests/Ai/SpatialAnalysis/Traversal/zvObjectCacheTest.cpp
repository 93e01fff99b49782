// The object cache's keys, uses, preservation and eviction, with objects
// whose references the test counts.

#include <Ai/SpatialAnalysis/Traversal/zvObjectCache.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvObjectCache<zvUint32> Cache;

    // Carries no data; the tests need just its address and its reference count.
    class Item : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Item)
    };

    // Holds one reference to each item besides the cache's. Since the destructor expects the count
    // to be back at 1, each test also checks that the cache gave up what it held.
    struct Fixture
    {
        Cache* cache;
        std::vector<Item*> items;

        Fixture(zvUint32 budget, int n) : cache(new Cache(budget))
        {
            for (int i = 0; i < n; ++i)
            {
                items.push_back(new Item());
            }
        }
        ~Fixture()
        {
            // The cache must go before the counts are read. Entries still in use are dropped with
            // it, as in the first test, which never releases its keys.
            cache->removeReference();
            for (Item* item : items)
            {
                EXPECT_EQ(1, item->getReferenceCount());
                item->removeReference();
            }
        }
        // Keys in the order the cache stores them, oldest first, which is also the order of
        // eviction.
        std::vector<zvUint32> preservedKeys() const
        {
            std::vector<zvUint32> keys;
            for (const Cache::PreservedEntry& e : cache->m_preservedEntries)
            {
                keys.push_back(e.m_key);
            }
            return keys;
        }
    };
} // namespace

// One int tells three cases apart: an entry in use gives its position counted from 1, a preserved
// one the complement of its index, and an unknown key 0. Key 30 is the second in use and gives 2;
// key 20 is preserved at index 0 and gives ~0, which is -1 and so cannot be mistaken for 0.
TEST(zvObjectCache, KeysAnswerUsePositionPreservedComplementOrZero)
{
    Fixture f(100, 3);
    f.cache->addObject(10, f.items[0], 5, 1);
    f.cache->addObject(20, f.items[1], 5, 0);
    f.cache->addObject(30, f.items[2], 5, 2);
    EXPECT_EQ(1, f.cache->findKey(10));
    EXPECT_EQ(2, f.cache->findKey(30));
    EXPECT_EQ(~0, f.cache->findKey(20));
    EXPECT_EQ(0, f.cache->findKey(40));
    EXPECT_EQ(2, f.cache->findObject(f.items[2]));
    EXPECT_EQ(~0, f.cache->findObject(f.items[1]));
    // One reference is the fixture's and one the cache's.
    EXPECT_EQ(2, f.items[0]->getReferenceCount());
    // Just key 20 counts here, as objects in use do not add to the preserved size.
    EXPECT_EQ(5u, f.cache->m_preservedSize);
    EXPECT_EQ(nullptr, f.cache->getObject(40));
}

TEST(zvObjectCache, UsesMoveObjectsBetweenInUseAndPreserved)
{
    Fixture f(100, 2);
    f.cache->addObject(1, f.items[0], 30, 0);
    f.cache->addObject(2, f.items[1], 20, 0);
    EXPECT_EQ(50u, f.cache->m_preservedSize);
    // Getting a preserved object takes a use of it: it moves to the used entries with a count of
    // 1, and its 30 leave the preserved size, 50 - 30 = 20.
    EXPECT_EQ(f.items[0], f.cache->getObject(1));
    EXPECT_EQ(1, f.cache->findKey(1));
    EXPECT_EQ(1, f.cache->m_usedEntries[0].m_usageCount);
    EXPECT_EQ(20u, f.cache->m_preservedSize);
    EXPECT_EQ(f.items[0], f.cache->getObject(1));
    EXPECT_EQ(2, f.cache->m_usedEntries[0].m_usageCount);
    // Two gets need two releases; after the first, one use is left and the object stays where it
    // is.
    f.cache->releaseKey(1);
    EXPECT_EQ(1, f.cache->findKey(1));
    f.cache->releaseKey(1);
    // Back among the preserved, as the newest.
    EXPECT_EQ(std::vector<zvUint32>({2, 1}), f.preservedKeys());
    EXPECT_EQ(50u, f.cache->m_preservedSize);
    EXPECT_EQ(2, f.items[0]->getReferenceCount());
}

TEST(zvObjectCache, PurgeDropsExactlyTheOldestNeededInOneBlock)
{
    Fixture f(100, 5);
    for (int i = 0; i < 4; ++i)
    {
        f.cache->addObject(zvUint32(i), f.items[i], 25, 0);
    }
    EXPECT_EQ(100u, f.cache->m_preservedSize);
    // Dropping key 0 frees 25, which is less than 40, so key 1 goes too and 50 remain. Whole
    // entries are dropped, so more than asked may be freed.
    f.cache->purge(40);
    EXPECT_EQ(std::vector<zvUint32>({2, 3}), f.preservedKeys());
    EXPECT_EQ(50u, f.cache->m_preservedSize);
    EXPECT_EQ(1, f.items[0]->getReferenceCount());
    EXPECT_EQ(1, f.items[1]->getReferenceCount());
    // Preserving a new object makes room the same way.
    f.cache->addObject(9, f.items[4], 60, 0);
    // 50 preserved plus 60 new is 10 over the budget of 100. Dropping key 2 alone is enough: 25 +
    // 60 = 85.
    EXPECT_EQ(std::vector<zvUint32>({3, 9}), f.preservedKeys());
    EXPECT_EQ(85u, f.cache->m_preservedSize);
    f.cache->purge(0);
    EXPECT_EQ(2, f.cache->m_preservedEntries.getSize());
}

// The budget limits what is preserved, not what is in use: size 11 is accepted with one use under
// a budget of 10, but is dropped when that use ends.
TEST(zvObjectCache, ObjectsLargerThanTheBudgetAreNotPreserved)
{
    Fixture f(10, 2);
    f.cache->addObject(1, f.items[0], 11, 1);
    f.cache->releaseKey(1);
    EXPECT_EQ(0, f.cache->findKey(1));
    EXPECT_EQ(1, f.items[0]->getReferenceCount());
    zvTest::MessageCapture capture;
    f.cache->addObject(2, f.items[1], 11, 0);
    EXPECT_TRUE(capture.contains("Tried to preserve too large an object in the cache."));
    EXPECT_EQ(0, f.cache->findKey(2));
    EXPECT_EQ(1, f.items[1]->getReferenceCount());
}

// Four times 0x3FFFFFFF is 0xFFFFFFFC, just below the budget and without wrapping 32 bits, so
// nothing has to be evicted.
TEST(zvObjectCache, AnUnlimitedBudgetKeepsEveryReleasedObject)
{
    Fixture f(0xFFFFFFFFu, 4);
    for (int i = 0; i < 4; ++i)
    {
        f.cache->addObject(zvUint32(i), f.items[i], 0x3FFFFFFFu, 1);
    }
    for (int i = 0; i < 4; ++i)
    {
        f.cache->releaseKey(zvUint32(i));
    }
    EXPECT_EQ(std::vector<zvUint32>({0, 1, 2, 3}), f.preservedKeys());
    EXPECT_EQ(0xFFFFFFFFu, f.cache->m_maxSize);
}

TEST(zvObjectCache, AddingAPreservedKeyReplacesItsObject)
{
    Fixture f(100, 2);
    f.cache->addObject(1, f.items[0], 30, 0);
    // The first object loses the cache's reference and its 30 leave the preserved size. The new
    // one enters in use, so its 10 are not counted and the size is 0.
    f.cache->addObject(1, f.items[1], 10, 1);
    EXPECT_EQ(1, f.items[0]->getReferenceCount());
    EXPECT_EQ(0u, f.cache->m_preservedSize);
    EXPECT_EQ(f.items[1], f.cache->getObject(1));
    // One release for the use given by addObject, one for the use taken by getObject.
    f.cache->releaseKey(1);
    f.cache->releaseKey(1);
}

TEST(zvObjectCache, MisuseIsReportedAndChangesNothing)
{
    Fixture f(100, 2);
    f.cache->addObject(1, f.items[0], 30, 0);
    {
        zvTest::MessageCapture capture;
        // Key 1 is preserved and has no uses left to give back; it must stay preserved with its
        // size unchanged.
        f.cache->releaseKey(1);
        EXPECT_TRUE(capture.contains("Key was removed too many times."));
        EXPECT_EQ(~0, f.cache->findKey(1));
        EXPECT_EQ(30u, f.cache->m_preservedSize);
        f.cache->releaseKey(7);
        EXPECT_TRUE(capture.contains("Data for key not found in cache."));
        f.cache->addObject(2, f.items[1], 0, 1);
        EXPECT_TRUE(capture.contains("Adding an object of zero size to the cache."));
        f.cache->purge(101);
        EXPECT_TRUE(capture.contains("Cannot purge that much from a cache this size."));
    }
    // The over-large purge goes on after its report and evicts what it can.
    EXPECT_EQ(0, f.cache->findKey(1));
    EXPECT_EQ(0u, f.cache->m_preservedSize);
    f.cache->releaseKey(2);
}
