/*
 * Builds small navigation meshes, searches them, and checks the corridor of edges that an edge
 * path makes from the result, then the steering that aims a character through that corridor. The
 * main fixture shares one world, one search input, one output and one path: a test fills the
 * input, searches, may rewrite the output, builds, and then reads the path's edges. Several
 * steering tests skip the search and push hand-made edges into a path, while the random walk runs
 * the whole chain from search to local goal. A corner's fourth component carries its radius,
 * negative on the left and positive on the right, so point comparisons leave it out. Bad input is
 * checked through the ids of the messages captured during a call.
 */
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>

#include <Ai/Pathfinding/Character/zvaiEdgePathSteeringUtil.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    /// The checks made while a seam's following transform is built.
    void expectSeamChecksPass(const zvTest::MessageCapture& capture)
    {
        // Each id gets its own expectation, so a failure prints in hex which check fired.
        for (const zvUint32 id : {0x1F45AF11u, 0x1F45AF12u, 0x1F45AF13u, 0x1F45AF15u, 0x1F45AF16u})
            EXPECT_FALSE(capture.hasId(id)) << std::hex << id;
    }

    // The fourth component is zero because this is a direction. Searches, path building and
    // steering here share it, as the grids lie in the xy plane.
    const zvVector4f s_up(0, 0, 1, 0);

    // Also used for edge indices, since edges are packed with their section in the same way. In
    // section 0 the packed key equals the plain index.
    zvaiPackedKey face0(int f)
    {
        return zvaiGetPackedKey(0, f);
    }

    // Returns a new mesh whose first reference belongs to the caller. Cells become faces row by
    // row, so in a 4 x 4 grid face 4 lies above face 0, and the sides of face f are edges 4 * f to
    // 4 * f + 3.
    zvaiNavMesh* grid(int nx, int ny)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, nx, ny);
        return mesh;
    }

    /// A world over one mesh at section 0, and edge paths built from its searches.
    struct zvaiEdgePathTest : public ::testing::Test
    {
        // The mesh is a parameter so that derived fixtures can run the same search and build steps
        // over a wall or a climbing mesh.
        explicit zvaiEdgePathTest(zvaiNavMesh* mesh = grid(4, 4)) : m_world(mesh)
        {
            m_path = new zvaiEdgePath();
            // This warning is given once and then stays quiet, and that state lives in the
            // process-wide error handler. Arming it here keeps the outcome of a test independent
            // of the tests that ran before it.
            zvError::getInstance().setEnabled(0x492F3B03, true);
        }
        // The path is reference counted, so it is released and not deleted. The body runs before
        // the members are destroyed, so the world still exists at that moment.
        ~zvaiEdgePathTest() override { m_path->removeReference(); }

        zvaiStreamingCollection& collection() const { return *m_world.m_world->m_streamingCollection; }
        zvaiNavMeshInstance& instance() const { return *collection().getInstanceAt(0); }

        // Replaces the goal lists instead of adding to them, so a test can call this twice and
        // goal index 0 still names its single goal.
        void input(const zvVector4f& start, int startFace, const zvVector4f& goal, int goalFace)
        {
            m_input.m_searchParameters.m_up = s_up;
            m_input.m_startPoint = start;
            m_input.m_startFaceKey = face0(startFace);
            m_input.m_goalPoints.clear();
            m_input.m_goalFaceKeys.clear();
            m_input.m_goalPoints.pushBack(goal);
            m_input.m_goalFaceKeys.pushBack(face0(goalFace));
        }
        // The status is not checked here. A test that depends on success has to assert it before
        // building.
        void search() { zvaiPathfindingUtil::findPath(collection(), m_input, m_output); }
        // Turn radii left at 0 are below the character's radius and so end up equal to it. Calling
        // this again rebuilds the same path from the current output; edges of the earlier build do
        // not pile up.
        void build(zvReal radius, zvReal left = 0.0f, zvReal right = 0.0f)
        {
            zvaiSectionAccessor accessor(collection());
            m_path->init(m_input, m_output, radius, left, right, s_up, accessor, ZV_NULL);
        }
        /// Every vertex's clearance set to value (as its stored half).
        void setClearances(zvReal value)
        {
            for (int v = 0; v < instance().getNumVertices(); ++v)
                instance().setGlobalVertexClearance(v, zvSimdReal(value));
        }

        zvaiTest::MeshWorld m_world;
        zvaiPathfindingUtil::FindPathInput m_input;
        // Tests edit this between search() and build() to get a truncated result or a fixed
        // sequence of crossings.
        zvaiPathfindingUtil::FindPathOutput m_output;
        // Holds the one reference that the destructor gives back.
        zvaiEdgePath* m_path;
    };

    // The fourth component is left out on purpose: on corners it is a signed radius and on planes
    // a distance, and tests that care about it compare it separately.
    void expectNear3(const zvVector4f& a, const zvVector4f& b, zvReal tolerance)
    {
        EXPECT_NEAR(a.getComponent<0>(), b.getComponent<0>(), tolerance);
        EXPECT_NEAR(a.getComponent<1>(), b.getComponent<1>(), tolerance);
        EXPECT_NEAR(a.getComponent<2>(), b.getComponent<2>(), tolerance);
    }

    // Computes col3 + x * col0 + y * col1 + z * col2. The point's fourth component is never read,
    // so a corner with its radius in it can be passed as it is.
    zvVector4f transformPoint(const zvMatrix4f& m, const zvVector4f& p)
    {
        zvVector4f out = m.m_col3;
        out.setAddMul(out, m.m_col0, p.getComponent<0>());
        out.setAddMul(out, m.m_col1, p.getComponent<1>());
        out.setAddMul(out, m.m_col2, p.getComponent<2>());
        return out;
    }
} // namespace

// Start and goal share a face, so the search crosses nothing and the goal is the corridor's sole
// edge: both ends coincide, the radius is 0 and the offset -1 says that it is no edge of the face.
TEST_F(zvaiEdgePathTest, OneFaceGivesOnePointEdgeAtTheGoal)
{
    input(zvVector4f(0.2f, 0.2f, 0), 0, zvVector4f(0.7f, 0.6f, 0), 0);
    search();
    ASSERT_EQ(m_output.m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED);
    ASSERT_TRUE(m_output.m_visitedEdges.isEmpty());
    // The left turn radius 0.1 is below the character's 0.3 and must be raised to it, while 0.5 on
    // the right is large enough to stay.
    build(0.3f, 0.1f, 0.5f);
    ASSERT_EQ(m_path->getNumEdges(), 1);
    const zvaiEdgePath::Edge& e = m_path->getEdge(0);
    EXPECT_TRUE(e.isPoint());
    EXPECT_EQ(e.m_left.getComponent<3>(), 0.0f);
    expectNear3(e.m_left, zvVector4f(0.7f, 0.6f, 0), 1e-6f);
    EXPECT_EQ(e.m_edge.m_edgeOffset, -1);
    // Turn radii below the character's are raised to it.
    EXPECT_EQ(m_path->m_leftTurnRadius, 0.3f);
    EXPECT_EQ(m_path->m_rightTurnRadius, 0.5f);
    zvVector4f goal;
    // Starts at a value that differs from the expected 0, so the check passes only if getGoalPoint
    // writes the section.
    int section = -2;
    EXPECT_TRUE(m_path->getGoalPoint(goal, section));
    EXPECT_EQ(section, 0);
}

// Faces 0 to 3 lie in a row, so the path crosses three edges. A complete result would add the goal
// as a fourth; a truncated one stops at the last crossing because the goal was not reached.
TEST_F(zvaiEdgePathTest, TruncatedResultsWarnOnceAndEndWithoutAGoalEdge)
{
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(3.5f, 0.5f, 0), 3);
    search();
    ASSERT_EQ(m_output.m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED);
    const int crossed = m_output.m_visitedEdges.getSize();
    ASSERT_EQ(crossed, 3);
    // The search did succeed. Overwriting the status gives a truncated result with known
    // crossings, without having to exhaust a search buffer.
    m_output.m_outputParameters.m_status = zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED;
    zvTest::MessageCapture capture;
    build(0.3f);
    // The second build has the same truncated input and must add no second warning.
    build(0.3f);
    EXPECT_EQ(capture.countId(0x492F3B03), 1);
    EXPECT_EQ(m_path->getNumEdges(), crossed);
    EXPECT_FALSE(m_path->endsAtPoint());
}

