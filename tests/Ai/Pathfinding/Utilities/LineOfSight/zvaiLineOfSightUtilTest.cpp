/*
 * Runs line of sight checks, direct paths and nearby-wall searches over small meshes built in
 * memory, and compares result codes, final faces, points, distances and visited edges with worked
 * values. LosFixture places a mesh as section 0 of a world, builds requests over it and forwards
 * them to the utility; tests then change single edges or input fields to reach one behaviour at a
 * time. Randomized tests take their expected answer from elsewhere: a brute-force boundary scan, a
 * numeric distance search, or a second walk that must agree bit for bit. The section has to be in
 * the world before an edge is changed or a request is run.
 */
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshClearanceTestWorld.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using zvaiTest::at;
using zvaiTest::upZ;
typedef zvaiLineOfSightUtil Los;

namespace
{
    // Faces are numbered row by row: in a grid nx wide, face f covers the unit cell at column f %
    // nx and row f / nx. Its four edges start at 4 * f in the order bottom, right, top, left. With
    // nx = 3, face 4 is the cell at (1, 1) and edge 17 its right side. The mesh comes from new,
    // and callers pass it on to a LosFixture instead of deleting it.
    zvaiNavMesh* grid(int nx, int ny)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, nx, ny);
        return mesh;
    }

    // Keys made here name section 0, the one the fixture adds. Tests that need a face of another
    // section pack the key themselves.
    zvaiPackedKey faceKey(int f)
    {
        return zvaiGetPackedKey(0, f);
    }

    /// A world of one nx x ny grid section and requests over it.
    struct LosFixture
    {
        // Adding the section in the constructor means that requests and instance() find section 0
        // as soon as the fixture exists.
        LosFixture(int nx, int ny) : m_world(grid(nx, ny)) { m_world.add(); }
        explicit LosFixture(zvaiNavMesh* mesh) : m_world(mesh) { m_world.add(); }

        // Fields not set here keep the defaults of the input type, so a test states just what
        // differs. The agent is given by its diameter, while the distances kept from walls are
        // radii: a diameter of 0.4 keeps the centre 0.2 away.
        Los::LineOfSightInput sight(const zvVector4f& from, int fromFace, const zvVector4f& to, int toFace,
                                    zvReal diameter = 0.0f)
        {
            Los::LineOfSightInput input;
            input.m_startPoint = from;
            input.m_startFaceKey = faceKey(fromFace);
            input.m_goalPoint = to;
            input.m_goalFaceKey = faceKey(toFace);
            input.m_up = upZ();
            input.m_agentInfo.m_diameter = diameter;
            return input;
        }

        // The direction is passed on as given, without normalizing.
        // InvalidInputsReportAndWriteNothing relies on that to hand over (1, 1), whose length is
        // about 1.41.
        Los::DirectPathInput direct(const zvVector4f& from, int fromFace, const zvVector4f& direction,
                                    zvReal diameter = 0.0f)
        {
            Los::DirectPathInput input;
            input.m_startPoint = from;
            input.m_startFaceKey = faceKey(fromFace);
            input.m_direction = direction;
            input.m_up = upZ();
            input.m_agentInfo.m_diameter = diameter;
            return input;
        }

        bool check(const Los::LineOfSightInput& input, Los::LineOfSightOutput& output)
        {
            return Los::checkLineOfSight(*m_world.m_collection, input, output);
        }

        // Calls the walk below checkLineOfSight, so that a test sees the exact result code and not
        // just a yes or no. The walk takes its direction as an argument, so the unit vector from
        // start to goal is worked out here.
        Los::LineOfSightResult walk(const Los::LineOfSightInput& input, Los::LineOfSightOutput& output)
        {
            zvVector4f d;
            d.setSub(input.m_goalPoint, input.m_startPoint);
            d.normalize<3>();
            return Los::walkMesh(d, input.m_goalPoint, input.m_goalFaceKey, m_world.m_collection->m_instances.begin(),
                                 input, output);
        }

        Los::LineOfSightResult findDirect(const Los::DirectPathInput& input, Los::LineOfSightOutput& output)
        {
            return Los::findDirectPath(*m_world.m_collection, input, output);
        }

        // Searches for walls within r of the segment from p0 to p1. The fraction counts along that
        // segment and starts at 1, its far end, which is also what the caller reads when no wall
        // is touched. It is overwritten on every call, so the value a test passes in does not
        // matter.
        Los::LineOfSightResult nearby(const zvVector4f& p0, const zvVector4f& p1, zvReal r, int f,
                                      const Los::InputBase& input, zvReal& fraction)
        {
            zvaiSectionAccessor accessor(*m_world.m_collection);
            zvSimdReal t(1.0f);
            const Los::LineOfSightResult result =
                Los::checkAgainstNearbyBoundaries(p0, p1, upZ(), zvSimdReal(r), accessor, input, faceKey(f), t);
            fraction = t.getReal();
            return result;
        }

        zvaiNavMeshInstance& instance() { return m_world.section(0); }

        zvaiTest::ClearanceWorld m_world;
    };

    // Compares x, y and z and leaves the fourth component out. A tolerance of zero asks for equal
    // values.
    void expectNear(const zvVector4f& expected, const zvVector4f& actual, zvReal tolerance = 1e-4f)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(expected.getComponent(i), actual.getComponent(i), tolerance) << "component " << i;
        }
    }

    /// Records the step flags and refuses one edge.
    struct RecordingFilter : public zvaiAstarEdgeFilter
    {
        // The flags are stored before the comparison, so a refused edge appears in the log too.
        // The method is const in the base class, which is why the log has to be mutable.
        bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const override
        {
            m_flags.push_back(context.m_flags);
            return context.m_edgePairInfo->m_outgoingEdgeInfo.getEdgeKey() != m_refused;
        }
        mutable std::vector<int> m_flags;
        // No edge of these small meshes has this key, so the filter lets everything through until
        // a test names an edge to refuse.
        zvaiPackedKey m_refused = ZVAI_INVALID_PACKED_KEY - 1;
    };

    struct DoublingModifier : public zvaiAstarCostModifier
    {
        // Scales the cost handed in, so an effect shows up in the accumulated distance and not in
        // the route of a straight walk.
        zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const override
        {
            return context.m_plainCost * zvSimdReal(2.0f);
        }
    };

    /// Two unit squares three apart joined by a user edge pair: A's right side leads to
    /// exitB (the opposite edge runs the other way). Face 0 is A, face 1 is B.
    zvaiNavMesh* jumpMesh(const zvVector4f& exitBFrom, const zvVector4f& exitBTo, zvReal cost)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::addPolygon(*mesh, {at(0, 0), at(1, 0), at(1, 1), at(0, 1)});
        zvaiTest::addPolygon(*mesh, {at(3, 0), at(4, 0), at(4, 1), at(3, 1)});
        // The vertex and edge counts are read before anything is appended, because they become the
        // indices of the first new vertex and the first new edge.
        const int v = mesh->getNumVertices();
        const zvVector4f extra[2] = {exitBFrom, exitBTo};
        mesh->appendVertices(extra, 2);
        const int e = mesh->getNumEdges();
        zvaiNavMesh::Edge* edges = mesh->expandEdgesBy(2);
        // The first edge reuses vertices 1 and 2 of square A, its right side from (1, 0) to (1,
        // 1). The second edge runs between the two appended vertices. Each names the other as its
        // opposite and the other square as the face it leads to, so the jump works both ways.
        edges[0].m_a = 1;
        edges[0].m_b = 2;
        edges[0].m_oppositeEdge = zvUint32(e + 1);
        edges[0].m_oppositeFace = 1;
        edges[1].m_a = v;
        edges[1].m_b = v + 1;
        edges[1].m_oppositeEdge = zvUint32(e);
        edges[1].m_oppositeFace = 0;
        for (int k = 0; k < 2; ++k)
        {
            edges[k].m_flags = zvaiNavMesh::EDGE_USER;
            edges[k].m_paddingByte = 0;
            edges[k].m_userEdgeCost.setReal(cost);
        }
        // Each face owns a run of one user edge: face 0 takes edge e and face 1 takes edge e + 1.
        // The two edges must therefore be laid out in the order of their faces.
        for (int f = 0; f < 2; ++f)
        {
            mesh->m_faces[f].m_startUserEdgeIndex = e + f;
            mesh->m_faces[f].m_numUserEdges = 1;
        }
        return mesh;
    }

    /// Whether segments [p, q] and [a, b] cross in the xy plane.
    bool segmentsCross(const zvVector4f& p, const zvVector4f& q, const zvVector4f& a, const zvVector4f& b)
    {
        // Twice the signed area of triangle o, u, v: positive when v lies to the left of the line
        // from o to u. For p (0, 0), q (2, 0), a (1, -1), b (1, 1) the four values are -2, 2, 2,
        // -2; the signs differ within both pairs, so the segments cross. Zero counts with the
        // positive side.
        auto orient = [](const zvVector4f& o, const zvVector4f& u, const zvVector4f& v)
        {
            return (u.getComponent<0>() - o.getComponent<0>()) * (v.getComponent<1>() - o.getComponent<1>()) -
                   (u.getComponent<1>() - o.getComponent<1>()) * (v.getComponent<0>() - o.getComponent<0>());
        };
        const zvReal d1 = orient(p, q, a), d2 = orient(p, q, b), d3 = orient(a, b, p), d4 = orient(a, b, q);
        return ((d1 < 0.0f) != (d2 < 0.0f)) && ((d3 < 0.0f) != (d4 < 0.0f));
    }
} // namespace

