/*
 * Runs path searches over navmesh sections and checks their status, length, crossed edges and path
 * points. Most tests share a fixture that loads a grid with holes into a streaming collection and
 * turns cell coordinates into a request; a request is often run again with one parameter changed,
 * so earlier settings stay in force. Lengths are compared with independent answers: a Dijkstra
 * over edge midpoints, plain geometry for straight lines, and a visibility graph over hole
 * corners. Several tests switch the line of sight check off, since a clear line would otherwise
 * answer before the search. Others limit the search, refuse allocations or use several threads.
 */
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingTestWorld.h>
#include <Ai/Pathfinding/Utilities/zvaiRefusedSearches.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

using zvaiTest::at;
using zvaiTest::face0;
using zvaiTest::PathRequest;
typedef zvaiAstarOutputParameters Out;
typedef zvaiNavMeshPathSearchParameters Params;

namespace
{
    /// A grid section with its clearance caches, and requests over it.
    struct GridPaths : public ::testing::Test
    {
        // Sets m_nx, which face, centre-to-face requests and between depend on, and creates the
        // world the fixture owns. A world already loaded is not released here, so a test that
        // loads twice has to delete m_world in between.
        void load(int nx, int ny, const std::vector<int>& holes = {})
        {
            m_nx = nx;
            m_world = new zvaiTest::ClearanceWorld(zvaiTest::gridWithHoles(nx, ny, holes));
            m_world->add();
        }
        // Deleting a null pointer does nothing, so a test that never loads a world is covered too.
        ~GridPaths() override { delete m_world; }

        const zvaiStreamingCollection& collection() const { return *m_world->m_collection; }
        // Faces are numbered row by row and holes keep their numbers, so on a grid 5 wide the cell
        // (2, 3) is face 17 with or without holes.
        int face(int x, int y) const { return y * m_nx + x; }
        zvVector4f centre(int x, int y) const { return at(float(x) + 0.5f, float(y) + 0.5f); }

        /// The pairs of faces off the holes among `draws` seeded draws, in draw order.
        static std::vector<std::pair<int, int>> seededPairs(int n, const std::vector<int>& holes, zvUint32 seed,
                                                            int draws)
        {
            zvPseudoRandomGenerator random(seed);
            std::vector<std::pair<int, int>> pairs;
            for (int k = 0; k < draws; ++k)
            {
                // Both numbers are drawn before the holes are looked at, so a rejected pair still
                // uses up its two draws. The result can hold fewer pairs than `draws`, and a pair
                // may name the same face twice.
                const int a = random.getRandChar(n * n);
                const int b = random.getRandChar(n * n);
                if (!zvaiTest::isHole(holes, a) && !zvaiTest::isHole(holes, b))
                {
                    pairs.push_back({a, b});
                }
            }
            return pairs;
        }

        /// From face a's centre to face b's on a square grid of side m_nx.
        void between(PathRequest& r, int a, int b) const
        {
            // Undoes the numbering of face: with m_nx = 12, face 29 is cell (5, 2).
            r.from(centre(a % m_nx, a / m_nx), a).to(centre(b % m_nx, b / m_nx), b);
        }

        // Fills the fixture's one request and returns it by reference. A further to() adds a goal
        // instead of replacing the last, so goal indices follow the order of the calls, with this
        // goal at 0.
        PathRequest& request(int x0, int y0, int x1, int y1)
        {
            m_request.from(centre(x0, y0), face(x0, y0)).to(centre(x1, y1), face(x1, y1));
            return m_request;
        }

        int m_nx = 0;
        zvaiTest::ClearanceWorld* m_world = ZV_NULL;
        PathRequest m_request;
    };

    /// A modifier that leaves every cost as it is; its presence alone makes the search run.
    class PlainModifier : public zvaiAstarCostModifier
    {
    public:
        zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const override
        {
            return context.m_plainCost;
        }
    };

    // A column of holes at x = 2 with a gap at the top, on a 5 x 4 grid.
    const std::vector<int> s_wall = {2, 7, 12};
} // namespace

TEST_F(GridPaths, InvalidInputWritesOnlyTheInvalidResult)
{
    load(3, 1);
    // Only the start is given; a request without a goal counts as invalid.
    m_request.from(centre(0, 0), face(0, 0));
    const zvaiPathfindingUtil::FindPathOutput& out = m_request.run(collection());
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_INVALID);
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, -1);
    EXPECT_EQ(out.m_outputParameters.m_numIterations, 0);
    // The length of an invalid result is the greatest real and not 0, so it cannot pass for a
    // route between equal points.
    EXPECT_EQ(out.m_outputParameters.m_pathLength, ZV_REAL_MAX);
    EXPECT_TRUE(out.m_visitedEdges.isEmpty());
    EXPECT_TRUE(out.m_pathOut.isEmpty());
}