// Starts from one good search result and spoils a single property for each row, so the message
// that appears can be tied to that property.
TEST_F(zvaiEdgePathTest, BadInputsAreReported)
{
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(2.5f, 0.5f, 0), 2);
    search();
    struct Row
    {
        const char* name;
        zvReal radius;
        // The input holds one goal, so 0 is the valid index, -1 means that no goal was reached and
        // 3 lies outside the list.
        int goalIndex;
        bool clearEdges;
        zvUint32 id;
        // Scales the up vector. The default keeps it at unit length, so the rows that test
        // something else can leave it out.
        zvReal upLength = 1.0f;
    };
    const Row rows[] = {
        {"zero radius", 0.0f, 0, false, 0x709E98C9},
        {"no edges, no goal", 0.3f, -1, true, 0x44D5F661},
        {"goal index outside the input", 0.3f, 3, false, 0x44D5F662},
        {"up not unit length", 0.3f, 0, false, 0x44D5F664, 2.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row fills a fresh output, so the changed goal index and the missing edges do not
        // carry over to the next row.
        zvaiPathfindingUtil::FindPathOutput copy;
        copy.m_outputParameters = m_output.m_outputParameters;
        copy.m_outputParameters.m_goalIndex = row.goalIndex;
        // With clearEdges set the copy keeps an empty edge list. Together with goal index -1 there
        // is then nothing at all to build a path from.
        if (!row.clearEdges)
            for (int i = 0; i < m_output.m_visitedEdges.getSize(); ++i)
                copy.m_visitedEdges.pushBack(m_output.m_visitedEdges[i]);
        zvTest::MessageCapture capture;
        zvaiSectionAccessor accessor(collection());
        zvVector4f up;
        up.setMul(s_up, zvSimdReal(row.upLength));
        m_path->init(m_input, copy, row.radius, 0, 0, up, accessor, ZV_NULL);
        EXPECT_TRUE(capture.hasId(row.id));
        // A goal the input does not hold adds no goal edge.
        if (row.goalIndex == 3)
        {
            // The visited edges are still turned into path edges, so the count equals the
            // crossings, without the one extra edge that a valid goal adds.
            EXPECT_EQ(m_path->getNumEdges(), copy.m_visitedEdges.getSize());
        }
    }
}

// A corner's radius depends on the clearance stored at its vertex and on the room along the edge,
// which is 1 long here. The rows cover no radius at all, the full turn radius, and two radii that
// must share the edge.
TEST_F(zvaiEdgePathTest, CornerRadiiFollowTheVertexClearances)
{
    // One edge crossed: face 0 to face 1 through x = 1, left (1, 1), right (1, 0).
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(1.5f, 0.5f, 0), 1);
    search();
    ASSERT_EQ(m_output.m_visitedEdges.getSize(), 1);
    struct Row
    {
        const char* name;
        zvReal radius;
        zvReal clearanceLeftVertex;
        zvReal clearanceRightVertex;
        zvReal left;
        zvReal right;
    };
    const zvReal max = instance().m_maxGlobalClearance;
    // With 0.3 on both sides the corners need 0.6 of the edge and each keeps its radius. With 0.8
    // they would need 1.6, so equal clearances split the edge into 0.5 and 0.5. With clearances 1
    // and 3 the tighter vertex gets the larger share: 3 / (1 + 3) = 0.75 on the left and 0.25 on
    // the right.
    const Row rows[] = {
        {"unlimited clearances", 0.4f, max, max, 0.0f, 0.0f},
        {"short edge, equal clearances", 0.8f, 0.0f, 0.0f, 0.5f, 0.5f},
        {"short edge, clearances 1 and 3", 5.0f, 1.0f, 3.0f, 0.75f, 0.25f},
        {"room for the turn radii", 0.3f, 0.0f, 0.0f, 0.3f, 0.3f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Puts back the maximum everywhere first, because clearances are stored in the shared
        // instance and would otherwise remain from the row before.
        setClearances(max);
        // The mask keeps the low 22 bits of the packed key, which are the edge's index within its
        // section. The edge runs from (1, 0) to (1, 1), so its end m_b is the left corner and its
        // start m_a the right one.
        instance().setGlobalVertexClearance(instance().getEdge(m_output.m_visitedEdges[0] & 0x3FFFFF).m_b,
                                            zvSimdReal(row.clearanceLeftVertex));
        instance().setGlobalVertexClearance(instance().getEdge(m_output.m_visitedEdges[0] & 0x3FFFFF).m_a,
                                            zvSimdReal(row.clearanceRightVertex));
        build(row.radius);
        ASSERT_EQ(m_path->getNumEdges(), 2);
        const zvaiEdgePath::Edge& e = m_path->getEdge(0);
        expectNear3(e.m_left, zvVector4f(1, 1, 0), 1e-6f);
        expectNear3(e.m_right, zvVector4f(1, 0, 0), 1e-6f);
        // The left radius is stored negative, so it is negated before the comparison; the right
        // one is compared as it is.
        EXPECT_NEAR(-e.m_left.getComponent<3>(), row.left, 1e-3f);
        EXPECT_NEAR(e.m_right.getComponent<3>(), row.right, 1e-3f);
        // A crossing is named by the face being left and the edge's offset within that face, not
        // by the edge's index in the mesh.
        EXPECT_EQ(e.m_edge.m_faceKey.m_key, face0(0));
        EXPECT_EQ(e.m_edge.m_edgeOffset, zvaiTest::SIDE_RIGHT);
    }
}

namespace
{
    /// A path of the one edge from face 0 over the user edge, built as the path's init builds
    /// each edge; face ends on the far face. The seam checks must stay quiet.
    zvaiEdgePath* crossUserEdge(zvaiTest::MeshWorld& world, int userEdge, zvaiPackedKey& face)
    {
        // The caller receives the path's first reference and has to release it.
        zvaiEdgePath* path = new zvaiEdgePath();
        // init() is not called here, so the members it would have set are filled by hand. The
        // striding is in place before expandEdges() makes room for the edge, because the path
        // keeps its edge data in step with its edges.
        path->m_characterRadius = 0.3f;
        path->m_leftTurnRadius = path->m_rightTurnRadius = 0.3f;
        path->m_edgeDataStriding = world.m_world->m_streamingCollection->getInstanceAt(0)->getEdgeDataStriding();
        zvaiSectionAccessor accessor(*world.m_world->m_streamingCollection);
        zvVector4f up = s_up;
        // Goes in as the face being left and comes out as the face on the far side, which the
        // tests then check.
        face = face0(0);
        int section = 0;
        bool climbing = false;
        zvTest::MessageCapture capture;
        path->initEdge(accessor, ZV_NULL, face0(userEdge), up, face, section, climbing, path->expandEdges(1));
        expectSeamChecksPass(capture);
        return path;
    }
} // namespace

// Removing the middle of three cells leaves faces 0 and 1 without a common side, so the user edge
// pair is the one link between them.
TEST_F(zvaiEdgePathTest, UserEdgesHaveNoRadiiAndNameOnlyTheirFace)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::GridOptions options;
    options.m_nx = 3;
    options.m_ny = 1;
    options.m_holes = {1};
    zvaiTest::buildGrid(*mesh, options);
    const int userEdge = zvaiTest::addUserEdgePair(*mesh, 0, 1, 1, 3, 1.0f);
    zvaiTest::MeshWorld world(mesh);
    zvaiPackedKey face;
    zvaiEdgePath* path = crossUserEdge(world, userEdge, face);
    const zvaiEdgePath::Edge& e = path->getEdge(0);
    EXPECT_TRUE(e.isUserEdge());
    EXPECT_EQ(e.m_left.getComponent<3>(), 0.0f);
    EXPECT_EQ(e.m_right.getComponent<3>(), 0.0f);
    EXPECT_EQ(e.m_edge.m_edgeOffset, -1);
    EXPECT_EQ(e.m_edge.m_faceKey.m_key, face0(0));
    EXPECT_EQ(face, face0(1));
    // The far face's own end of the pair lands on this edge's end points.
    zvVector4f oa, ob;
    world.m_world->m_streamingCollection->getInstanceAt(0)->getEdgePointsLocal(
        int(mesh->getEdge(userEdge).m_oppositeEdge), oa, ob);
    // The two edges of a pair run in opposite directions, so the start of the opposite edge meets
    // the end of this one, which is its left corner. The transform carries points from the far
    // face's side of the seam to this one.
    expectNear3(transformPoint(e.m_followingTransform, oa), e.m_left, 1e-4f);
    path->removeReference();
}

