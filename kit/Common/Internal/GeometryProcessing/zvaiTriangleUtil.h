#pragma once

// Triangle measures shared by the geometry-processing functions and the
// navigation-mesh code.

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvaiTriangleUtil
{
    /// |cross(c - a, b - a)| in all lanes: twice the area; 0 for a degenerate triangle.
    ZV_FORCE_INLINE void doubledArea(zvSimdReal& areaOut, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        zvVector4f ca, ba, n;
        ca.setSub(c, a);
        ba.setSub(b, a);
        n.setCross(ca, ba);
        const zvReal lenSq = n.lengthSquared<3>().getReal();
        areaOut = zvSimdReal(lenSq > 0.0f ? _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(lenSq))) : 0.0f);
    }

    /// cross(b - a, c - a) normalised; the zero vector for a degenerate triangle.
    ZV_FORCE_INLINE void unitNormal(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                    zvVector4f& normalOut)
    {
        zvVector4f ba, ca;
        ba.setSub(b, a);
        ca.setSub(c, a);
        normalOut.setCross(ba, ca);
        const zvReal lenSq = normalOut.lengthSquared<3>().getReal();
        if (lenSq > 0.0f)
        {
            normalOut.mul(zvSimdReal(1.0f / _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(lenSq)))));
        }
        else
        {
            normalOut.setZero();
        }
    }
} // namespace zvaiTriangleUtil
