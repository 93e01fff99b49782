#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include "zvaiEdgeGeometryTestBuild.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    typedef zvaiEdgeGeometry EG;
    typedef zvaiBooleanOperation Op;
    typedef zvaiEdgeGeometryTest::TestEdge E;
    using zvaiEdgeGeometryTest::build;

    zvVector4f v4(float x, float y, float z)
    {
        zvVector4f v;
        v.set(x, y, z, 0.0f);
        return v;
    }

    /// Counts the calls and lets every pair through.
    class CountingFilter : public zvaiBooleanFilter
    {
    public:
        void setup(zvResult& result, const zvaiFaceEdges*, const zvaiFaceEdges*) override
        {
            m_setups++;
            result = ZV_SUCCESS;
        }
        bool isFaceIncluded(int, int) override
        {
            m_queries++;
            return true;
        }
        int m_setups = 0;
        int m_queries = 0;
    };

    /// A square face of side 2 at height z, counter-clockwise seen from above.
    void square(EG& g, float z)
    {
        build(g, {v4(0, 0, z), v4(2, 0, z), v4(2, 2, z), v4(0, 2, z)}, 2, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}});
    }

    /// The vertical quad y = 1, 0 <= x <= 2, 0 <= z <= 2.
    void verticalQuad(EG& g)
    {
        build(g, {v4(0, 1, 0), v4(2, 1, 0), v4(2, 1, 2), v4(0, 1, 2)}, 2, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}});
    }

    /// Appends a vertical wall face from (x0, y0) to (x1, y1), z from z0 to z1.
    void addWall(EG& g, float x0, float y0, float x1, float y1, float z0, float z1)
    {
        const zvUint32 base = zvUint32(g.getNumVertices());
        g.m_vertices.pushBack(v4(x0, y0, z0));
        g.m_vertices.pushBack(v4(x1, y1, z0));
        g.m_vertices.pushBack(v4(x1, y1, z1));
        g.m_vertices.pushBack(v4(x0, y0, z1));
        EG::Face face;
        face.set(0, zvUint32(g.getNumFaces()), EG::FLAGS_EXTRUDED);
        const zvUint32 f = zvUint32(g.getNumFaces());
        g.m_faces.pushBack(face);
        for (zvUint32 i = 0; i < 4; ++i)
        {
            EG::Edge e;
            e.set(base + i, base + (i + 1) % 4, f, 0);
            g.m_edges.pushBack(e);
        }
    }

    void triangle(EG& g, zvVector4f a, zvVector4f b, zvVector4f c)
    {
        build(g, {a, b, c}, 2, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});
    }

    struct Fixture
    {
        Op op;
        zvaiSelfIntersectBooleanFilter2 filter;
        EG out;

        zvResult run(const EG& a, const EG& b, zvArray<Op::FaceFaceEdgeRange>* ranges = ZV_NULL)
        {
            filter.clear();
            zvResult r = ZV_FAILURE;
            filter.setGeometries(r, &a, &b);
            if (r.isFailure())
            {
                return r;
            }
            op.reset();
            op.run(r, a, b, out, ranges, &filter);
            return r;
        }
    };

    std::multiset<std::tuple<zvUint32, zvUint32, zvUint32, zvUint32>> edgeSet(const EG& g, int from = 0)
    {
        std::multiset<std::tuple<zvUint32, zvUint32, zvUint32, zvUint32>> s;
        for (int i = from; i < g.getNumEdges(); ++i)
        {
            const EG::Edge& e = g.m_edges[i];
            s.insert({e.m_a, e.m_b, e.m_face, e.m_data});
        }
        return s;
    }

    /// Edges by their end positions: the paths may number new vertices differently.
    std::multiset<std::tuple<float, float, float, float, float, float, zvUint32>> positionEdgeSet(const EG& g)
    {
        std::multiset<std::tuple<float, float, float, float, float, float, zvUint32>> s;
        for (const EG::Edge& e : g.m_edges)
        {
            const zvVector4f& p = g.m_vertices[e.m_a];
            const zvVector4f& q = g.m_vertices[e.m_b];
            s.insert({p.getComponent(0), p.getComponent(1), p.getComponent(2), q.getComponent(0), q.getComponent(1),
                      q.getComponent(2), e.m_face});
        }
        return s;
    }

    bool samePosition(const zvVector4f& a, const zvVector4f& b, float tol = 1e-5f)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (std::fabs(a.getComponent(i) - b.getComponent(i)) > tol)
                return false;
        }
        return true;
    }
} // namespace

//
// Predicates
//

