#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshFaceBuilder.h"
#include "zvaiNavMeshTestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

// Seeded strips of faces as generation leaves them before edge connection: a
// welded row of cells along x and, above it, a row of separately built cells
// cut at other places (T-junctions along the shared line), lifted by small or
// large steps and moved apart or over the first row by gaps on both sides of
// the tolerances. The faces come from a small builder here, standing in for
// the mesh creation of generation.

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    /// Cut positions from 0 to length on a grid of 1/8, at least one cell.
    std::vector<float> cuts(zvPseudoRandomGenerator& rng, int cells)
    {
        std::vector<float> x = {0.0f};
        for (int i = 0; i < cells; ++i)
        {
            x.push_back(x.back() + 0.125f * float(1 + int(rng.getRand32() % 8)));
        }
        return x;
    }

    int addVertex(zvaiNavMesh& mesh, double x, double y, double z)
    {
        mesh.m_vertices.pushBack(zvVector4f(float(x), float(y), float(z)));
        return mesh.getNumVertices() - 1;
    }

    void buildStrip(zvPseudoRandomGenerator& rng, zvaiNavMesh& mesh)
    {
        const std::vector<float> bottom = cuts(rng, 3 + int(rng.getRand32() % 4));
        const float length = bottom.back();
        // The bottom row shares its vertices, as a welded triangulation does.
        std::vector<int> low, high;
        for (const float x : bottom)
        {
            low.push_back(addVertex(mesh, x, 0, 0));
            high.push_back(addVertex(mesh, x, 1, 0));
        }
        for (size_t i = 0; i + 1 < bottom.size(); ++i)
        {
            zvaiTest::addFaceOn(mesh, {low[i], low[i + 1], high[i + 1], high[i]});
        }
        // Apart within and beyond the separation of 0.1, over by less and more than the overhang of 0.01.
        const float gaps[] = {0.0f, 0.0f, 0.05f, 0.15f, -0.005f, -0.03f};
        const float lifts[] = {0.0f, 0.0f, 0.3f, 0.7f};
        const float y0 = 1.0f + gaps[rng.getRand32() % 6];
        std::vector<float> top = cuts(rng, 2 + int(rng.getRand32() % 5));
        const float shift = 0.125f * float(int(rng.getRand32() % 9) - 4);
        for (size_t j = 0; j + 1 < top.size(); ++j)
        {
            const double x0 = top[j] + shift, x1 = top[j + 1] + shift;
            if (x1 <= 0.0 || x0 >= length + 1.0)
            {
                continue;
            }
            const double z = lifts[rng.getRand32() % 4];
            zvaiTest::addFaceOn(mesh, {addVertex(mesh, x0, y0, z), addVertex(mesh, x1, y0, z),
                                       addVertex(mesh, x1, y0 + 1, z), addVertex(mesh, x0, y0 + 1, z)});
        }
        zvVector4f zero;
        zero.setZero();
        zvaiNavMeshUtils::recalcMeshAabb(mesh, zero, mesh.m_aabb);
    }

    typedef std::tuple<int, int, long, long, long, long> Link;

    long q(double v)
    {
        return std::lround(v * 1024.0);
    }

    /// Face, opposite face, and the end points of the shared part on the face's own edge.
    Link makeLink(int f, int g, double ax, double ay, double bx, double by)
    {
        return Link(f, g, q(ax), q(ay), q(bx), q(by));
    }

    /// Every pair of boundary edges of different faces within the tolerances, in double precision:
    /// antiparallel, apart by at most the separation (or over by at most the overhang), within the
    /// step, overlapping by at least the minimum.
    std::set<Link> expectedLinks(const zvaiNavMesh& mesh, const zvaiNavMeshEdgeMatchingParameters& p)
    {
        struct E
        {
            int face;
            double a[3], b[3];
        };
        std::vector<E> edges;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvVector4f& a = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_b);
                edges.push_back({f,
                                 {a.getComponent<0>(), a.getComponent<1>(), a.getComponent<2>()},
                                 {b.getComponent<0>(), b.getComponent<1>(), b.getComponent<2>()}});
            }
        }
        std::set<Link> out;
        for (const E& e1 : edges)
        {
            for (const E& e2 : edges)
            {
                if (e1.face == e2.face)
                {
                    continue;
                }
                const double d1[2] = {e1.b[0] - e1.a[0], e1.b[1] - e1.a[1]};
                const double d2[2] = {e2.b[0] - e2.a[0], e2.b[1] - e2.a[1]};
                const double l1 = std::hypot(d1[0], d1[1]), l2 = std::hypot(d2[0], d2[1]);
                const double u[2] = {d1[0] / l1, d1[1] / l1};
                if ((u[0] * d2[0] + u[1] * d2[1]) / l2 > -0.999)
                {
                    continue;
                }
                // Outward from face 1, for faces wound anticlockwise seen from +z.
                const double n[2] = {u[1], -u[0]};
                const double apart = (e2.a[0] - e1.a[0]) * n[0] + (e2.a[1] - e1.a[1]) * n[1];
                if (apart > p.m_maxSeparation || apart < -p.m_maxOverhang ||
                    std::fabs(e2.a[2] - e1.a[2]) > p.m_maxStepHeight)
                {
                    continue;
                }
                const double s0 = (e2.b[0] - e1.a[0]) * u[0] + (e2.b[1] - e1.a[1]) * u[1];
                const double s1 = (e2.a[0] - e1.a[0]) * u[0] + (e2.a[1] - e1.a[1]) * u[1];
                const double lo = std::max(0.0, s0), hi = std::min(l1, s1);
                if (hi - lo < p.m_minEdgeOverlap)
                {
                    continue;
                }
                out.insert(makeLink(e1.face, e2.face, e1.a[0] + lo * u[0], e1.a[1] + lo * u[1], e1.a[0] + hi * u[0],
                                    e1.a[1] + hi * u[1]));
            }
        }
        return out;
    }

    std::set<Link> actualLinks(const zvaiNavMesh& mesh)
    {
        std::set<Link> out;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                if (!edge.hasOpposite())
                {
                    continue;
                }
                const zvVector4f& a = mesh.getVertex(edge.m_a);
                const zvVector4f& b = mesh.getVertex(edge.m_b);
                out.insert(makeLink(f, edge.getOppositeFaceIndex(), a.getComponent<0>(), a.getComponent<1>(),
                                    b.getComponent<0>(), b.getComponent<1>()));
                const zvaiNavMesh::Edge& back = mesh.getEdge(edge.getOppositeEdgeIndex());
                EXPECT_EQ(zvUint32(e), back.m_oppositeEdge);
                EXPECT_EQ(zvUint32(f), back.m_oppositeFace);
                EXPECT_TRUE(edge.m_a != back.m_a || edge.m_b != back.m_b);
            }
        }
        return out;
    }

    std::vector<float> faceAreas(const zvaiNavMesh& mesh)
    {
        std::vector<float> out;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f n;
            out.push_back(zvaiNavMeshUtils::calcFaceNormal(mesh, f, n).getReal());
        }
        return out;
    }
} // namespace

