#include "zvgpCgoTestUtil.h"

#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoInternal.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <Geometry/Internal/Util/zvcdTriangleUtil.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace zvgpCgoTest;
    typedef zvgpCgoInternal::EdgeInfo EdgeInfo;
    typedef zvgpCgoInternal::Triangle Triangle;

    const float MAXF = 3.40282e38f;

    void setGeometry(zvGeometry& g, const std::vector<zvVector4f>& v, const std::vector<std::array<int, 3>>& t)
    {
        g.m_vertices.clear();
        g.m_triangles.clear();
        for (const zvVector4f& p : v)
        {
            g.m_vertices.pushBack(p);
        }
        for (const auto& x : t)
        {
            zvGeometry::Triangle tri;
            tri.set(x[0], x[1], x[2], 0);
            g.m_triangles.pushBack(tri);
        }
    }

    /// Welding renumbers the vertices; the tests that name vertices by index turn it off.
    std::unique_ptr<zvgpCgoInternal> makeOptimizer(bool weld = false)
    {
        auto cgo = std::make_unique<zvgpCgoInternal>();
        if (!weld)
        {
            cgo->m_config.m_weldTolerance = -1.0f;
        }
        return cgo;
    }

    /// The edge record between two geometry vertices, whichever side holds it.
    EdgeInfo* findEdge(zvgpCgoInternal& cgo, int a, int b)
    {
        for (EdgeInfo& e : cgo.m_edgesStorage)
        {
            if (!e.m_edge.m_triangle)
            {
                continue;
            }
            const int s = e.m_edge.start()->m_index, t = e.m_edge.end()->m_index;
            if ((s == a && t == b) || (s == b && t == a))
            {
                return &e;
            }
        }
        return ZV_NULL;
    }

    /// Edge order and tree shape: the values in storage order and every node's links.
    std::vector<long long> treeSignature(const zvgpCgoInternal& cgo)
    {
        std::vector<long long> s;
        for (const EdgeInfo& e : cgo.m_edgesStorage)
        {
            s.push_back(e.m_edge.m_triangle ? e.m_edge.m_triangle->m_id * 3 + e.m_edge.m_index : -1);
        }
        // Node 0 is the sentinel; its words carry nothing.
        for (int i = 1; i < cgo.m_edgesTree.getNumNodes(); i++)
        {
            const auto& n = cgo.m_edgesTree.getNode(i);
            s.push_back(n.m_children[0]);
            s.push_back(n.m_children[1]);
            s.push_back(n.m_parent);
        }
        return s;
    }

    std::vector<std::uint32_t> geometryBits(const zvGeometry& g)
    {
        std::vector<std::uint32_t> bits;
        for (const zvVector4f& v : g.m_vertices)
        {
            for (int k = 0; k < 4; k++)
            {
                float f = v.getComponent(k);
                std::uint32_t u;
                std::memcpy(&u, &f, 4);
                bits.push_back(u);
            }
        }
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            bits.insert(bits.end(), {std::uint32_t(t.m_a), std::uint32_t(t.m_b), std::uint32_t(t.m_c)});
        }
        return bits;
    }

    /// Generalised winding number of a closed mesh around p (1 inside, 0 outside).
    double windingNumber(const zvGeometry& g, const zvVector4f& p)
    {
        double total = 0.0;
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            double a[3], b[3], c[3];
            for (int k = 0; k < 3; k++)
            {
                a[k] = double(g.m_vertices[t.m_a].getComponent(k)) - double(p.getComponent(k));
                b[k] = double(g.m_vertices[t.m_b].getComponent(k)) - double(p.getComponent(k));
                c[k] = double(g.m_vertices[t.m_c].getComponent(k)) - double(p.getComponent(k));
            }
            const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
            const double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                               a[2] * (b[0] * c[1] - b[1] * c[0]);
            const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            const double bc = b[0] * c[0] + b[1] * c[1] + b[2] * c[2];
            const double ca = c[0] * a[0] + c[1] * a[1] + c[2] * a[2];
            total += 2.0 * std::atan2(det, la * lb * lc + ab * lc + bc * la + ca * lb);
        }
        return total / (4.0 * 3.14159265358979323846);
    }

    float distanceToSurface(const zvGeometry& g, const zvVector4f& p)
    {
        float best = MAXF;
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            zvSimdReal d2;
            zvVector4f dir;
            zvGeometryProcessing::pointTriangleDistanceSquared(d2, p, g.m_vertices[t.m_a], g.m_vertices[t.m_b],
                                                               g.m_vertices[t.m_c], dir);
            best = std::min(best, std::sqrt(d2.getReal()));
        }
        return best;
    }

    /// Input vertices outside the closed output by more than the slack.
    int countOutside(const zvGeometry& input, const zvGeometry& output, float slack)
    {
        int outside = 0;
        for (const zvVector4f& p : input.m_vertices)
        {
            if (windingNumber(output, p) > 0.5)
            {
                continue;
            }
            const float d = distanceToSurface(output, p);
            outside += d > slack;
        }
        return outside;
    }

    void copyGeometry(const zvGeometry& from, zvGeometry& to)
    {
        to.m_vertices.clear();
        to.m_triangles.clear();
        to.m_vertices.append(from.m_vertices.begin(), from.m_vertices.getSize());
        to.m_triangles.append(from.m_triangles.begin(), from.m_triangles.getSize());
    }

    /// The first way in which the records kept for the live triangles differ from the mesh: a
    /// plane or degeneracy other than that of the triangle's corners (bit for bit), or a vertex
    /// ring other than the live triangles at the vertex in ascending id. Empty when none.
    std::string recordsOffTheMesh(const zvgpCgoInternal& cgo)
    {
        const zvArray<zvVector4f>& v = cgo.m_geometry->m_vertices;
        const zvSimdReal tolerance(cgo.m_config.m_degenerateTolerance);
        std::map<int, std::vector<const Triangle*>> around;
        for (const Triangle* t = cgo.m_topology.m_triangles.getFirst(); t; t = t->next)
        {
            const zvVector4f& p0 = v[t->vertices[0]->m_index];
            const zvVector4f& p1 = v[t->vertices[1]->m_index];
            const zvVector4f& p2 = v[t->vertices[2]->m_index];
            const zvgpCgoInternal::TriangleInfo& info = cgo.m_triangles[t->m_id];
            const zvVector4f plane = cgo.computePlane(p0, p1, p2);
            if (std::memcmp(&plane, &info.m_plane, sizeof(plane)) != 0)
            {
                return "plane of triangle " + std::to_string(t->m_id);
            }
            if (info.m_degenerate != (zvcdTriangleUtil::isDegenerate(p0, p1, p2, tolerance) != 0))
            {
                return "degeneracy of triangle " + std::to_string(t->m_id);
            }
            for (const auto* corner : t->vertices)
            {
                around[corner->m_index].push_back(t);
            }
        }
        for (auto& [index, triangles] : around)
        {
            std::sort(triangles.begin(), triangles.end(),
                      [](const Triangle* a, const Triangle* b)
                      { return std::uint32_t(a->m_id) < std::uint32_t(b->m_id); });
            const zvArray<zvgpCgoInternal::HTriangle>& ring = cgo.m_vertices[index].m_ring;
            bool same = ring.getSize() == int(triangles.size());
            for (int k = 0; same && k < ring.getSize(); k++)
            {
                same = ring[k].m_triangle == triangles[size_t(k)];
            }
            if (!same)
            {
                return "ring of vertex " + std::to_string(index);
            }
        }
        return std::string();
    }
} // namespace

TEST(zvgpCgoConfig, Defaults)
{
    const zvgpCgo::Config c;
    EXPECT_EQ(c.m_maxError, 3.40282e38f);
    EXPECT_EQ(c.m_featureAngle, 3.40282e38f);
    EXPECT_EQ(c.m_maxNormalAngle, 3.1415927f);
    EXPECT_EQ(c.m_planeTolerance, -1e-4f);
    EXPECT_EQ(c.m_sampleTolerance, 1e-5f);
    EXPECT_EQ(c.m_degenerateTolerance, 1e-7f);
    EXPECT_EQ(int(c.m_solverAccuracy), 8);
    EXPECT_TRUE(c.m_checkPlanes);
    EXPECT_TRUE(c.m_trackClusters);
    EXPECT_EQ(int(c.m_vertexSemantic), 0);
    EXPECT_EQ(int(c.m_vertexCombinator), 0);
    EXPECT_EQ(c.m_edgeAttraction, 0.0f);
    EXPECT_EQ(c.m_minTriangleQuality, 0.0f);
    EXPECT_EQ(c.m_weldTolerance, 0.0f);
    EXPECT_EQ(c.m_maxErrorIncrement, 0.0f);
    EXPECT_EQ(c.m_minVertices, 0);
    EXPECT_FALSE(c.m_inverseOrientation || c.m_scaleAttractionByError || c.m_multiPass || c.m_lockBorderVertices ||
                 c.m_lockMaterialBoundaries || c.m_limitCostBySetSize || c.m_accumulateErrors || c.m_sampleEdges);
    EXPECT_EQ(c.m_userData, 0);
}

TEST(zvgpCgoInternal, TreeOrderRepeatsAndGuardsItsSentinel)
{
    zvGeometry g1, g2;
    makeGrid(g1, 6, 0.01f, 3);
    makeGrid(g2, 6, 0.01f, 3);
    auto a = makeOptimizer();
    auto b = makeOptimizer();
    a->initialize(g1);
    b->initialize(g2);
    const std::vector<long long> sa = treeSignature(*a), sb = treeSignature(*b);
    EXPECT_EQ(sa, sb);
    EXPECT_GT(a->m_edgesTree.getNumValues(), 0);
    // The generator restarts at every clear: a second initialisation repeats the first.
    const std::vector<long long> first = treeSignature(*a);
    makeGrid(g1, 6, 0.01f, 3);
    a->initialize(g1);
    EXPECT_EQ(treeSignature(*a), first);

    zvTest::MessageCapture capture;
    a->m_edgesTree.remove(0);
    EXPECT_TRUE(capture.hasId(0xA0AFB4C5));
    EXPECT_TRUE(capture.contains("Invalid index"));
}