TEST(zvaiBooleanPredicates, TieRulesHeightsAndVerticalFaces)
{
    EG sq0, sq1, vq, none;
    square(sq0, 0.0f);
    square(sq1, 1.0f);
    verticalQuad(vq);
    Op op;

    struct Case
    {
        const char* what;
        const EG* a;
        const EG* b;
        // 0: shadowPointOnFaceB(p), 1: shadowPointOnFaceA(p), 2: pierceEdgeAFaceB(p->q), 3: pierceEdgeBFaceA(p->q)
        int kind;
        zvVector4f p, q;
        bool nonZero;
    };
    const Case cases[] = {
        {"A point at a B vertex x: the vertex is on its +x side (outside at x 0)", &none, &sq1, 0, v4(0, 1, 0), {}, false},
        {"A point at a B vertex x: inside at x 2", &none, &sq1, 0, v4(2, 1, 0), {}, true},
        {"A point on the lower B edge in y: that edge passes above, so outside", &none, &sq1, 0, v4(1, 0, 0), {}, false},
        {"A point on the upper B edge in y: inside", &none, &sq1, 0, v4(1, 2, 0), {}, true},
        {"A point above the B face", &none, &sq1, 0, v4(1, 1, 2), {}, false},
        {"A point at the B face height counts at or below", &none, &sq1, 0, v4(1, 1, 1), {}, true},
        {"B point at an A vertex x: inside at x 0", &sq0, &none, 1, v4(0, 1, 1), {}, true},
        {"B point at an A vertex x: outside at x 2", &sq0, &none, 1, v4(2, 1, 1), {}, false},
        {"B point on the lower A edge in y counts above it: inside", &sq0, &none, 1, v4(1, 0, 1), {}, true},
        {"B point on the upper A edge in y: outside", &sq0, &none, 1, v4(1, 2, 1), {}, false},
        {"A face at the B point's height counts at or below", &sq0, &none, 1, v4(1, 1, 0), {}, true},
        {"B point below the A face", &sq0, &none, 1, v4(1, 1, -1), {}, false},
        {"vertical B face contains no point", &none, &vq, 0, v4(1, 1, 1), {}, false},
        {"vertical A face contains no point", &vq, &none, 1, v4(1, 1, 1), {}, false},
        {"A edge through a vertical B face's footprint", &none, &vq, 2, v4(1, 0, 1), v4(1, 2, 1), true},
        {"B edge through a vertical A face's footprint", &vq, &none, 3, v4(1, 0, 1), v4(1, 2, 1), true},
        {"A edge ending on a B face from above pierces", &none, &sq0, 2, v4(1, 1, 1), v4(1, 1, 0), true},
        {"A edge starting on a B face going up pierces", &none, &sq0, 2, v4(1, 1, 0), v4(1, 1, 1), true},
        {"A edge ending on a B face from below does not", &none, &sq0, 2, v4(1, 1, -1), v4(1, 1, 0), false},
        {"B edge ending on an A face from below pierces", &sq0, &none, 3, v4(1, 1, -1), v4(1, 1, 0), true},
        {"B edge ending on an A face from above does not", &sq0, &none, 3, v4(1, 1, 1), v4(1, 1, 0), false},
        {"A edge through a B face", &none, &sq0, 2, v4(1, 1, 1), v4(1.5f, 1, -1), true},
        {"A edge beside a B face", &none, &sq0, 2, v4(3, 1, 1), v4(3, 1, -1), false},
    };

    zvTest::MessageCapture capture;
    for (const Case& c : cases)
    {
        EG pointGeom;
        build(pointGeom, {c.p, c.kind >= 2 ? c.q : c.p}, 1, {});
        const EG& a = c.a == &none ? pointGeom : *c.a;
        const EG& b = c.b == &none ? pointGeom : *c.b;
        op.reset();
        ASSERT_TRUE(op.m_a.set(a).isSuccess());
        ASSERT_TRUE(op.m_b.set(b).isSuccess());
        Op::ShadowResult r;
        zvVector4f point;
        point.setZero();
        int value = 0;
        EG::Edge e;
        e.set(0, 1, 0, 0);
        switch (c.kind)
        {
            case 0: value = op.shadowPointOnFaceB(c.p, 1, r); break;
            case 1: value = op.shadowPointOnFaceA(1, c.p, r); break;
            case 2: value = op.pierceEdgeAFaceB(e, 1, point); break;
            default: value = op.pierceEdgeBFaceA(1, e, point); break;
        }
        EXPECT_EQ(value != 0, c.nonZero) << c.what;
        if (c.kind >= 2 && c.nonZero && c.b == &vq)
        {
            EXPECT_TRUE(samePosition(point, v4(1, 1, 1))) << c.what;
        }
        if (c.kind == 3 && c.nonZero && c.a == &vq)
        {
            EXPECT_TRUE(samePosition(point, v4(1, 1, 1))) << c.what;
        }
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();

    // No x overlap: m_x 0 and the record's points are left as they were.
    Op::ShadowResult r;
    r.m_upper = v4(7, 7, 7);
    r.m_lower = v4(8, 8, 8);
    EXPECT_EQ(Op::crossSegmentsX(v4(0, 0, 0), v4(1, 1, 0), v4(2, 0, 0), v4(3, 1, 0), r), 0);
    EXPECT_EQ(r.m_x, 0);
    EXPECT_TRUE(samePosition(r.m_upper, v4(7, 7, 7)) && samePosition(r.m_lower, v4(8, 8, 8)));

    // Crossing: A below B at the crossing gives m_s = m_x.
    EXPECT_NE(Op::crossSegmentsX(v4(0, 0, 0), v4(2, 2, 0), v4(0, 2, 1), v4(2, 0, 1), r), 0);
    EXPECT_EQ(r.m_s, r.m_x);
    EXPECT_TRUE(samePosition(r.m_upper, v4(1, 1, 1)) && samePosition(r.m_lower, v4(1, 1, 0)));

    // Events that do not bracket the zero of the gap are reported.
    Op::ShadowResult ab, ba, res;
    ab.m_x = 1;
    ab.m_s = 0;
    ab.m_upper = v4(0, 0, 0);
    ab.m_lower = v4(0, 1, 0);
    ba.m_x = 1;
    ba.m_s = 1;
    ba.m_upper = v4(0, 0, 0);
    ba.m_lower = v4(0, 1, 0);
    res.m_x = 1;
    capture.clear();
    Op::interpolateShadow(ab, ba, res);
    EXPECT_TRUE(capture.contains("dplus >= -zvSimdReal_Eps")) << capture.text();
    EXPECT_TRUE(capture.contains("dplus = -1.000000, but was expected positive.")) << capture.text();
    EXPECT_TRUE(capture.contains("dminus < zvSimdReal_Eps")) << capture.text();
    EXPECT_TRUE(capture.contains("dminus = 1.000000, but was expected negative.")) << capture.text();
}

//
// Runs
//

TEST(zvaiBooleanOperation, EmptyOrDistantOperandGivesA)
{
    EG a, emptyB, far;
    triangle(a, v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0));
    build(emptyB, {}, 1, {});
    build(far, {}, 1, {});
    addWall(far, 100, -1, 100, 5, -1, 1);

    Op op;
    CountingFilter counting;
    EG out;
    zvResult r = ZV_FAILURE;
    op.reset();
    op.run(r, a, emptyB, out, ZV_NULL, &counting);
    EXPECT_TRUE(r.isSuccess());
    EXPECT_EQ(counting.m_setups + counting.m_queries, 0);
    EXPECT_EQ(edgeSet(out), edgeSet(a));
    EXPECT_EQ(out.getNumVertices(), 3);

    op.reset();
    op.run(r, emptyB, a, out, ZV_NULL, &counting);
    EXPECT_TRUE(r.isSuccess());
    EXPECT_EQ(out.getNumEdges(), 0);
    EXPECT_EQ(counting.m_setups, 0);

    Fixture fx;
    ASSERT_TRUE(fx.run(a, far).isSuccess());
    ASSERT_EQ(fx.out.getNumEdges(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(fx.out.m_edges[i].m_a, a.m_edges[i].m_a);
        EXPECT_EQ(fx.out.m_edges[i].m_b, a.m_edges[i].m_b);
    }
    ASSERT_EQ(fx.out.getNumVertices(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(samePosition(fx.out.m_vertices[i], a.m_vertices[i]));
    }
}

TEST(zvaiBooleanOperation, OneWallSplitsTwoEdgesAndAddsOneFaceFacePair)
{
    EG a, b;
    triangle(a, v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0));
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 5, -1, 1);

    zvTest::MessageCapture capture;
    Fixture fx;
    zvArray<Op::FaceFaceEdgeRange> ranges;
    ASSERT_TRUE(fx.run(a, b, &ranges).isSuccess());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    EXPECT_TRUE(fx.out.checkConsistency().isSuccess());
    ASSERT_EQ(fx.out.getNumVertices(), 5);
    // Edge 2 -> 0 along x = 0 stays whole and comes first.
    ASSERT_EQ(fx.out.getNumEdges(), 1 + 4 + 2);
    EXPECT_EQ(fx.out.m_edges[0].m_a, 2u);
    EXPECT_EQ(fx.out.m_edges[0].m_b, 0u);
    // Edge 0 -> 1 in two pieces from start to end, then 1 -> 2.
    EXPECT_EQ(fx.out.m_edges[1].m_a, 0u);
    EXPECT_EQ(fx.out.m_edges[2].m_b, 1u);
    EXPECT_EQ(fx.out.m_edges[1].m_b, fx.out.m_edges[2].m_a);
    EXPECT_EQ(fx.out.m_edges[3].m_a, 1u);
    EXPECT_EQ(fx.out.m_edges[4].m_b, 2u);
    EXPECT_EQ(fx.out.m_edges[3].m_b, fx.out.m_edges[4].m_a);
    EXPECT_TRUE(samePosition(fx.out.m_vertices[fx.out.m_edges[1].m_b], v4(1, 0, 0)));
    EXPECT_TRUE(samePosition(fx.out.m_vertices[fx.out.m_edges[3].m_b], v4(1, 3, 0)));
    // The face-face pair between the two pierce vertices, data 0, one range from B face 1.
    const EG::Edge& f0 = fx.out.m_edges[5];
    const EG::Edge& f1 = fx.out.m_edges[6];
    EXPECT_EQ(f0.m_face, 1u);
    EXPECT_EQ(f0.m_a, f1.m_b);
    EXPECT_EQ(f0.m_b, f1.m_a);
    EXPECT_EQ(std::set<zvUint32>({f0.m_a, f0.m_b}), std::set<zvUint32>({3u, 4u}));
    EXPECT_EQ(f0.m_data, 0u);
    EXPECT_EQ(f1.m_data, 0u);
    ASSERT_EQ(ranges.getSize(), 1);
    EXPECT_EQ(ranges[0].m_faceA, 1);
    EXPECT_EQ(ranges[0].m_faceB, 1);
    EXPECT_EQ(ranges[0].m_startEdge, 5);
    EXPECT_EQ(ranges[0].m_numEdges, 2);

    // A rejecting filter: nothing happens even though the geometries cross.
    class RejectAll : public CountingFilter
    {
    public:
        bool isFaceIncluded(int, int) override { return false; }
    } reject;
    EG out;
    zvResult r = ZV_FAILURE;
    fx.op.reset();
    fx.op.run(r, a, b, out, ZV_NULL, &reject);
    EXPECT_TRUE(r.isSuccess());
    EXPECT_EQ(edgeSet(out), edgeSet(a));
}

