/*
 * Casts a moving segment against flat polygons and reports, over the position u along the segment
 * (0 left, 1 right), where it meets them during the motion. The public overloads pack their
 * arguments into a Motion and pass it to one function per kind of shape, which gathers the shape's
 * edges as point pairs with a normal. castAgainstPolygon then picks the solver: a pure translation
 * gives linear pieces v = slope * u + offset, while a motion with separate end positions gives
 * ranges of u only. Nothing is kept between calls; the caller's partition must come in empty, and
 * false means no contact was recorded.
 */
#include <Ai/Internal/SegmentCasting/zvaiSegmentCastingUtil.h>

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <cmath>

namespace
{
    typedef zvaiIntervalPartition::Interval Interval;

    // Absolute tolerance per component in allSmall3; it does not scale with the size of the
    // geometry.
    const zvReal s_floatEpsilon = 1.1920929e-07f;
    // A little below the largest float: the ends of unbounded ranges.
    const zvReal s_max = 3.40282e38f;

    // Room for an edge list of 8 edges on the stack.
    typedef zvInplaceArray<zvVector4f, 16> EdgeList;

    // The fourth component is left out on purpose, since positions passed in may carry any w.
    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() * b.getComponent<0>() + a.getComponent<1>() * b.getComponent<1>() +
               a.getComponent<2>() * b.getComponent<2>();
    }

    // Clearing w makes the result a pure direction, so it can serve as a matrix column or be added
    // to a point without disturbing w. Subtracting a zero vector is used below just to strip w.
    zvVector4f sub3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        d.zeroComponent3();
        return d;
    }

    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        c.zeroComponent3();
        return c;
    }

    // Applied to a normalized3 result this detects just the zero vector, as a unit vector has at
    // least one component of about 0.577 or more.
    bool allSmall3(const zvVector4f& v)
    {
        return std::fabs(v.getComponent<0>()) <= s_floatEpsilon && std::fabs(v.getComponent<1>()) <= s_floatEpsilon &&
               std::fabs(v.getComponent<2>()) <= s_floatEpsilon;
    }

    // Exact comparison without tolerance: even the slightest motion counts as motion.
    bool equal3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() == b.getComponent<0>() && a.getComponent<1>() == b.getComponent<1>() &&
               a.getComponent<2>() == b.getComponent<2>();
    }

    // Unit vector along v; zero for a zero vector.
    zvVector4f normalized3(const zvVector4f& v)
    {
        // The zero result is relied on by callers: parallel or degenerate inputs reach them as a
        // zero normal, which they reject, rather than as infinities.
        const zvReal len = std::sqrt(dot3(v, v));
        zvVector4f n;
        if (len > 0.0f)
        {
            n.setMul(v, zvSimdReal(1.0f / len));
        }
        else
        {
            n.setZero();
        }
        return n;
    }

    // m * v for a direction (w ignored) or a point (w taken as 1).
    zvVector4f transform(const zvMatrix4f& m, const zvVector4f& v, bool isPoint)
    {
        zvVector4f r;
        r.setMul(m.getColumn<0>(), zvSimdReal(v.getComponent<0>()));
        r.addMul(m.getColumn<1>(), zvSimdReal(v.getComponent<1>()));
        r.addMul(m.getColumn<2>(), zvSimdReal(v.getComponent<2>()));
        // The translation column applies to points only. The w of v is never read, so the caller's
        // flag decides and not the vector's contents.
        if (isPoint)
        {
            r.add(m.getColumn<3>());
        }
        return r;
    }

    // Plane through the polygon: (N, -(N . first point)).
    zvReal planeDistance(const zvVector4f& normal, const zvVector4f* edgePoints, int numEdgePoints)
    {
        // An empty polygon has no first point to read and gets 0. The remaining points are assumed
        // to lie in the same plane.
        return numEdgePoints > 0 ? -dot3(normal, edgePoints[0]) : 0.0f;
    }

    // Coefficients (Kuv, Ku, Kv, K0) of the plane (n, w) on the patch, so that
    // P(X(u, v)) = Kuv u v + Ku u + Kv v + K0.
    zvVector4f patchCoefficients(const zvVector4f& n, zvReal w, const zvVector4f& leftStart, const zvVector4f& s0,
                                 const zvVector4f& s1MinusS0, const zvVector4f& leftMotion)
    {
        // A point of the patch is X(u, v) = leftStart + u s0 + v leftMotion + u v s1MinusS0.
        // Putting it into n . X + w and collecting terms gives these four values, in the order uv,
        // u, v, constant.
        return zvVector4f(dot3(n, s1MinusS0), dot3(n, s0), dot3(n, leftMotion), dot3(n, leftStart) + w);
    }

    // Records a range of u alone, with no slope or offset; the turned solver uses it for each of
    // its partial ranges.
    void appendDomain(zvaiIntervalPartition& partition, zvReal leftX, zvReal rightX)
    {
        partition.appendInterval(Interval::makeDomain(leftX, rightX));
    }

    zvReal clamp01(zvReal x)
    {
        return zvClamp(x, 0.0f, 1.0f);
    }
} // namespace

