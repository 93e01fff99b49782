/*
 * Sorts records with 16-, 32- and 64-bit keys and compares them with std::stable_sort, then checks
 * that counts not divisible by four are refused. Each record's value is its original index, which
 * makes the order among equal keys visible.
 */
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
    // Comparing values as well as keys is what tests stability: with equal keys, a swapped pair
    // differs only in m_value.
    template <typename REC> void expectStableSorted(const std::vector<REC>& in, const std::vector<REC>& out)
    {
        std::vector<REC> ref = in;
        std::stable_sort(ref.begin(), ref.end(), [](const REC& a, const REC& b) { return a.m_key < b.m_key; });
        ASSERT_EQ(ref.size(), out.size());
        for (size_t i = 0; i < ref.size(); ++i)
        {
            ASSERT_EQ(ref[i].m_key, out[i].m_key) << i;
            ASSERT_EQ(ref[i].m_value, out[i].m_value) << i;
        }
    }
} // namespace

TEST(RadixSort, AllWidthsSortStably)
{
    std::mt19937 rng(1234);
    const int n = 1000;
    std::vector<zvRadixSort::SortData16> d16(n), b16(n);
    std::vector<zvRadixSort::SortData32> d32(n), b32(n);
    std::vector<zvRadixSort::SortData64> d64(n), b64(n);
    for (int i = 0; i < n; ++i)
    {
        // Few distinct keys per byte so equal keys are common; all bytes used.
        const zvUint64 k = (zvUint64(rng() % 7) << 56) | (zvUint64(rng() % 5) << 24) | (rng() % 3) | ((rng() % 2) << 9);
        // Narrowing keeps the low bits, leaving at most 3 * 2 = 6 distinct 16-bit keys, 30 of 32
        // bits and 210 of 64 bits. A thousand records must repeat keys at every width.
        d16[i] = {zvUint16(k), zvUint16(i)};
        d32[i] = {zvUint32(k), zvUint32(i)};
        d64[i] = {k, zvUint64(i)};
    }
    // The sorts work in place, so the input is copied first to serve as reference.
    auto in16 = d16;
    auto in32 = d32;
    auto in64 = d64;
    zvRadixSort::sort16(d16.data(), n, b16.data());
    zvRadixSort::sort32(d32.data(), n, b32.data());
    zvRadixSort::sort64(d64.data(), n, b64.data());
    expectStableSorted(in16, d16);
    expectStableSorted(in32, d32);
    expectStableSorted(in64, d64);
}

TEST(RadixSort, CountNotMultipleOf4IsRefused)
{
    zvRadixSort::SortData32 d[8] = {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}, {9, 9}, {9, 9}};
    zvRadixSort::SortData32 buf[8];
    zvTest::MessageCapture cap;
    // Six of the eight records are passed. Had the sort run, key 0 would come first instead of 5.
    zvRadixSort::sort32(d, 6, buf);
    EXPECT_TRUE(cap.hasId(0xF0E591DE));
    EXPECT_EQ(d[0].m_key, 5u); // untouched

    zvRadixSort::SortData16 e[2] = {{2, 0}, {1, 1}};
    zvRadixSort::SortData16 ebuf[2];
    zvRadixSort::sort16(e, 2, ebuf);
    // The 16-bit sort reports its own id, so the earlier message in the same capture cannot
    // satisfy this check.
    EXPECT_TRUE(cap.hasId(0xF0E591DF));
    EXPECT_EQ(e[0].m_key, 2u);
}
