/*
 * Computes contacts between two capsules, and between a capsule and a triangle with a radius, by
 * reducing each shape to its axis, edges or face and adding the radii afterwards.
 * closestSegmentParameters feeds closestSegmentPoints, which feeds the capsule pair test.
 * capsuleTriangleContacts classifies both axis ends against the triangle's planes, then takes one
 * of four paths: axis through the face, ends over the face, edges as capsules, or nearest edge
 * point. Those paths share a TriangleFrame and compete for the slots through the distance kept in
 * each slot's normal w, so the slots must be initialised before any candidate is tried.
 */
#include <Rigidsim/Collide/Util/zvpCapsuleContactUtil.h>

#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>

#include <cmath>

namespace
{
    using namespace zvpCollideTriangleUtil;
    using zvLineSegmentUtil::ClosestLineSegLineSegResult;

    constexpr zvReal EPS = 1.1920929e-7f;
    // Compared with squared lengths, so a vector shorter than about 1.2e-7 counts as having no
    // direction.
    constexpr zvReal EPS_SQUARED = 1.4210855e-14f;
    // 2^64 - 2^44: (distance + r)^2 of an untouched slot stays finite and above every real one.
    constexpr zvReal UNTOUCHED = 1.8446726e19f;

    ZV_FORCE_INLINE zvSimdReal clamp01(zvSimdReal x)
    {
        zvSimdReal r;
        r.setClamped(x, zvSimdReal_0, zvSimdReal_1);
        return r;
    }

    /// A true division: the segment parameters must land exactly on 0.5 or 1 where the geometry says
    /// so, or touching axes would take a rounding residue as their normal.
    ZV_FORCE_INLINE zvSimdReal safeDiv(zvSimdReal a, zvSimdReal b)
    {
        // A zero divisor gives 0, so a segment without length resolves to its start point.
        zvSimdReal r;
        r.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(a, b);
        return r;
    }

    ZV_FORCE_INLINE void setContact(zvpCapsuleContactUtil::ContactPoint& c, const zvVector4f& position,
                                    const zvVector4f& normal, zvSimdReal distance)
    {
        c.m_position = position;
        c.m_separatingNormal.setXYZ_W(normal, distance);
    }

    ZV_FORCE_INLINE void setFace(zvpFeatureOutput* f)
    {
        f->m_numFeatures = 3;
        f->m_featureIds[0] = 0;
        f->m_featureIds[1] = 1;
        f->m_featureIds[2] = 2;
    }

    /// Edge k as seen by the feature record: its start vertex when the closest point is clamped, else both ends.
    ZV_FORCE_INLINE void setEdgeFeature(zvpFeatureOutput* f, int k, bool clamped)
    {
        f->m_numFeatures = zvUint8(clamped ? 1 : 2);
        f->m_featureIds[0] = zvUint16(nextIndex(k));
        f->m_featureIds[1] = zvUint16(prevIndex(k));
        f->m_featureIds[2] = 0;
    }

    // The planes are stored transposed: m_planes[0..2] hold the x, y and z parts of four normals,
    // lanes 0 to 2 for the edges and lane 3 for the face, and m_planes[3] holds the offsets. One
    // pass thus yields all four distances. Edge distances are negative on the inner side.
    struct TriangleFrame
    {
        const zvVector4f* m_tri;
        zvVector4f m_planes[4];
        zvVector4f m_normal;
        zvSimdReal m_rT; ///< triangle radius
        zvSimdReal m_r;  ///< capsule radius + triangle radius

        zvVector4f edgePlaneNormal(int k) const
        {
            return zvVector4f(m_planes[0].getComponent(k), m_planes[1].getComponent(k), m_planes[2].getComponent(k),
                              0.0f);
        }

        /// Edge distances in lanes 0..2 and the height above the plane in lane 3.
        zvVector4f distances(const zvVector4f& p) const
        {
            zvVector4f rel, d = m_planes[3];
            rel.setSub(p, m_tri[0]);
            d.addMul(m_planes[0], rel.getX());
            d.addMul(m_planes[1], rel.getY());
            d.addMul(m_planes[2], rel.getZ());
            return d;
        }

