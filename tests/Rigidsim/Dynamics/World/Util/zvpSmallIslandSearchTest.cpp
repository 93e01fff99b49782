/*
 * Checks which island the small-island search picks for a merge, and that only the picked one is
 * marked loosely connected. Islands puts bare islands with invented constraint counts in a test
 * world's active array and runs the search over it. The first test walks a table of sizes and
 * settings; the second covers the cases that rule an island out.
 */
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Support/zvpTestWorld.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    /// Islands sized by their constraint count only, in the world's active array.
    struct Islands
    {
        explicit Islands(const std::vector<int>& sizes)
        {
            // With this off the search finds nothing, as the last check of SmallIslandSearchSkips
            // shows.
            m_world->m_wantSimulationIslands = true;
            for (int size : sizes)
            {
                m_islands.push_back(std::make_unique<zvpSimulationIsland>(m_world.m_world));
                m_islands.back()->m_numConstraints = size;
                m_world->m_activeSimulationIslands.pushBack(m_islands.back().get());
            }
        }
        ~Islands()
        {
            // The islands belong to m_islands, so the world must let go of them before they are
            // freed.
            m_world->m_activeSimulationIslands.clear();
            for (auto& island : m_islands)
                island->m_numConstraints = 0;
        }
        zvpSimulationIsland* find(int added, const zvpSimulationIsland* skip = ZV_NULL)
        {
            return zvpWorldOperationUtil::findSmallIslandForMerge(m_world->m_activeSimulationIslands, m_world.m_world,
                                                                  added, skip);
        }
        int marks() const
        {
            int n = 0;
            for (auto& island : m_islands)
                n += island->m_looselyConnected;
            return n;
        }

        // Declared before m_islands so that it is destroyed after the islands, which were built
        // with a pointer to it.
        zvTest::TestWorld m_world;
        std::vector<std::unique_ptr<zvpSimulationIsland>> m_islands;
    };
} // namespace

TEST(zvpWorldOperationUtil, SmallIslandSearch)
{
    struct Row
    {
        const char* m_name;
        std::vector<int> m_sizes;
        zvUint32 m_minSize;
        int m_added;
        int m_expected; ///< index, -1 none
    };
    const Row rows[] = {
        {"12 + 4 below 17", {12}, 17, 4, 0},
        {"12 + 4 not below 16", {12}, 16, 4, -1},
        {"added size not below the setting", {0}, 4, 4, -1},
        {"highest index wins", {1, 5, 5, 1}, 20, 4, 3},
        {"empty array", {}, 20, 4, -1},
        {"a negative setting never merges", {0}, 0xFFFFFFFFu, 1, -1},
    };
    for (const Row& row : rows)
    {
        Islands s(row.m_sizes);
        s.m_world->m_minDesiredIslandSize = row.m_minSize;
        zvpSimulationIsland* found = s.find(row.m_added);
        EXPECT_EQ(found, row.m_expected < 0 ? ZV_NULL : s.m_islands[row.m_expected].get()) << row.m_name;
        EXPECT_EQ(s.marks(), row.m_expected < 0 ? 0 : 1) << row.m_name;
        if (found != ZV_NULL)
        {
            EXPECT_EQ(found->m_looselyConnected, 1) << row.m_name;
        }
    }
}

TEST(zvpWorldOperationUtil, SmallIslandSearchSkips)
{
    Islands s({1, 1});
    s.m_world->m_minDesiredIslandSize = 20;
    s.m_islands[0]->m_activeMark = 0;
    // Both islands are small enough (1 + 4 < 20), so the null comes from the cleared mark on one
    // and the skip of the other.
    EXPECT_EQ(s.find(4, s.m_islands[1].get()), ZV_NULL);
    EXPECT_EQ(s.marks(), 0);
    s.m_world->m_wantSimulationIslands = false;
    s.m_islands[0]->m_activeMark = 1;
    EXPECT_EQ(s.find(4), ZV_NULL);
}
