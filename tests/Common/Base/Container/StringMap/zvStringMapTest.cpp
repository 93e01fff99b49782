/*
 * Checks a hash map with C-string keys that stores the caller's key pointer, not a copy, so key
 * texts have to outlive their entries. The table starts at 16 slots and is kept at most half full,
 * which leaves empty slots for probes to stop at. The tests follow from this: growth at the ninth
 * key, refusal of new keys when memory runs out, removals that keep other keys reachable, and
 * copies of the underlying table.
 */
#include <Common/Base/Container/StringMap/zvStringMap.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(zvStringMapTest, HashOfKeys)
{
    EXPECT_EQ(97, zvStringMapOperations::hash("a"));
    // The hash multiplies by 31 and adds the next character: 97 * 31 + 98 = 3105.
    EXPECT_EQ(3105, zvStringMapOperations::hash("ab"));
    EXPECT_EQ(0, zvStringMapOperations::hash(""));
    // 0x80 enters as -128.
    EXPECT_EQ(zvInt32((zvUint32(97) * 31u - 128u) & 0x7FFFFFFFu), zvStringMapOperations::hash("a\x80"));
    // Long keys wrap and are masked, so a stored hash is never the empty marker.
    EXPECT_GE(zvStringMapOperations::hash("a fairly long key that overflows"), 0);
}

TEST(zvStringMapTest, NinthInsertGrowsBeforeProbing)
{
    zvStringMap<int> map;
    EXPECT_EQ(16, map.getCapacity());
    std::vector<std::string> keys;
    for (int i = 0; i < 9; ++i)
    {
        keys.push_back("key" + std::to_string(i));
    }
    for (int i = 0; i < 8; ++i)
    {
        map.insert(keys[i].c_str(), i);
    }
    EXPECT_EQ(16, map.getCapacity());
    // Eight entries are half of 16 slots, so a further new key doubles the table before it is
    // placed.
    map.insert(keys[8].c_str(), 8);
    EXPECT_EQ(32, map.getCapacity());
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(i, map.getWithDefault(keys[i].c_str(), -1));
    }
    EXPECT_TRUE(map.isOk());
}

TEST(zvStringMapTest, ARefusedGrowthTakesNoNewKeyAndLeavesTheMapWhole)
{
    // At its load limit with the heap refusing the bigger table, the map takes no new key: every
    // probe still meets an empty slot, so looking up an absent key ends, and what was filed stays.
    zvStringMap<int> map;
    // The map keeps pointers into these strings, so the vector must be complete before the first
    // insert; a later reallocation could move the texts.
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i)
    {
        keys.push_back("key" + std::to_string(i));
    }
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(ZV_SUCCESS, map.insert(keys[i].c_str(), i));
    }
    zvTest::FailingAllocator refusing(0);
    {
        // Limits the refusing heap to this block, so the insert after it can allocate again.
        zvTest::ScopedHeap scope(refusing);
        for (int i = 8; i < 40; ++i)
        {
            // Three ways to add a key report the refusal differently: a failure code, an iterator
            // that is not valid, and the caller's default handed back without being stored.
            EXPECT_EQ(ZV_FAILURE, map.insert(keys[i].c_str(), i));
            EXPECT_FALSE(map.isValid(map.findOrInsertKey(keys[i].c_str(), i)));
            EXPECT_EQ(-1, map.getOrInsert(keys[i].c_str(), -1));
        }
        EXPECT_EQ(ZV_SUCCESS, map.insert(keys[3].c_str(), 33)) << "a filed key is replaced without growing";
    }
    EXPECT_EQ(16, map.getCapacity());
    EXPECT_EQ(8, map.getSize());
    for (int i = 0; i < 40; ++i)
    {
        // Keys 0 to 7 keep their index as value, except key 3, which was replaced by 33; the
        // refused ones give the default.
        EXPECT_EQ(i < 8 ? (i == 3 ? 33 : i) : -1, map.getWithDefault(keys[i].c_str(), -1));
    }
    EXPECT_TRUE(map.isOk());
    EXPECT_EQ(ZV_SUCCESS, map.insert(keys[8].c_str(), 8)) << "with memory again it grows";
    EXPECT_EQ(32, map.getCapacity());
}