TEST(zvgpCgoInternal, ShuffleFollowsTheGenerator)
{
    zvGeometry g;
    makeGrid(g, 2, 0.0f, 1);
    auto cgo = makeOptimizer();
    cgo->m_config.m_lockBorderVertices = true;
    cgo->initialize(g);
    // The unshuffled order is the mesh's edge walk; repeat the shuffle by hand.
    zvgpIndexedMesh mesh;
    mesh.appendFromGeometry(g);
    std::vector<std::pair<int, int>> walk;
    for (zvgpIndexedMesh::EdgeIterator it(mesh); it.isValid(); it.next())
    {
        walk.push_back({it->start()->m_index, it->end()->m_index});
    }
    zvSortedTreeBase::Prng prng;
    const int n = int(walk.size());
    for (int i = 0; i < n; i++)
    {
        std::swap(walk[i], walk[(prng.next() >> 1) % zvUint32(n)]);
    }
    ASSERT_EQ(cgo->m_edgesStorage.getSize(), n);
    for (int i = 0; i < n; i++)
    {
        const EdgeInfo& e = cgo->m_edgesStorage[i];
        EXPECT_EQ(e.m_edge.start()->m_index, walk[i].first) << i;
        EXPECT_EQ(e.m_edge.end()->m_index, walk[i].second) << i;
    }
}

TEST(zvgpCgoInternal, FlatInteriorPairCollapsesOntoItsStartAtNoCost)
{
    zvGeometry g;
    makeGrid(g, 3, 0.0f, 1);
    auto cgo = makeOptimizer();
    cgo->initialize(g);
    // Vertices 5 and 6 are the interior pair of the 4 x 4 vertex grid.
    EdgeInfo* e = findEdge(*cgo, 5, 6);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cost, 0.0f);
    EXPECT_TRUE(e->m_hasTarget);
    EXPECT_NE(e->m_treeNode, 0);
    const int start = e->m_edge.start()->m_index;
    for (int k = 0; k < 3; k++)
    {
        EXPECT_EQ(e->m_position.getComponent(k), g.m_vertices[start].getComponent(k));
    }
    ASSERT_NE(cgo->getBestCollapse(), nullptr);
    EXPECT_EQ(cgo->getBestCollapse()->m_cost, 0.0f);
}

TEST(zvgpCgoInternal, PlaneToleranceAndPushInside)
{
    auto cgo = makeOptimizer();
    zvgpCgoInternal::ProcessConfig p;
    p.m_planes.pushBack(zvVector4f(0, 0, 1, 0));
    p.m_endPoints[0] = zvVector4f(0, 0, 0, 0);
    p.m_endPoints[1] = zvVector4f(1, 0, 0, 0);
    zvVector4f out;
    float cost;
    EXPECT_TRUE(cgo->evaluatePosition(p, zvVector4f(0.5f, 0, -1e-5f, 0), out, cost));
    EXPECT_NEAR(cost, 1e-5f, 1e-9f);
    EXPECT_FALSE(cgo->evaluatePosition(p, zvVector4f(0.5f, 0, -1e-3f, 0), out, cost));
    // The candidate path first moves the point onto the plane.
    EXPECT_TRUE(cgo->evaluateCandidate(p, true, zvVector4f(0.5f, 0, -1e-3f, 0)));
    EXPECT_EQ(p.m_cost, 0.0f);
    EXPECT_EQ(p.m_position.getComponent<2>(), 0.0f);
    EXPECT_TRUE(p.m_hasTarget);
}

