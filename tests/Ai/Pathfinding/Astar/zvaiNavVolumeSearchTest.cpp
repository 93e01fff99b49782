/*
 * Runs the nav volume A* search over small grid volumes and checks its status, route and cost.
 * VolumeSearch owns the memory, graph and goal arrays of a search: run() fills them and iterates,
 * and route() and cost() then read the result from the node the search ended on, so they belong
 * after a successful run(). The expected costs come from hand-made cases or from referenceCost(),
 * a separate Dijkstra that measures each step as the search does, from position to portal centre
 * to position. ConstantModifier replaces the step cost to test negative values.
 */
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeSearch.h>

#include <Ai/Pathfinding/Astar/SearchState/zvaiSearchStateUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Ai/Pathfinding/Utilities/zvaiNavMeshPathSteps.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <queue>

using zvaiTest::p3;
typedef zvaiAstarOutputParameters Out;

namespace
{
    /// One search over a loaded grid, with its own memory.
    struct VolumeSearch
    {
        // The grid is held by reference, so it must outlive this object. The storage is set up
        // before the search is built on it.
        explicit VolumeSearch(const zvaiTest::GridVolume& grid) : m_grid(grid)
        {
            m_storage.setup(zvaiSearchParameters::OPEN_SET_SIZE_SINGLE_THREADED,
                            zvaiSearchParameters::SEARCH_STATE_SIZE_SINGLE_THREADED, ZV_NULL, ZV_NULL);
            m_search = new zvaiNavVolumeSearch(m_storage);
        }
        ~VolumeSearch() { delete m_search; }

        /// Runs to the end; returns the status.
        int run(const zvVector4f& start, int startCell, std::vector<zvVector4f> goals, std::vector<int> goalCells,
                const zvaiAstarCostModifier* modifier = ZV_NULL)
        {
            // The goals are copied into members because both the graph and the start info take raw
            // pointers into these arrays, and the graph keeps its pointers after run() returns.
            m_goals = goals;
            m_goalKeys.clear();
            for (int c : goalCells)
            {
                m_goalKeys.push_back(key(c));
            }
            m_graph.setSections(m_grid.m_collection->m_instances);
            m_graph.m_startPoint = start;
            m_graph.m_startCellKey = key(startCell);
            m_graph.m_endPoints = m_goals.data();
            m_graph.m_endCellKeys = m_goalKeys.data();
            // The graph is told of one goal while the info below lists them all. That is why a
            // second goal's cell can be crossed without ending the search.
            m_graph.m_numGoals = 1;
            m_graph.m_costModifier = modifier;
            zvaiNavVolumeSearch::StartGoalInfo info;
            info.m_startPoint = start;
            info.m_startCellKey = key(startCell);
            info.m_goalPoints = m_goals.data();
            info.m_goalCellKeys = m_goalKeys.data();
            info.m_numGoals = int(m_goals.size());
            // One VolumeSearch can serve several searches in turn, so each run starts with init()
            // before startSearch(); otherwise route() and cost() could mix in nodes of an earlier
            // run.
            m_search->init();
            m_search->startSearch(&m_graph, info);
            zvUint8 cause;
            return zvaiNavMeshPathSteps::iterate(*m_search, 100000, ZV_NULL, m_iterations, cause);
        }
        // Search nodes are identified by packed keys, not bare cell indices. The key includes the
        // instance's runtime id, so expected routes must be built with this method as well.
        zvaiPackedKey key(int cell) const { return zvaiGetPackedKey(m_grid.m_instance->getRuntimeId(), cell); }
        std::vector<zvaiPackedKey> route() const
        {
            zvArray<zvaiPackedKey> path;
            zvaiSearchStateUtils::getPath(m_search->m_state, m_search->m_lastNode, false, path, 1 << 20);
            return std::vector<zvaiPackedKey>(path.begin(), path.end());
        }
        // The accumulated cost at the final node, without any heuristic part, which makes it
        // directly comparable with referenceCost().
        zvReal cost() const { return m_search->m_state.getNode(m_search->m_lastNode)->m_gCost; }

        const zvaiTest::GridVolume& m_grid;
        zvaiSearchMemoryStorage m_storage;
        zvaiNavVolumeSearch* m_search;
        zvaiNavVolumeGraph m_graph;
        std::vector<zvVector4f> m_goals;
        std::vector<zvaiPackedKey> m_goalKeys;
        int m_iterations = 0;
    };

