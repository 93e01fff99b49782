#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSearch.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Ai/Pathfinding/Utilities/zvaiNavMeshPathSteps.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <utility>

using zvaiTest::at;
using zvaiTest::face0;
using zvaiTest::PathRequest;
typedef zvaiAstarOutputParameters Out;
typedef zvaiNavMeshPathSearchParameters Params;

namespace
{
    /// Records the step flags it is asked about and lets everything through.
    class RecordingFilter : public zvaiAstarEdgeFilter
    {
    public:
        bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const override
        {
            m_flags.insert(context.m_flags);
            return true;
        }
        mutable std::set<int> m_flags;
    };

    struct SearchWorld
    {
        explicit SearchWorld(zvaiNavMesh* mesh) : m_world(mesh) { m_world.add(); }
        const zvaiStreamingCollection& collection() const { return *m_world.m_collection; }
        zvaiTest::ClearanceWorld m_world;
    };

    void searchOnly(PathRequest& r)
    {
        r.m_input->m_searchParameters.m_lineOfSightFlags = Params::NO_LINE_OF_SIGHT_CHECK;
    }

    /// A search with its own node table, heap positions and (or not) node records.
    struct OwnedSearch
    {
        OwnedSearch(const zvaiSearchParameters::BufferSizes& sizes, bool withRecords)
            : OwnedSearch(resolved(sizes), withRecords)
        {
        }
        OwnedSearch(std::pair<int, int> bytes, bool withRecords)
            : m_memory(bytes.first, bytes.second), m_heap(size_t(zvaiNavMeshSearch::heapPositionCount(m_memory))),
              m_records(withRecords ? m_heap.size() : 0),
              m_search(m_memory, zvaiSearchMemoryInfo(), m_heap.data(), withRecords ? m_records.data() : ZV_NULL)
        {
        }
        /// The open set's and the node table's bytes.
        static std::pair<int, int> resolved(const zvaiSearchParameters::BufferSizes& sizes)
        {
            std::pair<int, int> bytes;
            zvaiSearchParameters::resolveSizes(sizes, false, bytes.first, bytes.second);
            return bytes;
        }
        zvaiSearchMemoryLocalStorage m_memory;
        std::vector<zvUint16> m_heap;
        std::vector<zvaiNavMeshSearch::NodeRecord> m_records;
        zvaiNavMeshSearch m_search;
    };

    struct Visits : public zvaiPathfindingUtil::NearestFeatureCallback
    {
        bool edgeCallback(zvaiPackedKey edgeKey, const zvaiAgentTraversalInfo&) override
        {
            m_keys.push_back(edgeKey);
            return int(m_keys.size()) < m_stopAfter;
        }
        bool faceCallback(zvaiPackedKey faceKey, const zvaiAgentTraversalInfo&) override
        {
            m_keys.push_back(faceKey);
            return int(m_keys.size()) < m_stopAfter;
        }
        std::vector<zvaiPackedKey> m_keys;
        int m_stopAfter = 1 << 30;
    };
} // namespace

TEST(zvaiNavMeshSearchTest, FilterStepsCarryWhereTheyLeadFrom)
{
    struct Case
    {
        int startFace, goalFace;
        std::set<int> flags;
    } cases[] = {{0, 0, {0x11, 0x51}}, {0, 2, {0x11, 0x21, 0x41}}};
    for (const Case& c : cases)
    {
        SearchWorld w(zvaiTest::gridWithHoles(3, 1, {}));
        PathRequest r;
        r.from(at(0.5f, 0.5f), c.startFace).to(at(float(c.goalFace) + 0.7f, 0.5f), c.goalFace);
        searchOnly(r);
        RecordingFilter filter;
        r.m_input->m_searchParameters.m_edgeFilter = &filter;
        EXPECT_EQ(r.run(w.collection()).m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
        EXPECT_EQ(filter.m_flags, c.flags) << c.goalFace;
    }
}

TEST(zvaiNavMeshSearchTest, BlockedAndBoundaryEdgesAreNeverCrossed)
{
    // 3 x 1: blocking the edge between faces 1 and 2 (both sides) cuts the goal off.
    zvaiNavMesh* mesh = zvaiTest::gridWithHoles(3, 1, {});
    mesh->m_edges[4 * 1 + 1].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    mesh->m_edges[4 * 2 + 3].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    SearchWorld w(mesh);
    PathRequest r;
    r.from(at(0.5f, 0.5f), 0).to(at(2.5f, 0.5f), 2);
    searchOnly(r);
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(w.collection());
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_UNREACHABLE);
}

