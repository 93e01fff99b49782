#include "zvgpTriangulatorTestUtil.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace zvgpTriangulatorTest;

namespace
{
    enum Distribution
    {
        UNIFORM,
        /// Points of a coarse lattice: rows, columns and circles full of vertices.
        GRID,
        /// A few tight clusters.
        CLUSTERS
    };

    template <typename TRI> std::vector<Point> makePoints(Distribution d, int n, std::mt19937& rng)
    {
        const int lo = 1, hi = TRI::MAX_COORD - 1;
        std::uniform_int_distribution<int> any(lo, hi);
        std::vector<Point> pts;
        if (d == UNIFORM)
        {
            for (int i = 0; i < n; i++)
            {
                pts.push_back({any(rng), any(rng)});
            }
        }
        else if (d == GRID)
        {
            const int cells = 24;
            const int step = (hi - lo) / cells;
            std::uniform_int_distribution<int> cell(0, cells);
            for (int i = 0; i < n; i++)
            {
                pts.push_back({lo + cell(rng) * step, lo + cell(rng) * step});
            }
        }
        else
        {
            std::uniform_int_distribution<int> offset(-40, 40);
            std::vector<Point> centres;
            for (int c = 0; c < 5; c++)
            {
                centres.push_back({any(rng), any(rng)});
            }
            for (int i = 0; i < n; i++)
            {
                const Point& c = centres[i % centres.size()];
                pts.push_back({zvClamp(c.first + offset(rng), lo, hi), zvClamp(c.second + offset(rng), lo, hi)});
            }
        }
        return pts;
    }

    template <typename TRI> class zvgpTriangulatorProperties : public ::testing::Test
    {
    };
    typedef ::testing::Types<Sparse15, Dense23, Dense15> Instances;
    TYPED_TEST_SUITE(zvgpTriangulatorProperties, Instances);
} // namespace

TYPED_TEST(zvgpTriangulatorProperties, InvariantsHoldAfterEveryOperation)
{
    typedef TypeParam TRI;
    constexpr bool exactCircle = TRI::DOMAIN_BITS <= 15;
    for (Distribution d : {UNIFORM, GRID, CLUSTERS})
    {
        for (unsigned seed : {1u, 2u})
        {
            SCOPED_TRACE(testing::Message() << "distribution " << d << " seed " << seed);
            std::mt19937 rng(seed * 7919u + unsigned(d));
            zvTest::MessageCapture capture;
            TRI tri;
            const std::vector<Point> pts = makePoints<TRI>(d, 250, rng);
            for (const Point& p : pts)
            {
                const typename TRI::Insertion r = tri.insertVertex(p.first, p.second, true);
                ASSERT_TRUE(r.m_type == 0 || r.m_type == 1) << r.m_type;
                ASSERT_TRUE(isValid(tri));
                if (exactCircle)
                {
                    ASSERT_TRUE(isConstrainedDelaunay(tri));
                }
            }
            for (const Point& p : pts)
            {
                ASSERT_EQ(tri.locate(p.first, p.second).m_type, 2);
            }

            // Constraints that neither cross nor pass through vertices.
            std::uniform_int_distribution<int> pick(0, int(pts.size()) - 1);
            std::vector<std::pair<Point, Point>> inserted;
            for (int k = 0; k < 80; k++)
            {
                const Point p = pts[pick(rng)], q = pts[pick(rng)];
                const typename TRI::Insertion r = tri.insertEdge(p.first, p.second, q.first, q.second, k % 2 == 0);
                ASSERT_TRUE(isValid(tri));
                ASSERT_TRUE(r.m_type == 0 || r.m_type == 1 || r.m_type == 3 || r.m_type == 4 || r.m_type == 9)
                    << r.m_type;
                if (r.m_type == 0 || r.m_type == 1)
                {
                    inserted.push_back({p, q});
                    ASSERT_EQ(pointOf<TRI>(r.m_edge.start()), p);
                    ASSERT_EQ(pointOf<TRI>(r.m_edge.end()), q);
                }
            }
            EXPECT_GT(inserted.size(), 10u);
            auto constrained = constrainedEdges(tri);
            for (const auto& c : inserted)
            {
                EXPECT_TRUE(isConstrainedChain(tri, c.first, c.second, constrained));
            }
            tri.makeDelaunay();
            ASSERT_TRUE(isValid(tri));
            if (exactCircle)
            {
                EXPECT_TRUE(isConstrainedDelaunay(tri));
            }
            EXPECT_EQ(constrainedEdges(tri), constrained);

            // Constraints across the others: every segment ends up joined by constrained edges.
            const int verticesBefore = tri.getNumVertices();
            std::vector<std::pair<Point, Point>> crossing;
            for (int k = 0; k < 40; k++)
            {
                const Point p = pts[pick(rng)], q = pts[pick(rng)];
                if (p == q)
                {
                    continue;
                }
                const typename TRI::Insertion r =
                    tri.insertCrossingEdge(p.first, p.second, q.first, q.second, k % 2 == 1);
                ASSERT_TRUE(isValid(tri));
                ASSERT_TRUE(r.m_type == 0 || r.m_type == 1) << r.m_type;
                crossing.push_back({p, q});
            }
            constrained = constrainedEdges(tri);
            for (const auto& c : crossing)
            {
                EXPECT_TRUE(isConstrainedPath(c.first, c.second, constrained));
            }
            for (const auto& c : inserted)
            {
                EXPECT_TRUE(isConstrainedPath(c.first, c.second, constrained));
            }
            EXPECT_GT(tri.getNumVertices(), verticesBefore) << "no crossing made a vertex";
            EXPECT_FALSE(tri.m_hasErrors);
            // No consistency check fired on the way.
            for (zvUint32 id : {0x09801541u, 0x00078754u, 0x00078244u, 0x6CC64E18u, 0xF0A7B9C3u, 0x00122374u,
                                0x00004424u, 0x2B1C5E01u, 0x2B1C5E02u, 0x2B1C5E03u, 0xB8C66B5Fu})
            {
                EXPECT_FALSE(capture.hasId(id)) << std::hex << id;
            }
            EXPECT_GT(tri.computeRegions(), 1);
        }
    }
}

