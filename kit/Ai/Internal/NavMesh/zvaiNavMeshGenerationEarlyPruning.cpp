/*
 * Clears walkable bits of triangle regions that are too small or too far from the seed points,
 * before later generation steps work on them. pruneTriangleRegions counts the set bits and hands
 * them to groupWalkableTriangles, which grows a box around each walkable triangle, pairs
 * overlapping boxes with a sweep and merges the pairs by union-find. The groups come back as sizes
 * plus one member list in group order, so both passes over them walk the list with a running
 * offset. The first pass only records verdicts and the second clears bits, which leaves the bit
 * field untouched on any failure. The grouping also yields the domain box used to spare regions at
 * the border.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    /// Half the reach within which two walkable triangles join one group: the step height along the
    /// up vector's dominant axis and the separation across it, the larger of both everywhere when climbing.
    zvVector4f calcHalfReach(const zvaiNavMeshGenerationSettings& settings)
    {
        zvReal step = settings.m_edgeMatchingParams.m_maxStepHeight;
        zvReal separation = settings.m_edgeMatchingParams.m_maxSeparation;
        // Taking the largest value of any override keeps the grouping generous: triangles that
        // could connect only under one override's limits still share a group.
        for (const zvaiNavMeshGenerationSettings::OverrideSettings& o : settings.m_overrideSettings)
        {
            step = zvMax2(step, o.m_edgeMatchingParams.m_maxStepHeight);
            separation = zvMax2(separation, o.m_edgeMatchingParams.m_maxSeparation);
        }
        zvVector4f reach;
        if (settings.m_wallClimbingSettings.m_enableWallClimbing)
        {
            reach.setAll(zvMax2(step, separation));
        }
        else
        {
            const zvReal ux = std::fabs(settings.m_up.getComponent<0>());
            const zvReal uy = std::fabs(settings.m_up.getComponent<1>());
            const zvReal uz = std::fabs(settings.m_up.getComponent<2>());
            // Ties fall to the later axis: up (0, 0, 1) gives 2, and (0, 1, 1) also gives 2
            // because uy > uz fails.
            const int axis = (ux > uy && ux > uz) ? 0 : (uy > uz ? 1 : 2);
            reach.setAll(separation);
            reach.setComponent(axis, step);
        }
        // Both boxes of a pair are grown, so each takes half. With a step height of 0.5, two flat
        // triangles 0.4 apart in height grow by 0.25 each and overlap; at 0.6 apart they do not.
        reach.mul(zvSimdReal(0.5f));
        return reach;
    }

} // namespace

// Works by dot products of the edges from a with the vectors from each vertex to p, and returns
// from the first region whose signs match. The order matters, since the edge tests rely on the
// vertex regions before them having been ruled out.
void zvaiNavMeshGenerationUtils::closestPointOnTriangle(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                        const zvVector4f& c, zvVector4f& out)
{
    // Voronoi regions of the vertices, then the edges, then the face.
    zvVector4f ab, ac, ap;
    ab.setSub(b, a);
    ac.setSub(c, a);
    ap.setSub(p, a);
    const zvReal d1 = ab.dot<3>(ap).getReal();
    const zvReal d2 = ac.dot<3>(ap).getReal();
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        out = a;
        return;
    }
    zvVector4f bp;
    bp.setSub(p, b);
    const zvReal d3 = ab.dot<3>(bp).getReal();
    const zvReal d4 = ac.dot<3>(bp).getReal();
    if (d3 >= 0.0f && d4 <= d3)
    {
        out = b;
        return;
    }
    // vc, vb and va are the unscaled barycentric weights of c, b and a; one that is not positive
    // puts p on or beyond the opposite edge. For a (0,0,0), b (2,0,0), c (0,2,0) and p (1,-1,0),
    // d1 = 2, d2 = d3 = d4 = -2, so vc = -8 and the point lies 2 / 4 = 0.5 along ab, at (1,0,0).
    const zvReal vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        out.setAddMul(a, ab, zvSimdReal(d1 / (d1 - d3)));
        return;
    }
    zvVector4f cp;
    cp.setSub(p, c);
    const zvReal d5 = ab.dot<3>(cp).getReal();
    const zvReal d6 = ac.dot<3>(cp).getReal();
    if (d6 >= 0.0f && d5 <= d6)
    {
        out = c;
        return;
    }
    const zvReal vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        out.setAddMul(a, ac, zvSimdReal(d2 / (d2 - d6)));
        return;
    }
    const zvReal va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        zvVector4f bc;
        bc.setSub(c, b);
        out.setAddMul(b, bc, zvSimdReal((d4 - d3) / ((d4 - d3) + (d5 - d6))));
        return;
    }
    const zvReal sum = va + vb + vc;
    // Without a sum there are no weights to normalise, so vertex a is the answer instead of a
    // division by zero.
    if (!(sum != 0.0f))
    {
        out = a;
        return;
    }
    out = a;
    out.addMul(ab, zvSimdReal(vb / sum));
    out.addMul(ac, zvSimdReal(vc / sum));
}

// The box is exact, with no margin; callers that need slack add it themselves.
void zvaiNavMeshGenerationUtils::getTriangleAabb(const zvGeometry& geometry, int triangle, zvAabb& boxOut)
{
    const zvGeometry::Triangle& t = geometry.m_triangles[triangle];
    const zvVector4f& a = geometry.m_vertices[t.m_a];
    const zvVector4f& b = geometry.m_vertices[t.m_b];
    const zvVector4f& c = geometry.m_vertices[t.m_c];
    boxOut.m_min.setMin(a, b);
    boxOut.m_min.setMin(boxOut.m_min, c);
    boxOut.m_max.setMax(a, b);
    boxOut.m_max.setMax(boxOut.m_max, c);
}

// numWalkable must equal the number of set bits, because the boxes are appended unchecked into
// storage reserved for exactly that many plus the padding. The groups cover all triangles: one
// that is not walkable gets no edge and ends up alone in its group, so callers must still test the
// walkable bit of each member.
zvResult zvaiNavMeshGenerationUtils::groupWalkableTriangles(const zvGeometry& geometry,
                                                            const zvaiNavMeshGenerationSettings& settings,
                                                            const zvBitField& walkable, int numWalkable,
                                                            zvAabb& domainOut, zvArray<int>& membersPerGroup,
                                                            zvArray<int>& membersOut)
{
    const int numTriangles = geometry.m_triangles.getSize();
    // Rounded up to a multiple of four for the sort buffers: 5 boxes give (5 + 3) & ~3 = 8.
    const int sortSize = (numWalkable + 3) & ~3;
    zvArray<zv1AxisSweep::AabbInt> boxes;
    zvArray<zv1AxisSweep::AabbInt> sortedBoxes;
    zvArray<zvRadixSort::SortData32> sortKeys;
    zvResult result = ZV_FAILURE;
    if (boxes.reserveExactly(numWalkable + zv1AxisSweep::NUM_PADDING).isSuccess() &&
        sortedBoxes.reserveExactly(sortSize).isSuccess() && sortKeys.reserveExactly(sortSize).isSuccess())
    {
        const zvVector4f reach = calcHalfReach(settings);
        domainOut.setEmpty();
        for (int t = 0; t < numTriangles; ++t)
        {
            if (!walkable.get(t))
            {
                continue;
            }
            zvAabb box;
            getTriangleAabb(geometry, t, box);
            box.m_min.sub(reach);
            box.m_max.add(reach);
            // The domain is taken from the grown boxes, so it lies half a reach outside the
            // outermost walkable triangles until the bounds clip it.
            domainOut.includeAabb(box);
            // The triangle index travels as the box's key, so the pairs found after sorting still
            // name triangles.
            boxes.expandByUnchecked(1)->set(box, zvUint32(t));
        }
        if (!settings.m_boundsAabb.isEmpty())
        {
            domainOut.m_min.setMax(domainOut.m_min, settings.m_boundsAabb.m_min);
            domainOut.m_max.setMin(domainOut.m_max, settings.m_boundsAabb.m_max);
        }
        for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
        {
            boxes.expandByUnchecked(1)->setEndMarker();
        }
        sortedBoxes.setSizeUnchecked(sortSize);
        sortKeys.setSizeUnchecked(sortSize);
        zv1AxisSweep::sortAabbsUsingBuffers(boxes.begin(), numWalkable, sortKeys, sortedBoxes);

        zvLocalBuffer<int> parents(numTriangles);
        if (parents.getSize() == numTriangles)
        {
            zvUnionFind groups(parents, numTriangles);
            groups.beginAddEdges();
            for (zv1AxisSweep::IteratorAA it(boxes.begin(), numWalkable); it.next();)
            {
                // Overlap of the grown boxes is enough to join two triangles; their exact distance
                // is not measured.
                groups.addEdge(int(it.getKeyA()), int(it.getKeyB()));
            }
            groups.endAddEdges();
            if (groups.assignGroups(membersPerGroup).isSuccess() &&
                groups.sortByGroupId(membersPerGroup, membersOut).isSuccess())
            {
                result = ZV_SUCCESS;
            }
        }
    }
    sortedBoxes.clear();
    boxes.clear();
    return result;
}

// Success with unchanged bits is the result both when nothing is walkable and when each walkable
// triangle would go.
zvResult zvaiNavMeshGenerationUtils::pruneTriangleRegions(const zvGeometry& geometry,
                                                          const zvaiNavMeshGenerationSettings& settings,
                                                          zvBitField& walkable)
{
    const int numTriangles = geometry.m_triangles.getSize();
    int numWalkable = 0;
    for (int t = 0; t < numTriangles; ++t)
    {
        numWalkable += walkable.get(t);
    }
    if (numWalkable == 0)
    {
        return ZV_SUCCESS;
    }
    zvAabb domain;
    zvArray<int> membersPerGroup;
    zvArray<int> members;
    if (groupWalkableTriangles(geometry, settings, walkable, numWalkable, domain, membersPerGroup, members).isFailure())
    {
        return ZV_FAILURE;
    }
    const int numGroups = membersPerGroup.getSize();
    zvBitField pruned(numGroups, 0);
    if (pruned.getSize() != numGroups)
    {
        return ZV_FAILURE;
    }

    const zvaiNavMeshGenerationSettings::RegionPruningSettings& rp = settings.m_regionPruningSettings;
    const zvVector4f tolerance = rp.getBorderPreservationTolerance(settings.m_up);
    const zvReal minDistance2 = rp.m_minDistanceToSeedPoints * rp.m_minDistanceToSeedPoints;
    int numPruned = 0;
    int first = 0;
    for (int g = 0; g < numGroups; ++g)
    {
        const int end = first + membersPerGroup[g];
        int count = 0;
        zvReal area2 = 0.0f;
        zvAabb groupBox;
        groupBox.setEmpty();
        // With no seed points the distance condition counts as met for each group, leaving only
        // the area to decide.
        bool nearSeed = rp.m_regionSeedPoints.isEmpty();
        for (int m = first; m < end; ++m)
        {
            const int t = members[m];
            if (!walkable.get(t))
            {
                continue;
            }
            ++count;
            zvVector4f p0, p1, p2;
            getTriangleVertices(geometry, settings, t, p0, p1, p2);
            zvVector4f e1, e2, n;
            e1.setSub(p1, p0);
            e2.setSub(p2, p0);
            n.setCross(e1, e2);
            // The cross product's length is twice the triangle's area, so the halving waits until
            // the sum is compared. Legs of 3 and 4 at a right angle add 12 here, for an area of 6.
            area2 += n.length<3, ZV_ACCURACY_FULL>().getReal();
            groupBox.includePoint(p0);
            groupBox.includePoint(p1);
            groupBox.includePoint(p2);
            for (int s = 0; !nearSeed && s < rp.m_regionSeedPoints.getSize(); ++s)
            {
                zvVector4f closest;
                closestPointOnTriangle(rp.m_regionSeedPoints[s], p0, p1, p2, closest);
                // Squared distances avoid a root, and the strict comparison means a seed at
                // exactly the minimum distance does not count. The loop ends at the first seed
                // that is near enough.
                nearSeed = closest.distanceToSquared(rp.m_regionSeedPoints[s]).getReal() < minDistance2;
            }
        }
        first = end;
        groupBox.m_min.sub(tolerance);
        groupBox.m_max.add(tolerance);
        // A region reaching the domain's edge may continue beyond it, so its measured area says
        // little and it is kept. With bounds ending at x = 10 and a tolerance of 0.5, a group
        // reaching 9.6 grows to 10.1 and is on the border.
        const bool onBorder = groupBox.m_max.greater(domain.m_max).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>() ||
                              groupBox.m_min.less(domain.m_min).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>();
        if ((0.5f * area2 < rp.m_minRegionArea || !nearSeed) && !onBorder)
        {
            pruned.set(g);
            // Only walkable members are counted. A group of one unwalkable triangle may be marked
            // as pruned too, but adds 0 here and cannot upset the comparison with numWalkable.
            numPruned += count;
        }
    }
    // Pruning everything would leave no walkable triangle at all.
    if (numPruned == numWalkable)
    {
        return ZV_SUCCESS;
    }
    first = 0;
    for (int g = 0; g < numGroups; ++g)
    {
        const int end = first + membersPerGroup[g];
        if (pruned.get(g))
        {
            for (int m = first; m < end; ++m)
            {
                walkable.clear(members[m]);
            }
        }
        first = end;
    }
    return ZV_SUCCESS;
}
