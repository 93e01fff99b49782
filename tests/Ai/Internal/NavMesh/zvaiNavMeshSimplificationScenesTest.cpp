// Simplified generations of a floor, a ramp and a deck: every face stays on the surface it
// replaces, so a ray down at a floor point meets the floor and not a face lifted towards the ramp.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace
{
    using namespace zvaiGenerationScenes;

    /// The height of triangle abc over (x, y), or a huge value when it does not cover that point.
    double triangleHeightAt(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, double x, double y)
    {
        // Puts a at the origin and solves for the weights u of b and w of c that reach (x, y). For
        // the ramp triangle (0, 0, 0), (4, 0, 1), (4, 4, 1) and the point (2, 1), det is 16 and u
        // = w = 0.25, so the height is 0.25 + 0.25 = 0.5.
        const double ax = a.getComponent<0>(), ay = a.getComponent<1>();
        const double bx = b.getComponent<0>() - ax, by = b.getComponent<1>() - ay;
        const double cx = c.getComponent<0>() - ax, cy = c.getComponent<1>() - ay;
        const double det = bx * cy - by * cx;
        // A triangle that is upright or has no area covers nothing seen from above. Leaving here
        // also keeps the divisions below away from a zero det.
        if (std::fabs(det) < 1e-12)
        {
            return 1e30;
        }
        const double px = x - ax, py = y - ay;
        const double u = (px * cy - py * cx) / det, w = (bx * py - by * px) / det;
        // The slack lets a point on an edge shared by two triangles be found despite rounding. It
        // is a fraction of the triangle's sides, so along a 20 m side it amounts to 2 mm.
        const double eps = 1e-4;
        if (u < -eps || w < -eps || u + w > 1 + eps)
        {
            return 1e30;
        }
        return a.getComponent<2>() + u * (b.getComponent<2>() - a.getComponent<2>()) +
               w * (c.getComponent<2>() - a.getComponent<2>());
    }

    /// The input heights under (x, y); the one nearest z, or a huge value when none.
    double inputHeightNear(const zvGeometry& g, double x, double y, double z)
    {
        // The start value is so far off that the first covering triangle replaces it. Where
        // surfaces are stacked, z picks between them: with a floor at 0 and a deck at 1, a z of
        // 0.98 gives the deck.
        double best = 1e30;
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            const double h = triangleHeightAt(g.m_vertices[t.m_a], g.m_vertices[t.m_b], g.m_vertices[t.m_c], x, y);
            // Testing against 1e29 tells a real height from the 1e30 that means not covered,
            // without comparing for an exact value.
            if (h < 1e29 && std::fabs(h - z) < std::fabs(best - z))
            {
                best = h;
            }
        }
        return best;
    }

    /// The height of face f over (x, y), or a huge value when the face does not cover it.
    double faceHeightAt(const zvaiNavMesh& mesh, int f, double x, double y)
    {
        const zvaiNavMesh::Face& face = mesh.getFace(f);
        // The face is cut into a fan of triangles around its first vertex, which covers it exactly
        // as long as it is convex. The first and last edges touch that vertex and span no
        // triangle, so a face of four edges gives two triangles.
        const zvVector4f& a = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a);
        for (int e = face.m_startEdgeIndex + 1; e + 1 < face.endEdgeIndex(); ++e)
        {
            const double h =
                triangleHeightAt(a, mesh.getVertex(mesh.getEdge(e).m_a), mesh.getVertex(mesh.getEdge(e).m_b), x, y);
            if (h < 1e29)
            {
                return h;
            }
        }
        return 1e30;
    }

    /// The height of the highest face over (x, y), or a huge negative value when none.
    double meshHeightAt(const zvaiNavMesh& mesh, double x, double y)
    {
        // Taking the highest face is what a ray from above would meet, so a face lifted over the
        // floor shows up even when the floor face is still there beneath it.
        double best = -1e30;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const double h = faceHeightAt(mesh, f, x, y);
            if (h < 1e29 && h > best)
            {
                best = h;
            }
        }
        return best;
    }

    /// The face over (x, y) whose height there is nearest z, or -1.
    int faceNear(const zvaiNavMesh& mesh, double x, double y, double z)
    {
        int best = -1;
        double bestDistance = 1e30;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const double h = faceHeightAt(mesh, f, x, y);
            // The comparison is strict, so of two faces at the same distance the one with the
            // lower index wins, and the result does not change between calls.
            if (h < 1e29 && std::fabs(h - z) < bestDistance)
            {
                bestDistance = std::fabs(h - z);
                best = f;
            }
        }
        return best;
    }

    /// A component number per face, faces joined across their connected edges.
    std::vector<int> components(const zvaiNavMesh& mesh)
    {
        // A label of -1 marks a face that no fill has reached yet.
        std::vector<int> label(size_t(mesh.getNumFaces()), -1);
        int next = 0;
        for (int seed = 0; seed < mesh.getNumFaces(); ++seed)
        {
            if (label[size_t(seed)] >= 0)
            {
                continue;
            }
            std::vector<int> stack = {seed};
            // Faces are labelled when they are pushed, not when they are popped, so a face
            // reachable over several edges goes on the stack once.
            label[size_t(seed)] = next;
            while (!stack.empty())
            {
                const zvaiNavMesh::Face& face = mesh.getFace(stack.back());
                stack.pop_back();
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                    // An edge without an opposite and a blocked edge both act as walls, so two
                    // faces that merely touch along a blocked edge can end in different
                    // components.
                    const int o = edge.hasOpposite() && !edge.isBlocked() ? int(edge.getOppositeFaceIndex()) : -1;
                    if (o >= 0 && label[size_t(o)] < 0)
                    {
                        label[size_t(o)] = next;
                        stack.push_back(o);
                    }
                }
            }
            ++next;
        }
        return label;
    }

    /// The distance seen from above from (x, y) to the nearest edge without an opposite.
    double distanceToBoundary(const zvaiNavMesh& mesh, double x, double y)
    {
        // Height plays no part here. On stacked storeys an open edge on one storey also counts for
        // points above or below it.
        double best = 1e30;
        for (int e = 0; e < mesh.getNumEdges(); ++e)
        {
            const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
            if (edge.hasOpposite())
            {
                continue;
            }
            const zvVector4f& a = mesh.getVertex(edge.m_a);
            const zvVector4f& b = mesh.getVertex(edge.m_b);
            const double ax = a.getComponent<0>(), ay = a.getComponent<1>();
            const double dx = b.getComponent<0>() - ax, dy = b.getComponent<1>() - ay;
            const double length2 = dx * dx + dy * dy;
            // Clamping keeps the nearest point on the edge itself and not on its extension. An
            // edge without length is treated as its first vertex, which avoids dividing by zero.
            const double t = length2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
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
    // The test relies on simplification being on by default and does not switch it on, so a
    // changed default stops it here instead of letting it pass on an unsimplified mesh.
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
            // The vertex's own height selects the input surface to compare with. A vertex hanging
            // between floor and deck is measured against the closer one and still fails when it is
            // more than 2 cm away.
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
        // A point with no face over it gives -1e30, so a gap in the floor fails here just like a
        // lifted face.
        EXPECT_NEAR(0.0, meshHeightAt(*mesh, p.getComponent<0>(), p.getComponent<1>()), 1e-3)
            << "at " << p.getComponent<0>() << " " << p.getComponent<1>();
    }
    mesh->removeReference();
    g->removeReference();
}