TEST(zvStringMapTest, EqualKeyElsewhereReplacesKeyAndValue)
{
    zvStringMap<const char*> map;
    std::string first = "name";
    std::string second = "name";
    map.insert(first.c_str(), "one");
    map.insert(second.c_str(), "two");
    EXPECT_EQ(1, map.getSize());
    const auto it = map.findKey("name");
    ASSERT_TRUE(map.isValid(it));
    // The map now points at the later of two equal texts, so from here on it is second that must
    // stay alive, not first.
    EXPECT_EQ(second.c_str(), map.getKey(it));
    EXPECT_STREQ("two", map.getValue(it));

    EXPECT_EQ(7, zvStringMap<int>().getOrInsert("x", 7));
    zvStringMap<int> m2;
    // The empty text is an ordinary key. The repeated call returns the stored 5 and ignores the 9.
    EXPECT_EQ(5, m2.getOrInsert("", 5));
    EXPECT_EQ(5, m2.getOrInsert("", 9));
    int v = 0;
    EXPECT_EQ(ZV_SUCCESS, m2.get("", &v));
    EXPECT_EQ(5, v);
    EXPECT_EQ(ZV_FAILURE, m2.get("missing", &v));
}

TEST(zvStringMapTest, RemovalKeepsProbeRunsFindable)
{
    // Many keys in a small table make long probe runs.
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i)
    {
        keys.push_back("k" + std::to_string(i * 7));
    }
    zvStringMap<int> map;
    for (int i = 0; i < 200; ++i)
    {
        map.insert(keys[i].c_str(), i);
    }
    // Takes out 67 of the 200 keys, which leaves 133 that must still be found wherever the gaps
    // fell.
    for (int i = 0; i < 200; i += 3)
    {
        EXPECT_EQ(ZV_SUCCESS, map.removeKey(keys[i].c_str()));
    }
    EXPECT_EQ(ZV_FAILURE, map.removeKey(keys[0].c_str()));
    EXPECT_TRUE(map.isOk());
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(i % 3 == 0 ? -1 : i, map.getWithDefault(keys[i].c_str(), -1)) << keys[i];
    }
    int seen = 0;
    // Iteration passes over empty slots, so the steps counted must equal the size.
    for (auto it = map.getIterator(); map.isValid(it); it = map.getNext(it))
    {
        ++seen;
    }
    EXPECT_EQ(map.getSize(), seen);

    zvStringMap<int> one;
    one.insert("only", 1);
    one.removeKey("only");
    EXPECT_EQ(0, one.getSize());
    EXPECT_EQ(16, one.getCapacity());
    EXPECT_FALSE(one.hasKey("only"));
}

TEST(zvStringMapTest, ReserveMergeClearAndCopy)
{
    zvStringMap<int> map;
    map.reserve(5);
    EXPECT_EQ(16, map.getCapacity());
    // Twenty entries need more than 40 slots, so the table goes to 64, whereas five fit in the
    // initial 16.
    map.reserve(20);
    EXPECT_EQ(64, map.getCapacity());

    map.insert("a", 1);
    zvStringMap<int> other;
    other.insert("b", 2);
    other.insert("a", 3);
    // On a shared key the merged-in value wins: "a" changes from 1 to 3 and the size becomes 2,
    // not 3.
    map.merge(other);
    EXPECT_EQ(2, map.getSize());
    EXPECT_EQ(3, map.getWithDefault("a", 0));

    zvCachedHashMap<zvStringMapOperations> copy;
    copy = map.getMap();
    // The copy takes over the capacity as well as the entries.
    EXPECT_EQ(64, copy.getCapacity());
    EXPECT_TRUE(copy.hasKey("b"));

    // Clearing drops the entries but keeps the 64 slots for reuse.
    map.clear();
    EXPECT_EQ(0, map.getSize());
    EXPECT_EQ(64, map.getCapacity());
    EXPECT_FALSE(map.hasKey("a"));

    auto* heapMap = new zvCachedHashMap<zvStringMapOperations>();
    heapMap->insert("x", 1);
    delete heapMap;
}

TEST(zvStringMapTest, BadIteratorsAreReported)
{
    zvTest::MessageCapture cap;
    zvStringMap<int> map;
    // A fresh map has 16 slots, so 99 is out of range: it is reported and the key comes back null.
    EXPECT_EQ(ZV_NULL, map.getKey(99));
    EXPECT_TRUE(cap.hasId(0x7F305156));
}