TEST(zvgpCgoInternal, LimitsThatForbidCollapses)
{
    // Semantic 2 with vertex values 0: the limit is 0, nothing is ever accepted.
    zvGeometry g;
    makeGrid(g, 4, 0.0f, 1);
    auto cgo = makeOptimizer();
    cgo->m_config.m_vertexSemantic = zvgpCgo::Config::VS_LIMIT;
    cgo->initialize(g);
    EXPECT_EQ(cgo->getBestCollapse(), nullptr);
    EXPECT_EQ(cgo->m_edgesTree.getNumValues(), 0);

    // A normal turned by 90 degrees is refused even at the default pi.
    zvGeometry two;
    setGeometry(two, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    auto c2 = makeOptimizer();
    c2->initialize(two);
    zvgpCgoInternal::VertexInfo& v3 = c2->m_vertices[3];
    ASSERT_EQ(v3.m_ring.getSize(), 1);
    // Vertex 3 moved to (1, 0, 1) turns triangle (1, 3, 2) from +z to (-1, -1, 0).
    zvArray<zvgpCgoInternal::HTriangle> ring;
    ring.pushBack(v3.m_ring[0]);
    EXPECT_FALSE(c2->isCollapseValid(0, 3, zvVector4f(1.0f, 0.0f, 1.0f, 0), ring));
    EXPECT_TRUE(c2->isCollapseValid(0, 3, zvVector4f(1.0f, 1.0f, 0.1f, 0), ring));
    ring.clearAndDeallocate();
}

TEST(zvgpCgoInternal, ACollapseOntoAnEndChecksTheOtherEndsTrianglesAndKeepsItsOwn)
{
    // Edge 0-1 with three triangles on 0's side and two on 1's; vertex 1 is raised by lift, and
    // the normals may turn by 0.5 rad at most.
    const auto fixture = [](float lift)
    {
        zvGeometry g;
        setGeometry(g,
                    {{0, 0, 0}, {1, 0, lift}, {0.5f, 1, 0.01f}, {0.5f, -1, -0.02f}, {-1, 0.5f, 0.03f},
                     {-1, -0.5f, 0}, {2, 0, 0.02f}},
                    {{0, 1, 2}, {1, 0, 3}, {0, 2, 4}, {0, 4, 5}, {0, 5, 3}, {1, 6, 2}, {1, 3, 6}});
        return g;
    };
    struct Case
    {
        float m_lift;
        int m_onto;
        bool m_valid;
    };
    // Raised, either end's fan tilts past the limit when it moves onto the other end.
    for (const Case& c : {Case{0.0f, 0, true}, Case{0.0f, 1, true}, Case{5.0f, 0, false}, Case{5.0f, 1, false}})
    {
        SCOPED_TRACE(testing::Message() << "lift " << c.m_lift << ", onto " << c.m_onto);
        zvGeometry g = fixture(c.m_lift);
        auto cgo = makeOptimizer();
        cgo->m_config.m_maxNormalAngle = 0.5f;
        ASSERT_TRUE(cgo->initialize(g));
        zvArray<zvgpCgoInternal::HTriangle> ring;
        ASSERT_TRUE(zvgpCgoInternal::mergeRings(cgo->m_vertices[0].m_ring, cgo->m_vertices[1].m_ring, ring));
        ASSERT_EQ(ring.getSize(), 7);
        const zvVector4f position = g.m_vertices[c.m_onto];
        zvInplaceArray<zvgpCgoInternal::MovedPlane, 8> moved;
        ASSERT_EQ(moved.reserve(ring.getSize()), ZV_SUCCESS);
        EXPECT_EQ(cgo->isCollapseValid(0, 1, position, ring), c.m_valid);
        EXPECT_EQ(cgo->isCollapseValid(0, 1, position, ring, &moved), c.m_valid);
        if (c.m_valid)
        {
            // Every triangle that outlives the collapse, in ring order, with the plane and flag of
            // its corners after it.
            ASSERT_EQ(moved.getSize(), 5);
            int next = 0;
            for (const zvgpCgoInternal::HTriangle& h : ring)
            {
                zvVector4f after[3];
                int moving = 0;
                for (int k = 0; k < 3; k++)
                {
                    const int index = h.m_triangle->vertices[k]->m_index;
                    moving += index == 0 || index == 1;
                    after[k] = index == 0 || index == 1 ? position : g.m_vertices[index];
                }
                if (moving == 2)
                {
                    continue;
                }
                const zvgpCgoInternal::MovedPlane& m = moved[next++];
                EXPECT_EQ(m.m_triangle, h.m_triangle);
                const zvVector4f plane = cgo->computePlane(after[0], after[1], after[2]);
                EXPECT_EQ(std::memcmp(&m.m_plane, &plane, sizeof(plane)), 0);
                EXPECT_EQ(m.m_degenerate,
                          zvcdTriangleUtil::isDegenerate(after[0], after[1], after[2], zvSimdReal(1e-7f)) != 0);
            }
        }
        moved.clearAndDeallocate();
        ring.clearAndDeallocate();
    }
}

TEST(zvgpCgoInternal, LockedAndSetSizedEdges)
{
    // Locked border vertices: an edge from the border into the interior goes onto the border.
    zvGeometry g;
    makeGrid(g, 4, 0.002f, 7);
    auto cgo = makeOptimizer();
    cgo->m_config.m_lockBorderVertices = true;
    cgo->initialize(g);
    int checked = 0;
    for (EdgeInfo& e : cgo->m_edgesStorage)
    {
        const int a = e.m_edge.start()->m_index, b = e.m_edge.end()->m_index;
        const bool la = cgo->m_vertices[a].m_locked, lb = cgo->m_vertices[b].m_locked;
        if (la == lb || !e.m_hasTarget)
        {
            continue;
        }
        const zvVector4f& p = g.m_vertices[la ? a : b];
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(e.m_position.getComponent(k), p.getComponent(k));
        }
        checked++;
    }
    EXPECT_GT(checked, 0);

    // A tetrahedron in a unit cube's corner: box half-diagonal sqrt(3)/2; scaled so it is 0.5.
    const float s = 1.0f / std::sqrt(3.0f);
    zvGeometry tet;
    setGeometry(tet, {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, s}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    auto c2 = makeOptimizer();
    c2->m_config.m_limitCostBySetSize = true;
    c2->initialize(tet);
    ASSERT_EQ(c2->m_sets.getSize(), 1);
    EXPECT_NEAR(c2->m_sets[0].m_value, 0.5f, 1e-6f);
    for (const EdgeInfo& e : c2->m_edgesStorage)
    {
        EXPECT_LE(e.m_cost, c2->m_sets[0].m_value);
        EXPECT_TRUE(e.m_hasTarget);
    }
}

TEST(zvgpCgoInternal, ProcessingAnUnlistedEdgeAsserts)
{
    zvGeometry g;
    makeGrid(g, 2, 0.0f, 1);
    auto cgo = makeOptimizer();
    cgo->initialize(g);
    zvgpCgoInternal::ProcessConfig p;
    EdgeInfo& e = cgo->m_edgesStorage[0];
    ASSERT_EQ(e.m_invalidIndex, -1);
    const float cost = e.m_cost;
    zvTest::MessageCapture capture;
    cgo->processEdge(p, &e);
    EXPECT_TRUE(capture.hasId(0xD13EBF35));
    EXPECT_TRUE(capture.contains("Invalid edge state"));
    EXPECT_EQ(e.m_cost, cost);
}

TEST(zvgpCgoInternal, BorderPlanesAndFeatureLocks)
{
    zvGeometry one;
    setGeometry(one, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    auto cgo = makeOptimizer();
    cgo->initialize(one);
    ASSERT_EQ(cgo->m_triangles.getSize(), 4);
    for (int v = 0; v < 3; v++)
    {
        EXPECT_EQ(cgo->m_vertices[v].m_planes.getSize(), 2);
        EXPECT_TRUE(cgo->m_vertices[v].m_border);
        // Each border plane has the triangle's corners on or behind it.
        for (zvInt32 id : cgo->m_vertices[v].m_planes)
        {
            EXPECT_GE(id, 1);
            for (int c = 0; c < 3; c++)
            {
                EXPECT_LE(cgo->m_triangles[id].m_plane.dot4xyz1(one.m_vertices[c]).getReal(), 1e-6f);
            }
        }
    }

    // Two triangles folded along the x axis by 90 degrees; the feature angle 45 degrees.
    struct Case
    {
        float z;
        bool locked;
    };
    for (const Case c : {Case{1.0f, true}, Case{-1.0f, false}})
    {
        zvGeometry fold;
        setGeometry(fold, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, c.z}}, {{0, 1, 2}, {1, 0, 3}});
        auto f = makeOptimizer();
        f->m_config.m_featureAngle = 0.785f;
        f->initialize(fold);
        EXPECT_EQ(f->m_vertices[0].m_locked, c.locked) << c.z;
        EXPECT_EQ(f->m_vertices[1].m_locked, c.locked) << c.z;
        EXPECT_FALSE(f->m_vertices[2].m_locked);
    }

    // Welding: 0 merges equal positions, a negative tolerance nothing.
    for (const float tolerance : {0.0f, -1.0f})
    {
        zvGeometry split;
        setGeometry(split, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
        auto w = makeOptimizer(true);
        w->m_config.m_weldTolerance = tolerance;
        w->initialize(split);
        EXPECT_EQ(split.m_vertices.getSize(), tolerance < 0.0f ? 6 : 4) << tolerance;
    }
}

TEST(zvgpCgoInternal, CollapsingTheOnlyInteriorEdge)
{
    zvGeometry g;
    setGeometry(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    auto cgo = makeOptimizer();
    cgo->initialize(g);
    EdgeInfo* e = findEdge(*cgo, 1, 2);
    ASSERT_NE(e, nullptr);
    // Both ends are border vertices: force a target so the collapse runs.
    e->m_hasTarget = 1;
    e->m_position = g.m_vertices[e->m_edge.end()->m_index];
    EXPECT_TRUE(cgo->collapseEdge(e));
    EXPECT_EQ(cgo->m_topology.m_triangles.getSize(), 0);
    EXPECT_EQ(e->m_edge.m_triangle, nullptr);
    EXPECT_EQ(e->m_invalidIndex, -1);
    EXPECT_TRUE(cgo->m_triangles[0].m_removed && cgo->m_triangles[1].m_removed);
    EXPECT_TRUE(cgo->checkConsistency());
}

TEST(zvgpCgoInternal, ACollapseThatClosesASlitKeepsOneRecord)
{
    // Three loose triangles: (B, A, Z) below the short edge A-B, and (B, Y, X), (A, X, W)
    // on either side of a slit from A and B up to X. Collapsing B into A closes the slit.
    zvGeometry g;
    setGeometry(g, {{0, 0, 0}, {0.1f, 0, 0}, {0.05f, -1, 0}, {1, 0.5f, 0}, {0.05f, 1, 0}, {-1, 0.5f, 0}},
                {{1, 0, 2}, {1, 3, 4}, {0, 4, 5}});
    auto cgo = makeOptimizer();
    cgo->initialize(g);
    EXPECT_FALSE(cgo->m_vertices[4].m_planes.isEmpty());
    EdgeInfo* e = findEdge(*cgo, 0, 1);
    EdgeInfo* left = findEdge(*cgo, 0, 4);
    EdgeInfo* right = findEdge(*cgo, 1, 4);
    ASSERT_TRUE(e && left && right);
    ASSERT_EQ(e->m_edge.start()->m_index, 1);
    e->m_hasTarget = 1;
    e->m_position = g.m_vertices[0];
    EXPECT_TRUE(cgo->collapseEdge(e));
    EXPECT_EQ(cgo->m_topology.m_triangles.getSize(), 2);
    // One of the two records now stands for the joined edge; the other has no edge.
    const int live = int(left->m_edge.m_triangle != ZV_NULL) + int(right->m_edge.m_triangle != ZV_NULL);
    EXPECT_EQ(live, 1);
    EdgeInfo* gone = left->m_edge.m_triangle ? right : left;
    EXPECT_EQ(gone->m_invalidIndex, -1);
    EXPECT_TRUE(cgo->m_vertices[0].m_planes.isEmpty());
    EXPECT_TRUE(cgo->m_vertices[4].m_planes.isEmpty());
    EXPECT_TRUE(cgo->checkConsistency());
    cgo->updateDirtyEdges();
    EXPECT_TRUE(cgo->checkConsistency());
}

namespace
{
    /// Asks to flip every edge and then collapse the new diagonal to its first end.
    class FlipMetric : public zvgpCgoInternal::ICustomMetric
    {
    public:
        void reset(zvgpCgoInternal&) override {}
        void begin(zvGeometry&) override {}
        void finish() override {}
        void evaluate(const zvgpCgoInternal::EdgeInfo&, zvgpCgoInternal::ProcessConfig& p) override
        {
            p.m_cost = 0.5f;
            p.m_flip = 1;
            p.m_hasTarget = 1;
            p.m_position = m_target;
        }
        bool accept(const zvgpCgoInternal::EdgeInfo&, const zvArray<zvgpCgoInternal::HTriangle>&) override
        {
            return true;
        }
        zvVector4f m_target;
    };

    /// A square fan around centre 4 whose diagonal (0, 2) of the quad (0, 1, 2, 3)... a rhombus of four
    /// triangles; flipping interior edge (4, 1) of triangles (4, 0, 1), (4, 1, 2) gives the diagonal (0, 2),
    /// which the metric collapses to (0, -0.5, 0). Initialised, with a tracker.
    struct FlipFan
    {
        FlipFan()
        {
            setGeometry(g, {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
                        {{4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}});
            metric.m_target = zvVector4f(0, -0.5f, 0, 0);
            cgo->m_cstMetric = &metric;
            cgo->setTracker(&tracker);
            cgo->initialize(g);
        }
        zvGeometry g;
        FlipMetric metric;
        std::unique_ptr<zvgpCgoInternal> cgo = makeOptimizer();
        RecordingTracker tracker;
    };
} // namespace

TEST(zvgpCgoInternal, FlipThenCollapseTheNewDiagonal)
{
    FlipFan fan;
    FlipMetric& metric = fan.metric;
    zvgpCgoInternal* cgo = fan.cgo.get();
    RecordingTracker& tracker = fan.tracker;
    EdgeInfo* e = findEdge(*cgo, 4, 1);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->m_flip && e->m_hasTarget);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(cgo->collapseEdge(e));
    EXPECT_TRUE(capture.contains("Flip edge 0.5"));
    ASSERT_EQ(tracker.m_flips.size(), 1u);
    // The new diagonal joined 0 and 2; collapsing it removed both its triangles.
    EXPECT_EQ(cgo->m_topology.m_triangles.getSize(), 2);
    EXPECT_EQ(tracker.m_costs.size(), 1u);
    for (Triangle* t = cgo->m_topology.m_triangles.getFirst(); t; t = t->next)
    {
        for (int k = 0; k < 3; k++)
        {
            EXPECT_NE(t->vertices[k]->m_index, 1);
        }
    }
    EXPECT_TRUE(cgo->checkConsistency());

    cgo->m_cstMetric = ZV_NULL;

    // A border edge has no second diagonal: reported, then collapsed unflipped.
    zvGeometry square;
    setGeometry(square, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    auto c2 = makeOptimizer();
    metric.m_target = zvVector4f(0.5f, 0, 0, 0);
    c2->m_cstMetric = &metric;
    c2->initialize(square);
    EdgeInfo* border = findEdge(*c2, 0, 1);
    ASSERT_NE(border, nullptr);
    ASSERT_TRUE(border->m_flip);
    capture.clear();
    EXPECT_TRUE(c2->collapseEdge(border));
    EXPECT_TRUE(capture.contains("cannot be flipped"));
    EXPECT_EQ(c2->m_topology.m_triangles.getSize(), 1);
    EXPECT_TRUE(c2->checkConsistency());
    c2->m_cstMetric = ZV_NULL;
}

// A flip whose far corners' rings cannot grow is refused before the mesh changes: the edge is listed
// to be costed again and nothing is reported flipped; with the storage there, the flip and its
// collapse go ahead.
TEST(zvgpCgoInternal, RefusedRingGrowthRefusesTheFlip)
{
    FlipFan fan;
    zvgpCgoInternal* cgo = fan.cgo.get();
    RecordingTracker& tracker = fan.tracker;
    EdgeInfo* e = findEdge(*cgo, 4, 1);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->m_flip);
    // The far corners 0 and 2 hold two triangles each, their rings full: the flip grows both.
    const zvArray<zvgpCgoInternal::HTriangle>& ring = cgo->m_vertices[0].m_ring;
    ASSERT_EQ(ring.getSize(), ring.getCapacity());
    ASSERT_EQ(cgo->m_vertices[2].m_ring.getCapacity(), ring.getCapacity());
    const int grownBytes = 2 * ring.getCapacity() * int(sizeof(zvgpCgoInternal::HTriangle));
    zvTest::MessageCapture capture;
    {
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), grownBytes);
        zvTest::ScopedHeap scope(refusing);
        EXPECT_FALSE(cgo->collapseEdge(e));
        ASSERT_GT(refusing.m_refused, 0);
    }
    EXPECT_FALSE(capture.hasId(0x3A2B4ABB));
    EXPECT_EQ(cgo->m_topology.m_triangles.getSize(), 4);
    EXPECT_TRUE(tracker.m_flips.empty());
    EXPECT_EQ(e->m_treeNode, 0);
    EXPECT_GE(e->m_invalidIndex, 0);
    EXPECT_TRUE(cgo->checkConsistency());

    cgo->updateDirtyEdges();
    ASSERT_NE(e->m_treeNode, 0);
    EXPECT_TRUE(cgo->collapseEdge(e));
    EXPECT_EQ(tracker.m_flips.size(), 1u);
    EXPECT_EQ(cgo->m_topology.m_triangles.getSize(), 2);
    EXPECT_TRUE(cgo->checkConsistency());
    cgo->m_cstMetric = ZV_NULL;
}

