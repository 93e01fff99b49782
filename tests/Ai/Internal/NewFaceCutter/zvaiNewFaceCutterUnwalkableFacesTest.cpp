/*
 * Exercises removal of too-steep faces from an edge geometry, once on a working heap and once with
 * allocations made to fail. Both tests build the same input, two floor triangles and one wall, and
 * pass it to the removal call with a slope limit of about 45 degrees. The first checks which faces
 * and edges remain; the second retries with a growing allocation budget until the call succeeds.
 */
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterUnwalkableFaces.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// Faces 1 and 3 floors, face 2 a wall, each a triangle of its own.
    zvaiEdgeGeometry* makeFloorsAndWall()
    {
        // The local reference to the triangle geometry is dropped after conversion, while the
        // returned edge geometry carries a reference the caller must release.
        zvGeometry* g = new zvGeometry;
        const zvVector4f points[] = {v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(2, 0, 0), v(3, 0, 0),
                                     v(2, 0, 1), v(4, 0, 0), v(5, 0, 0), v(4, 1, 0)};
        for (const zvVector4f& p : points)
            g->m_vertices.pushBack(p);
        for (int t = 0; t < 3; ++t)
        {
            zvGeometry::Triangle tri;
            // Triangles share no vertices: t = 1 takes points 3, 4 and 5, the wall standing in the
            // y = 0 plane.
            tri.set(3 * t, 3 * t + 1, 3 * t + 2, 0);
            g->m_triangles.pushBack(tri);
        }
        zvaiEdgeGeometry* e = new zvaiEdgeGeometry;
        EXPECT_TRUE(e->setFromGeometry(*g, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, true).isSuccess());
        g->removeReference();
        return e;
    }
} // namespace

TEST(zvaiNewFaceCutterUnwalkableFacesTest, StepFacesGoAndTheOutsideFaceIsNeverTested)
{
    zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings;
    settings->m_maxWalkableSlope = 0.785398f;

    // A newly built edge geometry already counts one face, the outside one, and that face must
    // survive the call.
    zvaiEdgeGeometry* outsideOnly = new zvaiEdgeGeometry;
    EXPECT_EQ(ZV_SUCCESS, zvaiNewFaceCutterUtil::removeUnwalkableFaces(*outsideOnly, *settings));
    EXPECT_EQ(1, outsideOnly->getNumFaces());
    outsideOnly->removeReference();

    zvaiEdgeGeometry* e = makeFloorsAndWall();
    {
        zvTest::TimerCapture timers;
        EXPECT_EQ(ZV_SUCCESS, zvaiNewFaceCutterUtil::removeUnwalkableFaces(*e, *settings));
        const std::vector<std::string> labels = timers.labels();
        EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "TtremoveUnwalkableFaces"));
    }
    // Four faces go in, the outside face plus three triangles, and losing the wall leaves three.
    EXPECT_EQ(3, e->getNumFaces());
    // Point (2, 0, 1) is the one input vertex off z = 0, so an edge starting there would betray a
    // leftover wall.
    for (int i = 0; i < e->getNumEdges(); ++i)
        EXPECT_EQ(0.0f, e->m_vertices[int(e->m_edges[i].m_a)].getComponent<2>()) << "no wall edge is left";
    e->removeReference();
    settings->removeReference();
}

TEST(zvaiNewFaceCutterUnwalkableFacesTest, OutOfMemoryLeavesTheGeometryAsItWas)
{
    // Created before the heap is swapped and released after it is restored, so both happen under
    // the same heap.
    zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings;
    settings->m_maxWalkableSlope = 0.785398f;
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    zvTest::FailingAllocator failing;
    zvMemoryRouter::getInstance().setHeap(&failing);
    int failures = 0;
    for (int allowed = 0; allowed < 100; ++allowed)
    {
        SCOPED_TRACE(allowed);
        zvaiEdgeGeometry* e = makeFloorsAndWall();
        const int faces = e->getNumFaces(), edges = e->getNumEdges();
        failing.setAllocationsBeforeFailure(allowed);
        const zvResultEnum result = zvaiNewFaceCutterUtil::removeUnwalkableFaces(*e, *settings);
        // Lifted straight after the call so that the checks and the release below don't run under
        // the budget.
        failing.setAllocationsBeforeFailure(0x7FFFFFFF);
        if (result == ZV_SUCCESS)
        {
            EXPECT_EQ(faces - 1, e->getNumFaces());
            e->removeReference();
            break;
        }
        ++failures;
        EXPECT_EQ(faces, e->getNumFaces());
        EXPECT_EQ(edges, e->getNumEdges());
        e->removeReference();
    }
    // Success with a budget of zero would mean that no failure path had run.
    EXPECT_GT(failures, 0);
    zvMemoryRouter::getInstance().setHeap(saved);
    EXPECT_EQ(0, failing.getBytesInUse());
    settings->removeReference();
}
