/*
 * Turns a set of planes into the corners of the region they bound, where each normal points
 * outwards and inside means dot(n, x) + w <= 0. There are two separate routes:
 * computeVerticesFromPlanes hands the planes to a convex hull build, while the plane-set helpers
 * walk the region edge by edge. On the second route a pair of plane indices names an edge.
 * findStartEdge selects a first pair and two ends on its line, and walkEdges marches along an edge
 * to the next corners and turns there onto new pairs. The walk can append one corner several
 * times, and removeNearDuplicates can merge such repeats in a list sorted by x.
 */
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpPlaneSetUtil.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoVectorOps.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <cmath>

namespace
{
    constexpr float EPS = 1.1920929e-7f;
    constexpr float LEAVE_EPS = 1e-8f;
    // Measured in the march parameter t, so as a distance it scales with the length of the edge
    // direction, which is a plain cross product and not normalised.
    constexpr float SAME_HIT = 0.0001f;
    constexpr float FAR_END = 100000.0f;
    // Pairs at or above this dot are never used as a start: near-parallel normals give a short
    // cross product and a poorly placed line.
    constexpr float MAX_START_DOT = 0.9f;
    constexpr float DUPLICATE_WINDOW = 0.01f;
    constexpr float HUGE_VALUE = 3.40282e38f;

    using namespace zvgpCgoVectorOps;

    // Order must not matter, because the walk can reach the same edge as (a, b) from one corner
    // and as (b, a) from another.
    ZV_FORCE_INLINE bool samePair(const zvgpPlaneSetUtil::PlaneEdge& e, int a, int b)
    {
        return (e.m_planes[0] == a && e.m_planes[1] == b) || (e.m_planes[0] == b && e.m_planes[1] == a);
    }
} // namespace

