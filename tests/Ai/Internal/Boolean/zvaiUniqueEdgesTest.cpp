/*
 * Builds edge lists on random vertex pairs and checks how zvaiUniqueEdges groups them. Groups are
 * compared as lists of edge indices rather than pointers, so results from different geometries can
 * be matched directly. The first test compares close and far-apart vertex numbers and then checks
 * the order of the groups; the second takes the full grouping as its reference for setEdgeSubset.
 * The generators have fixed seeds, so a failure repeats.
 */
#include <Ai/Internal/Boolean/zvaiUniqueEdges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
    /// Each group's edge indices, groups in order.
    std::vector<std::vector<int>> groups(const zvaiEdgeGeometry& g)
    {
        zvaiUniqueEdges u;
        EXPECT_TRUE(u.setEdgeGeometry(g).isSuccess());
        std::vector<std::vector<int>> out;
        for (int i = 0; i < u.getNumUniqueEdges(); i++)
        {
            out.emplace_back();
            for (const zvaiEdgeGeometry::Edge* const* e = u.getUniqueEdgeBegin(i); e != u.getUniqueEdgeEnd(i); ++e)
                out.back().push_back(int(*e - g.m_edges.begin()));
        }
        return out;
    }
} // namespace

TEST(zvaiUniqueEdges, GroupsByVertexPairWhateverTheIndexRange)
{
    // Few vertices (grouped by counting) and the same edges with far-apart vertex indices
    // (grouped by the radix sort) give the same groups: by smaller then larger end, each
    // group in edge-array order, both directions together.
    std::mt19937 rng(3);
    // Twelve vertices give 66 unordered pairs, so the run with 300 edges must contain repeated
    // pairs, while the smaller runs may leave many pairs with one edge.
    for (const int n : {5, 40, 300})
    {
        zvaiEdgeGeometry small, spread;
        std::vector<std::pair<zvUint32, zvUint32>> pairs;
        for (int i = 0; i < n; i++)
        {
            zvUint32 a = rng() % 12, b = rng() % 12;
            // An edge must not join a vertex to itself: a = b = 11 turns b into 0.
            b = a == b ? (b + 1) % 12 : b;
            zvaiEdgeGeometry::Edge e;
            e.set(a, b, 0, 0);
            small.m_edges.pushBack(e);
            // Scaling keeps the order of the vertices, and 11 * 1000003 = 11000033 still fits in
            // 32 bits, so the expected groups do not change.
            e.set(a * 1000003u, b * 1000003u, 0, 0);
            spread.m_edges.pushBack(e);
            pairs.emplace_back(std::min(a, b), std::max(a, b));
        }
        const std::vector<std::vector<int>> expected = groups(small);
        EXPECT_EQ(expected, groups(spread)) << n;
        int previous = -1;
        for (const std::vector<int>& group : expected)
        {
            ASSERT_TRUE(std::is_sorted(group.begin(), group.end())) << n;
            for (int i : group)
                EXPECT_EQ(pairs[size_t(i)], pairs[size_t(group[0])]) << n;
            // Ends are below 12, so this key orders pairs by smaller, then larger end: (2, 7)
            // gives 31 and (3, 4) gives 40. The strict comparison below also fails if one pair is
            // split over two groups.
            const int key = int(pairs[size_t(group[0])].first * 12 + pairs[size_t(group[0])].second);
            EXPECT_LT(previous, key) << n;
            previous = key;
        }
    }
}

TEST(zvaiUniqueEdges, ASubsetOfWholeGroupsGivesThoseGroupsInTheSameOrder)
{
    // Listing the edges of some vertex pairs (whole groups) gives exactly the full grouping's
    // groups of those pairs, members and order alike, on every sorting path.
    std::mt19937 rng(11);
    for (const int n : {6, 40, 300})
    {
        for (const zvUint32 spread : {1u, 1000003u})
        {
            zvaiEdgeGeometry g;
            for (int i = 0; i < n; i++)
            {
                zvUint32 a = rng() % 12, b = rng() % 12;
                b = a == b ? (b + 1) % 12 : b;
                zvaiEdgeGeometry::Edge e;
                e.set(a * spread, b * spread, 0, 0);
                g.m_edges.pushBack(e);
            }
            // The sum is the same in both directions, so a pair is listed whole or not at all: 1
            // and 2 sum to 3 and are left out, 1 and 3 sum to 4 and are listed.
            auto listed = [&](const zvaiEdgeGeometry::Edge& e) { return ((e.m_a / spread + e.m_b / spread) % 3) != 0; };
            std::vector<std::vector<int>> expected;
            for (const std::vector<int>& group : groups(g))
            {
                if (listed(g.m_edges[group[0]]))
                    expected.push_back(group);
            }
            std::vector<zvUint32> indices;
            for (int i = 0; i < n; i++)
            {
                if (listed(g.m_edges[i]))
                    indices.push_back(zvUint32(i));
            }
            zvaiUniqueEdges u;
            ASSERT_TRUE(u.setEdgeSubset(g, indices.data(), int(indices.size())).isSuccess());
            std::vector<std::vector<int>> got;
            for (int i = 0; i < u.getNumUniqueEdges(); i++)
            {
                got.emplace_back();
                // Subset groups still point into g.m_edges, not into indices, so the numbers
                // compare directly with the full grouping.
                for (const zvaiEdgeGeometry::Edge* const* e = u.getUniqueEdgeBegin(i); e != u.getUniqueEdgeEnd(i); ++e)
                    got.back().push_back(int(*e - g.m_edges.begin()));
            }
            EXPECT_EQ(got, expected) << n << " " << spread;
        }
    }
}
