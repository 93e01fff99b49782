// The retriangulation of seeded overlapping groups beside CGAL's constrained
// Delaunay triangulation with exact intersections of the same quantised sides
// in the same integer domain: the area inside the group and the constrained
// length agree, the kit's crossings being rounded onto the grid.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Support/Ai/zvaiOverlapGroups.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#if defined(ZV_TEST_HAVE_CGAL)
#define CGAL_NO_CDT_2_WARNING
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#endif

#if defined(ZV_TEST_HAVE_CGAL)
namespace
{
    typedef zvaiOverlappingTriangles OT;
    typedef CGAL::Exact_predicates_exact_constructions_kernel K;
    // With this tag constraints may cross, and a crossing becomes a vertex at its exact position.
    // The kernel holds that position without rounding, which an integer grid cannot.
    typedef CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_intersections_tag> Cdt;

    struct P2
    {
        double x, y;
    };

    double cross(P2 o, P2 a, P2 b)
    {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    }

    /// The group's quantised triangles, counter-clockwise, those of no area left out.
    std::vector<std::array<P2, 3>> quantisedTriangles(const zvaiTest::OverlapGroup& g, const OT::Triangulator& tri)
    {
        std::vector<std::array<P2, 3>> out;
        for (int t = 0; t < g.m_input.m_triangles.getSize(); t++)
        {
            const zvGeometry::Triangle& r = g.m_input.m_triangles[t];
            std::array<P2, 3> q;
            const int idx[3] = {r.m_a, r.m_b, r.m_c};
            for (int k = 0; k < 3; k++)
            {
                const std::pair<int, int> p = zvaiTest::quantizeInDomain(tri, g.m_input.m_vertices[idx[k]]);
                q[size_t(k)] = {double(p.first), double(p.second)};
            }
            // Grid coordinates up to 2^23 give products up to about 2^46, which a double holds
            // exactly, so comparing with 0 is reliable here.
            const double a = cross(q[0], q[1], q[2]);
            if (a != 0.0)
            {
                if (a < 0.0)
                {
                    // isInsideGroup() looks for positive signs, so a clockwise triangle is turned
                    // by swapping two corners: (0,0), (0,3), (4,0) gives -12, and (0,3), (0,0),
                    // (4,0) gives +12.
                    std::swap(q[0], q[1]);
                }
                out.push_back(q);
            }
        }
        return out;
    }

    // Needs counter-clockwise triangles. A point on a side gives 0 there and does not count as
    // inside that triangle.
    bool isInsideGroup(const std::vector<std::array<P2, 3>>& triangles, P2 p)
    {
        for (const auto& t : triangles)
        {
            if (cross(t[0], t[1], p) > 0.0 && cross(t[1], t[2], p) > 0.0 && cross(t[2], t[0], p) > 0.0)
            {
                return true;
            }
        }
        return false;
    }

    /// Area inside the group and constrained length of a triangulation, from its triangles and
    /// constrained edges (each edge given once).
    struct Measures
    {
        double m_insideArea = 0.0;
        double m_constrainedLength = 0.0;
        int m_numVertices = 0;

        void addTriangle(const std::vector<std::array<P2, 3>>& group, P2 a, P2 b, P2 c)
        {
            // The centroid decides for the whole triangle: the group's sides are constrained in
            // both triangulations, so triangles do not straddle them apart from the kit's
            // rounding. The corners must run counter-clockwise, or the area would be subtracted.
            const P2 centroid = {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
            if (isInsideGroup(group, centroid))
            {
                m_insideArea += 0.5 * cross(a, b, c);
            }
        }
        void addConstraint(P2 a, P2 b) { m_constrainedLength += std::hypot(b.x - a.x, b.y - a.y); }
    };

    Measures measureKit(const OT::Triangulator& tri, const std::vector<std::array<P2, 3>>& group)
    {
        Measures m;
        m.m_numVertices = tri.getNumVertices();
        for (OT::Triangulator::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            P2 v[3];
            for (int k = 0; k < 3; k++)
            {
                // Grid coordinates are kept as they are, the same units as group, so the kit's and
                // CGAL's measures compare without scaling.
                v[k] = {double(t->vertices[k]->m_x), double(t->vertices[k]->m_y)};
            }
            m.addTriangle(group, v[0], v[1], v[2]);
            for (int k = 0; k < 3; k++)
            {
                const OT::Triangulator::Edge e(t, k);
                // Each constrained edge once: from its twinless side, or from the half-edge whose start sorts first.
                const bool first = e.isNaked() || OT::Triangulator::Vertex::compareOrder(*e.start(), *e.end()) < 0;
                if (first && tri.isConstrained(e))
                {
                    m.addConstraint({double(e.start()->m_x), double(e.start()->m_y)},
                                    {double(e.end()->m_x), double(e.end()->m_y)});
                }
            }
        }
        return m;
    }