TEST(zvaiNavMeshSimplificationScenesTest, SimplifiedScenesAreValidKeepTheirAreaAndWhatIsConnected)
{
    struct Scene
    {
        const char* m_name;
        // A plain function pointer is enough because the scene lambdas capture nothing; one with a
        // capture would not convert.
        void (*m_build)(zvGeometry& g);
    };
    const Scene scenes[] = {
        {"a floor with boxes and low blocks",
         [](zvGeometry& g)
         {
             addFloor(g, -15, -15, 15, 15, 0);
             addBox(g, -10, -10, 0, -7, -7, 1.5f);
             addBox(g, 6, -9, 0, 9, -4, 1.5f);
             addBox(g, -4, 5, 0, 0, 9, 0.3f);
             addBox(g, 5, 5, 0, 9, 8, 0.3f);
         }},
        {"stairs and a ramp up to decks",
         [](zvGeometry& g)
         {
             addFloor(g, -12, -12, 12, 12, 0);
             for (int s = 0; s < 8; ++s)
             {
                 // Each step is 0.4 deep and 0.2 higher than the one before. The last, s = 7,
                 // spans y -7.2 to -6.8 with its top at 1.6, flush with the deck that starts at y
                 // -6.8.
                 addBox(g, -8, -10.0f + 0.4f * float(s), 0, -5, -9.6f + 0.4f * float(s), 0.2f * float(s + 1));
             }
             addBox(g, -8, -6.8f, 0, -2, -0.8f, 1.6f);
             addQuad(g, v(3, 0, 0), v(6, 0, 0), v(6, 6.4f, 1.6f), v(3, 6.4f, 1.6f));
             addBox(g, 3, 6.4f, 0, 9, 10.4f, 1.6f);
         }},
        {"a rolling terrain",
         [](zvGeometry& g)
         {
             const int n = 70;
             const float d = 40.0f / float(n);
             // The surface is nowhere steeper than 0.2, about 11 degrees, because the factors
             // inside the sine and cosine are 0.2 and 0.15.
             auto h = [](float x, float y) { return std::sin(0.2f * x) * std::cos(0.15f * y); };
             addTerrain(g, n, d, -20, -20, h);
         }},
        {"three storeys with stairwell holes", [](zvGeometry& g) { addStoreysWithStairwell(g, 12, 3); }},
    };
    for (const Scene& scene : scenes)
    {
        SCOPED_TRACE(scene.m_name);
        zvGeometry* g = new zvGeometry;
        scene.m_build(*g);
        zvaiNavMeshGenerationSettings s;
        s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        s.m_regionPruningSettings.m_minRegionArea = 0.5f;
        // Mesh 0 is generated without simplification; meshes 1 and 2 are simplified with the same
        // settings, so they can be compared with each other bit for bit.
        zvaiNavMesh* meshes[3] = {new zvaiNavMesh, new zvaiNavMesh, new zvaiNavMesh};
        for (int k = 0; k < 3; ++k)
        {
            s.m_enableSimplification = k > 0;
            ASSERT_EQ(GENERATION_SUCCESS, zvaiNavMeshGenerationUtils::generateNavMeshOnly(s, *g, *meshes[k], ZV_NULL));
        }
        const zvaiNavMesh& before = *meshes[0];
        const zvaiNavMesh& after = *meshes[1];
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(after, true));
        EXPECT_LT(after.getNumFaces(), before.getNumFaces());
        for (int f = 0; f < after.getNumFaces(); ++f)
        {
            EXPECT_LE(after.getFace(f).m_numEdges, s.m_maxNumEdgesPerFace - 1) << "face " << f;
        }
        const double areaBefore = faceArea(before, -1e9f, 1e9f);
        EXPECT_NEAR(areaBefore, faceArea(after, -1e9f, 1e9f), 0.01 * areaBefore);
        // The sizes are compared first, and the short circuit keeps memcmp from reading past the
        // end of a shorter array.
        EXPECT_TRUE(after.m_vertices.getSize() == meshes[2]->m_vertices.getSize() &&
                    std::memcmp(after.m_vertices.begin(), meshes[2]->m_vertices.begin(),
                                sizeof(zvVector4f) * size_t(after.getNumVertices())) == 0 &&
                    after.m_edges.getSize() == meshes[2]->m_edges.getSize() &&
                    std::memcmp(after.m_edges.begin(), meshes[2]->m_edges.begin(),
                                sizeof(zvaiNavMesh::Edge) * size_t(after.getNumEdges())) == 0)
            << "a second run gives other bits";

        // Points away from the boundary: connected after exactly when connected before.
        const std::vector<int> componentBefore = components(before), componentAfter = components(after);
        // The two maps together demand a one-to-one match of components. If simplification splits
        // component 0 into 0 and 1, forward fails; if it joins 0 and 1 into one, backward fails.
        std::map<int, int> forward, backward;
        int samples = 0;
        for (double x = -19.3; x < 20; x += 1.7)
        {
            for (double y = -19.1; y < 20; y += 1.7)
            {
                // Simplification may move open borders, so points near one could lose or gain a
                // face for a harmless reason. Those closer than 2.5 are left out.
                if (distanceToBoundary(before, x, y) < 2.5)
                {
                    continue;
                }
                // Every face over the point is sampled, so each storey is checked at its own
                // height and not just the top one.
                for (int f = 0; f < before.getNumFaces(); ++f)
                {
                    const double h = faceHeightAt(before, f, x, y);
                    if (h > 1e29)
                    {
                        continue;
                    }
                    const int a = faceNear(after, x, y, h);
                    ASSERT_GE(a, 0) << "no simplified face over " << x << " " << y;
                    const int from = componentBefore[size_t(f)], to = componentAfter[size_t(a)];
                    // emplace stores the pair when the key is new and otherwise returns the entry
                    // already there. The first sample of a component thus sets the expected
                    // partner and later ones are compared with it.
                    EXPECT_EQ(to, forward.emplace(from, to).first->second) << "at " << x << " " << y << " " << h;
                    EXPECT_EQ(from, backward.emplace(to, from).first->second) << "at " << x << " " << y << " " << h;
                    ++samples;
                }
            }
        }
        // Guards against a scene where the distance filter drops every point and the loop checks
        // nothing.
        EXPECT_GT(samples, 0);
        for (zvaiNavMesh* m : meshes)
        {
            m->removeReference();
        }
        g->removeReference();
    }
}
