#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Common/Base/Math/zvMathTypes.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    zvArray<int> indexList(std::vector<int> v)
    {
        zvArray<int> a;
        for (int i : v)
        {
            a.pushBack(i);
        }
        return a;
    }

    /// Side 2, clockwise in (x, y).
    zvArray<zvVector4f> clockwiseSquare()
    {
        zvArray<zvVector4f> v;
        v.pushBack(zvVector4f(0, 0, 0));
        v.pushBack(zvVector4f(0, 2, 0));
        v.pushBack(zvVector4f(2, 2, 0));
        v.pushBack(zvVector4f(2, 0, 0));
        return v;
    }

    zvVector4f mapped(const zvVector4f* frame, const zvVector4f& p)
    {
        zvVector4f r;
        r.setMul(frame[0], p.getX());
        r.addMul(frame[1], p.getY());
        r.addMul(frame[2], p.getZ());
        return r;
    }
} // namespace

TEST(zvaiNavMeshSimplificationGeometry, AxisFramesAndCodes)
{
    struct Row
    {
        int m_code;
        zvReal m_u, m_v;
        zvReal m_axis[3];
    };
    // The point (1, 2, 3) seen in each frame.
    const Row rows[] = {{0, 2, 3, {1, 0, 0}},  {1, 1, -3, {0, 1, 0}},  {2, 1, 2, {0, 0, 1}},
                        {3, 3, 2, {-1, 0, 0}}, {4, 3, -1, {0, -1, 0}}, {5, 2, 1, {0, 0, -1}}};
    const zvVector4f p(1, 2, 3, 0);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.m_code);
        zvVector4f frame[3];
        Utils::getAxisFrame(r.m_code, frame);
        const zvVector4f m = mapped(frame, p);
        EXPECT_EQ(m.getComponent<0>(), r.m_u);
        EXPECT_EQ(m.getComponent<1>(), r.m_v);
        EXPECT_EQ(m.getComponent<2>(), 0.0f);
        const zvVector4f a = Utils::getAxisVector(r.m_code);
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(a.getComponent(k), r.m_axis[k]);
        }
        EXPECT_EQ(Utils::majorAxisCode(a), r.m_code);
        if (r.m_code != 2)
        {
            const zvVector4f q = Utils::projectToAxisFrame(p, r.m_code);
            EXPECT_EQ(q.getComponent<0>(), r.m_u);
            EXPECT_EQ(q.getComponent<1>(), r.m_v);
        }
        // The cross product is the one of the mapped vectors.
        const zvVector4f a2 = mapped(frame, zvVector4f(1, 2, 3)), b2 = mapped(frame, zvVector4f(-1, 0.5f, 2));
        const zvReal expected =
            a2.getComponent<0>() * b2.getComponent<1>() - a2.getComponent<1>() * b2.getComponent<0>();
        EXPECT_EQ(Utils::axisFrameCross(zvVector4f(1, 2, 3), zvVector4f(-1, 0.5f, 2), r.m_code).getReal(), expected);
    }
    const zvVector4f q = Utils::projectToAxisFrame(zvVector4f(1, 2, 3, 4), 2);
    EXPECT_EQ(q.getComponent<2>(), 3.0f);
    EXPECT_EQ(q.getComponent<3>(), 4.0f);
    EXPECT_EQ(Utils::majorAxisCode(zvVector4f(0.5f, -0.9f, 0.2f)), 4);
    EXPECT_EQ(Utils::majorAxisCode(zvVector4f(0.1f, 0.2f, -3.0f)), 5);
}