namespace
{
    /// A triangle and two walls crossing over it.
    void crossingWalls(EG& a, EG& b)
    {
        triangle(a, v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0));
        build(b, {}, 1, {});
        addWall(b, 1, -1, 1, 5, -1, 1);
        addWall(b, -1, 1, 5, 1, -1, 1);
    }
} // namespace

TEST(zvaiBooleanOperation, ReusedOperationAndFilterStopAllocating)
{
    // Nav-mesh generation runs one operation and filter per walkable
    // triangle: once warm, a run over the same sizes takes no heap block.
    EG a, b;
    crossingWalls(a, b);
    Fixture fx;
    zvArray<Op::FaceFaceEdgeRange> ranges;
    ASSERT_TRUE(fx.run(a, b, &ranges).isSuccess());
    ASSERT_TRUE(fx.run(a, b, &ranges).isSuccess());
    const auto expected = edgeSet(fx.out);
    zvTest::ScopedRecordingHeap heap;
    ASSERT_TRUE(fx.run(a, b, &ranges).isSuccess());
    EXPECT_EQ(heap.m_events.size(), 0u);
    EXPECT_EQ(edgeSet(fx.out), expected);
}

TEST(zvaiBooleanOperation, CrossingWallsShareOneVertexAndSingleTrianglePathMatchesGeneral)
{
    EG a, b;
    crossingWalls(a, b);

    zvTest::MessageCapture capture;
    Fixture fx;
    zvArray<Op::FaceFaceEdgeRange> ranges;
    ASSERT_TRUE(fx.run(a, b, &ranges).isSuccess());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    EXPECT_TRUE(fx.out.checkConsistency().isSuccess());
    // 4 pierce vertices and one crossing.
    ASSERT_EQ(fx.out.getNumVertices(), 3 + 4 + 1);
    EXPECT_TRUE(samePosition(fx.out.m_vertices[7], v4(1, 1, 0)));
    // Edges 0 and 2 split once, edge 1 (the hypotenuse) by both walls, then 2 x 2 links with twins.
    ASSERT_EQ(fx.out.getNumEdges(), 7 + 8);
    int touchingCrossing = 0;
    for (int i = 7; i < 15; i += 2)
    {
        const EG::Edge& e = fx.out.m_edges[i];
        const EG::Edge& t = fx.out.m_edges[i + 1];
        EXPECT_TRUE(e.m_a == t.m_b && e.m_b == t.m_a);
        EXPECT_EQ(e.m_data, 0u);
        touchingCrossing += (e.m_a == 7u || e.m_b == 7u) ? 1 : 0;
    }
    EXPECT_EQ(touchingCrossing, 4);
    // Ranges: each face-face output edge in exactly one range; each wall one chain of two links.
    ASSERT_EQ(ranges.getSize(), 2);
    std::vector<int> owner(fx.out.getNumEdges(), 0);
    std::set<int> facesB;
    for (const Op::FaceFaceEdgeRange& rg : ranges)
    {
        EXPECT_EQ(rg.m_numEdges, 4);
        facesB.insert(rg.m_faceB);
        for (int k = rg.m_startEdge; k < rg.m_startEdge + rg.m_numEdges; ++k)
        {
            owner[k]++;
        }
    }
    EXPECT_EQ(facesB, std::set<int>({1, 2}));
    for (int k = 7; k < 15; ++k)
    {
        EXPECT_EQ(owner[k], 1);
    }

    // The same input through the general path (an extra face without edges
    // makes A more than one triangle) gives the same edges per face; the
    // pierce points may be found in another order.
    EG a2;
    build(a2, {v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0)}, 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});
    Fixture fx2;
    capture.clear();
    ASSERT_TRUE(fx2.run(a2, b).isSuccess());
    // The empty face takes no part quietly: no box or normal is asked of it.
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    EXPECT_EQ(positionEdgeSet(fx2.out), positionEdgeSet(fx.out));
    EXPECT_EQ(fx2.out.getNumVertices(), fx.out.getNumVertices());
}