    Measures measureCgal(const std::vector<std::array<P2, 3>>& group)
    {
        const double mc = double(OT::Triangulator::MAX_COORD);
        Cdt cdt;
        // The kit's triangulation also contains the corners of its domain, which runs from 0 to
        // MAX_COORD. Inserting them here makes the vertex counts comparable.
        for (const P2& c : {P2{0, 0}, P2{mc, 0}, P2{mc, mc}, P2{0, mc}})
        {
            cdt.insert(K::Point_2(c.x, c.y));
        }
        for (const auto& t : group)
        {
            for (int k = 0; k < 3; k++)
            {
                const P2 a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
                // CGAL splits constraints where they cross and reuses a vertex that is already at
                // a point, so corners shared by several triangles count once.
                cdt.insert_constraint(K::Point_2(a.x, a.y), K::Point_2(b.x, b.y));
            }
        }
        Measures m;
        m.m_numVertices = int(cdt.number_of_vertices());
        // Exact coordinates become doubles after the triangulation is complete, so this rounding
        // touches the measures and not the mesh.
        auto toP2 = [](const K::Point_2& p) { return P2{CGAL::to_double(p.x()), CGAL::to_double(p.y())}; };
        // The finite faces leave out those joined to CGAL's infinite vertex. Their vertices 0, 1,
        // 2 run counter-clockwise, as addTriangle() needs.
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        {
            m.addTriangle(group, toP2(f->vertex(0)->point()), toP2(f->vertex(1)->point()), toP2(f->vertex(2)->point()));
        }
        for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e)
        {
            if (cdt.is_constrained(*e))
            {
                // A CGAL edge is a face and the index of the vertex opposite the edge, so its ends
                // are the other two: for index 0, ccw gives 1 and cw gives 2. The iterator yields
                // an edge once, so no choice between half-edges is needed as in measureKit().
                const auto s = e->first->vertex(Cdt::cw(e->second));
                const auto t = e->first->vertex(Cdt::ccw(e->second));
                m.addConstraint(toP2(s->point()), toP2(t->point()));
            }
        }
        return m;
    }
} // namespace

TEST(zvaiOverlappingTrianglesCgal, AreaInsideAndConstrainedLengthMatchCgalsExactTriangulation)
{
    const zvVector4f plane(0.0f, 0.0f, 1.0f, 0.0f);
    for (int numTriangles : {2, 5, 20, 100, 400})
    {
        for (unsigned seed = 1; seed <= 3; seed++)
        {
            SCOPED_TRACE(::testing::Message() << numTriangles << " triangles, seed " << seed);
            const zvaiTest::OverlapGroup g(numTriangles, seed);
            OT::Triangulator tri;
            OT::VertexMap map;
            ASSERT_TRUE(OT::triangulateGroup(g.m_input, g.m_group, plane, tri, map).isSuccess());
            // Quantising uses tri's domain, so it follows triangulateGroup(). The same list then
            // feeds CGAL and the inside test of both measures, which keeps differences in input
            // rounding out of the comparison.
            const std::vector<std::array<P2, 3>> group = quantisedTriangles(g, tri);
            const Measures kit = measureKit(tri, group);
            const Measures cgal = measureCgal(group);
            // The tolerances below are fractions of CGAL's values. An area of zero would shrink
            // the first to zero and leave nothing to compare.
            ASSERT_GT(cgal.m_insideArea, 0.0);
            EXPECT_NEAR(cgal.m_insideArea, kit.m_insideArea, 1e-6 * cgal.m_insideArea);
            EXPECT_NEAR(cgal.m_constrainedLength, kit.m_constrainedLength, 1e-5 * cgal.m_constrainedLength);
            // Crossings that no integer point is near go through a nearby vertex instead of a new one.
            EXPECT_LE(kit.m_numVertices, cgal.m_numVertices);
            // The division is in integers: below 100 vertices the allowance is 0, and with the
            // check above the counts must be equal. At 250 the kit may have as few as 248.
            EXPECT_GE(kit.m_numVertices, cgal.m_numVertices - cgal.m_numVertices / 100);
        }
    }
}
#else
// Keeps the test's name when CGAL is not available, so that a run lists it as skipped and does not
// silently lack it.
TEST(zvaiOverlappingTrianglesCgal, AreaInsideAndConstrainedLengthMatchCgalsExactTriangulation)
{
    GTEST_SKIP() << "CGAL (libcgal-dev) not found";
}
#endif