namespace
{
    /// The triangles as sets of counter-clockwise corner triples starting at the smallest corner.
    template <typename TRI> std::set<std::vector<Point>> triangleSet(const TRI& tri)
    {
        std::set<std::vector<Point>> out;
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            std::vector<Point> c = {pointOf<TRI>(t->vertices[0]), pointOf<TRI>(t->vertices[1]),
                                    pointOf<TRI>(t->vertices[2])};
            std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
            out.insert(c);
        }
        return out;
    }

    /// Interior unconstrained edges whose four points lie on one circle: there the Delaunay
    /// triangulation is not unique. Exact for 15-bit coordinates.
    template <typename TRI> int coCircularEdges(const TRI& tri)
    {
        int n = 0;
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const typename TRI::Edge e(t, i);
                if (e.isNaked() || tri.isConstrained(e))
                {
                    continue;
                }
                const auto* p = e.link().apex();
                __int128 d[3][2];
                const typename TRI::Vertex* corners[3] = {e.apex(), e.start(), e.end()};
                for (int k = 0; k < 3; k++)
                {
                    d[k][0] = corners[k]->m_x - p->m_x;
                    d[k][1] = corners[k]->m_y - p->m_y;
                }
                __int128 det = 0;
                for (int k = 0; k < 3; k++)
                {
                    const auto& a = d[k];
                    const auto& b = d[(k + 1) % 3];
                    const auto& c = d[(k + 2) % 3];
                    det += (a[0] * a[0] + a[1] * a[1]) * (b[0] * c[1] - b[1] * c[0]);
                }
                n += det == 0 ? 1 : 0;
            }
        }
        return n;
    }
} // namespace