TEST_F(GridPaths, AClearLineIsTheAnswerWithoutIterations)
{
    load(4, 1);
    const zvaiPathfindingUtil::FindPathOutput& out = request(0, 0, 3, 0).run(collection());
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(out.m_outputParameters.m_numIterations, 0);
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, 0);
    EXPECT_NEAR(out.m_outputParameters.m_pathLength, 3.0f, 1e-5f);
    // The right edges of faces 0, 1, 2.
    ASSERT_EQ(out.m_visitedEdges.getSize(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Each face owns four edges with its right side second, so the crossed edges are 1, 5 and
        // 9.
        EXPECT_EQ(out.m_visitedEdges[i], face0(4 * i + 1));
    }
    // Projected: start, one point on each crossed edge, goal.
    ASSERT_EQ(out.m_pathOut.getSize(), 5);
    EXPECT_EQ(out.m_pathOut[0].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_START);
    EXPECT_EQ(out.m_pathOut[4].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_END);
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ(out.m_pathOut[i].m_flags, 0);
        // The centres lie at x = 0.5 and 3.5, so the line meets the shared edges at x = 1, 2 and
        // 3.
        EXPECT_NEAR(out.m_pathOut[i].m_position.getComponent<0>(), float(i), 1e-5f);
    }
}

TEST_F(GridPaths, AroundAWallTheSearchFindsTheMidpointOptimum)
{
    load(5, 4, s_wall);
    PathRequest& r = request(0, 0, 4, 0);
    // The reference runs through edge midpoints. The line of sight and the grandparent correction
    // can both give shorter lengths, so both are off while the two are compared.
    r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    r.m_input->m_searchParameters.m_useGrandparentDistanceCalculation = false;
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
    ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_GT(out.m_outputParameters.m_numIterations, 0);
    const double reference =
        zvaiTest::midpointDijkstra(collection(), centre(0, 0), face0(face(0, 0)), centre(4, 0), face0(face(4, 0)));
    EXPECT_NEAR(out.m_outputParameters.m_pathLength, reference, 1e-4 * reference);
    // The route goes through the gap at the top: it crosses into face (2, 3).
    bool throughGap = false;
    zvaiSectionAccessor accessor(collection());
    for (zvaiPackedKey e : out.m_visitedEdges)
    {
        // Looks at the face on the far side of each crossed edge. Face (2, 3) is number 17, the
        // one cell of column 2 that is not a hole.
        throughGap |= accessor.getEdgeByKey(e).m_oppositeFace == zvUint32(face(2, 3));
    }
    EXPECT_TRUE(throughGap);
    // The string-pulled path ends at the goal and is no longer than the midpoint route.
    ASSERT_GE(out.m_pathOut.getSize(), 2);
    EXPECT_TRUE(out.m_pathOut.back().m_position.allEqual<3>(centre(4, 0), zvSimdReal(1e-5f)));
    EXPECT_LE(zvaiTest::polylineLength(out.m_pathOut), out.m_outputParameters.m_pathLength + 1e-4f);

    // The grandparent correction never makes a route longer.
    r.m_input->m_searchParameters.m_useGrandparentDistanceCalculation = true;
    const zvReal corrected = r.run(collection()).m_outputParameters.m_pathLength;
    EXPECT_LE(corrected, reference + 1e-4);
}

