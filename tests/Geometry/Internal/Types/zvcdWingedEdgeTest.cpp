/*
 * Exercises the growth of a convex hull stored as triangles with linked edges. Most tests start
 * from a tetrahedron around the origin, flood the triangles a new point can see with
 * collectBoundary, and pass the resulting edge count and last edge on to the fan-building step.
 * Others set the counters by hand to reach the capacity limits, or feed heights to classify, which
 * remembers earlier ones.
 */
#include <Geometry/Internal/Types/zvcdWingedEdge.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    typedef zvcdWingedEdge::Triangle Tri;

    // The corners are alternate corners of a cube centred on the origin, so the faces are equally
    // far from it. Swapping two corners reverses the winding, which initFromSimplex has to
    // correct.
    std::unique_ptr<zvcdWingedEdge> tetrahedron(bool inverted)
    {
        zvVector4f pts[4] = {zvVector4f(1, 1, 1, 0), zvVector4f(1, -1, -1, 0), zvVector4f(-1, 1, -1, 0), zvVector4f(-1, -1, 1, 0)};
        if (inverted)
            std::swap(pts[0], pts[1]);
        auto hull = std::make_unique<zvcdWingedEdge>();
        hull->initFromSimplex(pts, pts, pts);
        return hull;
    }

    void expectConsistent(const zvcdWingedEdge& hull)
    {
        for (int i = 0; i < hull.m_numTriangles; ++i)
        {
            const Tri& t = hull.m_triangles[i];
            // Slots holding exactly this distance are passed over, and their edge links are not
            // followed.
            if (t.m_distance == 3.40282e38f)
                continue;
            for (int e = 0; e < 3; ++e)
            {
                const zvcdWingedEdge::Edge& edge = t.m_edges[e];
                // Twins must point at each other and run in opposite directions: the twin starts
                // at the vertex where this edge ends.
                EXPECT_EQ(edge.m_twin->m_twin, &edge);
                EXPECT_EQ(edge.m_twin->m_vertex, edge.getEnd());
                EXPECT_EQ(edge.m_triangle, &t);
            }
        }
    }
}

TEST(zvcdWingedEdge, StartTetrahedronFacesOutwardsEitherWay)
{
    for (bool inverted : {false, true})
    {
        auto hull = tetrahedron(inverted);
        EXPECT_EQ(hull->m_numTriangles, 4);
        EXPECT_EQ(hull->m_numFreeTriangles, 0);
        for (int i = 0; i < 4; ++i)
        {
            // The face through (1,1,1), (1,-1,-1) and (-1,1,-1) has normal (1,1,-1)/sqrt(3), and
            // its distance is (1 + 1 - 1)/sqrt(3), about 0.577.
            EXPECT_NEAR(hull->m_triangles[i].m_distance, 1.0f / std::sqrt(3.0f), 1e-5f) << inverted;
            EXPECT_NEAR(hull->m_triangles[i].m_normal.lengthSquared<3>().getReal(), 1.0f, 1e-5f);
        }
        expectConsistent(*hull);
    }
}

