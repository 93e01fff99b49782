/*
 * Checks two random generators: a linear congruential one against hand-computed values and range
 * limits, and a Mersenne Twister against std::mt19937. Both are deterministic, so equal seeds must
 * give equal sequences, and several tests rely on this by running two generators side by side.
 */
#include <Common/Base/Algorithm/PseudoRandom/zvMT19937RandomGenerator.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>

TEST(PseudoRandom, LcgSequenceAndRanges)
{
    zvPseudoRandomGenerator g(0);
    EXPECT_EQ(g.getRand32(), 1013904223u);
    // Each step multiplies the state by 1664525 and adds 1013904223, modulo 2^32. From state 0 the
    // first output is therefore the increment itself.
    EXPECT_EQ(g.getRand32(), 1013904223u * 1664525u + 1013904223u);
    EXPECT_EQ(g.getSeed(), 0u);

    zvPseudoRandomGenerator c(0);
    // 119 is (1013904223 >> 13) % 256, whereas the low byte of that output would be 95.
    EXPECT_EQ(c.getRandChar(256), 119u);

    zvPseudoRandomGenerator top(0);
    // Runs one step backwards so that the next state is 2^32 - 128. As a float that lies halfway
    // between 2^32 - 256 and 2^32 and rounds up, so the upper end 1.0 can be reached.
    top.setCurrentState((4294967168u - 1013904223u) * 4276115653u); // inverse of 1664525 mod 2^32
    EXPECT_EQ(top.nextReal01(), 1.0f);
    EXPECT_EQ(top.getCurrentState(), 4294967168u);

    zvPseudoRandomGenerator r(7);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(r.getRandRange(2.5f, 2.5f), 2.5f);
        // Reversed bounds must still give a value between the two.
        const float v = r.getRandRange(3.0f, -1.0f);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 3.0f);
    }

    zvTest::MessageCapture cap;
    r.getRandChar(0);
    EXPECT_TRUE(cap.hasId(0x777504AA));
}

TEST(PseudoRandom, VectorsPointsAndRotations)
{
    zvPseudoRandomGenerator a(42), b(42);
    const zvVector4f v = a.nextVector11();
    // Passes only if the vector takes four draws in component order, each mapped from 0..1 to
    // -1..1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.getComponent(i), b.nextReal01() * 2.0f - 1.0f);

    const zvVector4f p(1, 2, 3, 4);
    for (int i = 0; i < 10; ++i)
    {
        // With all three corners equal, any weights that sum to one give back p.
        const zvVector4f t = a.nextPointInTriangle(p, p, p);
        EXPECT_TRUE(t.allEqual<4>(p, zvSimdReal(1e-6f)));
    }

    zvQuaternionf q;
    a.nextQuaternion(q);
    EXPECT_TRUE(q.isNormalized(1e-5f));
    zvRotationf r;
    zvTest::MessageCapture cap;
    a.nextRotation(r);
    EXPECT_TRUE(r.isOrthonormal(1e-4f));
    EXPECT_TRUE(cap.lines().empty());
}

TEST(PseudoRandom, MersenneTwisterMatchesReference)
{
    zvMT19937RandomGenerator g;
    g.init(5489);
    EXPECT_EQ(g.getRand32(), 3499211612u);
    std::mt19937 ref(5489);
    ref(); // the first value, drawn above
    // The twister's state holds 624 words, so 2000 draws make it regenerate several times.
    for (int i = 1; i < 2000; ++i)
        ASSERT_EQ(g.getRand32(), ref()) << i;

    // Seeding again without a release must restart the sequence.
    g.init(1);
    std::mt19937 ref1(1);
    EXPECT_EQ(g.getRand32(), ref1());
    g.release();
    EXPECT_FALSE(g.isInitialized());

    zvTest::MessageCapture cap;
    EXPECT_EQ(g.getRand32(), 0u);
    EXPECT_TRUE(cap.hasId(0x01D29BCA));
}