// Guards against fixed tolerances in the seam checks: a valid seam with a change of scale, far
// from the origin, must not be reported.
TEST(zvaiEdgePathSeamTest, TheChecksScaleWithTheEdgeRatioAndTheDistanceFromTheOrigin)
{
    // A unit square and a half-size square turned 37 degrees, far from the origin, joined by a
    // user edge pair from the first's right side to the second's left: the seam doubles lengths
    // and float rounding alone moves its points by more than a millimetre there.
    const float x0 = 54321.37f, y0 = -23456.71f, bx = x0 + 3.3f, by = y0 + 0.2f;
    // (c, s) is one side of the second square, of length 0.5, and (-s, c) is the same side turned
    // a quarter to the left. Adding them in turn gives the four vertices in counterclockwise
    // order.
    const float c = 0.5f * std::cos(0.645771823f), s = 0.5f * std::sin(0.645771823f);
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::addPolygon(*mesh, {zvVector4f(x0, y0, 0), zvVector4f(x0 + 1, y0, 0), zvVector4f(x0 + 1, y0 + 1, 0),
                                 zvVector4f(x0, y0 + 1, 0)});
    zvaiTest::addPolygon(*mesh, {zvVector4f(bx, by, 0), zvVector4f(bx + c, by + s, 0),
                                 zvVector4f(bx + c - s, by + s + c, 0), zvVector4f(bx - s, by + c, 0)});
    const int userEdge = zvaiTest::addUserEdgePair(*mesh, 0, 1, 1, 4 + 3, 1.0f);
    // The polygons were added one by one, so the mesh's box is computed from the final vertices
    // before the mesh goes into a world.
    zvAabbUtil::calcAabbOfPoints(mesh->m_vertices.begin(), mesh->getNumVertices(), mesh->m_aabb);
    zvaiTest::MeshWorld world(mesh);
    zvaiPackedKey face;
    zvaiEdgePath* path = crossUserEdge(world, userEdge, face);
    EXPECT_EQ(face, face0(1));
    const zvaiEdgePath::Edge& e = path->getEdge(0);
    zvVector4f oa, ob;
    world.m_world->m_streamingCollection->getInstanceAt(0)->getEdgePointsLocal(
        int(mesh->getEdge(userEdge).m_oppositeEdge), oa, ob);
    // The tolerance is far wider than the 1e-4 used near the origin, because the rounding of the
    // far side's points is doubled by the seam's scale.
    expectNear3(transformPoint(e.m_followingTransform, oa), e.m_left, 0.05f);
    expectNear3(transformPoint(e.m_followingTransform, ob), e.m_right, 0.05f);
    path->removeReference();
}

namespace
{
    struct zvaiEdgePathClimbingTest : public zvaiEdgePathTest
    {
        // Static because it supplies an argument to the base class constructor, which runs before
        // any part of this object exists.
        static zvaiNavMesh* floorAndWall()
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildClimbingMesh(*mesh, 3, 3);
            return mesh;
        }
        zvaiEdgePathClimbingTest() : zvaiEdgePathTest(floorAndWall()) {}
    };
} // namespace

// A path that climbs from the floor onto a wall needs a transform at the seam, so that steering
// can go on as if the wall lay flat behind the floor. Floor faces are 0 to 8 and wall faces start
// at 9, so the goal 9 + 3 + 1 is the middle cell of the wall's second row.
TEST_F(zvaiEdgePathClimbingTest, TheHingeFoldsTheWallIntoTheFloorsFrame)
{
    // From floor cell (1, 1) up the wall to its face at height 1..2 above x 1..2.
    input(zvVector4f(1.5f, 1.5f, 0), 4, zvVector4f(1.5f, 3, 1.5f), 9 + 3 + 1);
    search();
    ASSERT_EQ(m_output.m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED);
    zvTest::MessageCapture capture;
    build(0.3f);
    expectSeamChecksPass(capture);
    int hinge = -1;
    // Finds the edge where the floor meets the wall, at y = 3 and z = 0. The mesh's coordinates
    // are small whole numbers, so exact comparison works. The last edge is left out so that hinge
    // + 1 is a valid index below.
    for (int i = 0; i + 1 < m_path->getNumEdges(); ++i)
        if (m_path->getEdge(i).m_left.getComponent<1>() == 3.0f &&
            m_path->getEdge(i).m_right.getComponent<1>() == 3.0f && m_path->getEdge(i).m_left.getComponent<2>() == 0.0f)
            hinge = i;
    // Has to stop the test, since a missing hinge would leave -1 as the index for getEdge().
    ASSERT_GE(hinge, 0);
    const zvaiEdgePath::Edge& e = m_path->getEdge(hinge);
    const zvMatrix4f& m = e.m_followingTransform;
    // The hinge edge keeps the up of the face being left; the edge after it already has the up of
    // the wall.
    expectNear3(e.m_up, zvVector4f(0, 0, 1), 1e-5f);
    expectNear3(m_path->getEdge(hinge + 1).m_up, zvVector4f(0, -1, 0), 1e-5f);
    // The hinge's points stay, the wall's up becomes the floor's, a point on the wall lies flat
    // beyond the seam, and the rotation keeps its handedness.
    expectNear3(transformPoint(m, e.m_left), e.m_left, 1e-4f);
    expectNear3(transformPoint(m, e.m_right), e.m_right, 1e-4f);
    zvVector4f up;
    // Turns the wall's up (0, -1, 0) by the rotation columns alone. It is a direction, so the
    // translation in the last column must not be added.
    up.setMul(m.m_col0, 0.0f);
    up.setAddMul(up, m.m_col1, -1.0f);
    expectNear3(up, zvVector4f(0, 0, 1), 1e-4f);
    // The point is 1 above the hinge on the wall, so once unfolded it lies 1 beyond y = 3, at y =
    // 4 on the floor's plane.
    expectNear3(transformPoint(m, zvVector4f(1.5f, 3, 1.0f)), zvVector4f(1.5f, 4, 0), 1e-4f);
    zvVector4f c;
    c.setCross(m.m_col0, m.m_col1);
    // (col0 x col1) . col2 is the determinant of the rotation. A mirrored fold could also keep the
    // hinge in place, but it would make this negative.
    EXPECT_GT(c.dot<3>(m.m_col2).getReal(), 0.0f);
    // Covers the goal edge too, which crosses no seam but must still hold a usable matrix.
    for (int i = 0; i < m_path->getNumEdges(); ++i)
        EXPECT_TRUE(m_path->getEdge(i).m_followingTransform.isOk());
}

namespace
{
    /// A wall of n x h unit cells, two triangles each, tilted 63 degrees from the floor and turned
    /// 30 degrees about z, far from the origin: in float its faces' normals differ by rounding alone.
    struct zvaiEdgePathTiltedWallTest : public zvaiEdgePathTest
    {
        static constexpr int s_n = 4;
        static constexpr int s_h = 6;
        // Gives the point u cells along the wall and v cells up its slope. The two directions are
        // perpendicular unit vectors, so the cells stay unit squares. Everything is computed in
        // double and rounded to float once at the end, which leaves each vertex with its own small
        // error.
        static zvaiTestDetail::Point at(double u, double v)
        {
            const double yaw = 30.0 * M_PI / 180.0, tilt = 63.0 * M_PI / 180.0;
            const double along[3] = {std::cos(yaw), std::sin(yaw), 0.0};
            const double slope[3] = {-std::sin(yaw) * std::cos(tilt), std::cos(yaw) * std::cos(tilt), std::sin(tilt)};
            const double origin[3] = {123.4, -57.8, 31.3};
            zvaiTestDetail::Point p;
            for (int i = 0; i < 3; ++i)
                p[size_t(i)] = float(origin[i] + u * along[i] + v * slope[i]);
            return p;
        }
        static zvaiNavMesh* wall()
        {
            zvaiTestDetail::QuadMesh m;
            // Cell (u, v) becomes face 2 * (v * s_n + u), the lower triangle, followed by the
            // upper one. With 4 x 6 cells the faces run from 0 to 47, and the last is the upper
            // triangle of the top right cell.
            for (int v = 0; v < s_h; ++v)
                for (int u = 0; u < s_n; ++u)
                {
                    m.triangle(at(u, v), at(u + 1, v), at(u + 1, v + 1));
                    m.triangle(at(u, v), at(u + 1, v + 1), at(u, v + 1));
                }
            zvaiNavMesh* mesh = new zvaiNavMesh();
            m.build(*mesh);
            // Adds the climbing flag to those the builder has set. The cast is needed because the
            // bitwise or yields an int.
            mesh->m_flags = zvUint8(mesh->m_flags | zvaiNavMesh::MESH_CLIMBING);
            return mesh;
        }
        static zvVector4f point(double u, double v)
        {
            const zvaiTestDetail::Point p = at(u, v);
            return zvVector4f(p[0], p[1], p[2]);
        }
        zvaiEdgePathTiltedWallTest() : zvaiEdgePathTest(wall()) {}
    };
} // namespace