// A goal inside the start face takes one iteration and crosses no edge. With a limit of zero the
// walk stops before even that one, and still names the start face as its final face.
TEST(LineOfSightWalk, GoalFaceIterationLimitAndVertexOrder)
{
    LosFixture world(2, 2);
    Los::LineOfSightOutput out;
    EXPECT_TRUE(world.check(world.sight(at(0.2f, 0.2f), 0, at(0.7f, 0.6f), 0), out));
    EXPECT_EQ(faceKey(0), out.m_finalFaceKey);
    expectNear(at(0.7f, 0.6f), out.m_finalPoint);
    EXPECT_EQ(1, out.m_numIterationsOut);
    EXPECT_EQ(0, out.m_visitedEdgesOut.getSize());

    Los::LineOfSightInput none = world.sight(at(0.2f, 0.2f), 0, at(0.7f, 0.6f), 0);
    none.m_maxNumberOfIterations = 0;
    Los::LineOfSightOutput stopped;
    EXPECT_EQ(Los::RESULT_REACHED_ITERATION_LIMIT, world.walk(none, stopped));
    EXPECT_EQ(faceKey(0), stopped.m_finalFaceKey);

    // Through the vertex (1, 1): the right edge (edge 1) comes before the top edge (edge 2).
    Los::LineOfSightInput corner = world.sight(at(0.5f, 0.5f), 0, at(1.5f, 1.5f), 3);
    // The result of this walk is not checked, just its first edge, so the edges must be kept even
    // if the walk ends early.
    corner.m_outputEdgesOnFailure = true;
    Los::LineOfSightOutput through;
    world.walk(corner, through);
    ASSERT_GT(through.m_visitedEdgesOut.getSize(), 0);
    EXPECT_EQ(zvaiGetPackedKey(0, 1), through.m_visitedEdgesOut[0]);
}

// A missing opposite face must stop the walk quietly: the line is blocked in face 0 and no message
// is reported. The point agent and the agent of radius 0.3 are both tried, as a wide agent is also
// tested against nearby walls. At that radius the corridor's side walls, 0.5 from the line, are
// out of reach.
TEST(LineOfSightWalk, AnEdgeWithoutAnOppositeFaceIsAWall)
{
    for (const zvReal diameter : {0.0f, 0.6f})
    {
        LosFixture world(3, 1);
        // A damaged link: the edge between faces 0 and 1 names an opposite edge but no face.
        world.instance().getWritableEdge(1)->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        Los::LineOfSightOutput out;
        SCOPED_TRACE(testing::Message() << "diameter " << diameter);
        zvTest::MessageCapture capture;
        EXPECT_FALSE(world.check(world.sight(at(0.5f, 0.5f), 0, at(2.5f, 0.5f), 2, diameter), out));
        EXPECT_EQ(faceKey(0), out.m_finalFaceKey);
        EXPECT_EQ("", capture.text());
    }
}

// The edges between the faces are one unit long. An agent 1.5 wide is wider than that and stays at
// its start point, while one 0.9 wide walks through to the goal with the same setting.
TEST(LineOfSightWalk, WideAgentsWithoutExactVertexHandlingCannotAdvance)
{
    LosFixture world(3, 1);
    Los::LineOfSightInput input = world.sight(at(0.5f, 0.5f), 0, at(2.5f, 0.5f), 2, 1.5f);
    input.m_exactInternalVertexHandling = false;
    Los::LineOfSightOutput out;
    EXPECT_EQ(Los::RESULT_CANT_ADVANCE, world.walk(input, out));
    expectNear(at(0.5f, 0.5f), out.m_finalPoint);
    input.m_agentInfo.m_diameter = 0.9f;
    EXPECT_EQ(Los::RESULT_REACHED_GOAL, world.walk(input, out));
}

// Edge 5, the right side of face 1, is blocked, so the walk crosses edge 1 and stops in face 1. By
// default the failed check hands back no edges but still reports the face it reached. With the
// flag set, the single crossed edge survives.
TEST(LineOfSightWalk, FailuresDropVisitedEdgesUnlessAsked)
{
    LosFixture world(3, 1);
    // The edge between faces 1 and 2 is blocked from face 1.
    world.instance().getWritableEdge(4 * 1 + 1)->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    Los::LineOfSightInput input = world.sight(at(0.5f, 0.5f), 0, at(2.5f, 0.5f), 2);
    Los::LineOfSightOutput out;
    EXPECT_FALSE(world.check(input, out));
    EXPECT_EQ(0, out.m_visitedEdgesOut.getSize());
    EXPECT_EQ(faceKey(1), out.m_finalFaceKey);
    input.m_outputEdgesOnFailure = true;
    Los::LineOfSightOutput kept;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.walk(input, kept));
    ASSERT_EQ(1, kept.m_visitedEdgesOut.getSize());
    EXPECT_EQ(zvaiGetPackedKey(0, 1), kept.m_visitedEdgesOut[0]);

    // A direct path has no goal to miss: meeting a wall is its normal end. Its edges are therefore
    // kept although the flag is not set on this request.
    Los::LineOfSightOutput directOut;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.findDirect(world.direct(at(0.5f, 0.5f), 0, at(1, 0)), directOut));
    ASSERT_GE(directOut.m_visitedEdgesOut.getSize(), 1);
    EXPECT_EQ(zvaiGetPackedKey(0, 1), directOut.m_visitedEdgesOut[0]);
}

