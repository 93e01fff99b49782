/*
 * Builds closed convex loops about an up axis from points or boxes, then cleans and grows them.
 * The point-cloud path runs hull, flattening, weld, removeColinear and expandByRad2 in that order,
 * each step rewriting the loop in place; the box path grows the box first and needs only the hull.
 * The steps after the hull rely on the last vertex repeating the first, so weld and removeColinear
 * rewrite that vertex before they finish. Loops are filled with unchecked pushes, which makes the
 * capacity tests ahead of them essential.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Math/Util/zvVector2fUtil.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    /// The hull scratch of a point cloud, 2048 bytes.
    const int HULL_SCRATCH_POINTS = 128;

    /// An edge of the grown loop: points x on it satisfy dot(m_normal, x) + m_offset = 0.
    struct OffsetLine
    {
        // The normal is edge cross up, which points outward on a counter-clockwise loop. For p =
        // (0, 0, 0), q = (1, 0, 0) and up = (0, 0, 1) it is (0, -1, 0), and radius 0.5 gives
        // offset -0.5, the line y = -0.5. The points must differ, since an empty edge has no
        // direction.
        OffsetLine(const zvVector4f& p, const zvVector4f& q, const zvVector4f& up, zvSimdReal radius)
        {
            zvVector4f d;
            d.setSub(q, p);
            m_normal.setCross(d, up);
            m_normal.normalize<3>();
            m_offset = -q.dot<3>(m_normal) - radius;
        }

        zvVector4f m_normal;
        zvSimdReal m_offset;
    };

    // x must not be zero. For the mitre, expandByRad2 ensures this by testing the length of the
    // summed normals before it divides by their cosine.
    ZV_FORCE_INLINE zvSimdReal reciprocal(zvSimdReal x)
    {
        zvVector4f v;
        v.setAll(x);
        v.setReciprocal(v);
        return v.getX();
    }
} // namespace

bool zvaiConvex2dUtils::buildConvexHull(const zvVector4f* points, int numPoints, const zvVector4f& up,
                                        const zvVector4f& referenceAxis, const zvQTransformf& transform,
                                        zvArrayBase<zvVector4f>& loopOut)
{
    ZV_TIMER_BEGIN("TtConvex hull creation");
    // Clearing first means that every failure below leaves the output empty.
    loopOut.clear();

    zvVector4f orthogonal;
    orthogonal.setCross(up, referenceAxis);
    zvVector4f a;
    zvVector4f b;
    // The two plane axes are rotated back into generator space instead of rotating each point
    // forward, since the dot products come out the same. The translation is left out because a
    // shift does not change which points form the hull; only the chosen points get the full
    // transform.
    a.setRotatedInverseDirQuaternion(transform.m_rotation, referenceAxis);
    b.setRotatedInverseDirQuaternion(transform.m_rotation, orthogonal);

    bool ok = false;
    {
        zvArray<zvVector2f, zvContainerTempAllocator> projected;
        zvArray<int, zvContainerTempAllocator> indices;
        // Zero points or a failed reservation ends in false. The reservation also covers the
        // unchecked pushes in the projection loop.
        if (numPoints > 0 && projected.reserveExactly(numPoints).isSuccess() &&
            indices.reserveExactly(numPoints + 1).isSuccess())
        {
            for (int i = 0; i < numPoints; ++i)
            {
                projected.pushBackUnchecked(zvVector2f(points[i].dot<3>(a).getReal(), points[i].dot<3>(b).getReal()));
            }
            ZV_TIMER_BEGIN("TtzvMath2d::convexHullIndices");
            const zvResultEnum hullResult = zvVector2fUtil::convexHullIndices(projected, indices);
            ZV_TIMER_END();
            const int numIndices = indices.getSize();
            // Room for a closing vertex is demanded even if the hull turns out not to need one, so
            // 8 hull points require a capacity of 9.
            if (hullResult == ZV_SUCCESS && numIndices > 0 && loopOut.getCapacity() >= numIndices + 1)
            {
                for (int i = 0; i < numIndices; ++i)
                {
                    zvVector4f p;
                    p.setTransformedPos(transform, points[indices[i]]);
                    loopOut.pushBackUnchecked(p);
                }
                zvVector4f gap;
                gap.setSub(loopOut[numIndices - 1], loopOut[0]);
                gap.setAbs(gap);
                // A copy of the first vertex is added only if the ends have different indices and
                // lie more than 0.001 apart on some axis. Otherwise the last vertex already serves
                // as the closing one, and in the point-cloud path weld makes it an exact copy.
                if (indices[0] != indices[numIndices - 1] && !gap.allLessEqual3(zvSimdReal(0.001f)))
                {
                    const zvVector4f first = loopOut[0];
                    loopOut.pushBackUnchecked(first);
                }
                ok = true;
            }
        }
    }
    ZV_TIMER_END();
    return ok;
}

// The hull goes into local scratch, so when this returns false because the hull failed or did not
// fit, loopOut still holds what it held before.
bool zvaiConvex2dUtils::getSilhouetteFromPointCloud(const zvVector4f* points, int numPoints,
                                                    const zvaiSilhouetteGenerationParameters& params,
                                                    const zvQTransformf& transform, zvSimdReal extraExpansion,
                                                    zvSimdReal weldTolerance, zvArrayBase<zvVector4f>& loopOut)
{
    ZV_TIMER_BEGIN("TtgetSilhouetteFromPointCloud");
    const zvVector4f& up = params.m_referenceFrame.m_up;
    bool ok = false;
    {
        zvLocalArray<zvVector4f> hull(HULL_SCRATCH_POINTS);
        if (buildConvexHull(points, numPoints, up, params.m_referenceFrame.m_referenceAxis, transform, hull) &&
            hull.getSize() > 3)
        {
            const int n = hull.getSize();
            ZV_ASSERT(0x39192E68, n <= loopOut.getCapacity(), "n <= getCapacity()");
            // A loop that does not fit is no silhouette: the generator then takes its box.
            if (n <= loopOut.getCapacity())
            {
                loopOut.setSizeUnchecked(n);
                for (int i = 0; i < n; ++i)
                {
                    zvVector4f flat;
                    // Subtracting the part along up needs up to be of unit length: with up (0, 0,
                    // 1), (2, 3, 5) becomes (2, 3, 0).
                    flat.setSubMul(hull[i], up, hull[i].dot<3>(up));
                    loopOut[i] = flat;
                }
                // Welding follows flattening because points apart only in height now coincide. It
                // precedes the other steps because short edges give unreliable directions, and
                // each point removed before the growth leaves one more spare slot for a bevel.
                weld(loopOut, weldTolerance);
                removeColinear(zvSimdReal(params.m_simplify2dConvexHullThreshold), up, loopOut);
                const zvSimdReal radius = zvSimdReal(params.m_extraExpansion) + extraExpansion;
                if (radius.getReal() > 0.0f)
                {
                    expandByRad2(loopOut, up, radius, params.m_bevelThreshold);
                }
                ok = true;
            }
        }
    }
    ZV_TIMER_END();
    return ok;
}

void zvaiConvex2dUtils::getSilhouetteFromAabb(const zvaiSilhouetteGenerationParameters& params, const zvAabb& box,
                                              const zvQTransformf& transform, zvSimdReal extraExpansion,
                                              zvArrayBase<zvVector4f>& loopOut)
{
    ZV_ASSERT(0x4B0D23E1, loopOut.getCapacity() >= 9, "silhouetteOut.getCapacity() >= 9");
    const zvSimdReal grow = zvSimdReal(params.m_extraExpansion) + extraExpansion;
    zvVector4f lo;
    zvVector4f hi;
    // The box grows in its own space, before the transform, so the margin turns with the box.
    lo.setSub(box.m_min, grow);
    hi.setAdd(box.m_max, grow);

    zvLocalBuffer<zvVector4f> corners(8);
    // Without all eight corners there is no box to outline, and the caller gets an empty loop.
    if (corners.getSize() < 8)
    {
        loopOut.clear();
        return;
    }
    for (int k = 0; k < 8; ++k)
    {
        // A set bit selects the low side, so k = 0 is the maximum corner and k = 5 is (lo.x, hi.y,
        // lo.z).
        corners[k].set((k & 1) ? lo.getComponent<0>() : hi.getComponent<0>(),
                       (k & 2) ? lo.getComponent<1>() : hi.getComponent<1>(),
                       (k & 4) ? lo.getComponent<2>() : hi.getComponent<2>(), 0.0f);
    }
    // The result is not passed on; an empty loop is the sign of failure. The vertices keep their
    // height along up, as no flattening follows.
    buildConvexHull(corners.begin(), 8, params.m_referenceFrame.m_up, params.m_referenceFrame.m_referenceAxis,
                    transform, loopOut);
}

void zvaiConvex2dUtils::getSilhouetteFromAabb(const zvaiSilhouetteGenerationParameters& params, const zvAabb& box,
                                              zvSimdReal extraExpansion, zvArrayBase<zvVector4f>& loopOut)
{
    zvQTransformf identity;
    identity.setIdentity();
    getSilhouetteFromAabb(params, box, identity, extraExpansion, loopOut);
}

// The tolerance is compared with squared distances, so 0.01 merges points less than 0.1 apart. The
// floor of 4 is a triangle plus its closing vertex.
void zvaiConvex2dUtils::weld(zvArrayBase<zvVector4f>& loop, zvSimdReal tolerance)
{
    ZV_TIMER_BEGIN("Ttweld");
    const zvReal w = tolerance.getReal();
    if (loop.getSize() >= 3)
    {
        int i = 0;
        while (loop.getSize() > 4 && i < loop.getSize() - 2)
        {
            ZV_ASSERT(0x2E61C0A1, loop[i].isOk<3>(), "Corrupt points data");
            if (loop[i].distanceToSquared(loop[i + 1]).getReal() >= w)
            {
                ++i;
            }
            else
            {
                // The index stays put after a removal, so the next point is measured against the
                // same survivor and a chain of close points cannot creep along unnoticed.
                loop.removeAtAndCopy(i + 1);
            }
        }
        // If more than 4 points remain, the walk has stopped at i = size - 2, the last vertex
        // before the closing one. It is compared with the first vertex across the seam.
        if (loop.getSize() > 4 && loop[i].distanceToSquared(loop[0]).getReal() < w)
        {
            loop.removeAtAndCopy(i);
        }
    }
    if (loop.getSize() > 0)
    {
        // Removals may have left the closing vertex out of step with the first, and the next
        // stages read it as an exact copy.
        loop[loop.getSize() - 1] = loop[0];
    }
    ZV_TIMER_END();
}

void zvaiConvex2dUtils::removeColinear(zvSimdReal relativeThreshold, const zvVector4f& /*up*/,
                                       zvArrayBase<zvVector4f>& loop)
{
    ZV_TIMER_BEGIN("TtremoveColinear");
    if (loop.getSize() >= 3)
    {
        zvAabb box;
        zvAabbUtil::calcAabbOfPoints(loop.begin(), loop.getSize(), box);
        zvVector4f extent;
        extent.setSub(box.m_max, box.m_min);
        const zvSimdReal tol = relativeThreshold * extent.horizontalMax<3>();
        // The cross product below is twice the area of the triangle of three neighbours, and its
        // squared length is compared with this squared tolerance. In a loop 10 wide with threshold
        // 0.01, d is 0.01; the middle of (0, 0), (5, 0.005), (10, 0) gives 0.05 squared = 0.0025
        // and is dropped.
        const zvReal d = (tol * tol).getReal();

        int l = 0;
        while (l < loop.getSize() - 2)
        {
            zvVector4f e0;
            zvVector4f e1;
            zvVector4f c;
            e0.setSub(loop[l + 2], loop[l]);
            e1.setSub(loop[l + 1], loop[l]);
            c.setCross(e0, e1);
            if (c.lengthSquared<3>().getReal() < d && loop.getSize() > 4)
            {
                // The index is not advanced, so the new middle point is tested from the same
                // start.
                loop.removeAtAndCopy(l + 1);
            }
            else
            {
                ++l;
            }
        }
        const int n = loop.getSize();
        zvVector4f e0;
        zvVector4f e1;
        zvVector4f c;
        // The walk never tests the first vertex as a middle point. Here it is judged between its
        // neighbours n - 2 and 1, with n - 1 standing in as its copy; if it goes, the closing
        // vertex is rewritten to the new first one.
        e0.setSub(loop[1], loop[n - 2]);
        e1.setSub(loop[n - 2], loop[n - 1]);
        c.setCross(e0, e1);
        if (c.lengthSquared<3>().getReal() < d && n > 4)
        {
            loop.removeAtAndCopy(0);
        }
    }
    if (loop.getSize() > 0)
    {
        loop[loop.getSize() - 1] = loop[0];
    }
    ZV_TIMER_END();
}

