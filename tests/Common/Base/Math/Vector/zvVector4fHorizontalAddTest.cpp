// The transposed sums setHorizontalAdd3 and setDot3 give, lane by lane, the bits
// of dot<3>: on random values, and on the values where an order would show
// (signed zeros, infinities, NaN, values that flush to zero, sums that cancel).

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <xmmintrin.h>

namespace
{
    zvUint32 bitsOf(zvSimdReal s)
    {
        return std::bit_cast<zvUint32>(s.getReal());
    }

    zvUint32 lane(const zvVector4f& v, int i)
    {
        return std::bit_cast<zvUint32>(v.getComponent(i));
    }

    /// The bits, except that every NaN counts as one: which operand's payload an add passes on is the
    /// compiler's choice (it may swap the operands of a commutative add), in dot<3> as anywhere.
    zvUint32 canonical(zvUint32 bits)
    {
        return (bits & 0x7FFFFFFFu) > 0x7F800000u ? 0x7FC00000u : bits;
    }
} // namespace

TEST(zvVector4fHorizontalAdd3, SameBitsAsDot3)
{
    const float specials[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              1e30f,
                              -1e30f,
                              1e-30f,
                              0x1p-126f,
                              -0x1p-127f,
                              3e38f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::bit_cast<float>(0x7FC00001u),
                              std::bit_cast<float>(0xFFC00002u)};
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, int(std::size(specials)) - 1);
    std::uniform_int_distribution<int> exponent(-70, 70);
    auto value = [&]() { return rng() % 3 == 0 ? specials[pick(rng)] : std::ldexp(u(rng), exponent(rng)); };
    auto vector = [&]() { return zvVector4f(value(), value(), value(), value()); };

    // The test main flushes denormals: the first pass turns that off, the second on. The guard puts
    // the caller's mode back even when an assertion ends the test.
    struct RestoreCsr
    {
        unsigned int m_csr = _mm_getcsr();
        ~RestoreCsr() { _mm_setcsr(m_csr); }
    } restore;
    for (int mode = 0; mode < 2; ++mode)
    {
        _mm_setcsr(mode == 0 ? (restore.m_csr & ~0x8040u) : (restore.m_csr | 0x8040u));
        for (int i = 0; i < 20000; ++i)
        {
            zvVector4f a[4], b[4];
            for (int k = 0; k < 4; ++k)
            {
                a[k] = vector();
                b[k] = i % 4 == 0 ? a[k] : vector();
            }
            zvVector4f four;
            four.setDot3(a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3]);
            zvVector4f p0, p1;
            p0.setMul(a[0], b[0]);
            p1.setMul(a[1], b[1]);
            zvVector4f two;
            two.setHorizontalAdd3(p0, p1);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(canonical(lane(four, k)), canonical(bitsOf(a[k].dot<3>(b[k]))))
                    << "lane " << k << ", case " << i;
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(canonical(lane(two, k)), canonical(bitsOf(a[k].dot<3>(b[k]))))
                    << "lane " << k << ", case " << i;
        }
    }
}