// The corridor ends at x = 3 and the agent's radius is 0.2, so its centre stops at 2.8, which is
// 2.3 from the start at 0.5. The point list also holds the start, which has no distance of its
// own, and so is one longer than the distance list.
TEST(LineOfSightWalk, DirectPathsStopWhereTheSphereTouchesTheWall)
{
    LosFixture world(3, 1);
    const Los::DirectPathInput input = world.direct(at(0.5f, 0.5f), 0, at(1, 0), 0.4f);
    Los::LineOfSightOutput out;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.findDirect(input, out));
    expectNear(at(2.8f, 0.5f), out.m_finalPoint);
    EXPECT_NEAR(2.3f, out.m_accumulatedDistance, 1e-4f);
    EXPECT_EQ(faceKey(2), out.m_finalFaceKey);
    EXPECT_EQ(out.m_pointsOut.getSize(), out.m_distancesOut.getSize() + 1);

    // Arrays of no capacity that must not grow: nothing written, the same answer.
    Los::LineOfSightOutput empty;
    empty.m_doNotExceedArrayCapacity = true;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.findDirect(input, empty));
    EXPECT_EQ(0, empty.m_pointsOut.getSize() + empty.m_distancesOut.getSize() + empty.m_visitedEdgesOut.getSize());
    // Dropping the lists must not change the walk itself, so the final point has to be exactly
    // equal here.
    expectNear(out.m_finalPoint, empty.m_finalPoint, 0.0f);
}

// Invalid requests must end with an empty output, and the first two also with one message each.
// The capture spans the whole test, so the counts are taken by message id.
TEST(LineOfSightWalk, InvalidInputsReportAndWriteNothing)
{
    LosFixture world(3, 1);
    zvTest::MessageCapture capture;
    // A diameter of 1.0 needs a search radius of at least 0.5, so 0.4 is refused.
    Los::LineOfSightInput input = world.sight(at(0.5f, 0.5f), 0, at(2.5f, 0.5f), 2, 1.0f);
    input.m_searchRadius = 0.4f;
    Los::LineOfSightOutput out;
    EXPECT_EQ(Los::RESULT_INVALID_INPUT, world.walk(input, out));
    EXPECT_EQ(1, capture.countId(0x284D41EF));
    EXPECT_EQ(0, out.m_pointsOut.getSize());
    // A search radius equal to the radius is allowed.
    input.m_searchRadius = 0.5f;
    // At a radius of 0.5 the agent exactly spans the corridor, so the test asks just that the
    // input is accepted and leaves the walk's outcome open.
    EXPECT_NE(Los::RESULT_INVALID_INPUT, world.walk(input, out));

    Los::LineOfSightOutput untouched;
    // The direction (1, 1) is not of unit length.
    EXPECT_EQ(Los::RESULT_INVALID_INPUT, world.findDirect(world.direct(at(0.5f, 0.5f), 0, at(1, 1)), untouched));
    EXPECT_EQ(1, capture.countId(0x72F1C6BD));
    EXPECT_EQ(0, untouched.m_pointsOut.getSize());
    Los::LineOfSightInput noGoal = world.sight(at(0.5f, 0.5f), 0, at(2.5f, 0.5f), 2);
    noGoal.m_goalFaceKey = ZVAI_INVALID_PACKED_KEY;
    EXPECT_FALSE(world.check(noGoal, untouched));
    EXPECT_EQ(0, untouched.m_pointsOut.getSize());
}

// Distances add up as 0.5 to A's side, 2.0 for the user edge and 0.9 inside B, where the radius of
// 0.1 stops the centre at x = 3.9; that makes 3.4. The position along the edge carries over from
// end to end: the crossing lies 0.3 from (1, 0), so the landing lies 0.3 from the matching end (3,
// 0).
TEST(LineOfSightWalk, UserEdgesJumpAndAddTheirCost)
{
    LosFixture world(jumpMesh(at(3, 1), at(3, 0), 2.0f));
    Los::DirectPathInput input = world.direct(at(0.5f, 0.3f), 0, at(1, 0), 0.2f);
    input.m_userEdgeHandling = Los::USER_EDGE_FOLLOW | Los::USER_EDGE_IGNORE_BOUNDARIES_WHEN_TRAVERSING;
    Los::LineOfSightOutput out;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.findDirect(input, out));
    // Start, the crossing of A's side, the landing on B's side, the stop before B's far wall.
    ASSERT_EQ(4, out.m_pointsOut.getSize());
    expectNear(at(1.0f, 0.3f), out.m_pointsOut[1]);
    expectNear(at(3.0f, 0.3f), out.m_pointsOut[2]);
    expectNear(at(3.9f, 0.3f), out.m_finalPoint);
    ASSERT_EQ(3, out.m_distancesOut.getSize());
    EXPECT_NEAR(0.5f, out.m_distancesOut[0], 1e-5f);
    EXPECT_NEAR(2.5f, out.m_distancesOut[1], 1e-5f);
    EXPECT_NEAR(3.4f, out.m_accumulatedDistance, 1e-4f);

    // Landing on B's top side (running the other way), the direction turns with the edge.
    LosFixture turned(jumpMesh(at(4, 1), at(3, 1), 0.0f));
    Los::DirectPathInput rotating = turned.direct(at(0.5f, 0.3f), 0, at(1, 0), 0.2f);
    rotating.m_userEdgeHandling = Los::USER_EDGE_ENABLED_DEFAULT;
    Los::LineOfSightOutput rotated;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, turned.findDirect(rotating, rotated));
    expectNear(at(3.3f, 0.1f), rotated.m_finalPoint);
    EXPECT_EQ(faceKey(1), rotated.m_finalFaceKey);
}

TEST(LineOfSightWalk, ALinkIntoAnUnloadedSectionIsAWall)
{
    // Face 1's right side still links to face 0 of section 1, which was loaded and is gone.
    zvaiNavMesh* mesh = grid(2, 1);
    // Edge 5 is the right side of face 1. With the external flag set, both links are packed keys
    // that carry the section number; links within one section, as in jumpMesh, are plain indices.
    zvaiNavMesh::Edge& border = mesh->m_edges[4 * 1 + 1];
    border.m_oppositeEdge = zvaiGetPackedKey(1, 3);
    border.m_oppositeFace = zvaiGetPackedKey(1, 0);
    border.m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
    LosFixture world(mesh);
    zvaiNavMeshInstance& neighbour = world.m_world.add(at(2, 0));
    // The keys above were written before the neighbour existed, so it has to receive id 1 for them
    // to mean this section. Adding and then removing it leaves a slot that exists but holds no
    // instance.
    ASSERT_EQ(1, neighbour.getRuntimeId());
    world.m_world.m_collection->removeInstance(&neighbour);
    ASSERT_EQ(nullptr, world.m_world.m_collection->m_instances[1].m_instancePtr);

    Los::LineOfSightOutput direct;
    // The shared border at x = 2 now acts as a wall, and the radius of 0.2 stops the centre at
    // 1.8.
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.findDirect(world.direct(at(0.5f, 0.5f), 0, at(1, 0), 0.4f), direct));
    expectNear(at(1.8f, 0.5f), direct.m_finalPoint);
    EXPECT_EQ(faceKey(1), direct.m_finalFaceKey);

    Los::LineOfSightInput sight = world.sight(at(0.5f, 0.5f), 0, at(2.5f, 0.5f), 0);
    // The request builder packs section 0 into every key, so the goal in section 1 has to be set
    // afterwards.
    sight.m_goalFaceKey = zvaiGetPackedKey(1, 0);
    Los::LineOfSightOutput out;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.walk(sight, out));
    EXPECT_EQ(faceKey(1), out.m_finalFaceKey);

    // Nor does the nearby-wall search step into the missing section.
    zvReal t = 1.0f;
    // The border at x = 2 is touched when the centre reaches 1.6. That is 0.4 along a segment 0.5
    // long, hence the fraction 0.8.
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.nearby(at(1.2f, 0.5f), at(1.7f, 0.5f), 0.4f, 1, sight, t));
    EXPECT_NEAR(0.8f, t, 1e-5f);

    // A walk that would start in the missing section is refused.
    zvTest::MessageCapture capture;
    Los::DirectPathInput stale = world.direct(at(2.5f, 0.5f), 0, at(1, 0));
    stale.m_startFaceKey = zvaiGetPackedKey(1, 0);
    Los::LineOfSightOutput none;
    EXPECT_EQ(Los::RESULT_INVALID_INPUT, world.findDirect(stale, none));
    EXPECT_EQ(1, capture.countId(0x284D41EE));
    EXPECT_EQ(0, none.m_pointsOut.getSize());
}

