// Erosion of whole meshes: what is left of simple floors, which edges are
// eroded, what the run reports, and the refusals of bad input.

#include "zvaiNavMeshErosionTestMeshes.h"

#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Support/zvTimerCapture.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>

using namespace zvaiErosionTest;

namespace
{
    // Id under which the one-time warning is reported. The square test enables it and counts it by
    // this value, so a different id here would make that count 0.
    const zvUint32 kBetaWarning = 0xe40dbe7a;

    /// Erodes mesh with radius r; the messages of the run are kept in capture.
    zvResult erode(const zvaiNavMesh& mesh, float r, zvaiNavMesh& out,
                   zvaiNavMeshGenerationProgressCallback* callback = ZV_NULL)
    {
        // The settings store the radius as a character width of 2r, so r = 0.5 is passed on as a
        // width of 1. The object must outlive the call, because its destructor releases the
        // reference to the settings.
        Settings settings(r);
        return zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, callback);
    }

    void expectValidMesh(const zvaiNavMesh& mesh)
    {
        // The capture has to exist before the validator runs. A mesh passes only if the validator
        // returns true and also prints nothing, so a complaint that doesn't change the result
        // still fails the test.
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
        EXPECT_EQ("", capture.text());
    }

    /// Gives every edge of the mesh one data word: 1 (never eroded) on the boundary.
    void protectBoundary(zvaiNavMesh& mesh)
    {
        // With one word per edge, the data of edge e sits at index e, which the loop below relies
        // on. Any edge data the mesh already had is overwritten.
        mesh.m_edgeDataStriding = 1;
        mesh.m_edgeData.setSize(mesh.getNumEdges());
        for (int e = 0; e < mesh.getNumEdges(); e++)
        {
            // Interior edges get 0 and so stay erodible: once a test blocks such an edge, it is
            // cut even though the boundary around it is protected.
            mesh.m_edgeData[e] = mesh.getEdge(e).hasOpposite() ? 0 : 1;
        }
    }

    /// Calls f with the position of every vertex a face's edge starts at.
    template <typename F> void forEachUsedVertex(const zvaiNavMesh& mesh, F&& f)
    {
        // Going through the faces instead of the vertex array leaves out vertices that no face
        // uses. A vertex shared by several faces is handed to f once for each of them.
        for (int fi = 0; fi < mesh.getNumFaces(); fi++)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(fi);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                f(mesh.getVertex(mesh.getEdge(e).m_a));
            }
        }
    }

    // Records the arguments of each progress call in order and answers false, the abort answer
    // that the progress test expects to have no effect.
    struct CountingCallback : public zvaiNavMeshGenerationProgressCallback
    {
        bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            m_calls.push_back({step, current, total});
            return false;
        }
        std::vector<std::vector<int>> m_calls;
    };
    /// The cut runs through the face cutter the module registers.
    class zvaiNavMeshErosionTest : public ::testing::Test
    {
    protected:
        void SetUp() override { zvModuleRegistration::registerModule(); }
    };
} // namespace

TEST_F(zvaiNavMeshErosionTest, SquareLeavesTheInnerSquareAndReportsItsRun)
{
    // A single 10 x 10 cell whose four edges are all boundary, so a band is cut along each side.
    zvaiNavMesh mesh;
    buildGrid(mesh, 1, 1, 10.0f);
    zvaiNavMesh out;
    {
        zvTest::MessageCapture capture;
        // Another test in the same process may already have used up the single showing, so the
        // warning is switched on again to make the count below independent of test order.
        zvError::getInstancePtr()->setEnabled(int(kBetaWarning), true);
        // Must be alive before the run starts, or the labels of its timers would be missed.
        zvTest::TimerCapture timers;
        ASSERT_EQ(erode(mesh, 0.5f, out), ZV_SUCCESS);
        const std::vector<std::string> labels = timers.labels();
        for (const char* label : {"TterodeNavMesh", "TtMake cutters", "TtCut instance", "TtClean up", "TtCompact"})
        {
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
        }
        // The beta warning is shown once per process.
        zvaiNavMesh again;
        // This run falls within the same capture as the first, so a count of exactly 1 shows that
        // the second run stayed silent.
        ASSERT_EQ(erode(mesh, 0.5f, again), ZV_SUCCESS);
        EXPECT_EQ(capture.countId(kBetaWarning), 1) << capture.text();
        EXPECT_TRUE(capture.contains("Nav mesh erosion (with SHRINK_NAV_MESH) is in beta.")) << capture.text();
    }
    // Each side loses 0.5 at both ends: 10 - 2 * 0.5 = 9, and 9 * 9 = 81.
    EXPECT_NEAR(meshArea(out), 81.0, 1e-3);
    EXPECT_EQ(out.m_erosionRadius, 0.5f);
    expectValidMesh(out);
    forEachUsedVertex(out,
                      [](const zvVector4f& p)
                      {
                          for (int i = 0; i < 2; i++)
                          {
                              EXPECT_GE(p.getComponent(i), 0.5f - 1e-4f);
                              EXPECT_LE(p.getComponent(i), 9.5f + 1e-4f);
                          }
                      });
}

