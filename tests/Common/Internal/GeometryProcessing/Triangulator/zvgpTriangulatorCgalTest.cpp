// The triangulator beside CGAL's constrained Delaunay triangulation with exact
// predicates: the same points, corners and constraints must give the same
// triangulation except where four or more points are co-circular.

#include "zvgpTriangulatorTestUtil.h"

#include <Support/zvTestSupport.h>

#include <random>

#if defined(ZV_TEST_HAVE_CGAL)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

using namespace zvgpTriangulatorTest;

#if defined(ZV_TEST_HAVE_CGAL)
namespace
{
    // Orientation and in-circle tests are decided exactly with this kernel, while constructed
    // points are rounded doubles. The comparison rests on the former alone, since the vertices
    // compared are integer input points.
    typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
    typedef CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_predicates_tag> Cdt;

    // The cast loses nothing for vertices inserted with integer coordinates. A point constructed
    // at a crossing of constraints could be fractional and would be truncated here.
    Point toPoint(const K::Point_2& p)
    {
        return {int(p.x()), int(p.y())};
    }

    /// Exact test that p lies on the circle through a, b, c.
    bool coCircular(Point a, Point b, Point c, Point p)
    {
        // Differences of 15-bit coordinates stay below 2^15, so each product of a squared length
        // and a cross product stays below 2^62. Three of them can add up past the signed 64-bit
        // range, hence the 128-bit type.
        const __int128 ax = a.first - p.first, ay = a.second - p.second;
        const __int128 bx = b.first - p.first, by = b.second - p.second;
        const __int128 cx = c.first - p.first, cy = c.second - p.second;
        // The in-circle determinant with p moved to the origin. For a (0,0), b (2,0), c (2,2) and
        // p (0,2) the terms are 4*4, 8*(-4) and 4*4, which sum to 0: the corners of a square share
        // a circle.
        const __int128 det = (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
                             (cx * cx + cy * cy) * (ax * by - ay * bx);
        return det == 0;
    }
} // namespace
#endif

TEST(zvgpTriangulatorCgal, SameConstrainedDelaunayTriangulation)
{
#if !defined(ZV_TEST_HAVE_CGAL)
    GTEST_SKIP() << "libcgal-dev is not installed";
#else
    const int m = Sparse15::MAX_COORD;
    for (int lattice : {0, 1})
    {
        for (unsigned seed : {3u, 4u, 5u})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " lattice " << lattice);
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> any(1, m - 1);
            std::uniform_int_distribution<int> cell(0, 40);
            std::vector<Point> pts;
            for (int i = 0; i < 2000; i++)
            {
                // The lattice has 41 x 41 = 1681 sites for 2000 points, so it is certain to repeat
                // some, and its coordinates run from 1 to 32001. In both modes the points stay off
                // the domain's border.
                pts.push_back(lattice ? Point{1 + cell(rng) * 800, 1 + cell(rng) * 800} : Point{any(rng), any(rng)});
            }
            Sparse15 tri;
            Cdt cdt;
            // CGAL starts empty, so it needs the four corners to cover the same square.
            for (const Point& c : {Point{0, 0}, Point{m, 0}, Point{0, m}, Point{m, m}})
            {
                cdt.insert(K::Point_2(c.first, c.second));
            }
            for (const Point& p : pts)
            {
                // A repeated point must count as a success here, and CGAL keeps one vertex for it
                // too, so the vertex counts stay comparable.
                ASSERT_TRUE(tri.insertVertex(p.first, p.second, true).isSuccess());
                cdt.insert(K::Point_2(p.first, p.second));
            }
            std::uniform_int_distribution<int> pick(0, int(pts.size()) - 1);
            std::vector<std::pair<Point, Point>> constraints;
            for (int k = 0; k < 300; k++)
            {
                const Point p = pts[pick(rng)], q = pts[pick(rng)];
                // An edge the triangulator refuses is not passed on, so both sides hold the same
                // constraints.
                if (tri.insertEdge(p.first, p.second, q.first, q.second, true).isSuccess())
                {
                    constraints.push_back({p, q});
                    cdt.insert_constraint(K::Point_2(p.first, p.second), K::Point_2(q.first, q.second));
                }
            }
            tri.makeDelaunay();
            ASSERT_TRUE(isValid(tri));
            ASSERT_GT(constraints.size(), 20u);

            // With n vertices, four of them on the hull, any triangulation has 2n - 6 triangles,
            // for example 2 for the bare corners. The counts must therefore agree even where the
            // diagonals differ.
            EXPECT_EQ(int(cdt.number_of_faces()), tri.getNumTriangles());
            EXPECT_EQ(int(cdt.number_of_vertices()), tri.getNumVertices());
            double cgalArea = 0.0;
            for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
            {
                const double a = CGAL::to_double(cdt.triangle(f).area());
                EXPECT_GT(a, 0.0);
                cgalArea += a;
            }
            // Exact equality is sound for these doubles: each area is a multiple of one half, and
            // the sums are far too small to be rounded.
            EXPECT_EQ(cgalArea, double(m) * double(m));

            std::set<std::pair<Point, Point>> cgalEdges, cgalConstrained;
            for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e)
            {
                // A CGAL edge is a face and the index of the vertex opposite, so its ends are the
                // other two vertices of that face.
                const Point a = toPoint(e->first->vertex(cdt.cw(e->second))->point());
                const Point b = toPoint(e->first->vertex(cdt.ccw(e->second))->point());
                cgalEdges.insert(segment(a, b));
                if (cdt.is_constrained(*e))
                {
                    cgalConstrained.insert(segment(a, b));
                }
            }
            const auto ours = allEdges(tri);
            const auto oursConstrained = constrainedEdges(tri);
            for (const auto& c : constraints)
            {
                EXPECT_TRUE(isConstrainedChain(tri, c.first, c.second, oursConstrained));
                // CGAL cuts a constraint at every vertex on it, so finding the whole segment as
                // one edge also shows that no vertex lies inside it.
                EXPECT_TRUE(cgalConstrained.count(segment(c.first, c.second)) > 0);
            }
            EXPECT_EQ(oursConstrained, cgalConstrained);

            // An edge only one side has must be the diagonal of a co-circular quadrilateral.
            int differing = 0;
            for (typename Sparse15::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
            {
                for (int i = 0; i < 3; i++)
                {
                    const Sparse15::Edge e(t, i);
                    const Point s = pointOf<Sparse15>(e.start()), f = pointOf<Sparse15>(e.end());
                    // An interior edge turns up once from each of its two triangles, in opposite
                    // directions. Taking one direction keeps it from being counted twice.
                    if (s > f || cgalEdges.count(segment(s, f)))
                    {
                        continue;
                    }
                    differing++;
                    // Stops before link() is followed from a border edge, which has no triangle on
                    // its other side.
                    ASSERT_FALSE(e.isNaked());
                    EXPECT_TRUE(coCircular(pointOf<Sparse15>(e.apex()), s, f, pointOf<Sparse15>(e.link().apex())));
                }
            }
            EXPECT_EQ(ours.size(), cgalEdges.size());
            if (!lattice)
            {
                // This holds for the seeds used. Nothing in the generator rules out four
                // co-circular points, so another seed could break it.
                EXPECT_EQ(differing, 0);
            }
        }
    }
#endif
}