TEST(zvaiNavMeshEdgeConnectionPropertyTest, SeededStripsAreLinkedOverExactlyTheirSharedParts)
{
    zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings();
    settings->m_edgeConnectionIterations = 2;
    int totalLinks = 0;
    for (zvUint32 seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE(seed);
        zvPseudoRandomGenerator rng(seed);
        zvaiNavMesh mesh;
        buildStrip(rng, mesh);
        const std::set<Link> expected = expectedLinks(mesh, settings->m_edgeMatchingParams);
        const std::vector<float> areas = faceAreas(mesh);
        for (int pass = 0; pass <= settings->m_edgeConnectionIterations; ++pass)
        {
            ASSERT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, mesh, ZV_NULL, pass, ZV_NULL, ZV_NULL));
        }
        const std::set<Link> actual = actualLinks(mesh);
        EXPECT_EQ(expected, actual);
        const std::vector<float> after = faceAreas(mesh);
        ASSERT_EQ(areas.size(), after.size());
        for (size_t f = 0; f < areas.size(); ++f)
        {
            EXPECT_NEAR(areas[f], after[f], 1e-5f) << "face " << f;
        }
        {
            zvTest::MessageCapture capture;
            EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        std::set<std::pair<int, int>> seams;
        for (const Link& l : actual)
        {
            seams.insert({std::min(std::get<0>(l), std::get<1>(l)), std::max(std::get<0>(l), std::get<1>(l))});
        }
        for (const std::pair<int, int>& s : seams)
        {
            EXPECT_TRUE(zvaiTest::pathBetweenFaces(mesh, s.first, s.second))
                << "faces " << s.first << " and " << s.second;
        }
        totalLinks += int(actual.size());
    }
    EXPECT_GT(totalLinks, 200) << "the strips join enough";
    settings->removeReference();
}