// The path runs along x to the foot of the wall at x = 1 and must then turn upwards. The wall's
// top edge lies at z = 1, and the radius of 0.1 stops the centre at 0.9.
TEST(LineOfSightWalk, ClimbingTurnsTheDirectionWithTheFace)
{
    // A floor square and a wall rising from its right side, facing back over the floor.
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::addPolygon(*mesh, {at(0, 0), at(1, 0), at(1, 1), at(0, 1)});
    zvaiTest::addPolygon(*mesh, {at(1, 0, 0), at(1, 0, 1), at(1, 1, 1), at(1, 1, 0)});
    // The wall polygon is a separate face, so the two sides are joined by hand. Edge 1 runs from
    // (1, 0) to (1, 1) on the floor, and edge 7, the wall's fourth side, covers the same line the
    // other way. Both directions are linked, each edge naming the other edge and its face.
    mesh->m_edges[1].m_oppositeEdge = 7;
    mesh->m_edges[1].m_oppositeFace = 1;
    mesh->m_edges[7].m_oppositeEdge = 1;
    mesh->m_edges[7].m_oppositeFace = 0;
    mesh->m_flags = zvaiNavMesh::MESH_CLIMBING;
    LosFixture world(mesh);
    Los::DirectPathInput input = world.direct(at(0.5f, 0.5f), 0, at(1, 0), 0.2f);
    input.m_isWallClimbing = true;
    Los::LineOfSightOutput out;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.findDirect(input, out));
    EXPECT_EQ(faceKey(1), out.m_finalFaceKey);
    expectNear(at(1.0f, 0.5f, 0.9f), out.m_finalPoint);
}

// The filter is asked once for each of the four faces on the line, although just three edges are
// crossed: the last call is for the step to the goal. The value 16 marks the first step, 32 the
// ones between and 64 the last, while 2 is present in each.
TEST(LineOfSightWalk, FiltersSeeTheStepAndModifiersTheCost)
{
    LosFixture world(4, 1);
    RecordingFilter filter;
    Los::LineOfSightInput input = world.sight(at(0.5f, 0.5f), 0, at(3.5f, 0.5f), 3);
    input.m_edgeFilter = &filter;
    Los::LineOfSightOutput out;
    EXPECT_TRUE(world.check(input, out));
    EXPECT_EQ((std::vector<int>{2 | 16, 2 | 32, 2 | 32, 2 | 64}), filter.m_flags);
    EXPECT_NEAR(3.0f, out.m_accumulatedDistance, 1e-5f);

    DoublingModifier modifier;
    input.m_costModifier = &modifier;
    // Edge 9 is the right side of face 2, so the walk has to end in face 2.
    filter.m_refused = zvaiGetPackedKey(0, 4 * 2 + 1);
    // The log still holds the flags of the first walk.
    filter.m_flags.clear();
    Los::LineOfSightOutput refused;
    EXPECT_EQ(Los::RESULT_HIT_REJECTED_EDGE, world.walk(input, refused));
    EXPECT_EQ(faceKey(2), refused.m_finalFaceKey);
    // Two faces crossed at double cost before the refusal.
    EXPECT_NEAR(4.0f, refused.m_accumulatedDistance, 1e-5f);
}

// For a point agent the answer has a simple definition: the line is clear exactly when the segment
// crosses no edge that lacks an opposite. The test scans every edge of every face for that and
// compares the outcome with the walk, on several seeded grids with holes.
TEST(LineOfSightWalk, RadiusZeroMatchesTheSegmentAgainstEveryBoundary)
{
    const int n = 8;
    for (zvUint32 seed : {11u, 12u, 13u, 14u, 15u})
    {
        const std::vector<int> holes = zvaiTest::randomHoles(n, n, seed);
        LosFixture world(zvaiTest::gridWithHoles(n, n, holes));
        const zvaiNavMeshInstance& instance = world.instance();
        zvPseudoRandomGenerator random(seed * 7);
        int blocked = 0;
        for (int trial = 0; trial < 60; ++trial)
        {
            int f0, f1;
            // Cells are drawn again until they are not holes, since a line can neither start nor
            // end where there is no face.
            do
            {
                f0 = int(random.getRandChar(n * n));
            } while (zvaiTest::isHole(holes, f0));
            do
            {
                f1 = int(random.getRandChar(n * n));
            } while (zvaiTest::isHole(holes, f1));
            // The margin of 0.05 keeps both ends off the cell borders, so each point clearly
            // belongs to the face named in the request.
            const zvVector4f p = at(float(f0 % n) + random.getRandRange(0.05f, 0.95f),
                                    float(f0 / n) + random.getRandRange(0.05f, 0.95f));
            const zvVector4f q = at(float(f1 % n) + random.getRandRange(0.05f, 0.95f),
                                    float(f1 / n) + random.getRandRange(0.05f, 0.95f));
            bool crossesBoundary = false;
            for (int f = 0; f < instance.getNumFaces(); ++f)
            {
                const zvaiNavMesh::Face& face = instance.getFace(f);
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    zvVector4f a, b;
                    instance.getEdgePointsWorld(e, a, b);
                    crossesBoundary |= !instance.getEdge(e).hasOpposite() && segmentsCross(p, q, a, b);
                }
            }
            blocked += crossesBoundary;
            Los::LineOfSightOutput out;
            SCOPED_TRACE(testing::Message() << "seed " << seed << " trial " << trial);
            EXPECT_EQ(!crossesBoundary, world.check(world.sight(p, f0, q, f1), out));
        }
        // Both outcomes must occur for each seed. A grid on which every line was blocked, or none,
        // would let a walk that gives one fixed answer pass.
        EXPECT_GT(blocked, 0);
        EXPECT_LT(blocked, 60);
    }
}

