/*
 * Fits bounding spheres and oriented boxes to point sets, and turns point or plane sets into
 * convex geometry. fitOrientedBox takes the convex hull, lets matchExactBox try to recognise a
 * true box, and otherwise compares a box on the coordinate axes with one on the principal axes of
 * the hull's surface, both optionally refined by descent on volume. The sphere comes from a
 * recursive search over support sets of up to four points, run on points scaled into a unit box so
 * that its fixed tolerances suit input of different sizes. Boxes are ranked by the product of
 * their half extents, an eighth of the true volume.
 */
#include <Common/Internal/GeometryProcessing/ConvexHull/zvGeometryUtility.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoVectorOps.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <cmath>
#include <cstring>

namespace
{
    using zvgpCgoVectorOps::cross;
    using zvgpCgoVectorOps::dot3;
    using zvgpCgoVectorOps::normalized3;
    using zvgpCgoVectorOps::sub;

    /// The radius slack of the bounding sphere, relative to the unit box the points are mapped into.
    const zvReal SPHERE_EPSILON = 0.00001f;

    ZV_FORCE_INLINE zvVector4f scaled(const zvVector4f& a, zvReal s)
    {
        zvVector4f r;
        r.setMul(a, zvSimdReal(s));
        return r;
    }

    /// 1 / sqrt(s) from the estimate and one Newton step.
    ZV_FORCE_INLINE zvReal reciprocalSqrt(zvReal s)
    {
        // s must be above zero: the estimate for 0 is infinite and the step would then multiply
        // infinity by 0. makeEigenvectors checks this before it calls.
        const zvReal r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
        return r * 0.5f * (3.0f - r * s * r);
    }

    // Refines the hardware estimate r with one Newton step, which roughly squares the relative
    // error: for x = 4 and r = 0.24 it gives 0.24 * (2 - 0.96) = 0.2496. x must not be 0, as the
    // infinite estimate would turn into NaN.
    ZV_FORCE_INLINE zvReal reciprocal(zvReal x)
    {
        const zvReal r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        return r * (2.0f - x * r);
    }

    // Maps negative input to 0, which covers the squared radius of -1 that marks an empty sphere
    // as well as small negative rounding results.
    ZV_FORCE_INLINE zvReal sqrtOrZero(zvReal s)
    {
        return s > 0.0f ? std::sqrt(s) : 0.0f;
    }

    /// x, y, z of vertex i; strides need not be multiples of 4.
    ZV_FORCE_INLINE zvVector4f readVertex(const zvReal* base, int striding, int i)
    {
        float xyz[3];
        // Copied as bytes because an odd stride can leave the vertex at an address that is not
        // aligned for a float.
        std::memcpy(xyz, reinterpret_cast<const char*>(base) + size_t(i) * size_t(striding), sizeof(xyz));
        return zvVector4f(xyz[0], xyz[1], xyz[2], 0.0f);
    }

    // Reports an odd stride and lets the caller carry on; the id tells the callers' warnings
    // apart.
    void checkStriding(int striding, zvUint32 id)
    {
        if (striding % 4 != 0)
        {
            ZV_WARN(id, "stridedVertsIn.m_striding is not a multiple of zvSizeOf(zvReal).");
        }
    }

    /// A frame from its first two vectors: A, B made orthogonal to A, and A x B, all normalised.
    void orthonormalFrame(const zvVector4f& a, const zvVector4f& b, zvVector4f frameOut[3])
    {
        // a must not be zero and b must not be parallel to a, or there is no direction left to
        // normalise for the second and third axes. Neither input needs unit length, which lets the
        // descent code pass in vectors it has nudged.
        const zvVector4f a0 = normalized3(a);
        frameOut[0] = a0;
        frameOut[1] = normalized3(sub(b, scaled(a0, dot3(b, a0))));
        // The raw a and b will do here: the part of b along a, removed for the second axis, adds
        // nothing to the cross product.
        frameOut[2] = normalized3(cross(a, b));
    }

    // Minimum bounding sphere.

    struct SimplexBoundingSphere
    {
        SimplexBoundingSphere() { clear(); }
        void clear()
        {
            // A squared radius of -1 means no sphere yet. Together with the threshold of -1 it
            // makes isInside false for every point, since a squared distance is not below -1, so
            // the first point tested becomes a support point.
            m_sphere.set(0.0f, 0.0f, 0.0f, -1.0f);
            m_direction.setZero();
            m_threshold.setAll(-1.0f);
            m_support.clear();
            m_pending.clear();
        }
        ZV_FORCE_INLINE zvReal radiusSquared() const { return m_sphere.getComponent<3>(); }
        // Compares squared distances with the widened threshold and not with the exact radius, so
        // support points lying on the surface count as inside despite rounding. The w of m_sphere
        // gets into d, but dot3 ignores it.
        ZV_FORCE_INLINE bool isInside(const zvVector4f& p) const
        {
            const zvVector4f d = sub(p, m_sphere);
            return dot3(d, d) < m_threshold.getComponent<0>();
        }
        void copyFrom(const SimplexBoundingSphere& o)
        {
            m_sphere = o.m_sphere;
            m_direction = o.m_direction;
            m_threshold = o.m_threshold;
            m_support.clear();
            m_support.append(o.m_support.begin(), o.m_support.getSize());
            m_pending.clear();
            m_pending.append(o.m_pending.begin(), o.m_pending.getSize());
        }
        // Takes the squared radius and writes it after the centre, because assigning c overwrites
        // w. m_threshold is not updated here; expand does that once the new sphere is final.
        void setCentre(const zvVector4f& c, zvReal r2)
        {
            m_sphere = c;
            m_sphere.setComponent<3>(r2);
        }
        void expand(const zvVector4f& p);
        void rebuild(const zvVector4f& w);
        /// The outside point of t (other than skip) with the smallest dot product with w, or -1.
        int lowestOutside(const zvInplaceArray<zvVector4f, 4>& t, const zvVector4f& w, int skip) const
        {
            int best = -1;
            zvReal bestDot = 0.0f;
            for (int k = 0; k < t.getSize(); k++)
            {
                if (k == skip || isInside(t[k]))
                {
                    continue;
                }
                const zvReal d = dot3(t[k], w);
                if (best < 0 || d < bestDot)
                {
                    best = k;
                    bestDot = d;
                }
            }
            return best;
        }