TEST(zvgpCgoInternal, WriteBackWithoutCollapses)
{
    zvGeometry g;
    setGeometry(g, {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 3}, {2, 4, 3}});
    auto cgo = makeOptimizer();
    cgo->m_config.m_maxError = 0.0f;
    cgo->initialize(g);
    std::vector<std::array<int, 3>> listed;
    for (Triangle* t = cgo->m_topology.m_triangles.getFirst(); t; t = t->next)
    {
        listed.push_back({t->vertices[0]->m_index, t->vertices[1]->m_index, t->vertices[2]->m_index});
    }
    const zvArray<zvVector4f> before = [&]
    {
        zvArray<zvVector4f> v;
        v.append(g.m_vertices.begin(), g.m_vertices.getSize());
        return v;
    }();
    cgo->writeBackGeometry();
    ASSERT_EQ(g.m_triangles.getSize(), int(listed.size()));
    EXPECT_EQ(g.m_vertices.getSize(), 4);
    for (int i = 0; i < g.m_triangles.getSize(); i++)
    {
        const zvGeometry::Triangle& t = g.m_triangles[i];
        const int idx[3] = {t.m_a, t.m_b, t.m_c};
        for (int k = 0; k < 3; k++)
        {
            for (int c = 0; c < 3; c++)
            {
                EXPECT_EQ(g.m_vertices[idx[k]].getComponent(c), before[listed[i][k]].getComponent(c));
            }
        }
    }
    const_cast<zvArray<zvVector4f>&>(before).clearAndDeallocate();
}

TEST(zvgpCgoInternal, ErrorClustersDropEmptyOnes)
{
    zvGeometry g;
    makeSphere(g, 12, 6, 0.0f, 1);
    auto cgo = makeOptimizer();
    cgo->initialize(g);
    zvArray<float> costs;
    cgo->collectErrors(costs);
    ASSERT_GT(costs.getSize(), 0);
    std::vector<float> distinct;
    for (float c : costs)
    {
        if (distinct.empty() || distinct.back() != c)
        {
            distinct.push_back(c);
        }
    }
    zvArray<zvgpCgo::ClusterData> clusters;
    clusters.setSize(int(distinct.size()) + 8);
    cgo->computeErrorClusters(clusters);
    EXPECT_LE(clusters.getSize(), int(distinct.size()));
    EXPECT_GT(clusters.getSize(), 0);
    int total = 0;
    for (int i = 0; i < clusters.getSize(); i++)
    {
        EXPECT_GT(clusters[i].m_count, 0);
        EXPECT_LE(clusters[i].m_minCost, clusters[i].m_maxCost);
        if (i)
        {
            EXPECT_LT(clusters[i - 1].m_minCost, clusters[i].m_minCost);
        }
        total += clusters[i].m_count;
    }
    EXPECT_EQ(total, costs.getSize());
    costs.clearAndDeallocate();
    clusters.clearAndDeallocate();
}

TEST(zvgpCgoInternal, ConsistencyCheckFindsBrokenRecords)
{
    zvGeometry g;
    makeGrid(g, 2, 0.0f, 1);
    auto cgo = makeOptimizer();
    cgo->initialize(g);
    ASSERT_TRUE(cgo->checkConsistency());
    Triangle* t = cgo->m_topology.m_triangles.getFirst();
    zvgpCgoInternal::TriangleInfo& info = cgo->m_triangles[t->m_id];
    int shared = -1;
    for (int k = 0; k < 3; k++)
    {
        if (!zvgpIndexedMesh::Edge(t, k).isNaked())
        {
            shared = k;
        }
    }
    ASSERT_GE(shared, 0);
    const zvgpIndexedMesh::Edge twin = zvgpIndexedMesh::Edge(t, shared).link();
    EdgeInfo*& mine = info.m_edges[shared];
    EdgeInfo*& theirs = cgo->m_triangles[twin.m_triangle->m_id].m_edges[twin.m_index];
    EdgeInfo* held = mine ? mine : theirs;
    struct Break
    {
        zvUint32 id;
        std::function<void()> apply, undo;
    };
    EdgeInfo* other = &cgo->m_edgesStorage[0] == held ? &cgo->m_edgesStorage[1] : &cgo->m_edgesStorage[0];
    EdgeInfo* savedMine = mine;
    EdgeInfo* savedTheirs = theirs;
    auto restore = [&]
    {
        mine = savedMine;
        theirs = savedTheirs;
    };
    zvgpIndexedMesh::Vertex* savedCorner = t->vertices[0];
    zvgpCgoInternal::HTriangle* ringEntry = ZV_NULL;
    for (zvgpCgoInternal::HTriangle& h : cgo->m_vertices[t->vertices[2]->m_index].m_ring)
    {
        ringEntry = h.m_triangle == t ? &h : ringEntry;
    }
    ASSERT_NE(ringEntry, nullptr);
    const std::vector<Break> breaks = {
        {0x1FD03A80, [&] { t->vertices[0] = t->vertices[1]; }, [&] { t->vertices[0] = savedCorner; }},
        {0x166BBC3C,
         [&]
         {
             mine = other;
             theirs = ZV_NULL;
         },
         restore},
        {0x6029180D,
         [&]
         {
             mine = held;
             theirs = held;
         },
         restore},
        {0x6C583399,
         [&]
         {
             mine = ZV_NULL;
             theirs = ZV_NULL;
         },
         restore},
        {0x109EE5BE, [&] { ringEntry->m_triangle = twin.m_triangle; }, [&] { ringEntry->m_triangle = t; }},
    };
    for (const Break& b : breaks)
    {
        zvTest::MessageCapture capture;
        b.apply();
        EXPECT_FALSE(cgo->checkConsistency()) << std::hex << b.id;
        EXPECT_TRUE(capture.hasId(b.id)) << std::hex << b.id;
        b.undo();
    }
}

struct EndToEndCase
{
    const char* name;
    int shape; // 0 sphere, 1 box, 2 open grid
    int size;
    float maxDistance;
};

class zvgpCgoEndToEnd : public ::testing::TestWithParam<EndToEndCase>
{
};