namespace
{
    /// Lets every edge through: a walk with it takes the full step on every face.
    struct AcceptingFilter : public zvaiAstarEdgeFilter
    {
        bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext&) const override { return true; }
    };

    // Compares bit patterns instead of values, so 0.0 and -0.0 count as different while two NaNs
    // with the same bits count as equal. The size checks come before the loops, so no index runs
    // past the shorter list.
    void expectSameBits(const Los::LineOfSightOutput& expected, const Los::LineOfSightOutput& actual)
    {
        auto bits = [](zvReal v) { return std::bit_cast<zvUint32>(v); };
        EXPECT_EQ(expected.m_finalFaceKey, actual.m_finalFaceKey);
        EXPECT_EQ(expected.m_numIterationsOut, actual.m_numIterationsOut);
        EXPECT_EQ(bits(expected.m_accumulatedDistance), bits(actual.m_accumulatedDistance));
        ASSERT_EQ(expected.m_visitedEdgesOut.getSize(), actual.m_visitedEdgesOut.getSize());
        for (int i = 0; i < expected.m_visitedEdgesOut.getSize(); ++i)
        {
            EXPECT_EQ(expected.m_visitedEdgesOut[i], actual.m_visitedEdgesOut[i]) << "edge " << i;
        }
        ASSERT_EQ(expected.m_distancesOut.getSize(), actual.m_distancesOut.getSize());
        for (int i = 0; i < expected.m_distancesOut.getSize(); ++i)
        {
            EXPECT_EQ(bits(expected.m_distancesOut[i]), bits(actual.m_distancesOut[i])) << "distance " << i;
        }
        ASSERT_EQ(expected.m_pointsOut.getSize(), actual.m_pointsOut.getSize());
        // The loop runs one step beyond the list on purpose: at i equal to the size, both sides
        // switch to the final point. All four components are compared, including the one
        // expectNear leaves out.
        for (int i = 0; i <= expected.m_pointsOut.getSize(); ++i)
        {
            const zvVector4f& a = i < expected.m_pointsOut.getSize() ? expected.m_pointsOut[i] : expected.m_finalPoint;
            const zvVector4f& b = i < actual.m_pointsOut.getSize() ? actual.m_pointsOut[i] : actual.m_finalPoint;
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_EQ(bits(a.getComponent(c)), bits(b.getComponent(c))) << "point " << i << " lane " << c;
            }
        }
    }
} // namespace

// Every line is walked twice with the same input, first without a filter and then with one that
// accepts everything. Result code, iteration count and all outputs must agree to the last bit,
// whatever limits, array capacities, widths or section placement the case sets.
TEST(LineOfSightWalk, PlainLinesGiveWhatTheFullStepGives)
{
    struct Case
    {
        const char* m_name;
        zvReal m_diameter;
        bool m_exact;
        zvReal m_maximumPathLength;
        int m_maxIterations;
        // A value of -1 leaves the arrays as they are; any other value reserves that much in each
        // of the three output arrays.
        int m_capacity;
        /// Blocking an edge gives the section an instanced edge: the walk then reads through the instance.
        bool m_blockEdge;
        /// A section away from the identity: the walk then reads its corners through the transform.
        bool m_moved;
        /// Arrays of the capacity may grow: the walk fills them (the points one face before the others, after the
        /// start point) and grows them on the way.
        bool m_growing;
    };
    // The values 1e30 and 100000 are far beyond any line on a 12 x 12 grid, so they stand for no
    // limit.
    const Case cases[] = {
        {"plain", 0.0f, true, 1e30f, 100000, -1, false, false, false},
        {"plain, blocked edge", 0.0f, true, 1e30f, 100000, -1, true, false, false},
        {"path length limit", 0.0f, true, 3.7f, 100000, -1, false, false, false},
        {"iteration limit", 0.0f, true, 1e30f, 5, -1, true, false, false},
        // Limits past the walk's first 16 faces.
        {"later iteration limit", 0.0f, true, 1e30f, 17, -1, false, false, false},
        {"later path length limit", 0.0f, true, 16.3f, 100000, -1, false, false, false},
        {"full arrays", 0.0f, true, 1e30f, 100000, 4, false, false, false},
        {"growing arrays", 0.0f, true, 1e30f, 100000, 2, false, false, true},
        {"growing arrays, blocked edge", 0.0f, true, 1e30f, 100000, 3, true, false, true},
        {"wide, inexact vertices", 0.3f, false, 1e30f, 100000, -1, false, false, false},
        {"wide, exact vertices", 0.3f, true, 1e30f, 100000, -1, true, false, false},
        {"moved", 0.0f, true, 1e30f, 100000, -1, false, true, false},
        {"moved, blocked edge", 0.0f, true, 1e30f, 100000, -1, true, true, false},
    };
    const int n = 12;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 21);
    // One generator runs through all the cases, so each case sees other lines, while a repeated
    // run sees the same ones.
    zvPseudoRandomGenerator random(5);
    const AcceptingFilter accepting;
    for (const Case& c : cases)
    {
        LosFixture world(zvaiTest::gridWithHoles(n, n, holes));
        if (c.m_blockEdge)
        {
            // Edge 121, the right side of face 30, which is the cell at column 6, row 2.
            world.instance().getWritableEdge(4 * 30 + 1)->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
        }
        const zvVector4f shift(0.37f, -0.21f, 0.13f, 0.0f);
        if (c.m_moved)
        {
            world.instance().getReferenceFrame().m_transform.m_translation = shift;
        }
        for (int trial = 0; trial < 80; ++trial)
        {
            // Every fourth line runs diagonally from cell centre to cell centre, through grid corners.
            const bool centred = trial % 4 == 0;
            int f0, f1;
            do
            {
                f0 = int(random.getRandChar(n * n));
                f1 = int(random.getRandChar(n * n));
                if (centred)
                {
                    // Keeps the column of f1 and picks the row that puts it on a diagonal through
                    // f0; whether the old row of f1 is even decides between up and down. From f0 =
                    // 14 (column 2, row 1) and f1 = 29 (column 5, row 2), k is 3, the row becomes
                    // 4 and f1 becomes 53. A row outside the grid falls back to f0 itself.
                    const int k = f1 % n - f0 % n, y = f0 / n + ((f1 / n) % 2 == 0 ? k : -k);
                    f1 = y >= 0 && y < n ? y * n + f1 % n : f0;
                }
            } while (zvaiTest::isHole(holes, f0) || zvaiTest::isHole(holes, f1));
            const zvVector4f p = at(float(f0 % n) + (centred ? 0.5f : random.getRandRange(0.05f, 0.95f)),
                                    float(f0 / n) + (centred ? 0.5f : random.getRandRange(0.05f, 0.95f)));
            const zvVector4f q = at(float(f1 % n) + (centred ? 0.5f : random.getRandRange(0.05f, 0.95f)),
                                    float(f1 / n) + (centred ? 0.5f : random.getRandRange(0.05f, 0.95f)));
            zvVector4f from = p, to = q;
            if (c.m_moved)
            {
                // Start and goal move by the same offset as the section, so the line still crosses
                // the cells it was drawn for.
                from.setAdd(p, shift);
                to.setAdd(q, shift);
            }
            Los::LineOfSightInput input = world.sight(from, f0, to, f1, c.m_diameter);
            input.m_exactInternalVertexHandling = c.m_exact;
            input.m_maximumPathLength = c.m_maximumPathLength;
            input.m_maxNumberOfIterations = c.m_maxIterations;
            // Blocked and cut-off lines should be compared edge by edge too, not as two empty
            // lists.
            input.m_outputEdgesOnFailure = true;
            Los::LineOfSightOutput plain, full;
            // Both outputs get the same capacity and growth rule; otherwise a difference between
            // the walks could come from the arrays alone.
            for (Los::LineOfSightOutput* out : {&plain, &full})
            {
                if (c.m_capacity >= 0)
                {
                    out->m_visitedEdgesOut.reserve(c.m_capacity);
                    out->m_distancesOut.reserve(c.m_capacity);
                    out->m_pointsOut.reserve(c.m_capacity);
                    out->m_doNotExceedArrayCapacity = !c.m_growing;
                }
            }
            SCOPED_TRACE(testing::Message() << c.m_name << ", trial " << trial);
            const Los::LineOfSightResult plainResult = world.walk(input, plain);
            // The plain walk must already have run by now, since both walks share this input and
            // differ just in the filter.
            input.m_edgeFilter = &accepting;
            EXPECT_EQ(world.walk(input, full), plainResult);
            expectSameBits(full, plain);
        }
    }
}