        // Centre in x, y, z and squared radius in w.
        zvVector4f m_sphere;
        // With two support points, half the segment between them; with three, the normal of their
        // triangle. expand splits the next point's offset along it, so it has to match the current
        // support.
        zvVector4f m_direction;
        // The square of radius plus SPHERE_EPSILON, repeated in the four lanes.
        zvVector4f m_threshold;
        // The points the sphere passes through, newest last; rebuild relies on that order.
        zvInplaceArray<zvVector4f, 4> m_support;
        // Former support points that rebuild found inside the smaller support's sphere. They are
        // kept because a later expand can move the sphere off them, and they must then come back
        // into the support.
        zvInplaceArray<zvVector4f, 2> m_pending;
    };

    // Adds p to the support and makes the sphere the smallest one through it. One point gives
    // radius 0 and two give the midpoint sphere. For three or four, the centre slides at right
    // angles to the old support until p is as far away as the old points are, unless rebuild has
    // to pick a smaller support.
    void SimplexBoundingSphere::expand(const zvVector4f& p)
    {
        m_support.pushBack(p);
        const int m = m_support.getSize();
        if (m > 4)
        {
            ZV_WARN(0x4C74CCB2, "SphereFinder::SimplexBoundingSphere::Expand is only supported for simplices of "
                                "size 0, 1, 2, or 3.");
        }
        else if (m == 1)
        {
            setCentre(p, 0.0f);
        }
        else if (m == 2)
        {
            zvVector4f c;
            c.setAdd(m_sphere, p);
            c.mul(zvSimdReal(0.5f));
            const zvVector4f d = sub(p, c);
            setCentre(c, dot3(d, d));
            m_direction = d;
        }
        else
        {
            const zvVector4f a = sub(p, m_sphere);
            const zvVector4f& d = m_direction;
            // Splits the offset of p into par, along m_direction, and ort, across it. u is the
            // part the centre may move along without losing equal distance to the old support:
            // across the segment for a third point, along the triangle's normal for a fourth. w is
            // the part that stays fixed.
            const zvVector4f par = scaled(d, dot3(d, a) * reciprocal(dot3(d, d)));
            const zvVector4f ort = sub(a, par);
            const zvVector4f& u = m == 3 ? ort : par;
            const zvVector4f& w = m == 3 ? par : ort;
            if (dot3(ort, par) >= SPHERE_EPSILON)
            {
                ZV_WARN(0x4C74CCB0, "Numerical error computing a minimum bounding sphere exceeds the radius epsilon.");
            }
            const zvReal r2 = radiusSquared();
            // p then projects outside the old sphere's extent within the support's own line or
            // plane, so a sphere through all the points would be larger than needed. With support
            // (-1,0,0) and (1,0,0) and p = (3,0.5,0), w is (3,0,0) and 9 > 1, so the support is
            // chosen afresh.
            if (dot3(w, w) > r2)
            {
                rebuild(w);
                return;
            }
            const zvReal uu = dot3(u, u);
            zvVector4f c = m_sphere;
            // Solves |w|^2 + (1 - t)^2 |u|^2 = r2 + t^2 |u|^2 for the step t. With support
            // (-1,0,0) and (1,0,0) and p = (0,2,0): uu = 4, ww = 0, r2 = 1, so t = 0.375, the
            // centre is (0,0.75,0) and the radius 1.25 for all three points.
            c.addMul(u, zvSimdReal((uu + dot3(w, w) - r2) * 0.5f / uu));
            const zvVector4f pc = sub(p, c);
            setCentre(c, dot3(pc, pc));
            if (m == 3)
            {
                // The direction changes meaning here, from segment to triangle normal, ready for a
                // fourth point.
                m_direction = cross(sub(m_support[0], m_support[1]), sub(m_support[1], m_support[2]));
            }
        }
        // The slack is added to the radius and not to its square, so it stays the same distance
        // whatever the radius. It has to be set before the pending points are tested below.
        const zvReal r = sqrtOrZero(radiusSquared()) + SPHERE_EPSILON;
        m_threshold.setAll(r * r);
        for (int i = 0; i < m_pending.getSize(); i++)
        {
            if (!isInside(m_pending[i]))
            {
                // Copied out before the slot is overwritten by the last entry, since expand takes
                // a reference and may itself change m_pending.
                const zvVector4f q = m_pending[i];
                m_pending[i] = m_pending.back();
                m_pending.popBack();
                expand(q);
            }
        }
    }

    // Chooses a new support after expand finds the full one too large. The newest point stays,
    // because it lay outside the old sphere, and old points are added back while they are still
    // outside, starting with the one furthest against w. In the (3,0.5,0) case that is (-1,0,0);
    // the sphere is then centred on (1,0.25,0), and (1,0,0) falls inside and goes to m_pending.
    void SimplexBoundingSphere::rebuild(const zvVector4f& w)
    {
        zvInplaceArray<zvVector4f, 4> t;
        // The support is copied first because the expand calls below refill m_support from empty.
        t.append(m_support.begin(), m_support.getSize());
        const int last = t.getSize() - 1;
        m_support.clear();
        expand(t[last]);
        const int i = lowestOutside(t, w, last);
        if (i >= 0)
        {
            expand(t[i]);
        }
        // The same search runs again on the grown sphere; the point just added passes isInside
        // thanks to the slack, so it is not picked twice.
        const int j = lowestOutside(t, w, last);
        if (j >= 0)
        {
            // With three points, needing both old ones again would restore the support that was
            // just judged too large, so this is reported as an error.
            if (t.getSize() < 4)
            {
                ZV_ERROR(0x4C74CCB1, "SphereFinder::SimplexBoundingSphere::Expand has found a non-minimal simplex "
                                     "without any internal points.");
            }
            expand(t[j]);
            // The old points of a four point support have indices 0, 1 and 2, which add up to 3,
            // so this is the one not yet used. If it is outside too, the four points are all
            // needed after all and the case is reported.
            const int k = 3 - i - j;
            if (i >= 0 && k >= 0 && k < t.getSize() && !isInside(t[k]))
            {
                ZV_ERROR(0x4C74CCB1, "SphereFinder::SimplexBoundingSphere::Expand has found a non-minimal simplex "
                                     "without any internal points.");
            }
        }
        for (int k = 0; k < last; k++)
        {
            if (k == i || k == j)
            {
                continue;
            }
            if (!isInside(t[k]))
            {
                ZV_WARN(0x31F2BDE0, "SphereFinder::SimplexBoundingSphere::Expand has found a non-minimal simplex "
                                    "without any internal points.");
            }
            m_pending.pushBack(t[k]);
        }
    }