TEST_F(GridPaths, ARefusedBlockNeverGivesASucceededSearchWithoutItsRoute)
{
    // The route around the wall, then the same search with each block refused in turn: a run that says
    // it succeeded has the whole route; any other says it did not.
    load(5, 4, s_wall);
    PathRequest& r = request(0, 0, 4, 0);
    r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    const zvaiPathfindingUtil::FindPathOutput& reference = r.run(collection());
    ASSERT_EQ(reference.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    const std::vector<zvaiPackedKey> route(reference.m_visitedEdges.begin(), reference.m_visitedEdges.end());
    // An empty route would let a success that lost its edges pass the comparison below.
    ASSERT_FALSE(route.empty());
    // The first function runs the search into the output it is handed; the second picks the array
    // that is compared with the route.
    EXPECT_TRUE(zvaiTest::eachRefusalGivesTheRouteOrAFailure<zvaiPathfindingUtil::FindPathOutput>(
        route,
        [&](zvaiPathfindingUtil::FindPathOutput& out) { zvaiPathfindingUtil::findPath(collection(), *r.m_input, out); },
        [](const zvaiPathfindingUtil::FindPathOutput& out) -> const zvArray<zvaiPackedKey>&
        { return out.m_visitedEdges; }));
}

TEST_F(GridPaths, WithACostModifierARefusedLineGivesTheLineOrAFailure)
{
    // With a cost modifier the clear line is walked into edges of its own and bounds the search, which then
    // fails and leaves the line as the answer. A line cut short by a refused block must not count as blocked
    // (the unbounded search would answer its own route), and line edges that cannot be copied out must not
    // leave a success without its route.
    load(5, 3);
    PlainModifier modifier;
    PathRequest& r = request(0, 0, 4, 2);
    Params& parameters = r.m_input->m_searchParameters;
    parameters.m_costModifier = &modifier;
    const zvaiPathfindingUtil::FindPathOutput& reference = r.run(collection());
    ASSERT_EQ(reference.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // From (0.5, 0.5) to (4.5, 2.5) the line goes 4 across and 2 up, which gives the square root
    // of 20, about 4.472.
    EXPECT_NEAR(reference.m_outputParameters.m_pathLength, std::sqrt(20.0f), 1e-4f);
    // Copied into a vector of its own, because a later run of the same request may change what
    // reference refers to.
    const std::vector<zvaiPackedKey> line(reference.m_visitedEdges.begin(), reference.m_visitedEdges.end());
    const int lineFlags = parameters.m_lineOfSightFlags;
    parameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    // The search alone crosses the same faces but measures the longer route through the edges' midpoints.
    const zvaiPathfindingUtil::FindPathOutput& searched = r.run(collection());
    ASSERT_EQ(searched.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // The gap of 0.01 is far wider than the 1e-4 allowed below, so those checks can tell the
    // line's answer from the search's own.
    ASSERT_GT(searched.m_outputParameters.m_pathLength, std::sqrt(20.0f) + 0.01f);
    // The refusals below have to run with the line check on, as the reference did.
    parameters.m_lineOfSightFlags = lineFlags;
    EXPECT_TRUE(zvaiTest::eachRefusalGivesTheRouteOrAFailure<zvaiPathfindingUtil::FindPathOutput>(
        line,
        [&](zvaiPathfindingUtil::FindPathOutput& out)
        {
            zvaiPathfindingUtil::findPath(collection(), *r.m_input, out);
            if (out.m_outputParameters.m_status == Out::SEARCH_SUCCEEDED)
            {
                EXPECT_NEAR(out.m_outputParameters.m_pathLength, std::sqrt(20.0f), 1e-4f);
            }
        },
        [](const zvaiPathfindingUtil::FindPathOutput& out) -> const zvArray<zvaiPackedKey>&
        { return out.m_visitedEdges; }));
    // One block refused alone, so that the search after a refused line still has its room.
    bool refusedPastTheEnd = false;
    // Refuses block number `refuse`, counted from 0, and goes on until a run asks for no more
    // blocks than that, so nothing was refused. If a search takes 3 blocks, the runs with 0, 1 and
    // 2 each lose one, and the run with 3 ends the loop.
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        // Declared ahead of the output and outliving it, since the output's arrays may hold blocks
        // that came from this allocator.
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        // Created before the refusing heap is put in place, so the output object itself is not
        // among the blocks that can be refused.
        zvaiPathfindingUtil::FindPathOutput* out = new zvaiPathfindingUtil::FindPathOutput();
        {
            zvTest::MessageCapture messages;
            zvTest::ScopedHeap scope(refusing);
            zvaiPathfindingUtil::findPath(collection(), *r.m_input, *out);
        }
        refusedPastTheEnd = refusing.m_count <= refuse;
        // A failure is an accepted answer to a refused block. Only a reported success is held to
        // the line's length and to its full list of edges.
        if (out->m_outputParameters.m_status == Out::SEARCH_SUCCEEDED)
        {
            EXPECT_NEAR(out->m_outputParameters.m_pathLength, std::sqrt(20.0f), 1e-4f) << "refusing " << refuse;
            EXPECT_EQ(std::vector<zvaiPackedKey>(out->m_visitedEdges.begin(), out->m_visitedEdges.end()), line)
                << "refusing " << refuse;
        }
        out->removeReference();
    }
    // The request is a fixture member and outlives the local modifier, so the pointer is cleared
    // before the modifier goes out of scope.
    parameters.m_costModifier = ZV_NULL;
}

TEST_F(GridPaths, LimitsEndTheSearchWithTheirCause)
{
    load(5, 4, s_wall);
    PathRequest& r = request(0, 0, 4, 0);
    // With no iteration allowed nothing beyond the start is reached: the route has no edges, there
    // is no goal index, and the path ends at the start point.
    r.m_input->m_maxNumberOfIterations = 0;
    {
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
        EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_TERMINATED);
        EXPECT_EQ(out.m_outputParameters.m_terminationCause, Out::TERMINATED_ITERATION_LIMIT);
        EXPECT_EQ(out.m_outputParameters.m_goalIndex, -1);
        EXPECT_TRUE(out.m_visitedEdges.isEmpty());
        ASSERT_FALSE(out.m_pathOut.isEmpty());
        EXPECT_TRUE(out.m_pathOut.back().m_position.allEqual<3>(centre(0, 0), zvSimdReal(1e-5f)));
    }
    // Four iterations do not get round the wall, so the result is a partial route. Its path ends
    // at the midpoint of the last crossed edge instead of at the goal.
    r.m_input->m_maxNumberOfIterations = 4;
    {
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
        EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_TERMINATED);
        ASSERT_FALSE(out.m_visitedEdges.isEmpty());
        zvaiSectionAccessor accessor(collection());
        const zvVector4f mid = zvaiTest::edgeMid(accessor, out.m_visitedEdges.back());
        EXPECT_TRUE(out.m_pathOut.back().m_position.allEqual<3>(mid, zvSimdReal(1e-5f)));
    }
    // A node table that cannot hold the start and the goal: full at once, nothing searched.
    r.m_input->m_maxNumberOfIterations = 100;
    r.m_input->m_searchParameters.m_bufferSizes.m_maxSearchStateSizeBytes = 512 + 18;
    {
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
        EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_TERMINATED);
        EXPECT_EQ(out.m_outputParameters.m_terminationCause, Out::TERMINATED_SEARCH_STATE_FULL);
        EXPECT_EQ(out.m_outputParameters.m_numIterations, 0);
        EXPECT_TRUE(out.m_visitedEdges.isEmpty());
    }
    // A cost limit below the goal's distance.
    r.m_input->m_searchParameters.m_bufferSizes.m_maxSearchStateSizeBytes = 0;
    // The goal is 4 away even in a straight line, from x = 0.5 to 4.5, so no route fits into 3.5.
    // The status is then unreachable and not terminated, as the search was not cut short.
    r.m_input->m_searchParameters.m_maximumPathLength = 3.5f;
    EXPECT_EQ(r.run(collection()).m_outputParameters.m_status, Out::SEARCH_UNREACHABLE);
}

