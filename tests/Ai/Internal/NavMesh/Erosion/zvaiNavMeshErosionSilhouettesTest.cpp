// The silhouettes erosion lays: corner fans and their angles, the wedge fan of
// a convex obstacle corner and the faces it is flooded into, and the band
// along an edge with the faces it reaches.

#include "zvaiNavMeshErosionTestMeshes.h"

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionSilhouettes.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace zvaiErosionTest;
typedef zvaiNavMeshErosionSilhouettes Sil;

namespace
{
    const float kPi = 3.14159265f;

    /// The face whose centroid (of its corners) is nearest (x, y).
    int faceAt(const zvaiNavMesh& mesh, float x, float y)
    {
        int best = -1;
        float bestD = 1e30f;
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            float cx = 0.0f, cy = 0.0f;
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                cx += mesh.getVertex(mesh.getEdge(e).m_a).getComponent(0) / float(face.m_numEdges);
                cy += mesh.getVertex(mesh.getEdge(e).m_a).getComponent(1) / float(face.m_numEdges);
            }
            const float d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
            if (d < bestD)
            {
                bestD = d;
                best = f;
            }
        }
        return best;
    }

    /// The own edge of the face that starts at (x, y).
    int edgeFrom(const zvaiNavMesh& mesh, int face, float x, float y)
    {
        const zvaiNavMesh::Face& fc = mesh.getFace(face);
        for (int e = fc.m_startEdgeIndex; e < fc.endEdgeIndex(); e++)
        {
            const zvVector4f& a = mesh.getVertex(mesh.getEdge(e).m_a);
            if (a.getComponent(0) == x && a.getComponent(1) == y)
            {
                return e;
            }
        }
        return -1;
    }

    float length(const zvVector4f& v)
    {
        return std::sqrt(v.getComponent(0) * v.getComponent(0) + v.getComponent(1) * v.getComponent(1) +
                         v.getComponent(2) * v.getComponent(2));
    }

    /// The L of a 4 x 4 grid of 2.5 cells without its top right quarter: the obstacle corner is (5, 5).
    void buildL(zvaiNavMesh& mesh)
    {
        buildGrid(mesh, 4, 4, 2.5f, {10, 11, 14, 15});
    }
} // namespace

TEST(zvaiNavMeshErosionSilhouettesTest, SegmentsPerRadianKeepTheArcWithinTheError)
{
    EXPECT_NEAR(Sil::segmentsPerRadian(0.5f, 0.05f), 1.0f / (2.0f * std::acos(1.0f / 1.1f)), 1e-6f);
    EXPECT_NEAR(Sil::segmentsPerRadian(3.0f, 0.3f), 1.1636f, 1e-4f);
}

TEST(zvaiNavMeshErosionSilhouettesTest, FansWalkToTheBoundaryABlockedEdgeOrOnceAround)
{
    // Six triangles around the origin.
    zvaiNavMesh hex;
    std::vector<Point> points = {{0.0f, 0.0f}};
    std::vector<std::vector<int>> loops;
    for (int k = 0; k < 6; k++)
    {
        points.push_back({std::cos(float(k) * kPi / 3.0f), std::sin(float(k) * kPi / 3.0f)});
        loops.push_back({0, 1 + k, 1 + (k + 1) % 6});
    }
    zvaiRepairTest::buildLinkedMesh(hex, points, loops);
    zvArray<Sil::FanEntry> fan;
    Sil::gatherCornerFan(hex, 2, hex.getFace(2).m_startEdgeIndex, fan);
    ASSERT_EQ(fan.getSize(), 6);
    EXPECT_EQ(fan[0].m_faceIndex, 2);
    EXPECT_EQ(fan[1].m_faceIndex, 3) << "counter-clockwise";
    zvArray<zvReal> angles;
    Sil::calcFanAngles(hex, upZ(), fan, angles);
    ASSERT_EQ(angles.getSize(), 7);
    EXPECT_NEAR(angles[6], 2.0f * kPi, 1e-5f);

    // Blocking the edge the walk arrives through from face 3 stops it there.
    const int d = fan[1].m_leftEdgeIndex;
    hex.m_edges[d].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    Sil::gatherCornerFan(hex, 2, hex.getFace(2).m_startEdgeIndex, fan);
    EXPECT_EQ(fan.getSize(), 2);

    // The L's obstacle corner: three faces from the one whose boundary edge leaves it, 3pi/2 in all.
    zvaiNavMesh l;
    buildL(l);
    const int first = faceAt(l, 3.75f, 6.25f);
    Sil::gatherCornerFan(l, first, edgeFrom(l, first, 5.0f, 5.0f), fan);
    ASSERT_EQ(fan.getSize(), 3);
    EXPECT_EQ(fan[1].m_faceIndex, faceAt(l, 3.75f, 3.75f));
    EXPECT_EQ(fan[2].m_faceIndex, faceAt(l, 6.25f, 3.75f));
    Sil::calcFanAngles(l, upZ(), fan, angles);
    EXPECT_NEAR(angles[3], 1.5f * kPi, 1e-5f);
}