// The normals of neighbouring triangles differ by rounding alone. If that were taken for a fold,
// the transform would rest on a badly defined hinge axis, so each one must come out as a plain
// rigid transform. Start and goal are the centroids of their triangles: (2/3, 1/3) is the mean of
// (0, 0), (1, 0) and (1, 1).
TEST_F(zvaiEdgePathTiltedWallTest, NearlyCoplanarFacesNeedNoHinge)
{
    // From the bottom left cell's lower triangle to the top right cell's upper one.
    input(point(2.0 / 3, 1.0 / 3), 0, point(s_n - 2.0 / 3, s_h - 1.0 / 3), 2 * (s_n * s_h) - 1);
    search();
    ASSERT_EQ(m_output.m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED);
    zvTest::MessageCapture capture;
    build(0.3f);
    expectSeamChecksPass(capture);
    // Requires more edges than the wall has rows, so that the checks below run over a long path.
    ASSERT_GT(m_path->getNumEdges(), s_h);
    for (int i = 0; i < m_path->getNumEdges(); ++i)
    {
        SCOPED_TRACE(i);
        const zvMatrix4f& m = m_path->getEdge(i).m_followingTransform;
        const zvVector4f* c[3] = {&m.m_col0, &m.m_col1, &m.m_col2};
        // Takes the six pairs of columns with b not below a: a column with itself must give 1 and
        // two different columns 0, which shows that the transform neither scales nor skews.
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b)
                EXPECT_NEAR(c[a]->dot<3>(*c[b]).getReal(), a == b ? 1.0f : 0.0f, 1e-5f);
        // The wall stays where it is: nothing to fold.
        expectNear3(transformPoint(m, m_path->getEdge(i).m_left), m_path->getEdge(i).m_left, 1e-4f);
    }
}

// A following corner is packed into 16 bits per edge and side. 0x8000 says that the search was
// made, the next two bits are both set for a corner found on the left, and the low 13 bits hold
// how many edges further on the corner lies.
TEST_F(zvaiEdgePathTest, FollowingCornerWords)
{
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(3.5f, 0.5f, 0), 3);
    search();
    build(0.3f);
    ASSERT_EQ(m_path->getNumEdges(), 4);
    EXPECT_FALSE(m_path->isFollowingCornerCalculated(1, true));
    m_path->setNoFollowingCorner(1, true);
    // Calculated, but without a corner: this differs from a word never written, so the search need
    // not be repeated.
    EXPECT_EQ(m_path->getFollowingCornerInfo(1, true).m_data, 0x8000);
    int edge = -1;
    bool left = false;
    EXPECT_FALSE(m_path->getFollowingCorner(1, true, edge, left));
    m_path->setFollowingCorner(1, false, 1, true);
    // The corner is on edge 1 and the word belongs to edge 1, so the stored offset is 1 - 1 = 0
    // and only the flags are seen.
    EXPECT_EQ(m_path->getFollowingCornerInfo(1, false).m_data, 0x8000 | 0x4000 | 0x2000);
    EXPECT_TRUE(m_path->getFollowingCorner(1, false, edge, left));
    EXPECT_EQ(edge, 1);
    EXPECT_TRUE(left);
    // An offset beyond 13 bits is reported and stored as no corner, leaving the flags alone.
    zvTest::MessageCapture capture;
    // The offset from edge 0 is 9000, but 13 bits hold at most 8191. Written unchecked, it would
    // run into the flag bits.
    m_path->setFollowingCorner(0, true, 9000, false);
    EXPECT_TRUE(capture.hasId(0x27D13818));
    EXPECT_EQ(m_path->getFollowingCornerInfo(0, true).m_data, 0x8000);
}

// State a is updated with an invalid face key and state b by the position-only method. Both start
// out equal, so equal indices afterwards show that the first falls back to the second.
TEST_F(zvaiEdgePathTest, UnknownFaceUpdatesFromThePositionAlone)
{
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(3.5f, 0.5f, 0), 3);
    search();
    build(0.3f);
    for (zvReal x : {0.5f, 1.5f, 2.5f, 3.4f})
    {
        SCOPED_TRACE(x);
        const zvVector4f p(x, 0.5f, 0);
        zvaiEdgePath::TraversalState a = m_path->initTraversalState(), b = a;
        EXPECT_TRUE(m_path->updateTraversalState(a, p, ZVAI_INVALID_PACKED_KEY, true, 0.1f, collection(), ZV_NULL));
        m_path->updateTraversalStateFromPosition(b, p);
        EXPECT_EQ(a.m_currentEdgeIndex, b.m_currentEdgeIndex);
        EXPECT_EQ(a.m_faceEdgeIndex, b.m_faceEdgeIndex);
    }
    // With the face known the state names the edge that leaves it.
    zvaiEdgePath::TraversalState s = m_path->initTraversalState();
    // The point is in face 1. Edge 0 leads from face 0 to face 1 and edge 1 from face 1 to face 2,
    // so both indices must be 1.
    EXPECT_TRUE(
        m_path->updateTraversalState(s, zvVector4f(1.5f, 0.5f, 0), face0(1), true, 0.1f, collection(), ZV_NULL));
    EXPECT_EQ(s.m_faceEdgeIndex, 1);
    EXPECT_EQ(s.m_currentEdgeIndex, 1);
}