        /// A contact of an end point over the face. Over the face the normal faces the point's side and
        /// the distance is its height; a piercing axis is pushed back out through the nearer side.
        void faceContact(const zvVector4f& p, zvSimdReal h, bool piercing,
                         zvpCapsuleContactUtil::ContactPoint& out) const
        {
            zvVector4f n = m_normal, pos;
            // The position always lands at height m_rT on the side the normal points to. With m_rT
            // = 0.1, m_r = 0.5 and h = 0.3, a plain contact has distance -0.2 and height 0.1; a
            // piercing one flips the normal and gives distance -0.8 and height -0.1.
            if (h.isGreaterEqualZero() != piercing)
            {
                pos.setAddMul(p, n, m_rT - h);
            }
            else
            {
                n.setNeg<4>(n);
                pos.setSubMul(p, m_normal, m_rT + h);
            }
            zvSimdReal a;
            a.setAbs(h);
            setContact(out, pos, n, (piercing ? -a : a) - m_r);
        }

        /// Closest points of the capsule axis and edge k; writes `slot` when nearer than it. Returns the clamp flags.
        int edgeCandidate(const zvVector4f* capsule, const zvVector4f& axis, int k, int rejectFlag,
                          zvpCapsuleContactUtil::ContactPoint& slot) const
        {
            const zvVector4f& start = m_tri[nextIndex(k)];
            zvVector4f edge;
            edge.setSub(m_tri[prevIndex(k)], start);
            ClosestLineSegLineSegResult seg;
            const int flags = zvLineSegmentUtil::closestLineSegLineSeg(capsule[0], axis, start, edge, seg);
            // Adding m_r turns the slot's surface distance back into an axis distance, comparable
            // with the segment result.
            const zvSimdReal limit = slot.m_separatingNormal.getW() + m_r;
            if (!zvSimdReal(seg.m_distanceSquared).isLess(limit * limit) || (flags & rejectFlag))
                return flags;

            const zvVector4f& diff = seg.m_closestAminusClosestB;
            const bool diffVanished = !diff.lengthSquared<3>().isGreater(EPS_SQUARED);
            zvVector4f cr, n;
            cr.setCross(axis, edge);
            // With both closest points inside their segments, the cross product is the exact
            // common perpendicular, even when diff is tiny. A clamped pair needs diff itself, and
            // only touching segments fall back to the cross product or the edge's outward normal.
            if (!flags)
                n = cr;
            else if (!diffVanished)
                n = diff;
            else if (cr.lengthSquared<3>().isGreater(EPS_SQUARED))
                n = cr;
            else
                n = edgePlaneNormal(k);
            n.normalize<3>();
            // The cross product has an arbitrary sign. It is turned towards the capsule, or
            // outwards from the edge when the segments touch and diff has no direction.
            const zvVector4f towards = diffVanished ? edgePlaneNormal(k) : diff;
            if (n.dot<3>(towards).isLessZero())
                n.setNeg<4>(n);
            zvSimdReal dd;
            dd.setAbs(diff.dot<3>(n));
            if (diffVanished)
                dd.setZero();
            zvVector4f pos;
            // From the capsule axis, going back dd reaches the edge and going out m_rT reaches the
            // triangle's surface.
            pos.setAddMul(seg.m_closestPointA, n, m_rT - dd);
            setContact(slot, pos, n, dd - m_r);
            return flags;
        }
    };
} // namespace

// Solves for s, then t from the clamped s, then s again from the clamped t; the last step is
// needed because clamping t moves the best s.
void zvpCapsuleContactUtil::closestSegmentParameters(const zvVector4f& aStart, const zvVector4f& aDir,
                                                     const zvVector4f& bStart, const zvVector4f& bDir, zvVector4f& sOut,
                                                     zvVector4f& tOut)
{
    zvVector4f w;
    w.setSub(bStart, aStart);
    const zvSimdReal a = aDir.lengthSquared<3>();
    const zvSimdReal e = bDir.lengthSquared<3>();
    const zvSimdReal b = aDir.dot<3>(bDir);
    const zvSimdReal c = aDir.dot<3>(w);
    const zvSimdReal f = w.dot<3>(bDir);
    zvSimdReal det;
    det.setMax(a * e - b * b, zvSimdReal(EPS));
    // Parallel or zero-length segments leave det at its floor, and s = 1 is only a starting value.
    // For A = (0,0,0) with direction (2,0,0) and B = (0,1,0) with direction (1,0,0), t becomes 1
    // and s is then corrected to 0.5.
    zvSimdReal s = det.isGreater(zvSimdReal(EPS)) ? clamp01(safeDiv(e * c - f * b, det)) : zvSimdReal_1;
    const zvSimdReal t = clamp01(safeDiv(s * b - f, e));
    s = clamp01(safeDiv(t * b + c, a));
    sOut.setAll(s);
    tOut.setAll(t);
}