TEST_P(zvgpCgoEndToEnd, StaysWithinTheBoundAndOutsideTheInput)
{
    const EndToEndCase c = GetParam();
    zvGeometry input;
    switch (c.shape)
    {
    case 0:
        makeSphere(input, 2 * c.size, c.size, 0.003f, 11);
        break;
    case 1:
        makeBox(input, c.size, 0.003f, 12);
        break;
    default:
        makeGrid(input, c.size, 0.003f, 13);
        break;
    }
    std::vector<std::uint32_t> firstBits;
    for (int run = 0; run < 2; run++)
    {
        zvGeometry g;
        copyGeometry(input, g);
        auto cgo = makeOptimizer(true);
        cgo->m_config.m_maxError = c.maxDistance;
        RecordingTracker tracker;
        cgo->setTracker(&tracker);
        const int collapses = drive(*cgo, g, [](zvgpCgoInternal& o) { EXPECT_TRUE(o.checkConsistency()); });
        EXPECT_GT(collapses, 0);
        EXPECT_LT(g.m_triangles.getSize(), input.m_triangles.getSize());
        for (float cost : tracker.m_costs)
        {
            EXPECT_LE(cost, c.maxDistance);
        }
        if (c.shape != 2 && run == 0)
        {
            EXPECT_EQ(countOutside(input, g, 10.0f * 1e-4f), 0);
        }
        if (run == 0)
        {
            firstBits = geometryBits(g);
        }
        else
        {
            EXPECT_EQ(geometryBits(g), firstBits);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, zvgpCgoEndToEnd,
                         ::testing::Values(EndToEndCase{"sphere1k", 0, 23, 0.01f},
                                           EndToEndCase{"sphere1kCoarse", 0, 23, 0.1f},
                                           EndToEndCase{"sphere10k", 0, 71, 0.005f}, EndToEndCase{"box1k", 1, 9, 0.01f},
                                           EndToEndCase{"box10k", 1, 29, 0.02f}, EndToEndCase{"grid", 2, 20, 0.01f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(zvgpCgoInternal, HostileInputIsDroppedWithOneReportPerKind)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    zvGeometry g;
    makeSphere(g, 12, 6, 0.0f, 1);
    const int good = g.m_triangles.getSize();
    const int nv = g.m_vertices.getSize();
    g.m_vertices.pushBack(zvVector4f(nan, 0, 0, 0));
    zvGeometry::Triangle t;
    for (const std::array<int, 3>& bad :
         std::vector<std::array<int, 3>>{{-1, 1, 2}, {0, nv + 5, 1}, {1, -1, 3}, {0, 1, nv}, {2, nv, 3}, {4, 4, 5}})
    {
        t.set(bad[0], bad[1], bad[2], 0);
        g.m_triangles.pushBack(t);
    }
    // A zero-area sliver and a third triangle on a shared edge stay (they are well formed).
    g.m_vertices.pushBack(zvVector4f(0.5f, 0.5f, 5.0f, 0));
    t.set(0, 1, nv + 1, 0);
    g.m_triangles.pushBack(t);
    zvVector4f mid;
    mid.setAdd(g.m_vertices[3], g.m_vertices[4]);
    mid.mul(zvSimdReal(0.5f));
    g.m_vertices.pushBack(mid);
    t.set(3, 4, nv + 2, 0);
    g.m_triangles.pushBack(t);
    zvTest::MessageCapture capture;
    auto cgo = makeOptimizer();
    cgo->m_config.m_maxError = 0.05f;
    drive(*cgo, g, [](zvgpCgoInternal& o) { EXPECT_TRUE(o.checkConsistency()); });
    EXPECT_EQ(capture.count("vertex index out of range"), 1);
    EXPECT_EQ(capture.count("non-finite corner"), 1);
    EXPECT_LE(capture.count("repeated vertex index"), 1);
    EXPECT_GT(g.m_triangles.getSize(), 0);
    EXPECT_LE(g.m_triangles.getSize(), good + 2);
    for (const zvGeometry::Triangle& x : g.m_triangles)
    {
        for (int i : {x.m_a, x.m_b, x.m_c})
        {
            ASSERT_GE(i, 0);
            ASSERT_LT(i, g.m_vertices.getSize());
            EXPECT_TRUE(std::isfinite(g.m_vertices[i].getComponent<0>()));
        }
    }
}

TEST(zvgpCgoInternal, UnknownCombinatorUsesTheMinimum)
{
    zvGeometry a, b;
    makeGrid(a, 4, 0.002f, 5);
    makeGrid(b, 4, 0.002f, 5);
    for (int i = 0; i < a.m_vertices.getSize(); i++)
    {
        a.m_vertices[i].setComponent<3>(float(i % 3));
        b.m_vertices[i].setComponent<3>(float(i % 3));
    }
    auto x = makeOptimizer();
    auto y = makeOptimizer();
    x->m_config.m_vertexCombinator = zvgpCgo::Config::VertexCombinator(7);
    x->initialize(a);
    y->initialize(b);
    for (int i = 0; i < x->m_edgesStorage.getSize(); i++)
    {
        EXPECT_EQ(x->m_edgesStorage[i].m_position.getComponent<3>(), y->m_edgesStorage[i].m_position.getComponent<3>());
    }
}

namespace
{
    enum class PushEnd
    {
        INSIDE,
        GREW,
        RAN_OUT
    };

    /// The push into the planes pass after pass to the end: no pass repeated, none cut short.
    PushEnd referencePush(const std::vector<zvVector4f>& planes, float tolerance, zvVector4f& x)
    {
        float best = MAXF;
        for (size_t pass = 0; pass <= planes.size(); pass++)
        {
            zvVector4f c = x;
            bool violated = false;
            for (const zvVector4f& p : planes)
            {
                const float s = p.dot4xyz1(c).getReal();
                if (s < tolerance)
                {
                    violated = true;
                    c.subMul(p, zvSimdReal(s));
                }
            }
            if (!violated)
            {
                return PushEnd::INSIDE;
            }
            zvVector4f d;
            d.setSub(c, x);
            const float moved = d.dot<3>(d).getReal();
            if (moved > best)
            {
                return PushEnd::GREW;
            }
            x = c;
            best = moved;
        }
        return PushEnd::RAN_OUT;
    }
} // namespace

// The planes around a noisy sphere's edges, round after round of the optimiser, most about its
// widening poles: pushes from the edges' ends into the planes of both ends' triangles end
// inside, move farther than the pass before, or settle on a point or a cycle of points that the
// passes would repeat until they ran out. The push's answer, and its point when inside, match
// the plain loop's.
TEST(zvgpCgoInternal, PushIntoAPoleFanMatchesThePlainLoop)
{
    zvGeometry g;
    makeSphere(g, 100, 50, 0.003f, 11);
    auto cgo = makeOptimizer(true);
    cgo->m_config.m_maxError = 0.01f;
    cgo->initialize(g);
    int ends[3] = {0, 0, 0};
    zvgpCgoInternal::ProcessConfig scratch;
    for (int round = 0; round < 64; round++)
    {
        for (zvgpCgoInternal::EdgeInfo& e : cgo->m_edgesStorage)
        {
            if (!e.m_edge.m_triangle)
            {
                continue;
            }
            const int a = e.m_edge.start()->m_index, b = e.m_edge.end()->m_index;
            const zvgpCgoInternal::VertexInfo &va = cgo->m_vertices[a], &vb = cgo->m_vertices[b];
            // Edges between two ordinary vertices rarely cycle.
            if (va.m_ring.getSize() + vb.m_ring.getSize() < 16)
            {
                continue;
            }
            cgo->mergeVertexRings(va, vb, scratch.m_ring);
            cgo->collectEdgePlanes(va, vb, scratch);
            const std::vector<zvVector4f> planes(scratch.m_planes.begin(), scratch.m_planes.end());
            for (const int end : {a, b})
            {
                zvVector4f expected = g.m_vertices[end], x = g.m_vertices[end];
                const PushEnd how = referencePush(planes, cgo->m_config.m_planeTolerance, expected);
                ends[int(how)]++;
                const bool inside = cgo->pushInsidePlanes(scratch.m_planes, x);
                ASSERT_EQ(inside, how == PushEnd::INSIDE) << round << " " << a << " " << b;
                if (inside)
                {
                    for (int k = 0; k < 3; k++)
                    {
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(x.getComponent(k)),
                                  std::bit_cast<std::uint32_t>(expected.getComponent(k)));
                    }
                }
            }
        }
        // One round of the driver: cheapest first until the limit, then the update.
        for (EdgeInfo* e = cgo->getBestCollapse(); e && e->m_cost < cgo->m_config.m_maxError;
             e = cgo->getBestCollapse())
        {
            cgo->collapseEdge(e);
        }
        if (!cgo->updateDirtyEdges())
        {
            break;
        }
    }
    // The fixture reaches every way a push ends.
    EXPECT_GT(ends[int(PushEnd::INSIDE)], 0);
    EXPECT_GT(ends[int(PushEnd::GREW)], 0);
    EXPECT_GT(ends[int(PushEnd::RAN_OUT)], 0);
}

// A long list of edges is evaluated in mesh order, not list order: every cost, position and
// flag, and the tree's shape, are those of evaluating the list in order, batch after batch. When
// the order's scratch is refused the list is evaluated in order, to the same records.
TEST(zvgpCgoInternal, EvaluationOrderChangesNoRecordNorTheTree)
{
    zvGeometry ga, gb, gc;
    makeSphere(ga, 100, 50, 0.003f, 5);
    makeSphere(gb, 100, 50, 0.003f, 5);
    makeSphere(gc, 100, 50, 0.003f, 5);
    auto a = makeOptimizer(true);
    auto b = makeOptimizer(true);
    auto c = makeOptimizer(true);
    a->initialize(ga);
    b->initialize(gb);
    c->initialize(gc);
    // A few rounds of collapses first, so that the list holds edges in the order they were touched.
    for (int round = 0; round < 3; round++)
    {
        for (zvgpCgoInternal* cgo : {a.get(), b.get(), c.get()})
        {
            for (int k = 0; k < 2000 && cgo->getBestCollapse(); k++)
            {
                cgo->collapseEdge(cgo->getBestCollapse());
            }
        }
        ASSERT_GT(a->m_invalidEdges.getSize(), 4096);
        a->updateDirtyEdges();
        zvgpCgoInternal::UpdateJob job;
        job.m_instance = b.get();
        for (int first = 0; first < b->m_invalidEdges.getSize(); first += 16)
        {
            job.m_edges = b->m_invalidEdges.begin() + first;
            job.m_count = std::min(16, b->m_invalidEdges.getSize() - first);
            job.run();
        }
        b->m_invalidEdges.setSize(0);
        {
            zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                                    c->m_invalidEdges.getSize() * int(sizeof(zvUint64)));
            zvTest::ScopedHeap scope(refusing);
            c->updateDirtyEdges();
            ASSERT_GT(refusing.m_refused, 0);
        }
        ASSERT_EQ(a->m_edgesStorage.getSize(), b->m_edgesStorage.getSize());
        ASSERT_EQ(c->m_edgesStorage.getSize(), b->m_edgesStorage.getSize());
        for (int i = 0; i < a->m_edgesStorage.getSize() * 2; i++)
        {
            const EdgeInfo &x = (i % 2 ? c : a)->m_edgesStorage[i / 2], &y = b->m_edgesStorage[i / 2];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(x.m_cost), std::bit_cast<std::uint32_t>(y.m_cost)) << i;
            for (int k = 0; k < 4; k++)
            {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(x.m_position.getComponent(k)),
                          std::bit_cast<std::uint32_t>(y.m_position.getComponent(k)))
                    << i;
            }
            ASSERT_EQ(x.m_hasTarget, y.m_hasTarget) << i;
            ASSERT_EQ(x.m_treeNode, y.m_treeNode) << i;
        }
        EXPECT_EQ(treeSignature(*a), treeSignature(*b));
        EXPECT_EQ(treeSignature(*c), treeSignature(*b));
    }
}