// One step goes through an edge into the neighbouring face and picks the next edge there that
// holds the same corner. Repeating it turns round the vertex until a boundary stops it.
TEST_F(zvaiEdgePathTest, CornerWalksCrossTheEdgeAndTurnAroundItsVertex)
{
    // Face 0's right edge (1,0)->(1,1): around its left vertex (1,1) lies face 1's bottom... the
    // edge before face 1's left edge, which ends at (1,1).
    zvaiSectionAccessor accessor(collection());
    zvaiPackedKey edge = face0(0 * 4 + zvaiTest::SIDE_RIGHT), face = face0(0);
    ASSERT_EQ(zvaiEdgePath::stepAroundLeftCorner(accessor, edge, face), ZV_SUCCESS);
    EXPECT_EQ(face, face0(1));
    EXPECT_EQ(edge, face0(4 + zvaiTest::SIDE_TOP));
    // Both keys are changed in place by each step, so they are set again before turning the other
    // way. Round the right vertex (1, 0) the next edge is the bottom of face 1, which starts
    // there.
    edge = face0(zvaiTest::SIDE_RIGHT);
    face = face0(0);
    ASSERT_EQ(zvaiEdgePath::stepAroundRightCorner(accessor, edge, face), ZV_SUCCESS);
    EXPECT_EQ(edge, face0(4 + zvaiTest::SIDE_BOTTOM));
    // A boundary edge cannot be crossed.
    edge = face0(zvaiTest::SIDE_BOTTOM);
    face = face0(0);
    EXPECT_EQ(zvaiEdgePath::stepAroundLeftCorner(accessor, edge, face), ZV_FAILURE);
    // A failed step clears both keys, so a caller that needs the old edge has to keep its own
    // copy.
    EXPECT_EQ(edge, ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(face, ZVAI_INVALID_PACKED_KEY);
    edge = face0(zvaiTest::SIDE_BOTTOM);
    // Steps back from the bottom side to the left one and then forward again, staying in the face.
    // Returning to the same edge shows that the two calls undo each other.
    zvaiEdgePath::stepToPreviousEdgeInFace(accessor, edge, face0(0));
    EXPECT_EQ(edge, face0(zvaiTest::SIDE_LEFT));
    zvaiEdgePath::stepToNextEdgeInFace(accessor, edge, face0(0));
    EXPECT_EQ(edge, face0(zvaiTest::SIDE_BOTTOM));
}

// Steering over hand-made corridors in the xy plane (no sections: the steering frame is the
// corridor's own), and over searched paths of the grid.
namespace
{
    // Builds an edge with the same conventions as a built path: negative radius on the left,
    // positive on the right. The identity transform means that nothing is folded between one edge
    // and the next, so all corners are in one frame.
    zvaiEdgePath::Edge corridorEdge(zvReal lx, zvReal ly, zvReal rx, zvReal ry, zvReal radius, zvUint8 flags = 0)
    {
        zvaiEdgePath::Edge e;
        e.m_left = zvVector4f(lx, ly, 0, -radius);
        e.m_right = zvVector4f(rx, ry, 0, radius);
        e.m_up = s_up;
        e.m_followingTransform.setIdentity();
        e.m_edge = zvaiPersistentEdgeKey();
        e.m_flags = flags;
        return e;
    }

    // Both ends coincide and the radius is 0, which is how a path marks that it ends at a goal and
    // not at an opening.
    zvaiEdgePath::Edge pointEdge(zvReal x, zvReal y)
    {
        return corridorEdge(x, y, x, y, 0.0f);
    }

    // Owns a path whose edges are pushed in directly, without init(). The path has no goal data or
    // mesh behind it, so it suits calls that read nothing but the edges.
    struct Corridor
    {
        explicit Corridor(std::initializer_list<zvaiEdgePath::Edge> edges) : m_path(new zvaiEdgePath())
        {
            m_path->m_characterRadius = 0.3f;
            for (const zvaiEdgePath::Edge& e : edges)
                m_path->m_edges.pushBack(e);
        }
        ~Corridor() { m_path->removeReference(); }

        // Runs one steering query and keeps its results in the members. Section -1 and no
        // collection keep the corridor's own frame. The state is taken by value, so one state can
        // serve several queries.
        int goal(const zvVector4f& position, zvaiEdgePath::TraversalState state = zvaiEdgePath::TraversalState())
        {
            return zvaiEdgePathSteeringUtil::calcLocalGoal(*m_path, state, position, -1, ZV_NULL, m_direction,
                                                           m_sideNormal, m_corner, m_plane, m_edge, m_isLeft);
        }

        zvaiEdgePath* m_path;
        zvVector4f m_direction, m_sideNormal, m_corner, m_plane;
        int m_edge = -1;
        bool m_isLeft = false;
    };
} // namespace

// Each block is one corridor with a fixed outcome: a visible goal, an open end, a corner to go
// round, a user edge on the way, and a path already used up.
TEST(zvaiEdgePathSteeringTest, LocalGoalsAlongStraightAndTurningCorridors)
{
    {
        SCOPED_TRACE("point goal in view");
        Corridor c({corridorEdge(1, 2, 1, 0, 0.3f), pointEdge(3, 1)});
        ASSERT_EQ(c.goal(zvVector4f(0, 1, 0)), zvaiEdgePathSteeringUtil::LOCAL_GOAL_FOUND);
        // The direction is not normalized: it is the whole way from (0, 1) to (3, 1). The side
        // normal is up x direction, so it has the same length 3 and points to the left.
        expectNear3(c.m_direction, zvVector4f(3, 0, 0), 1e-5f);
        expectNear3(c.m_sideNormal, zvVector4f(0, 3, 0), 1e-5f);
        expectNear3(c.m_corner, zvVector4f(3, 1, 0), 1e-6f);
        EXPECT_EQ(c.m_edge, 1);
        EXPECT_FALSE(c.m_isLeft);
        // No user edge lies ahead, so the plane stays zero.
        EXPECT_TRUE(c.m_plane.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    }
    {
        SCOPED_TRACE("truncated corridor, every opening in view");
        Corridor c({corridorEdge(1, 2, 1, 0, 0.3f), corridorEdge(2, 2, 2, 0, 0.3f)});
        ASSERT_EQ(c.goal(zvVector4f(0, 1, 0)), zvaiEdgePathSteeringUtil::LOCAL_GOAL_OPEN_END);
        // Without a goal the aim goes to the middle of the last opening, whose ends are (2, 2) and
        // (2, 0).
        expectNear3(c.m_corner, zvVector4f(2, 1, 0), 1e-5f);
        EXPECT_NEAR(c.m_direction.getComponent<1>(), 0.0f, 1e-5f);
        EXPECT_TRUE(c.m_isLeft);
    }
    {
        SCOPED_TRACE("left turn");
        const zvReal r = 0.3f;
        Corridor c({corridorEdge(2, 1, 2, 0, r), corridorEdge(2, 1, 3, 1, r), pointEdge(2.5f, 3.5f)});
        const zvVector4f p(0.5f, 0.5f, 0);
        ASSERT_EQ(c.goal(p), zvaiEdgePathSteeringUtil::LOCAL_GOAL_FOUND);
        EXPECT_TRUE(c.m_isLeft);
        expectNear3(c.m_corner, zvVector4f(2, 1, 0), 1e-6f);
        // The corner is 1.5 ahead and 0.5 to the left, so the squared distance is 2.5. The tangent
        // to a circle of radius 0.3 then has the squared length 2.5 - 0.09 = 2.41.
        const zvReal d2 = 1.5f * 1.5f + 0.5f * 0.5f;
        EXPECT_NEAR(c.m_direction.lengthSquared<3>().getReal(), d2 - r * r, 1e-4f);
        // The aim passes the corner on its right, at the corner radius.
        zvVector4f touch;
        touch.setAdd(p, c.m_direction);
        EXPECT_NEAR(touch.distanceTo(zvVector4f(2, 1, 0)).getReal(), r, 1e-4f);
        EXPECT_LT(touch.getComponent<1>(), 1.0f);
    }
    {
        SCOPED_TRACE("user edge ahead");
        Corridor c({corridorEdge(1, 2, 1, 0, 0.0f, zvaiNavMesh::EDGE_USER), pointEdge(3, 1)});
        ASSERT_EQ(c.goal(zvVector4f(0, 1, 0)), zvaiEdgePathSteeringUtil::LOCAL_GOAL_FOUND);
        // The plane holds the user edge's line x = 1 as -x + 1 = 0. It is positive on the near
        // side: the character at x = 0 gets 1, its distance to the edge.
        expectNear3(c.m_plane, zvVector4f(-1, 0, 0), 1e-6f);
        EXPECT_NEAR(c.m_plane.getComponent<3>(), 1.0f, 1e-6f);
    }
    {
        SCOPED_TRACE("no edges left");
        Corridor c({pointEdge(3, 1)});
        zvaiEdgePath::TraversalState s;
        // Equals the number of edges, which is the state after the last one has been passed.
        s.m_currentEdgeIndex = 1;
        EXPECT_EQ(c.goal(zvVector4f(0, 1, 0), s), zvaiEdgePathSteeringUtil::LOCAL_GOAL_NO_EDGES);
    }
}

// A character standing on the first edge of its corridor, as one placed on a grid line is, is crossing
// it: the goal lies through the corridor ahead, not at an end of the edge under its feet (walking there
// it steps off the edge's line and back and never gets through). Seen edge-on from beyond an end, the
// edge still gives the nearer corner.
TEST(zvaiEdgePathSteeringTest, ACharacterOnTheEdgeItIsCrossingAimsThroughTheCorridor)
{
    // Says that the character's face is known and that edge 0 leaves it, as updateTraversalState()
    // does when it is given a face.
    zvaiEdgePath::TraversalState onFace;
    onFace.m_faceEdgeIndex = 0;
    const struct
    {
        const char* m_name;
        zvVector4f m_position;
        bool m_through;
    } cases[] = {
        {"on the edge", zvVector4f(1.0f, 0.6f, 0), true},
        {"a hair in front of it", zvVector4f(1.0f + 1e-5f, 0.6f, 0), true},
        {"a hair behind it", zvVector4f(1.0f - 1e-5f, 0.6f, 0), true},
        {"on its line beyond the right end", zvVector4f(1.0f, 1.3f, 0), false},
    };
    // In the first three rows the point lies between the ends of edge 0, at most 1e-5 from its
    // line, where rounding could put it on either side. In the last row it lies 0.3 beyond the
    // right end (1, 1), so that corner really is in the way.
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.m_name);
        // Heading for -x: the left corners are at y = 0.
        Corridor c({corridorEdge(1, 0, 1, 1, 0.0f), corridorEdge(0, 0, 0, 1, 0.0f), pointEdge(-1.5f, 0.5f)});
        ASSERT_EQ(c.goal(row.m_position, onFace), zvaiEdgePathSteeringUtil::LOCAL_GOAL_FOUND);
        if (row.m_through)
        {
            EXPECT_LT(c.m_direction.getComponent<0>(), -0.5f);
            // The aim must come from an edge further on; edge 0 would mean walking along the line
            // under the character's feet.
            EXPECT_GE(c.m_edge, 1);
        }
        else
        {
            EXPECT_EQ(c.m_edge, 0);
            expectNear3(c.m_corner, zvVector4f(1, 1, 0), 1e-6f);
        }
    }
}

