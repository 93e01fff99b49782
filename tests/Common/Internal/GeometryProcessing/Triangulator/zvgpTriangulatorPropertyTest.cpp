#include "zvgpTriangulatorTestUtil.h"

#include <Support/zvTestSupport.h>

#include <random>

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