// Each distinct corner yields one mitre point or, while capacity lasts, two points. Fewer than 3
// points, or a scratch buffer of the wrong size, leave the loop ungrown.
void zvaiConvex2dUtils::expandByRad2(zvArrayBase<zvVector4f>& loop, const zvVector4f& up, zvSimdReal radius,
                                     zvReal bevelThreshold)
{
    const int n = loop.getSize();
    if (n < 3)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtexpandByRad2");
    zvLocalBuffer<zvVector4f> scratch(n);
    if (scratch.getSize() == n)
    {
        const zvVector4f* s = scratch.begin();
        // The corners are read from a copy because the loop is cleared and refilled while its old
        // neighbours are still needed.
        for (int i = 0; i < n; ++i)
        {
            scratch[i] = loop[i];
        }
        loop.clear();
        // A corner that yields two points uses one slot beyond the original count. A closed square
        // of n = 5 in a capacity of 8 has 3 spare slots, so at most three corners are bevelled and
        // the fourth gets its mitre. This budget keeps the unchecked pushes within capacity.
        int spare = loop.getCapacity() - n;

        OffsetLine prevLine(s[n - 2], s[0], up, radius);
        OffsetLine nextLine(s[0], s[1], up, radius);
        zvVector4f prevCorner = s[n - 2];
        // The closing vertex at n - 1 is skipped as a repeat of corner 0, whose incoming edge
        // starts at n - 2.
        for (int i = 0; i <= n - 2; ++i)
        {
            const zvVector4f& k = s[i];
            const zvVector4f& m1 = prevLine.m_normal;
            const zvVector4f& m2 = nextLine.m_normal;
            zvVector4f sum;
            sum.setAdd(m1, m2);
            // Opposite normals cancel when the path doubles back, and then there is no bisector to
            // normalise.
            if (sum.lengthSquared<3>().getReal() > 2.842171e-14f)
            {
                zvVector4f h = sum;
                h.normalize<3>();
                const zvSimdReal cosine = m1.dot<3>(h);
                zvVector4f mitre;
                // The mitre is where the two grown edges meet. At a square corner the cosine is
                // 0.707, so it lies 1.414 times the radius away; sharper corners reach further,
                // which is what the bevel cuts off.
                mitre.setAddMul(k, h, radius * reciprocal(cosine));
                if (spare <= 0 || cosine.getReal() >= bevelThreshold)
                {
                    loop.pushBackUnchecked(mitre);
                }
                else
                {
                    zvVector4f halfway;
                    halfway.setAddMul(k, h, radius);
                    zvVector4f onPrev;
                    onPrev.setAddMul(prevCorner, m1, radius);
                    zvVector4f mh;
                    zvVector4f ml;
                    mh.setSub(mitre, halfway);
                    ml.setSub(mitre, onPrev);
                    zvVector4f toPrev;
                    toPrev.setSub(onPrev, mitre);
                    zvVector4f first;
                    // This slides back from the mitre along the previous grown edge to the line
                    // through halfway that is square to h. With k at the origin, radius 1, normals
                    // (0, -1) and (1, 0) and the previous corner at (-4, 0), first is about
                    // (0.414, -1).
                    first.setAddMul(mitre, toPrev, mh.dot<3>(h) * reciprocal(ml.dot<3>(h)));
                    zvVector4f second;
                    // Mirroring first through halfway puts second on the next grown edge, at (1,
                    // -0.414) in the same example.
                    second.setAdd(halfway, halfway);
                    second.sub(first);
                    loop.pushBackUnchecked(first);
                    loop.pushBackUnchecked(second);
                    --spare;
                }
            }
            else
            {
                // The edge turns back on itself: cap the spike with two points when there is room.
                zvVector4f e;
                e.setSub(k, prevCorner);
                e.normalize<3>();
                zvVector4f tip;
                // For an edge from (0, 0) to (4, 0) and radius 1 the tip is (5, 0), and the cap
                // points are (5, -1) and (5, 1). Without a spare slot the tip stands alone.
                tip.setAddMul(k, e, radius);
                if (spare > 0)
                {
                    zvVector4f a;
                    zvVector4f b;
                    a.setAddMul(tip, m1, radius);
                    b.setAddMul(tip, m2, radius);
                    loop.pushBackUnchecked(a);
                    loop.pushBackUnchecked(b);
                    --spare;
                }
                else
                {
                    loop.pushBackUnchecked(tip);
                }
            }
            // The shift comes last because m1 and m2 refer to these two lines. The guard keeps s[i
            // + 2] from running past the closing vertex.
            if (i < n - 2)
            {
                prevLine = nextLine;
                prevCorner = k;
                nextLine = OffsetLine(s[i + 1], s[i + 2], up, radius);
            }
        }
        const zvVector4f first = loop[0];
        loop.pushBackUnchecked(first);
    }
    ZV_TIMER_END();
}