TEST(zvaiBooleanOperation, SingleTriangleKeepsTheCuttingEdgesThatTouchItsBoxAndOnlyThose)
{
    // The one-triangle run forms B's edge groups only for the edges whose box meets the
    // triangle's: a wall ending exactly at the triangle's plane, or at its box's x or y
    // bounds, is kept (its side edges pierce the face under the tie rules), one a little off
    // it is not, and a wall with an infinite or NaN end takes no part. Each B is compared with
    // the general path (an empty extra face makes A more than one triangle), whose candidate
    // pairs come from the same inclusive box test.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Wall
    {
        float x0, y0, x1, y1, z0, z1;
    };
    const std::vector<std::pair<const char*, std::vector<Wall>>> cases = {
        {"top at the plane", {{1, -1, 1, 3, -2, 0}}},
        {"bottom at the plane", {{1, -1, 1, 3, 0, 2}}},
        {"just below the plane", {{1, -1, 1, 3, -2, -1e-6f}}},
        {"just above the plane", {{1, -1, 1, 3, 1e-6f, 2}}},
        {"on the box's max x and y", {{4, -1, 4, 2, -1, 1}, {-1, 4, 2, 4, -1, 1}}},
        {"beyond the box's max x", {{4.000001f, -1, 4.000001f, 2, -1, 1}}},
        {"through the corner at the box's min", {{0, 0, -2, -2, -1, 1}, {0, 0, -2, 1, -2, 0}}},
        {"an infinite or NaN end", {{1, -1, 1, inf, -1, 1}, {2, -1, nan, 1, -1, 1}, {-1, 1, 3, 1, -1, 1}}},
    };
    EG a, a2;
    triangle(a, v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0));
    build(a2, {v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0)}, 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        EG b;
        build(b, {}, 1, {});
        for (const Wall& w : c.second)
        {
            addWall(b, w.x0, w.y0, w.x1, w.y1, w.z0, w.z1);
        }
        zvTest::MessageCapture capture;
        Fixture one, general;
        ASSERT_TRUE(one.run(a, b).isSuccess());
        ASSERT_TRUE(general.run(a2, b).isSuccess());
        EXPECT_TRUE(one.out.checkConsistency().isSuccess());
        EXPECT_EQ(positionEdgeSet(one.out), positionEdgeSet(general.out));
        EXPECT_EQ(one.out.getNumVertices(), general.out.getNumVertices());
    }

    // A wall at the plane pierces at its two side edges; one just below it does not.
    Fixture touching, below;
    EG b;
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 3, -2, 0);
    ASSERT_TRUE(touching.run(a, b).isSuccess());
    EXPECT_GT(touching.out.getNumVertices(), 3);
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 3, -2, -1e-6f);
    ASSERT_TRUE(below.run(a, b).isSuccess());
    EXPECT_EQ(below.out.getNumVertices(), 3);

    // Under each heap request refused in turn the run fails or, where it falls back to
    // testing each edge's ends itself, gives the unrefused output.
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 3, -2, 0);
    addWall(b, -1, 1, 3, 1, -1, 1);
    addWall(b, 4, -1, 4, 2, -1, 1);
    Fixture reference;
    ASSERT_TRUE(reference.run(a, b).isSuccess());
    const auto referenceEdges = positionEdgeSet(reference.out);
    for (int refuse = 0;; ++refuse)
    {
        zvTest::RefuseOneAllocator heap(*saved);
        heap.m_refuse = refuse;
        bool refused;
        {
            zvMemoryRouter::getInstance().setHeap(&heap);
            zvTest::MessageCapture capture;
            Fixture fx;
            const zvResult r = fx.run(a, b);
            refused = heap.m_count > refuse;
            if (r.isSuccess())
            {
                EXPECT_EQ(positionEdgeSet(fx.out), referenceEdges) << "request " << refuse;
            }
            else
            {
                EXPECT_TRUE(refused) << "request " << refuse;
            }
        }
        zvMemoryRouter::getInstance().setHeap(saved);
        if (!refused)
        {
            break;
        }
    }
}

TEST(zvaiBooleanOperation, SharedEdgeOfAIsSplitOnceForBothFaces)
{
    EG a, b;
    build(a, {v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0), v4(4, 4, 0)}, 3,
          {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {1, 3, 2}, {3, 2, 2}, {2, 1, 2}});
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 5, -1, 1);

    zvTest::MessageCapture capture;
    Fixture fx;
    ASSERT_TRUE(fx.run(a, b).isSuccess());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    EXPECT_TRUE(fx.out.checkConsistency().isSuccess());
    // Pierces: edge 0-1 at (1,0), the shared edge at (1,3) once, edge 3-2 at (1,4).
    ASSERT_EQ(fx.out.getNumVertices(), 4 + 3);
    int shared = -1;
    for (int v = 4; v < 7; ++v)
    {
        if (samePosition(fx.out.m_vertices[v], v4(1, 3, 0)))
            shared = v;
    }
    ASSERT_GE(shared, 0);
    int piecesAtShared = 0;
    for (const EG::Edge& e : fx.out.m_edges)
    {
        const bool onShared = (e.m_a == 1u || e.m_a == 2u || e.m_b == 1u || e.m_b == 2u) &&
                              (int(e.m_a) == shared || int(e.m_b) == shared);
        piecesAtShared += onShared ? 1 : 0;
    }
    EXPECT_EQ(piecesAtShared, 4);
    // One face-face pair in each face, both touching the shared vertex.
    int ffTouching[3] = {0, 0, 0};
    for (int i = fx.out.getNumEdges() - 4; i < fx.out.getNumEdges(); ++i)
    {
        const EG::Edge& e = fx.out.m_edges[i];
        ffTouching[e.m_face] += (int(e.m_a) == shared || int(e.m_b) == shared) ? 1 : 0;
    }
    EXPECT_EQ(ffTouching[1], 2);
    EXPECT_EQ(ffTouching[2], 2);
}