TEST(zvaiNavMeshErosionSilhouettesTest, WedgeFanSplitsTheExcessAndTouchesTheCircle)
{
    const float s = Sil::segmentsPerRadian(1.0f, 0.1f);
    const zvVector4f c(1.0f, 2.0f, 0.0f, 0.0f);
    const zvVector4f startDir(1.0f, 0.0f, 0.0f, 0.0f);
    const zvVector4f endDir(0.0f, 1.0f, 0.0f, 0.0f);
    zvArray<zvArray<zvVector4f>> wedges;
    zvArray<zvReal> bounds;
    zvReal outer = 0.0f;
    Sil::buildWedgeSilhouettes(c, startDir, endDir, 1.5f * kPi, 2.0f, upZ(), s, wedges, bounds, outer);
    ASSERT_EQ(wedges.getSize(), 3) << "a right-angle excess gives two arc points";
    ASSERT_EQ(bounds.getSize(), 4);
    const float expected[] = {kPi / 2, kPi / 2 + kPi / 8, kPi / 2 + 3 * kPi / 8, kPi};
    for (int j = 0; j < 4; j++)
    {
        EXPECT_NEAR(bounds[j], expected[j], 1e-6f) << j;
    }
    EXPECT_NEAR(outer, 2.0f * 1.0824f, 2e-4f);
    auto rel = [&](const zvVector4f& p)
    { return zvVector4f(p.getComponent(0) - c.getComponent(0), p.getComponent(1) - c.getComponent(1), 0.0f); };
    EXPECT_NEAR(rel(wedges[0][1]).getComponent(0), 2.0f, 1e-6f) << "point 0 on startDir at r";
    EXPECT_NEAR(length(rel(wedges[0][2])), outer, 1e-5f);
    EXPECT_NEAR(length(rel(wedges[1][2])), outer, 1e-5f);
    EXPECT_NEAR(rel(wedges[2][2]).getComponent(1), 2.0f, 1e-6f) << "the last point on endDir at r";
    for (int j = 0; j < 3; j++)
    {
        EXPECT_EQ(wedges[j][0].getComponent(0), c.getComponent(0)) << "every wedge starts at the corner";
    }

    // Just above a straight angle: one arc point, two wedges.
    Sil::buildWedgeSilhouettes(c, startDir, zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), kPi + 0.01f, 2.0f, upZ(), s, wedges,
                               bounds, outer);
    EXPECT_EQ(wedges.getSize(), 2);
}

TEST(zvaiNavMeshErosionSilhouettesTest, CornersWithinAStraightAngleGetNothing)
{
    zvaiNavMesh mesh;
    buildGrid(mesh, 2, 1, 1.0f);
    Sil::Store store(mesh.getNumFaces());
    // A convex boundary corner (pi/2) and a straight one (pi).
    Sil::extrudeCorner(mesh, 0, edgeFrom(mesh, 0, 0.0f, 0.0f), 0.25f, upZ(), 1.1636f, store);
    Sil::extrudeCorner(mesh, 1, edgeFrom(mesh, 1, 1.0f, 0.0f), 0.25f, upZ(), 1.1636f, store);
    for (int f = 0; f < mesh.getNumFaces(); f++)
    {
        EXPECT_EQ(store.getNumSilhouettesForFace(f), 0);
    }
}

