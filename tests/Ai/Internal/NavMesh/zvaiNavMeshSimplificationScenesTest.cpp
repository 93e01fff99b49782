// Simplified generations of a floor, a ramp and a deck: every face stays on the surface it
// replaces, so a ray down at a floor point meets the floor and not a face lifted towards the ramp.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace zvaiGenerationScenes;

    /// The input heights under (x, y); the one nearest z, or a huge value when none.
    double inputHeightNear(const zvGeometry& g, double x, double y, double z)
    {
        double best = 1e30;
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            const zvVector4f& a = g.m_vertices[t.m_a];
            const zvVector4f& b = g.m_vertices[t.m_b];
            const zvVector4f& c = g.m_vertices[t.m_c];
            const double ax = a.getComponent<0>(), ay = a.getComponent<1>();
            const double bx = b.getComponent<0>() - ax, by = b.getComponent<1>() - ay;
            const double cx = c.getComponent<0>() - ax, cy = c.getComponent<1>() - ay;
            const double det = bx * cy - by * cx;
            if (std::fabs(det) < 1e-12)
            {
                continue;
            }
            const double px = x - ax, py = y - ay;
            const double u = (px * cy - py * cx) / det, w = (bx * py - by * px) / det;
            const double eps = 1e-4;
            if (u < -eps || w < -eps || u + w > 1 + eps)
            {
                continue;
            }
            const double h = a.getComponent<2>() + u * (b.getComponent<2>() - a.getComponent<2>()) +
                             w * (c.getComponent<2>() - a.getComponent<2>());
            if (std::fabs(h - z) < std::fabs(best - z))
            {
                best = h;
            }
        }
        return best;
    }

    /// The height of the highest face over (x, y), or a huge negative value when none.
    double meshHeightAt(const zvaiNavMesh& mesh, double x, double y)
    {
        double best = -1e30;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            const zvVector4f& a = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a);
            for (int e = face.m_startEdgeIndex + 1; e + 1 < face.endEdgeIndex(); ++e)
            {
                const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& c = mesh.getVertex(mesh.getEdge(e).m_b);
                zvGeometry g;
                g.m_vertices.pushBack(a);
                g.m_vertices.pushBack(b);
                g.m_vertices.pushBack(c);
                zvGeometry::Triangle t;
                t.set(0, 1, 2);
                g.m_triangles.pushBack(t);
                const double h = inputHeightNear(g, x, y, 1e6);
                if (h < 1e29 && h > best)
                {
                    best = h;
                }
            }
        }
        return best;
    }
} // namespace

TEST(zvaiNavMeshSimplificationScenesTest, FacesOfAFloorRampAndDeckStayOnTheirSurfaces)
{
    zvaiNavMeshGenerationSettings s;
    s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
    s.m_regionPruningSettings.m_minRegionArea = 0.5f;
    s.m_edgeMatchingParams.m_maxStepHeight = 0.5f;
    ASSERT_TRUE(s.m_enableSimplification);

    // A 20 m floor, a 14 degree ramp (1 in 4) up to a 1 m deck standing on the floor.
    const float rise = 1.0f, run = 4.0f;
    zvGeometry* g = new zvGeometry;
    addFloor(*g, -10, -10, 10, 10, 0);
    addQuad(*g, v(0, 0, 0), v(run, 0, rise), v(run, 4, rise), v(0, 4, 0));
    addBox(*g, run, -2, 0, run + 4, 6, rise);

    zvaiNavMesh* mesh = new zvaiNavMesh;
    ASSERT_EQ(GENERATION_SUCCESS, zvaiNavMeshGenerationUtils::generateNavMeshOnly(s, *g, *mesh, ZV_NULL));
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, false));
    const double tolerance = 0.02;
    for (int f = 0; f < mesh->getNumFaces(); ++f)
    {
        const zvaiNavMesh::Face& face = mesh->getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvVector4f& p = mesh->getVertex(mesh->getEdge(e).m_a);
            const double x = p.getComponent<0>(), y = p.getComponent<1>(), z = p.getComponent<2>();
            EXPECT_NEAR(z, inputHeightNear(*g, x, y, z), tolerance) << "face " << f << " vertex at " << x << " " << y;
        }
        // A face spanning a crease would leave its surface between its corners.
        zvVector4f c;
        zvaiNavMeshUtils::calcFaceCentroid(*mesh, f, c);
        const double cz = c.getComponent<2>();
        EXPECT_NEAR(cz, inputHeightNear(*g, c.getComponent<0>(), c.getComponent<1>(), cz), tolerance)
            << "face " << f << " centroid at " << c.getComponent<0>() << " " << c.getComponent<1>();
    }
    // Floor points beside the ramp and the deck: the mesh there is the floor.
    for (const zvVector4f& p : {v(-3, 2, 0), v(1, 6, 0), v(1, -1, 0), v(run + 5, 2, 0), v(2, 8, 0)})
    {
        EXPECT_NEAR(0.0, meshHeightAt(*mesh, p.getComponent<0>(), p.getComponent<1>()), 1e-3)
            << "at " << p.getComponent<0>() << " " << p.getComponent<1>();
    }
    mesh->removeReference();
    g->removeReference();
}