TEST(zvaiBooleanOperation, FaultsAreReportedAndRefused)
{
    EG a, b, bad;
    triangle(a, v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0));
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 5, -1, 1);
    build(bad, {v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0)}, 2, {{0, 1, 1}, {1, 2, 5}, {2, 0, 1}});

    Op op;
    EG out;
    build(out, {v4(9, 9, 9)}, 1, {});
    zvResult r = ZV_SUCCESS;
    zvaiSelfIntersectBooleanFilter2 filter;
    // Each refusal is reported, fails and leaves the output as it was.
    auto expectRefused = [&](const EG& ga, const EG& gb, EG& o, zvaiBooleanFilter* f, bool setGeometries,
                             const char* what) {
        zvTest::MessageCapture capture;
        if (setGeometries)
        {
            filter.setGeometries(r, &ga, &gb);
        }
        const int vertices = o.getNumVertices();
        const int edges = o.getNumEdges();
        op.reset();
        op.run(r, ga, gb, o, ZV_NULL, f);
        EXPECT_TRUE(r.isFailure()) << what;
        EXPECT_FALSE(capture.lines().empty()) << what;
        EXPECT_EQ(o.getNumVertices(), vertices) << what;
        EXPECT_EQ(o.getNumEdges(), edges) << what;
        return capture.text();
    };
    EXPECT_NE(expectRefused(a, b, out, ZV_NULL, false, "null filter").find("filter"), std::string::npos);
    EG copy;
    copy.set(a);
    expectRefused(copy, b, copy, &filter, true, "output is operand A");
    expectRefused(bad, b, out, &filter, true, "an edge names a face out of range");
    // The filter's maps were made for other geometries: setup refuses, the run fails.
    filter.clear();
    expectRefused(a, b, out, &filter, false, "filter maps do not fit");
    {
        // A run without reset is reported, then runs as after a reset.
        Fixture fx;
        ASSERT_TRUE(fx.run(a, b).isSuccess());
        const auto expected = edgeSet(fx.out);
        zvTest::MessageCapture capture;
        fx.op.run(r, a, b, fx.out, ZV_NULL, &fx.filter);
        EXPECT_TRUE(r.isSuccess());
        EXPECT_TRUE(capture.contains("m_edgeAIntersected.getSize() == 0"));
        EXPECT_EQ(edgeSet(fx.out), expected);
    }
    {
        // Records that do not pair: one end record of A edge 0 goes missing
        // before the edges are built again. Reported once, edge 0 copied
        // whole, nothing read past either list, every face still balanced.
        Fixture fx;
        ASSERT_TRUE(fx.run(a, b).isSuccess());
        ASSERT_EQ(fx.out.getNumEdges(), 7);
        zvArray<Op::SortVertex>& ends = fx.op.m_endVertices;
        int k = 0;
        while (k < ends.getSize() && ends[k].m_feature != 0u)
            k++;
        ASSERT_LT(k, ends.getSize());
        ends.removeAtAndCopy(k);
        fx.out.m_edges.setSize(1);
        zvTest::MessageCapture capture;
        EXPECT_TRUE(fx.op.buildOutputEdges(fx.out, ZV_NULL).isSuccess());
        EXPECT_TRUE(capture.contains("s->m_feature == e->m_feature")) << capture.text();
        EXPECT_EQ(capture.count("do not pair"), 1) << capture.text();
        ASSERT_EQ(fx.out.getNumEdges(), 1 + 1 + 2 + 2);
        EXPECT_EQ(fx.out.m_edges[1].m_a, 0u);
        EXPECT_EQ(fx.out.m_edges[1].m_b, 1u);
        EXPECT_TRUE(fx.out.checkConsistency().isSuccess());
    }
    {
        // A vertex index of 2^31 or more in B: refused like a missing vertex,
        // by the operand check and by the filter, never read.
        EG nb;
        nb.set(b);
        addWall(nb, 2, -1, 2, 5, -1, 1);
        nb.m_edges[nb.getNumEdges() - 1].m_a = 0x80000000u;
        nb.m_edges[nb.getNumEdges() - 2].m_b = 0x80000000u;
        zvError::getInstance().setEnabled(0x4C6E0A20, true);
        zvTest::MessageCapture capture;
        Fixture fx;
        ASSERT_TRUE(fx.run(a, nb).isSuccess());
        EXPECT_EQ(capture.countId(0x4C6E0A20), 1) << capture.text();
        EXPECT_TRUE(fx.out.checkConsistency().isSuccess());
        EXPECT_EQ(fx.out.getNumVertices(), 5);
        zvError::getInstance().setEnabled(0x4C6E0A20, true);
    }
    {
        // A non-finite vertex of B: its face takes no part, the other still cuts.
        EG nb;
        nb.set(b);
        addWall(nb, 2, -1, 2, 5, -1, 1);
        nb.m_vertices[0] = v4(std::numeric_limits<float>::quiet_NaN(), -1, -1);
        zvTest::MessageCapture capture;
        Fixture fx;
        ASSERT_TRUE(fx.run(a, nb).isSuccess());
        EXPECT_TRUE(fx.out.checkConsistency().isSuccess());
        EXPECT_EQ(fx.out.getNumVertices(), 5);
        for (const zvVector4f& v : fx.out.m_vertices)
        {
            EXPECT_TRUE(std::isfinite(v.getComponent(0)) && std::isfinite(v.getComponent(1)));
        }
    }
}

TEST(zvaiBooleanOperation, BadFacesOfAAreNeitherBoxedNorGivenANormal)
{
    // Edge 2 -> big of face 1 names a vertex far past the array: reading it would crash.
    const zvUint32 big = 0x10000000u;
    EG b;
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 5, -1, 1);
    EG single, twoFaces;
    build(single, {v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0)}, 2, {{0, 1, 1}, {1, 2, 1}, {2, big, 1}});
    build(twoFaces, {v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0), v4(0, 0, 0.5f), v4(4, 0, 0.5f), v4(0, 4, 0.5f)}, 3,
          {{0, 1, 1}, {1, 2, 1}, {2, big, 1}, {3, 4, 2}, {4, 5, 2}, {5, 3, 2}});
    struct Case
    {
        const EG* a;
        int verticesOut; // the good triangle of twoFaces is still cut twice
        const char* what;
    };
    const Case cases[] = {{&single, 3, "single-triangle path"}, {&twoFaces, 6 + 2, "general path"}};
    for (const Case& c : cases)
    {
        zvError::getInstance().setEnabled(0x4C6E0A20, true);
        zvTest::MessageCapture capture;
        Fixture fx;
        ASSERT_TRUE(fx.run(*c.a, b).isSuccess()) << c.what;
        EXPECT_EQ(capture.countId(0x4C6E0A20), 1) << c.what << capture.text();
        EXPECT_EQ(capture.countId(0x4C6E0A21), 0) << c.what << capture.text();
        EXPECT_EQ(fx.out.getNumVertices(), c.verticesOut) << c.what;
    }
    zvError::getInstance().setEnabled(0x4C6E0A20, true);
}