// The tree a long list builds is the one of inserting its records one after another, also where
// many costs tie (a flat grid costs most collapses 0, and the edges' own order decides) and where
// the linking's scratch is refused (the records are then linked one by one).
TEST(zvgpCgoInternal, LongListsBuildTheTreeOfOneByOneInsertion)
{
    struct Case
    {
        float noise;
        bool refuseLinks;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.01f, false}, Case{0.01f, true}})
    {
        SCOPED_TRACE(testing::Message() << c.noise << " " << c.refuseLinks);
        zvGeometry ga, gb;
        makeGrid(ga, 24, c.noise, 11);
        makeGrid(gb, 24, c.noise, 11);
        auto a = makeOptimizer();
        auto b = makeOptimizer();
        b->initialize(gb, false);
        // The number of records the list queues, from the one-by-one reference.
        const auto oneByOne = [](zvgpCgoInternal& cgo)
        {
            const int before = cgo.m_edgesTree.getNumValues();
            zvgpCgoInternal::UpdateJob job;
            job.m_instance = &cgo;
            for (int first = 0; first < cgo.m_invalidEdges.getSize(); first += 16)
            {
                job.m_edges = cgo.m_invalidEdges.begin() + first;
                job.m_count = std::min(16, cgo.m_invalidEdges.getSize() - first);
                job.run();
            }
            cgo.m_invalidEdges.setSize(0);
            return cgo.m_edgesTree.getNumValues() - before;
        };
        const auto inMeshOrder = [&](const std::function<void()>& update, int numQueued)
        {
            if (!c.refuseLinks)
            {
                update();
                return;
            }
            zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                                    numQueued * int(sizeof(zvInt32)));
            zvTest::ScopedHeap scope(refusing);
            update();
            EXPECT_GT(refusing.m_refused, 0);
        };
        const int numListed = b->m_invalidEdges.getSize();
        const int numQueued = oneByOne(*b);
        ASSERT_GE(numListed, 256);
        // Otherwise the refusal would also take the list's own per-record scratch.
        ASSERT_TRUE(!c.refuseLinks || numQueued != numListed);
        inMeshOrder([&] { a->initialize(ga); }, numQueued);
        EXPECT_EQ(treeSignature(*a), treeSignature(*b));
        // Then into a tree holding records: a few collapses, and their lists costed again.
        for (int round = 0; round < 3; round++)
        {
            for (zvgpCgoInternal* cgo : {a.get(), b.get()})
            {
                for (int k = 0; k < 60 && cgo->getBestCollapse(); k++)
                {
                    cgo->collapseEdge(cgo->getBestCollapse());
                }
            }
            ASSERT_GE(a->m_invalidEdges.getSize(), 256);
            const int queued = oneByOne(*b);
            inMeshOrder([&] { a->updateDirtyEdges(); }, queued);
            EXPECT_EQ(treeSignature(*a), treeSignature(*b)) << round;
            ASSERT_EQ(a->m_edgesStorage.getSize(), b->m_edgesStorage.getSize());
            for (int i = 0; i < a->m_edgesStorage.getSize(); i++)
            {
                ASSERT_EQ(a->m_edgesStorage[i].m_treeNode, b->m_edgesStorage[i].m_treeNode) << i;
            }
        }
    }
}

// The farthest-plane distance and the in-front test against the plain loops over every plane, on
// the planes around a sphere's edges (pole fans included) cut to every length up to ten and whole,
// at the ends, the midpoint and the midpoint pushed out, and with a NaN plane anywhere in the list.
TEST(zvgpCgoInternal, PlaneScansMatchThePlainLoops)
{
    zvGeometry g;
    makeSphere(g, 40, 20, 0.003f, 5);
    auto cgo = makeOptimizer();
    cgo->initialize(g);
    const float tolerance = cgo->m_config.m_planeTolerance;
    const auto plainDistance = [](const zvArray<zvVector4f>& planes, const zvVector4f& x)
    {
        float best = 0.0f;
        for (const zvVector4f& p : planes)
        {
            const float s = p.dot4xyz1(x).getReal();
            best = std::max(best, s * s);
        }
        return std::sqrt(best);
    };
    const auto plainInside = [&](const zvArray<zvVector4f>& planes, const zvVector4f& x)
    {
        for (const zvVector4f& p : planes)
        {
            if (!(p.dot4xyz1(x).getReal() >= tolerance))
            {
                return false;
            }
        }
        return true;
    };
    const auto plainProjection = [](const zvArray<zvVector4f>& planes, zvVector4f x)
    {
        for (const zvVector4f& p : planes)
        {
            x.subMul(p, zvSimdReal(std::min(0.0f, p.dot4xyz1(x).getReal())));
        }
        return x;
    };
    const auto sameBits = [](const zvVector4f& u, const zvVector4f& v)
    { return std::memcmp(&u, &v, sizeof(zvVector4f)) == 0; };
    // Negative zeros: the steps of the planes a point is in front of still turn them positive.
    const zvVector4f negativeZeros(-0.0f, -0.0f, -0.0f, -0.0f);
    int inside = 0, outside = 0;
    zvgpCgoInternal::ProcessConfig scratch;
    zvArray<zvVector4f> cut;
    for (const zvgpCgoInternal::EdgeInfo& e : cgo->m_edgesStorage)
    {
        const int a = e.m_edge.start()->m_index, b = e.m_edge.end()->m_index;
        const zvgpCgoInternal::VertexInfo &va = cgo->m_vertices[a], &vb = cgo->m_vertices[b];
        ASSERT_TRUE(cgo->mergeVertexRings(va, vb, scratch.m_ring));
        ASSERT_TRUE(cgo->collectEdgePlanes(va, vb, scratch));
        zvVector4f mid;
        mid.setAdd(g.m_vertices[a], g.m_vertices[b]);
        mid.mul(zvSimdReal(0.5f));
        zvVector4f out = mid;
        out.mul(zvSimdReal(1.02f));
        const int n = scratch.m_planes.getSize();
        for (int length = 0; length <= n; length = length < 10 ? length + 1 : (length < n ? n : n + 1))
        {
            cut.clear();
            cut.append(scratch.m_planes.begin(), length);
            for (int nan = -1; nan < std::min(length, 6); nan++)
            {
                if (nan >= 0)
                {
                    cut[nan].setComponent<3>(std::numeric_limits<float>::quiet_NaN());
                }
                for (const zvVector4f& x : {g.m_vertices[a], g.m_vertices[b], mid, out, negativeZeros})
                {
                    zvVector4f projected = x;
                    zvgpCgoInternal::projectOnPlanes(projected, cut);
                    ASSERT_TRUE(sameBits(projected, plainProjection(cut, x))) << a << " " << b << " " << length << " " << nan;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(zvgpCgoInternal::maxPlaneDistance(cut, x)),
                              std::bit_cast<std::uint32_t>(plainDistance(cut, x)))
                        << a << " " << b << " " << length << " " << nan;
                    const bool expected = plainInside(cut, x);
                    ASSERT_EQ(cgo->isInsidePlanes(cut, x), expected) << a << " " << b << " " << length << " " << nan;
                    (expected ? inside : outside)++;
                }
                if (nan >= 0)
                {
                    cut[nan] = scratch.m_planes[nan];
                }
            }
        }
    }
    // The fixture reaches both answers.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

