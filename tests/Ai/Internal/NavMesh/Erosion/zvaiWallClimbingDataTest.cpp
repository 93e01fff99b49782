// The wall-climbing geometry: unfolding transforms across flat and folded
// edges, their cache, the length-mismatch warning, degenerate edges, corner
// angles and the full-turn test.

#include "zvaiWallClimbingTestMeshes.h"

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionVec3.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiWallClimbingData.h>

#include <gtest/gtest.h>

using namespace zvaiWallClimbingTest;
using namespace zvaiErosionVec3;

namespace
{
    /// The edge of the face running from vertex a to vertex b.
    int edgeOf(const zvaiNavMesh& mesh, int face, int a, int b)
    {
        const zvaiNavMesh::Face& f = mesh.getFace(face);
        for (int e = f.m_startEdgeIndex; e < f.endEdgeIndex(); e++)
        {
            if (mesh.getEdge(e).m_a == a && mesh.getEdge(e).m_b == b)
            {
                return e;
            }
        }
        return -1;
    }

    void expectNear(const V3& a, const V3& b, float tol)
    {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }

    void expectIdentity(const zvMatrix4f& m)
    {
        zvMatrix4f id;
        id.setIdentity();
        const zvVector4f* cols[4] = {&m.m_col0, &m.m_col1, &m.m_col2, &m.m_col3};
        const zvVector4f* ids[4] = {&id.m_col0, &id.m_col1, &id.m_col2, &id.m_col3};
        for (int c = 0; c < 4; c++)
        {
            for (int r = 0; r < 4; r++)
            {
                EXPECT_NEAR(cols[c]->getComponent(r), ids[c]->getComponent(r), 1e-6f) << c << " " << r;
            }
        }
    }

    const zvUint32 kMismatch = 0xDE9175A2;
} // namespace

TEST(zvaiWallClimbingDataTest, FlatFloorEdgeUnfoldsAsTheIdentityBothWays)
{
    zvaiNavMesh mesh;
    buildLinkedMesh3(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                     {{0, 1, 4, 3}, {1, 2, 5, 4}});
    zvTest::MessageCapture capture;
    zvaiWallClimbingData data(mesh);
    const int e = edgeOf(mesh, 0, 1, 4);
    const zvMatrix4f* forward = data.getEdgeTransform(e);
    const zvMatrix4f* reverse = data.getOppositeEdgeTransform(e);
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(reverse, nullptr);
    expectIdentity(*forward);
    expectIdentity(*reverse);
    // The four distance checks and the determinant check stay silent.
    EXPECT_EQ("", capture.text());
}

TEST(zvaiWallClimbingDataTest, FloorPointUnfoldsIntoTheWallsPlaneBeyondTheEdge)
{
    zvaiNavMesh mesh;
    // A floor cell and a wall standing on its far side, facing the floor.
    buildLinkedMesh3(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 1, 1}},
                     {{0, 1, 2, 3}, {3, 2, 4, 5}});
    zvTest::MessageCapture capture;
    zvaiWallClimbingData data(mesh);
    const int floorEdge = edgeOf(mesh, 0, 2, 3);
    const zvMatrix4f* t = data.getEdgeTransform(floorEdge);
    ASSERT_NE(t, nullptr);
    for (float d : {0.1f, 0.4f, 0.9f})
    {
        expectNear(transformPoint(*t, {0.3f, 1.0f - d, 0.0f}), {0.3f, 1.0f, -d}, 1e-5f);
    }
    // Back from the wall: a wall point at height d lands on the floor's plane d beyond the edge.
    const zvMatrix4f* back = data.getOppositeEdgeTransform(floorEdge);
    ASSERT_NE(back, nullptr);
    expectNear(transformPoint(*back, {0.6f, 1.0f, 0.25f}), {0.6f, 1.25f, 0.0f}, 1e-5f);
    EXPECT_EQ("", capture.text());
}