// The spatially sorted insertion against point-by-point insertion of the same points, after the
// same constraints: where no four points share an empty circle both give one triangulation;
// otherwise both are valid constrained Delaunay triangulations of the same vertices and may
// choose other diagonals among the co-circular points.
TEST(zvgpTriangulatorBulk, SortedInsertionGivesThePointByPointTriangulationWhereItIsUnique)
{
    typedef Sparse15 TRI;
    struct Case
    {
        Distribution m_distribution;
        int m_points;
        int m_constraints;
        bool m_generalPosition;
    };
    const Case cases[] = {
        {UNIFORM, 3000, 0, true}, {UNIFORM, 3000, 30, true}, {CLUSTERS, 2000, 0, false}, {GRID, 1500, 10, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "distribution " << c.m_distribution << " constraints " << c.m_constraints);
        std::mt19937 rng(4099u + unsigned(c.m_distribution) * 31u + unsigned(c.m_constraints));
        zvTest::MessageCapture capture;
        const std::vector<Point> pts = makePoints<TRI>(c.m_distribution, c.m_points, rng);
        std::vector<std::pair<Point, Point>> constraints;
        const std::vector<Point> ends = makePoints<TRI>(c.m_distribution, 2 * c.m_constraints, rng);
        for (int k = 0; k < c.m_constraints; k++)
        {
            constraints.push_back({ends[2 * k], ends[2 * k + 1]});
        }
        TRI one, bulk;
        for (TRI* tri : {&one, &bulk})
        {
            for (const auto& s : constraints)
            {
                tri->insertCrossingEdge(s.first.first, s.first.second, s.second.first, s.second.second, true);
            }
        }
        std::vector<int> codes;
        for (const Point& p : pts)
        {
            codes.push_back(one.insertVertex(p.first, p.second, true).m_type);
        }
        std::vector<int> xy;
        for (const Point& p : pts)
        {
            xy.push_back(p.first);
            xy.push_back(p.second);
        }
        std::vector<TRI::Vertex*> vertices(pts.size());
        ASSERT_EQ(bulk.insertVertices(xy.data(), int(pts.size()), vertices.data()), ZV_SUCCESS);

        for (const TRI* tri : {&one, &bulk})
        {
            ASSERT_TRUE(isValid(*tri));
            EXPECT_TRUE(isConstrainedDelaunay(*tri));
        }
        EXPECT_EQ(bulk.getNumVertices(), one.getNumVertices());
        EXPECT_EQ(bulk.getNumTriangles(), one.getNumTriangles());
        EXPECT_EQ(constrainedEdges(bulk), constrainedEdges(one));
        for (size_t k = 0; k < pts.size(); k++)
        {
            if (codes[k] == 0 || codes[k] == 1)
            {
                ASSERT_NE(vertices[k], nullptr) << k;
                EXPECT_EQ(pointOf<TRI>(vertices[k]), pts[k]);
                EXPECT_EQ(bulk.locate(pts[k].first, pts[k].second).m_type, 2);
            }
            else
            {
                EXPECT_EQ(codes[k], 2);
                EXPECT_EQ(vertices[k], nullptr) << k;
            }
        }
        if (c.m_generalPosition)
        {
            ASSERT_EQ(coCircularEdges(one), 0) << "the fixture is meant to be in general position";
        }
        if (coCircularEdges(one) == 0)
        {
            EXPECT_EQ(triangleSet(bulk), triangleSet(one));
        }
        EXPECT_FALSE(bulk.m_hasErrors);
        for (zvUint32 id : {0x00078244u, 0x00122374u, 0x2B1C5E01u, 0x2B1C5E02u, 0xB8C66B5Fu, 0x0D26E67Eu})
        {
            EXPECT_FALSE(capture.hasId(id)) << std::hex << id;
        }
    }
}

namespace
{
    /// The curve position of cell (x, y) of a 2^bits square, turning the quadrants level by level.
    std::uint64_t referenceHilbert(unsigned x, unsigned y, int bits)
    {
        const unsigned last = (1u << bits) - 1u;
        std::uint64_t d = 0;
        for (unsigned s = 1u << (bits - 1); s > 0; s >>= 1)
        {
            const unsigned rx = (x & s) ? 1u : 0u;
            const unsigned ry = (y & s) ? 1u : 0u;
            d += std::uint64_t(s) * s * ((3u * rx) ^ ry);
            if (ry == 0)
            {
                if (rx == 1)
                {
                    x = last - x;
                    y = last - y;
                }
                std::swap(x, y);
            }
        }
        return d;
    }