TEST_F(GridPaths, WithACostModifierTheSearchRunsAndTheLineStands)
{
    load(4, 1);
    PathRequest& r = request(0, 0, 3, 0);
    PlainModifier modifier;
    r.m_input->m_searchParameters.m_costModifier = &modifier;
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // The line is clear, yet iterations are counted: a cost modifier makes the search run even
    // where a line would have answered without one.
    EXPECT_GT(out.m_outputParameters.m_numIterations, 0);
    EXPECT_NEAR(out.m_outputParameters.m_pathLength, 3.0f, 1e-5f);

    // When the bounded search does not finish (its node table fills), the straight line stands.
    r.m_input->m_searchParameters.m_bufferSizes.m_maxSearchStateSizeBytes = 512 + 18 * 3;
    const zvaiPathfindingUtil::FindPathOutput& line = r.run(collection());
    EXPECT_EQ(line.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // The unfinished search leaves no trace in the result: the iteration count is that of a line
    // answer, with the line's three crossings and its five points, both ends included.
    EXPECT_EQ(line.m_outputParameters.m_numIterations, 0);
    EXPECT_NEAR(line.m_outputParameters.m_pathLength, 3.0f, 1e-5f);
    EXPECT_EQ(line.m_visitedEdges.getSize(), 3);
    EXPECT_EQ(line.m_pathOut.getSize(), 5);
}

TEST_F(GridPaths, AnAgentWiderThanTheCorridorFindsNoWay)
{
    // The goal lies 1.5 from the far wall: only the corridor's sides can stop the agent.
    load(5, 1);
    PathRequest& r = request(0, 0, 3, 0);
    r.m_input->m_searchParameters.m_lineOfSightFlags =
        Params::EARLY_OUT_IF_NO_COST_MODIFIER | Params::HANDLE_INTERNAL_VERTICES;
    // The strip is one unit wide, so a diameter of 1.2 cannot fit and 0.8 can.
    r.m_input->m_agentInfo.m_diameter = 1.2f;
    // Any status but success passes, so the test does not fix how the failure is reported.
    EXPECT_NE(r.run(collection()).m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    r.m_input->m_agentInfo.m_diameter = 0.8f;
    EXPECT_EQ(r.run(collection()).m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
}

TEST_F(GridPaths, FaceCostsHoldOnTheStraightLineAsInTheSearch)
{
    // The world is built by hand instead of through load, since the face data has to be written
    // before the mesh is put into it. That is why m_nx is set here as well.
    m_nx = 4;
    zvaiNavMesh* mesh = zvaiTest::gridWithHoles(4, 1, {});
    // Every face costs half the default modifier's greatest penalty.
    ASSERT_TRUE(mesh->setFaceDataStriding(1, 0).isSuccess());
    for (int f = 0; f < mesh->getNumFaces(); ++f)
    {
        *mesh->getFaceDataPtr(f) = zvaiNavMesh::FaceData(0x80000000u);
    }
    m_world = new zvaiTest::ClearanceWorld(mesh);
    m_world->add();
    zvaiDefaultAstarCostModifier modifier;
    PathRequest& r = request(0, 0, 3, 0);
    r.m_input->m_searchParameters.m_costModifier = &modifier;
    r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    const zvReal searched = r.run(collection()).m_outputParameters.m_pathLength;
    // Makes the clear line the answer in spite of the modifier, hence no iterations. It still has
    // to charge for the faces it crosses, or it would come out cheaper than the search.
    r.m_input->m_searchParameters.m_lineOfSightFlags = Params::EARLY_OUT_ALWAYS;
    const zvaiPathfindingUtil::FindPathOutput& line = r.run(collection());
    EXPECT_EQ(line.m_outputParameters.m_numIterations, 0);
    EXPECT_NEAR(line.m_outputParameters.m_pathLength, searched, 1e-5f);
    // The distance is 3, and the four faces, start and goal included, add 0.5 each, which makes 5.
    EXPECT_NEAR(searched, 3.0f + 4 * 0.5f, 1e-5f);
}

TEST_F(GridPaths, OutputFlagsAndMessages)
{
    load(5, 4, s_wall);
    PathRequest& r = request(0, 0, 4, 0);
    // With only the projected output asked for, this searched route gives its edges but no path
    // points.
    r.m_input->m_searchParameters.m_outputPathFlags = Params::OUTPUT_PATH_PROJECTED;
    {
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
        EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
        EXPECT_FALSE(out.m_visitedEdges.isEmpty());
        EXPECT_TRUE(out.m_pathOut.isEmpty());
    }
    r.m_input->m_searchParameters.m_outputPathFlags = Params::OUTPUT_PATH_SMOOTHED;
    zvaiPathfindingUtil::FindPathOutput* out = new zvaiPathfindingUtil::FindPathOutput();
    // One point is already there, which is what the message complains about.
    out->m_pathOut.setSize(1);
    {
        zvTest::MessageCapture capture;
        zvaiPathfindingUtil::findPath(collection(), *r.m_input, *out);
        // The edges are cleared between the two runs while the path is not, so only the path array
        // can cause the message.
        out->m_visitedEdges.clear();
        zvaiPathfindingUtil::findPath(collection(), *r.m_input, *out);
        // Two runs may give at most one report; none at all also passes.
        EXPECT_LE(capture.count("Output path should be empty initially."), 1);
    }
    out->removeReference();
    // A vector of length 2 points the right way but is not a unit vector.
    r.m_input->m_searchParameters.m_up = at(0.0f, 0.0f, 2.0f);
    zvTest::MessageCapture capture;
    r.run(collection());
    EXPECT_TRUE(capture.contains("Unnormalized \"up\" vector. Did you forget to set it?"));
}

TEST_F(GridPaths, SeveralGoalsReachTheNearestReachable)
{
    load(5, 4, s_wall);
    PathRequest& r = request(0, 0, 4, 0);
    // Goal 1 is nearer on the straight line but cut off entirely.
    r.to(centre(4, 3), face(4, 3));
    r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
    ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // The wall's gap is in the top row, the row of goal 1, while goal 0 needs the way back down as
    // well. Goal 1 is therefore cheaper by route, although its straight distance is 5 against 4
    // for goal 0.
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, 1);
    EXPECT_TRUE(out.m_pathOut.back().m_position.allEqual<3>(centre(4, 3), zvSimdReal(1e-5f)));
}

TEST_F(GridPaths, ANanGoalIsDroppedAndTheOthersAreSearched)
{
    load(5, 4, s_wall);
    // The NaN goal lies on the start's own face and comes first: neither the line nor the search takes it.
    m_request.from(centre(0, 0), face(0, 0));
    m_request.to(at(std::nanf(""), 0.5f), face(0, 0));
    m_request.to(centre(4, 0), face(4, 0));
    // The same request with both goals is run twice, first through the search alone and then with
    // the line check in front of it.
    for (int flags : {int(Params::NO_LINE_OF_SIGHT_CHECK), int(Params::EARLY_OUT_IF_NO_COST_MODIFIER)})
    {
        SCOPED_TRACE(flags);
        m_request.m_input->m_searchParameters.m_lineOfSightFlags = flags;
        const zvaiPathfindingUtil::FindPathOutput& out = m_request.run(collection());
        EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
        EXPECT_EQ(out.m_outputParameters.m_goalIndex, 1);
        // The straight distance to goal 1 is 4 and the wall blocks it, so a true route is longer.
        // A NaN length would fail both this comparison and the next, and an endless one the next.
        EXPECT_GT(out.m_outputParameters.m_pathLength, 4.0f);
        EXPECT_LT(out.m_outputParameters.m_pathLength, 20.0f);
    }
}

TEST_F(GridPaths, GoalsWithoutAFaceNeverBecomeNodes)
{
    load(3, 3);
    PathRequest& r = request(0, 0, 2, 2);
    r.m_input->m_goalFaceKeys.pushBack(ZVAI_INVALID_PACKED_KEY);
    r.m_input->m_goalPoints.pushBack(centre(0, 0));
    // Goal 0 loses its face here, and goal 1 has none although it lies on the start itself. Had
    // either been taken, goal 1 would win at cost 0; only goal 2, at the same point as goal 0, is
    // usable. Keys and points are parallel arrays, so each added key needs its point.
    r.m_input->m_goalFaceKeys[0] = ZVAI_INVALID_PACKED_KEY;
    r.m_input->m_goalFaceKeys.pushBack(face0(face(2, 2)));
    r.m_input->m_goalPoints.pushBack(centre(2, 2));
    r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, 2);
}

TEST_F(GridPaths, OneFaceGivesNoEdgesAndTheStraightCost)
{
    load(1, 1);
    PathRequest& r = m_request;
    r.from(at(0.1f, 0.2f), 0).to(at(0.9f, 0.7f), 0);
    r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_TRUE(out.m_visitedEdges.isEmpty());
    // The points are 0.8 apart in x and 0.5 in y, so the length is about 0.943.
    EXPECT_NEAR(out.m_outputParameters.m_pathLength, std::sqrt(0.8f * 0.8f + 0.5f * 0.5f), 1e-5f);
    // A point agent takes the simple smoother (flags 0); the string puller marks the segment.
    ASSERT_EQ(out.m_pathOut.getSize(), 2);
    EXPECT_EQ(out.m_pathOut[0].m_flags, 0);
    EXPECT_EQ(out.m_pathOut[1].m_flags, 0);
    // A negative threshold is below even a point agent's radius of 0, which rules the simple
    // smoother out.
    r.m_input->m_searchParameters.m_simpleRadiusThreshold = -1.0f;
    const zvaiPathfindingUtil::FindPathOutput& pulled = r.run(collection());
    ASSERT_EQ(pulled.m_pathOut.getSize(), 2);
    EXPECT_EQ(pulled.m_pathOut[0].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_START);
    EXPECT_EQ(pulled.m_pathOut[1].m_flags, zvaiPath::EDGE_TYPE_SEGMENT_END);
}

TEST_F(GridPaths, SeededPairsMatchTheMidpointReference)
{
    const int n = 12;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 7);
    load(n, n, holes);
    int checked = 0;
    for (const auto& [a, b] : seededPairs(n, holes, 11, 40))
    {
        PathRequest r;
        // A new request for each pair, because goals add up in a request that is used again.
        between(r, a, b);
        r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
        r.m_input->m_searchParameters.m_useGrandparentDistanceCalculation = false;
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
        const double reference =
            zvaiTest::midpointDijkstra(collection(), centre(a % n, a / n), face0(a), centre(b % n, b / n), face0(b));
        // The reference gives a huge length when the goal is cut off. The search must then say
        // that the goal is unreachable and not merely that it stopped.
        if (reference > 1e299)
        {
            EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_UNREACHABLE) << a << " -> " << b;
            continue;
        }
        ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED) << a << " -> " << b;
        // The tolerance is relative for long routes, but never smaller than 1e-4, so that it does
        // not shrink to nothing for a pair on one face.
        EXPECT_NEAR(out.m_outputParameters.m_pathLength, reference, 1e-4 * zvMax2(reference, 1.0)) << a << " -> " << b;
        ++checked;

        // Line of sight and the grandparent correction never lengthen the route.
        r.m_input->m_searchParameters.m_lineOfSightFlags = Params::EARLY_OUT_IF_NO_COST_MODIFIER;
        r.m_input->m_searchParameters.m_useGrandparentDistanceCalculation = true;
        EXPECT_LE(r.run(collection()).m_outputParameters.m_pathLength, reference * (1.0 + 1e-4) + 1e-4);
    }
    // Guards against a seed whose pairs are nearly all unreachable, which would leave the lengths
    // untested.
    EXPECT_GT(checked, 10);
}

