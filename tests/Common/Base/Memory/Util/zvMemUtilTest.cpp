/*
 * Checks overlapping memory copies against the C library. The table-driven test runs the same move
 * on two equal buffers, one through the library, and compares them in full. The second test calls
 * the backward copies directly with arguments they must report, clearing the captured messages
 * between calls.
 */
#include <Common/Base/Memory/Util/zvMemUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // A byte count and two offsets into a 64-byte buffer. Offset plus size must not exceed 64 for
    // either offset.
    struct MoveCase
    {
        int m_size;
        int m_src;
        int m_dst;
    };

    class MemMoveTest : public ::testing::TestWithParam<MoveCase>
    {
    };
}

TEST_P(MemMoveTest, MatchesLibraryMove)
{
    const MoveCase c = GetParam();
    // The alignment makes the offsets alone decide how far source and destination are aligned,
    // which the rows rely on to reach each unit size.
    alignas(16) unsigned char buffer[64];
    alignas(16) unsigned char expected[64];
    // Since 7 is odd, the 64 values are all different modulo 256, so a byte that lands in the
    // wrong place cannot go unnoticed.
    for (int i = 0; i < 64; ++i)
        buffer[i] = expected[i] = (unsigned char)(i * 7 + 1);
    std::memmove(expected + c.m_dst, expected + c.m_src, size_t(c.m_size));
    zvTest::MessageCapture cap;
    zvMemUtil::memMove(buffer + c.m_dst, buffer + c.m_src, c.m_size);
    // Comparing the whole buffer also catches writes outside the destination range.
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof(buffer)), 0);
    EXPECT_TRUE(cap.lines().empty());
}

// In the upward rows the size and both offsets are multiples of the unit named: 12, 4 and 8 share
// 4, while 40, 3 and 20 share only 1.
INSTANTIATE_TEST_SUITE_P(MemUtil, MemMoveTest,
                         ::testing::Values(MoveCase{10, 0, 1},   // bytes upwards
                                           MoveCase{16, 8, 16},  // 8-byte units upwards
                                           MoveCase{12, 4, 8},   // 4-byte units upwards
                                           MoveCase{6, 2, 4},    // 2-byte units upwards
                                           MoveCase{40, 3, 20},  // bytes, far overlap
                                           MoveCase{16, 16, 8},  // downwards: library move
                                           MoveCase{16, 5, 5},   // same place
                                           MoveCase{0, 0, 3}));

TEST(MemUtil, BackwardCopyChecks)
{
    alignas(16) unsigned char buffer[32];
    for (int i = 0; i < 32; ++i)
        buffer[i] = (unsigned char)i;
    zvTest::MessageCapture cap;

    // Misaligned for 4-byte units: reported, still copied correctly.
    zvMemUtil::memCpyBackwardN<4>(buffer + 3, buffer + 1, 8);
    EXPECT_TRUE(cap.hasId(0x70FFEB38));
    // Source bytes 1 to 8 must arrive at positions 3 to 10 despite the six bytes of overlap.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer[3 + i], 1 + i);

    // A backward copy to below an overlapping source would smear it.
    cap.clear();
    zvMemUtil::memCpyBackward(buffer, buffer + 4, 8);
    // Copying from the top would write position 7 first, although position 7 is also the source
    // for position 3 and has not been read yet.
    EXPECT_TRUE(cap.hasId(0x4543E434));

    cap.clear();
    // Identical source and destination must be reported here, whereas the general move above
    // accepts that case silently.
    zvMemUtil::memCpyBackwardN<8>(buffer, buffer, 8);
    EXPECT_TRUE(cap.hasId(0x341EC349));
}
