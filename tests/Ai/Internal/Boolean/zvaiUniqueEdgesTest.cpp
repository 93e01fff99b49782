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
    for (const int n : {5, 40, 300})
    {
        zvaiEdgeGeometry small, spread;
        std::vector<std::pair<zvUint32, zvUint32>> pairs;
        for (int i = 0; i < n; i++)
        {
            zvUint32 a = rng() % 12, b = rng() % 12;
            b = a == b ? (b + 1) % 12 : b;
            zvaiEdgeGeometry::Edge e;
            e.set(a, b, 0, 0);
            small.m_edges.pushBack(e);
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
            const int key = int(pairs[size_t(group[0])].first * 12 + pairs[size_t(group[0])].second);
            EXPECT_LT(previous, key) << n;
            previous = key;
        }
    }
}