TEST(zvaiNavMeshSearchTest, TheGrandparentCorrectionCostsThroughTheNearestPoint)
{
    // A 3 x 1 strip from a low corner of face 0 to a high corner of face 2: midpoint costing pays the
    // zig-zag through (1, 0.5) and (2, 0.5); the correction takes the nearest points of the middle edges.
    struct Case
    {
        bool grandparent;
        float length;
    } cases[] = {{false, 2.0f * std::sqrt(0.9f * 0.9f + 0.4f * 0.4f) + 1.0f},
                 {true, std::sqrt(2.8f * 2.8f + 0.8f * 0.8f)}};
    for (const Case& c : cases)
    {
        SearchWorld w(zvaiTest::gridWithHoles(3, 1, {}));
        PathRequest r;
        r.from(at(0.1f, 0.1f), 0).to(at(2.9f, 0.9f), 2);
        searchOnly(r);
        r.m_input->m_searchParameters.m_useGrandparentDistanceCalculation = c.grandparent;
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(w.collection());
        ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
        EXPECT_GE(out.m_outputParameters.m_pathLength, std::sqrt(2.8f * 2.8f + 0.8f * 0.8f) - 1e-4f);
        if (!c.grandparent)
        {
            EXPECT_NEAR(out.m_outputParameters.m_pathLength, c.length, 1e-4f);
        }
        else
        {
            EXPECT_LT(out.m_outputParameters.m_pathLength, cases[0].length - 1e-3f);
        }
    }
}

TEST(zvaiNavMeshSearchTest, AnAgentWiderThanADoorwayIsRefusedThere)
{
    // Two rooms of 3 x 3 joined by a corridor face one unit wide; the only way is through it.
    std::vector<int> holes;
    const int nx = 7;
    for (int y = 0; y < 3; ++y)
    {
        if (y != 1)
        {
            holes.push_back(y * nx + 3);
        }
    }
    SearchWorld w(zvaiTest::gridWithHoles(nx, 3, holes));
    for (float diameter : {0.5f, 1.5f})
    {
        PathRequest r;
        r.from(at(0.5f, 1.5f), nx + 0).to(at(6.5f, 1.5f), nx + 6);
        searchOnly(r);
        r.m_input->m_agentInfo.m_diameter = diameter;
        EXPECT_EQ(r.run(w.collection()).m_outputParameters.m_status,
                  diameter < 1.0f ? Out::SEARCH_SUCCEEDED : Out::SEARCH_UNREACHABLE)
            << diameter;
    }
}

TEST(zvaiNavMeshSearchTest, NearestFacesComeInCostOrderFromTheStartFace)
{
    SearchWorld w(zvaiTest::gridWithHoles(5, 1, {}));
    zvaiPathfindingUtil::NearestFeatureInput input;
    input.m_startFaceKey = face0(2);
    input.m_startPoint = at(2.5f, 0.5f);
    input.m_up = zvaiTest::upZ();
    {
        Visits visits;
        zvaiAstarOutputParameters out;
        zvaiPathfindingUtil::findNearestFaces(w.collection(), input, visits, &out);
        ASSERT_EQ(visits.m_keys.size(), 5u);
        EXPECT_EQ(visits.m_keys[0], face0(2));
        // Faces 1 and 3 (either order), then 0 and 4.
        EXPECT_EQ(std::set<zvaiPackedKey>(visits.m_keys.begin() + 1, visits.m_keys.begin() + 3),
                  (std::set<zvaiPackedKey>{face0(1), face0(3)}));
        EXPECT_EQ(out.m_status, Out::SEARCH_UNREACHABLE);
    }
    {
        Visits visits;
        visits.m_stopAfter = 2;
        zvaiAstarOutputParameters out;
        zvaiPathfindingUtil::findNearestFaces(w.collection(), input, visits, &out);
        EXPECT_EQ(visits.m_keys.size(), 2u);
        EXPECT_EQ(out.m_status, Out::SEARCH_TERMINATED);
        EXPECT_EQ(out.m_terminationCause, Out::TERMINATED_BY_USER);
    }
    {
        Visits visits;
        visits.m_stopAfter = 1;
        zvaiAstarOutputParameters out;
        zvaiPathfindingUtil::findNearestEdges(w.collection(), input, visits, &out);
        EXPECT_EQ(visits.m_keys.size(), 1u);
        EXPECT_EQ(out.m_terminationCause, Out::TERMINATED_BY_USER);
    }
    // An invalid start says so instead of leaving the caller's record as it was.
    input.m_startFaceKey = zvaiGetPackedKey(3, 0);
    Visits visits;
    zvaiAstarOutputParameters out;
    out.m_status = Out::SEARCH_SUCCEEDED;
    zvaiPathfindingUtil::findNearestFaces(w.collection(), input, visits, &out);
    EXPECT_EQ(out.m_status, Out::SEARCH_INVALID);
    EXPECT_TRUE(visits.m_keys.empty());
}