zvResult zvGeometryProcessing::computeVerticesFromPlanes(const zvArray<zvVector4f>& planes,
                                                         zvArray<zvVector4f>& verticesOut)
{
    // Fewer than four half-spaces cannot enclose a volume.
    if (planes.getSize() <= 3)
    {
        return ZV_FAILURE;
    }
    zvgpConvexHull hull;
    // A hull whose own storage was refused can build nothing.
    if (hull.getData() == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // Only the vertices leave: the planes and numbering the default build adds would go with the hull.
    zvgpConvexHull::BuildConfig config;
    config.m_buildIndices = false;
    const int dimension = hull.buildFromPlanes(planes.begin(), planes.getSize(), config);
    // Only -1 counts as failure, so a flat or otherwise lower-dimensional result still passes its
    // vertices on.
    if (dimension == -1)
    {
        return ZV_FAILURE;
    }
    // Vertices are appended after whatever the caller already holds, so the old size is kept both
    // to check the count and to roll back.
    const int numIn = verticesOut.getSize();
    hull.fetchPositions(zvgpConvexHull::INTERNAL_VERTICES, verticesOut);
    if (verticesOut.getSize() != numIn + hull.getNumVertices())
    {
        // The list could not take every corner.
        verticesOut.setSize(numIn);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Solves the three plane equations by Cramer's rule, with the triple product of the normals as
// determinant. For x = 1, y = 2, z = 3 the w values are -1, -2, -3 and det is 1, so the weighted
// sum (-1, -2, -3) times -1 gives (1, 2, 3). The position's w comes out 0, since each cross
// product has w 0.
zvResult zvgpPlaneSetUtil::intersectThreePlanes(const PlaneSet& planes, int i, int j, int k, PlaneVertex& out)
{
    const zvVector4f& a = planes[i];
    const zvVector4f& b = planes[j];
    const zvVector4f& c = planes[k];
    const zvVector4f bc = cross(b, c);
    const float det = dot3(a, bc);
    // A tiny determinant means the normals are nearly coplanar, so there is no single stable
    // point; out is left untouched.
    if (std::fabs(det) < EPS)
    {
        return ZV_FAILURE;
    }
    zvVector4f p;
    p.setMul(bc, zvSimdReal(a.getComponent<3>()));
    p.addMul(cross(c, a), zvSimdReal(b.getComponent<3>()));
    p.addMul(cross(a, b), zvSimdReal(c.getComponent<3>()));
    p.mul(zvSimdReal(-1.0f / det));
    out.m_position = p;
    // The first two slots hold i and j in ascending order and the last always holds k, which lets
    // walkEdges tell the newly hit plane from the edge's own pair.
    out.m_planes[0] = j < i ? j : i;
    out.m_planes[1] = j < i ? i : j;
    out.m_planes[2] = k;
    return ZV_SUCCESS;
}

// Narrows the line shared by planes i and j, with endB towards -direction and endA towards
// +direction. With direction (1, 0, 0) and the limits x <= 4 and x >= 1, the first plane pulls
// endA in to 4 and the second pulls endB up to 1.
zvResult zvgpPlaneSetUtil::clipPlanePairLine(const zvVector4f& direction, const PlaneSet& planes, int i, int j,
                                             PlaneVertex& endA, PlaneVertex& endB)
{
    for (int s = 0; s < 3; s++)
    {
        endA.m_planes[s] = -1;
        endB.m_planes[s] = -1;
    }
    bool first = true;
    for (int k = 0; k < planes.getSize(); k++)
    {
        if (k == i || k == j)
        {
            continue;
        }
        PlaneVertex v;
        if (intersectThreePlanes(planes, i, j, k, v) != ZV_SUCCESS)
        {
            continue;
        }
        // The far points need some point on the line, and the first plane that crosses it supplies
        // one. Their plane indices stay -1, which marks an end no plane has cut yet.
        if (first)
        {
            first = false;
            endB.m_position = v.m_position;
            endB.m_position.subMul(direction, zvSimdReal(FAR_END));
            endA.m_position.setNeg<4>(endB.m_position);
        }
        // v lies on plane k, so this dot is the end's signed height above that plane; an end
        // outside it, or within EPS of it, moves to v.
        if (dot3(planes[k], sub(endB.m_position, v.m_position)) > -EPS)
        {
            endB = v;
        }
        if (dot3(planes[k], sub(endA.m_position, v.m_position)) > -EPS)
        {
            endA = v;
        }
    }
    const bool aUnset = endA.m_planes[0] == -1;
    const bool bUnset = endB.m_planes[0] == -1;
    if (aUnset && bUnset)
    {
        return ZV_FAILURE;
    }
    for (int s = 0; s < 3; s++)
    {
        // An end that was never cut borrows the other end's plane indices but keeps its far
        // position.
        if (aUnset)
        {
            endA.m_planes[s] = endB.m_planes[s];
        }
        if (bUnset)
        {
            endB.m_planes[s] = endA.m_planes[s];
        }
    }
    return ZV_SUCCESS;
}

// Gives the direction along the line of planes i and j that does not head out through plane k. At
// a corner of i, j and k this is the way along the edge that leaves the corner on k's inner side.
void zvgpPlaneSetUtil::edgeDirection(const PlaneSet& planes, int i, int j, int k, zvVector4f& out)
{
    out = cross(planes[i], planes[j]);
    if (dot3(planes[k], out) > 0.0f)
    {
        out.setNeg<4>(out);
    }
}

// Collects in out the corners where a ray from start along direction first leaves through another
// plane, with one entry per plane when several meet there. With t values 5, 2 and 2.00005, the 5
// is stored, then cleared by the 2, and 2.00005 joins it. False means no plane was hit or room was
// refused.
bool zvgpPlaneSetUtil::marchToNextVertices(const zvVector4f& direction, const PlaneSet& planes, int i, int j,
                                           zvVector4f& start, zvArray<PlaneVertex>& out)
{
    // Room for a corner on every plane up front: the pushes below then cannot be refused.
    if (out.reserve(out.getSize() + planes.getSize()) != ZV_SUCCESS)
    {
        out.clear();
        return false;
    }
    float nearest = HUGE_VALUE;
    bool found = false;
    for (int m = 0; m < planes.getSize(); m++)
    {
        if (m == i || m == j)
        {
            continue;
        }
        const float g = dot3(planes[m], direction);
        // Planes the ray runs along or moves inwards from cannot stop it, and dividing by such a g
        // would be meaningless.
        if (!(g > LEAVE_EPS))
        {
            continue;
        }
        // Corner positions carry w 0, so w must be 1 for the four-component dot to include the
        // plane's offset. This writes to the caller's vector.
        start.setComponent<3>(1.0f);
        const float t = -planes[m].dot<4>(start).getReal() / g;
        PlaneVertex v;
        if (t < nearest + SAME_HIT && intersectThreePlanes(planes, i, j, m, v) == ZV_SUCCESS)
        {
            found = true;
            if (std::fabs(t - nearest) >= SAME_HIT)
            {
                out.clear();
                out.pushBack(v);
                nearest = t;
            }
            else
            {
                out.pushBack(v);
            }
        }
    }
    return found;
}

zvResult zvgpPlaneSetUtil::walkEdges(const PlaneEdge& edge, const PlaneSet& planes, zvArray<PlaneEdge>& visited,
                                     zvArray<zvVector4f>& corners)
{
    // An explicit stack in place of recursion: a large plane set has as many edges
    // as a deep call chain would have frames. Children are pushed in reverse so the
    // visiting order stays depth first, first child first.
    struct Pending
    {
        PlaneEdge m_edge;
        // Held by value because the edge has only a pointer, and the corner it comes from sits in
        // hits, which is cleared for the next edge.
        zvVector4f m_start;
    };
    const int numCornersIn = corners.getSize();
    zvArray<Pending> stack;
    zvArray<PlaneVertex> hits;
    // A lost edge or corner would leave part of the region unwalked.
    bool refused = stack.reserve(1) != ZV_SUCCESS || hits.reserve(planes.getSize()) != ZV_SUCCESS;
    if (!refused)
    {
        stack.pushBack(Pending{edge, *edge.m_start});
    }
    while (stack.getSize() && !refused)
    {
        Pending p = stack.back();
        stack.popBack();
        // The copied edge still carries a null or outside pointer, so it is aimed at this entry's
        // own start.
        p.m_edge.m_start = &p.m_start;
        const PlaneEdge& e = p.m_edge;
        bool seen = false;
        for (const PlaneEdge& v : visited)
        {
            seen |= samePair(v, e.m_planes[0], e.m_planes[1]);
        }
        if (seen)
        {
            continue;
        }
        if (visited.reserve(visited.getSize() + 1) != ZV_SUCCESS)
        {
            refused = true;
            break;
        }
        visited.pushBack(e);
        hits.clear();
        zvVector4f start = p.m_start;
        // hits is empty here and already has room for every plane, so false means nothing lies
        // ahead: the edge stays visited but adds no corner.
        if (!marchToNextVertices(e.m_direction, planes, e.m_planes[0], e.m_planes[1], start, hits))
        {
            continue;
        }
        if (corners.reserve(corners.getSize() + 1) != ZV_SUCCESS ||
            stack.reserve(stack.getSize() + 2 * hits.getSize()) != ZV_SUCCESS)
        {
            refused = true;
            break;
        }
        // All hits lie within a small t window of each other, so one position stands for them;
        // their planes still matter for the branches below.
        corners.pushBack(hits[0].m_position);
        const int base = stack.getSize();
        for (const PlaneVertex& v : hits)
        {
            // a and b are the edge just walked and c is the plane that stopped it. The ways onward
            // are a with c, kept inside b, and b with c, kept inside a, hence two children per hit
            // in the reserve above.
            const int a = v.m_planes[0], b = v.m_planes[1], c = v.m_planes[2];
            Pending ac, bc;
            ac.m_edge.m_planes[0] = a;
            ac.m_edge.m_planes[1] = c;
            ac.m_edge.m_start = ZV_NULL;
            ac.m_start = v.m_position;
            edgeDirection(planes, a, c, b, ac.m_edge.m_direction);
            bc.m_edge.m_planes[0] = b;
            bc.m_edge.m_planes[1] = c;
            bc.m_edge.m_start = ZV_NULL;
            bc.m_start = v.m_position;
            edgeDirection(planes, b, c, a, bc.m_edge.m_direction);
            stack.pushBack(ac);
            stack.pushBack(bc);
        }
        // Reverse what this edge pushed so the first child is walked first.
        for (int lo = base, hi = stack.getSize() - 1; lo < hi; lo++, hi--)
        {
            const Pending tmp = stack[lo];
            stack[lo] = stack[hi];
            stack[hi] = tmp;
        }
    }
    hits.clearAndDeallocate();
    stack.clearAndDeallocate();
    if (refused)
    {
        // Only corners is rolled back; visited keeps the edges added before the refusal.
        corners.setSize(numCornersIn);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Compacts points in place, keeping the first of each close group. Points must be sorted by
// ascending x, because the backward search stops at the first kept point more than
// DUPLICATE_WINDOW below p in x; a tolerance wider than that window can therefore miss matches.
void zvgpPlaneSetUtil::removeNearDuplicates(float squaredTolerance, zvArray<zvVector4f>& points, int& countOut)
{
    int kept = 0;
    const int n = points.getSize();
    for (int r = 0; r < n;)
    {
        const zvVector4f p = points[r];
        int match = -1;
        for (int q = kept - 1; q >= 0 && points[q].getComponent<0>() >= p.getComponent<0>() - DUPLICATE_WINDOW; q--)
        {
            const zvVector4f d = sub(points[q], p);
            if (dot3(d, d) < squaredTolerance)
            {
                match = q;
                break;
            }
        }
        if (match < 0)
        {
            points[kept++] = p;
            r++;
            continue;
        }
        const zvVector4f q = points[match];
        // Later points are compared with the kept point, not with their neighbour, so a chain does
        // not collapse. At x = 0, 0.004 and 0.008 with squared tolerance 0.000025, the second is
        // dropped but the third survives.
        for (r++; r < n; r++)
        {
            const zvVector4f d = sub(points[r], q);
            if (!(dot3(d, d) < squaredTolerance))
            {
                break;
            }
        }
    }
    points.setSize(kept);
    countOut = kept;
}

// Tries plane pairs in descending order of normal dot, starting just below MAX_START_DOT: among
// 0.95, 0.7 and 0 the 0.7 pair goes first and 0.95 is never tried. Note that endB comes before
// endA here, the reverse of clipPlanePairLine. On failure iOut and jOut are untouched, though the
// ends may have been written.
zvResult zvgpPlaneSetUtil::findStartEdge(const PlaneSet& planes, int& iOut, int& jOut, PlaneVertex& endB,
                                         PlaneVertex& endA)
{
    // Flat list of index pairs, i then j, so it is read in steps of two; i < j holds throughout
    // and one order is enough to compare.
    zvInplaceArray<zvInt32, 64> tried;
    auto wasTried = [&](int i, int j)
    {
        for (int k = 0; k < tried.getSize(); k += 2)
        {
            if (tried[k] == i && tried[k + 1] == j)
            {
                return true;
            }
        }
        return false;
    };
    zvResult result = ZV_FAILURE;
    for (;;)
    {
        int bi = -1, bj = -1;
        float best = -HUGE_VALUE;
        for (int i = 0; i < planes.getSize(); i++)
        {
            for (int j = i + 1; j < planes.getSize(); j++)
            {
                const float d = dot3(planes[i], planes[j]);
                if (d < MAX_START_DOT && d > best && !wasTried(i, j))
                {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        }
        // Every pair under the limit has been tried, or there was none, so the result stays a
        // failure.
        if (bi < 0)
        {
            break;
        }
        // A pair not kept as tried would be tried again for ever.
        if (tried.reserve(tried.getSize() + 2) != ZV_SUCCESS)
        {
            break;
        }
        tried.pushBack(bi);
        tried.pushBack(bj);
        const zvVector4f d = cross(planes[bi], planes[bj]);
        if (clipPlanePairLine(d, planes, bi, bj, endA, endB) != ZV_SUCCESS)
        {
            break;
        }
        if (dot3(d, sub(endA.m_position, endB.m_position)) > -EPS)
        {
            iOut = bi;
            jOut = bj;
            result = ZV_SUCCESS;
            break;
        }
    }
    tried.clearAndDeallocate();
    return result;
}
