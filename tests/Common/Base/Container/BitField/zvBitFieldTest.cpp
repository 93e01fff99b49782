/*
 * Exercises a bit field stored in 32-bit words, and a variant whose indices start at an offset.
 * The tests set and clear bits on both sides of word borders, resize with a fill value, and index
 * outside the range. Several look at the words directly, since unused bits in the last word decide
 * what a later growth reads.
 */
#include <Common/Base/Container/BitField/zvBitField.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvBitField, SetsClearsAndFillsAcrossWords)
{
    zvBitField bits(70, 0);
    EXPECT_EQ(bits.getSize(), 70);
    // 70 bits round up to three words: 2 * 32 = 64 is too few.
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
    // Shrinking keeps the bits below the new size.
    bits.setSizeAndFill(40, 1);
    EXPECT_EQ(bits.getSize(), 40);
    EXPECT_EQ(bits.get(31), 1);
    EXPECT_EQ(bits.get(32), 0);
    // The fill value 1 has no effect here, because shrinking adds no bits.
    EXPECT_EQ(bits.get(39), 0);
}

TEST(zvBitField, ResizeFillsOnlyTheNewBits)
{
    zvBitField bits;
    bits.setSizeAndFill(40, 1);
    EXPECT_EQ(bits.m_storage.m_words.getSize(), 2);
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(bits.get(i), 1) << i;

    // The spare bits 40..63 of the old last word become new bits and read 0.
    bits.setSizeAndFill(70, 0);
    EXPECT_EQ(bits.m_storage.m_words.getSize(), 3);
    for (int i = 0; i < 70; i++)
        ASSERT_EQ(bits.get(i), i < 40 ? 1 : 0) << i;

    bits.setSizeAndFill(10, 1);
    EXPECT_EQ(bits.getSize(), 10);
    EXPECT_EQ(bits.m_storage.m_words.getSize(), 1);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(bits.get(i), 1) << i;

    // Growing again from a size inside a word: old bits stay, new bits read the fill.
    bits.clear(3);
    // Bits 10 to 31 share the first word with old bits, so the fill must be masked there; bit 32
    // opens a second word.
    bits.setSizeAndFill(33, 0);
    for (int i = 0; i < 33; i++)
        ASSERT_EQ(bits.get(i), (i < 10 && i != 3) ? 1 : 0) << i;

    zvTest::MessageCapture cap;
    bits.setSizeAndFill(34, 2);
    EXPECT_TRUE(cap.contains("fillValue >= 0 && fillValue <= 1"));
}

TEST(zvBitField, OutOfRangeBitsAreReportedAndNotWritten)
{
    zvBitField bits(10, 0);
    zvTest::MessageCapture cap;
    EXPECT_EQ(bits.get(10), 0);
    EXPECT_EQ(bits.get(-1), 0);
    bits.set(10);
    bits.set(-5);
    // Two reads and two writes, each reported once; a refused read yields 0.
    EXPECT_EQ(cap.count("m_storage.isBitInRange(index)"), 4);
    EXPECT_EQ(bits.m_storage.m_words[0], 0u);

    zvBitField empty;
    EXPECT_EQ(empty.get(0), 0);
}

TEST(zvBitField, OffsetFieldCoversItsWindowOnly)
{
    zvOffsetBitField bits;
    // The window starts at 100 and its 40 bits are rounded up to two whole words, so valid indices
    // run from 100 to 163.
    bits.setSizeAndFill(100, 40, 0);
    EXPECT_EQ(bits.getSize(), 64);
    bits.set(100);
    bits.set(163);
    EXPECT_EQ(bits.get(100), 1);
    EXPECT_EQ(bits.get(163), 1);
    // Bit 100 is stored as bit 0 of the first word, while bit 163 is the top bit of the second.
    EXPECT_EQ(bits.m_storage.m_words[0], 1u);
    zvTest::MessageCapture cap;
    EXPECT_EQ(bits.get(99), 0);
    bits.set(164);
    EXPECT_EQ(cap.count("m_storage.isBitInRange(index)"), 2);
}