    // Uses x, y and z and ignores w. Working in double keeps the reference's own rounding well
    // below the tolerances of the tests.
    double dist(const zvVector4f& a, const zvVector4f& b)
    {
        double s = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            const double d = double(a.getComponent(i)) - double(b.getComponent(i));
            s += d * d;
        }
        return std::sqrt(s);
    }

    /// Dijkstra over the cell graph with the search's positions and portal-centre steps.
    double referenceCost(const zvaiTest::GridVolume& grid, const zvVector4f& start, int startCell,
                         const zvVector4f& goal, int goalCell)
    {
        const zvaiNavVolume& v = *grid.m_volume;
        std::vector<double> best(size_t(v.getNumCells()), 1e300);
        typedef std::pair<double, int> Item;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        best[size_t(startCell)] = 0.0;
        open.push(Item(0.0, startCell));
        while (!open.empty())
        {
            const Item item = open.top();
            open.pop();
            // The queue has no decrease-key: an improved cell is pushed again and its old entry
            // stays. An entry dearer than the best known cost is such a leftover and is skipped.
            if (item.first > best[size_t(item.second)])
            {
                continue;
            }
            // Stopping is correct when the goal is popped, not when it is first pushed, because a
            // cheaper way in may still be queued until then.
            if (item.second == goalCell)
            {
                return item.first;
            }
            zvAabb box;
            v.getCellAabb(item.second, box);
            // Cells are represented by their centres, except that the start and goal cells use the
            // exact query points. The search measures the same way, so using centres here for the
            // end cells would make the costs differ.
            const zvVector4f from = item.second == startCell ? start : grid.centre(item.second);
            const zvaiNavVolume::Cell& c = v.getCell(item.second);
            for (int e = c.m_startEdgeIndex; e < c.m_startEdgeIndex + c.m_numEdges; ++e)
            {
                const int n = int(v.getEdge(e).m_oppositeCell);
                zvAabb other;
                v.getCellAabb(n, other);
                zvAabb portal;
                zvaiNavVolumeGraph::getPortal(box, other, portal);
                zvVector4f centre;
                centre.setInterpolate(portal.m_min, portal.m_max, zvSimdReal(0.5f));
                const zvVector4f to = n == goalCell ? goal : grid.centre(n);
                const double g = item.first + dist(from, centre) + dist(centre, to);
                if (g < best[size_t(n)])
                {
                    best[size_t(n)] = g;
                    open.push(Item(g, n));
                }
            }
        }
        return 1e300;
    }

    /// Every step costs the same given amount.
    class ConstantModifier : public zvaiAstarCostModifier
    {
    public:
        explicit ConstantModifier(zvReal cost) : m_cost(cost) {}
        // Passes the plain cost through, so the constant applies to volume steps alone.
        zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const override
        {
            return context.m_plainCost;
        }
        zvSimdReal getModifiedVolumeCost(const VolumeCostModifierContext&) const override { return zvSimdReal(m_cost); }
        zvReal m_cost;
    };
} // namespace