    /// The points in the order the sorted insertion is meant to take them: along the curve
    /// through cells a few times finer than their spacing, equal cells in input order.
    template <typename TRI> std::vector<Point> curveOrder(const std::vector<Point>& pts)
    {
        int indexBits = 1;
        while ((std::int64_t(1) << indexBits) < std::int64_t(pts.size()))
        {
            indexBits++;
        }
        const int curveBits = std::min({(indexBits + 1) / 2 + 2, TRI::DOMAIN_BITS, (64 - indexBits) / 2});
        std::vector<std::pair<std::uint64_t, int>> keys;
        for (int k = 0; k < int(pts.size()); k++)
        {
            const int shift = TRI::DOMAIN_BITS - curveBits;
            keys.push_back({referenceHilbert(unsigned(pts[k].first) >> shift, unsigned(pts[k].second) >> shift,
                                             curveBits),
                            k});
        }
        std::sort(keys.begin(), keys.end());
        std::vector<Point> order;
        for (const auto& key : keys)
        {
            order.push_back(pts[key.second]);
        }
        return order;
    }

    /// The vertices in the order they were made (the vertex list holds the newest first), corners
    /// left out.
    template <typename TRI> std::vector<Point> creationOrder(const TRI& tri)
    {
        std::vector<Point> made;
        for (const typename TRI::Vertex* v = tri.m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            if (v->m_data & 1)
            {
                made.push_back(pointOf<TRI>(v));
            }
        }
        std::reverse(made.begin(), made.end());
        return made;
    }

    template <typename TRI> void checkCurveOrder(int n, unsigned seed)
    {
        SCOPED_TRACE(testing::Message() << "bits " << TRI::DOMAIN_BITS << " points " << n);
        std::mt19937 rng(seed);
        const int hi = TRI::MAX_COORD - 1;
        std::uniform_int_distribution<int> any(1, hi);
        // A tight square shares its cells between many points and repeats some, so ties are
        // decided by the input order; the rest spread over the whole curve.
        std::uniform_int_distribution<int> tight(hi / 2, hi / 2 + 40);
        std::vector<Point> pts;
        for (int k = 0; k < n; k++)
        {
            pts.push_back(k % 3 == 0 ? Point(tight(rng), tight(rng)) : Point(any(rng), any(rng)));
        }
        std::vector<int> xy;
        for (const Point& p : pts)
        {
            xy.push_back(p.first);
            xy.push_back(p.second);
        }
        TRI tri;
        ASSERT_EQ(tri.insertVertices(xy.data(), n), ZV_SUCCESS);
        std::vector<Point> expected;
        std::set<Point> seen;
        for (const Point& p : curveOrder<TRI>(pts))
        {
            if (seen.insert(p).second)
            {
                expected.push_back(p);
            }
        }
        ASSERT_LT(int(expected.size()), n) << "the fixture is meant to repeat points";
        EXPECT_TRUE(creationOrder(tri) == expected);
        EXPECT_TRUE(isValid(tri));
    }
} // namespace

// The insertion order decides the triangles' list, their corner order and, among co-circular
// points or single-precision predicates, the diagonals: it is the curve's, whatever the sort.
TEST(zvgpTriangulatorBulk, SortedInsertionTakesThePointsAlongTheCurve)
{
    for (int n : {300, 5000, 70000})
    {
        checkCurveOrder<Sparse15>(n, 7u + unsigned(n));
        checkCurveOrder<Dense23>(n, 11u + unsigned(n));
    }
}