TEST_F(zvaiNavMeshErosionTest, LShapeKeepsTheRoundedInnerCorner)
{
    // [0, 10]^2 without its top right quarter: the inner corner at (5, 5) leaves a quarter disc's
    // complement of the 0.5 square in front of it.
    zvaiNavMesh mesh;
    // Index 3 is y * 2 + x with x = 1 and y = 1, the top right cell.
    buildGrid(mesh, 2, 2, 5.0f, {3});
    zvaiNavMesh out;
    ASSERT_EQ(erode(mesh, 0.5f, out), ZV_SUCCESS);
    // The outline shrinks to 9 x 9 = 81 and the missing quarter grows to 5 x 5 = 25 inside it,
    // which leaves 56 with a square corner. The bands do not cover the 0.5 square diagonally in
    // front of the corner, and there only the quarter disc is cut: 0.25 - 0.196 = 0.054 is added
    // back.
    const double exact = 56.0 + 0.25 - 0.25 * 3.14159265358979 / 4.0;
    EXPECT_NEAR(meshArea(out), exact, 0.01 * exact);
    EXPECT_LE(meshArea(out), 56.0 + 0.25);
    expectValidMesh(out);
    // No face corner is nearer the inner corner than r (the wedges lie outside the circle).
    forEachUsedVertex(out,
                      [](const zvVector4f& p)
                      {
                          // Without the corner's wedges the bands alone would leave a face corner
                          // at (5, 5) itself, at distance 0. The area would change by just 0.2, so
                          // this distance is the sharper check.
                          const double dx = p.getComponent(0) - 5.0, dy = p.getComponent(1) - 5.0;
                          EXPECT_GE(std::sqrt(dx * dx + dy * dy), 0.5 - 1e-3);
                      });
}

TEST_F(zvaiNavMeshErosionTest, OnlyBoundaryAndBlockedEdgesWithoutTheKeepMarkAreEroded)
{
    // Every boundary edge marked 1: nothing is cut.
    {
        zvaiNavMesh mesh;
        buildGrid(mesh, 2, 1, 5.0f);
        protectBoundary(mesh);
        zvaiNavMesh out;
        ASSERT_EQ(erode(mesh, 0.5f, out), ZV_SUCCESS);
        EXPECT_NEAR(meshArea(out), 50.0, 1e-3);
        // The two cells come through as two faces, neither merged nor split.
        EXPECT_EQ(out.getNumFaces(), 2);
    }
    // The interior edge pair blocked: a band of r on either side of it.
    {
        zvaiNavMesh mesh;
        buildGrid(mesh, 2, 2, 5.0f);
        protectBoundary(mesh);
        for (int e = 0; e < mesh.getNumEdges(); e++)
        {
            zvaiNavMesh::Edge& edge = mesh.m_edges[e];
            const float xa = mesh.getVertex(edge.m_a).getComponent(0);
            const float xb = mesh.getVertex(edge.m_b).getComponent(0);
            // Exact comparison works because the grid computes this coordinate as 1 * 5.0f. The
            // test matches both directions of both edge pairs on the line x = 5, four edges in
            // all, so each side of the line is eroded.
            if (edge.hasOpposite() && xa == 5.0f && xb == 5.0f)
            {
                edge.m_flags |= zvaiNavMesh::EDGE_BLOCKED;
            }
        }
        zvaiNavMesh out;
        ASSERT_EQ(erode(mesh, 0.5f, out), ZV_SUCCESS);
        // The line is 10 long and loses 0.5 on either side: 10 * 1 = 10 of the 100.
        EXPECT_NEAR(meshArea(out), 100.0 - 10.0, 1e-2);
        expectValidMesh(out);
    }
}