    /// Welzl's recursion with move-to-front; one simplex sphere per support size.
    class SphereFinder
    {
    public:
        // Works in place on the caller's points and changes their order.
        SphereFinder(zvVector4f* points, int count) : m_points(points), m_count(count), m_current(0) {}

        zvVector4f solve()
        {
            if (m_count <= 0)
            {
                return zvVector4f(0.0f, 0.0f, 0.0f, -1.0f);
            }
            recurse(m_points, m_count, 0);
            zvVector4f s = m_spheres[m_current].m_sphere;
            // Turns the squared radius into a radius and adds the same slack that isInside used,
            // so the returned sphere covers what the search accepted.
            s.setComponent<3>(sqrtOrZero(s.getComponent<3>()) + SPHERE_EPSILON);
            return s;
        }

    private:
        // p[0] to p[n - 1] are the points to enclose and s is the number of support points already
        // fixed, the newest of them at p[-1]. Level s keeps its sphere in m_spheres[s].
        void recurse(zvVector4f* p, int n, int s)
        {
            if (s > 4)
            {
                ZV_WARN(0x3062A8F8, "supportSize <= 4");
                return;
            }
            if (s > 0)
            {
                // Copying the parent's sphere leaves it unchanged, so the parent can start from it
                // again for its next outside point.
                m_spheres[s].copyFrom(m_spheres[s - 1]);
                m_spheres[s].expand(p[-1]);
            }
            // Names the level of the latest sphere. After a nested call returns, this may be a
            // deeper level than s, and the loop below must test against that newer sphere.
            m_current = s;
            // Four support points fix a sphere, so the recursion ends here; that also keeps s
            // within the five spheres.
            if (s > 3)
            {
                return;
            }
            for (int i = 0; i < n; i++)
            {
                if (m_spheres[m_current].isInside(p[i]))
                {
                    continue;
                }
                // Moves the outside point to the front and shifts the earlier ones up by one.
                // Points that shape the sphere are then met early in later passes, which cuts down
                // on restarts.
                const zvVector4f moved = p[i];
                for (int k = i; k > 0; k--)
                {
                    p[k] = p[k - 1];
                }
                p[0] = moved;
                // The new sphere must pass through p[0] and enclose just the i points that came
                // before it; later points are tested when this loop reaches them.
                recurse(p + 1, i, s + 1);
            }
        }

        zvVector4f* m_points;
        int m_count;
        int m_current;
        SimplexBoundingSphere m_spheres[5];
    };

    // Oriented boxes.

    zvReal extentsProduct(const zvVector4f& e)
    {
        // Takes half extents, so it yields an eighth of the volume: (1, 2, 3) gives 6 for a box of
        // volume 48.
        return e.getComponent<0>() * e.getComponent<1>() * e.getComponent<2>();
    }

    struct FrameVolume
    {
        const zvReal* m_vertices;
        int m_numVertices;
        int m_striding;

        zvReal operator()(const zvVector4f& a, const zvVector4f& b) const
        {
            // The third axis is a placeholder; measureFrameVolume derives its own from the first
            // two.
            const zvVector4f frame[3] = {a, b, zvVector4f()};
            return zvGeometryUtility::measureFrameVolume(frame, m_vertices, m_numVertices, m_striding);
        }
    };

    /// The step along the gradient that minimises the volume; -1 when no bracket is found.
    zvReal lineSearch(const FrameVolume& volume, const zvVector4f frame[3], const zvVector4f& g0, const zvVector4f& g1,
                      zvReal step, int maxIterations)
    {
        const auto f = [&](zvReal t)
        {
            // a and b drift from unit length and from a right angle as t grows; the volume
            // measurement makes them orthonormal again, so the search may use any t.
            zvVector4f a = frame[0], b = frame[1];
            a.addMul(g0, zvSimdReal(t));
            b.addMul(g1, zvSimdReal(t));
            return volume(a, b);
        };
        const zvReal f0 = f(0.0f);
        zvReal lo = 0.0f, flo = f0, mid, fmid, hi = step, fhi = f(step);
        if (fhi >= f0)
        {
            bool found = false;
            for (int it = 0; it < maxIterations; it++)
            {
                // The first step went too far, so it is halved until a point lies below both ends,
                // which proves a minimum between them. If the halvings run out, the start counts
                // as the best place along this line.
                mid = hi * 0.5f;
                fmid = f(mid);
                if (fmid < f0 && fmid < fhi)
                {
                    found = true;
                    break;
                }
                hi = mid;
                fhi = fmid;
            }
            if (!found)
            {
                return -1.0f;
            }
        }
        else
        {
            mid = hi;
            fmid = fhi;
            bool bracketed = false;
            for (int it = 0; it < maxIterations; it++)
            {
                // The volume is still falling, so the interval grows by a fifth at a time: from
                // 0.001 to 0.0012, then 0.00144. lo trails one step behind, so the minimum lies
                // between lo and hi once the volume stops falling.
                hi = mid * 1.2f;
                fhi = f(hi);
                if (!(fhi < fmid))
                {
                    bracketed = true;
                    break;
                }
                lo = mid;
                flo = fmid;
                mid = hi;
                fmid = fhi;
            }
            if (!bracketed)
            {
                // Still falling at the last try: mid is the furthest step known to improve, though
                // not a minimum.
                return mid;
            }
        }
        // The narrowing below needs mid between the ends and no higher than either. NaN volumes
        // fail the comparisons and end up here too.
        if (!(lo <= mid && mid <= hi && fmid <= flo && fmid <= fhi))
        {
            return -1.0f;
        }
        for (int it = 0; it < maxIterations; it++)
        {
            const bool right = hi - mid > mid - lo;
            // Golden section step into the wider side. With lo = 0, mid = 1, hi = 1.2 the left
            // side is wider and the probe is 0.618; if it is lower it becomes mid and hi drops to
            // 1, otherwise lo rises to 0.618. mid stays the best point seen.
            const zvReal probe = right ? mid + 0.38196602f * (hi - mid) : mid - 0.38196602f * (mid - lo);
            const zvReal fp = f(probe);
            if (fp < fmid)
            {
                if (right)
                {
                    lo = mid;
                }
                else
                {
                    hi = mid;
                }
                mid = probe;
                fmid = fp;
            }
            else if (right)
            {
                hi = probe;
            }
            else
            {
                lo = probe;
            }
        }
        return mid;
    }
} // namespace