TEST(zvaiBooleanOperation, FacesThatAreNotClosedLoopsAreReportedOnceAndCopied)
{
    EG b;
    build(b, {}, 1, {});
    addWall(b, 1, -1, 1, 5, -1, 1);
    // Face 1 a good triangle, face 2 a back-and-forth pair, face 3 an open
    // chain of three edges, face 4 empty; all cross the wall.
    EG a;
    build(a, {v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0), v4(0, 1, 0.5f), v4(4, 1, 0.5f), v4(0, 2, 0.25f),
              v4(4, 2, 0.25f), v4(0, 3, 0.25f)},
          5, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 4, 2}, {4, 3, 2}, {5, 6, 3}, {6, 7, 3}, {7, 5, 3}, {6, 5, 3}});
    zvError::getInstance().setEnabled(0x4C6E0A23, true);
    zvTest::MessageCapture capture;
    Fixture fx;
    ASSERT_TRUE(fx.run(a, b).isSuccess());
    EXPECT_EQ(capture.countId(0x4C6E0A23), 1) << capture.text();
    EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
    // Only the triangle is cut (two pierces); the bad faces' edges are copied whole.
    EXPECT_EQ(fx.out.getNumVertices(), a.getNumVertices() + 2);
    int badFaceEdges = 0;
    for (const EG::Edge& e : fx.out.m_edges)
    {
        badFaceEdges += e.m_face == 2u || e.m_face == 3u ? 1 : 0;
    }
    EXPECT_EQ(badFaceEdges, 2 + 4);
    zvError::getInstance().setEnabled(0x4C6E0A23, true);
}

//
// Filter
//

TEST(zvaiSelfIntersectBooleanFilter2, SharedEdgesExcludeAndVerticesDoNot)
{
    EG a, b;
    triangle(a, v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0));
    build(b, {}, 1, {});
    // Face 1: a wall standing on edge 0 -> 1 (same direction) that also crosses the triangle.
    b.m_vertices.pushBack(v4(0, 0, 0));
    b.m_vertices.pushBack(v4(4, 0, 0));
    b.m_vertices.pushBack(v4(2, 3, 1));
    // Face 2: the same edge reversed. Face 3: touching only at vertex (0, 4, 0).
    // Face 4: -0 in place of 0 on the shared edge. Face 5: a NaN end.
    b.m_vertices.pushBack(v4(0, 4, 0));
    b.m_vertices.pushBack(v4(-1, 5, 1));
    b.m_vertices.pushBack(v4(-0.0f, 0, 0));
    b.m_vertices.pushBack(v4(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    for (int f = 1; f <= 5; ++f)
    {
        EG::Face face;
        face.set(0, zvUint32(f), EG::FLAGS_EXTRUDED);
        b.m_faces.pushBack(face);
    }
    const std::vector<E> edges = {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 2, 2}, {2, 1, 2},
                                  {3, 4, 3}, {4, 2, 3}, {2, 3, 3}, {5, 1, 4}, {1, 2, 4}, {2, 5, 4},
                                  {6, 1, 5}, {1, 2, 5}, {2, 6, 5}};
    for (const E& e : edges)
    {
        EG::Edge x;
        x.set(e.a, e.b, e.face, 0);
        b.m_edges.pushBack(x);
    }

    zvaiSelfIntersectBooleanFilter2 filter;
    zvResult r = ZV_FAILURE;
    filter.setGeometries(r, &a, &b);
    ASSERT_TRUE(r.isSuccess());
    zvaiFaceEdges fa, fb;
    ASSERT_TRUE(fa.setEdgeGeometry(a).isSuccess());
    ASSERT_TRUE(fb.setEdgeGeometry(b).isSuccess());
    filter.setup(r, &fa, &fb);
    ASSERT_TRUE(r.isSuccess());
    ASSERT_EQ(filter.m_face1Results.getSize(), 6);
    EXPECT_FALSE(filter.m_face1Results[0]);
    EXPECT_FALSE(filter.isFaceIncluded(1, 1));
    EXPECT_FALSE(filter.isFaceIncluded(1, 2));
    EXPECT_TRUE(filter.isFaceIncluded(1, 3));
    EXPECT_TRUE(filter.isFaceIncluded(1, 4));
    EXPECT_TRUE(filter.isFaceIncluded(1, 5));
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_EQ(filter.facesShareNoEdge(1, f), f == 0 ? true : bool(filter.m_face1Results[f])) << f;
    }

    // For face A other than 1 the answer is computed: the same triangle as face 2 of A.
    EG a2;
    build(a2, {v4(9, 9, 9), v4(0, 0, 0), v4(4, 0, 0), v4(0, 4, 0)}, 3,
          {{0, 0, 1}, {1, 2, 2}, {2, 3, 2}, {3, 1, 2}});
    a2.m_edges.clear();
    for (const E& e : std::vector<E>{{1, 2, 2}, {2, 3, 2}, {3, 1, 2}})
    {
        EG::Edge x;
        x.set(e.a, e.b, e.face, 0);
        a2.m_edges.pushBack(x);
    }
    zvaiSelfIntersectBooleanFilter2 filter2;
    filter2.setGeometries(r, &a2, &b);
    zvaiFaceEdges fa2;
    ASSERT_TRUE(fa2.setEdgeGeometry(a2).isSuccess());
    filter2.setup(r, &fa2, &fb);
    ASSERT_TRUE(r.isSuccess());
    for (int f = 1; f < 6; ++f)
    {
        EXPECT_EQ(filter2.isFaceIncluded(2, f), bool(filter.m_face1Results[f])) << f;
    }

    // Created on the heap and freed through the base: the class's own allocator, no report.
    {
        zvTest::MessageCapture capture;
        zvaiBooleanFilter* heapFilter = new zvaiSelfIntersectBooleanFilter2();
        ASSERT_NE(heapFilter, nullptr);
        delete heapFilter;
        Op* heapOp = new Op();
        delete heapOp;
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

    // The run honours the filter: face 1 and 2 of B cross the triangle but share its edge.
    Fixture fx;
    EG b12;
    build(b12, {v4(0, 0, 0), v4(4, 0, 0), v4(2, 3, 1), v4(2, 3, -1)}, 3,
          {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 3, 2}, {3, 1, 2}});
    ASSERT_TRUE(fx.run(a, b12).isSuccess());
    EXPECT_EQ(edgeSet(fx.out), edgeSet(a));
}

