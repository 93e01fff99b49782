/*
 * Checks a block of four boxes held lane by lane: its empty state, writes and reads of single
 * lanes, the merged box, and the report for a bad lane index. Each test calls setEmpty first, so
 * lanes it does not fill hold known bounds. Results are read back through lane and compared with
 * literals.
 */
#include <Geometry/Internal/Types/zvcdFourAabb.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>

namespace
{
    // Reads through a float pointer, so v must be laid out as packed floats and i must stay within
    // 0 to 3.
    float lane(const zvVector4f& v, int i)
    {
        return reinterpret_cast<const float*>(&v)[i];
    }

    // The fourth component is 7 so that leaking it into a result shows where the tests expect 0.
    zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0, 7.0f), zvVector4f(x1, y1, z1, 7.0f));
    }
} // namespace

TEST(zvcdFourAabb, EmptyLanesHoldTheKitSentinels)
{
    zvcdFourAabb f;
    f.setEmpty();
    for (int i = 0; i < 4; ++i)
    {
        // Comparing bits rejects even a neighbouring float. The low and high patterns differ only
        // in the sign bit.
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(f.lx, i)), 0x7F7FFFEEu);
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(f.ly, i)), 0x7F7FFFEEu);
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(f.lz, i)), 0x7F7FFFEEu);
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(f.hx, i)), 0xFF7FFFEEu);
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(f.hy, i)), 0xFF7FFFEEu);
        EXPECT_EQ(std::bit_cast<zvUint32>(lane(f.hz, i)), 0xFF7FFFEEu);
    }
}

TEST(zvcdFourAabb, SetAndGetTouchOnlyTheirLane)
{
    zvcdFourAabb f;
    f.setEmpty();
    for (int i = 0; i < 4; ++i)
    {
        // Gives each lane its own decade: lane 2 holds 21 to 26, so a value in the wrong lane or
        // field cannot match.
        const float o = float(10 * i);
        f.setAabb(i, box(o + 1, o + 2, o + 3, o + 4, o + 5, o + 6));
    }
    for (int i = 0; i < 4; ++i)
    {
        const float o = float(10 * i);
        EXPECT_EQ(lane(f.lx, i), o + 1);
        EXPECT_EQ(lane(f.hx, i), o + 4);
        EXPECT_EQ(lane(f.ly, i), o + 2);
        EXPECT_EQ(lane(f.hy, i), o + 5);
        EXPECT_EQ(lane(f.lz, i), o + 3);
        EXPECT_EQ(lane(f.hz, i), o + 6);
        zvAabb b;
        f.getAabb(i, b);
        EXPECT_EQ(lane(b.m_min, 0), o + 1);
        EXPECT_EQ(lane(b.m_min, 1), o + 2);
        EXPECT_EQ(lane(b.m_min, 2), o + 3);
        EXPECT_EQ(lane(b.m_min, 3), 0.0f);
        EXPECT_EQ(lane(b.m_max, 0), o + 4);
        EXPECT_EQ(lane(b.m_max, 2), o + 6);
        EXPECT_EQ(lane(b.m_max, 3), 0.0f);
    }
}

TEST(zvcdFourAabb, CompoundBoxSkipsEmptyLanes)
{
    zvcdFourAabb f;
    f.setEmpty();
    f.setAabb(1, box(-1, 2, 3, 4, 5, 6));
    f.setAabb(3, box(0, -2, 4, 9, 3, 5));
    zvAabb c;
    f.getCompoundAabb(c);
    // Lanes 0 and 2 are still empty and must not widen the result: minimum x is min(-1, 0) = -1,
    // maximum x is max(4, 9) = 9.
    EXPECT_EQ(lane(c.m_min, 0), -1.0f);
    EXPECT_EQ(lane(c.m_min, 1), -2.0f);
    EXPECT_EQ(lane(c.m_min, 2), 3.0f);
    EXPECT_EQ(lane(c.m_min, 3), 0.0f);
    EXPECT_EQ(lane(c.m_max, 0), 9.0f);
    EXPECT_EQ(lane(c.m_max, 1), 5.0f);
    EXPECT_EQ(lane(c.m_max, 2), 6.0f);
    EXPECT_EQ(lane(c.m_max, 3), 0.0f);

    zvcdFourAabb e;
    e.setEmpty();
    e.getCompoundAabb(c);
    EXPECT_TRUE(c.isEmpty());
}

TEST(zvcdFourAabb, LaneOutsideRangeAsserts)
{
    zvcdFourAabb f;
    f.setEmpty();
    zvTest::MessageCapture cap;
    zvAabb b;
    f.getAabb(4, b);
    EXPECT_TRUE(cap.hasId(0x6D0C31D7));
    EXPECT_TRUE(cap.contains("index out of bounds for component access"));
}
