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
