#include <Common/Base/Algorithm/Sort/zvSort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

TEST(QuickSort, FamilyOrdersByItsElementType)
{
    zvUint32 three[] = {3, 1, 2};
    zvAlgorithm::quickSortUint32(three, 0, 2);
    EXPECT_EQ(std::vector<zvUint32>(three, three + 3), (std::vector<zvUint32>{1, 2, 3}));

    zvUint32 u[] = {0xFFFFFFFFu, 0, 7};
    zvAlgorithm::sortUint32(u, 3);
    EXPECT_EQ(u[2], 0xFFFFFFFFu);

    zvInt32 s[] = {0, -1, 7, -1};
    zvAlgorithm::quickSortIntsRecursive(s, 0, 3);
    EXPECT_EQ(std::vector<zvInt32>(s, s + 4), (std::vector<zvInt32>{-1, -1, 0, 7}));

    float f[] = {2.5f, -1.f, 0.f};
    zvAlgorithm::quickSortFloat(f, 0, 2);
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{-1.f, 0.f, 2.5f}));

    // Records by their second word as unsigned values; n = 0 and 1 touch nothing.
    struct Pair
    {
        zvUint32 m_a, m_b;
    };
    Pair p[] = {{0, 9}, {1, 0x80000000u}, {2, 3}};
    zvAlgorithm::sortRecords(p, 0, [](const Pair& x, const Pair& y) { return x.m_b < y.m_b; });
    zvAlgorithm::sortRecords(p, 1, [](const Pair& x, const Pair& y) { return x.m_b < y.m_b; });
    EXPECT_EQ(p[0].m_a, 0u);
    zvAlgorithm::sortRecords(p, 3, [](const Pair& x, const Pair& y) { return x.m_b < y.m_b; });
    EXPECT_EQ(p[0].m_a, 2u);
    EXPECT_EQ(p[1].m_a, 0u);
    EXPECT_EQ(p[2].m_a, 1u);

    // The 16- and 12-byte record names leave equal keys where the record sort leaves them.
    struct Key16
    {
        zvUint32 m_key, m_tag, m_pad[2];
    };
    struct Key12
    {
        zvUint32 m_key, m_tag, m_pad;
    };
    std::mt19937 rng(11);
    std::vector<Key16> a16(40), b16;
    std::vector<Key12> a12(40), b12;
    for (int i = 0; i < 40; i++)
    {
        a16[i] = {zvUint32(rng() % 6), zvUint32(i), {0, 0}};
        a12[i] = {zvUint32(rng() % 6), zvUint32(i), 0};
    }
    b16 = a16;
    b12 = a12;
    const auto less = [](const auto& x, const auto& y) { return x.m_key < y.m_key; };
    zvSort::quickSort8(a16.data(), 0, 39, less);
    zvAlgorithm::quickSortRecords(b16.data(), 0, 39, less);
    zvSort::quickSortEdgeRecords(a12.data(), 0, 39, less);
    zvAlgorithm::quickSortRecords(b12.data(), 0, 39, less);
    for (int i = 0; i < 40; i++)
    {
        EXPECT_EQ(a16[i].m_tag, b16[i].m_tag) << i;
        EXPECT_EQ(a12[i].m_tag, b12[i].m_tag) << i;
        EXPECT_TRUE(i == 0 || a16[i - 1].m_key <= a16[i].m_key) << i;
    }
}

namespace
{
    // The middle-pivot scheme's worst case: the pivot of every range is its
    // largest key, so each partition splits off one key on the right. Built
    // by running the sort's exchanges backwards on positions.
    std::vector<zvUint32> middlePivotKiller(int n)
    {
        std::vector<int> pos(n);
        for (int i = 0; i < n; i++)
            pos[i] = i;
        std::vector<zvUint32> keys(n);
        zvUint32 next = zvUint32(n);
        for (int hi = n - 1; hi >= 0; hi--)
        {
            const int mid = hi >> 1;
            keys[pos[mid]] = --next;
            std::swap(pos[mid], pos[hi]);
        }
        return keys;
    }
} // namespace

TEST(QuickSort, AdversarialKeysNeedOnlyLogarithmicStack)
{
    // Every partition of these keys splits one key off the right, so a sort
    // that always recurses into the left part goes n frames deep (a million
    // keys overflow the stack). The comparator records how deep the stack got.
    const int n = 10000;
    std::vector<zvUint32> v = middlePivotKiller(n);
    std::vector<zvUint32> ref = v;
    std::sort(ref.begin(), ref.end());
    char top;
    std::uintptr_t deepest = reinterpret_cast<std::uintptr_t>(&top);
    zvAlgorithm::sort(v.data(), n,
                      [&deepest](zvUint32 a, zvUint32 b)
                      {
                          volatile char here = 0;
                          deepest = std::min(deepest, reinterpret_cast<std::uintptr_t>(&here));
                          return a < b;
                      });
    EXPECT_EQ(v, ref);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(&top) - deepest, 16u * 1024u);
}

TEST(SortedLists, RepeatsAndIntersections)
{
    zvUint32 v[] = {1, 1, 2, 2, 2, 5};
    ASSERT_EQ(zvAlgorithm::removeRepeatsUint32(v, 6), 3);
    EXPECT_EQ(std::vector<zvUint32>(v, v + 3), (std::vector<zvUint32>{1, 2, 5}));
    EXPECT_EQ(zvAlgorithm::removeRepeatsUint32(v, 0), 0);
    EXPECT_EQ(zvAlgorithm::removeRepeatsUint32(v, 1), 1);

    struct Rec
    {
        zvUint32 m_key, m_x, m_y, m_z;
    };
    Rec r[] = {{1, 10, 0, 0}, {1, 11, 0, 0}, {4, 12, 0, 0}};
    ASSERT_EQ(zvAlgorithm::removeRepeatsRecords(r, 3, [](const Rec& a, const Rec& b) { return a.m_key == b.m_key; }),
              2);
    EXPECT_EQ(r[0].m_x, 10u);
    EXPECT_EQ(r[1].m_x, 12u);

    const zvUint32 a[] = {1, 2, 2, 4};
    const zvUint32 b[] = {2, 3, 4, 4};
    zvUint32 out[4];
    ASSERT_EQ(zvAlgorithm::intersectSortedUint32(a, 4, b, 4, out), 2);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 4u);
    EXPECT_EQ(zvAlgorithm::intersectSortedUint32(a, 0, b, 4, out), 0);
}
