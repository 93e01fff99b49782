#include <Common/Base/Container/BitField/zvBitField.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvBitField, SetsClearsAndFillsAcrossWords)
{
    zvBitField bits(70, 0);
    EXPECT_EQ(bits.getSize(), 70);
    EXPECT_EQ(bits.m_storage.m_words.getSize(), 3);
    for (int i : {0, 31, 32, 63, 64, 69})
    {
        EXPECT_EQ(bits.get(i), 0) << i;
        bits.set(i);
        EXPECT_EQ(bits.get(i), 1) << i;
    }
    EXPECT_EQ(bits.get(33), 0);
    bits.clear(32);
    EXPECT_EQ(bits.get(32), 0);
    EXPECT_EQ(bits.get(31), 1);
    bits.setSizeAndFill(40, 1);
    EXPECT_EQ(bits.getSize(), 40);
    EXPECT_EQ(bits.get(39), 1);
}

TEST(zvBitField, OutOfRangeBitsAreReportedAndNotWritten)
{
    zvBitField bits(10, 0);
    zvTest::MessageCapture cap;
    EXPECT_EQ(bits.get(10), 0);
    EXPECT_EQ(bits.get(-1), 0);
    bits.set(10);
    bits.set(-5);
    EXPECT_EQ(cap.count("m_storage.isBitInRange(index)"), 4);
    EXPECT_EQ(bits.m_storage.m_words[0], 0u);

    zvBitField empty;
    EXPECT_EQ(empty.get(0), 0);
}

TEST(zvBitField, OffsetFieldCoversItsWindowOnly)
{
    zvOffsetBitField bits;
    bits.setSizeAndFill(100, 40, 0);
    EXPECT_EQ(bits.getSize(), 64);
    bits.set(100);
    bits.set(163);
    EXPECT_EQ(bits.get(100), 1);
    EXPECT_EQ(bits.get(163), 1);
    EXPECT_EQ(bits.m_storage.m_words[0], 1u);
    zvTest::MessageCapture cap;
    EXPECT_EQ(bits.get(99), 0);
    bits.set(164);
    EXPECT_EQ(cap.count("m_storage.isBitInRange(index)"), 2);
}