// A refused block for an edge's merged ring or planes while it is costed, or for the merged ring
// of its collapse, writes nothing past an array's end: the edge is left out of the queue, or the
// collapse is refused and the edge listed to be costed again, and the mesh stays as it was.
TEST(zvgpCgoInternal, RefusedRingOrPlaneStorageQueuesAndCollapsesNothing)
{
    enum Refused
    {
        COSTED_RING,
        COSTED_PLANES,
        COLLAPSED_RING
    };
    for (const Refused refused : {COSTED_RING, COSTED_PLANES, COLLAPSED_RING})
    {
        SCOPED_TRACE(int(refused));
        zvGeometry g;
        makeGrid(g, 6, 0.01f, 3);
        auto cgo = makeOptimizer();
        cgo->initialize(g);
        EdgeInfo* e = cgo->getBestCollapse();
        ASSERT_NE(e, nullptr);
        const zvgpCgoInternal::VertexInfo& va = cgo->m_vertices[e->m_edge.start()->m_index];
        const zvgpCgoInternal::VertexInfo& vb = cgo->m_vertices[e->m_edge.end()->m_index];
        zvArray<zvgpCgoInternal::HTriangle> ring;
        zvArray<zvInt32> ids;
        zvgpCgoInternal::mergeRings(va.m_ring, vb.m_ring, ring);
        zvgpCgoInternal::mergePlaneIds(va.m_planes, vb.m_planes, ids);
        // Fresh arrays ask for exactly what the merge may need.
        const int ringBytes = (va.m_ring.getSize() + vb.m_ring.getSize()) * int(sizeof(zvgpCgoInternal::HTriangle));
        const int planeBytes = (ring.getSize() + ids.getSize()) * int(sizeof(zvVector4f));
        ring.clearAndDeallocate();
        ids.clearAndDeallocate();
        const int numTriangles = cgo->m_topology.m_triangles.getSize();
        zvTest::MessageCapture capture;
        {
            zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                                    refused == COSTED_PLANES ? planeBytes : ringBytes);
            zvTest::ScopedHeap scope(refusing);
            if (refused == COLLAPSED_RING)
            {
                EXPECT_FALSE(cgo->collapseEdge(e));
            }
            else
            {
                cgo->invalidateEdge(e);
                cgo->updateDirtyEdges();
            }
            ASSERT_GT(refusing.m_refused, 0);
        }
        // The unchecked append's assertion.
        EXPECT_FALSE(capture.hasId(0x3A2B4ABB));
        EXPECT_EQ(cgo->m_topology.m_triangles.getSize(), numTriangles);
        EXPECT_EQ(e->m_treeNode, 0);
        EXPECT_EQ(e->m_invalidIndex >= 0, refused == COLLAPSED_RING);
        EXPECT_TRUE(cgo->checkConsistency());
        // Listed again with the storage given, the edge is queued.
        cgo->invalidateEdge(e);
        cgo->updateDirtyEdges();
        EXPECT_NE(e->m_treeNode, 0);
    }
}

// Each collapse leaves every live triangle the plane and degeneracy of its present corners and
// every vertex the ring of its live triangles: closed and open meshes, either orientation (the
// inverse one on the sphere wound inward, so that it collapses as far), and a grid whose middle row
// is pressed against the one below, so that its slivers start degenerate.
TEST(zvgpCgoInternal, CollapsesLeavePlanesAndRingsThoseOfTheMesh)
{
    struct Case
    {
        const char* m_name;
        bool m_grid;
        bool m_inverse;
        bool m_slivers;
    };
    const Case cases[] = {{"sphere", false, false, false},
                          {"inward sphere, inverse orientation", false, true, false},
                          {"open grid", true, false, false},
                          {"grid with slivers", true, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        zvGeometry g;
        if (c.m_grid)
        {
            makeGrid(g, 12, 0.003f, 7);
            for (int i = 0; c.m_slivers && i <= 12; i++)
            {
                const zvVector4f below = g.m_vertices[5 * 13 + i];
                g.m_vertices[6 * 13 + i] =
                    zvVector4f(below.getComponent<0>(), below.getComponent<1>() + 1e-5f, below.getComponent<2>(), 0);
            }
        }
        else
        {
            makeSphere(g, 24, 12, 0.003f, 5);
        }
        if (c.m_inverse)
        {
            for (zvGeometry::Triangle& t : g.m_triangles)
            {
                std::swap(t.m_b, t.m_c);
            }
        }
        auto cgo = makeOptimizer();
        cgo->m_config.m_inverseOrientation = c.m_inverse;
        cgo->initialize(g);
        int degenerate = 0;
        for (const zvgpCgoInternal::TriangleInfo& info : cgo->m_triangles)
        {
            degenerate += info.m_degenerate;
        }
        EXPECT_EQ(degenerate > 0, c.m_slivers);
        int collapses = 0;
        for (int round = 0; round < 8 && cgo->getBestCollapse(); round++)
        {
            for (EdgeInfo* e = cgo->getBestCollapse(); e && cgo->m_config.m_maxError > e->m_cost;
                 e = cgo->getBestCollapse())
            {
                if (cgo->collapseEdge(e))
                {
                    collapses++;
                    const std::string off = recordsOffTheMesh(*cgo);
                    ASSERT_EQ(off, "") << "after collapse " << collapses;
                }
            }
            cgo->updateDirtyEdges();
        }
        EXPECT_GT(collapses, 50);
    }
}

// The best collapse a collapse names for the next one is the one the tree's search finds, on a
// sphere and on a flat grid where most costs tie and the edges' own order decides; the search is
// spared for most collapses.
TEST(zvgpCgoInternal, TheNamedNextCollapseIsTheBestOne)
{
    for (const bool grid : {false, true})
    {
        SCOPED_TRACE(grid ? "flat grid" : "sphere");
        zvGeometry g;
        if (grid)
        {
            makeGrid(g, 16, 0.0f, 1);
        }
        else
        {
            makeSphere(g, 40, 20, 0.003f, 3);
        }
        auto cgo = makeOptimizer();
        cgo->initialize(g);
        int collapses = 0, named = 0;
        for (int round = 0; round < 6 && cgo->getBestCollapse(); round++)
        {
            EdgeInfo* e = cgo->getBestCollapse();
            while (e && cgo->m_config.m_maxError > e->m_cost)
            {
                EdgeInfo* next = reinterpret_cast<EdgeInfo*>(1);
                cgo->collapseEdge(e, &next);
                collapses++;
                EdgeInfo* const best = cgo->getBestCollapse();
                if (next)
                {
                    named++;
                    ASSERT_EQ(next, best) << "after collapse " << collapses;
                }
                e = best;
            }
            cgo->updateDirtyEdges();
        }
        EXPECT_GT(collapses, 100);
        EXPECT_GT(named, collapses / 2);
    }
}

namespace
{
    /// What a set-up made: the triangle records (border planes among them), the edge records, and each
    /// vertex's ring, planes and flags.
    std::vector<int> setUpShape(const zvgpCgoInternal& cgo)
    {
        std::vector<int> out = {cgo.m_triangles.getSize(), cgo.m_edgesStorage.getSize()};
        for (const zvgpCgoInternal::VertexInfo& v : cgo.m_vertices)
        {
            out.insert(out.end(), {v.m_ring.getSize(), v.m_planes.getSize(), int(v.m_locked), int(v.m_border)});
        }
        return out;
    }

    /// A mesh's vertices, triangles, edges and naked edges.
    std::vector<int> meshShape(const zvgpIndexedMesh& mesh)
    {
        std::vector<int> out = {mesh.m_vertices.getSize(), mesh.m_triangles.getSize(), 0, 0};
        for (zvgpIndexedMesh::EdgeIterator it(mesh); it.isValid(); it.next())
        {
            out[2]++;
            out[3] += it->isNaked() ? 1 : 0;
        }
        return out;
    }

    /// The corners' positions of every triangle, in order.
    std::vector<float> cornerPositions(const zvGeometry& g)
    {
        std::vector<float> out;
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            for (const int i : {t.m_a, t.m_b, t.m_c})
            {
                const zvVector4f& p = g.m_vertices[i];
                out.insert(out.end(), {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()});
            }
        }
        return out;
    }

    /// Calls act with the thread's heap refusing its request counted refuse from 0: whether the report id
    /// was given; numRequests receives the number of requests made.
    template <typename ACT> bool reportsUnderRefusal(int refuse, zvUint32 id, ACT act, int& numRequests)
    {
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            act();
        }
        numRequests = refusing.m_count;
        return capture.hasId(id);
    }

    /// A grid's optimiser after some collapses, not yet written back.
    std::unique_ptr<zvgpCgoInternal> collapsed(zvGeometry& g)
    {
        makeGrid(g, 6, 0.01f, 3);
        auto cgo = makeOptimizer();
        cgo->initialize(g);
        for (int i = 0; i < 20 && cgo->getBestCollapse(); i++)
        {
            cgo->collapseEdge(cgo->getBestCollapse());
        }
        return cgo;
    }
} // namespace