// The edges-only check returns the visited edges and the length without points or distances. For
// each line it must give the same answer, the same edges and a bit-equal length as the full check,
// including lines that are blocked or cut off by a limit.
TEST(LineOfSightWalk, EdgesOnlyWalksGiveTheTracedWalksEdgesAndLength)
{
    struct Case
    {
        const char* m_name;
        zvReal m_maximumPathLength;
        int m_maxIterations;
        bool m_edgesOnFailure;
        bool m_blockEdge;
        bool m_filter;
    };
    const Case cases[] = {
        {"plain", 1e30f, 100000, false, false, false},
        {"blocked edge, edges on failure", 1e30f, 100000, true, true, false},
        {"path length limit", 3.7f, 100000, false, false, false},
        {"iteration limit, edges on failure", 1e30f, 5, true, false, false},
        {"filtered", 1e30f, 100000, false, true, true},
    };
    const int n = 12;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 21);
    zvPseudoRandomGenerator random(7);
    const AcceptingFilter accepting;
    auto bits = [](zvReal v) { return std::bit_cast<zvUint32>(v); };
    for (const Case& c : cases)
    {
        LosFixture world(zvaiTest::gridWithHoles(n, n, holes));
        if (c.m_blockEdge)
        {
            world.instance().getWritableEdge(4 * 30 + 1)->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
        }
        // One array for every walk: what an earlier walk left in it must not survive. Every other walk writes into
        // an array on a buffer it does not own, which cannot change hands with the walk's own.
        zvArray<zvUint32> edges;
        zvUint32 storage[4];
        zvArray<zvUint32> userEdges;
        for (int trial = 0; trial < 60; ++trial)
        {
            int f0, f1;
            do
            {
                f0 = int(random.getRandChar(n * n));
                f1 = int(random.getRandChar(n * n));
            } while (zvaiTest::isHole(holes, f0) || zvaiTest::isHole(holes, f1));
            const zvVector4f p = at(float(f0 % n) + random.getRandRange(0.05f, 0.95f),
                                    float(f0 / n) + random.getRandRange(0.05f, 0.95f));
            const zvVector4f q = at(float(f1 % n) + random.getRandRange(0.05f, 0.95f),
                                    float(f1 / n) + random.getRandRange(0.05f, 0.95f));
            Los::LineOfSightInput input = world.sight(p, f0, q, f1);
            input.m_maximumPathLength = c.m_maximumPathLength;
            input.m_maxNumberOfIterations = c.m_maxIterations;
            input.m_outputEdgesOnFailure = c.m_edgesOnFailure;
            input.m_edgeFilter = c.m_filter ? &accepting : ZV_NULL;
            SCOPED_TRACE(testing::Message() << c.m_name << ", trial " << trial);
            Los::LineOfSightOutput traced;
            const bool clear = world.check(input, traced);
            // The starting value cannot be mistaken for a path length, so a call that leaves it
            // unwritten shows up in the comparison below.
            zvReal length = -1.0f;
            // An earlier walk may have outgrown the four slots and moved the array to the heap.
            // That block is given back before the array is pointed at the local buffer again, with
            // size 0 and capacity 4.
            userEdges.clearAndDeallocate();
            userEdges.setDataUserFree(storage, 0, 4);
            zvArray<zvUint32>& out = trial % 2 == 0 ? edges : userEdges;
            // Starts as true so that the check below also proves that the call writes the flag.
            bool refused = true;
            EXPECT_EQ(Los::checkLineOfSightEdges(world.m_world.m_collection->m_instances.begin(), input, out, length,
                                                 &refused),
                      clear);
            // A blocked or cut-off line is the mesh's answer, not a refusal.
            EXPECT_FALSE(refused);
            EXPECT_EQ(bits(length), bits(traced.m_accumulatedDistance));
            ASSERT_EQ(out.getSize(), traced.m_visitedEdgesOut.getSize());
            for (int i = 0; i < out.getSize(); ++i)
            {
                EXPECT_EQ(out[i], traced.m_visitedEdgesOut[i]) << "edge " << i;
            }
        }
    }
}

// A wall search that gives up has not shown the way to be free, so a line of sight must not be
// reported as clear. The walk ends in its start face with its own result code, and the check turns
// that into false.
TEST(LineOfSightWalk, AGivenUpWallCheckIsNoLineOfSight)
{
    LosFixture world(20, 20);
    // More than 64 faces lie within 4.5 of each face's unit segment of the line.
    const Los::LineOfSightInput input = world.sight(at(5.5f, 10.5f), 10 * 20 + 5, at(14.5f, 10.5f), 10 * 20 + 14, 9.0f);
    Los::LineOfSightOutput out;
    EXPECT_EQ(Los::RESULT_REACHED_BOUNDARY_CHECK_LIMIT, world.walk(input, out));
    EXPECT_EQ(faceKey(10 * 20 + 5), out.m_finalFaceKey);
    EXPECT_FALSE(world.check(input, out));
    // A direct path is not stopped by the limit: it goes on to the far wall.
    Los::LineOfSightOutput direct;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE,
              world.findDirect(world.direct(at(5.5f, 10.5f), 10 * 20 + 5, at(1, 0), 9.0f), direct));
    // The far wall is at x = 20 and the radius is 4.5, so a path that carries on gets to about
    // 15.5. Anything past 15 shows that it was not ended early.
    EXPECT_GT(direct.m_finalPoint.getComponent<0>(), 15.0f);
}