TEST(zvaiNavMeshSimplificationGeometry, LoopAndPolylineAreas)
{
    const zvArray<zvVector4f> v = clockwiseSquare();
    EXPECT_EQ(Utils::loopArea(v, indexList({0, 1, 2, 3, 0}), 2), 4.0f);
    EXPECT_EQ(Utils::loopArea(v, indexList({0, 3, 2, 1, 0}), 2), -4.0f);
    // Seen from below the same list turns the other way.
    EXPECT_EQ(Utils::loopArea(v, indexList({0, 1, 2, 3, 0}), 5), -4.0f);

    zvArray<Segment> segments;
    segments.setSize(2);
    segments[0].m_indices = indexList({0, 1, 2, 3});
    segments[0].m_boundary.setSize(3);
    EXPECT_NEAR(Utils::polylineArea(v, segments[0], false, 2), -Utils::polylineArea(v, segments[0], true, 2), 1e-6f);
    // The fan of an open polyline is the area of the polygon its chord closes.
    EXPECT_EQ(Utils::polylineArea(v, segments[0], true, 2), 4.0f);

    // A closed segment replaces area A; an open one adds its reversed polyline area to both sides.
    segments[1].m_indices = indexList({0, 1, 2, 3, 0});
    segments[1].m_boundary.setSize(4);
    zvReal a = 100.0f, b = 7.0f;
    Utils::accumulatePartitionAreas(v, segments, 1, 2, 2, a, b);
    EXPECT_EQ(a, 4.0f);
    EXPECT_EQ(b, 7.0f);
    a = 1.0f;
    b = 1.0f;
    Utils::accumulatePartitionAreas(v, segments, 0, 2, 2, a, b);
    EXPECT_EQ(a, -3.0f);
    EXPECT_EQ(b, -3.0f);
    a = b = 0.0f;
    Utils::accumulatePartitionAreas(v, segments, 0, 2, -1, a, b);
    EXPECT_EQ(a, -4.0f);
    EXPECT_EQ(b, 0.0f);
}

TEST(zvaiNavMeshSimplificationGeometry, ChainOfOpenSegmentsClosesThePartitionOutline)
{
    const zvArray<zvVector4f> v = clockwiseSquare();
    // Partition 0's outline split into three open segments; the third is traced backwards.
    zvArray<Segment> segments;
    segments.setSize(3);
    const std::vector<int> lists[3] = {{0, 1, 2}, {2, 3}, {0, 3}};
    Utils::PartitionSegmentMap map;
    for (int s = 0; s < 3; s++)
    {
        segments[s].m_partition = 0;
        segments[s].m_indices = indexList(lists[s]);
        segments[s].m_boundary.setSize(segments[s].m_indices.getSize() - 1);
        map.insert(0, zvUint32(s));
    }
    zvArray<int> twins;
    twins.setSize(3);
    for (int s = 0; s < 3; s++)
    {
        twins[s] = -1;
    }
    zvResult result = ZV_SUCCESS;
    zvReal area = 0.0f;
    // From vertex 0 to vertex 2 the chain runs 0 -> 3 -> 2.
    EXPECT_TRUE(Utils::chainLoopArea(v, segments, twins, map, 0, 0, 2, area, result));
    EXPECT_EQ(result, ZV_SUCCESS);
    zvReal a = 0.0f, b = 0.0f;
    EXPECT_EQ(Utils::closedChainAreas(v, segments, twins, map, 0, 2, 2, a, b, result), 1);
    EXPECT_EQ(a, area);
    Utils::accumulatePartitionAreas(v, segments, 0, 2, -1, a, b);
    // The chain's two-point pieces add nothing; the reversed segment adds its own fan.
    EXPECT_EQ(a, -2.0f);

    // Without the third segment the chain cannot close.
    segments[2].m_indices = indexList({1, 3});
    EXPECT_FALSE(Utils::chainLoopArea(v, segments, twins, map, 0, 0, 2, area, result));
    EXPECT_EQ(Utils::closedChainAreas(v, segments, twins, map, 0, 2, 2, a, b, result), 0);
}

TEST(zvaiNavMeshSimplificationGeometry, RemovalCandidatesPutCollinearVerticesFirst)
{
    zvArray<zvVector4f> v;
    v.pushBack(zvVector4f(0, 0, 0));    // 0
    v.pushBack(zvVector4f(1, 3, 0));    // 1: big triangle
    v.pushBack(zvVector4f(2, 0, 0));    // 2
    v.pushBack(zvVector4f(3, 0, 0));    // 3: on the line of 2 and 4
    v.pushBack(zvVector4f(4, 0, 0));    // 4
    v.pushBack(zvVector4f(5, 0.5f, 0)); // 5: small triangle
    v.pushBack(zvVector4f(6, 0, 0));    // 6
    v.pushBack(zvVector4f(7, 0, 5));    // 7: collinear seen from above, steep in 3-D
    v.pushBack(zvVector4f(8, 0, 0));    // 8
    const zvArray<int> list = indexList({0, 1, 2, 3, 4, 5, 6, 7, 8});
    Utils::RemovalCandidates c;
    zvResult result = ZV_SUCCESS;
    Utils::buildRemovalCandidates(false, result, true, list, v, c, 2, false, ZV_NULL);
    ASSERT_EQ(result, ZV_SUCCESS);
    std::vector<int> order;
    for (int i = 0; i < c.m_candidates.getSize(); i++)
    {
        order.push_back(c.m_candidates[i].m_position);
    }
    // Collinear first by 3-D area (3 has 0, 7 has 5), then by projected area.
    EXPECT_EQ(order, (std::vector<int>{3, 7, 4, 6, 5, 2, 1}));
    EXPECT_EQ(c.m_candidates[0].m_key, 0.0f);

    // The concave form of an open list skips the two end positions on each side.
    Utils::buildRemovalCandidates(false, result, false, list, v, c, 2, false, ZV_NULL);
    EXPECT_EQ(c.m_candidates.getSize(), 5);
    // A closed square offers every vertex once, the first through the closing duplicate.
    const zvArray<zvVector4f> sq = clockwiseSquare();
    Utils::buildRemovalCandidates(true, result, true, indexList({0, 1, 2, 3, 0}), sq, c, 2, false, ZV_NULL);
    ASSERT_EQ(c.m_candidates.getSize(), 4);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(c.m_candidates[i].m_key, 2.0f);
    }
}