// The set-up of a grid with borders, whose planes it appends, under each heap request refused in turn:
// refused, it says so and leaves nothing to write back; otherwise it made what it makes without refusals.
TEST(zvgpCgoInternal, ASetUpIsWholeOrRefusedUnderAnyRefusal)
{
    zvGeometry g0;
    makeGrid(g0, 6, 0.01f, 3);
    const int numTriangles = g0.m_triangles.getSize();
    auto whole = makeOptimizer();
    ASSERT_TRUE(whole->initialize(g0, false));
    const std::vector<int> expected = setUpShape(*whole);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int numRefused = 0;
    for (int refuse = 0; refuse < 4096; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvGeometry g;
        makeGrid(g, 6, 0.01f, 3);
        auto cgo = makeOptimizer();
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        bool ok;
        {
            zvTest::ScopedHeap scope(refusing);
            ok = cgo->initialize(g, false);
        }
        if (!ok)
        {
            numRefused++;
            EXPECT_TRUE(capture.hasId(0x5A17E030));
            cgo->writeBackFinalGeometry();
            EXPECT_EQ(g.m_triangles.getSize(), numTriangles);
        }
        else if (meshShape(cgo->m_topology) == meshShape(whole->m_topology))
        {
            // (A refusal inside the mesh's own maps splits a vertex or leaves an edge unlinked: that is the
            // mesh's concern, not the set-up's.)
            EXPECT_EQ(setUpShape(*cgo), expected);
        }
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    EXPECT_GT(numRefused, 0);
}

namespace
{
    /// Every record a set-up leaves, with pointers as record numbers and planes as their bits.
    std::vector<std::int64_t> setUpRecords(const zvgpCgoInternal& cgo)
    {
        const EdgeInfo* const first = cgo.m_edgesStorage.begin();
        const auto number = [&](const EdgeInfo* r) { return r ? std::int64_t(r - first) : -1; };
        std::vector<std::int64_t> out;
        for (const zvgpCgoInternal::TriangleInfo& t : cgo.m_triangles)
        {
            for (int k = 0; k < 4; k++)
            {
                out.push_back(std::bit_cast<std::uint32_t>(t.m_plane.getComponent(k)));
            }
            for (int k = 0; k < 3; k++)
            {
                out.insert(out.end(), {number(t.m_edges[k]), t.m_borderPlanes[k]});
            }
            out.insert(out.end(), {t.m_clusterId, int(t.m_removed), int(t.m_degenerate)});
        }
        for (const zvgpCgoInternal::VertexInfo& v : cgo.m_vertices)
        {
            for (const zvgpCgoInternal::HTriangle& h : v.m_ring)
            {
                out.push_back(h.m_triangle->m_id);
            }
            out.push_back(-2);
            out.insert(out.end(), v.m_planes.begin(), v.m_planes.end());
            out.insert(out.end(), {-3, int(v.m_locked), int(v.m_border)});
        }
        for (const EdgeInfo& r : cgo.m_edgesStorage)
        {
            out.insert(out.end(), {r.m_edge.m_triangle ? r.m_edge.m_triangle->m_id : -1, r.m_edge.m_index,
                                   r.m_invalidIndex, std::int64_t(r.m_cost == MAXF)});
        }
        for (const EdgeInfo* r : cgo.m_invalidEdges)
        {
            out.push_back(number(r));
        }
        return out;
    }
} // namespace

// The set-up's planes, ring sorts and edge records are shared among the queue's workers in pieces:
// with workers, and with the room of the planes' triangle list refused (the planes are then computed
// one by one), every record is the one of a set-up without workers, on a closed sphere, on an open
// grid with border planes and under inverse orientation.
TEST(zvgpCgoInternal, ASharedSetUpLeavesTheRecordsOfOneThread)
{
    struct Case
    {
        const char* m_name;
        std::function<void(zvGeometry&)> m_make;
        bool m_inverse;
    };
    const Case cases[] = {
        {"sphere", [](zvGeometry& g) { makeSphere(g, 100, 50, 0.003f, 5); }, false},
        {"grid", [](zvGeometry& g) { makeGrid(g, 70, 0.01f, 3); }, false},
        {"inverse sphere", [](zvGeometry& g) { makeSphere(g, 120, 45, 0.003f, 7); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        const auto setUp = [&](int numThreads, int refusedSize)
        {
            zvGeometry g;
            c.m_make(g);
            ScopedThreadCount threads(numThreads);
            auto cgo = makeOptimizer(true);
            cgo->m_config.m_inverseOrientation = c.m_inverse;
            zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), refusedSize);
            bool ok;
            {
                zvTest::ScopedHeap scope(refusing);
                ok = cgo->initialize(g, false);
            }
            EXPECT_TRUE(ok);
            EXPECT_EQ(refusing.m_refused > 0, refusedSize > 0);
            return setUpRecords(*cgo);
        };
        zvGeometry g;
        c.m_make(g);
        ASSERT_GT(g.m_triangles.getSize(), 4 * 2048);
        const int listSize = g.m_triangles.getSize() * int(sizeof(Triangle*));
        const std::vector<std::int64_t> one = setUp(1, 0);
        EXPECT_EQ(setUp(8, 0), one);
        EXPECT_EQ(setUp(3, listSize), one);
    }
}

// The write of a result under each heap request refused in turn: refused, the triangles are written over
// the old ones with the vertices where they are, and that is said; otherwise the output is the one
// without refusals (refused, vertices and triangles were dropped).
TEST(zvgpCgoInternal, ARefusedWriteOfTheResultLosesNoTriangle)
{
    zvGeometry expected;
    collapsed(expected)->writeBackFinalGeometry();
    int numInPlace = 0;
    for (int refuse = 0, numRequests = 1; refuse < 64 && refuse < numRequests; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvGeometry g;
        auto cgo = collapsed(g);
        if (reportsUnderRefusal(
                refuse, 0x5A17E031, [&] { cgo->writeBackFinalGeometry(); }, numRequests))
        {
            numInPlace++;
            EXPECT_EQ(cornerPositions(g), cornerPositions(expected));
        }
        else
        {
            ASSERT_EQ(g.m_vertices.getSize(), expected.m_vertices.getSize());
            ASSERT_EQ(g.m_triangles.getSize(), expected.m_triangles.getSize());
            EXPECT_EQ(std::memcmp(g.m_vertices.begin(), expected.m_vertices.begin(),
                                  sizeof(zvVector4f) * size_t(g.m_vertices.getSize())),
                      0);
            EXPECT_EQ(std::memcmp(g.m_triangles.begin(), expected.m_triangles.begin(),
                                  sizeof(zvGeometry::Triangle) * size_t(g.m_triangles.getSize())),
                      0);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(numInPlace, 0);
}

namespace
{
    /// Whether every record that says it is listed is where it says in the list.
    bool listAgrees(const zvgpCgoInternal& cgo)
    {
        for (const zvgpCgoInternal::EdgeInfo& r : cgo.m_edgesStorage)
        {
            const int at = r.m_invalidIndex;
            if (at >= 0 && (at >= cgo.m_invalidEdges.getSize() || cgo.m_invalidEdges[at] != &r))
            {
                return false;
            }
        }
        return true;
    }
} // namespace

// The costing of every edge of a grid (few enough to go one by one, and enough to go in mesh order) into a
// tree with no free node, under its first and last heap requests refused in turn: refused the tree's growth, it says so
// and offers no collapse; otherwise every edge is queued as without refusals (one was left out unsaid).
TEST(zvgpCgoInternal, AnEdgeLeftOutOfTheQueueStopsTheOptimisation)
{
    for (const int size : {6, 24})
    {
        SCOPED_TRACE(testing::Message() << "grid " << size);
        const auto listed = [&](zvGeometry& g)
        {
            makeGrid(g, size, 0.01f, 3);
            auto cgo = makeOptimizer();
            cgo->initialize(g, false);
            cgo->m_edgesTree.m_free = 0;
            return cgo;
        };
        zvGeometry g0;
        auto whole = listed(g0);
        ASSERT_EQ(whole->m_invalidEdges.getSize() >= 256, size == 24);
        whole->updateDirtyEdges();
        ASSERT_GT(whole->m_edgesTree.getNumValues(), 16);
        // The tree grows after every evaluation's scratch: the last requests and the first few are refused.
        int numRequests;
        {
            zvGeometry g;
            auto cgo = listed(g);
            reportsUnderRefusal(
                -1, 0x5A17E0C3, [&] { cgo->updateDirtyEdges(); }, numRequests);
        }
        std::vector<int> refusals;
        for (int k = 0; k < numRequests; k++)
        {
            if (k < 8 || k >= numRequests - 8)
                refusals.push_back(k);
        }
        int numRefused = 0;
        for (const int refuse : refusals)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            zvGeometry g;
            auto cgo = listed(g);
            int made;
            if (reportsUnderRefusal(
                    refuse, 0x5A17E0C3, [&] { cgo->updateDirtyEdges(); }, made))
            {
                numRefused++;
                EXPECT_EQ(cgo->getBestCollapse(), nullptr);
            }
            else
            {
                // (An evaluation refused its scratch offers no collapse: that edge has no cost.)
                ASSERT_EQ(cgo->m_edgesStorage.getSize(), whole->m_edgesStorage.getSize());
                for (int i = 0; i < cgo->m_edgesStorage.getSize(); i++)
                {
                    const zvgpCgoInternal::EdgeInfo& r = cgo->m_edgesStorage[i];
                    EXPECT_TRUE(r.m_treeNode != 0 || whole->m_edgesStorage[i].m_treeNode == 0 ||
                                r.m_cost == zvgpCgoInternal::MAX_COST)
                        << i;
                }
            }
            if (::testing::Test::HasFailure())
                break;
        }
        EXPECT_GT(numRefused, 0);
    }
}

// Collapses of a grid under each heap request refused in turn: an edge the list of edges to cost again had
// no room for leaves no record naming a slot past the list's end (a later removal wrote there), and it
// stops the optimisation with the report.
TEST(zvgpCgoInternal, AnEdgeLeftOutOfTheListStopsTheOptimisation)
{
    int numRefused = 0;
    for (int refuse = 0, numRequests = 1; refuse < 4096 && refuse < numRequests; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvGeometry g;
        makeGrid(g, 12, 0.01f, 3);
        auto cgo = makeOptimizer();
        ASSERT_TRUE(cgo->initialize(g));
        const auto collapses = [&]
        {
            for (int i = 0; i < 60 && cgo->getBestCollapse(); i++)
            {
                cgo->collapseEdge(cgo->getBestCollapse());
                ASSERT_TRUE(listAgrees(*cgo)) << "collapse " << i;
            }
        };
        if (reportsUnderRefusal(refuse, 0x5A17E0C3, collapses, numRequests))
        {
            numRefused++;
            EXPECT_EQ(cgo->getBestCollapse(), nullptr);
        }
        EXPECT_TRUE(cgo->checkConsistency());
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(numRefused, 0);
}