TEST_F(zvaiNavMeshErosionTest, ClosedSurfaceIsOnlyRepairedAndTooSmallFloorVanishes)
{
    // A cube's six faces: every edge linked, nothing to erode.
    zvaiNavMesh cube;
    const std::vector<zvVector4f> corners = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0),
                                             zvVector4f(0, 1, 0), zvVector4f(0, 0, 1), zvVector4f(1, 0, 1),
                                             zvVector4f(1, 1, 1), zvVector4f(0, 1, 1)};
    for (const zvVector4f& c : corners)
    {
        cube.m_vertices.pushBack(c);
    }
    // Each loop winds counter-clockwise seen from outside, so two neighbouring faces run along
    // their shared edge in opposite directions and the edges can be linked.
    const std::vector<std::vector<int>> loops = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    {
        // The corners are already in the mesh and are not flat, so no 2D points are passed.
        std::vector<Point> none;
        zvaiRepairTest::buildLinkedMesh(cube, none, loops);
    }
    // Precondition of the test: a single unlinked edge would count as boundary and be eroded.
    for (int e = 0; e < cube.getNumEdges(); e++)
    {
        ASSERT_TRUE(cube.getEdge(e).hasOpposite());
    }
    zvaiNavMesh out;
    ASSERT_EQ(erode(cube, 0.25f, out), ZV_SUCCESS);
    // Across +z the side faces are slivers the repair removes; the top and bottom stay whole.
    zvaiNavMesh welded;
    // Welding changes the mesh in place, so the expected result is made on a copy, with the weld
    // threshold that settings of the same radius give.
    ASSERT_EQ(welded.copy(cube), ZV_SUCCESS);
    zvReal quantum = 0.0f;
    zvaiVertexWelding::weldVertices(welded, upZ(), Settings(0.25f)->m_weldThreshold, quantum);
    zvaiVertexWelding::removeCollapsedFaces(welded);
    ASSERT_EQ(out.getNumFaces(), welded.getNumFaces());
    EXPECT_EQ(out.getNumFaces(), 2);
    for (int f = 0; f < out.getNumFaces(); f++)
    {
        EXPECT_EQ(out.getFace(f).m_numEdges, 4);
    }

    zvaiNavMesh small;
    // Bands of 0.5 from opposite sides overlap on a floor 0.8 wide, so nothing is left. An empty
    // result still counts as success.
    buildGrid(small, 1, 1, 0.8f);
    zvaiNavMesh gone;
    ASSERT_EQ(erode(small, 0.5f, gone), ZV_SUCCESS);
    EXPECT_EQ(gone.getNumFaces(), 0);
}

TEST_F(zvaiNavMeshErosionTest, ProgressIsToldEvery256FacesAndCannotStopTheRun)
{
    zvaiNavMesh mesh;
    buildGrid(mesh, 30, 20, 1.0f);
    CountingCallback callback;
    zvaiNavMesh out;
    ASSERT_EQ(erode(mesh, 0.25f, out, &callback), ZV_SUCCESS);
    // 30 * 20 = 600 faces give calls at 0, 256 and 512; the next multiple, 768, lies past the end.
    const std::vector<std::vector<int>> expected = {{9, 0, 600}, {9, 256, 600}, {9, 512, 600}};
    EXPECT_EQ(callback.m_calls, expected);
    // Each dimension loses 2 * 0.25, so the full area is eroded although the callback answered
    // false at the first call.
    EXPECT_NEAR(meshArea(out), 29.5 * 19.5, 1e-2) << "the abort answer is ignored";
}

TEST_F(zvaiNavMeshErosionTest, BadInputIsRefusedWithTheMeshCopied)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float r;
        zvVector4f up;
        bool nanVertex;
    };
    // The tilted up vector has unit length (0.36 + 0.64 = 1), so that case is refused for its
    // direction and not for its length.
    const Case cases[] = {{"zero radius", 0.0f, upZ(), false},
                          {"negative radius", -0.5f, upZ(), false},
                          {"NaN radius", nan, upZ(), false},
                          {"infinite radius", inf, upZ(), false},
                          {"up off the axes", 0.5f, zvVector4f(0.6f, 0.0f, 0.8f, 0.0f), false},
                          {"zero up", 0.5f, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), false},
                          {"NaN vertex", 0.5f, upZ(), true}};
    for (const Case& c : cases)
    {
        zvaiNavMesh mesh;
        buildGrid(mesh, 2, 2, 5.0f);
        if (c.nanVertex)
        {
            // Vertex 4 is the centre of the 3 x 3 points, which all four cells share.
            mesh.m_vertices[4] = zvVector4f(nan, 5.0f, 0.0f, 0.0f);
        }
        Settings settings(c.r);
        settings->m_up = c.up;
        zvaiNavMesh out;
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL), ZV_FAILURE) << c.name;
        EXPECT_TRUE(capture.contains("the mesh is kept as it is")) << c.name << ": " << capture.text();
        // Counts are compared and not positions, since a NaN coordinate would not equal even its
        // own copy.
        EXPECT_EQ(out.getNumFaces(), mesh.getNumFaces()) << c.name;
        EXPECT_EQ(out.getNumEdges(), mesh.getNumEdges()) << c.name;
        EXPECT_EQ(out.getNumVertices(), mesh.getNumVertices()) << c.name;
    }
}