TEST(zvaiNavMeshSimplificationGeometry, DistancesAndRectangles)
{
    zvVector4f closest;
    // P equal to Q in the plane: the planar distance from P, the height ignored.
    EXPECT_EQ(Utils::projectedLineDistanceSq(zvVector4f(3, 4, 9), zvVector4f(0, 0, 1), zvVector4f(0, 0, 5), 2, closest),
              25.0f);
    EXPECT_EQ(Utils::projectedLineDistanceSq(zvVector4f(1, 2, 9), zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), 2, closest),
              4.0f);
    EXPECT_EQ(closest.getComponent<0>(), 1.0f);
    // A point above the chord's middle by 2 has height error 2 on flat ground.
    EXPECT_EQ(Utils::heightErrorSq(zvVector4f(2, 0, 2), zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), 2), 4.0f);
    EXPECT_EQ(Utils::heightErrorSq(zvVector4f(2, 1, 2), zvVector4f(0, 0, 0), zvVector4f(4, 0, 4), 2), 0.0f);

    zvArray<zvVector4f> v;
    v.pushBack(zvVector4f(1, 1, 0));
    v.pushBack(zvVector4f(2, -3, 0));
    EXPECT_EQ(Utils::maxLineDistanceSq(zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), v, indexList({}), 2), -ZV_REAL_MAX);
    EXPECT_EQ(Utils::maxLineDistanceSq(zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), v, indexList({0, 1}), 2), 9.0f);

    zvArray<zvVector2f> pts;
    zvVector2f c(7, 7), hu(7, 7), hv(7, 7);
    EXPECT_EQ(Utils::boundingRectangle2d(pts, c, hu, hv), 0.0f);
    EXPECT_EQ(c.m_x, 7.0f);
    pts.pushBack(zvVector2f(1, 2));
    EXPECT_EQ(Utils::boundingRectangle2d(pts, c, hu, hv), 0.0f);
    EXPECT_EQ(c.m_x, 1.0f);
    EXPECT_EQ(hu.m_x, 0.0f);
    EXPECT_EQ(hv.m_y, 0.0f);
    pts.pushBack(zvVector2f(5, 0));
    EXPECT_EQ(Utils::boundingRectangle2d(pts, c, hu, hv), 8.0f);
    EXPECT_EQ(c.m_x, 3.0f);
    EXPECT_EQ(c.m_y, 1.0f);
    EXPECT_EQ(hu.m_x, 2.0f);
    EXPECT_EQ(hv.m_y, 1.0f);

    EXPECT_EQ(Utils::pointSegmentDistanceSq(zvVector4f(6, 1, 0), zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), &closest),
              5.0f);
    EXPECT_EQ(closest.getComponent<3>(), 1.0f);
    EXPECT_EQ(Utils::pointSegmentDistanceSq(zvVector4f(1, 1, 0), zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), ZV_NULL),
              1.0f);
    EXPECT_EQ(Utils::triangleArea(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 0, 3)), 3.0f);
    EXPECT_EQ(Utils::projectedTriangleArea(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 0, 3), 2), 0.0f);

    zvVector4f hit;
    EXPECT_TRUE(Utils::intersectSegments2d(zvVector4f(0, 0, 0), zvVector4f(2, 2, 0), zvVector4f(0, 2, 0),
                                           zvVector4f(2, 0, 0), hit));
    EXPECT_EQ(hit.getComponent<0>(), 1.0f);
    EXPECT_FALSE(Utils::intersectSegments2d(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 1, 0),
                                            zvVector4f(2, 1, 0), hit));
}