// Every heap block a walk asks for is refused in turn: each refusal must end the walk as not clear (or, for a
// direct path, as unable to advance), never as an answer missing an edge, a point or a distance.
TEST(LineOfSightWalk, ARefusedOutputNeverGivesAClearLine)
{
    enum Form
    {
        EDGES,
        EDGES_INTO_CALLER_STORAGE,
        TRACED,
        DIRECT_PATH
    };
    struct Case
    {
        const char* m_name;
        Form m_form;
        bool m_filter;
        zvReal m_diameter;
        // The default lets the rows that do not modify the cost leave the field out.
        bool m_costModified = false;
    };
    const Case cases[] = {
        {"edges only", EDGES, false, 0.0f},
        {"edges only, caller storage", EDGES_INTO_CALLER_STORAGE, false, 0.0f},
        {"edges only, filtered", EDGES, true, 0.0f},
        {"edges only, cost modified", EDGES, false, 0.0f, true},
        {"traced", TRACED, false, 0.0f},
        {"traced, filtered", TRACED, true, 0.0f},
        {"traced, wide", TRACED, false, 0.2f},
        {"direct path over a user edge", DIRECT_PATH, false, 0.2f},
    };
    const AcceptingFilter accepting;
    const DoublingModifier doubling;
    for (const Case& c : cases)
    {
        const bool direct = c.m_form == DIRECT_PATH;
        LosFixture world(direct ? jumpMesh(at(3, 1), at(3, 0), 2.0f) : grid(12, 12));
        // Across the whole grid: 11 columns and 11 rows, 22 edges, through no corner.
        Los::LineOfSightInput sight = world.sight(at(0.5f, 0.3f), 0, at(11.5f, 11.7f), 143, c.m_diameter);
        sight.m_edgeFilter = c.m_filter ? &accepting : ZV_NULL;
        sight.m_costModifier = c.m_costModified ? &doubling : ZV_NULL;
        Los::DirectPathInput path = world.direct(at(0.5f, 0.3f), 0, at(1, 0), c.m_diameter);
        path.m_userEdgeHandling = Los::USER_EDGE_FOLLOW | Los::USER_EDGE_IGNORE_BOUNDARIES_WHEN_TRAVERSING;
        const Los::InstanceInfo* sections = world.m_world.m_collection->m_instances.begin();

        // The reference walk runs before the refusing heap is installed, so it shows the complete
        // answer. The two checks on it also guard the setup: a route with another result or edge
        // count would no longer exercise what the cases are meant for.
        Los::LineOfSightOutput reference;
        const Los::LineOfSightResult expected =
            direct ? world.findDirect(path, reference) : world.walk(sight, reference);
        ASSERT_EQ(direct ? Los::RESULT_HIT_BOUNDARY_EDGE : Los::RESULT_REACHED_GOAL, expected) << c.m_name;
        ASSERT_EQ(direct ? 2 : 22, reference.m_visitedEdgesOut.getSize()) << c.m_name;

        bool refusedPastTheEnd = false;
        // Refuses request 0, then 1, and so on, with a fresh output each time. A walk that makes
        // three requests fails in rounds 0, 1 and 2; in round 3 the count of 3 is not above the
        // index, so nothing was refused. That round is compared with the reference and ends the
        // loop.
        for (int refuse = 0; !refusedPastTheEnd; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << c.m_name << ", refusing request " << refuse);
            zvTest::MessageCapture capture;
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            // The outputs are declared after this scope and are therefore destroyed before it.
            // Blocks they took from the refusing heap go back while that heap is still the current
            // one.
            zvTest::ScopedHeap scope(refusing);
            Los::LineOfSightOutput out;
            zvArray<zvUint32> edges;
            zvUint32 storage[4];
            if (c.m_form == EDGES_INTO_CALLER_STORAGE)
            {
                // Four slots cannot hold the 22 edges of the line, so this form also has to ask
                // the heap for more.
                edges.setDataUserFree(storage, 0, 4);
            }
            zvReal length = -1.0f;
            bool complete = false;
            switch (c.m_form)
            {
            case EDGES:
            case EDGES_INTO_CALLER_STORAGE:
            {
                bool refused = false;
                complete = Los::checkLineOfSightEdges(sections, sight, edges, length, &refused);
                // A caller told the line is not clear must know it was refused, not blocked.
                EXPECT_EQ(!complete, refused);
                break;
            }
            case TRACED:
                complete = world.check(sight, out);
                break;
            case DIRECT_PATH:
            {
                const Los::LineOfSightResult result = world.findDirect(path, out);
                // A finished direct path ends at a wall, so completeness is judged by the
                // reference result and not by a yes or no.
                complete = result == expected;
                if (!complete)
                {
                    EXPECT_EQ(Los::RESULT_CANT_ADVANCE, result);
                }
                break;
            }
            }
            refusedPastTheEnd = refusing.m_count <= refuse;
            // Every block the walk asks for is an output's: each refusal must show.
            EXPECT_EQ(refusedPastTheEnd, complete);
            EXPECT_EQ(!refusedPastTheEnd, capture.contains("Out of memory"));
            if (!complete)
            {
                continue;
            }
            if (c.m_form == EDGES || c.m_form == EDGES_INTO_CALLER_STORAGE)
            {
                EXPECT_EQ(std::bit_cast<zvUint32>(reference.m_accumulatedDistance), std::bit_cast<zvUint32>(length));
                ASSERT_EQ(reference.m_visitedEdgesOut.getSize(), edges.getSize());
                for (int i = 0; i < edges.getSize(); ++i)
                {
                    EXPECT_EQ(reference.m_visitedEdgesOut[i], edges[i]) << "edge " << i;
                }
            }
            else
            {
                expectSameBits(reference, out);
            }
        }
    }
}

// Pins down what counts as a touch: a wall at exactly the radius does not, a wall the motion leads
// away from is skipped unless the request says otherwise, and a wall alongside the motion counts.
TEST(LineOfSightBoundaries, ZeroSegmentsExactDistancesAndBackfaces)
{
    LosFixture world(3, 1);
    const Los::LineOfSightInput base = world.sight(at(0.5f, 0.5f), 0, at(2.5f, 0.5f), 2);
    zvReal t = 0.0f;
    zvTest::MessageCapture capture;
    // No face is read for a zero segment, not even one of a section that is not there.
    zvaiSectionAccessor accessor(*world.m_world.m_collection);
    zvSimdReal fraction(1.0f);
    EXPECT_EQ(Los::RESULT_IN_PROGRESS,
              Los::checkAgainstNearbyBoundaries(at(1, 0.5f), at(1, 0.5f), upZ(), zvSimdReal(0.5f), accessor, base,
                                                zvaiGetPackedKey(7, 0), fraction));
    EXPECT_TRUE(capture.lines().empty());

    // Along the middle row of a 3 x 3 room the far wall lies exactly 0.5 beyond the segment's end,
    // the side walls 1.5 away.
    LosFixture room(3, 3);
    // The wall at x = 3 is exactly 0.5 from the end of the segment, which is no touch, so the
    // fraction stays 1. With radius 0.6 the centre touches at x = 2.4, which is 1.9 along a
    // segment of length 2, hence 0.95.
    EXPECT_EQ(Los::RESULT_IN_PROGRESS, room.nearby(at(0.5f, 1.5f), at(2.5f, 1.5f), 0.5f, 3, base, t));
    EXPECT_EQ(1.0f, t);
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, room.nearby(at(0.5f, 1.5f), at(2.5f, 1.5f), 0.6f, 3, base, t));
    EXPECT_NEAR(0.95f, t, 1e-5f);

    // Moving away from a wall 0.2 behind.
    EXPECT_EQ(Los::RESULT_IN_PROGRESS, room.nearby(at(2.8f, 1.5f), at(1.0f, 1.5f), 0.4f, 5, base, t));
    Los::LineOfSightInput facing = base;
    facing.m_ignoreBackfacingEdges = false;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, room.nearby(at(2.8f, 1.5f), at(1.0f, 1.5f), 0.4f, 5, facing, t));
    EXPECT_EQ(0.0f, t);

    // Walls alongside the motion do not face away: a 1 m corridor holds an agent of radius 0.4, not 0.6.
    EXPECT_EQ(Los::RESULT_IN_PROGRESS, world.nearby(at(0.5f, 0.5f), at(2.5f, 0.5f), 0.4f, 0, base, t));
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.nearby(at(0.5f, 0.5f), at(2.5f, 0.5f), 0.6f, 0, base, t));
    EXPECT_EQ(0.0f, t);
    // The far wall stays out of reach: only the sides can stop the wide agent.
    LosFixture corridor(5, 1);
    Los::LineOfSightOutput out;
    EXPECT_FALSE(corridor.check(corridor.sight(at(0.5f, 0.5f), 0, at(3.5f, 0.5f), 3, 1.2f), out));
    EXPECT_TRUE(corridor.check(corridor.sight(at(0.5f, 0.5f), 0, at(3.5f, 0.5f), 3, 0.8f), out));
}

