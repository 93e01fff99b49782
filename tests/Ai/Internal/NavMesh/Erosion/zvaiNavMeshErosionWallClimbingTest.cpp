// The silhouettes of wall-climbing erosion: the fan behind a cone vertex,
// the refusal of an open fan, bands carried over a fold, and the bound on a
// flood through a malformed mesh.

#include "zvaiNavMeshErosionTestMeshes.h"
#include "zvaiWallClimbingTestMeshes.h"

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionVec3.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionWallClimbing.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace zvaiWallClimbingTest;
using namespace zvaiErosionVec3;
typedef zvaiNavMeshErosionWallClimbing Wc;

namespace
{
    /// The edge of the face that leaves vertex v.
    int edgeLeaving(const zvaiNavMesh& mesh, int face, int v)
    {
        const zvaiNavMesh::Face& f = mesh.getFace(face);
        for (int e = f.m_startEdgeIndex; e < f.endEdgeIndex(); e++)
        {
            if (mesh.getEdge(e).m_a == v)
            {
                return e;
            }
        }
        return -1;
    }

    /// Every point of every silhouette registered for any face.
    std::vector<V3> allPoints(const zvaiNavMesh& mesh, const Wc::Store& store)
    {
        std::vector<V3> points;
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            zvArray<zvArray<zvVector4f>> loops;
            store.gatherSilhouettesForFace(f, loops);
            for (int i = 0; i < loops.getSize(); i++)
            {
                for (int k = 0; k < loops[i].getSize(); k++)
                {
                    points.push_back(v3(loops[i][k]));
                }
            }
        }
        return points;
    }

    const zvUint32 kFloodBound = 0x51C0E7B0;
} // namespace

TEST(zvaiNavMeshErosionWallClimbingTest, ConeVertexGetsAFanOfTheRemainingRadiusOnlyBetweenTheLimits)
{
    // A unit box on a 3 x 3 floor: vertex 5 at (1, 1, 0) is its bottom corner (5 pi / 2 around it), vertex 16
    // above it its top corner (3 pi / 2). Cell 0 is the floor cell at the origin.
    zvaiNavMesh mesh;
    buildBoxOnFloor(mesh, 3, 1.0f, 4, 1.0f);
    const float R = 1.0f;
    // Along an axis, so that the distance 1 is exactly R.
    const V3 away = {-1.0f, 0.0f, 0.0f};
    struct Case
    {
        float dist;
        bool expectFan;
    } cases[] = {{0.05f, false}, {0.4f, true}, {0.9f, true}, {1.0f, false}, {1.3f, false}};
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        zvaiWallClimbingData data(mesh);
        Wc::Store store(mesh.getNumFaces());
        const Wc::ConeVertexContext cone = {&mesh, R, &data, &store};
        zvMatrix4f id;
        id.setIdentity();
        const V3 corner = {1.0f, 1.0f, 0.0f};
        cone.onVertex(0, edgeLeaving(mesh, 0, 5), v4(corner + c.dist * away), id);
        const std::vector<V3> points = allPoints(mesh, store);
        EXPECT_EQ(c.expectFan, !points.empty()) << c.dist;
        if (c.expectFan)
        {
            // The excess pi / 2 at 3 / pi segments per radian: two arc points at pi / 8 and 3 pi / 8 outside a
            // circle of radius R - dist, and every point within that outer radius.
            const float inner = R - c.dist;
            const float outer = inner / std::cos(3.1415927f / 8.0f);
            float farthest = 0.0f;
            bool onWall = false;
            for (const V3& p : points)
            {
                const float d = length(p - corner);
                EXPECT_LE(d, outer + 1e-4f) << c.dist;
                farthest = std::fmax(farthest, d);
                onWall = onWall || p.z > 1e-3f;
            }
            EXPECT_NEAR(outer, farthest, 1e-4f) << c.dist;
            // The gap lies behind the vertex, up the box's walls.
            EXPECT_TRUE(onWall) << c.dist;
        }
        EXPECT_EQ("", capture.text()) << c.dist;
    }
    // A vertex not over a full turn gets nothing at any distance.
    zvaiWallClimbingData data(mesh);
    Wc::Store store(mesh.getNumFaces());
    const Wc::ConeVertexContext cone = {&mesh, R, &data, &store};
    zvMatrix4f id;
    id.setIdentity();
    const int top = mesh.getNumFaces() - 1;
    cone.onVertex(top, edgeLeaving(mesh, top, 16), v4({1.3f, 1.3f, 1.0f}), id);
    EXPECT_TRUE(allPoints(mesh, store).empty());
}