void zvGeometryUtility::createConvexGeometry(const zvStridedVertices& stridedVerts, zvGeometry& geometryOut,
                                             zvArray<zvVector4f>& planeEquationsOut)
{
    if (!planeEquationsOut.isEmpty())
    {
        ZV_WARN(0x6BE5C50E, "planeEquationsOut is not empty");
    }
    zvgpConvexHull hull;
    zvgpConvexHull::BuildConfig config;
    // Flat, straight or single point input is accepted as well. If build still returns -1, both
    // outputs stay as they were.
    config.m_acceptLowerDimension = true;
    if (hull.build(stridedVerts, config) != -1)
    {
        hull.generateGeometry(zvgpConvexHull::INTERNAL_VERTICES, geometryOut, -1, true);
        hull.buildIndices(0.99999f, false);
        hull.fetchPlanes(planeEquationsOut);
    }
}

int zvGeometryUtility::inflatePlaneEquations(zvArray<zvVector4f>& planes, zvReal distance)
{
    for (zvVector4f& p : planes)
    {
        // With n . p + d <= 0 inside, lowering d moves the plane outward by distance, provided the
        // normal has unit length: (1,0,0,-1) with 0.5 becomes (1,0,0,-1.5), so x <= 1 turns into x
        // <= 1.5. A negative distance shrinks the region.
        p.setComponent<3>(p.getComponent<3>() - distance);
    }
    return planes.getSize();
}

zvResult zvGeometryUtility::buildPlaneRegionGeometry(const zvArray<zvVector4f>& planes, zvGeometry& geometryOut)
{
    zvArray<zvVector4f> corners;
    zvResult result = zvGeometryProcessing::computeVerticesFromPlanes(planes, corners);
    if (result == ZV_SUCCESS && !corners.isEmpty())
    {
        // Remembered so that growth of the vertex array can show whether the hull step produced
        // something.
        const int numVertices = geometryOut.m_vertices.getSize();
        const zvStridedVertices strided(reinterpret_cast<const zvFloat32*>(corners.begin()), corners.getSize(), 16);
        zvGeometryProcessing::computeConvexHullGeometry(strided, geometryOut);
        // Nothing appended: the corners' hull was refused its memory (or spans no area).
        result = geometryOut.m_vertices.getSize() > numVertices ? ZV_SUCCESS : ZV_FAILURE;
    }
    else
    {
        result = ZV_FAILURE;
    }
    if (result != ZV_SUCCESS)
    {
        // A failure empties the output completely, including geometry it held before the call.
        geometryOut.m_vertices.setSize(0);
        geometryOut.m_triangles.setSize(0);
    }
    corners.clearAndDeallocate();
    return result;
}