TEST_F(GridPaths, ThreadsGiveTheOneThreadResults)
{
    const int n = 10;
    const std::vector<int> holes = zvaiTest::randomHoles(n, n, 3);
    load(n, n, holes);
    std::vector<std::pair<int, int>> pairs;
    zvPseudoRandomGenerator random(5);
    // Draws until 24 usable pairs are found, so the work divides evenly over the eight threads.
    while (pairs.size() < 24)
    {
        const int a = random.getRandChar(n * n);
        const int b = random.getRandChar(n * n);
        if (!zvaiTest::isHole(holes, a) && !zvaiTest::isHole(holes, b))
        {
            pairs.push_back({a, b});
        }
    }
    // Flattens status, length, edge keys and path points into one list of floats, so two results
    // can be compared whole. It writes only to its own request and to `out` and reads the fixture
    // through const methods, which lets several threads run it over one collection.
    auto solve = [&](std::pair<int, int> p, std::vector<float>& out)
    {
        PathRequest r;
        r.from(centre(p.first % n, p.first / n), p.first).to(centre(p.second % n, p.second / n), p.second);
        r.m_input->m_agentInfo.m_diameter = 0.3f;
        const zvaiPathfindingUtil::FindPathOutput& o = r.run(collection());
        out.push_back(float(o.m_outputParameters.m_status));
        out.push_back(o.m_outputParameters.m_pathLength);
        for (zvaiPackedKey e : o.m_visitedEdges)
        {
            out.push_back(float(e));
        }
        for (const zvaiPath::PathPoint& q : o.m_pathOut)
        {
            out.push_back(q.m_position.getComponent<0>());
            out.push_back(q.m_position.getComponent<1>());
        }
    };
    std::vector<std::vector<float>> single(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        solve(pairs[i], single[i]);
    }
    // Sized in full before any thread starts, so the threads write to separate elements and the
    // outer vector never moves.
    std::vector<std::vector<float>> threaded(pairs.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // The index t is captured by value, since the loop changes it while earlier threads are
        // running. Everything taken by reference lives past the join below.
        threads.emplace_back(
            [&, t]
            {
                // Declared first in the thread so that it outlives the requests made in solve,
                // which allocate and release memory.
                zvTest::ScopedThreadRouter router;
                // Thread t takes pairs t, t + 8 and t + 16, so each pair is solved by exactly one
                // thread.
                for (size_t i = size_t(t); i < pairs.size(); i += 8)
                {
                    solve(pairs[i], threaded[i]);
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        // The floats are compared exactly: running beside other threads must not change a result
        // even by rounding.
        EXPECT_EQ(single[i], threaded[i]) << i;
    }
}

TEST_F(GridPaths, ABareMeshIsSearchedThroughATemporaryCollection)
{
    zvaiNavMesh* mesh = zvaiTest::gridWithHoles(5, 4, s_wall);
    // No world is loaded in this test, so the width that request needs for its face numbers is set
    // by hand.
    m_nx = 5;
    PathRequest& r = request(0, 0, 4, 0);
    zvaiPathfindingUtil::findPathInCollection(*mesh, *r.m_input, *r.m_output);
    EXPECT_EQ(r.m_output->m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_FALSE(r.m_output->m_visitedEdges.isEmpty());

    r.m_input->m_searchParameters.m_useHierarchicalHeuristic = true;
    zvaiPathfindingUtil::FindPathOutput* out = new zvaiPathfindingUtil::FindPathOutput();
    zvTest::MessageCapture capture;
    zvaiPathfindingUtil::findPathInCollection(*mesh, *r.m_input, *out);
    // Only the message is checked for this run; its status is left open.
    EXPECT_TRUE(
        capture.contains("Hierarchical heuristic not supported. Create a temporary zvaiStreamingCollection instead."));
    out->removeReference();
    mesh->removeReference();
}

TEST(zvaiFindPathStoreysTest, SeededPairsOnTwoStoreysMatchTheMidpointReference)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildTwoStoreys(*mesh);
    zvaiTest::ClearanceWorld world(mesh);
    world.add();
    const zvaiStreamingCollection& collection = *world.m_collection;
    const zvaiNavMeshInstance& instance = world.section(0);
    // Gives a point on a face of any number of sides. Each of the face's own edges adds its first
    // vertex, so every corner counts once in the mean.
    auto centroid = [&](int f)
    {
        const zvaiNavMesh::Face& face = instance.getFace(f);
        zvVector4f sum = zvVector4f::getConstant<ZV_QUADREAL_0>();
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            sum.setAdd(sum, instance.getVertexPositionLocal(instance.getEdge(e).m_a));
        }
        sum.mul(zvSimdReal(1.0f / float(face.m_numEdges)));
        return sum;
    };
    zvPseudoRandomGenerator random(17);
    const int n = instance.getNumFaces();
    int checked = 0;
    for (int k = 0; k < 40; ++k)
    {
        const int a = random.getRandChar(n);
        const int b = random.getRandChar(n);
        PathRequest r;
        r.from(centroid(a), a).to(centroid(b), b);
        r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
        r.m_input->m_searchParameters.m_useGrandparentDistanceCalculation = false;
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection);
        const double reference = zvaiTest::midpointDijkstra(collection, centroid(a), face0(a), centroid(b), face0(b));
        // Unlike the grids with random holes, this mesh has to connect every drawn pair, so a
        // cut-off goal ends the test instead of being skipped.
        ASSERT_LT(reference, 1e299) << a << " -> " << b;
        ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED) << a << " -> " << b;
        EXPECT_NEAR(out.m_outputParameters.m_pathLength, reference, 1e-4 * zvMax2(reference, 1.0)) << a << " -> " << b;
        r.m_input->m_searchParameters.m_lineOfSightFlags = Params::EARLY_OUT_IF_NO_COST_MODIFIER;
        r.m_input->m_searchParameters.m_useGrandparentDistanceCalculation = true;
        EXPECT_LE(r.run(collection).m_outputParameters.m_pathLength, reference * (1.0 + 1e-4) + 1e-4);
        ++checked;
    }
    // No draw is left out, not even one that names the same face twice, so all 40 have to get
    // here.
    EXPECT_EQ(checked, 40);
}