zvVector4fComparison zvpCapsuleContactUtil::closestSegmentPoints(zvVector4fComparison& endMaskOut,
                                                                 const zvVector4f& aStart, const zvVector4f& aDir,
                                                                 const zvVector4f& bStart, const zvVector4f& bDir,
                                                                 zvVector4f& pointAOut, zvVector4f& diffOut,
                                                                 zvSimdReal& distanceSquaredOut)
{
    zvVector4f s, t;
    closestSegmentParameters(aStart, aDir, bStart, bDir, s, t);
    pointAOut.setAddMul(aStart, aDir, s);
    zvVector4f pointB;
    pointB.setAddMul(bStart, bDir, t);
    diffOut.setSub(pointAOut, pointB);
    distanceSquaredOut = diffOut.lengthSquared<3>();
    zvVector4f params;
    params.set(s.getX(), s.getX(), t.getX(), t.getX());
    // Exact comparison works here because clamping yields exactly 0 or 1.
    endMaskOut = params.equal(zvVector4f(1.0f, 0.0f, 1.0f, 0.0f));
    return endMaskOut;
}

zvResult zvpCapsuleContactUtil::closestPointCapsuleCapsule(const zvVector4f& a0, const zvVector4f& a1,
                                                           const zvVector4f& b0, const zvVector4f& b1,
                                                           zvSimdReal radiusA, zvSimdReal radiusB, zvSimdReal tolerance,
                                                           zvVector4f& positionOut, zvVector4f& normalOut)
{
    zvVector4f dA, dB, pointA, v;
    dA.setSub(a1, a0);
    dB.setSub(b1, b0);
    zvVector4fComparison ends;
    zvSimdReal q;
    closestSegmentPoints(ends, a0, dA, b0, dB, pointA, v, q);
    const zvSimdReal reach = radiusA + radiusB + tolerance;
    if (q.isGreater(reach * reach))
        return ZV_FAILURE;

    zvSimdReal d;
    d.setSqrt(q);
    zvVector4f n = v;
    if (q.isLessEqualZero())
    {
        // Touching axes: any direction across both will do.
        n.setCross(dA, dB);
        if (!n.lengthSquared<3>().isGreater(zvSimdReal(EPS)))
        {
            // Parallel axes: choosing the larger of y and z keeps the vector non-zero as long as
            // dA has length. For dA = (2,0,0) the second form gives (0,2,0).
            const zvReal x = dA.getComponent(0), y = dA.getComponent(1), z = dA.getComponent(2);
            if (std::fabs(y) < std::fabs(z))
                n.set(-z, 0.0f, x, 0.0f);
            else
                n.set(-y, x, 0.0f, 0.0f);
        }
    }
    n.normalize<3>();
    normalOut.setXYZ_W(n, d - (radiusA + radiusB));
    // With the axes 1 apart and radii 0.6 and 0.5, the distance is -0.1 and the position lies 0.5
    // back from pointA, which is 0.5 out from B's axis.
    positionOut.setAddMul(pointA, n, radiusB - d);
    return ZV_SUCCESS;
}

zvResult zvpCapsuleContactUtil::closestPointCapsuleCapsule(const zvVector4f* capsuleA, zvReal radiusA,
                                                           const zvVector4f* capsuleB, zvReal radiusB, zvReal tolerance,
                                                           ContactPoint& pointOut)
{
    return closestPointCapsuleCapsule(capsuleA[0], capsuleA[1], capsuleB[0], capsuleB[1], radiusA, radiusB, tolerance,
                                      pointOut.m_position, pointOut.m_separatingNormal);
}