TEST(zvaiNavMeshSearchTest, TheHeuristicWithoutHierarchyIsTheNearestGoal)
{
    SearchWorld w(zvaiTest::gridWithHoles(3, 1, {}));
    zvaiNavMeshSectionGraph graph;
    graph.setCollection(w.collection());
    zvaiHierarchicalNavMeshHeuristic heuristic((zvaiSearchMemoryInfo()));
    std::vector<zvVector4f> goals;
    std::vector<zvaiPackedKey> keys;
    for (int i = 0; i < 17; ++i)
    {
        goals.push_back(at(10.0f + float(i), 0.0f));
        keys.push_back(face0(0));
    }
    // The 17th goal is the nearest, but only 16 are used.
    goals[16] = at(0.5f, 0.5f);
    {
        zvTest::MessageCapture capture;
        heuristic.init(&graph, ZV_NULL, face0(0), at(0.0f, 0.0f), keys.data(), goals.data(), 17);
        EXPECT_TRUE(capture.contains("numGoals <= MAX_GOALS"));
    }
    EXPECT_NEAR(heuristic.getHeuristic(ZVAI_START_NODE_KEY), 10.0f, 1e-5f);
    EXPECT_EQ(heuristic.getHeuristic(ZVAI_GOAL_NODE_KEY + 3), 0.0f);
    heuristic.init(&graph, ZV_NULL, face0(0), at(0.0f, 0.0f), keys.data(), goals.data(), 0);
    EXPECT_EQ(heuristic.getMinGoalDistance(at(0.0f, 0.0f)), ZV_REAL_MAX);
}

