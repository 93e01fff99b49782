/*
 * Checks an array whose first elements live inside the object: when it keeps using that buffer,
 * when it moves to allocated storage, and what the sized and copying constructors leave behind.
 * The tests read the raw capacity word, in which the top bit is set while the inner buffer is in
 * use and the low bits hold the capacity.
 */
#include <Common/Base/Container/Array/zvInplaceArray.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

TEST(InplaceArray, GrowingPastTheBufferMovesToOwnedStorage)
{
    zvInplaceArray<int, 4> a;
    const int* inplace = a.begin();
    EXPECT_EQ(zvUint32(a.getCapacityAndFlags()), 0x80000004u);
    // The buffer begins right behind the members of the base array.
    EXPECT_EQ(zvUlong(inplace) - zvUlong(&a), sizeof(zvArray<int>));

    for (int i = 0; i < 4; ++i)
        a.pushBack(10 + i);
    EXPECT_EQ(a.begin(), inplace);

    zvTest::MessageCapture cap;
    a.pushBack(14);
    EXPECT_NE(a.begin(), inplace);
    EXPECT_EQ(a.getCapacityAndFlags() & zvArrayBase<int>::FLAG_MASK, 0);
    EXPECT_GE(a.getCapacity(), 8);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{10, 11, 12, 13, 14}));
    // The buffer is left behind as it was.
    EXPECT_EQ(inplace[3], 13);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(InplaceArray, SizedConstructionAndCopies)
{
    zvInplaceArray<int, 8> a(3);
    EXPECT_EQ(a.getSize(), 3);

    zvTest::MessageCapture cap;
    zvInplaceArray<int, 8> tooBig(9);
    EXPECT_TRUE(cap.hasId(0x4234325A));
    EXPECT_EQ(tooBig.getSize(), 8);

    zvArray<int> src;
    for (int i = 0; i < 20; ++i)
        src.pushBack(i);
    zvInplaceArray<int, 8> copy(src);
    EXPECT_EQ(copy.getSize(), 20);
    EXPECT_EQ(copy[19], 19);
    // The copy's storage follows its 3 elements, which fit the buffer of 8.
    zvInplaceArray<int, 8> small(a);
    EXPECT_EQ(zvUint32(small.getCapacityAndFlags()), 0x80000008u);
}
