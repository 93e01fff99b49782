/*
 * Checks the plane-set helpers on small plane sets whose corners are known, and checks the edge
 * walk against the corners that computeVerticesFromPlanes finds. A plane is a normal in xyz and an
 * offset in w, and a point p is inside when n.p + w <= 0. The walk needs its steps in order:
 * findStartEdge picks two planes and the ends of their shared edge, a PlaneEdge is filled from
 * these, and walkEdges then appends corners to the caller's list. The last test runs both routes
 * on a heap that runs out after a growing number of blocks. Arrays are released by hand at the end
 * of their use.
 */
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpPlaneSetUtil.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    typedef zvgpPlaneSetUtil::PlaneVertex PlaneVertex;

    // Fills the list in the order +x, -x, +y, -y, +z, -z, so index 2 * axis is the positive face
    // and the next index the negative one. Tests below name faces by these indices, so the order
    // must stay.
    void cubePlanes(zvArray<zvVector4f>& planes)
    {
        planes.clear();
        for (int axis = 0; axis < 3; axis++)
        {
            for (float s : {1.0f, -1.0f})
            {
                // An offset of -1 puts the face at distance 1 from the origin: for +x the plane
                // reads x - 1 <= 0.
                zvVector4f n(0, 0, 0, -1.0f);
                n.setComponent(axis, s);
                planes.pushBack(n);
            }
        }
    }

    /// n tangent planes of the unit sphere, normals on a Fibonacci spiral.
    void spherePlanes(int n, zvArray<zvVector4f>& planes)
    {
        planes.clear();
        const float golden = 2.39996323f;
        for (int i = 0; i < n; i++)
        {
            // The half step keeps z off the poles: n = 6 runs from 5/6 down to -5/6. So r is never
            // zero and the root's argument never negative.
            const float z = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
            const float r = std::sqrt(1.0f - z * z);
            planes.pushBack(zvVector4f(r * std::cos(golden * float(i)), r * std::sin(golden * float(i)), z, -1.0f));
        }
    }

    /// The walk composed into a corner query: from the start edge's far end along its line,
    /// then sorted by x and cleaned of duplicates.
    bool walkCorners(const zvArray<zvVector4f>& planes, zvArray<zvVector4f>& corners)
    {
        int i = -1, j = -1;
        PlaneVertex b, a;
        if (zvgpPlaneSetUtil::findStartEdge(planes, i, j, b, a) != ZV_SUCCESS)
        {
            return false;
        }
        zvgpPlaneSetUtil::PlaneEdge edge;
        edge.m_planes[0] = i;
        edge.m_planes[1] = j;
        // The edge keeps a pointer to the position inside b, so b has to outlive the walk.
        edge.m_start = &b.m_position;
        edge.m_direction.setCross(planes[i], planes[j]);
        edge.m_direction.zeroComponent3();
        zvArray<zvgpPlaneSetUtil::PlaneEdge> visited;
        // The start corner is entered by hand; should the walk reach it again, the duplicate
        // removal below takes care of it.
        corners.pushBack(b.m_position);
        zvgpPlaneSetUtil::walkEdges(edge, planes, visited, corners);
        std::sort(corners.begin(), corners.end(),
                  [](const zvVector4f& p, const zvVector4f& q) { return p.getComponent<0>() < q.getComponent<0>(); });
        int count = 0;
        // As a squared distance, 1e-8 merges corners closer than about 1e-4.
        zvgpPlaneSetUtil::removeNearDuplicates(1e-8f, corners, count);
        visited.clearAndDeallocate();
        return true;
    }

    bool containsPoint(const zvArray<zvVector4f>& points, const zvVector4f& p, float tolerance)
    {
        for (const zvVector4f& q : points)
        {
            zvVector4f d;
            d.setSub(q, p);
            if (d.length<3>().getReal() <= tolerance)
            {
                return true;
            }
        }
        return false;
    }
} // namespace