TEST(zvaiNavMeshSearchTest, StepsUnseenByAFilterGoAsThoseAFilterLetsThrough)
{
    // Without a filter the steps over a face's own edges take a shorter road than those a filter sees;
    // a filter that lets everything through must find the same routes at the same costs, bit for bit,
    // on a grid with holes, a blocked edge and a goal on a face the route also crosses, and on the same
    // grid whose instance blocks a row of edges in its own records, which the mesh's do not know, and
    // on one whose instance leads a row of edges out of the section, into a section not loaded or
    // (an opposite edge without its face) nowhere: no step may be taken over them; and on one whose
    // instance ends a row of edges at vertices of its own, a little off the mesh's, as a cut leaves them.
    const std::vector<int> holes = zvaiTest::randomHoles(12, 9, 7);
    for (int instanced = 0; instanced < 4; ++instanced)
    {
        zvaiNavMesh* mesh = zvaiTest::gridWithHoles(12, 9, holes);
        mesh->m_edges[4 * 50 + 1].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
        SearchWorld w(mesh);
        // The edges between rows 4 and 5, both sides, for x 2 to 9.
        for (int x = 2; x < 10 && instanced; ++x)
        {
            for (const int e : {4 * (4 * 12 + x) + 2, 4 * (5 * 12 + x) + 0})
            {
                // Each edge changed before the next is instanced, which can move the instance's records.
                zvaiNavMeshInstance& section = w.m_world.section(0);
                zvaiNavMesh::Edge* edge = section.instanceEdge(e);
                if (instanced == 1)
                {
                    edge->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
                }
                else if (instanced == 3)
                {
                    zvVector4f moved = section.getVertexPositionLocal(edge->m_b);
                    moved.setComponent<0>(moved.getComponent<0>() + 0.125f);
                    ASSERT_TRUE(section.appendOwnedVertices(&moved, 1).isSuccess());
                    edge->m_b = section.getNumVertices() - 1;
                }
                else if (x % 2 == 0)
                {
                    edge->m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
                    edge->m_oppositeEdge = zvaiGetPackedKey(7, edge->m_oppositeEdge);
                    edge->m_oppositeFace = zvaiGetPackedKey(7, edge->m_oppositeFace);
                }
                else
                {
                    edge->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                }
            }
        }
        int compared = 0;
        for (int grandparent = 0; grandparent < 2; ++grandparent)
        {
            for (int start = 0; start < 12 * 9; start += 2)
            {
                const int goal = (start * 29 + 50) % (12 * 9);
                if (zvaiTest::isHole(holes, start) || zvaiTest::isHole(holes, goal))
                {
                    continue;
                }
                const zvVector4f from = at(float(start % 12) + 0.3f, float(start / 12) + 0.8f);
                const zvVector4f to = at(float(goal % 12) + 0.6f, float(goal / 12) + 0.1f);
                PathRequest plain;
                PathRequest seen;
                RecordingFilter filter;
                for (PathRequest* r : {&plain, &seen})
                {
                    r->from(from, start).to(to, goal);
                    searchOnly(*r);
                    r->m_input->m_searchParameters.m_useGrandparentDistanceCalculation = grandparent != 0;
                }
                seen.m_input->m_searchParameters.m_edgeFilter = &filter;
                const zvaiPathfindingUtil::FindPathOutput& a = plain.run(w.collection());
                const zvaiPathfindingUtil::FindPathOutput& b = seen.run(w.collection());
                const Out& pa = a.m_outputParameters;
                const Out& pb = b.m_outputParameters;
                EXPECT_EQ(pa.m_status, pb.m_status) << instanced << " " << start << " " << goal;
                EXPECT_EQ(pa.m_numIterations, pb.m_numIterations) << instanced << " " << start << " " << goal;
                EXPECT_EQ(std::bit_cast<zvUint32>(pa.m_pathLength), std::bit_cast<zvUint32>(pb.m_pathLength))
                    << instanced << " " << start << " " << goal;
                ASSERT_EQ(a.m_visitedEdges.getSize(), b.m_visitedEdges.getSize())
                    << instanced << " " << start << " " << goal;
                for (int i = 0; i < a.m_visitedEdges.getSize(); ++i)
                {
                    EXPECT_EQ(a.m_visitedEdges[i], b.m_visitedEdges[i]) << instanced << " " << start << " " << goal;
                }
                compared += pa.m_status == Out::SEARCH_SUCCEEDED && pa.m_numIterations > 10 ? 1 : 0;
            }
        }
        // Most pairs are joined by routes long enough to relax nodes more than once.
        EXPECT_GT(compared, 20) << instanced;
    }
}

