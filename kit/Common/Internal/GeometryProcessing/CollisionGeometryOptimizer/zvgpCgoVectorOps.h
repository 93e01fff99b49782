#pragma once

// Small vector steps the optimiser, the plane-set finders and the point-set utilities share.

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <cmath>

namespace zvgpCgoVectorOps
{
    ZV_FORCE_INLINE float dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    /// a x b with w 0.
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        r.zeroComponent3();
        return r;
    }

    /// n (w 0) over its length, of square len2 = dot3(n, n); zero when len2 is 0 or less.
    ZV_FORCE_INLINE zvVector4f normalized3(zvVector4f n, float len2)
    {
        if (len2 > 0.0f)
        {
            n.mul(zvSimdReal(1.0f / std::sqrt(len2)));
        }
        else
        {
            n.setZero();
        }
        return n;
    }

    /// v's xyz over its length with w 0; zero when the squared length is 0 or less.
    ZV_FORCE_INLINE zvVector4f normalized3(const zvVector4f& v)
    {
        zvVector4f n = v;
        n.zeroComponent3();
        return normalized3(n, dot3(n, n));
    }
} // namespace zvgpCgoVectorOps