TEST(zvgpPlaneSetUtil, ThreePlanes)
{
    zvArray<zvVector4f> planes;
    // Zero planes fill the slots that are not named in the calls, so a result built from a wrong
    // index would not give the expected point.
    for (int k = 0; k < 8; k++)
    {
        planes.pushBack(zvVector4f(0, 0, 0, 0));
    }
    planes[2] = zvVector4f(1, 0, 0, -1);
    planes[5] = zvVector4f(0, 1, 0, -2);
    planes[7] = zvVector4f(0, 0, 1, -3);
    PlaneVertex v;
    // The indices go in as 5, 2, 7 and come back as 2, 5, 7, while 2, 7, 5 further down comes back
    // unchanged. So the first two are put in ascending order and the third keeps its place.
    ASSERT_EQ(zvgpPlaneSetUtil::intersectThreePlanes(planes, 5, 2, 7, v), ZV_SUCCESS);
    EXPECT_FLOAT_EQ(v.m_position.getComponent<0>(), 1.0f);
    EXPECT_FLOAT_EQ(v.m_position.getComponent<1>(), 2.0f);
    EXPECT_FLOAT_EQ(v.m_position.getComponent<2>(), 3.0f);
    EXPECT_EQ(v.m_planes[0], 2);
    EXPECT_EQ(v.m_planes[1], 5);
    EXPECT_EQ(v.m_planes[2], 7);
    ASSERT_EQ(zvgpPlaneSetUtil::intersectThreePlanes(planes, 2, 7, 5, v), ZV_SUCCESS);
    EXPECT_EQ(v.m_planes[0], 2);
    EXPECT_EQ(v.m_planes[1], 7);
    EXPECT_EQ(v.m_planes[2], 5);

    // The plane x + 4 = 0 is parallel to plane 2, x - 1 = 0, so the three have no common point.
    planes[0] = zvVector4f(1, 0, 0, 4);
    EXPECT_EQ(zvgpPlaneSetUtil::intersectThreePlanes(planes, 2, 0, 7, v), ZV_FAILURE);
    planes.clearAndDeallocate();
}

TEST(zvgpPlaneSetUtil, EdgeDirectionStaysOnTheThirdPlanesSide)
{
    zvArray<zvVector4f> planes;
    cubePlanes(planes);
    zvVector4f d;
    // x and y faces meet along z; the +z face must not be left.
    zvgpPlaneSetUtil::edgeDirection(planes, 0, 2, 4, d);
    EXPECT_LE(d.getComponent<2>(), 0.0f);
    // With -z as the third plane, the same x-y edge must run the other way, towards +z.
    zvgpPlaneSetUtil::edgeDirection(planes, 0, 2, 5, d);
    EXPECT_GE(d.getComponent<2>(), 0.0f);
    planes.clearAndDeallocate();
}

TEST(zvgpPlaneSetUtil, RemoveNearDuplicates)
{
    zvArray<zvVector4f> points;
    points.pushBack(zvVector4f(0, 0, 0));
    points.pushBack(zvVector4f(0.001f, 0, 0));
    points.pushBack(zvVector4f(1, 0, 0));
    // Starts at -1 so that the check on 2 proves the call wrote it.
    int count = -1;
    // The tolerance is held against the squared distance: points 0.001 apart give 1e-6, which is
    // below 1e-4, so they merge, although 0.001 itself is above 1e-4. The earlier point of the
    // pair is the one kept.
    zvgpPlaneSetUtil::removeNearDuplicates(1e-4f, points, count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(points.getSize(), 2);
    EXPECT_EQ(points[0].getComponent<0>(), 0.0f);
    EXPECT_EQ(points[1].getComponent<0>(), 1.0f);
    points.clearAndDeallocate();
}

TEST(zvgpPlaneSetUtil, StartEdgeOfACube)
{
    zvArray<zvVector4f> planes;
    cubePlanes(planes);
    int i = -1, j = -1;
    PlaneVertex b, a;
    ASSERT_EQ(zvgpPlaneSetUtil::findStartEdge(planes, i, j, b, a), ZV_SUCCESS);
    // The first perpendicular pair: +x and +y, whose line is clipped to the cube's edge.
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 2);
    for (const PlaneVertex* v : {&a, &b})
    {
        EXPECT_FLOAT_EQ(v->m_position.getComponent<0>(), 1.0f);
        EXPECT_FLOAT_EQ(v->m_position.getComponent<1>(), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(v->m_position.getComponent<2>()), 1.0f);
    }
    // Both ends have |z| = 1, so differing z values mean one end is at +1 and the other at -1: the
    // whole edge of the cube.
    EXPECT_NE(a.m_position.getComponent<2>(), b.m_position.getComponent<2>());
    planes.clearAndDeallocate();
}