// Findings go out through the asserts alone; the return value is true whatever they report. Work
// grows with input points times hull edges, and a repeated hull vertex is reported again for each
// input point.
bool zvaiConvex2dUtils::validateHull(const zvArrayBase<zvVector4f>& inputPoints, const zvVector4f& up,
                                     const zvArrayBase<zvVector4f>& hull, bool allowDuplicates)
{
    zvArray<zvVector4f> inputs;
    zvArray<zvVector4f> loop;
    inputs.setSize(inputPoints.getSize());
    loop.setSize(hull.getSize());
    for (int i = 0; i < inputs.getSize(); ++i)
    {
        inputs[i].setSubMul(inputPoints[i], up, inputPoints[i].dot<3>(up));
    }
    for (int i = 0; i < loop.getSize(); ++i)
    {
        loop[i].setSubMul(hull[i], up, hull[i].dot<3>(up));
    }
    for (int q = 0; q < inputs.getSize(); ++q)
    {
        for (int i = 0; i + 1 < loop.getSize(); ++i)
        {
            zvVector4f edge;
            edge.setSub(loop[i + 1], loop[i]);
            if (edge.lengthSquared<3>().getReal() < 1.0000001e-6f)
            {
                ZV_ASSERT(0x5C7E9A10, allowDuplicates, "Hull invalid: duplicate (projected) verts.");
                continue;
            }
            zvVector4f inward;
            // Up cross edge points into a counter-clockwise loop, so a negative distance means
            // outside. For an edge along +x with up (0, 0, 1), a point 0.005 below the edge passes
            // and one 0.02 below is reported.
            inward.setCross(up, edge);
            inward.normalize<3>();
            zvVector4f rel;
            rel.setSub(inputs[q], loop[i]);
            ZV_ASSERT(0x5C7E9A11, rel.dot<3>(inward).getReal() > -0.01f,
                      "Hull invalid: input vertex outside final hull");
        }
    }
    return true;
}