namespace
{
    /// Appends the triangle (0,0,0)-(4,0,0)-(0,4,0) to a as face 1, after a's vertices.
    void appendCornerTriangle(EG& a)
    {
        const zvUint32 t = zvUint32(a.getNumVertices());
        a.m_vertices.pushBack(v4(0, 0, 0));
        a.m_vertices.pushBack(v4(4, 0, 0));
        a.m_vertices.pushBack(v4(0, 4, 0));
        for (const E& e : std::vector<E>{{t, t + 1, 1}, {t + 1, t + 2, 1}, {t + 2, t, 1}})
        {
            EG::Edge x;
            x.set(e.a, e.b, e.face, 0);
            a.m_edges.pushBack(x);
        }
    }
} // namespace

TEST(zvaiSelfIntersectBooleanFilter2, PositionsOfBAreMatchedAmongFewOrManyPositionsOfA)
{
    // A is a triangle after `extra` loose vertices that repeat positions of B (and each
    // other): few vertices are matched by a scan, many by the hash, with the same answers.
    // B: face 1 shares edge (0,0,0)-(4,0,0) reversed; face 2 joins two positions that
    // are loose vertices of A, not an edge of face 1; face 3 has -0 for 0 on the shared
    // edge; face 4 a NaN end; face 5 the shared edge reached through duplicate positions.
    for (const int extra : {0, 3, 40})
    {
        SCOPED_TRACE(extra);
        EG a;
        build(a, {}, 2, {});
        const zvVector4f loose[] = {v4(2, 3, 1), v4(-1, 5, 1), v4(2, 3, 1), v4(7, 7, 7)};
        for (int i = 0; i < extra; ++i)
        {
            a.m_vertices.pushBack(loose[i % 4]);
        }
        appendCornerTriangle(a);
        EG b;
        build(b,
              {v4(4, 0, 0), v4(0, 0, 0), v4(2, 3, 1), v4(-1, 5, 1), v4(-0.0f, 0, 0),
               v4(std::numeric_limits<float>::quiet_NaN(), 0, 0), v4(0, 0, 0), v4(4, 0, 0)},
              6,
              {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {2, 3, 2}, {3, 0, 2}, {0, 2, 2}, {4, 0, 3}, {0, 2, 3},
               {2, 4, 3}, {5, 0, 4}, {0, 2, 4}, {2, 5, 4}, {6, 7, 5}, {7, 3, 5}, {3, 6, 5}});
        zvaiSelfIntersectBooleanFilter2 filter;
        zvResult r = ZV_FAILURE;
        filter.setGeometries(r, &a, &b);
        ASSERT_TRUE(r.isSuccess());
        zvaiFaceEdges fa, fb;
        ASSERT_TRUE(fa.setEdgeGeometry(a).isSuccess());
        ASSERT_TRUE(fb.setEdgeGeometry(b).isSuccess());
        filter.setup(r, &fa, &fb);
        ASSERT_TRUE(r.isSuccess());
        const bool expected[] = {false, false, true, true, true, false};
        ASSERT_EQ(filter.m_face1Results.getSize(), 6);
        for (int f = 0; f < 6; ++f)
        {
            EXPECT_EQ(bool(filter.m_face1Results[f]), expected[f]) << f;
            if (f > 0)
            {
                EXPECT_EQ(filter.facesShareNoEdge(1, f), expected[f]) << f;
            }
        }
    }
}

TEST(zvaiSelfIntersectBooleanFilter2, RepeatedPositionsOfAShareTheNumberOfTheirFirst)
{
    // A's triangle (0,0,0)-(4,0,0)-(0,4,0) comes after loose vertices that repeat its
    // corners, with a NaN and a -0 among them: every vertex of A takes the number of the
    // first vertex at its bits (a NaN one a number of its own), few or many vertices alike,
    // and B's edge over the corners is still found shared. B: face 1 the shared edge
    // reversed, face 2 it with -0 for 0 (not shared), face 3 a NaN end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<zvVector4f>> prefixes = {
        {v4(4, 0, 0)},
        {v4(0, 4, 0), v4(nan, 0, 0), v4(-0.0f, 0, 0), v4(4, 0, 0), v4(0, 0, 0), v4(nan, 0, 0)},
    };
    for (const auto& prefix : prefixes)
    {
        for (const int pad : {0, 20})
        {
            SCOPED_TRACE(testing::Message() << prefix.size() << " " << pad);
            EG a;
            build(a, {}, 2, {});
            for (const zvVector4f& p : prefix)
            {
                a.m_vertices.pushBack(p);
            }
            for (int i = 0; i < pad; ++i)
            {
                a.m_vertices.pushBack(v4(100.0f + float(i), 0, 0));
            }
            appendCornerTriangle(a);
            EG b;
            build(b, {v4(4, 0, 0), v4(0, 0, 0), v4(9, 9, 9), v4(-0.0f, 0, 0), v4(nan, 0, 0)}, 4,
                  {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {0, 3, 2}, {3, 2, 2}, {2, 0, 2}, {4, 0, 3}, {0, 2, 3}, {2, 4, 3}});
            zvaiSelfIntersectBooleanFilter2 filter;
            zvResult r = ZV_FAILURE;
            filter.setGeometries(r, &a, &b);
            ASSERT_TRUE(r.isSuccess());
            // First vertex with the same x, y, z bits; NaN matches nothing.
            std::vector<int> first(size_t(a.getNumVertices()));
            for (int i = 0; i < a.getNumVertices(); ++i)
            {
                first[size_t(i)] = i;
                float p[4];
                a.m_vertices[i].store<4>(p);
                for (int k = 0; k < i && first[size_t(i)] == i && p[0] == p[0]; ++k)
                {
                    float q[4];
                    a.m_vertices[k].store<4>(q);
                    if (std::memcmp(p, q, 3 * sizeof(float)) == 0)
                    {
                        first[size_t(i)] = k;
                    }
                }
            }
            ASSERT_EQ(filter.m_vertexMapA.getSize(), a.getNumVertices());
            for (int i = 0, next = 0; i < a.getNumVertices(); ++i)
            {
                const int expected = first[size_t(i)] == i ? next++ : filter.m_vertexMapA[first[size_t(i)]];
                EXPECT_EQ(filter.m_vertexMapA[i], expected) << i;
            }
            zvaiFaceEdges fa, fb;
            ASSERT_TRUE(fa.setEdgeGeometry(a).isSuccess());
            ASSERT_TRUE(fb.setEdgeGeometry(b).isSuccess());
            filter.setup(r, &fa, &fb);
            ASSERT_TRUE(r.isSuccess());
            const bool expected[] = {false, false, true, true};
            ASSERT_EQ(filter.m_face1Results.getSize(), 4);
            for (int f = 0; f < 4; ++f)
            {
                EXPECT_EQ(bool(filter.m_face1Results[f]), expected[f]) << f;
            }
        }
    }
}