namespace
{
    /// The true shortest length between two points of a grid with unit-square holes: Dijkstra over
    /// the visibility graph of the hole corners. The holes must meet no other hole at a corner alone,
    /// so that no segment slips between two holes through a shared vertex.
    struct VisibilityReference
    {
        VisibilityReference(int nx, int ny, const std::vector<int>& holes) : m_nx(nx), m_ny(ny), m_holes(holes)
        {
            for (int h : holes)
            {
                for (int c = 0; c < 4; ++c)
                {
                    // Bit 0 of c steps in x and bit 1 in y. On a grid 14 wide, hole 17 is cell (3,
                    // 1), with corners (3, 1), (4, 1), (3, 2) and (4, 2). Corners shared by
                    // neighbouring holes are listed more than once, which does not change the
                    // shortest length.
                    m_corners.push_back({double(h % nx + (c & 1)), double(h / nx + (c >> 1))});
                }
            }
        }

        /// Whether the segment enters the open interior of a hole.
        bool blocked(const std::array<double, 2>& p, const std::array<double, 2>& q) const
        {
            for (int h : m_holes)
            {
                const double lo[2] = {double(h % m_nx), double(h / m_nx)};
                // The range t0 to t1 is the part of the segment inside the hole's square, cut down
                // one axis at a time. From (0, 0.5) to (4, 0.5) with a hole at (2, 0), x leaves
                // 0.5 to 0.75 and y leaves that as it is, so a length of 1 lies inside and the
                // segment is blocked.
                double t0 = 0.0, t1 = 1.0;
                for (int k = 0; k < 2 && t0 < t1; ++k)
                {
                    const double d = q[k] - p[k];
                    if (std::fabs(d) < 1e-12)
                    {
                        // The segment runs along the other axis, and dividing by d is no use.
                        // Strictly between the hole's sides the range stays; on a side or outside
                        // it is emptied, so a segment that follows a hole's border is not blocked.
                        t1 = (p[k] > lo[k] + 1e-9 && p[k] < lo[k] + 1.0 - 1e-9) ? t1 : t0;
                        continue;
                    }
                    const double a = (lo[k] - p[k]) / d, b = (lo[k] + 1.0 - p[k]) / d;
                    t0 = std::max(t0, std::min(a, b));
                    t1 = std::min(t1, std::max(a, b));
                }
                const double length = std::hypot(q[0] - p[0], q[1] - p[1]);
                // Measured as a length and not as a share of the segment, so the same margin holds
                // for long and short ones. Touching a corner leaves nothing or a rounding
                // remainder, which passes.
                if ((t1 - t0) * length > 1e-7)
                {
                    return true;
                }
            }
            return false;
        }