// findFollowingCorner() does the search and getFollowingCorner() keeps its answer in the path's
// word for that edge and side. The last edge has no edge after it, and this negative answer is
// cached as well.
TEST(zvaiEdgePathSteeringTest, FollowingCornersAreSearchedOnceAndCached)
{
    Corridor c({corridorEdge(2, 1, 2, 0, 0.3f), corridorEdge(2, 1, 3, 1, 0.3f), pointEdge(2.5f, 3.5f)});
    int edge = -1;
    bool left = false;
    EXPECT_EQ(zvaiEdgePathSteeringUtil::findFollowingCorner(*c.m_path, 2, true, edge, left),
              zvaiEdgePathSteeringUtil::FOLLOWING_CORNER_LAST_EDGE);
    EXPECT_FALSE(zvaiEdgePathSteeringUtil::getFollowingCorner(*c.m_path, 2, true, edge, left));
    EXPECT_EQ(c.m_path->getFollowingCornerInfo(2, true).m_data, 0x8000);

    const bool found = zvaiEdgePathSteeringUtil::getFollowingCorner(*c.m_path, 0, true, edge, left);
    const zvUint16 word = c.m_path->getFollowingCornerInfo(0, true).m_data;
    EXPECT_TRUE(c.m_path->isFollowingCornerCalculated(0, true));
    // A second call reads the word and leaves it as it was.
    int edge2 = -1;
    bool left2 = false;
    // Filled into separate variables, so the cached answer is compared with the searched one and
    // not with itself.
    EXPECT_EQ(zvaiEdgePathSteeringUtil::getFollowingCorner(*c.m_path, 0, true, edge2, left2), found);
    EXPECT_EQ(c.m_path->getFollowingCornerInfo(0, true).m_data, word);
    if (found)
    {
        EXPECT_EQ(edge2, edge);
        EXPECT_EQ(left2, left);
        // A following corner has to lie further along than the edge it was asked for, or steering
        // would make no progress.
        EXPECT_GT(edge, 0);
    }
}