TEST(zvaiNavMeshErosionWallClimbingTest, ConeExtrusionOfAnOpenFanIsReportedAndSkipped)
{
    zvaiNavMesh mesh;
    buildBoxOnFloor(mesh, 3, 1.0f, 4, 1.0f);
    zvaiWallClimbingData data(mesh);
    Wc::Store store(mesh.getNumFaces());
    zvTest::MessageCapture capture;
    // Vertex 1 lies on the floor's outer boundary.
    Wc::extrudeConeVertex(mesh, 0, edgeLeaving(mesh, 0, 1), v4({0.5f, 0.5f, 0.0f}), 1.0f, Wc::kConeSegmentsPerRadian,
                          data, store);
    EXPECT_TRUE(capture.contains("facesAtCorner.back().m_leftEdgeIndex")) << capture.text();
    EXPECT_TRUE(allPoints(mesh, store).empty());
}

TEST(zvaiNavMeshErosionWallClimbingTest, BandOverANarrowFloorCellContinuesUpTheWall)
{
    // A floor cell 0.3 deep whose far side meets a wall facing it.
    zvaiNavMesh mesh;
    buildLinkedMesh3(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 0.3f, 0}, {0, 0.3f, 0}, {1, 0.3f, 1}, {0, 0.3f, 1}},
                     {{0, 1, 2, 3}, {3, 2, 4, 5}});
    zvaiWallClimbingData data(mesh);
    Wc::Store store(mesh.getNumFaces());
    zvTest::MessageCapture capture;
    Wc::expandSegment(mesh, 0, edgeLeaving(mesh, 0, 0), 0.5f, data, store);
    EXPECT_EQ("", capture.text());
    ASSERT_EQ(1, store.getNumSilhouettesForFace(0));
    ASSERT_EQ(1, store.getNumSilhouettesForFace(1));
    zvArray<zvArray<zvVector4f>> floor, wall;
    store.gatherSilhouettesForFace(0, floor);
    store.gatherSilhouettesForFace(1, wall);
    // The floor's piece is the whole band; the wall's is the band turned up about the fold: 0.2 above it.
    const V3 floorExpected[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0.5f, 0}, {0, 0.5f, 0}};
    const V3 wallExpected[4] = {{0, 0.3f, -0.3f}, {1, 0.3f, -0.3f}, {1, 0.3f, 0.2f}, {0, 0.3f, 0.2f}};
    for (int k = 0; k < 4; k++)
    {
        EXPECT_LT(length(v3(floor[0][k]) - floorExpected[k]), 1e-5f) << k;
        EXPECT_LT(length(v3(wall[0][k]) - wallExpected[k]), 1e-5f) << k;
    }
}

TEST(zvaiNavMeshErosionWallClimbingTest, FloodThroughALinkBackIntoItsOwnFaceIsBounded)
{
    // Two floor cells; the first's far side claims the first cell as its neighbour while its opposite edge is
    // the second's near side, so every crossing lands in the same face with the same band.
    zvaiNavMesh mesh;
    buildLinkedMesh3(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                     {{0, 1, 2, 3}, {3, 2, 4, 5}});
    mesh.m_edges[edgeLeaving(mesh, 0, 2)].m_oppositeFace = 0;
    zvaiWallClimbingData data(mesh);
    Wc::Store store(mesh.getNumFaces());
    zvTest::MessageCapture capture;
    Wc::expandSegment(mesh, 0, edgeLeaving(mesh, 0, 0), 2.0f, data, store);
    EXPECT_EQ(1, capture.countId(kFloodBound)) << capture.text();
    EXPECT_LE(store.getNumSilhouettesForFace(0), 16 * 2 + 1);
}