void zvpCapsuleContactUtil::capsuleTriangleContacts(const zvVector4f* capsule, zvReal capsuleRadius,
                                                    const zvVector4f* triangle, zvReal triangleRadius,
                                                    const PointTriangleDistanceCache& cache, zvReal tolerance,
                                                    bool edgeMode, ContactPoint* points, zvpFeatureOutput* features)
{
    // Cleared first, so that the early return below reports no features.
    if (features)
        features[0].m_numFeatures = features[1].m_numFeatures = features[2].m_numFeatures = 0;
    TriangleFrame tf;
    tf.m_tri = triangle;
    tf.m_rT = triangleRadius;
    tf.m_r = capsuleRadius + triangleRadius;
    calcTrianglePlaneEquations(triangle, cache, tf.m_planes, tf.m_normal);
    const zvVector4f D[2] = {tf.distances(capsule[0]), tf.distances(capsule[1])};
    const zvSimdReal h[2] = {D[0].getW(), D[1].getW()};

    const zvSimdReal untouched = zvSimdReal(UNTOUCHED) - tf.m_r - tf.m_r;
    for (int i = 0; i < 3; ++i)
    {
        points[i].m_position.setZero();
        points[i].m_separatingNormal.set(zvSimdReal_0, zvSimdReal_0, zvSimdReal_0, untouched);
    }

    // Both ends beyond one edge line or the plane (either side): nothing near.
    const zvSimdReal m = tf.m_r + zvSimdReal(tolerance);
    zvVector4f mm;
    mm.setAll(m);
    // Both ends must exceed the limit in the same lane; being beyond two different edges proves
    // nothing, as the axis may still cross a corner. Lane 3 covers the front of the plane, and the
    // back needs its own test.
    const int outside = D[0].greater(mm).getMask() & D[1].greater(mm).getMask();
    if (outside || (h[0].isLess(-m) && h[1].isLess(-m)))
        return;

    zvVector4f zero;
    zero.setZero();
    // Bits 0 to 2 mean inside that edge and bit 3 means below the plane. An end exactly on a plane
    // leaves its bit clear, so it counts as outside or above.
    const int in[2] = {D[0].less(zero).getMask(), D[1].less(zero).getMask()};
    const zvVector4f axis = [&]
    {
        zvVector4f a;
        a.setSub(capsule[1], capsule[0]);
        return a;
    }();

    if ((in[0] ^ in[1]) & 8)
    {
        zvVector4f cross, dd;
        dd.setSub(D[1], D[0]);
        // Plane distances change linearly along the axis, so interpolating them gives those of the
        // crossing point. Heights 0.3 and -0.1 give a fraction of 0.75. The divisor cannot be
        // zero, since exactly one height is negative.
        cross.setAddMul(D[0], dd, safeDiv(h[0], h[0] - h[1]));
        if ((cross.less(zero).getMask() & 7) == 7)
        {
            // The axis pierces the face: the shallowest way out wins slot 1.
            ContactPoint& slot = points[1];
            // The lowest start value lets the first candidate in; after that a larger, less
            // negative distance wins.
            slot.m_separatingNormal.setW(-zvSimdReal_Max);
            for (int j = 0; j < 2; ++j)
            {
                if ((in[j] & 7) != 7)
                    continue;
                zvSimdReal a;
                a.setAbs(h[j]);
                if ((-a - tf.m_r).isGreater(slot.m_separatingNormal.getW()))
                    tf.faceContact(capsule[j], h[j], true, slot);
            }
            const zvSimdReal eta = h[1] - h[0];
            for (int k = 0; k < 3; ++k)
            {
                // Works in the plane across edge k, with edge distance and height as coordinates
                // and the edge at the origin. For ends (-0.3, 0.4) and (-0.3, -0.4), alpha is 0
                // and eta -0.8, so num is -0.24, d2 is 0.0576 / 0.64 = 0.09 and u is 0.5: the axis
                // passes 0.3 inside the edge.
                const zvSimdReal d0k(D[0].getComponent(k));
                const zvSimdReal alpha = zvSimdReal(D[1].getComponent(k)) - d0k;
                const zvSimdReal len2 = alpha * alpha + eta * eta;
                const zvSimdReal num = alpha * h[0] - d0k * eta;
                const zvSimdReal d2 = safeDiv(num * num, len2);
                // The value is minus the current depth, and squaring drops the sign, so only a
                // shallower edge passes.
                const zvSimdReal limit = slot.m_separatingNormal.getW() + tf.m_r;
                if (!d2.isLess(limit * limit))
                    continue;
                const zvSimdReal u = -safeDiv(d0k * alpha + h[0] * eta, len2);
                if (!u.isGreater(zvSimdReal(-0.0001f)) || !u.isLess(zvSimdReal(1.0001f)))
                    continue;
                zvSimdReal absEta;
                absEta.setAbs(eta);
                zvVector4f n, axisPoint, pos;
                // Perpendicular to both axis and edge. Using the absolute eta keeps the edge part
                // pointing outwards, and the sign of alpha follows eta to preserve the right
                // angle.
                n.setMul(tf.edgePlaneNormal(k), absEta);
                n.subMul(tf.m_normal, eta.isLessZero() ? -alpha : alpha);
                n.normalize<3>();
                axisPoint.setAddMul(capsule[0], axis, u);
                zvSimdReal d;
                d.setSqrt(d2);
                pos.setAddMul(axisPoint, n, tf.m_rT + d);
                setContact(slot, pos, n, -d - tf.m_r);
            }
            if (features)
                for (int i = 0; i < 3; ++i)
                    setFace(features + i);
            return;
        }
    }

    // True when no single edge has both ends outside it. Both ends may still lie outside, beyond
    // different edges, so each is checked again below.
    if (((in[0] | in[1]) & 7) == 7)
    {
        // Over the face: each end point gets its own slot.
        for (int j = 0; j < 2; ++j)
        {
            if ((in[j] & 7) == 7)
            {
                tf.faceContact(capsule[j], h[j], false, points[j]);
                if (features)
                    setFace(features + j);
                continue;
            }
            // A closest point clamped to the far end belongs to the other slot; rejecting it keeps
            // both slots from reporting the same end.
            const int otherEnd = j == 0 ? zvLineSegmentUtil::CLAMP_A_END : zvLineSegmentUtil::CLAMP_A_START;
            for (int k = 0; k < 3; ++k)
            {
                if (in[j] & (1 << k))
                    continue;
                const int flags = tf.edgeCandidate(capsule, axis, k, otherEnd, points[j]);
                if (features)
                    setEdgeFeature(features + j, k,
                                   flags & (zvLineSegmentUtil::CLAMP_B_END | zvLineSegmentUtil::CLAMP_B_START));
            }
        }
        return;
    }

    if (edgeMode)
    {
        // Slots that get no contact are left at the tolerance, which is not below it and so reads
        // as no contact.
        for (int i = 0; i < 3; ++i)
            points[i].m_separatingNormal.setW(zvSimdReal(tolerance));
        for (int k = 0; k < 3; ++k)
        {
            // Only edges with both ends outside are tested, and at least one exists, because the
            // branch above did not apply.
            if ((in[0] | in[1]) & (1 << k))
                continue;
            const zvVector4f edge[2] = {triangle[nextIndex(k)], triangle[prevIndex(k)]};
            const int flags =
                zvCollideCapsuleUtil::capsuleCapsuleContacts(capsule, capsuleRadius, edge, triangleRadius, points);
            if (features)
                for (int i = 0; i < 3; ++i)
                    setEdgeFeature(features + i, k,
                                   flags & (zvLineSegmentUtil::CLAMP_B_END | zvLineSegmentUtil::CLAMP_B_START));
        }
        return;
    }

    // Beside the triangle: the nearest edge point for slot 0.
    int entry = 0;
    for (int k = 0; k < 3; ++k)
    {
        // Unlike the edgeMode loop, an edge with just one end outside is tested too. All edges
        // compete for slot 0 and no clamp is rejected, so the nearest one stays.
        if (in[0] & in[1] & (1 << k))
            continue;
        const int flags = tf.edgeCandidate(capsule, axis, k, 0, points[0]);
        if (features)
            setEdgeFeature(features + entry, k,
                           flags & (zvLineSegmentUtil::CLAMP_B_END | zvLineSegmentUtil::CLAMP_B_START));
        if (flags & zvLineSegmentUtil::CLAMP_A_END)
            entry = 1;
    }
}