TEST(zvaiEdgePathSteeringTest, TheFollowingCornerOfALeftTurnIsTheNextCornerThatBlocksTheView)
{
    // The corridor turns left round (2, 1) from going +x to going +y. With the goal at (3.5, 2.5)
    // the line from that corner to the goal runs through (3, 2), so the corner after it is the
    // right corner (3, 2); edges 2 and 3 both hold it, and the funnel's side moves on to the later
    // one, as equal tangents count as narrowing. With the goal at (2.5, 3.5) nothing blocks and
    // the goal itself follows, its two equal tangents counting as right.
    const zvReal r = 0.3f;
    struct Row
    {
        const char* name;
        zvaiEdgePath::Edge last;
        zvaiEdgePath::Edge goal;
        int edge;
        bool isLeft;
    };
    const Row rows[] = {
        {"S-bend", corridorEdge(3, 3, 3, 2, r), pointEdge(3.5f, 2.5f), 3, false},
        {"goal in view", corridorEdge(2, 3, 3, 3, r), pointEdge(2.5f, 3.5f), 4, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Corridor c({corridorEdge(2, 1, 2, 0, r), corridorEdge(2, 1, 3, 1, r), corridorEdge(2, 2, 3, 2, r), row.last,
                    row.goal});
        int edge = -1;
        // Starts as the opposite of the expected side, so the check fails if the call leaves it
        // unwritten.
        bool left = !row.isLeft;
        EXPECT_EQ(zvaiEdgePathSteeringUtil::findFollowingCorner(*c.m_path, 0, true, edge, left),
                  zvaiEdgePathSteeringUtil::FOLLOWING_CORNER_FOUND);
        EXPECT_EQ(edge, row.edge);
        EXPECT_EQ(left, row.isLeft);
    }
}

// Feeds each helper with numbers that can be checked by hand, including the degenerate positions
// that a walking character can reach.
TEST(zvaiEdgePathSteeringTest, GeometryHelpers)
{
    struct SpeedRow
    {
        zvReal distance, maxSpeed, currentSpeed, acceleration, expected;
        bool limited;
        bool reports;
    };
    // The speed follows v * v = v0 * v0 + 2 * a * d, capped at the maximum. From rest with
    // acceleration 1 over distance 2 it is sqrt(4) = 2, below 10 and so limited; with a maximum of
    // 1 the cap applies. In the last row 1 - 4 = -3 has no root, so the speed is 0 and the case is
    // reported.
    const SpeedRow speeds[] = {
        {2, 10, 0, 1, 2, true, false},
        {2, 1, 0, 1, 1, false, false},
        // No acceleration keeps the current speed; a speed that cannot cover the distance stops.
        {2, 10, 3, 0, 3, true, false},
        {2, 1, 3, 0, 1, false, false},
        {2, 10, 1, -1, 0, true, true},
    };
    for (const SpeedRow& row : speeds)
    {
        zvTest::MessageCapture capture;
        bool limited = !row.limited;
        const zvReal v = zvaiEdgePathSteeringUtil::calcReachableSpeed(row.distance, row.maxSpeed, row.currentSpeed,
                                                                      row.acceleration, limited);
        EXPECT_NEAR(v, row.expected, 1e-6f);
        EXPECT_EQ(limited, row.limited);
        EXPECT_EQ(capture.hasId(0x63165A12), row.reports);
        // Catches a root taken of a negative number, which would yield NaN and spread through the
        // steering.
        EXPECT_TRUE(std::isfinite(v));
    }

    zvVector4f tp, n, tp2, n2;
    // On the corner itself there is no direction to aim along.
    zvaiEdgePathSteeringUtil::calcTangentsFromPoint(zvVector4f(1, 1, 0), zvVector4f(1, 1, 0), zvVector4f(1, 1, 0, 0.3f),
                                                    zvVector4f(1, 1, 0, 0.3f), s_up, tp, tp2, n, n2);
    EXPECT_TRUE(tp.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    EXPECT_TRUE(n.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    // Inside a corner's circle the aim degenerates to a short sideways step of 0.01 / d.
    zvaiEdgePathSteeringUtil::calcTangentFromPoint(zvVector4f(0, 0, 0), zvVector4f(0.1f, 0, 0, 0.5f), s_up, tp, n);
    // The distance is 0.1 and the radius 0.5, so no tangent exists. The step is 0.01 / 0.1 = 0.1
    // long and has no part along x, the direction towards the centre.
    EXPECT_NEAR(tp.length<3>().getReal(), 0.1f, 1e-5f);
    EXPECT_NEAR(tp.getComponent<0>(), 0.0f, 1e-6f);

    // Circles at different heights meet in the plane across up: the touching points carry no height.
    zvVector4f p1, p2;
    zvaiEdgePathSteeringUtil::calcTangentBetweenCircles(zvVector4f(0, 0, 5, 1), zvVector4f(4, 0, -3, -1), s_up, p1, p2);
    EXPECT_NEAR(p1.getComponent<2>(), 0.0f, 1e-6f);
    EXPECT_NEAR(p2.getComponent<2>(), 0.0f, 1e-6f);
    zvVector4f q1, q2;
    // The same circles with their heights removed must give the same touching points as the pair
    // at heights 5 and -3.
    zvaiEdgePathSteeringUtil::calcTangentBetweenCircles(zvVector4f(0, 0, 0, 1), zvVector4f(4, 0, 0, -1), s_up, q1, q2);
    expectNear3(p1, q1, 1e-6f);
    expectNear3(p2, q2, 1e-6f);

    zvMatrix4f m;
    // The plane is x - 1 = 0. A point at x = 3 is 2 in front of it and moves back by twice that,
    // to 3 - 4 = -1, while y and z stay.
    zvaiEdgePathSteeringUtil::calcReflection(zvVector4f(1, 0, 0, -1), m);
    expectNear3(transformPoint(m, zvVector4f(3, 2, 1)), zvVector4f(-1, 2, 1), 1e-6f);
    EXPECT_TRUE(m.isAffineTransformation());

    // The distance is taken across up, so the height 5 does not count: 0.2 from the segment is
    // inside the radius 0.3, and 0.4 is not.
    EXPECT_TRUE(zvaiEdgePathSteeringUtil::isInsideCapsule(zvVector4f(0.5f, 0.2f, 5), zvVector4f(0, 0, 0, -0.3f),
                                                          zvVector4f(1, 0, 0, 0.3f), s_up));
    EXPECT_FALSE(zvaiEdgePathSteeringUtil::isInsideCapsule(zvVector4f(0.5f, 0.4f, 0), zvVector4f(0, 0, 0, -0.3f),
                                                           zvVector4f(1, 0, 0, 0.3f), s_up));
    // The legs are 3 and 4 long. The rise of 0.05 is below the given 0.1 and is left out; counted
    // in, it would make the sum about 7.0004 and miss the tolerance.
    EXPECT_NEAR(zvaiEdgePathSteeringUtil::calcTwoSegmentLength(zvVector4f(0, 0, 0), zvVector4f(3, 0, 0.05f),
                                                               zvVector4f(3, 4, 0.05f), s_up, 0.1f),
                7.0f, 1e-5f);
}

// The world holds section 0 alone, so section 40 stands for one that is not loaded. Different
// codes tell whether the steering frame's section or the edge's section is missing; 0 means that
// the transform was found.
TEST_F(zvaiEdgePathTest, UnloadedSectionsAreAnsweredByTheirCodes)
{
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(2.5f, 0.5f, 0), 2);
    search();
    build(0.3f);
    zvMatrix4f m;
    EXPECT_EQ(zvaiEdgePathSteeringUtil::getSectionTransform(0, m_path->getEdge(0), &collection(), m), 0);
    EXPECT_EQ(zvaiEdgePathSteeringUtil::getSectionTransform(-1, m_path->getEdge(0), &collection(), m), 0);
    EXPECT_EQ(zvaiEdgePathSteeringUtil::getSectionTransform(40, m_path->getEdge(0), &collection(), m),
              zvaiEdgePathSteeringUtil::LOCAL_GOAL_STEERING_SECTION_UNLOADED);
    // Works on a copy of the edge, so the path itself keeps its valid key.
    zvaiEdgePath::Edge moved = m_path->getEdge(0);
    moved.m_edge.m_faceKey.m_key = zvaiGetPackedKey(40, 0);
    EXPECT_EQ(zvaiEdgePathSteeringUtil::getSectionTransform(0, moved, &collection(), m),
              zvaiEdgePathSteeringUtil::LOCAL_GOAL_EDGE_SECTION_UNLOADED);
}

// A point that walks along the local goal in 0.05 m steps, updating where it is along the path,
// reaches every goal of seeded searches on a grid with holes without leaving the mesh.
TEST(zvaiEdgePathSteeringTest, WalkingTheLocalGoalReachesEveryGoalOnTheMesh)
{
    zvaiTest::GridOptions options;
    options.m_nx = 10;
    options.m_ny = 10;
    options.m_holes = {12, 13, 14, 22, 45, 46, 55, 56, 67, 77, 87, 31, 41, 51};
    zvaiNavMesh* mesh = new zvaiNavMesh();
    // Maps each cell to its face, with a negative entry for a hole. Holes shift the face numbers,
    // so a cell's number cannot be used as its face index.
    const std::vector<int> faces = zvaiTest::buildGrid(*mesh, options);
    zvaiTest::MeshWorld world(mesh);
    const zvaiStreamingCollection& collection = *world.m_world->m_streamingCollection;
    // The fixed seed repeats the same trials on each run. The standard does not fix how the
    // distributions use the generator, so another standard library may draw other cells.
    std::mt19937 random(118);
    std::uniform_int_distribution<int> cell(0, 99);
    // Keeps start and goal at least 0.2, the character radius used below, away from the sides of
    // their cells.
    std::uniform_real_distribution<float> within(0.2f, 0.8f);
    int walked = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        int a = cell(random), b = cell(random);
        if (faces[size_t(a)] < 0 || faces[size_t(b)] < 0 || a == b)
            continue;
        const zvVector4f start(zvReal(a % 10) + within(random), zvReal(a / 10) + within(random), 0);
        const zvVector4f goal(zvReal(b % 10) + within(random), zvReal(b / 10) + within(random), 0);
        zvaiPathfindingUtil::FindPathInput in;
        in.m_searchParameters.m_up = s_up;
        in.m_startPoint = start;
        in.m_startFaceKey = face0(faces[size_t(a)]);
        in.m_goalPoints.pushBack(goal);
        in.m_goalFaceKeys.pushBack(face0(faces[size_t(b)]));
        zvaiPathfindingUtil::FindPathOutput out;
        zvaiPathfindingUtil::findPath(collection, in, out);
        // A pair without a complete path says nothing about steering, so it is skipped and not
        // counted.
        if (out.m_outputParameters.m_status != zvaiAstarOutputParameters::SEARCH_SUCCEEDED)
            continue;
        zvaiEdgePath* path = new zvaiEdgePath();
        zvaiSectionAccessor accessor(collection);
        path->init(in, out, 0.2f, 0.2f, 0.2f, s_up, accessor, ZV_NULL);
        zvaiEdgePath::TraversalState state = path->initTraversalState();
        zvVector4f p = start;
        bool arrived = false;
        // Bounds the walk at 4000 * 0.05 = 200 m, so a point that circles or swings back and forth
        // fails the test and does not hang it.
        for (int step = 0; step < 4000 && !arrived; ++step)
        {
            // The cells are unit squares with the origin at a corner of cell 0, so rounding down
            // gives the column and row. The range is checked before the face table is read.
            const int x = int(std::floor(p.getComponent<0>())), y = int(std::floor(p.getComponent<1>()));
            const bool onMesh = x >= 0 && x < 10 && y >= 0 && y < 10 && faces[size_t(y * 10 + x)] >= 0;
            ASSERT_TRUE(onMesh) << "trial " << trial << " left the mesh at step " << step;
            // Has to come before the local goal is computed, because steering starts from the edge
            // this state names. An old state would aim at corners already passed.
            path->updateTraversalState(state, p, face0(faces[size_t(y * 10 + x)]), false, 0.1f, collection, ZV_NULL);
            zvVector4f direction, normal, corner, plane;
            ASSERT_EQ(zvaiEdgePathSteeringUtil::calcLocalGoal(*path, state, p, -1, &collection, direction, normal,
                                                              corner, plane),
                      zvaiEdgePathSteeringUtil::LOCAL_GOAL_FOUND);
            const zvReal length = direction.length<3>().getReal();
            zvVector4f toGoal;
            toGoal.setSub(goal, p);
            // Checked before the length assertion: at the goal the direction shrinks towards zero,
            // which is arrival and not a failure. The limit equals one step, so the walk cannot
            // keep jumping over the goal.
            if (toGoal.length<3>().getReal() < 0.05f)
            {
                arrived = true;
                break;
            }
            ASSERT_GT(length, 0.0f) << "trial " << trial << " step " << step << " at " << p.getComponent<0>() << ","
                                    << p.getComponent<1>() << " corner " << corner.getComponent<0>() << ","
                                    << corner.getComponent<1>() << "," << corner.getComponent<3>() << " edges "
                                    << path->getNumEdges() << " current " << state.m_currentEdgeIndex << " face "
                                    << state.m_faceEdgeIndex;
            // Dividing by the length makes each step 0.05 long, however far away the aimed point
            // is.
            p.setAddMul(p, direction, zvSimdReal(0.05f / length));
        }
        EXPECT_TRUE(arrived) << "trial " << trial;
        ++walked;
        path->removeReference();
    }
    // Trials with holes, equal cells or no path are skipped, so this makes sure that enough walks
    // really took place.
    EXPECT_GE(walked, 10);
}

// A replan near the character swaps the first edges of the corridor for one new crossing, and the
// rest, including the goal, has to stay as it was.
TEST_F(zvaiEdgePathTest, ReplacingTheStartEdgesKeepsTheRestOfTheCorridor)
{
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(3.5f, 0.5f, 0), 3);
    search();
    build(0.3f);
    ASSERT_EQ(m_path->getNumEdges(), 4);
    // A copy and not a reference, because the replacement shifts the edges within the array.
    const zvVector4f goal = m_path->getEdge(3).m_left;
    struct Row
    {
        int replace;
        int startFace;
        int expectedEdges;
    };
    // Leaving face 1 through its right side replaces the first two edges; 0 adds one in front.
    const Row rows[] = {{2, 1, 3}, {1, 1, 3}, {0, 0, 4}};
    // The rows act on the same path one after another: 4 - 2 + 1 = 3 edges, then 3 - 1 + 1 = 3,
    // then 3 - 0 + 1 = 4. Their order therefore matters.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.replace);
        const zvaiPackedKey edge = face0(4 * row.startFace + zvaiTest::SIDE_RIGHT);
        m_path->replaceStartEdges(row.replace, face0(row.startFace), edge, collection(), ZV_NULL);
        ASSERT_EQ(m_path->getNumEdges(), row.expectedEdges);
        EXPECT_EQ(m_path->getEdge(0).m_edge.m_faceKey.m_key, face0(row.startFace));
        // The right side of face f lies at x = f + 1 and its right end at y = 0.
        expectNear3(m_path->getEdge(0).m_right, zvVector4f(zvReal(row.startFace + 1), 0, 0), 1e-6f);
        expectNear3(m_path->getEdge(0).m_up, s_up, 1e-6f);
        EXPECT_TRUE(m_path->getEdge(m_path->getNumEdges() - 1).m_left.allExactlyEqual<4>(goal));
        // The per-edge data has to be moved together with the edges, or the remaining edges would
        // read the data of others.
        EXPECT_EQ(m_path->m_edgeData.getSize(), m_path->getNumEdges() * m_path->m_edgeDataStriding);
    }
}

