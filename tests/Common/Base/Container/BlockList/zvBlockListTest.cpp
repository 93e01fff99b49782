/*
 * Verifies that the emptiness check of a block list reports its element and block counters
 * separately, by setting both by hand on a list that holds nothing.
 */
#include <Common/Base/Container/BlockList/zvBlockList.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(BlockList, EmptinessCheckReportsEachCounter)
{
    zvTest::MessageCapture cap;
    zvBlockList list;
    EXPECT_TRUE(list.isEmpty());
    list.checkEmpty();
    EXPECT_TRUE(cap.lines().empty());

    list.m_numTotalElements = 3;
    list.m_numBlocks = 1;
    list.checkEmpty();
    EXPECT_EQ(cap.countId(0x341BBC78), 2);
    EXPECT_TRUE(cap.contains("m_numTotalElements == 0"));
    EXPECT_TRUE(cap.contains("m_numBlocks == 0"));
    // The check only reports; it does not reset the counter.
    EXPECT_EQ(list.m_numTotalElements, 3);
}