TEST(zvaiNavMeshSearchTest, NodeRecordsExpandAsReadingTheMeshAgain)
{
    // A search that keeps each node's edge in its caller's records must expand the same nodes in the
    // same order, at the same costs and with the same parents, as one that reads the edges back from
    // the mesh: on a section placed where it was built and on one moved away (the vertices' full
    // transform), with and without a filter (which takes the general neighbour loop).
    const std::vector<int> holes = zvaiTest::randomHoles(10, 8, 3);
    struct Case
    {
        float offsetX;
        bool filtered;
        bool grandparent;
    } cases[] = {
        {0.0f, false, true}, {0.0f, true, true}, {0.0f, false, false}, {37.25f, false, true}, {37.25f, true, false}};
    for (const Case& c : cases)
    {
        SearchWorld w(zvaiTest::gridWithHoles(10, 8, holes));
        w.m_world.section(0).getReferenceFrame().m_transform.setTranslation(at(c.offsetX, -3.5f));
        const zvaiStreamingCollection& collection = w.collection();
        RecordingFilter filter;
        PathRequest r;
        zvaiPathfindingUtil::FindPathInput& input = *r.m_input;
        input.m_searchParameters.m_useGrandparentDistanceCalculation = c.grandparent;
        input.m_searchParameters.m_edgeFilter = c.filtered ? &filter : ZV_NULL;
        int compared = 0;
        for (int start = 1; start < 10 * 8; start += 3)
        {
            const int goal = (start * 37 + 11) % (10 * 8);
            if (zvaiTest::isHole(holes, start) || zvaiTest::isHole(holes, goal))
            {
                continue;
            }
            input.m_startPoint = at(c.offsetX + float(start % 10) + 0.2f, -3.5f + float(start / 10) + 0.7f);
            input.m_startFaceKey = face0(start);
            input.m_goalPoints.clear();
            input.m_goalFaceKeys.clear();
            input.m_goalPoints.pushBack(at(c.offsetX + float(goal % 10) + 0.8f, -3.5f + float(goal / 10) + 0.3f));
            input.m_goalFaceKeys.pushBack(face0(goal));
            const zvaiNavMeshPathSteps::Request request = zvaiNavMeshPathSteps::requestOf(input);

            OwnedSearch ownedA(input.m_searchParameters.m_bufferSizes, true);
            OwnedSearch ownedB(input.m_searchParameters.m_bufferSizes, false);
            zvaiNavMeshSearch& withRecords = ownedA.m_search;
            zvaiNavMeshSearch& rereading = ownedB.m_search;
            zvaiNavMeshSectionGraph graphA;
            zvaiNavMeshSectionGraph graphB;
            zvaiNavMeshPathSteps::SearchGoals goalsA;
            zvaiNavMeshPathSteps::SearchGoals goalsB;
            zvaiNavMeshPathSteps::startSearch(collection.m_instances, input.m_searchParameters, request, ZV_REAL_MAX,
                                              graphA, withRecords, goalsA);
            zvaiNavMeshPathSteps::startSearch(collection.m_instances, input.m_searchParameters, request, ZV_REAL_MAX,
                                              graphB, rereading, goalsB);
            int statusA = Out::SEARCH_IN_PROGRESS;
            int statusB = Out::SEARCH_IN_PROGRESS;
            int iterations = 0;
            while (statusA == Out::SEARCH_IN_PROGRESS && statusB == Out::SEARCH_IN_PROGRESS && iterations < 10000)
            {
                statusA = withRecords.iteration();
                statusB = rereading.iteration();
                ASSERT_EQ(withRecords.m_lastNode, rereading.m_lastNode)
                    << c.offsetX << " " << start << " " << iterations;
                ++iterations;
            }
            EXPECT_EQ(statusA, statusB) << c.offsetX << " " << start;
            const zvaiHashSearchState& a = withRecords.m_state;
            const zvaiHashSearchState& b = rereading.m_state;
            ASSERT_EQ(a.getNumNodes(), b.getNumNodes()) << c.offsetX << " " << start;
            for (int i = 0; i < a.getNumNodes(); ++i)
            {
                const zvaiSearchStateNode& na = a.getNodeAt(i);
                const zvaiSearchStateNode& nb = b.getNodeAt(i);
                EXPECT_EQ(na.m_index, nb.m_index) << start << " " << i;
                EXPECT_EQ(std::bit_cast<zvUint32>(na.m_gCost), std::bit_cast<zvUint32>(nb.m_gCost))
                    << start << " " << i;
                EXPECT_EQ(na.m_parentIndex, nb.m_parentIndex) << start << " " << i;
                EXPECT_EQ(na.m_flags, nb.m_flags) << start << " " << i;
            }
            compared += statusA == Out::SEARCH_SUCCEEDED && iterations > 10 ? 1 : 0;
        }
        // Most pairs are far enough apart for nodes to be relaxed more than once.
        EXPECT_GT(compared, 10) << c.offsetX << " " << c.filtered;
    }
}

