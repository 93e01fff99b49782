#pragma once

// Stateless tests on single triangles: degeneracy, two barycentric forms,
// the cut with a plane and the corner test. Only x, y and z of the inputs are
// read. Quotients use the refined reciprocal, so results may differ from an
// exact divide in the last bits.

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvcdTriangleUtil
{
    /// isDegenerate with the squared length of (a - b) x (a - c) already known. That of (b - a) x (c - a)
    /// has the same bits: negating both factors changes at most the sign of a zero.
    ZV_FORCE_INLINE int isDegenerateGivenCross(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                               zvReal crossLengthSquared, zvSimdReal tolerance)
    {
        const zvReal tol = tolerance.getReal();
        if (!(tol >= 0.0f))
            return 0;

        zvVector4f ba, bc, kb;
        ba.setSub(b, a);
        bc.setSub(b, c);
        kb.setCross(ba, bc);
        const zvReal kb2 = kb.lengthSquared<3>().getReal();
        if (crossLengthSquared < tol || kb2 < tol)
            return 1;

        // Lagrange's identity |u|^2 |w|^2 - (u.w)^2 = |u x w|^2, the sums in double.
        zvVector4f ab, cb;
        ab.setSub(a, b);
        cb.setSub(c, b);
        // The exact test finds zero only where |u x w|^2 is within about 6 * 2^-24 of |u|^2 |w|^2, and
        // the float kb2 is within about 6 * 2^-24 |u|^2 |w|^2 of |u x w|^2: kb2 at 2^-16 of the product
        // or more answers 0 without it. Only for squared lengths within 2^40 of 1, where a flushed or
        // overflowing step cannot spoil the bounds; NaN fails the comparisons.
        const zvReal uu2 = ab.lengthSquared<3>().getReal();
        const zvReal ww2 = cb.lengthSquared<3>().getReal();
        if (uu2 >= 9.094947e-13f && uu2 <= 1.0995116e12f && ww2 >= 9.094947e-13f && ww2 <= 1.0995116e12f &&
            kb2 >= uu2 * ww2 * 1.5258789e-05f)
            return 0;
        alignas(16) zvReal u[4], w[4];
        ab.store<4, ZV_IO_VECTOR_ALIGNED>(u);
        cb.store<4, ZV_IO_VECTOR_ALIGNED>(w);
        const int order[3] = {1, 0, 2};
        double uu = 0.0, ww = 0.0, uw = 0.0;
        for (int i : order)
        {
            uu += double(u[i] * u[i]);
            ww += double(w[i] * w[i]);
            uw += double(u[i] * w[i]);
        }
        const zvReal p = zvReal(uu * ww);
        const zvReal q = zvReal(uw * uw);
        if (p != p || q != q)
            return 0;
        return p - q == 0.0f ? 1 : 0;
    }

    /// 1 when a squared cross length of the corners falls below tolerance, or the
    /// exact area test finds zero area; 0 for a negative or NaN tolerance. Inline: the mesh
    /// optimiser asks it for every moved triangle of every collapse it weighs.
    ZV_FORCE_INLINE int isDegenerate(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                     zvSimdReal tolerance)
    {
        if (!(tolerance.getReal() >= 0.0f))
            return 0;
        zvVector4f ab, ac, ka;
        ab.setSub(a, b);
        ac.setSub(a, c);
        ka.setCross(ab, ac);
        return isDegenerateGivenCross(a, b, c, ka.lengthSquared<3>().getReal(), tolerance);
    }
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