TEST_F(zvaiNavMeshErosionTest, SeededGridsStayValidAndShrinkWithTheRadius)
{
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        std::mt19937 rng(seed);
        // Gives 8 to 12 by 6 to 10 cells. The standard fixes the output of this generator for a
        // given seed, so a failing seed can be replayed.
        const int nx = 8 + int(rng() % 5), ny = 6 + int(rng() % 5);
        std::vector<int> holes;
        for (int i = 0; i < 4; i++)
        {
            // An index may be drawn twice. That only means fewer holes, as the grid merely asks
            // whether a cell is listed.
            holes.push_back(int(rng() % zvUint32(nx * ny)));
        }
        zvaiNavMesh mesh;
        buildGrid(mesh, nx, ny, 1.0f, holes);
        for (int e = 0; e < mesh.getNumEdges(); e++)
        {
            // A number is drawn for interior edges only, so swapping the two conditions would
            // change every later draw. The two directions of a pair are drawn separately, and one
            // may be blocked without the other.
            if (mesh.getEdge(e).hasOpposite() && rng() % 10 == 0)
            {
                mesh.m_edges[e].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
            }
        }
        double previous = meshArea(mesh);
        // The radii must ascend: each area is compared with that of the radius before it, and the
        // first with the uneroded mesh.
        for (float r : {0.1f, 0.2f, 0.35f, 0.5f})
        {
            zvaiNavMesh out;
            ASSERT_EQ(erode(mesh, r, out), ZV_SUCCESS) << seed << " " << r;
            expectValidMesh(out);
            const double area = meshArea(out);
            EXPECT_LE(area, previous + 1e-4) << seed << " r " << r;
            EXPECT_GT(area, 0.0) << seed << " r " << r;
            previous = area;
        }
    }
}

TEST_F(zvaiNavMeshErosionTest, EveryAxisUpErodesTheSame)
{
    // The L turned so that +z goes to each axis (faces stay counter-clockwise about up).
    struct Case
    {
        const char* name;
        zvVector4f up;
        int axis[3];
        float sign[3];
    };
    // Input axis i goes to axis[i], multiplied by sign[i]. For +y the point (1, 2, 0) becomes (1,
    // 0, -2). Each case is a rotation and not a mirroring, which would turn the faces clockwise
    // about up.
    const Case cases[] = {{"+z", zvVector4f(0, 0, 1), {0, 1, 2}, {1, 1, 1}},
                          {"-z", zvVector4f(0, 0, -1), {0, 1, 2}, {1, -1, -1}},
                          {"+y", zvVector4f(0, 1, 0), {0, 2, 1}, {1, -1, 1}},
                          {"+x", zvVector4f(1, 0, 0), {1, 2, 0}, {1, 1, 1}}};
    const double exact = 56.0 + 0.25 - 0.25 * 3.14159265358979 / 4.0;
    for (const Case& c : cases)
    {
        zvaiNavMesh mesh;
        buildGrid(mesh, 2, 2, 5.0f, {3});
        for (zvVector4f& v : mesh.m_vertices)
        {
            float in[3] = {v.getComponent(0), v.getComponent(1), v.getComponent(2)};
            float out[3] = {0, 0, 0};
            for (int i = 0; i < 3; i++)
            {
                out[c.axis[i]] = c.sign[i] * in[i];
            }
            v = zvVector4f(out[0], out[1], out[2], 0.0f);
        }
        // The vertices were moved in place, so the bounding box has to be computed again.
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
        Settings settings(0.5f);
        settings->m_up = c.up;
        zvaiNavMesh out;
        ASSERT_EQ(zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL), ZV_SUCCESS) << c.name;
        // Area about up: half the sum of the edges' cross products, projected.
        double area = 0.0;
        for (int f = 0; f < out.getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& face = out.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const zvVector4f& a = out.getVertex(out.getEdge(e).m_a);
                const zvVector4f& b = out.getVertex(out.getEdge(e).m_b);
                const double cx =
                    double(a.getComponent(1)) * b.getComponent(2) - double(a.getComponent(2)) * b.getComponent(1);
                const double cy =
                    double(a.getComponent(2)) * b.getComponent(0) - double(a.getComponent(0)) * b.getComponent(2);
                const double cz =
                    double(a.getComponent(0)) * b.getComponent(1) - double(a.getComponent(1)) * b.getComponent(0);
                // Because each face is a closed loop, the sum doesn't depend on where the origin
                // lies. Faces wound the wrong way about up would count as negative, so the
                // comparison below checks the winding too.
                area += 0.5 * (cx * c.up.getComponent(0) + cy * c.up.getComponent(1) + cz * c.up.getComponent(2));
            }
        }
        EXPECT_NEAR(area, exact, 0.01 * exact) << c.name;
    }
}