// Edges in a row that share a corner form a run turning round that vertex. Changing the side
// replaces the run by the crossings on the other side of the vertex, which takes a full ring of
// faces round it.
TEST_F(zvaiEdgePathTest, ChangingThePassingSideWalksTheRunRoundTheVertex)
{
    // Face 0 -> 1 -> 5 turns left round (1, 1); the other way round is 0 -> 4 -> 5.
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(1.5f, 1.5f, 0), 5);
    // Written by hand because both ways round the vertex are equally long and a search could
    // return either. No search runs in this test, so status and goal index are set too.
    m_output.m_visitedEdges.clear();
    m_output.m_visitedEdges.pushBack(face0(zvaiTest::SIDE_RIGHT));
    m_output.m_visitedEdges.pushBack(face0(4 + zvaiTest::SIDE_TOP));
    m_output.m_outputParameters.m_status = zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
    m_output.m_outputParameters.m_goalIndex = 0;
    build(0.3f);
    ASSERT_EQ(m_path->getNumEdges(), 3);
    // Both crossings have (1, 1) as their left end, while their right ends are (1, 0) and (2, 1),
    // so they share a corner on the left and not on the right.
    EXPECT_TRUE(m_path->sharesCorner(0, true, collection(), ZV_NULL));
    EXPECT_FALSE(m_path->sharesCorner(0, false, collection(), ZV_NULL));
    const int lowest = 0;
    // Called with the second edge of the run, yet both edges are replaced, so the run is followed
    // back to edge 0, the lowest edge it may change. The result 0 means that the side was changed.
    ASSERT_EQ(m_path->changePassingSide(1, true, &lowest, collection(), ZV_NULL), 0);
    ASSERT_EQ(m_path->getNumEdges(), 3);
    EXPECT_EQ(m_path->getEdge(0).m_edge.m_faceKey.m_key, face0(0));
    EXPECT_EQ(m_path->getEdge(0).m_edge.m_edgeOffset, zvaiTest::SIDE_TOP);
    EXPECT_EQ(m_path->getEdge(1).m_edge.m_faceKey.m_key, face0(4));
    EXPECT_EQ(m_path->getEdge(1).m_edge.m_edgeOffset, zvaiTest::SIDE_RIGHT);
    EXPECT_TRUE(m_path->getEdge(2).isPoint());

    // The run on the right of (1, 0) cannot go round it: the vertex lies on the boundary.
    input(zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(1.5f, 0.5f, 0), 1);
    m_output.m_visitedEdges.clear();
    m_output.m_visitedEdges.pushBack(face0(zvaiTest::SIDE_RIGHT));
    build(0.3f);
    // Copied before the call, to show that a refused change leaves the edge as it was.
    const zvaiEdgePath::Edge before = m_path->getEdge(0);
    EXPECT_EQ(m_path->changePassingSide(0, false, &lowest, collection(), ZV_NULL), 2);
    ASSERT_EQ(m_path->getNumEdges(), 2);
    EXPECT_TRUE(m_path->getEdge(0).m_left.allExactlyEqual<4>(before.m_left));

    // A run that reaches the end of a truncated corridor is left alone.
    m_output.m_visitedEdges.pushBack(face0(4 + zvaiTest::SIDE_TOP));
    m_output.m_outputParameters.m_status = zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED;
    build(0.3f);
    ASSERT_EQ(m_path->getNumEdges(), 2);
    // The two crossings share (1, 1) again, but no edge follows them, so there is nothing to fix
    // where the new way round should end. The result 1 sets this case apart from the boundary
    // case, which gives 2.
    EXPECT_EQ(m_path->changePassingSide(0, true, &lowest, collection(), ZV_NULL), 1);
}

// The cutter links the pieces of a section by packed keys of that section, which in section 0 are the
// indices themselves: a corridor through the second section reads them by their index.
TEST(zvaiEdgePathSectionTest, InSectionLinksGivenAsPackedKeysOfASectionBeyondTheFirstAreReadByTheirIndex)
{
    zvaiNavMesh* first = grid(1, 1);
    zvaiNavMesh* second = grid(3, 1);
    // Rewrites the links between the faces as keys of section 1, the section this mesh gets below.
    // Boundary edges have no opposite and must keep their invalid values.
    for (int e = 0; e < second->m_edges.getSize(); ++e)
    {
        zvaiNavMesh::Edge& edge = second->m_edges[e];
        if (edge.hasOpposite())
        {
            edge.m_oppositeEdge = zvaiGetPackedKey(1, int(edge.m_oppositeEdge));
            edge.m_oppositeFace = zvaiGetPackedKey(1, int(edge.m_oppositeFace));
        }
    }
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    zvaiNavMesh* meshes[2] = {first, second};
    zvaiNavMeshInstance* instances[2];
    zvaiStaticTreeNavMeshQueryMediator* mediators[2];
    for (int i = 0; i < 2; ++i)
    {
        instances[i] = new zvaiNavMeshInstance();
        instances[i]->init(meshes[i], zvUint32(i + 1), true);
        mediators[i] = zvaiNavMeshUtils::setupQueryMediator(*meshes[i]);
        // Sections are numbered in the order of adding, so the second mesh becomes section 1. The
        // keys written above depend on this, and the next assertion confirms it.
        ASSERT_TRUE(collection->addInstance(instances[i], mediators[i], ZV_NULL).isSuccess());
    }
    ASSERT_EQ(1, instances[1]->getRuntimeId());

    zvaiPathfindingUtil::FindPathInput input;
    zvaiPathfindingUtil::FindPathOutput output;
    input.m_searchParameters.m_up = s_up;
    input.m_startPoint = zvVector4f(0.5f, 0.5f, 0);
    input.m_startFaceKey = zvaiGetPackedKey(1, 0);
    input.m_goalPoints.pushBack(zvVector4f(2.5f, 0.5f, 0));
    input.m_goalFaceKeys.pushBack(zvaiGetPackedKey(1, 2));
    zvaiPathfindingUtil::findPath(*collection, input, output);
    ASSERT_EQ(zvaiAstarOutputParameters::SEARCH_SUCCEEDED, output.m_outputParameters.m_status);
    // Faces 0, 1 and 2 lie in a row, which makes two crossings.
    ASSERT_EQ(2, output.m_visitedEdges.getSize());

    zvTest::MessageCapture capture;
    zvaiEdgePath* path = new zvaiEdgePath();
    zvaiSectionAccessor accessor(*collection);
    path->init(input, output, 0.3f, 0.3f, 0.3f, s_up, accessor, ZV_NULL);
    // No message of any kind may appear. Listing the captured text shows at once which check
    // objected to a link.
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    // Two crossings and the goal, each crossing at x = 1 and x = 2 of the second section.
    ASSERT_EQ(3, path->getNumEdges());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(zvReal(i + 1), path->getEdge(i).m_left.getComponent<0>(), 1e-5f);
        EXPECT_NEAR(zvReal(i + 1), path->getEdge(i).m_right.getComponent<0>(), 1e-5f);
    }
    // The test holds the first reference to each of these objects and gives them back from the
    // outside in: the path, then the collection, then what was put into it.
    path->removeReference();
    collection->removeReference();
    for (int i = 0; i < 2; ++i)
    {
        instances[i]->removeReference();
        mediators[i]->removeReference();
        meshes[i]->removeReference();
    }
}
