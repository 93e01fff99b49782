// The triangulation of cut faces beside CGAL's constrained Delaunay
// triangulation marked by the even-odd rule (an edge given an even number of
// times separating nothing): on seeded polygons with holes, one hole touching
// the outer loop at a vertex and a seam given twice, the kit's triangles must
// cover the same area, name only input vertices and wind counter-clockwise.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#if defined(ZV_TEST_HAVE_CGAL)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#endif

namespace
{
    struct Polygon
    {
        std::vector<std::pair<double, double>> m_points;
        /// Directed edges as point indices.
        std::vector<std::pair<int, int>> m_edges;

        int add(double x, double y)
        {
            m_points.push_back({x, y});
            return int(m_points.size()) - 1;
        }
        void loop(const std::vector<int>& v)
        {
            for (size_t i = 0; i < v.size(); i++)
            {
                m_edges.push_back({v[i], v[(i + 1) % v.size()]});
            }
        }
    };

    /// A star-shaped outer loop of n vertices, numHoles small star holes on an inner ring, one
    /// triangular hole touching outer vertex n / 2, and a seam from vertex 0 inwards given both ways.
    Polygon makePolygon(std::mt19937& rng, int n, int numHoles)
    {
        const double pi = 3.14159265358979323846;
        const double R = 900.0;
        std::uniform_real_distribution<double> radius(0.8, 1.0);
        Polygon p;
        std::vector<int> outer;
        std::vector<double> r(n);
        for (int i = 0; i < n; i++)
        {
            r[i] = R * radius(rng);
            const double a = 2.0 * pi * i / n;
            outer.push_back(p.add(r[i] * std::cos(a), r[i] * std::sin(a)));
        }
        p.loop(outer);

        const int k = n / 2;
        const double ak = 2.0 * pi * k / n;
        const double d = 0.25 * pi / n;
        const int q1 = p.add(0.6 * r[k] * std::cos(ak + d), 0.6 * r[k] * std::sin(ak + d));
        const int q2 = p.add(0.6 * r[k] * std::cos(ak - d), 0.6 * r[k] * std::sin(ak - d));
        // Clockwise like a hole: the outer vertex, then inwards.
        p.loop({outer[k], q2, q1});

        for (int h = 0; h < numHoles; h++)
        {
            const double c = 2.0 * pi * (h + 0.5) / 5.0 + pi / 5.0;
            const double cx = 0.35 * R * std::cos(c), cy = 0.35 * R * std::sin(c);
            const int m = 3 + int(rng() % 6);
            std::vector<int> hole;
            for (int i = 0; i < m; i++)
            {
                const double a = -2.0 * pi * i / m;
                const double hr = 0.1 * R * radius(rng);
                hole.push_back(p.add(cx + hr * std::cos(a), cy + hr * std::sin(a)));
            }
            p.loop(hole);
        }

        const int inner = p.add(0.2 * R, 0.0);
        p.m_edges.push_back({outer[0], inner});
        p.m_edges.push_back({inner, outer[0]});
        return p;
    }

#if defined(ZV_TEST_HAVE_CGAL)
    typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
    typedef CGAL::Triangulation_vertex_base_with_info_2<int, K> Vb;
    typedef CGAL::Constrained_triangulation_face_base_2<K> Fb;
    typedef CGAL::Triangulation_data_structure_2<Vb, Fb> Tds;
    typedef CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag> Cdt;

    /// The area of the faces one odd-count crossing from the outside, as the kit keeps them.
    double referenceArea(const Polygon& p, const std::vector<std::pair<double, double>>& points)
    {
        Cdt cdt;
        std::vector<Cdt::Vertex_handle> v;
        for (size_t i = 0; i < points.size(); i++)
        {
            v.push_back(cdt.insert(K::Point_2(points[i].first, points[i].second)));
            v.back()->info() = int(i);
        }
        std::map<std::pair<int, int>, int> count;
        for (const auto& e : p.m_edges)
        {
            count[{std::min(e.first, e.second), std::max(e.first, e.second)}]++;
            cdt.insert_constraint(v[e.first], v[e.second]);
        }
        std::map<Cdt::Face_handle, int> level;
        std::vector<Cdt::Face_handle> current = {cdt.infinite_face()}, next;
        for (int l = 0; !current.empty(); l++)
        {
            while (!current.empty())
            {
                const Cdt::Face_handle f = current.back();
                current.pop_back();
                if (level.count(f))
                {
                    continue;
                }
                level[f] = l;
                for (int i = 0; i < 3; i++)
                {
                    const Cdt::Face_handle g = f->neighbor(i);
                    if (level.count(g))
                    {
                        continue;
                    }
                    const int a = f->vertex(cdt.cw(i))->info(), b = f->vertex(cdt.ccw(i))->info();
                    const bool odd = f->is_constrained(i) && count[{std::min(a, b), std::max(a, b)}] % 2 == 1;
                    (odd ? next : current).push_back(g);
                }
            }
            current.swap(next);
        }
        double area = 0.0;
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        {
            if (level[f] == 1)
            {
                area += cdt.triangle(f).area();
            }
        }
        return area;
    }
#endif
} // namespace

TEST(zvaiNavMeshGenerationTriangulationCgal, SameAreaAsTheEvenOddReference)
{
#if !defined(ZV_TEST_HAVE_CGAL)
    GTEST_SKIP() << "libcgal-dev is not installed";
#else
    zvTest::MessageCapture quiet;
    for (unsigned seed = 1; seed <= 24; seed++)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const int n = 8 + int(rng() % 60);
        const Polygon p = makePolygon(rng, n, int(seed % 5));

        zvaiEdgeGeometry g;
        zvaiEdgeGeometry::Face face;
        face.set(0, 1, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY);
        g.m_faces.pushBack(face);
        std::vector<std::pair<double, double>> asFloats;
        for (const auto& q : p.m_points)
        {
            const zvVector4f w(zvReal(q.first), zvReal(q.second), 5.0f, 0.0f);
            g.m_vertices.pushBack(w);
            asFloats.push_back({w.getComponent<0>(), w.getComponent<1>()});
        }
        for (const auto& e : p.m_edges)
        {
            zvaiEdgeGeometry::Edge edge;
            edge.set(zvUint32(e.first), zvUint32(e.second), 1, 0);
            g.m_edges.pushBack(edge);
        }

        zvaiNavMeshGenerationSettings settings;
        settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        zvArray<zvInt32> tris, perFace, connectivity;
        ASSERT_TRUE(zvaiNavMeshGenerationUtils::triangulate(settings, g, tris, perFace, connectivity, ZV_NULL, false)
                        .isSuccess());
        double area = 0.0;
        for (int t = 0; t < tris.getSize(); t += 3)
        {
            for (int k = 0; k < 3; k++)
            {
                ASSERT_TRUE(tris[t + k] >= 0 && tris[t + k] < g.getNumVertices());
            }
            const auto& a = asFloats[tris[t]];
            const auto& b = asFloats[tris[t + 1]];
            const auto& c = asFloats[tris[t + 2]];
            const double cross =
                (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
            EXPECT_GT(cross, 0.0) << "triangle " << t / 3;
            area += 0.5 * cross;
        }
        const double reference = referenceArea(p, asFloats);
        EXPECT_NEAR(reference, area, 1e-6 * reference);
        EXPECT_GT(reference, 0.0);
    }
#endif
}
