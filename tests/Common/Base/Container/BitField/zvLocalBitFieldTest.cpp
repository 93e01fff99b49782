/*
 * Tests a bit field whose words are borrowed from the thread's stack allocator for the life of the
 * object. A probe allocated and freed beforehand gives the address the first words should get, and
 * a second probe afterwards shows that everything went back.
 */
#include <Common/Base/Container/BitField/zvLocalBitField.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(LocalBitField, WordsComeFromTheStackAndAreFilled)
{
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    void* probe = stack.fastAllocate(16);
    stack.fastFree(probe, 16);
    zvTest::MessageCapture cap;
    {
        zvLocalBitField none(0);
        // Zero bits take no block, so the next field still starts at the probed address.
        EXPECT_EQ(none.m_storage.m_words.begin(), nullptr);
        zvLocalBitField ones(40, 1);
        EXPECT_EQ(static_cast<void*>(ones.m_storage.m_words.begin()), probe);
        EXPECT_EQ(ones.m_storage.m_words.getSize(), 2);
        // The fill covers whole words, including the 24 bits past bit 39.
        EXPECT_EQ(ones.m_storage.m_words[1], 0xFFFFFFFFu);
        ones.clear(39);
        EXPECT_EQ(ones.get(39), 0);
        EXPECT_EQ(ones.get(38), 1);
        zvLocalBitField zeros(33, 0);
        EXPECT_EQ(zeros.get(32), 0);
        EXPECT_EQ(zeros.get(33), 0); // out of range, reported
        EXPECT_EQ(cap.count("m_storage.isBitInRange(index)"), 1);
    }
    void* after = stack.fastAllocate(16);
    stack.fastFree(after, 16);
    EXPECT_EQ(after, probe);
    EXPECT_TRUE(stack.isCompact());

    zvLocalBitField bad(3, 2);
    EXPECT_TRUE(cap.contains("bitVal >= 0 && bitVal <= 1"));
}