TEST(zvaiWallClimbingDataTest, EdgePairIsComputedOnceFromEitherSideAndWarnsOnALengthMismatch)
{
    // Two cells linked across sides of lengths 1 and 1.5 (either way round).
    for (bool longerFirst : {false, true})
    {
        zvaiNavMesh mesh;
        const float h0 = longerFirst ? 1.5f : 1.0f, h1 = longerFirst ? 1.0f : 1.5f;
        buildLinkedMesh3(mesh,
                         {{0, 0, 0}, {1, 0, 0}, {1, h0, 0}, {0, h0, 0}, {1, 0, 0}, {2, 0, 0}, {2, h1, 0}, {1, h1, 0}},
                         {{0, 1, 2, 3}, {4, 5, 6, 7}});
        zvaiNavMesh::Edge& e = mesh.m_edges[1];
        zvaiNavMesh::Edge& o = mesh.m_edges[7];
        e.m_oppositeEdge = 7;
        e.m_oppositeFace = 1;
        o.m_oppositeEdge = 1;
        o.m_oppositeFace = 0;
        zvTest::MessageCapture capture;
        zvaiWallClimbingData data(mesh);
        const zvMatrix4f* first = data.getOppositeEdgeTransform(1);
        const zvMatrix4f* second = data.getEdgeTransform(7);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_EQ(1, capture.countId(kMismatch)) << capture.text();
        // The transforms still map the shared ends onto each other.
        expectNear(transformPoint(*data.getEdgeTransform(1), {1.0f, h0, 0.0f}), {1.0f, h1, 0.0f}, 1e-5f);
    }
}

TEST(zvaiWallClimbingDataTest, DegenerateEdgeIsReportedAndNotCrossable)
{
    zvaiNavMesh mesh;
    // The shared side of the second triangle has no length in the first face's frame: a zero-area sliver.
    buildLinkedMesh3(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}, {1, 2, 3}});
    mesh.m_vertices[2] = mesh.m_vertices[1];
    zvTest::MessageCapture capture;
    zvaiWallClimbingData data(mesh);
    const int e = edgeOf(mesh, 1, 1, 2);
    mesh.m_edges[e].m_oppositeEdge = zvUint32(edgeOf(mesh, 0, 1, 3));
    mesh.m_edges[e].m_oppositeFace = 0;
    mesh.m_edges[edgeOf(mesh, 0, 1, 3)].m_oppositeEdge = zvUint32(e);
    mesh.m_edges[edgeOf(mesh, 0, 1, 3)].m_oppositeFace = 1;
    EXPECT_EQ(nullptr, data.getEdgeTransform(e));
    EXPECT_EQ(nullptr, data.getOppositeEdgeTransform(e));
    EXPECT_TRUE(capture.hasId(0x3A7E0C14)) << capture.text();
}

TEST(zvaiWallClimbingDataTest, CornerAnglesAndFullTurnsAroundABoxOnAClimbableFloor)
{
    zvaiNavMesh mesh;
    buildBoxOnFloor(mesh, 3, 1.0f, 4, 1.0f);
    zvTest::MessageCapture capture;
    zvaiWallClimbingData data(mesh);
    // Vertex 5 is the box's bottom corner at (1, 1, 0); 16 its top corner above it; 0 the floor's outer corner.
    auto leaving = [&](int v, float& sum, int& count)
    {
        sum = 0.0f;
        count = 0;
        int face = -1, edge = -1;
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& fc = mesh.getFace(f);
            for (int e = fc.m_startEdgeIndex; e < fc.endEdgeIndex(); e++)
            {
                if (mesh.getEdge(e).m_a == v)
                {
                    sum += data.getCornerAngle(f, e);
                    count++;
                    face = f;
                    edge = e;
                }
            }
        }
        return std::make_pair(face, edge);
    };
    float sum = 0.0f;
    int count = 0;
    const auto bottom = leaving(5, sum, count);
    EXPECT_EQ(5, count);
    EXPECT_NEAR(2.5f * 3.1415927f, sum, 1e-5f);
    EXPECT_TRUE(data.isVertexOverFullTurn(bottom.first, bottom.second));
    const auto topCorner = leaving(16, sum, count);
    EXPECT_NEAR(1.5f * 3.1415927f, sum, 1e-5f);
    EXPECT_FALSE(data.isVertexOverFullTurn(topCorner.first, topCorner.second));
    const auto inner = leaving(1, sum, count);
    EXPECT_FALSE(data.isVertexOverFullTurn(inner.first, inner.second));
    EXPECT_EQ("", capture.text());
}