// Two walls lie ahead for radius 0.6: the one at x = 2 is touched at 1.4, fraction 0.45, and the
// one at x = 3 at 2.4, fraction 0.95. A line of sight is lost with any touch, so its search may
// return the later one. A direct path needs the place to stop and must get the smaller fraction.
TEST(LineOfSightBoundaries, FirstTouchForSightEarliestForDirectPaths)
{
    LosFixture world(3, 3);
    // Face 4's right side is a wall seen from face 4 only.
    world.instance().getWritableEdge(4 * 4 + 1)->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    const Los::LineOfSightInput sight = world.sight(at(0.5f, 1.5f), 3, at(2.5f, 1.5f), 5);
    const Los::DirectPathInput direct = world.direct(at(0.5f, 1.5f), 3, at(1, 0));
    zvReal first = 0.0f, earliest = 0.0f;
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.nearby(at(0.5f, 1.5f), at(2.5f, 1.5f), 0.6f, 3, sight, first));
    EXPECT_EQ(Los::RESULT_HIT_BOUNDARY_EDGE, world.nearby(at(0.5f, 1.5f), at(2.5f, 1.5f), 0.6f, 3, direct, earliest));
    EXPECT_NEAR(0.95f, first, 1e-5f);
    EXPECT_NEAR(0.45f, earliest, 1e-5f);
}

// The ends of the line are 5.5 from the nearest wall, well beyond the radius of 3, so the search
// gives up without a touch and leaves the fraction at 1. The shorter segment with radius 1 covers
// few enough faces to be searched to the end.
TEST(LineOfSightBoundaries, ManyFacesWithinTheRadiusReachTheLimit)
{
    LosFixture world(20, 20);
    const Los::LineOfSightInput input = world.sight(at(5.5f, 10.5f), 205, at(14.5f, 10.5f), 214);
    zvReal t = 0.0f;
    EXPECT_EQ(Los::RESULT_REACHED_BOUNDARY_CHECK_LIMIT,
              world.nearby(at(5.5f, 10.5f), at(14.5f, 10.5f), 3.0f, 205, input, t));
    EXPECT_EQ(1.0f, t);
    EXPECT_EQ(Los::RESULT_IN_PROGRESS, world.nearby(at(5.5f, 10.5f), at(6.5f, 10.5f), 1.0f, 205, input, t));
}

namespace
{
    /// Distance from the point at t along the ray to segment [a, b]; convex in t.
    zvReal distanceAt(const zvVector4f& o, const zvVector4f& d, zvReal t, const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f p;
        p.setAddMul(o, d, zvSimdReal(t));
        const double ab[3] = {double(b.getComponent<0>()) - a.getComponent<0>(),
                              double(b.getComponent<1>()) - a.getComponent<1>(),
                              double(b.getComponent<2>()) - a.getComponent<2>()};
        const double ap[3] = {double(p.getComponent<0>()) - a.getComponent<0>(),
                              double(p.getComponent<1>()) - a.getComponent<1>(),
                              double(p.getComponent<2>()) - a.getComponent<2>()};
        const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
        double s = l2 > 0.0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / l2 : 0.0;
        s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            const double x = ap[i] - s * ab[i];
            d2 += x * x;
        }
        return zvReal(std::sqrt(d2));
    }
} // namespace

// Compares the sphere sweep with a slow numeric answer over random segments and edges. The
// reference needs nothing but the distance from a point to a segment, so it shares no code with
// the sweep.
TEST(LineOfSightBoundaries, SphereSweepMatchesACapsuleReference)
{
    zvPseudoRandomGenerator random(99);
    int hits = 0, checked = 0;
    for (int trial = 0; trial < 2000; ++trial)
    {
        auto point = [&]() {
            return at(random.getRandRange(-2.0f, 2.0f), random.getRandRange(-2.0f, 2.0f),
                      random.getRandRange(-1.0f, 1.0f));
        };
        const zvVector4f o = point(), target = point(), a = point();
        // Every tenth edge has both ends at the same point, which makes the sweep meet a single
        // point. Every third ray is cut off at 0.6 of its length.
        const zvVector4f b = trial % 10 == 0 ? a : point();
        const zvReal r = random.getRandRange(0.05f, 1.0f);
        const zvReal bound = trial % 3 == 0 ? 0.6f : 1.0f;
        zvVector4f d;
        d.setSub(target, o);
        // Reference: the least distance by ternary search, then the first touch by bisection.
        zvReal lo = 0.0f, hi = bound;
        for (int i = 0; i < 100; ++i)
        {
            const zvReal m1 = lo + (hi - lo) / 3.0f, m2 = hi - (hi - lo) / 3.0f;
            if (distanceAt(o, d, m1, a, b) < distanceAt(o, d, m2, a, b))
            {
                hi = m2;
            }
            else
            {
                lo = m1;
            }
        }
        const zvReal tMin = lo, dMin = distanceAt(o, d, tMin, a, b);
        const zvReal d0 = distanceAt(o, d, 0.0f, a, b);
        // Leave out grazing cases and touches at the bound.
        if (std::fabs(dMin - r) < 2e-3f || std::fabs(distanceAt(o, d, bound, a, b) - r) < 2e-3f ||
            std::fabs(d0 - r) < 2e-3f)
        {
            continue;
        }
        ++checked;
        zvcdRay ray;
        ray.setEndPoints(o, target, zvSimdReal(bound));
        // Not a possible fraction, so a reported touch that leaves the value unwritten fails the
        // comparison below.
        zvSimdReal fraction(-1.0f);
        const bool touched = Los::sweepSphereAgainstEdge(zvSimdReal(r), ray, a, b, fraction);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const bool expected = dMin < r;
        ASSERT_EQ(expected, touched);
        if (!expected)
        {
            continue;
        }
        ++hits;
        zvReal expectedFraction = 0.0f;
        // A sphere that already overlaps the edge at the start keeps the expected fraction 0.
        // Otherwise the distance falls steadily up to tMin, so halving works: l stays outside the
        // radius and h inside. With a touch at 0.3 and tMin 0.8, the first middle 0.4 becomes h
        // and the next, 0.2, becomes l.
        if (d0 > r)
        {
            zvReal l = 0.0f, h = tMin;
            for (int i = 0; i < 60; ++i)
            {
                const zvReal m = (l + h) * 0.5f;
                (distanceAt(o, d, m, a, b) > r ? l : h) = m;
            }
            expectedFraction = (l + h) * 0.5f;
        }
        EXPECT_NEAR(expectedFraction, fraction.getReal(), 2e-3f);
    }
    // Skipped trials prove nothing, so enough of them must have been compared, and enough of those
    // must have been touches.
    EXPECT_GT(checked, 1500);
    EXPECT_GT(hits, 100);
}

// An outgoing side that has an edge record but no key is inconsistent and must be reported once
// when the pair is resolved. A side made from a position alone has neither record nor key, which
// is a valid state and must stay silent.
TEST(LineOfSightEdgePair, ARecordWithoutAKeyIsReported)
{
    zvaiNavMesh::Face face;
    face.m_startEdgeIndex = 0;
    face.m_numEdges = 4;
    zvaiNavMesh::Edge edge = {};
    const zvaiNavMeshEdgePairInfo::EdgeInfo incoming(at(0, 0));
    const zvaiNavMeshEdgePairInfo::EdgeInfo outgoing(ZVAI_INVALID_PACKED_KEY, &edge, ZV_NULL, at(1, 0));
    const zvaiNavMeshEdgePairInfo pair(incoming, outgoing, faceKey(0), &face, ZV_NULL);
    zvTest::MessageCapture capture;
    pair.resolveEdges(ZV_NULL);
    EXPECT_EQ(1, capture.countId(0x29C46EFE));
    EXPECT_TRUE(capture.contains("m_edge == ZV_NULL"));
    capture.clear();
    const zvaiNavMeshEdgePairInfo clean(incoming, zvaiNavMeshEdgePairInfo::EdgeInfo(at(1, 0)), faceKey(0), &face,
                                        ZV_NULL);
    clean.resolveEdges(ZV_NULL);
    EXPECT_TRUE(capture.lines().empty());
}