TEST(zvcdWingedEdge, PointSeeingOneTriangleFansOutIntoThree)
{
    auto hull = tetrahedron(false);
    Tri* t = hull->findClosestTriangle();
    zvVector4f centroid;
    centroid.setAdd(t->getVertex(0), t->getVertex(1));
    centroid.add(t->getVertex(2));
    centroid.mul(zvSimdReal(1.0f / 3.0f));
    zvcdWingedEdge::Vertex* v = hull->allocateVertex();
    // A point 0.1 above the middle of one face lies below the planes of the other three, so the
    // flood removes one triangle and leaves its three edges as the boundary.
    v->m_position.setAddMul(centroid, t->m_normal, zvSimdReal(0.1f));
    int count = 0;
    zvcdWingedEdge::Edge* last = ZV_NULL;
    ASSERT_EQ(hull->collectBoundary(t, v->m_position, count, last), zvcdWingedEdge::FLOOD_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(hull->m_numFreeTriangles, 1);
    // Needs the count and last edge from collectBoundary. One of the three new triangles takes the
    // freed slot and two are appended, hence 6 slots and no free ones.
    ASSERT_EQ(hull->addVertexFan(count, last, v), ZV_SUCCESS);
    EXPECT_EQ(hull->m_numTriangles, 6); // 4 - 1 + 3 live
    EXPECT_EQ(hull->m_numFreeTriangles, 0);
    expectConsistent(*hull);
    for (int i = 0; i < hull->m_numTriangles; ++i)
    {
        // Marks left by the flood would mislead the next one, so they must be cleared. Positive
        // distances mean the origin is still inside.
        EXPECT_EQ(hull->m_triangles[i].m_state, Tri::ZVCD_NOT_VISITED);
        EXPECT_GT(hull->m_triangles[i].m_distance, 0.0f);
    }
}

TEST(zvcdWingedEdge, ClassificationBandClosesAsInconsistent)
{
    zvcdWingedEdge hull;
    hull.initBounds();
    // The order of these calls matters: 1.5e-7 lowers the smallest visible height from 0.5, and
    // then 0.6e-7 + 1e-7 = 1.6e-7 passes it.
    EXPECT_EQ(hull.classify(0.5f), Tri::ZVCD_VISIBLE);
    EXPECT_EQ(hull.classify(-0.1f), Tri::ZVCD_HIDDEN);
    EXPECT_EQ(hull.classify(1.5e-7f), Tri::ZVCD_VISIBLE);
    // A hidden height plus 1e-7 reaches the smallest visible height.
    EXPECT_EQ(hull.classify(0.6e-7f), Tri::ZVCD_INCONSISTENT);
}

TEST(zvcdWingedEdge, FullFreeStackEndsTheFlood)
{
    auto hull = tetrahedron(false);
    // Only the counter is raised. The point at 0.6 sees the face at 0.577, so the flood has a
    // triangle to free but no room to record it.
    hull->m_numFreeTriangles = ZVCD_WINGED_EDGE_TRIANGLE_LIMIT;
    Tri* t = &hull->m_triangles[0];
    zvVector4f far;
    far.setMul(t->m_normal, zvSimdReal(0.6f));
    int count = 0;
    zvcdWingedEdge::Edge* last = ZV_NULL;
    EXPECT_EQ(hull->collectBoundary(t, far, count, last), zvcdWingedEdge::FLOOD_FAILED);
}

TEST(zvcdWingedEdge, LimitsAreAsserted)
{
    zvcdWingedEdge hull;
    hull.m_numVertices = ZVCD_WINGED_EDGE_VERTICIES_LIMIT;
    hull.m_numTriangles = ZVCD_WINGED_EDGE_TRIANGLE_LIMIT;
    // Cleared as well, because freed slots can be handed out again even when the triangle array is
    // full.
    hull.m_numFreeTriangles = 0;
    zvTest::MessageCapture cap;
    EXPECT_EQ(hull.allocateVertex(), nullptr);
    EXPECT_TRUE(cap.hasId(0x2A3C4564));
    Tri* out[2];
    EXPECT_EQ(hull.allocateTriangles(2, out), 0);
    EXPECT_TRUE(cap.hasId(0x1E5CFAFD));
    EXPECT_EQ(hull.getNumAvailableTriangles(), 0);
}

TEST(zvcdWingedEdge, BrokenChainIsReported)
{
    auto hull = tetrahedron(false);
    Tri* t = &hull->m_triangles[0];
    zvcdWingedEdge::Vertex* v = hull->allocateVertex();
    // At 0.7 the point is above this face, at about 0.577, and below the others, so the boundary
    // has three edges and the four entries of tris fit count + 1.
    v->m_position.setMul(t->m_normal, zvSimdReal(0.7f));
    int count = 0;
    zvcdWingedEdge::Edge* last = ZV_NULL;
    ASSERT_EQ(hull->collectBoundary(t, v->m_position, count, last), zvcdWingedEdge::FLOOD_OK);
    // Claim one edge too many: the chain returns to its start early.
    zvTest::MessageCapture cap;
    Tri* tris[4];
    ASSERT_EQ(hull->allocateTriangles(count + 1, tris), count + 1);
    EXPECT_EQ(hull->buildFan(count + 1, tris, last, v), ZV_FAILURE);
    EXPECT_TRUE(cap.contains("Numerical instable problem detected, using backup algorithm") ||
                cap.contains("Inconsistent boundary edge chain, using backup algorithm"));
}