// Replaces a symmetric matrix by its unit eigenvectors, one per row. The matrix is first scaled,
// then reduced to tridiagonal form, then made diagonal by QL rotations that are also applied to q.
// The eigenvalues in d are dropped and the rows come in no particular size order. A zero matrix
// gives the unit axes with ok true.
void zvGeometryUtility::makeEigenvectors(zvVector4f matrix[3], bool& ok, int maxIterations)
{
    zvReal s = 0.0f;
    for (int r = 0; r < 3; r++)
    {
        const zvReal l = dot3(matrix[r], matrix[r]);
        s = l > s ? l : s;
    }
    if (!(s > 0.0f))
    {
        ZV_WARN(0x66CCBD37, "Zero matrix passed to makeEigenvectors.");
    }
    else
    {
        // Dividing by the longest row's length makes the fixed 1e-6 cutoff below relative to the
        // matrix. Scaling does not change eigenvectors.
        const zvReal k = reciprocalSqrt(s);
        for (int r = 0; r < 3; r++)
        {
            matrix[r].mul(zvSimdReal(k));
        }
    }
    // Reads the diagonal and the entries below it, so the upper half is assumed to mirror them.
    const zvReal m00 = matrix[0].getComponent<0>(), m11 = matrix[1].getComponent<1>(),
                 m22 = matrix[2].getComponent<2>();
    const zvReal m10 = matrix[1].getComponent<0>(), m20 = matrix[2].getComponent<0>(),
                 m21 = matrix[2].getComponent<1>();
    zvReal d[3], e[3];
    zvReal q[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (m20 == 0.0f)
    {
        d[0] = m00;
        d[1] = m11;
        d[2] = m22;
        e[0] = m10;
        e[1] = m21;
        e[2] = 0.0f;
    }
    else
    {
        // A reflection of the y and z axes that clears m20. For m10 = 0.3 and m20 = 0.4, r is 0.5,
        // v is 0.6 and u is 0.8, and the second row of q becomes (0, 0.6, 0.8).
        const zvReal r = std::sqrt(m10 * m10 + m20 * m20);
        const zvReal u = m20 / r, v = m10 / r;
        const zvReal qq = (m22 - m11) * u + 2.0f * v * m21;
        const zvReal w = qq * u;
        d[0] = m00;
        d[1] = m11 + w;
        d[2] = m22 - w;
        e[0] = r;
        e[1] = m21 - qq * v;
        e[2] = 0.0f;
        const zvReal rows[3][3] = {{1, 0, 0}, {0, v, u}, {0, u, -v}};
        std::memcpy(q, rows, sizeof(q));
    }
    ok = true;
    for (int l = 0; l < 2; l++)
    {
        for (int round = 0;; round++)
        {
            int m = l;
            // Finds the first negligible off-diagonal entry from l on. If it is e[l] itself, d[l]
            // is settled; otherwise the rows l to m are worked on as one block. e[2] is the end
            // stop and also takes the e[i + 1] write when m is 2.
            while (m < 2 && std::fabs(e[m]) >= 1e-6f)
            {
                m++;
            }
            if (m == l)
            {
                break;
            }
            if (round == maxIterations)
            {
                // The matrix then holds the scaled input and not eigenvectors, so the caller has
                // to check ok.
                ok = false;
                return;
            }
            zvReal g = (d[l + 1] - d[l]) / (2.0f * e[l]);
            zvReal r = std::sqrt(g * g + 1.0f);
            // The shift that speeds up convergence. Giving r the sign of g makes the divisor a sum
            // of like signs, so it does not cancel to nearly 0.
            g = d[m] - d[l] + e[l] / (g >= 0.0f ? g + r : g - r);
            zvReal sn = 1.0f, c = 1.0f, p = 0.0f;
            for (int i = m - 1; i >= l; i--)
            {
                const zvReal f = sn * e[i];
                const zvReal b = c * e[i];
                // Both branches build the rotation that removes f, dividing the smaller value by
                // the larger so the ratio stays within 1. For f = 3 and g = 4, t is -0.75, r is
                // 1.25, sn is 0.6, c is 0.8 and e[i + 1] is 5.
                if (std::fabs(f) <= std::fabs(g))
                {
                    const zvReal t = -f / g;
                    r = std::sqrt(t * t + 1.0f);
                    sn = -t / r;
                    c = 1.0f / r;
                    e[i + 1] = g / c;
                }
                else
                {
                    const zvReal t = -g / f;
                    r = std::sqrt(t * t + 1.0f);
                    c = -t / r;
                    sn = 1.0f / r;
                    e[i + 1] = f / sn;
                }
                const zvReal h = d[i + 1] - p;
                const zvReal t = (d[i] - h) * sn + 2.0f * b * c;
                p = sn * t;
                d[i + 1] = h + p;
                g = c * t - b;
                for (int k = 0; k < 3; k++)
                {
                    const zvReal qi = q[i][k], qj = q[i + 1][k];
                    q[i][k] = qi * c - qj * sn;
                    q[i + 1][k] = qi * sn + qj * c;
                }
            }
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0f;
        }
    }
    for (int r = 0; r < 3; r++)
    {
        matrix[r].set(q[r][0], q[r][1], q[r][2], 0.0f);
    }
}

bool zvGeometryUtility::makePrincipalFrame(const zvVector4f matrix[3], zvVector4f& axis0Out, zvVector4f& axis1Out,
                                           zvVector4f& axis2Out)
{
    // Works on a copy, because makeEigenvectors overwrites its matrix even when it fails.
    zvVector4f m[3] = {matrix[0], matrix[1], matrix[2]};
    bool ok = false;
    makeEigenvectors(m, ok, 30);
    if (!ok)
    {
        axis0Out.set(1, 0, 0, 0);
        axis1Out.set(0, 1, 0, 0);
        axis2Out.set(0, 0, 1, 0);
        return false;
    }
    axis0Out = m[0];
    axis1Out = m[1];
    axis2Out = m[2];
    // The reflection in makeEigenvectors has determinant -1 and the rotations keep that, so the
    // axes can come out left-handed. Negating one gives a frame that can serve as a rotation; an
    // axis is equally valid in either direction.
    if (dot3(cross(m[0], m[1]), m[2]) < 0.0f)
    {
        axis2Out.setNeg<4>(m[2]);
    }
    return true;
}

// Reads the vertices as separate triangles, three at a time, and integrates over their area, so
// the result follows the surface's shape and not how finely it is divided. One or two leftover
// vertices are ignored.
void zvGeometryUtility::computeSurfaceCovariance(zvVector4f matrixOut[3], const zvReal* vertices, int numVertices,
                                                 int striding, zvVector4f& centreOut, bool randomize)
{
    if (numVertices == 0)
    {
        ZV_WARN(0x76FC5CC6, "numVertices!=0");
    }
    zvReal m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    zvReal total = 0.0f;
    zvVector4f weightedCentre;
    weightedCentre.setZero();
    // Seeded from the vertex count, so equal input gives equal results when randomize is set.
    zvPseudoRandomGenerator random{zvUint32(numVertices)};
    for (int i = 0; i + 2 < numVertices; i += 3)
    {
        const zvVector4f a = readVertex(vertices, striding, i);
        const zvVector4f b = readVertex(vertices, striding, i + 1);
        const zvVector4f c = readVertex(vertices, striding, i + 2);
        zvVector4f ab = sub(a, b);
        if (randomize)
        {
            ab.addMul(random.nextVector01(), zvSimdReal(0.01f));
        }
        const zvVector4f n = cross(ab, sub(a, c));
        const zvReal n2 = dot3(n, n);
        const zvReal area = n2 > 0.0f ? 0.5f * std::sqrt(n2) : 0.0f;
        zvVector4f k;
        k.setAdd(a, b);
        k.add(c);
        k.mul(zvSimdReal(1.0f / 3.0f));
        for (int row = 0; row < 3; row++)
        {
            for (int col = 0; col < 3; col++)
            {
                // For a triangle, the integral of x times y is area / 12 * (s + 9 * kx * ky), with
                // k the centroid; the 12 is divided out after the loop. For (0,0,0), (1,0,0),
                // (0,1,0) the xx term is 0.5 * (1 + 1) = 1, hence 1/12.
                const zvReal s = a.getComponent(col) * a.getComponent(row) + b.getComponent(col) * b.getComponent(row) +
                                 c.getComponent(col) * c.getComponent(row);
                m[row][col] += area > 0.0f ? area * (s + 9.0f * k.getComponent(col) * k.getComponent(row)) : s;
            }
        }
        if (area > 0.0f)
        {
            total += area;
            weightedCentre.addMul(k, zvSimdReal(area));
        }
    }
    if (total > 0.0f)
    {
        centreOut = scaled(weightedCentre, 1.0f / total);
        centreOut.setComponent<3>(0.0f);
        for (int row = 0; row < 3; row++)
        {
            for (int col = 0; col < 3; col++)
            {
                // Shifts the integral from the origin to the centroid. The triangle above ends
                // with 1/12 - 1/9 * 0.5 = 1/36 for xx. The result stays multiplied by the total
                // area, which does not affect the axes.
                m[row][col] = m[row][col] / 12.0f - centreOut.getComponent(row) * centreOut.getComponent(col) * total;
            }
            matrixOut[row].set(m[row][0], m[row][1], m[row][2], 0.0f);
        }
    }
    else
    {
        // No triangle had area: a zero centre and the unit matrix keep the eigenvector step
        // working.
        centreOut.setZero();
        matrixOut[0].set(1, 0, 0, 0);
        matrixOut[1].set(0, 1, 0, 0);
        matrixOut[2].set(0, 0, 1, 0);
    }
}

// Returns the centre in x, y, z and the radius in w. Input without vertices gives a zero centre
// and a small negative radius.
zvVector4f zvGeometryUtility::fitBoundingSphere(const zvStridedVertices& stridedVerts)
{
    checkStriding(stridedVerts.m_striding, 0x76A6940D);
    const int n = stridedVerts.m_numVertices > 0 ? stridedVerts.m_numVertices : 0;
    zvArray<zvVector4f> points;
    points.setSize(n);
    zvVector4f lo, hi;
    lo.setAll(3.40282e38f);
    hi.setAll(-3.40282e38f);
    for (int i = 0; i < n; i++)
    {
        points[i] = readVertex(stridedVerts.m_vertices, stridedVerts.m_striding, i);
        lo.setMin(lo, points[i]);
        hi.setMax(hi, points[i]);
    }
    const zvVector4f extent = sub(hi, lo);
    zvReal e = extent.getComponent<0>();
    e = extent.getComponent<1>() > e ? extent.getComponent<1>() : e;
    e = extent.getComponent<2>() > e ? extent.getComponent<2>() : e;
    // The lower limit keeps the reciprocal usable when the points coincide or there are none.
    e = e > 1e-5f ? e : 1e-5f;
    zvVector4f mid;
    mid.setAdd(lo, hi);
    mid.mul(zvSimdReal(0.5f));
    mid.setComponent<3>(0.0f);
    if (n == 0)
    {
        mid.setZero();
    }
    const zvReal inv = reciprocal(e);
    for (zvVector4f& p : points)
    {
        // The largest extent becomes 1, so coordinates lie within about -0.5 to 0.5 and
        // SPHERE_EPSILON acts relative to size. For an extent of 10, the slack added to the radius
        // is 0.0001 in input units.
        p = scaled(sub(p, mid), inv);
        p.setComponent<3>(0.0f);
    }
    SphereFinder finder(points.begin(), n);
    const zvVector4f s = finder.solve();
    zvVector4f result = scaled(s, e);
    result.add(mid);
    // Lengths scale by e but are not moved by mid, so the radius is written separately.
    result.setComponent<3>(s.getComponent<3>() * e);
    points.clearAndDeallocate();
    return result;
}

// Projects the vertices on the three axes and returns half the spans, plus the box centre in the
// space of the vertices. frame must be orthonormal, or the centre summed from the axes would be
// wrong.
void zvGeometryUtility::measureExtentsOnFrame(int numVertices, const zvVector4f frame[3], const zvReal* vertices,
                                              int striding, zvVector4f& halfExtentsOut, zvVector4f& centreOut)
{
    // Small enough that hi - lo stays finite if there are no vertices. The half extents are then
    // negative, and fitOrientedBox replaces them with zero.
    zvReal lo[3] = {1.3611281e38f, 1.3611281e38f, 1.3611281e38f};
    zvReal hi[3] = {-1.3611281e38f, -1.3611281e38f, -1.3611281e38f};
    for (int i = 0; i < numVertices; i++)
    {
        const zvVector4f p = readVertex(vertices, striding, i);
        for (int k = 0; k < 3; k++)
        {
            const zvReal x = dot3(p, frame[k]);
            lo[k] = x < lo[k] ? x : lo[k];
            hi[k] = x > hi[k] ? x : hi[k];
        }
    }
    halfExtentsOut.set((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f, 0.0f);
    centreOut.setZero();
    for (int k = 0; k < 3; k++)
    {
        centreOut.addMul(frame[k], zvSimdReal((hi[k] + lo[k]) * 0.5f));
    }
    centreOut.setComponent<3>(0.0f);
}

zvReal zvGeometryUtility::measureFrameVolume(const zvVector4f frame[3], const zvReal* vertices, int numVertices,
                                             int striding)
{
    zvVector4f f[3];
    // Uses just frame[0] and frame[1]; frame[2] may hold anything.
    orthonormalFrame(frame[0], frame[1], f);
    zvVector4f half, centre;
    measureExtentsOnFrame(numVertices, f, vertices, striding, half, centre);
    return extentsProduct(half);
}

// Steepest descent on the box volume as a function of the first two axes. A step that fails to
// improve is undone or ends the loop, so the volume returned is not above that of the starting
// frame.
zvReal zvGeometryUtility::refineBoxFrame(zvReal& volumeOut, const zvVector4f frame[3], const zvReal* vertices,
                                         int numVertices, int striding, zvVector4f frameOut[3], int maxIterations)
{
    const FrameVolume volume = {vertices, numVertices, striding};
    zvVector4f current[3] = {frame[0], frame[1], frame[2]};
    zvReal v = volume(current[0], current[1]);
    zvReal step = 0.001f;
    const zvReal delta = 1e-4f;
    for (int it = 0; it < maxIterations; it++)
    {
        const zvVector4f kept[3] = {current[0], current[1], current[2]};
        zvVector4f g[2];
        for (int j = 0; j < 2; j++)
        {
            g[j].setZero();
            for (int k = 0; k < 3; k++)
            {
                zvVector4f probe[2] = {current[0], current[1]};
                probe[j].setComponent(k, probe[j].getComponent(k) + delta);
                // A forward difference for one component, negated so that g points towards smaller
                // volume. Six probes are needed per round.
                g[j].setComponent(k, -(volume(probe[0], probe[1]) - v) / delta);
            }
        }
        const zvReal g2 = dot3(g[0], g[0]) + dot3(g[1], g[1]);
        // Long gradients are cut to length 1 so that large objects do not take huge steps; short
        // ones are kept, which slows the search near a minimum.
        if (g2 > 1.0f)
        {
            const zvReal k = 1.0f / std::sqrt(g2);
            g[0].mul(zvSimdReal(k));
            g[1].mul(zvSimdReal(k));
        }
        const zvReal s = lineSearch(volume, current, g[0], g[1], step, maxIterations);
        if (s < 0.0f)
        {
            break;
        }
        zvVector4f a = current[0], b = current[1];
        a.addMul(g[0], zvSimdReal(s));
        b.addMul(g[1], zvSimdReal(s));
        orthonormalFrame(a, b, current);
        const zvReal moved = volume(current[0], current[1]);
        if (moved > v)
        {
            current[0] = kept[0];
            current[1] = kept[1];
            current[2] = kept[2];
            break;
        }
        v = moved;
        // The next search starts from the length that worked last.
        step = s;
        if (s < 1.1920929e-6f)
        {
            break;
        }
    }
    // The frame handed back is the one the volume was measured on.
    orthonormalFrame(current[0], current[1], frameOut);
    volumeOut = v;
    return v;
}

// Tests whether the points form a box and, if so, returns it exactly. A box's eight corners lie on
// its bounding sphere, so those are picked out first, the axes come from the edges at one corner,
// and the other points need only lie inside. The out parameters are written on success alone, so
// fitOrientedBox can fall through to its general method.
bool zvGeometryUtility::matchExactBox(zvTransformf& transformOut, const zvArray<zvVector4f>& vertices,
                                      zvVector4f& halfExtentsOut, zvReal tolerance)
{
    const zvStridedVertices strided(reinterpret_cast<const zvFloat32*>(vertices.begin()), vertices.getSize(), 16);
    const zvVector4f sphere = fitBoundingSphere(strided);
    const zvReal radius = sphere.getComponent<3>();
    zvInplaceArray<zvVector4f, 8> kept;
    for (const zvVector4f& v : vertices)
    {
        const zvVector4f d = sub(v, sphere);
        if (std::fabs(std::sqrt(dot3(d, d)) - radius) < tolerance)
        {
            if (kept.getSize() == 8)
            {
                return false;
            }
            kept.pushBack(v);
        }
    }
    if (kept.getSize() != 8)
    {
        return false;
    }
    const zvVector4f& p0 = kept[0];
    zvVector4f a = sub(p0, kept[1]), b = sub(p0, kept[2]);
    // Leaves the two shortest offsets from p0 in a and b, in either order. At a box corner these
    // are two edges, since a diagonal is longer than the edges it spans: for sides 1, 2, 3 the
    // distances begin 1, 2, then √5.
    for (int k = 3; k < 8; k++)
    {
        const zvVector4f e = sub(p0, kept[k]);
        if (dot3(e, e) < dot3(a, a))
        {
            if (dot3(a, a) < dot3(b, b))
            {
                b = a;
            }
            a = e;
        }
        else if (dot3(e, e) < dot3(b, b))
        {
            b = e;
        }
    }
    // Both signs: a skewed pair would pass the corner tests as a parallelepiped.
    if (std::fabs(dot3(a, b)) > 1e-5f)
    {
        return false;
    }
    const zvVector4f axes[3] = {normalized3(a), normalized3(b), normalized3(cross(a, b))};
    zvMatrix3f frame;
    frame.setColumns(axes[0], axes[1], axes[2]);
    zvMatrix3f inverse = frame;
    if (inverse.invert(0.01f) != ZV_SUCCESS)
    {
        inverse = frame;
    }
    zvVector4f local[8];
    zvVector4f lo, hi;
    lo.setAll(3.40282e38f);
    hi.setAll(-3.40282e38f);
    for (int k = 0; k < 8; k++)
    {
        local[k].setRotatedDir(inverse, kept[k]);
        lo.setMin(lo, local[k]);
        hi.setMax(hi, local[k]);
    }
    for (int k = 0; k < 8; k++)
    {
        for (int c = 0; c < 3; c++)
        {
            const zvReal x = local[k].getComponent(c);
            // In the box's own frame, each coordinate of a corner must match the lowest or highest
            // value, within a fixed 0.001.
            if (!(std::fabs(x - lo.getComponent(c)) <= 0.001f || std::fabs(x - hi.getComponent(c)) <= 0.001f))
            {
                return false;
            }
        }
    }
    zvVector4f half = scaled(sub(hi, lo), 0.5f);
    half.setComponent<3>(0.0f);
    zvVector4f centreLocal;
    centreLocal.setAdd(hi, lo);
    centreLocal.mul(zvSimdReal(0.5f));
    zvVector4f centre;
    centre.setRotatedDir(frame, centreLocal);
    centre.setComponent<3>(0.0f);
    bool axisAligned = true;
    for (const zvVector4f& axis : axes)
    {
        zvReal largest = 0.0f;
        for (int c = 0; c < 3; c++)
        {
            const zvReal x = std::fabs(axis.getComponent(c));
            largest = x > largest ? x : largest;
        }
        // True when each axis has one component close to 1 in size, meaning the box lies along the
        // coordinate axes apart from order and sign.
        axisAligned = axisAligned && std::fabs(largest - 1.0f) <= tolerance;
    }
    zvRotationf rotation;
    if (axisAligned)
    {
        zvVector4f world;
        world.setRotatedDir(frame, half);
        // Carries the half extents over to the coordinate axes so the rotation can be the
        // identity. With axes (0,1,0), (1,0,0), (0,0,-1) and half (1,2,3), world is (2,1,-3) and
        // half becomes (2,1,3). inverse is reset too, because the containment test below uses it.
        half.set(std::fabs(world.getComponent<0>()), std::fabs(world.getComponent<1>()),
                 std::fabs(world.getComponent<2>()), 0.0f);
        rotation.setIdentity();
        inverse.setIdentity();
    }
    else
    {
        rotation.setColumns(axes[0], axes[1], axes[2]);
    }
    for (const zvVector4f& v : vertices)
    {
        zvVector4f rel;
        rel.setRotatedDir(inverse, sub(v, centre));
        for (int c = 0; c < 3; c++)
        {
            // Covers the points that were not on the sphere, such as one in the middle of a face;
            // one sticking out by more than 0.1 percent means this is no box.
            if (std::fabs(rel.getComponent(c)) > 1.001f * half.getComponent(c))
            {
                return false;
            }
        }
    }
    transformOut.setRotation(rotation);
    transformOut.setTranslation(centre);
    halfExtentsOut = half;
    return true;
}

void zvGeometryUtility::fitOrientedBox(const zvStridedVertices& stridedVerts, zvVector4f& halfExtentsOut,
                                       zvTransformf& transformOut, zvGeomObbMode mode)
{
    checkStriding(stridedVerts.m_striding, 0x4C74CCAF);
    zvGeometry hull;
    zvGeometryProcessing::computeConvexHullGeometry(stridedVerts, hull);
    if (hull.m_triangles.isEmpty())
    {
        // A point or a segment has no hull surface to measure: its points' box stands in.
        const zvVector4f identity[3] = {zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0)};
        zvVector4f centre;
        const int n = stridedVerts.m_numVertices > 0 ? stridedVerts.m_numVertices : 0;
        measureExtentsOnFrame(n, identity, stridedVerts.m_vertices, stridedVerts.m_striding, halfExtentsOut, centre);
        if (n == 0)
        {
            halfExtentsOut.setZero();
            centre.setZero();
        }
        transformOut.setIdentity();
        transformOut.setTranslation(centre);
        return;
    }
    // The triangles are written out as vertex triples because computeSurfaceCovariance reads its
    // input that way; the extents are then measured on the same array.
    zvArray<zvVector4f> triples;
    triples.reserve(3 * hull.m_triangles.getSize());
    for (const zvGeometry::Triangle& t : hull.m_triangles)
    {
        triples.pushBack(hull.m_vertices[t.m_a]);
        triples.pushBack(hull.m_vertices[t.m_b]);
        triples.pushBack(hull.m_vertices[t.m_c]);
    }
    if (!matchExactBox(transformOut, hull.m_vertices, halfExtentsOut, 0.01f))
    {
        const zvReal* points = reinterpret_cast<const zvReal*>(triples.begin());
        const int n = triples.getSize();
        zvVector4f f1[3] = {zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0)};
        zvVector4f e1, c1, e2, c2;
        measureExtentsOnFrame(n, f1, points, 16, e1, c1);
        zvReal v1 = extentsProduct(e1);
        zvVector4f covariance[3], centre;
        computeSurfaceCovariance(covariance, points, n, 16, centre, false);
        zvVector4f f2[3];
        // The result can be ignored: on failure the unit axes are filled in, and the second
        // candidate simply equals the first.
        makePrincipalFrame(covariance, f2[0], f2[1], f2[2]);
        measureExtentsOnFrame(n, f2, points, 16, e2, c2);
        zvReal v2 = extentsProduct(e2);
        if (mode == ZV_GEOM_OBB_MODE_OPTIMIZED)
        {
            // Refining both starts lowers the risk of settling in a poor local minimum, as descent
            // from one frame may stop where the other does not.
            const zvVector4f start1[3] = {f1[0], f1[1], f1[2]};
            const zvVector4f start2[3] = {f2[0], f2[1], f2[2]};
            refineBoxFrame(v1, start1, points, n, 16, f1, 20);
            refineBoxFrame(v2, start2, points, n, 16, f2, 20);
            // The frames have changed, so extents and centres have to be measured again to match
            // them.
            measureExtentsOnFrame(n, f1, points, 16, e1, c1);
            measureExtentsOnFrame(n, f2, points, 16, e2, c2);
        }
        // A tie goes to the principal frame. Frame, centre and half extents must come from the
        // same candidate.
        const bool principal = v2 <= v1;
        const zvVector4f* frame = principal ? f2 : f1;
        zvRotationf rotation;
        rotation.setColumns(frame[0], frame[1], frame[2]);
        transformOut.setRotation(rotation);
        transformOut.setTranslation(principal ? c2 : c1);
        halfExtentsOut = principal ? e2 : e1;
    }
    triples.clearAndDeallocate();
}