TEST(zvgpPlaneSetUtil, CornersThroughTheHullAndByTheWalk)
{
    zvArray<zvVector4f> planes, out;
    cubePlanes(planes);
    out.pushBack(zvVector4f(7, 7, 7));
    zvArray<zvVector4f> three;
    // Takes +x, -x and +y, which leave the region open. The call must fail and leave the point
    // already in the list alone.
    three.append(planes.begin(), 3);
    EXPECT_EQ(zvGeometryProcessing::computeVerticesFromPlanes(three, out), ZV_FAILURE);
    EXPECT_EQ(out.getSize(), 1);
    out.clear();
    ASSERT_EQ(zvGeometryProcessing::computeVerticesFromPlanes(planes, out), ZV_SUCCESS);
    EXPECT_EQ(out.getSize(), 8);
    for (float x : {-1.0f, 1.0f})
    {
        for (float y : {-1.0f, 1.0f})
        {
            for (float z : {-1.0f, 1.0f})
            {
                EXPECT_TRUE(containsPoint(out, zvVector4f(x, y, z), 1e-5f));
            }
        }
    }

    // Tangent planes of a sphere: the walk finds the hull's corners.
    for (int n : {6, 12, 20, 32, 64})
    {
        spherePlanes(n, planes);
        zvArray<zvVector4f> hull, walked;
        ASSERT_EQ(zvGeometryProcessing::computeVerticesFromPlanes(planes, hull), ZV_SUCCESS) << n;
        ASSERT_TRUE(walkCorners(planes, walked)) << n;
        EXPECT_EQ(walked.getSize(), hull.getSize()) << n;
        for (const zvVector4f& p : walked)
        {
            // The hull hands out corners rebuilt from its quantised coordinates, about 1e-4 off.
            EXPECT_TRUE(containsPoint(hull, p, 3e-4f)) << n;
            for (const zvVector4f& plane : planes)
            {
                // The signed distance to the plane: a walked corner may lie on a plane or behind
                // it, but in front only by rounding.
                EXPECT_LE(plane.dot4xyz1(p).getReal(), 1e-4f) << n;
            }
        }
        hull.clearAndDeallocate();
        walked.clearAndDeallocate();
    }
    three.clearAndDeallocate();
    planes.clearAndDeallocate();
    out.clearAndDeallocate();
}

