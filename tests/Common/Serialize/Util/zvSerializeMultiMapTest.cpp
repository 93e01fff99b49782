/*
 * Exercises a multimap that chains the values of each key newest first and names them by entry
 * index. A chain is read from getFirstIndex through getNextIndex until a negative index, which
 * valuesOf turns into a vector for comparison. A removal can move another value into the freed
 * place, so an index held across remove may name a different value afterwards; loops go on with
 * the index remove returns. Fixed cases check order, entry reuse and reported misuse, a random run
 * compares with a std::multimap, and the last case refuses heap blocks during inserts.
 */
#include <Common/Serialize/Util/zvSerializeMultiMap.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{
    // Gives an empty vector for a key without values, as the first index is then -1. K is deduced
    // from both arguments, so a call whose key has another type, such as int* for const void*,
    // must name K and V itself.
    template <typename K, typename V> std::vector<V> valuesOf(const zvSerializeMultiMap<K, V>& m, K key)
    {
        std::vector<V> out;
        for (int i = m.getFirstIndex(key); i >= 0; i = m.getNextIndex(i))
        {
            out.push_back(m.getValue(i));
        }
        return out;
    }

    // A value type wider than one int, so that the map is also tried with a struct.
    struct Record
    {
        int m_a;
        float m_b;
        // Exact float comparison holds here: the stored values 0.5, 1.0 and 1.5 have exact binary
        // forms.
        bool operator==(const Record& o) const { return m_a == o.m_a && m_b == o.m_b; }
    };
} // namespace

TEST(zvSerializeMultiMapTest, NewestFirstOverEveryKeyWidth)
{
    int objects[3];
    zvSerializeMultiMap<const void*, int> byPointer;
    zvSerializeMultiMap<zvUint32, Record> byInt;
    zvSerializeMultiMap<zvUint64, int> byUid;
    const zvUint64 uid = (zvUint64(3) << 32) | 17u;
    for (int v = 1; v <= 3; ++v)
    {
        byPointer.insert(&objects[1], v);
        byInt.insert(5u, Record{v, 0.5f * float(v)});
        byUid.insert(uid, v);
    }
    byUid.insert(17u, 99); // same low word, other version
    EXPECT_EQ((std::vector<int>{3, 2, 1}), (valuesOf<const void*, int>(byPointer, &objects[1])));
    EXPECT_EQ((std::vector<Record>{{3, 1.5f}, {2, 1.0f}, {1, 0.5f}}), (valuesOf<zvUint32, Record>(byInt, 5u)));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), (valuesOf<zvUint64, int>(byUid, uid)));
    EXPECT_EQ((std::vector<int>{99}), (valuesOf<zvUint64, int>(byUid, 17u)));
    EXPECT_EQ(-1, byPointer.getFirstIndex(&objects[0]));
}

TEST(zvSerializeMultiMapTest, RemovalKeepsOrderAndReusesEntries)
{
    zvSerializeMultiMap<zvUint32, int> m;
    m.insert(1u, 1);
    m.insert(1u, 2);
    m.insert(1u, 3);
    // Middle value: its successor moves into its entry, iteration goes on there.
    const int middle = m.getNextIndex(m.getFirstIndex(1u));
    EXPECT_EQ(middle, m.remove(1u, middle));
    EXPECT_EQ((std::vector<int>{3, 1}), (valuesOf<zvUint32, int>(m, 1u)));
    EXPECT_EQ(ZV_SUCCESS, m.removeValue(1u, 3));
    EXPECT_EQ(ZV_SUCCESS, m.removeValue(1u, 1));
    EXPECT_EQ(-1, m.getFirstIndex(1u));
    // Entries count freed ones too: all three values are gone, yet the three entries remain for
    // reuse.
    EXPECT_EQ(3, m.getNumEntries());

    // The only value gone, the key stays with first index -1; new values reuse entries.
    m.insert(1u, 4);
    m.insert(2u, 5);
    m.insert(2u, 6);
    EXPECT_EQ(3, m.getNumEntries());
    // Values 4, 5 and 6 took the three freed entries, so this one needs a fourth.
    m.insert(2u, 7);
    EXPECT_EQ(4, m.getNumEntries());

    // Frees the three entries of 5, 6 and 7 at once; the next three inserts fill them and the
    // count stays 4.
    m.removeKey(2u);
    EXPECT_EQ(-1, m.getFirstIndex(2u));
    m.insert(3u, 8);
    m.insert(3u, 9);
    m.insert(3u, 10);
    EXPECT_EQ(4, m.getNumEntries());
    EXPECT_EQ((std::vector<int>{10, 9, 8}), (valuesOf<zvUint32, int>(m, 3u)));
    EXPECT_EQ((std::vector<int>{4}), (valuesOf<zvUint32, int>(m, 1u)));
}

TEST(zvSerializeMultiMapTest, PreconditionsAreReported)
{
    zvSerializeMultiMap<zvUint32, int> m;
    m.insert(1u, 1);
    m.insert(2u, 2);
    zvTest::MessageCapture cap;
    EXPECT_EQ(-1, m.remove(7u, 0));
    EXPECT_TRUE(cap.contains("key is not in map"));
    // The index is in use, but it belongs to key 2's chain, so removal through key 1 is refused.
    EXPECT_EQ(-1, m.remove(1u, m.getFirstIndex(2u)));
    EXPECT_TRUE(cap.contains("value is not accessible from key"));
    EXPECT_EQ(ZV_FAILURE, m.removeValue(1u, 2));
    EXPECT_TRUE(cap.contains("value not in map"));
    m.removeKey(9u);
    EXPECT_TRUE(cap.contains("m_indexMap.isValid(it)"));
    // The refused calls left both chains as they were.
    EXPECT_EQ((std::vector<int>{1}), (valuesOf<zvUint32, int>(m, 1u)));
    EXPECT_EQ((std::vector<int>{2}), (valuesOf<zvUint32, int>(m, 2u)));
}