// For a translation the third slot holds the displacement and not an end position. The fourth slot
// is unused and zeroed; m_turned tells castAgainstPolygon how to read the array.
zvaiSegmentCastingUtil::Motion::Motion(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                       const zvVector4f& displacement)
    : m_turned(false)
{
    m_points[0] = leftStart;
    m_points[1] = rightStart;
    m_points[2] = displacement;
    m_points[3].setZero();
}

// Here the third and fourth slots hold end positions, so the segment may turn and change length on
// the way; each of its points still moves in a straight line.
zvaiSegmentCastingUtil::Motion::Motion(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                       const zvVector4f& leftEnd, const zvVector4f& rightEnd)
    : m_turned(true)
{
    m_points[0] = leftStart;
    m_points[1] = rightStart;
    m_points[2] = leftEnd;
    m_points[3] = rightEnd;
}

// Works in the sweep plane spanned by the segment s and the displacement d, where the polygon's
// plane shows up as a line v(u) = slope * u + offset. That line is clipped to 0 <= v <= 1 and then
// to the parts inside the polygon. Example: a segment from (0,0,0) to (1,0,0) moving by (0,2,0)
// against a wall in the plane y = 1 has slope 0 and offset 0.5, so all of it touches halfway
// through the motion.
bool zvaiSegmentCastingUtil::castSegmentAgainstPolygon(const zvVector4f& leftStartIn, const zvVector4f& rightStartIn,
                                                       const zvVector4f& displacement, const zvVector4f* edgePoints,
                                                       int numEdgePoints, const zvVector4f& normal, int intData,
                                                       zvaiIntervalPartition& partition)
{
    ZV_ASSERT(0x3C4E1A01, partition.getNumIntervals() == 0, "partition.getNumIntervals() == 0");
    ZV_ASSERT(0x3C4E1A02, displacement.getW().isEqualZero(), "displacement.getW().isEqualZero()");
    ZV_ASSERT(0x3C4E1A03, leftStartIn.distanceToSquared(rightStartIn).isGreaterZero(),
              "leftStartIn.distanceToSquared(rightStartIn).isGreaterZero()");
    const zvVector4f d = sub3(displacement, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // Without motion there is no sweep plane, and the divisions by normal . d below would have
    // nothing to divide by.
    if (dot3(d, d) == 0.0f)
    {
        return false;
    }
    const zvVector4f s = sub3(rightStartIn, leftStartIn);
    const zvVector4f sweepNormal = normalized3(cross3(s, d));
    // A segment sliding along its own direction sweeps no area, so s and d give no normal and no
    // contact is reported.
    if (allSmall3(sweepNormal))
    {
        return false;
    }

    // The inverse maps a world point to (u, v, n): point = leftStart + u S + v D + n Ns.
    zvVector4f origin = leftStartIn;
    // The origin must be a point (w = 1) for the matrix to be affine; otherwise its inverse would
    // not undo the translation by leftStart.
    origin.setComponent<3>(1.0f);
    zvMatrix4f frame, inverse;
    frame.setColumns(s, d, sweepNormal, origin);
    const zvResult invertResult = zvMatrix4Util::invert(frame, inverse, 0.001f);
    ZV_ASSERT(0x3C4E1A04, invertResult.isSuccess(), "invertResult.isSuccess()");
    if (!invertResult.isSuccess())
    {
        return false;
    }

    // The polygon plane cuts the sweep plane along a line; its direction in (u, v, n).
    const zvReal planeW = planeDistance(normal, edgePoints, numEdgePoints);
    // The cut line is perpendicular to both normals, hence the cross product. It is transformed as
    // a direction, so its components are the changes in u, v and n along the line.
    const zvVector4f g = transform(inverse, cross3(sweepNormal, normal), false);
    // With almost no change in u the line runs along the displacement, so v is not a function of
    // u. A polygon parallel to the sweep plane also ends here, because its cross product vanishes.
    if (std::fabs(g.getComponent<0>()) < 0.001f)
    {
        return false;
    }
    const zvReal slope = g.getComponent<1>() / g.getComponent<0>();
    // Rate at which the distance to the polygon's plane changes over the full displacement. It is
    // zero when the displacement lies in that plane, which the test on g should already have
    // caught.
    const zvReal denom = dot3(normal, d);
    ZV_ASSERT(0x3C4E1A05, denom != 0.0f, "!denom.isEqualZero()");
    if (denom == 0.0f)
    {
        return false;
    }
    // The value v at u = 0, from solving normal . (leftStart + v d) + planeW = 0.
    const zvReal offset = -(dot3(normal, leftStartIn) + planeW) / denom;

    // The u where the hit lies within the displacement, 0 <= v(u) <= 1.
    zvReal uA, uB;
    // A rising line enters at v = 0 and leaves at v = 1. Example: slope 2 and offset -0.5 give uA
    // = 0.5 / 2 = 0.25 and uB = 1.5 / 2 = 0.75.
    if (slope > 0.0f)
    {
        uA = zvMax2(-offset / slope, 0.0f);
        uB = zvMin2((1.0f - offset) / slope, 1.0f);
    }
    else if (slope < 0.0f)
    {
        // For a falling line the roles swap: v = 1 bounds the left and v = 0 the right. Slope -1
        // with offset 0.5 gives uA = max(-0.5, 0) = 0 and uB = 0.5.
        uA = zvMax2((1.0f - offset) / slope, 0.0f);
        uB = zvMin2(-offset / slope, 1.0f);
    }
    else
    {
        // A constant v cannot be divided by the slope: either the whole segment hits at that
        // fraction or none of it does.
        if (offset < 0.0f || offset > 1.0f)
        {
            return false;
        }
        uA = 0.0f;
        uB = 1.0f;
    }
    // Written as a negation so that NaN bounds are rejected too. Slope 2 with offset 1.5 gives uA
    // = 0 and uB = -0.25: the plane was already passed before the motion began.
    if (!(uA < uB))
    {
        return false;
    }

    // Where the polygon's edges cross the sweep plane: pairs of crossings bound the cut line's parts inside.
    zvArray<zvFloat32, zvContainerTempAllocator> crossings;
    // Each edge takes two points and adds at most one crossing, so this capacity is never
    // exceeded.
    crossings.reserve(numEdgePoints);
    for (int k = 0; k + 1 < numEdgePoints; k += 2)
    {
        const zvVector4f a = transform(inverse, edgePoints[k], true);
        const zvVector4f b = transform(inverse, edgePoints[k + 1], true);
        // The third coordinate is the signed distance from the sweep plane, because that axis is a
        // unit normal.
        const zvReal an = a.getComponent<2>();
        const zvReal bn = b.getComponent<2>();
        // Zero counts as the positive side at both ends. A vertex exactly on the sweep plane thus
        // gets one consistent side, and a closed outline yields an even number of crossings. An
        // edge lying in the plane adds none.
        if ((an >= 0.0f) != (bn >= 0.0f))
        {
            // The signs differ, so an - bn is not zero and t lies in 0..1. Example: an = 3 and bn
            // = -1 give t = 0.75.
            const zvReal t = an / (an - bn);
            const zvReal u = a.getComponent<0>() + (b.getComponent<0>() - a.getComponent<0>()) * t;
            // Points out of float range give no crossing rather than a value the sort cannot order.
            if (std::isfinite(u))
            {
                crossings.pushBack(u);
            }
        }
    }
    ZV_ASSERT(0x3C4E1A06, crossings.getSize() % 2 == 0, "crossings.getSize() % 2 == 0");
    const int numPairs = crossings.getSize() / 2;
    // The sort takes an inclusive last index, which would be -1 for an empty array.
    if (numPairs > 0)
    {
        zvAlgorithm::quickSortFloat(crossings.begin(), 0, crossings.getSize() - 1);
    }

    // The polygon is flat, so all pieces lie on the same line v(u); slope, offset and data are set
    // once and just the ends vary.
    Interval hit;
    hit.m_slope = slope;
    hit.m_offset = offset;
    hit.m_intData = intData;
    auto appendHit = [&](zvReal left, zvReal right)
    {
        hit.m_leftX = left;
        hit.m_rightX = right;
        partition.appendInterval(hit);
    };
    int k = 0;
    // Skips the inside parts that end at or before uA; they are touched outside the displacement
    // or left of the segment.
    while (k < numPairs && !(crossings[2 * k + 1] > uA))
    {
        ++k;
    }
    // This part starts before uA and has to be trimmed on the left. With crossings 0.1, 0.4, 0.6,
    // 0.9 and bounds 0.25 to 0.75, it yields 0.25 to 0.4 here, and the loop below adds 0.6 to
    // 0.75.
    if (k < numPairs && crossings[2 * k] < uA)
    {
        const zvReal right = zvMin2(uB, crossings[2 * k + 1]);
        if (right > uA)
        {
            appendHit(uA, right);
        }
        ++k;
    }
    for (; k < numPairs; ++k)
    {
        const zvReal start = crossings[2 * k];
        const zvReal end = crossings[2 * k + 1];
        // The crossings are sorted, so once a part reaches past uB no later one can contribute; it
        // is trimmed on the right and the walk stops.
        if (end > uB)
        {
            if (start < uB)
            {
                appendHit(start, uB);
            }
            break;
        }
        // Equal crossings come from an outline merely touched at a point, and an empty piece must
        // not be appended.
        if (start != end)
        {
            appendHit(start, end);
        }
    }
    return partition.getNumIntervals() > 0;
}

// Every point of the segment moves straight from its start to its end, so the sweep is a bilinear
// patch and the contact with a plane is a curve in (u, v). The solver takes the u range where that
// curve stays within the motion, then cuts it down by one edge after another. This treats the
// polygon as convex, with edges running counter-clockwise about the normal.
bool zvaiSegmentCastingUtil::castTurnedSegmentAgainstPolygon(const zvVector4f& leftStartIn,
                                                             const zvVector4f& rightStartIn,
                                                             const zvVector4f& leftEndIn, const zvVector4f& rightEndIn,
                                                             const zvVector4f* edgePoints, int numEdgePoints,
                                                             const zvVector4f& normal, int intData,
                                                             zvaiIntervalPartition& partition)
{
    ZV_ASSERT(0x3C4E1A01, partition.getNumIntervals() == 0, "partition.getNumIntervals() == 0");
    const zvSimdReal oneENegFour(1e-4f);
    ZV_ASSERT(0x3C4E1A07, !leftStartIn.allEqual<3>(rightStartIn, oneENegFour),
              "!leftStartIn.allEqual<3>(rightStartIn, oneENegFour)");
    ZV_ASSERT(0x3C4E1A08, !leftEndIn.allEqual<3>(rightEndIn, oneENegFour),
              "!leftEndIn.allEqual<3>(rightEndIn, oneENegFour)");
    // A segment whose ends trade places would shrink to a point halfway, so that motion is
    // asserted against.
    if (leftStartIn.allEqual<3>(rightEndIn, oneENegFour))
    {
        ZV_ASSERT(0x3C4E1A09,
                  !leftStartIn.allEqual<3>(rightEndIn, oneENegFour) ||
                      !rightStartIn.allEqual<3>(leftEndIn, oneENegFour),
                  "!leftStartIn.allEqual<3>(rightEndIn, oneENegFour) || !rightStartIn.allEqual<3>(leftEndIn, "
                  "oneENegFour)");
    }
    // Both ends at rest means no sweep. One resting end is allowed: the segment then pivots about
    // it.
    if (equal3(leftStartIn, leftEndIn) && equal3(rightStartIn, rightEndIn))
    {
        return false;
    }

    const zvVector4f s0 = sub3(rightStartIn, leftStartIn);
    const zvVector4f s1 = sub3(rightEndIn, leftEndIn);
    const zvVector4f s1MinusS0 = sub3(s1, s0);
    const zvVector4f leftMotion = sub3(leftEndIn, leftStartIn);
    // The curve is where these coefficients sum to zero: a u v + b u + c v + d = 0, that is v =
    // -(b u + d) / (a u + c).
    const zvVector4f curve = patchCoefficients(normal, planeDistance(normal, edgePoints, numEdgePoints), leftStartIn,
                                               s0, s1MinusS0, leftMotion);
    if (!appendRangeWithinPatch(curve, partition))
    {
        return false;
    }
    // Holds the range for one edge at a time and is cleared after each, since the ranges are
    // appended and those of the previous edge would otherwise count for the next.
    zvaiIntervalPartition inside;
    for (int k = 0; k + 1 < numEdgePoints; k += 2)
    {
        // The edge's inward normal in the polygon plane.
        const zvVector4f m = cross3(normal, sub3(edgePoints[k + 1], edgePoints[k]));
        // This plane contains the edge and stands perpendicular to the polygon. Its normal is not
        // of unit length, which is enough because just the sign of the distance is used.
        const zvVector4f edgePlane =
            patchCoefficients(m, -dot3(m, edgePoints[k]), leftStartIn, s0, s1MinusS0, leftMotion);
        if (!appendRangeInsideEdge(curve, edgePlane, inside))
        {
            // The partition still holds what the earlier edges left over; it is emptied so that
            // false never comes with intervals.
            partition.clear();
            return false;
        }
        partition.intersectWith(inside);
        if (partition.getNumIntervals() == 0)
        {
            return false;
        }
        inside.clear();
    }
    // The ranges were built from their ends alone, so the caller's value is stamped on them once
    // they are final.
    partition.setIntData(intData);
    return true;
}

// Both solvers read edgePoints two by two, each pair being one edge, so edges may come in any
// order. The turned solver also needs each edge to keep its direction, as that decides which side
// is inside.
bool zvaiSegmentCastingUtil::castAgainstPolygon(const Motion& motion, const zvVector4f* edgePoints, int numEdgePoints,
                                                const zvVector4f& normal, int intData, zvaiIntervalPartition& partition)
{
    const zvVector4f* p = motion.m_points;
    if (motion.m_turned)
    {
        return castTurnedSegmentAgainstPolygon(p[0], p[1], p[2], p[3], edgePoints, numEdgePoints, normal, intData,
                                               partition);
    }
    return castSegmentAgainstPolygon(p[0], p[1], p[2], edgePoints, numEdgePoints, normal, intData, partition);
}

// Finds the u in 0..1 for which the curve's v lies in 0..1. The curve is a line when a is zero and
// otherwise a hyperbola with a pole in u, so up to two separate ranges can result.
bool zvaiSegmentCastingUtil::appendRangeWithinPatch(const zvVector4f& curve, zvaiIntervalPartition& partition)
{
    const zvReal a = curve.getComponent<0>();
    const zvReal b = curve.getComponent<1>();
    const zvReal c = curve.getComponent<2>();
    const zvReal d = curve.getComponent<3>();
    if (a == 0.0f)
    {
        // With a and c both zero the equation does not contain v, so there is no contact fraction
        // to solve for.
        if (c == 0.0f)
        {
            return false;
        }
        if (b != 0.0f)
        {
            // t1 is the u where v = 1 and t0 the u where v = 0. Example: b = 1, c = -1, d = -0.25
            // means v = u - 0.25, so t1 = 1.25 is clamped to 1, t0 = 0.25 and the range is 0.25 to
            // 1. If both clamp to the same end, the line misses the patch.
            const zvReal t1 = clamp01((-c - d) / b);
            const zvReal t0 = clamp01(-d / b);
            if (t0 != t1)
            {
                appendDomain(partition, zvMin2(t0, t1), zvMax2(t0, t1));
            }
        }
        else if ((-d > 0.0f) == (c > 0.0f) && (-d <= c) == (c > 0.0f))
        {
            appendDomain(partition, 0.0f, 1.0f);
        }
        return partition.getNumIntervals() > 0;
    }
    // Dividing by a leaves v = -(bp u + dp) / (u + cp), with its pole at u = -cp and the value -bp
    // approached far from it.
    const zvReal inv = 1.0f / a;
    const zvReal bp = b * inv;
    const zvReal cp = c * inv;
    const zvReal dp = d * inv;
    const zvReal pole = -cp;
    const zvReal asymptote = -bp;
    // f is the u where v = 0 and g the u where v = 1, both clamped to the segment. The substitute
    // 0 is never read: it arises for an asymptote of exactly 0 or 1, and the branches below then
    // do not use that value.
    const zvReal f = bp != 0.0f ? clamp01(-dp / bp) : 0.0f;
    const zvReal g = bp + 1.0f != 0.0f ? clamp01((-cp - dp) / (bp + 1.0f)) : 0.0f;
    // The derivative of v is (dp - cp bp) / (u + cp)^2, so this one comparison settles the
    // direction on both branches.
    if (dp > cp * bp)
    {
        // v rises on both sides of the pole.
        if (pole > 0.0f && asymptote < 1.0f)
        {
            const zvReal h = asymptote < 0.0f ? f : 0.0f;
            if (h < g)
            {
                appendDomain(partition, h, g);
            }
        }
        // Right of the pole v climbs from minus infinity towards the asymptote: it enters at f,
        // and leaves at g only if the asymptote lies above 1.
        if (pole < 1.0f && asymptote > 0.0f)
        {
            const zvReal g2 = asymptote > 1.0f ? g : 1.0f;
            if (f < g2)
            {
                appendDomain(partition, f, g2);
            }
        }
    }
    else
    {
        // v falls on both sides of the pole.
        if (pole > 0.0f && asymptote > 0.0f)
        {
            const zvReal h = asymptote > 1.0f ? g : 0.0f;
            if (h < f)
            {
                appendDomain(partition, h, f);
            }
        }
        // Right of the pole v falls from infinity, so it enters at g. Example: the curve (1, 0, 0,
        // -0.5) is v = 0.5 / u; g = 0.5, the asymptote 0 is never crossed, and the range is 0.5 to
        // 1.
        if (pole < 1.0f && asymptote < 1.0f)
        {
            const zvReal f2 = asymptote < 0.0f ? f : 1.0f;
            if (g < f2)
            {
                appendDomain(partition, g, f2);
            }
        }
    }
    return partition.getNumIntervals() > 0;
}

// Finds the u for which the curve point lies on the inner side of one edge, by putting v(u) into
// the edge plane and looking at the sign of the quotient Q. The ranges are not limited to 0..1;
// intersecting them with the partition does that.
bool zvaiSegmentCastingUtil::appendRangeInsideEdge(const zvVector4f& curve, const zvVector4f& edgePlane,
                                                   zvaiIntervalPartition& partition)
{
    const zvReal a = curve.getComponent<0>();
    const zvReal b = curve.getComponent<1>();
    const zvReal c = curve.getComponent<2>();
    const zvReal d = curve.getComponent<3>();
    const zvReal a2 = edgePlane.getComponent<0>();
    const zvReal b2 = edgePlane.getComponent<1>();
    const zvReal c2 = edgePlane.getComponent<2>();
    const zvReal d2 = edgePlane.getComponent<3>();
    if (a == 0.0f && c == 0.0f)
    {
        return false;
    }
    // Q(u) = (h u^2 + 2m u + o) / (a u + c) along the curve.
    const zvReal h = a * b2 - a2 * b;
    const zvReal m = 0.5f * (a * d2 - b * c2 + c * b2 - d * a2);
    const zvReal o = c * d2 - c2 * d;
    // For a constant denominator the pole is moved to the far end that gives it the right sign
    // everywhere: left end for a positive c, right end for a negative one. The cases below then
    // need no extra branch.
    const zvReal pole = a == 0.0f ? (c > 0.0f ? -s_max : s_max) : -c / a;
    // The denominator is positive right of the pole exactly when s.
    const bool s = a >= 0.0f;
    auto end = [](bool positive) { return positive ? s_max : -s_max; };
    // Q changes sign only at roots and at the pole. Each case fills four values so that, after
    // sorting, Q is positive between the first two and between the last two; equal values make an
    // empty pair.
    zvReal v[4];
    const zvReal disc = m * m - o * h;
    if (h != 0.0f && disc > 0.0f)
    {
        // Adding the root with the sign of m avoids cancellation, and o / q gives the other root.
        // Example: h = 1, m = -2, o = 3 give disc = 1 and q = 3, so the roots are 3 and 1. As disc
        // is positive, q cannot be zero.
        const zvReal q = -(m + (m >= 0.0f ? 1.0f : -1.0f) * std::sqrt(disc));
        v[0] = q / h;
        v[1] = o / q;
        v[2] = pole;
        // The fourth value is the far end at which Q is positive. With the roots 1 and 3, a = 0
        // and c > 0, the sorted values are -s_max, 1, 3, s_max: inside is everything up to 1 and
        // everything from 3 on.
        v[3] = end((h > 0.0f) == s);
    }
    else if (h != 0.0f)
    {
        // No two real roots: the numerator has the sign of h (a double root only touches zero).
        v[0] = pole;
        v[1] = end((h > 0.0f) == s);
        v[2] = s_max;
        v[3] = s_max;
    }
    else if (m != 0.0f)
    {
        // A linear numerator over a linear denominator has the same sign at both far ends. If that
        // sign is positive, both ends enter the list and the gap between root and pole is left
        // out; if negative, two equal s_max values leave just the part between root and pole.
        v[0] = s_max;
        v[1] = end((m > 0.0f) != s);
        v[2] = pole;
        v[3] = -o / (2.0f * m);
    }
    else
    {
        // The numerator is constant, so only the pole separates the signs. With s true, a positive
        // o selects the part right of the pole and a negative o the part left of it.
        v[0] = pole;
        v[1] = end(s);
        v[2] = end(o > 0.0f);
        v[3] = s_max;
    }
    // Sort the four break values.
    for (int i = 1; i < 4; ++i)
    {
        for (int j = i; j > 0 && v[j] < v[j - 1]; --j)
        {
            const zvReal t = v[j];
            v[j] = v[j - 1];
            v[j - 1] = t;
        }
    }
    if (v[0] < v[1])
    {
        appendDomain(partition, v[0], v[1]);
    }
    if (v[2] < v[3])
    {
        appendDomain(partition, v[2], v[3]);
    }
    return partition.getNumIntervals() > 0;
}

// The edges run a, b, c around the normal (b - a) x (c - a), which gives the turned solver its
// inner sides. A triangle without area has a zero normal, and both solvers then report no contact.
bool zvaiSegmentCastingUtil::castAgainstTriangle(const Motion& motion, const zvVector4f& a, const zvVector4f& b,
                                                 const zvVector4f& c, int intData, zvaiIntervalPartition& partition)
{
    const zvVector4f points[6] = {a, b, b, c, c, a};
    const zvVector4f normal = normalized3(cross3(sub3(b, a), sub3(c, a)));
    return castAgainstPolygon(motion, points, 6, normal, intData, partition);
}

bool zvaiSegmentCastingUtil::castAgainstGeometryTriangle(const Motion& motion, const zvGeometry& geometry,
                                                         int triangleIndex, int intData,
                                                         zvaiIntervalPartition& partition)
{
    // Both the triangle index and its three vertex indices are checked, so a bad index yields
    // false even where asserts are compiled out.
    const int numVertices = geometry.m_vertices.getSize();
    const bool triangleOk = triangleIndex >= 0 && triangleIndex < geometry.m_triangles.getSize();
    ZV_ASSERT(0x3C4E1A0A, triangleOk, "Index out-of-range");
    if (!triangleOk)
    {
        return false;
    }
    const zvGeometry::Triangle& t = geometry.m_triangles[triangleIndex];
    const bool verticesOk =
        t.m_a >= 0 && t.m_a < numVertices && t.m_b >= 0 && t.m_b < numVertices && t.m_c >= 0 && t.m_c < numVertices;
    ZV_ASSERT(0x3C4E1A0A, verticesOk, "Index out-of-range");
    if (!verticesOk)
    {
        return false;
    }
    return castAgainstTriangle(motion, geometry.m_vertices[t.m_a], geometry.m_vertices[t.m_b],
                               geometry.m_vertices[t.m_c], intData, partition);
}

// Casts against the wall that the edge sweeps out along the extrusion, as a parallelogram with
// four edges.
bool zvaiSegmentCastingUtil::castAgainstExtrudedEdge(const Motion& motion, const zvVector4f& edgeStart,
                                                     const zvVector4f& edgeEnd, const zvVector4f& extrusion,
                                                     int intData, zvaiIntervalPartition& partition)
{
    const zvVector4f e = sub3(extrusion, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
    const zvVector4f n = cross3(sub3(edgeEnd, edgeStart), e);
    // The edge and the extrusion are parallel, or one of them is close to zero, so the wall has no
    // usable area.
    if (allSmall3(n))
    {
        return false;
    }
    zvVector4f endUp, startUp;
    endUp.setAdd(edgeEnd, e);
    startUp.setAdd(edgeStart, e);
    // Going along the edge, up, back and down matches the direction of n = edge x extrusion, so
    // the inner side of the first edge faces along the extrusion.
    const zvVector4f points[8] = {edgeStart, edgeEnd, edgeEnd, endUp, endUp, startUp, startUp, edgeStart};
    return castAgainstPolygon(motion, points, 8, normalized3(n), intData, partition);
}

bool zvaiSegmentCastingUtil::castAgainstNavMeshFace(const Motion& motion, const zvaiNavMesh& mesh, int faceIndex,
                                                    int intData, zvaiIntervalPartition& partition)
{
    const bool faceOk = faceIndex >= 0 && faceIndex < mesh.getNumFaces();
    ZV_ASSERT(0x3C4E1A0A, faceOk, "Index out-of-range");
    if (!faceOk)
    {
        return false;
    }
    const zvaiNavMesh::Face& face = mesh.getFace(faceIndex);
    EdgeList points;
    // A face owns a contiguous run of edges, and each adds both of its end points, so vertices
    // shared by neighbouring edges appear twice.
    for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
    {
        const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
        points.pushBack(mesh.getVertex(edge.m_a));
        points.pushBack(mesh.getVertex(edge.m_b));
    }
    zvVector4f normal;
    zvaiNavMeshUtils::calcFaceNormal(mesh, faceIndex, normal);
    return castAgainstPolygon(motion, points.begin(), points.getSize(), normal, intData, partition);
}

bool zvaiSegmentCastingUtil::castAgainstNavMeshInstanceFace(const Motion& motion, const zvaiNavMeshInstance& instance,
                                                            int faceIndex, int intData,
                                                            zvaiIntervalPartition& partition)
{
    const bool faceOk = faceIndex >= 0 && faceIndex < instance.getNumFaces();
    ZV_ASSERT(0x3C4E1A0A, faceOk, "Index out-of-range");
    // Hidden faces give no contact, while an index out of range also raises the assert.
    if (!faceOk || (instance.getFaceFlags(faceIndex) & zvaiNavMesh::FACE_HIDDEN) != 0)
    {
        return false;
    }
    const zvaiNavMesh::Face& face = instance.getFace(faceIndex);
    EdgeList points;
    for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
    {
        const zvaiNavMesh::Edge& edge = instance.getEdge(e);
        points.pushBack(instance.getVertexPositionLocal(edge.m_a));
        points.pushBack(instance.getVertexPositionLocal(edge.m_b));
    }
    zvVector4f normal;
    zvaiNavMeshUtils::calcFaceNormalWorld(instance, faceIndex, normal);
    return castAgainstPolygon(motion, points.begin(), points.getSize(), normal, intData, partition);
}

bool zvaiSegmentCastingUtil::castAgainstEdgeGeometryFace(const Motion& motion, const zvaiEdgeGeometry& geometry,
                                                         const zvaiFaceEdges& faceEdges, int faceIndex, int intData,
                                                         zvaiIntervalPartition& partition)
{
    const bool faceOk = faceIndex >= 0 && faceIndex < faceEdges.getNumFaces();
    ZV_ASSERT(0x3C4E1A0A, faceOk, "Index out-of-range");
    if (!faceOk)
    {
        return false;
    }
    const zvaiEdgeGeometry::FaceIndex face = zvaiEdgeGeometry::FaceIndex(faceIndex);
    EdgeList points;
    // The face's edges are reached through pointers, but their end points are indices into the
    // vertices of geometry.
    for (const zvaiEdgeGeometry::Edge* const* e = faceEdges.getFaceEdgesBegin(face);
         e != faceEdges.getFaceEdgesEnd(face); ++e)
    {
        points.pushBack(geometry.m_vertices[int((*e)->m_a)]);
        points.pushBack(geometry.m_vertices[int((*e)->m_b)]);
    }
    zvVector4f normal;
    geometry.calcFaceNormal(faceEdges, face, normal);
    return castAgainstPolygon(motion, points.begin(), points.getSize(), normal, intData, partition);
}

bool zvaiSegmentCastingUtil::castSegmentAgainstGeometryTriangle(const zvVector4f& leftStart,
                                                                const zvVector4f& rightStart,
                                                                const zvVector4f& displacement,
                                                                const zvGeometry& geometry, int triangleIndex,
                                                                int intData, zvaiIntervalPartition& partition)
{
    return castAgainstGeometryTriangle(Motion(leftStart, rightStart, displacement), geometry, triangleIndex, intData,
                                       partition);
}

bool zvaiSegmentCastingUtil::castTurnedSegmentAgainstGeometryTriangle(
    const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& leftEnd, const zvVector4f& rightEnd,
    const zvGeometry& geometry, int triangleIndex, int intData, zvaiIntervalPartition& partition)
{
    return castAgainstGeometryTriangle(Motion(leftStart, rightStart, leftEnd, rightEnd), geometry, triangleIndex,
                                       intData, partition);
}

// A single interval is enough here because a triangle is convex and a translation meets it along a
// straight line. intervalOut is left untouched when the result is false.
bool zvaiSegmentCastingUtil::castSegmentAgainstTriangle(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                        const zvVector4f& displacement, const zvVector4f& a,
                                                        const zvVector4f& b, const zvVector4f& c, int intData,
                                                        zvaiIntervalPartition::Interval& intervalOut)
{
    zvaiIntervalPartition partition;
    if (!castAgainstTriangle(Motion(leftStart, rightStart, displacement), a, b, c, intData, partition))
    {
        return false;
    }
    ZV_ASSERT(0x3C4E1A0B, partition.getNumIntervals() == 1, "partition.getNumIntervals() == 1");
    intervalOut = partition.getInterval(0);
    return true;
}

// Hands back a partition rather than one interval, because the curved contact can fall into
// separate ranges on either side of its pole.
bool zvaiSegmentCastingUtil::castTurnedSegmentAgainstTriangle(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                              const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                              const zvVector4f& a, const zvVector4f& b,
                                                              const zvVector4f& c, int intData,
                                                              zvaiIntervalPartition& partition)
{
    return castAgainstTriangle(Motion(leftStart, rightStart, leftEnd, rightEnd), a, b, c, intData, partition);
}

bool zvaiSegmentCastingUtil::castSegmentAgainstExtrudedEdge(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                            const zvVector4f& displacement, const zvVector4f& edgeStart,
                                                            const zvVector4f& edgeEnd, const zvVector4f& extrusion,
                                                            int intData, zvaiIntervalPartition& partition)
{
    return castAgainstExtrudedEdge(Motion(leftStart, rightStart, displacement), edgeStart, edgeEnd, extrusion, intData,
                                   partition);
}

bool zvaiSegmentCastingUtil::castTurnedSegmentAgainstExtrudedEdge(
    const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& leftEnd, const zvVector4f& rightEnd,
    const zvVector4f& edgeStart, const zvVector4f& edgeEnd, const zvVector4f& extrusion, int intData,
    zvaiIntervalPartition& partition)
{
    return castAgainstExtrudedEdge(Motion(leftStart, rightStart, leftEnd, rightEnd), edgeStart, edgeEnd, extrusion,
                                   intData, partition);
}

// Vertices are taken as the mesh stores them, so the segment and displacement must be given in the
// mesh's own space.
bool zvaiSegmentCastingUtil::castSegmentAgainstNavMeshFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                           const zvVector4f& displacement, const zvaiNavMesh& mesh,
                                                           int faceIndex, int intData, zvaiIntervalPartition& partition)
{
    return castAgainstNavMeshFace(Motion(leftStart, rightStart, displacement), mesh, faceIndex, intData, partition);
}

bool zvaiSegmentCastingUtil::castTurnedSegmentAgainstNavMeshFace(const zvVector4f& leftStart,
                                                                 const zvVector4f& rightStart,
                                                                 const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                                 const zvaiNavMesh& mesh, int faceIndex, int intData,
                                                                 zvaiIntervalPartition& partition)
{
    return castAgainstNavMeshFace(Motion(leftStart, rightStart, leftEnd, rightEnd), mesh, faceIndex, intData,
                                  partition);
}

bool zvaiSegmentCastingUtil::castSegmentAgainstNavMeshInstanceFace(const zvVector4f& leftStart,
                                                                   const zvVector4f& rightStart,
                                                                   const zvVector4f& displacement,
                                                                   const zvaiNavMeshInstance& instance, int faceIndex,
                                                                   int intData, zvaiIntervalPartition& partition)
{
    return castAgainstNavMeshInstanceFace(Motion(leftStart, rightStart, displacement), instance, faceIndex, intData,
                                          partition);
}

bool zvaiSegmentCastingUtil::castTurnedSegmentAgainstNavMeshInstanceFace(
    const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& leftEnd, const zvVector4f& rightEnd,
    const zvaiNavMeshInstance& instance, int faceIndex, int intData, zvaiIntervalPartition& partition)
{
    return castAgainstNavMeshInstanceFace(Motion(leftStart, rightStart, leftEnd, rightEnd), instance, faceIndex,
                                          intData, partition);
}

// faceEdges must belong to this same geometry, since its edges are used to index the geometry's
// vertices.
bool zvaiSegmentCastingUtil::castSegmentAgainstEdgeGeometryFace(const zvVector4f& leftStart,
                                                                const zvVector4f& rightStart,
                                                                const zvVector4f& displacement,
                                                                const zvaiEdgeGeometry& geometry,
                                                                const zvaiFaceEdges& faceEdges, int faceIndex,
                                                                int intData, zvaiIntervalPartition& partition)
{
    return castAgainstEdgeGeometryFace(Motion(leftStart, rightStart, displacement), geometry, faceEdges, faceIndex,
                                       intData, partition);
}

bool zvaiSegmentCastingUtil::castTurnedSegmentAgainstEdgeGeometryFace(
    const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& leftEnd, const zvVector4f& rightEnd,
    const zvaiEdgeGeometry& geometry, const zvaiFaceEdges& faceEdges, int faceIndex, int intData,
    zvaiIntervalPartition& partition)
{
    return castAgainstEdgeGeometryFace(Motion(leftStart, rightStart, leftEnd, rightEnd), geometry, faceEdges, faceIndex,
                                       intData, partition);
}

// Builds a frame at start with x along the segment and z equal to up. The z column is taken as
// given, so the frame is orthonormal only if up is of unit length and perpendicular to the
// segment. Example: from the origin to (0,3,0) with up (0,0,1) gives x = (0,1,0), y = (-1,0,0) and
// length 3.
void zvaiSegmentCastingUtil::calcSegmentFrame(const zvVector4f& start, const zvVector4f& end, const zvVector4f& up,
                                              zvMatrix4f& frameOut, zvSimdReal& lengthOut)
{
    const zvVector4f delta = sub3(end, start);
    const zvReal length = std::sqrt(dot3(delta, delta));
    // For start equal to end this is zero, and so is y; the length of 0 tells the caller that the
    // frame is unusable.
    const zvVector4f x = normalized3(delta);
    const zvVector4f upDir = sub3(up, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
    const zvVector4f side = cross3(upDir, x);
    zvVector4f y;
    // The cross product is already perpendicular to up in theory; this removes the part that
    // rounding left along it before y is normalized.
    y.setSubMul(side, upDir, zvSimdReal(dot3(upDir, side)));
    y = normalized3(y);
    zvVector4f origin = start;
    origin.setComponent<3>(1.0f);
    frameOut.setColumns(x, y, upDir, origin);
    lengthOut = zvSimdReal(length);
}
