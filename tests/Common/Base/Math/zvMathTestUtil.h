/*
 * Converts between a real and its bit pattern, and checks vector lanes against expected values
 * within a tolerance; the three-lane checks go through the four-lane one.
 */
#pragma once

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <gtest/gtest.h>

#include <bit>

namespace zvMathTest
{
    inline zvUint32 bitsOf(zvReal f) { return std::bit_cast<zvUint32>(f); }
    inline zvReal fromBits(zvUint32 b) { return std::bit_cast<zvReal>(b); }

    inline ::testing::AssertionResult near4(const zvVector4f& v, zvReal x, zvReal y, zvReal z, zvReal w, zvReal tol, int n = 4)
    {
        const zvReal e[4] = {x, y, z, w};
        for (int i = 0; i < n; i++)
        {
            const zvReal a = v.getComponent(i);
            /* Written as a negated <= because a NaN difference makes the comparison false: NaN
               then fails the check instead of slipping through. */
            if (!(std::abs(a - e[i]) <= tol))
                return ::testing::AssertionFailure() << "lane " << i << ": " << a << " expected " << e[i] << " (tol " << tol << ")";
        }
        return ::testing::AssertionSuccess();
    }

    inline ::testing::AssertionResult near3(const zvVector4f& v, zvReal x, zvReal y, zvReal z, zvReal tol)
    {
        /* The 0.0f for w is a filler: with n = 3 the loop ends before lane 3. */
        return near4(v, x, y, z, 0.0f, tol, 3);
    }

    inline ::testing::AssertionResult near3(const zvVector4f& v, const zvVector4f& e, zvReal tol)
    {
        return near4(v, e.getComponent<0>(), e.getComponent<1>(), e.getComponent<2>(), 0.0f, tol, 3);
    }
}