TEST(zvaiNavMeshSearchTest, ASearchUsedAgainReadsTheFrameItsSectionHasNow)
{
    // One search object run on a section where it was built, then again on the section turned a
    // quarter about the up axis (and moved), must search the turned section as a new search object
    // does: the same nodes at the same costs. With the frame of the first run still taken as plain, the
    // turned vertices would be read unturned; with its plain steps, a filter given later unasked.
    const std::vector<int> holes = zvaiTest::randomHoles(10, 8, 5);
    SearchWorld w(zvaiTest::gridWithHoles(10, 8, holes));
    zvTransformf& frame = w.m_world.section(0).getReferenceFrame().m_transform;
    PathRequest r;
    zvaiPathfindingUtil::FindPathInput& input = *r.m_input;
    OwnedSearch ownedReused(input.m_searchParameters.m_bufferSizes, true);
    zvaiNavMeshSearch& reused = ownedReused.m_search;

    // Runs `search` from face 2 to face 75 of the section as its frame places them.
    auto run = [&](zvaiNavMeshSearch& search, float turned)
    {
        // A quarter turn takes (x, y) to (-y, x).
        auto place = [&](float x, float y) { return turned != 0.0f ? at(5.0f - y, 1.0f + x) : at(x, y); };
        input.m_startPoint = place(2.3f, 0.6f);
        input.m_startFaceKey = face0(2);
        input.m_goalPoints.clear();
        input.m_goalFaceKeys.clear();
        input.m_goalPoints.pushBack(place(5.7f, 7.2f));
        input.m_goalFaceKeys.pushBack(face0(75));
        search.init();
        zvaiNavMeshSectionGraph graph;
        zvaiNavMeshPathSteps::SearchGoals goals;
        zvaiNavMeshPathSteps::startSearch(w.collection().m_instances, input.m_searchParameters,
                                          zvaiNavMeshPathSteps::requestOf(input), ZV_REAL_MAX, graph, search, goals);
        int status = Out::SEARCH_IN_PROGRESS;
        int iterations = 0;
        while (status == Out::SEARCH_IN_PROGRESS && iterations < 10000)
        {
            status = search.iteration();
            ++iterations;
        }
        EXPECT_EQ(status, Out::SEARCH_SUCCEEDED) << turned;
        return iterations;
    };
    ASSERT_FALSE(zvaiTest::isHole(holes, 2));
    ASSERT_FALSE(zvaiTest::isHole(holes, 75));
    const int straight = run(reused, 0.0f);
    const zvReal straightCost = reused.m_state.getNode(reused.m_lastNode)->m_gCost;

    const zvReal s = std::sqrt(0.5f);
    frame.set(zvQuaternionf(0.0f, 0.0f, s, s), at(5.0f, 1.0f));
    const int again = run(reused, 1.0f);
    OwnedSearch ownedFresh(input.m_searchParameters.m_bufferSizes, true);
    zvaiNavMeshSearch& fresh = ownedFresh.m_search;
    const int first = run(fresh, 1.0f);
    EXPECT_GT(straight, 10);
    EXPECT_EQ(again, first);
    const zvaiHashSearchState& a = reused.m_state;
    const zvaiHashSearchState& b = fresh.m_state;
    ASSERT_EQ(a.getNumNodes(), b.getNumNodes());
    for (int i = 0; i < a.getNumNodes(); ++i)
    {
        EXPECT_EQ(a.getNodeAt(i).m_index, b.getNodeAt(i).m_index) << i;
        EXPECT_EQ(std::bit_cast<zvUint32>(a.getNodeAt(i).m_gCost), std::bit_cast<zvUint32>(b.getNodeAt(i).m_gCost))
            << i;
    }
    // The turned route is the straight one's, to the roundings of the turn.
    EXPECT_NEAR(a.getNode(reused.m_lastNode)->m_gCost, straightCost, 1e-4f);

    // Given a filter now, the search used again asks it of every step.
    RecordingFilter filter;
    input.m_searchParameters.m_edgeFilter = &filter;
    EXPECT_EQ(run(reused, 1.0f), first);
    EXPECT_EQ(filter.m_flags, (std::set<int>{0x11, 0x21, 0x41}));
}
