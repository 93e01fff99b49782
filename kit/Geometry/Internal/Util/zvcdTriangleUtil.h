#pragma once

// Stateless tests on single triangles: degeneracy, two barycentric forms,
// the cut with a plane and the corner test. Only x, y and z of the inputs are
// read. Quotients use the refined reciprocal, so results may differ from an
// exact divide in the last bits.

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvcdTriangleUtil
{
    /// 1 when a squared cross length of the corners falls below tolerance, or the
    /// exact area test finds zero area; 0 for a negative or NaN tolerance.
    int isDegenerate(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvSimdReal tolerance);
    ZV_FORCE_INLINE int isDegenerate(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        return isDegenerate(a, b, c, zvSimdReal(1e-7f));
    }

    /// Weights of a, b, c in out.x, y, z for the projection of p onto the plane;
    /// a degenerate triangle projects onto its longest edge, three equal corners give 0.
    void barycentricOfPoint(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                            zvVector4f& out);

    /// The least-squares weights of the projection with b as base; exact quotients.
    void projectedBarycentric(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                              zvReal* out);

    /// 0, 1 or 3 segments (point pairs in out[0..5]) where the triangle meets the
    /// plane (normal xyz, offset w). Tolerance lane x applies to a, y to b, z to c.
    int intersectWithPlane(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, const zvVector4f& plane,
                           const zvVector4f& tolerance, zvVector4f* out);

    /// Whether p lies within tolerance of the plane and inside the corner at b
    /// (the lines of ab and bc, widened by tolerance).
    bool isCoplanarInCorner(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, const zvVector4f& p,
                            zvReal tolerance);
} // namespace zvcdTriangleUtil
