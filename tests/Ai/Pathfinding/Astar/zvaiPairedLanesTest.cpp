#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiPairedLanes.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
    std::uint32_t bits(zvReal x)
    {
        return std::bit_cast<std::uint32_t>(x);
    }

    /// Both pairs against dot<3> and distanceTo<ZV_ACCURACY_FULL> one at a time, bit for bit.
    void expectSameAsOneAtATime(const zvVector4f& a0, const zvVector4f& b0, const zvVector4f& a1, const zvVector4f& b1,
                                int row)
    {
        zvReal d0;
        zvReal d1;
        zvaiPairedLanes::dot(a0, b0, a1, b1, d0, d1);
        EXPECT_EQ(bits(a0.dot<3>(b0).getReal()), bits(d0)) << "dot, first, row " << row;
        EXPECT_EQ(bits(a1.dot<3>(b1).getReal()), bits(d1)) << "dot, second, row " << row;
        zvReal r0;
        zvReal r1;
        zvaiPairedLanes::distance(a0, b0, a1, b1, r0, r1);
        EXPECT_EQ(bits(a0.distanceTo<ZV_ACCURACY_FULL>(b0).getReal()), bits(r0)) << "distance, first, row " << row;
        EXPECT_EQ(bits(a1.distanceTo<ZV_ACCURACY_FULL>(b1).getReal()), bits(r1)) << "distance, second, row " << row;
    }
} // namespace

TEST(zvaiPairedLanesTest, PairsGiveTheBitsOfOneAtATime)
{
    // Lanes whose sum depends on the order of the additions, signed zeros, values too small or too large
    // for their squares, and w lanes the three-lane forms never read.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const zvVector4f special[] = {zvVector4f(1e8f, 1.0f, -1e8f, 0.0f),       zvVector4f(-1e8f, 1e8f, 1.0f, nan),
                                  zvVector4f(0.0f, -0.0f, 0.0f, 0.0f),       zvVector4f(-0.0f, -0.0f, -0.0f, inf),
                                  zvVector4f(1e-30f, -1e-30f, 1e-40f, 1.0f), zvVector4f(3e19f, 3e19f, 3e19f, -0.0f),
                                  zvVector4f(nan, 1.0f, 2.0f, 3.0f),         zvVector4f(1.0f, inf, -inf, 0.0f),
                                  zvVector4f(0.1f, 0.2f, 0.3f, 0.4f),        zvVector4f(-7.5f, 1e-3f, 12.25f, -1.0f)};
    const int numSpecial = int(sizeof(special) / sizeof(special[0]));
    int row = 0;
    for (int i = 0; i < numSpecial; ++i)
    {
        for (int j = 0; j < numSpecial; ++j)
        {
            expectSameAsOneAtATime(special[i], special[j], special[j], special[(i + j) % numSpecial], row++);
        }
    }
    std::mt19937 rng(0x5A1C);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::uniform_int_distribution<int> exponent(-20, 20);
    const auto randomVector = [&]()
    {
        const float scale = std::ldexp(1.0f, exponent(rng));
        return zvVector4f(coordinate(rng) * scale, coordinate(rng) * scale, coordinate(rng) * scale, coordinate(rng));
    };
    for (int n = 0; n < 2000; ++n)
    {
        const zvVector4f a0 = randomVector();
        const zvVector4f b0 = randomVector();
        const zvVector4f a1 = randomVector();
        // The search pairs a vector with itself (a squared length) and shares operands between the pairs.
        const zvVector4f b1 = (n % 3 == 0) ? a1 : (n % 3 == 1) ? b0 : randomVector();
        expectSameAsOneAtATime(a0, b0, a1, b1, row++);
    }
}