// Random inserts, removals while iterating and key removals against a
// std::multimap kept newest first. Removing a chain's tail when it is not
// the head's successor moves the head's value into the tail's entry; the
// model mirrors that move.
TEST(zvSerializeMultiMapTest, DifferentialAgainstModel)
{
    // The fixed seed repeats the same sequence in every run, so a reported step can be reproduced.
    std::mt19937 rng(0x5EB1A1u);
    zvSerializeMultiMap<zvUint32, int> m;
    std::multimap<zvUint32, int> model;
    // Keys the map knows, including those whose values were all removed one by one. The model
    // cannot tell this, since it has no trace of an emptied key, and removeKey reports an unknown
    // one.
    std::set<zvUint32> present;
    auto modelValues = [&](zvUint32 key)
    {
        std::vector<int> out;
        for (auto [it, end] = model.equal_range(key); it != end; ++it)
        {
            out.push_back(it->second);
        }
        return out;
    };
    int next = 0;
    for (int step = 0; step < 4000; ++step)
    {
        const zvUint32 key = rng() % 8;
        const int op = int(rng() % 10);
        if (op < 6)
        {
            m.insert(key, next);
            present.insert(key);
            // Hinting at the lower bound puts the new pair before its equals, so equal_range
            // yields the newest first.
            model.emplace_hint(model.lower_bound(key), key, next);
            ++next;
        }
        else if (op < 9)
        {
            // Walk the key, dropping values at random with the index remove returns.
            std::vector<int> kept = modelValues(key);
            std::vector<int> expected;
            int pos = 0;
            int i = m.getFirstIndex(key);
            while (i >= 0)
            {
                if (rng() % 3 == 0)
                {
                    const int head = m.getFirstIndex(key);
                    const bool isTail = m.getNextIndex(i) < 0;
                    // With the chain 9, 7, 4, removing 4 leaves 7, 9: kept becomes {9, 7}, loses
                    // its front and gets 9 at the end. With only 9, 4 the head is the tail's
                    // predecessor and nothing moves.
                    const bool moveHead = isTail && i != head && m.getNextIndex(head) != i;
                    // Read before remove, which may change what the head's entry holds.
                    const int headValue = m.getValue(head);
                    kept.erase(kept.begin() + pos);
                    if (moveHead)
                    {
                        kept.erase(kept.begin());
                        kept.push_back(headValue);
                    }
                    i = m.remove(key, i);
                    if (i < 0)
                    {
                        break;
                    }
                }
                else
                {
                    // Only a kept value advances pos; after a removal the successor already stands
                    // at the same position in kept.
                    ++pos;
                    i = m.getNextIndex(i);
                }
            }
            model.erase(key);
            // Inserted from oldest to newest, because each insertion goes in front of the earlier
            // ones.
            for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            {
                model.emplace_hint(model.lower_bound(key), key, *it);
            }
        }
        else if (present.count(key))
        {
            m.removeKey(key);
            model.erase(key);
            present.erase(key);
        }
        ASSERT_EQ(modelValues(key), (valuesOf<zvUint32, int>(m, key))) << "step " << step;
    }
    // Each step compared only the key it touched; this catches damage done to another key's chain.
    for (zvUint32 key = 0; key < 8; ++key)
    {
        EXPECT_EQ(modelValues(key), (valuesOf<zvUint32, int>(m, key)));
    }
    // Freed entries are reused: the array stays near the most values held at once.
    EXPECT_LT(m.getNumEntries(), next / 4);
}

TEST(zvSerializeMultiMapTest, ARefusedGrowthInsertsNothing)
{
    // Each block a run of inserts takes is refused in turn: the refused insert fails and every value
    // filed before it is still found, newest first.
    for (int refuse = 0; refuse < 12; ++refuse)
    {
        SCOPED_TRACE(refuse);
        zvSerializeMultiMap<zvUint32, int> map;
        std::map<zvUint32, std::vector<int>> expected;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        {
            zvTest::MessageCapture quiet;
            zvTest::ScopedHeap scope(refusing);
            for (int v = 0; v < 200; ++v)
            {
                // 200 values over 37 keys give chains of five or six, so both new keys and longer
                // chains ask for room.
                const zvUint32 key = zvUint32(v % 37);
                if (map.insert(key, v) == ZV_SUCCESS)
                {
                    expected[key].insert(expected[key].begin(), v);
                }
            }
        }
        int filed = 0;
        for (const auto& [key, values] : expected)
        {
            EXPECT_EQ(valuesOf(map, key), values);
            filed += int(values.size());
        }
        // When fewer requests were made than the refused number, nothing was refused and all 200
        // values are in; otherwise exactly one insert is lost.
        EXPECT_EQ(filed, refusing.m_count > refuse ? 199 : 200);
        // A refused insert must not leave an unused entry behind either.
        EXPECT_EQ(map.getNumEntries(), filed);
    }
}