TEST(zvaiNavVolumeSearchTest, GoalsStartCellsAndPortals)
{
    zvaiTest::GridVolume grid(5, 1, 1);
    grid.load();
    VolumeSearch s(grid);
    // Two goal cells: only the first one's cell ends the search; the other is passed through.
    ASSERT_EQ(s.run(p3(0.5f, 0.5f, 0.5f), 0, {p3(4.5f, 0.5f, 0.5f), p3(2.5f, 0.5f, 0.5f)}, {4, 2}),
              Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(s.m_search->m_lastNode, s.key(4));
    EXPECT_EQ(s.route(), (std::vector<zvaiPackedKey>{s.key(0), s.key(1), s.key(2), s.key(3), s.key(4)}));
    EXPECT_NEAR(s.cost(), 4.0f, 1e-5f);

    // Start cell = goal cell: the first iteration ends the search with no cell crossed.
    ASSERT_EQ(s.run(p3(1.2f, 0.5f, 0.5f), 1, {p3(1.8f, 0.5f, 0.5f)}, {1}), Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(s.m_iterations, 1);
    EXPECT_EQ(s.route(), (std::vector<zvaiPackedKey>{s.key(1)}));

    // Touching cells meet in a flat portal whose centre the step passes through.
    zvAabb a;
    zvAabb b;
    grid.m_volume->getCellAabb(0, a);
    grid.m_volume->getCellAabb(1, b);
    zvAabb portal;
    zvaiNavVolumeGraph::getPortal(a, b, portal);
    // Cells 0 and 1 span x from 0 to 1 and from 1 to 2, so their overlap is the unit square at x =
    // 1, with its centre at (1, 0.5, 0.5).
    EXPECT_TRUE(portal.m_min.allExactlyEqual<3>(p3(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(portal.m_max.allExactlyEqual<3>(p3(1.0f, 1.0f, 1.0f)));
    const zvVector4f start = p3(0.2f, 0.1f, 0.9f);
    const zvVector4f goal = p3(1.7f, 0.8f, 0.3f);
    ASSERT_EQ(s.run(start, 0, {goal}, {1}), Out::SEARCH_SUCCEEDED);
    // The path bends at the portal centre: about 0.980 to reach it and 0.787 from there to the
    // goal, 1.767 in all, slightly more than the straight line.
    EXPECT_NEAR(s.cost(), dist(start, p3(1.0f, 0.5f, 0.5f)) + dist(p3(1.0f, 0.5f, 0.5f), goal), 1e-5);

    // A wall of holes: unreachable.
    zvaiTest::GridVolume split(3, 1, 1, {1});
    split.load();
    VolumeSearch t(split);
    EXPECT_EQ(t.run(p3(0.5f, 0.5f, 0.5f), 0, {p3(2.5f, 0.5f, 0.5f)}, {1}), Out::SEARCH_UNREACHABLE);
}

TEST(zvaiNavVolumeSearchTest, NegativeModifierCostsCloseNoLoopOfParents)
{
    // Steps below zero would reopen closed cells at ever lower costs and turn their parents round
    // into loops: the route of a success then reads back empty. A step costs at least nothing.
    struct Row
    {
        int m_n[3];
        zvReal m_cost;
    };
    const Row rows[] = {{{3, 1, 1}, -0.05f}, {{4, 2, 1}, -1.0f}, {{5, 2, 3}, -0.3f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.m_n[0] << " x " << row.m_n[1] << " x " << row.m_n[2]);
        zvaiTest::GridVolume grid(row.m_n[0], row.m_n[1], row.m_n[2]);
        grid.load();
        VolumeSearch s(grid);
        ConstantModifier modifier(row.m_cost);
        const int goal = grid.cell(row.m_n[0] - 1, row.m_n[1] - 1, row.m_n[2] - 1);
        ASSERT_EQ(s.run(grid.centre(0), 0, {grid.centre(goal)}, {goal}, &modifier), Out::SEARCH_SUCCEEDED);
        // An exact comparison works because each negative step counts as zero. With -0.05 on the 3
        // x 1 x 1 grid, two unclamped steps would give -0.1 instead.
        EXPECT_EQ(s.cost(), 0.0f);
        const std::vector<zvaiPackedKey> route = s.route();
        ASSERT_GE(route.size(), 2u);
        EXPECT_EQ(route.front(), s.key(0));
        EXPECT_EQ(route.back(), s.key(goal));
        const zvaiHashSearchState& state = s.m_search->m_state;
        for (int i = 0; i < state.getNumNodes(); ++i)
        {
            const zvaiSearchStateNode* node = &state.getNodeAt(i);
            int steps = 0;
            // Follows parents from each node up to the start. The step limit makes the walk end
            // even in a loop: with 3 nodes a proper chain has at most 2 steps, while a loop leaves
            // with 4 and fails the check below.
            while (!node->hasFlag(zvaiSearchStateNode::NODE_START) && node->m_parentIndex >= 0 &&
                   steps <= state.getNumNodes())
            {
                node = &state.getNodeAt(node->m_parentIndex);
                ++steps;
            }
            EXPECT_LE(steps, state.getNumNodes()) << "node " << i;
        }
    }
}

TEST(zvaiNavVolumeSearchTest, SeededVolumesMatchDijkstraOverTheCells)
{
    // The fixed seed makes every run draw the same widths, cells and points, so a failure can be
    // reproduced from the printed round and cell pair.
    zvPseudoRandomGenerator random(41);
    int compared = 0;
    for (int round = 0; round < 6; ++round)
    {
        const int nx = 6, ny = 5, nz = 4;
        // Uneven widths per axis give steps of different lengths, so a route with the fewest cells
        // need not be the cheapest.
        std::vector<std::vector<int>> widths(3);
        const int n[3] = {nx, ny, nz};
        for (int a = 0; a < 3; ++a)
        {
            for (int i = 0; i < n[a]; ++i)
            {
                widths[size_t(a)].push_back(1 + int(random.getRandChar(3)));
            }
        }
        zvaiTest::GridVolume grid(nx, ny, nz, zvaiTest::randomVolumeHoles(nx * ny * nz, zvUint32(round + 1)), widths);
        grid.load();
        VolumeSearch s(grid);
        // Holes are not counted, so the indices drawn below always name existing cells. Both may
        // be the same cell, in which case the expected cost is 0.
        const int numCells = grid.m_volume->getNumCells();
        for (int k = 0; k < 10; ++k)
        {
            const int a = int(random.getRand32() % zvUint32(numCells));
            const int b = int(random.getRand32() % zvUint32(numCells));
            zvAabb boxA;
            zvAabb boxB;
            grid.m_volume->getCellAabb(a, boxA);
            grid.m_volume->getCellAabb(b, boxB);
            const zvVector4f start = random.nextVectorInRange(boxA.m_min, boxA.m_max);
            const zvVector4f goal = random.nextVectorInRange(boxB.m_min, boxB.m_max);
            const double reference = referenceCost(grid, start, a, goal, b);
            const int status = s.run(start, a, {goal}, {b});
            // The threshold sits just under the 1e300 that marks an unreachable goal. Random holes
            // can cut the volume apart, and the search must then agree that there is no route.
            if (reference > 1e299)
            {
                EXPECT_EQ(status, Out::SEARCH_UNREACHABLE) << round << " " << a << " -> " << b;
                continue;
            }
            ASSERT_EQ(status, Out::SEARCH_SUCCEEDED) << round << " " << a << " -> " << b;
            // The tolerance is relative above a cost of 1 and absolute below it: 2e-4 for a cost
            // of 20, 1e-5 for a cost of 0.3 or for zero.
            EXPECT_NEAR(s.cost(), reference, 1e-5 * zvMax2(reference, 1.0)) << round << " " << a << " -> " << b;
            ++compared;
        }
    }
    // Guards against a hollow pass: of the 60 pairs drawn, more than half must have been reachable
    // and had their costs compared.
    EXPECT_GT(compared, 30);
}
