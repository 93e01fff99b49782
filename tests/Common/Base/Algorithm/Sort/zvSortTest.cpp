#include <Common/Base/Algorithm/Sort/zvSort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(QuickSortUint32, SortsAsUnsignedWithDuplicates)
{
    std::vector<zvUint32> v = {5, 0xFFFFFFFFu, 0, 5, 3, 0x80000000u, 3, 3, 1};
    std::vector<zvUint32> ref = v;
    std::sort(ref.begin(), ref.end());
    zvAlgorithm::sortUint32(v.data(), int(v.size()));
    EXPECT_EQ(v, ref);
    EXPECT_EQ(v.back(), 0xFFFFFFFFu);

    std::mt19937 rng(3);
    for (int n : {1, 2, 3, 17, 1000})
    {
        std::vector<zvUint32> r(n);
        for (zvUint32& x : r)
            x = rng() % 50;
        std::vector<zvUint32> s = r;
        std::sort(s.begin(), s.end());
        zvAlgorithm::sortUint32(r.data(), n);
        EXPECT_EQ(r, s) << n;
    }

    // A sub-range leaves the rest alone.
    std::vector<zvUint32> part = {9, 4, 3, 2, 0};
    zvAlgorithm::quickSortUint32(part.data(), 1, 3);
    EXPECT_EQ(part, (std::vector<zvUint32>{9, 2, 3, 4, 0}));
}

namespace
{
    struct KeyIndex
    {
        zvUint32 m_key;
        int m_index;
    };
} // namespace

TEST(QuickSort, OrdersByTheLessFunctionOnly)
{
    // Records compared by key only; the index rides along.
    std::mt19937 rng(11);
    for (int n : {0, 1, 2, 5, 64, 777})
    {
        std::vector<KeyIndex> v(n);
        for (int i = 0; i < n; i++)
            v[i] = {zvUint32(rng() % 20) * 0x10000001u, i};
        std::vector<KeyIndex> before = v;
        zvAlgorithm::sort(v.data(), n, [](const KeyIndex& a, const KeyIndex& b) { return a.m_key < b.m_key; });
        for (int i = 1; i < n; i++)
            EXPECT_LE(v[i - 1].m_key, v[i].m_key) << n;
        // Same multiset of records: every index appears once with its key.
        std::vector<int> seen(n, 0);
        for (const KeyIndex& r : v)
        {
            ASSERT_GE(r.m_index, 0);
            EXPECT_EQ(before[r.m_index].m_key, r.m_key);
            seen[r.m_index]++;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);
    }

    // A descending order through the predicate, on a sub-range.
    std::vector<float> f = {0.f, 1.f, 3.f, 2.f, 5.f, -1.f};
    zvAlgorithm::quickSort(f.data(), 1, 4, [](float a, float b) { return a > b; });
    EXPECT_EQ(f, (std::vector<float>{0.f, 5.f, 3.f, 2.f, 1.f, -1.f}));
}
