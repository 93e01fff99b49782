#pragma once

// The early miss of the casts around an axis (the cylinder's and the capsule's): a ray line that passes
// the infinite axis line farther than the radius misses both shapes.

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <limits>

namespace zvpRayLineAxisLine
{
    /// True when the line from + s*d stays farther than sqrt(r2) from the line through a along e by a clear
    /// margin: (pa.n)^2 > r2 |n|^2 with n = d x e, plain products only. The margin (2^-14 of the scale
    /// S |d|^2 |e|^2, S = |pa|^2 + |from|^2 + |a|^2 + r2) is far above the rounding error of this test and of
    /// the exact casts (below about 2^-18 of it; S takes in the positions, which the exact casts round at
    /// their own magnitude), so the exact cast misses too. A cull needs the lines' angle sin^2 above 2^-14,
    /// which bounds how far a cast's rounded closest points lie from the start. NaN and parallel or
    /// degenerate lines never cull (the comparison is false or |n|^2 below the smallest normal float). Nor
    /// do sizes outside S in [2^-30, 2^60], |d|^2 and |e|^2 in [2^-30, 2^40]: within them no product of the
    /// exact casts overflows (a scale that does never culls), and a value flushed to zero loses far less
    /// than the margin. (With S flushed away, a long ray beside a thin axis near the origin was culled while
    /// the exact cast, whose squares flush too, hits.)
    ZV_FORCE_INLINE bool rayLineMissesAxisLine(const zvVector4f& from, const zvVector4f& d, const zvVector4f& a,
                                               const zvVector4f& e, zvSimdReal e2, zvSimdReal r2)
    {
        zvVector4f n, pa;
        n.setCross(d, e);
        pa.setSub(a, from);
        zvVector4f positions, sn, nn, dd;
        positions.setMul(pa, pa);
        positions.addMul(from, from);
        positions.addMul(a, a);
        sn.setMul(pa, n);
        nn.setMul(n, n);
        dd.setMul(d, d);
        zvVector4f sums;
        sums.setHorizontalAdd3(positions, sn, nn, dd);
        const zvSimdReal size = sums.broadcast<0>() + r2;
        const zvSimdReal s = sums.broadcast<1>();
        const zvSimdReal n2 = sums.broadcast<2>();
        const zvSimdReal d2 = sums.broadcast<3>();
        const zvSimdReal excess = s * s - r2 * n2;
        zvVector4f sizes, lowest, highest;
        sizes.set(size, d2, e2, n2);
        lowest.set(0x1p-30f, 0x1p-30f, 0x1p-30f, std::numeric_limits<zvReal>::min());
        highest.set(0x1p60f, 0x1p40f, 0x1p40f, std::numeric_limits<zvReal>::max());
        zvVector4fComparison culls;
        culls.setAnd(sizes.greaterEqual(lowest), sizes.lessEqual(highest));
        culls.setAnd(culls, excess > size * d2 * e2 * zvSimdReal(0x1p-14f));
        return culls.allAreSet();
    }
} // namespace zvpRayLineAxisLine