// Every block from one on refused, for each one in turn: the corners through the hull and the walk's corners
// are all there with success, or a failure leaves the caller's list as it came; the start edge search ends.
TEST(zvgpPlaneSetUtil, RefusedBlocksGiveEveryCornerOrAFailure)
{
    zvArray<zvVector4f> planes;
    spherePlanes(40, planes);
    const zvVector4f mark(7, 7, 7);
    // The same walk as walkCorners, but it hands back the result and leaves the corners in the
    // order found, unsorted and with any repeats, so two runs can be compared entry by entry.
    auto walk = [&](zvArray<zvVector4f>& corners)
    {
        int i = -1, j = -1;
        PlaneVertex b, a;
        if (zvgpPlaneSetUtil::findStartEdge(planes, i, j, b, a) != ZV_SUCCESS)
        {
            return zvResult(ZV_FAILURE);
        }
        zvgpPlaneSetUtil::PlaneEdge edge;
        edge.m_planes[0] = i;
        edge.m_planes[1] = j;
        edge.m_start = &b.m_position;
        edge.m_direction.setCross(planes[i], planes[j]);
        edge.m_direction.zeroComponent3();
        zvArray<zvgpPlaneSetUtil::PlaneEdge> visited;
        const zvResult result = zvgpPlaneSetUtil::walkEdges(edge, planes, visited, corners);
        // Released whether the walk succeeded or not, since the heap is checked for leftover bytes
        // afterwards.
        visited.clearAndDeallocate();
        return result;
    };
    // Compares xyz exactly, in order: the same input must give the same bits, even on a heap that
    // refuses blocks.
    auto same = [](const zvArray<zvVector4f>& p, const zvArray<zvVector4f>& q)
    {
        if (p.getSize() != q.getSize())
            return false;
        for (int k = 0; k < p.getSize(); k++)
            if (!p[k].allExactlyEqual<3>(q[k]))
                return false;
        return true;
    };
    zvArray<zvVector4f> viaHull, viaWalk;
    viaHull.pushBack(mark);
    viaWalk.pushBack(mark);
    ASSERT_EQ(zvGeometryProcessing::computeVerticesFromPlanes(planes, viaHull), ZV_SUCCESS);
    ASSERT_EQ(walk(viaWalk), ZV_SUCCESS);
    // Each tangent plane gives a face, and with three planes at each corner 40 faces have 2 * 40 -
    // 4 = 76 corners. Passing 40 shows that the reference list is not a walk that stopped early.
    ASSERT_GT(viaWalk.getSize(), 40);
    zvArray<zvVector4f> justMark;
    justMark.pushBack(mark);
    for (int form = 0; form < 2; form++)
    {
        int failures = 0;
        // Has no upper bound: it ends at the first run in which no block was refused. Starting at
        // 1 rather than 0 leaves a block for the mark, which is stored before the call under test.
        for (int allowed = 1;; allowed++)
        {
            zvTest::MessageCapture capture;
            zvTest::FailingAllocator heap(allowed);
            zvTest::RefuseOneAllocator counting(heap);
            bool refused;
            {
                // Everything the list takes is taken and returned under the refusing heap.
                zvTest::ScopedHeap scope(counting);
                zvArray<zvVector4f> out;
                out.pushBack(mark);
                const int first = counting.m_count;
                const zvResult result =
                    form == 0 ? zvGeometryProcessing::computeVerticesFromPlanes(planes, out) : walk(out);
                // More requests than the heap may serve means that at least one was turned down.
                refused = counting.m_count > allowed;
                if (result == ZV_SUCCESS)
                {
                    // A run may lose a block and still succeed, but then its list must be the full
                    // one.
                    EXPECT_TRUE(same(out, form == 0 ? viaHull : viaWalk)) << form << " " << allowed;
                }
                else
                {
                    failures++;
                    // With enough memory the call has no reason to fail, so a failure without a
                    // refused block is an error.
                    EXPECT_TRUE(refused) << form << " " << allowed;
                    EXPECT_TRUE(same(out, justMark)) << form << " " << allowed;
                }
                EXPECT_GE(counting.m_count, first);
                out.clearAndDeallocate();
            }
            EXPECT_EQ(0, heap.getBytesInUse()) << form << " " << allowed;
            if (!refused)
                break;
        }
        // Without one failure the loop would not have exercised the failure path at all.
        EXPECT_GT(failures, 0) << form;
    }
    planes.clearAndDeallocate();
    viaHull.clearAndDeallocate();
    viaWalk.clearAndDeallocate();
    justMark.clearAndDeallocate();
}