        double shortest(const std::array<double, 2>& start, const std::array<double, 2>& goal) const
        {
            // Node 0 is the start and node 1 the goal; the corners follow.
            std::vector<std::array<double, 2>> nodes = {start, goal};
            nodes.insert(nodes.end(), m_corners.begin(), m_corners.end());
            std::vector<double> cost(nodes.size(), 1e300);
            std::vector<bool> done(nodes.size(), false);
            cost[0] = 0.0;
            for (;;)
            {
                size_t best = nodes.size();
                for (size_t i = 0; i < nodes.size(); ++i)
                {
                    // Costs still at the starting value of 1e300 belong to nodes not reached yet
                    // and cannot be chosen.
                    if (!done[i] && cost[i] < 1e299 && (best == nodes.size() || cost[i] < cost[best]))
                    {
                        best = i;
                    }
                }
                // Ends when the goal is settled or no reached node is left. In the second case
                // cost[1] is still 1e300, which the caller recognises by testing for more than
                // 1e299.
                if (best == nodes.size() || best == 1)
                {
                    return cost[1];
                }
                done[best] = true;
                for (size_t j = 0; j < nodes.size(); ++j)
                {
                    const double c =
                        cost[best] + std::hypot(nodes[j][0] - nodes[best][0], nodes[j][1] - nodes[best][1]);
                    // The sight test comes last because it goes through all the holes, and it is
                    // needed only where the step would lower a cost.
                    if (!done[j] && c < cost[j] && !blocked(nodes[best], nodes[j]))
                    {
                        cost[j] = c;
                    }
                }
            }
        }