namespace
{
    /// Area of the faces whose normal points up (floor) and of the others (walls).
    void surfaceAreas(const zvaiNavMesh& mesh, double& floorOut, double& wallOut)
    {
        floorOut = 0.0;
        wallOut = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            V3 sum = {0.0f, 0.0f, 0.0f};
            const V3 o = v3(mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a));
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                sum = sum + cross(v3(mesh.getVertex(edge.m_a)) - o, v3(mesh.getVertex(edge.m_b)) - o);
            }
            const double area = 0.5 * double(length(sum));
            (sum.z > 0.9f * length(sum) ? floorOut : wallOut) += area;
        }
    }

    class zvaiNavMeshErosionWallClimbingRunTest : public ::testing::Test
    {
    protected:
        void SetUp() override { zvModuleRegistration::registerModule(); }
    };
} // namespace

TEST_F(zvaiNavMeshErosionWallClimbingRunTest, RoomIsErodedDownItsWallsAndOntoItsFloor)
{
    // The inside of a 4 x 4 room open at the top: its rim is the only boundary, so r = 0.5 eats 0.5 down
    // every wall and, where the walls are lower than that, the rest onto the floor.
    struct Case
    {
        float height;
        double floor;
        double walls;
    } cases[] = {{0.3f, 3.6 * 3.6, 0.0}, {1.0f, 16.0, 4.0 * 4.0 * 0.5}};
    for (const Case& c : cases)
    {
        zvaiNavMesh mesh;
        buildRoom(mesh, 4, 1.0f, c.height);
        mesh.m_flags = zvaiNavMesh::MESH_CLIMBING;
        zvaiErosionTest::Settings settings(0.5f);
        settings->m_wallClimbingSettings.m_enableWallClimbing = true;
        zvaiNavMesh out;
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL)) << c.height;
        EXPECT_EQ(0.5f, out.m_erosionRadius);
        double floor = 0.0, walls = 0.0;
        surfaceAreas(out, floor, walls);
        EXPECT_NEAR(c.floor, floor, 0.01 * c.floor + 1e-3) << c.height;
        EXPECT_NEAR(c.walls, walls, 0.01 * c.walls + 1e-3) << c.height;
        capture.clear();
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(out, false)) << c.height;
        EXPECT_EQ("", capture.text()) << c.height;
    }
}

TEST_F(zvaiNavMeshErosionWallClimbingRunTest, BandsReachUpABoxOnTheFloorPastItsFoot)
{
    // A unit box in the middle of a 3 x 3 floor: r = 1.2 from the floor's rim covers the floor, passes the
    // box's foot 1 m in and climbs 0.2 up each wall; the box's top is out of reach.
    zvaiNavMesh mesh;
    buildBoxOnFloor(mesh, 3, 1.0f, 4, 1.0f);
    mesh.m_flags = zvaiNavMesh::MESH_CLIMBING;
    zvaiErosionTest::Settings settings(1.2f);
    settings->m_wallClimbingSettings.m_enableWallClimbing = true;
    zvaiNavMesh out;
    zvTest::MessageCapture capture;
    ASSERT_EQ(ZV_SUCCESS, zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL));
    double floor = 0.0, walls = 0.0;
    surfaceAreas(out, floor, walls);
    // Of the upward faces only the box's top is left; each wall keeps its upper 0.8.
    EXPECT_NEAR(1.0, floor, 0.01);
    EXPECT_NEAR(4.0 * 0.8, walls, 0.032);
    capture.clear();
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(out, false));
    EXPECT_EQ("", capture.text());
}
