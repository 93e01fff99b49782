#pragma once

// The degeneracy test the triangle-mesh collections apply to every candidate
// child while enumerating keys, with one process-wide tolerance on squared
// cross-product lengths (twice the area, squared).

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpTriangleDegeneracy
{
public:
    /// 1e-7 at start.
    static zvReal getTolerance();
    /// Written at set-up time only; readers take no lock.
    static void setTolerance(zvReal tolerance);

    /// True when a cross length of the corners falls below tolerance, or the
    /// exact area test finds zero area; never for a negative or NaN tolerance.
    static bool isDegenerate(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvReal tolerance);
    static ZV_FORCE_INLINE bool isDegenerate(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        return isDegenerate(a, b, c, getTolerance());
    }
};