TEST(zvaiNavMeshErosionSilhouettesTest, WedgesReachOnlyTheFacesTheirWidenedRangeAllows)
{
    zvaiNavMesh mesh;
    buildL(mesh);
    const int upper = faceAt(mesh, 3.75f, 6.25f);
    const int middle = faceAt(mesh, 3.75f, 3.75f);
    const int right = faceAt(mesh, 6.25f, 3.75f);
    Sil::Store store(mesh.getNumFaces());
    Sil::extrudeCorner(mesh, upper, edgeFrom(mesh, upper, 5.0f, 5.0f), 0.5f, upZ(), 1.1636f, store);
    // Ranges [0, pi/2], [pi/2, pi], [pi, 3pi/2] widened by pi/4 against wedges over [pi/2, 5pi/8],
    // [5pi/8, 7pi/8], [7pi/8, pi]; the floods never cross the edges through the corner.
    EXPECT_EQ(store.getNumSilhouettesForFace(upper), 2);
    EXPECT_EQ(store.getNumSilhouettesForFace(middle), 3);
    EXPECT_EQ(store.getNumSilhouettesForFace(right), 2);
    for (int f = 0; f < mesh.getNumFaces(); f++)
    {
        if (f != upper && f != middle && f != right)
        {
            EXPECT_EQ(store.getNumSilhouettesForFace(f), 0) << f;
        }
    }
    // The wedges lie in the middle face's quarter, within the outer radius.
    zvArray<zvArray<zvVector4f>> loops;
    store.gatherSilhouettesForFace(middle, loops);
    for (const zvArray<zvVector4f>& loop : loops)
    {
        for (const zvVector4f& p : loop)
        {
            EXPECT_LE(p.getComponent(0), 5.0f + 1e-5f);
            EXPECT_LE(p.getComponent(1), 5.0f + 1e-5f);
            EXPECT_LE(length(zvVector4f(p.getComponent(0) - 5.0f, p.getComponent(1) - 5.0f, 0.0f)), 0.55f);
        }
    }
}

TEST(zvaiNavMeshErosionSilhouettesTest, BandsReachTheFacesWithinTheRadius)
{
    struct Case
    {
        const char* name;
        int rows;
        float cell;
        float r;
        int reached;
    };
    // A column of cells over the bottom boundary edge of the first.
    const Case cases[] = {{"square face wider than r", 2, 1.0f, 0.5f, 1},
                          {"strip narrower than r", 5, 0.2f, 0.5f, 3},
                          {"far edge exactly at r", 4, 0.25f, 0.5f, 2}};
    for (const Case& c : cases)
    {
        zvaiNavMesh mesh;
        buildGrid(mesh, 1, c.rows, c.cell);
        Sil::Store store(mesh.getNumFaces());
        Sil::expandSegment(mesh, 0, edgeFrom(mesh, 0, 0.0f, 0.0f), c.r, upZ(), store);
        int reached = 0;
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const int n = store.getNumSilhouettesForFace(f);
            EXPECT_LE(n, 1) << c.name;
            reached += n;
            if (n == 1)
            {
                EXPECT_LT(f, c.reached) << c.name << ": only the nearest faces";
            }
        }
        EXPECT_EQ(reached, c.reached) << c.name;
    }

    // The rectangle itself: the edge and its copy moved r inward.
    zvaiNavMesh mesh;
    buildGrid(mesh, 1, 1, 2.0f);
    Sil::Store store(1);
    Sil::expandSegment(mesh, 0, edgeFrom(mesh, 0, 2.0f, 0.0f), 0.5f, upZ(), store);
    zvArray<zvArray<zvVector4f>> loops;
    store.gatherSilhouettesForFace(0, loops);
    ASSERT_EQ(loops.getSize(), 1);
    ASSERT_EQ(loops[0].getSize(), 4);
    const float expected[4][2] = {{2.0f, 0.0f}, {2.0f, 2.0f}, {1.5f, 2.0f}, {1.5f, 0.0f}};
    for (int k = 0; k < 4; k++)
    {
        EXPECT_FLOAT_EQ(loops[0][k].getComponent(0), expected[k][0]) << k;
        EXPECT_FLOAT_EQ(loops[0][k].getComponent(1), expected[k][1]) << k;
    }
}

TEST(zvaiNavMeshErosionSilhouettesTest, BandVisitsRedoAFaceOnlyForAnUncoveredInterval)
{
    Sil::SegmentVisits visits;
    EXPECT_TRUE(visits.visit(3, 0.2f, 0.8f));
    EXPECT_FALSE(visits.visit(3, 0.3f, 0.5f)) << "covered";
    EXPECT_FALSE(visits.visit(3, 0.2f, 0.8f)) << "the same interval";
    EXPECT_TRUE(visits.visit(4, 0.3f, 0.5f)) << "another face";
    EXPECT_TRUE(visits.visit(3, 0.1f, 0.9f)) << "wider";
    EXPECT_FALSE(visits.visit(3, 0.15f, 0.85f));
}