//
// Seeded fuzz: walls, prisms and boxes against a triangle and a small A.
//

namespace
{
    float uni(std::mt19937& rng, float lo, float hi)
    {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    }

    /// A random footprint (convex or not) extruded from z0 to z1.
    void addPrism(std::mt19937& rng, EG& b, bool box)
    {
        EG foot;
        std::vector<zvVector4f> pts;
        const float z0 = uni(rng, -2, 0.5f);
        const float z1 = z0 + uni(rng, 0.1f, 3);
        if (box)
        {
            const float x = uni(rng, -1, 4), y = uni(rng, -1, 4), w = uni(rng, 0.1f, 3), h = uni(rng, 0.1f, 3);
            pts = {v4(x, y, z0), v4(x + w, y, z0), v4(x + w, y + h, z0), v4(x, y + h, z0)};
        }
        else
        {
            const int n = 3 + int(rng() % 5);
            const float cx = uni(rng, -1, 5), cy = uni(rng, -1, 5);
            for (int i = 0; i < n; ++i)
            {
                const float ang = 6.2831853f * float(i) / float(n);
                const float rad = uni(rng, 0.3f, 2.5f);
                pts.push_back(v4(cx + rad * std::cos(ang), cy + rad * std::sin(ang), z0));
            }
        }
        std::vector<E> edges;
        for (int i = 0; i < int(pts.size()); ++i)
        {
            edges.push_back({zvUint32(i), zvUint32((i + 1) % pts.size()), 1});
        }
        build(foot, pts, 2, edges);
        EG solid;
        ASSERT_TRUE(zvaiEdgeGeometryExtrudeUtil::extrudeWithTempData(foot, v4(0, 0, z1 - z0), solid).isSuccess());
        ASSERT_TRUE(b.append(solid).isSuccess());
    }

    void randomB(std::mt19937& rng, EG& b)
    {
        build(b, {}, 1, {});
        const int n = 1 + int(rng() % 4);
        for (int i = 0; i < n; ++i)
        {
            switch (rng() % 3)
            {
                case 0:
                    addWall(b, uni(rng, -1, 5), uni(rng, -1, 5), uni(rng, -1, 5), uni(rng, -1, 5), uni(rng, -2, 0),
                            uni(rng, 0, 2));
                    break;
                case 1: addPrism(rng, b, false); break;
                default: addPrism(rng, b, true); break;
            }
        }
    }

    void randomA(std::mt19937& rng, EG& a, bool several)
    {
        auto p = [&]() { return v4(uni(rng, 0, 4), uni(rng, 0, 4), uni(rng, -0.5f, 0.5f)); };
        if (!several)
        {
            zvVector4f x = p(), y = p(), z = p();
            triangle(a, x, y, z);
            return;
        }
        // A fan of triangles around a centre: shared edges between faces.
        const int n = 2 + int(rng() % 3);
        std::vector<zvVector4f> pts = {v4(2, 2, uni(rng, -0.5f, 0.5f))};
        for (int i = 0; i <= n; ++i)
        {
            const float ang = 6.2831853f * float(i) / float(n + 1);
            pts.push_back(v4(2 + 2 * std::cos(ang), 2 + 2 * std::sin(ang), uni(rng, -0.5f, 0.5f)));
        }
        std::vector<E> edges;
        const int m = n + 1;
        for (int i = 0; i < m; ++i)
        {
            const zvUint32 f = zvUint32(i + 1);
            const zvUint32 u = zvUint32(1 + i), w = zvUint32(1 + (i + 1) % m);
            edges.push_back({0, u, f});
            edges.push_back({u, w, f});
            edges.push_back({w, 0, f});
        }
        build(a, pts, m + 1, edges);
    }
} // namespace

TEST(zvaiBooleanOperation, SeededFuzzKeepsConsistencyAndReportsNothing)
{
    int cases = 10000;
    if (const char* env = std::getenv("ZV_BOOLEAN_FUZZ_CASES"))
    {
        cases = std::max(1, std::atoi(env));
    }
    std::mt19937 rng(160);
    Fixture fx;
    zvaiEdgeGeometryValidator validator;
    zvArray<Op::FaceFaceEdgeRange> ranges;
    zvTest::MessageCapture capture;
    int failures = 0;
    int cut = 0;
    for (int c = 0; c < cases && failures < 5; ++c)
    {
        EG a, b;
        randomA(rng, a, (c & 1) != 0);
        randomB(rng, b);
        capture.clear();
        const zvResult r = fx.run(a, b, &ranges);
        const bool ok = r.isSuccess() && fx.out.checkConsistency(validator).isSuccess() && capture.lines().empty() &&
                        fx.op.m_startVertices.getSize() == fx.op.m_endVertices.getSize();
        cut += fx.out.getNumVertices() > a.getNumVertices() ? 1 : 0;
        if ((c & 1) == 0 && ok)
        {
            // The single-triangle path against the general one (an extra face
            // without edges): the same pieces, perhaps numbered differently.
            EG a2;
            a2.set(a);
            EG::Face extra;
            extra.set(0, 2, EG::FLAGS_INPUT_GEOMETRY);
            a2.m_faces.pushBack(extra);
            const auto edges1 = positionEdgeSet(fx.out);
            const int vertices1 = fx.out.getNumVertices();
            capture.clear();
            const bool ok2 = fx.run(a2, b).isSuccess() && capture.lines().empty();
            if (!ok2 || positionEdgeSet(fx.out) != edges1 || fx.out.getNumVertices() != vertices1)
            {
                failures++;
                ADD_FAILURE() << "case " << c << ": the two paths differ " << capture.text();
            }
        }
        if (!ok)
        {
            failures++;
            ADD_FAILURE() << "case " << c << ": " << capture.text();
        }
    }
    // Most cases really cut A, so the checks above see split edges and crossings.
    EXPECT_GT(cut, cases / 3);
}