        int m_nx;
        int m_ny;
        std::vector<int> m_holes;
        std::vector<std::array<double, 2>> m_corners;
    };

    /// Random holes with every pair that meets at a corner alone thinned to one.
    std::vector<int> holesWithoutPinches(int n, zvUint32 seed)
    {
        std::vector<bool> hole(n * n, false);
        for (int h : zvaiTest::randomHoles(n, n, seed))
        {
            hole[h] = true;
        }
        for (int y = 0; y + 1 < n; ++y)
        {
            for (int x = 0; x + 1 < n; ++x)
            {
                // The four cells of a 2 by 2 block: a and b lie in row y, c and d in the row
                // above, so a with d and b with c are its diagonals.
                const bool a = hole[y * n + x], b = hole[y * n + x + 1], c = hole[(y + 1) * n + x],
                           d = hole[(y + 1) * n + x + 1];
                if (a && d && !b && !c)
                {
                    hole[y * n + x] = false;
                }
                if (b && c && !a && !d)
                {
                    hole[y * n + x + 1] = false;
                }
            }
        }
        std::vector<int> holes;
        for (int f = 0; f < n * n; ++f)
        {
            if (hole[f])
            {
                holes.push_back(f);
            }
        }
        return holes;
    }
} // namespace

// The string-pulled route is never shorter than the true shortest path (it would have cut through a
// hole) and, costed over edge midpoints with the one-step look-back, stays close to it.
TEST_F(GridPaths, PulledRoutesAreNeverShorterThanTheVisibilityGraphPath)
{
    const int n = 14;
    for (zvUint32 seed : {3u, 8u})
    {
        const std::vector<int> holes = holesWithoutPinches(n, seed);
        load(n, n, holes);
        const VisibilityReference reference(n, n, holes);
        double worst = 1.0;
        for (const auto& [a, b] : seededPairs(n, holes, seed + 40, 40))
        {
            PathRequest r;
            between(r, a, b);
            // Makes a point agent take the string puller, whose route is measured here, instead of
            // the simple smoother.
            r.m_input->m_searchParameters.m_simpleRadiusThreshold = -1.0f;
            const zvaiPathfindingUtil::FindPathOutput& out = r.run(collection());
            const double truth = reference.shortest({a % n + 0.5, a / n + 0.5}, {b % n + 0.5, b / n + 0.5});
            if (truth > 1e299)
            {
                EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_UNREACHABLE) << a << " -> " << b;
                continue;
            }
            ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED) << a << " -> " << b;
            const double length = zvaiTest::polylineLength(out.m_pathOut);
            // The path is held in floats and the reference in doubles, so a shortfall of up to
            // 1e-4 is put down to rounding.
            EXPECT_GE(length, truth - 1e-4) << a << " -> " << b;
            // The lower bound on truth avoids a division by zero when both faces are the same and
            // the true length is 0.
            worst = std::max(worst, length / std::max(truth, 1e-9));
        }
        // The search compares routes by edge midpoints, so it may settle on faces that are not
        // quite the best. Over all pairs of a seed, each pulled route has to stay less than 3
        // percent above the true length.
        EXPECT_LT(worst, 1.03) << "seed " << seed;
        // load would overwrite the pointer without releasing the old world, so it is deleted here.
        // Setting it to null keeps the destructor from deleting it again after the last seed,
        // while a test that returns early still leaves its world to the destructor.
        delete m_world;
        m_world = ZV_NULL;
    }
}