namespace
{
    /// Each half-edge's data, by its two ends.
    template <typename TRI> std::map<std::pair<Point, Point>, std::vector<int>> edgeDataByEnds(const TRI& tri)
    {
        std::map<std::pair<Point, Point>, std::vector<int>> data;
        for (typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const typename TRI::Edge e(t, i);
                if (const typename TRI::EdgeData* d = tri.getEdgeData(e))
                {
                    std::vector<int>& values = data[{pointOf<TRI>(e.start()), pointOf<TRI>(e.end())}];
                    for (int k = 0; k < d->getSize(); k++)
                    {
                        values.push_back((*d)[k]);
                    }
                }
            }
        }
        return data;
    }

    template <typename TRI> void checkFlipsAroundConstraints(unsigned seed)
    {
        SCOPED_TRACE(testing::Message() << "bits " << TRI::DOMAIN_BITS << (TRI::IS_DENSE ? " dense" : " sparse"));
        std::mt19937 rng(seed);
        const int hi = TRI::MAX_COORD - 1;
        std::uniform_int_distribution<int> any(1, hi);
        TRI tri;
        // Short runs on rows of their own, each with its data: points around them flip the
        // edges beside every run, moving its constrained halves and their data between triangles.
        const int rows = 12;
        for (int r = 0; r < rows; r++)
        {
            const int y = (r + 1) * (hi / (rows + 1));
            const int x0 = any(rng) / 2;
            const typename TRI::EdgeData data = {r, 100 + r};
            tri.insertVertex(x0, y, true);
            tri.insertVertex(x0 + hi / 3, y, true);
            ASSERT_TRUE(tri.insertEdge(x0, y, x0 + hi / 3, y, true, &data).isSuccess());
        }
        const std::set<std::pair<Point, Point>> constrained = constrainedEdges(tri);
        const auto data = edgeDataByEnds(tri);
        ASSERT_FALSE(data.empty());
        std::vector<int> xy;
        for (int k = 0; k < 3000; k++)
        {
            xy.push_back(any(rng));
            xy.push_back(any(rng));
        }
        ASSERT_EQ(tri.insertVertices(xy.data(), 3000), ZV_SUCCESS);
        ASSERT_TRUE(isValid(tri));
        EXPECT_TRUE(isConstrainedDelaunay(tri));
        EXPECT_EQ(constrainedEdges(tri), constrained);
        EXPECT_TRUE(edgeDataByEnds(tri) == data);
        EXPECT_FALSE(tri.m_hasErrors);
    }
} // namespace

// The Delaunay flips of a point set never flip a constrained edge and carry the constrained
// bits and the data of the edges around a flip with them, whichever policy holds the data.
TEST(zvgpTriangulatorBulk, FlipsKeepConstraintsAndTheirData)
{
    checkFlipsAroundConstraints<Sparse15>(31u);
    checkFlipsAroundConstraints<Dense15>(37u);
    checkFlipsAroundConstraints<Dense23>(41u);
}

namespace
{
    /// Pages from a failing allocator, so the sort's scratch can be refused.
    struct FailingSortPages
    {
        static zvTest::FailingAllocator& get()
        {
            static zvTest::FailingAllocator s_alloc;
            return s_alloc;
        }
    };
} // namespace

// Refused the radix scratch, the sorted insertion still takes its points along the curve: the
// vertices it made before a later refusal are the curve's first points.
TEST(zvgpTriangulatorBulk, SortedInsertionWithoutRadixScratchKeepsTheCurveOrder)
{
    typedef zvgpTriangulatorType<FailingSortPages, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::SparseEdgeDataPolicy, -1, 4, 15, 0>
        TRI;
    zvTest::FailingAllocator& alloc = FailingSortPages::get();
    {
        std::mt19937 rng(53u);
        std::uniform_int_distribution<int> any(1, TRI::MAX_COORD - 1);
        std::vector<Point> pts;
        std::vector<int> xy;
        for (int k = 0; k < 4000; k++)
        {
            pts.push_back({any(rng), any(rng)});
            xy.push_back(pts.back().first);
            xy.push_back(pts.back().second);
        }
        TRI tri;
        // The keys only: the scratch and every page after them are refused.
        alloc.setAllocationsBeforeFailure(1);
        EXPECT_EQ(tri.insertVertices(xy.data(), 4000), ZV_FAILURE);
        alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_TRUE(isValid(tri));
        const std::vector<Point> made = creationOrder(tri);
        ASSERT_GT(made.size(), 0u);
        const std::vector<Point> order = curveOrder<TRI>(pts);
        EXPECT_TRUE(std::equal(made.begin(), made.end(), order.begin()));
    }
    EXPECT_EQ(alloc.getBytesInUse(), 0);
}
