/*
 * Checks the default edge filter and cost modifier by handing them small hand-made contexts, with
 * no mesh and no search behind them. The helpers build an edge pair or a cell pair around the one
 * value that varies and return the filter's answer. Edge and agent categories wrap at 32, whereas
 * cell categories outside the table are let through or cost the plain amount. The tests change one
 * filter or modifier step by step, so the order of the calls within a test matters.
 */
#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiDefaultAstarEdgeFilter.h>
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeCellPairInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // Only the outgoing edge is given user data; the incoming one has none. A refusal by the
    // filter can thus come from nothing but the outgoing edge. The data is passed on by pointer
    // and has to outlive the returned pair.
    zvaiNavMeshEdgePairInfo pairInfo(const zvaiNavMesh::EdgeData* outgoingData, const zvaiNavMesh::FaceData* faceData)
    {
        const zvaiNavMeshEdgePairInfo::EdgeInfo in(1, ZV_NULL, ZV_NULL);
        const zvaiNavMeshEdgePairInfo::EdgeInfo out(2, ZV_NULL, outgoingData);
        return zvaiNavMeshEdgePairInfo(in, out, 3, ZV_NULL, faceData);
    }

    bool passes(const zvaiAstarEdgeFilter& filter, zvUint32 filterInfo, const zvaiNavMesh::EdgeData* data)
    {
        // The context takes the addresses of agent and pair, so both are named locals that live
        // until the filter has answered.
        const zvaiAgentTraversalInfo agent{0.5f, filterInfo};
        const zvaiNavMeshEdgePairInfo pair = pairInfo(data, ZV_NULL);
        return filter.isEnabledNavMeshEdge({ZV_NULL, &agent, &pair, zvaiAstarEdgeFilter::STEP_SEARCH});
    }

    bool cellPasses(const zvaiAstarEdgeFilter& filter, zvInt32 data)
    {
        // The cell starts zeroed and is set as the adjacent one only: it is the cell being entered
        // that decides.
        zvaiNavVolume::Cell cell{};
        cell.m_data = data;
        zvaiNavVolumeCellPairInfo pair;
        pair.m_adjacentCellInfo.m_cell = &cell;
        return filter.isEnabledVolumeEdge({ZV_NULL, ZV_NULL, &pair, 1});
    }
} // namespace

TEST(zvaiDefaultAstarEdgeFilterTest, CategoryMasksRefuseOnlyTheDisabledPairs)
{
    zvaiDefaultAstarEdgeFilter filter;
    EXPECT_EQ(zvaiAstarEdgeFilter::EDGE_FILTER_DEFAULT, filter.m_type);
    // 37 & 31 = 5, so thirtySeven must behave as five does. Agent 35 likewise stands for 35 & 31 =
    // 3.
    const zvaiNavMesh::EdgeData five = 5, thirtySeven = 37, six = 6;
    for (zvUint32 agent = 0; agent < 32; ++agent)
        EXPECT_TRUE(passes(filter, agent, &five));

    filter.disableEdgeCategory(3, 5);
    EXPECT_FALSE(passes(filter, 3, &five));
    EXPECT_FALSE(passes(filter, 3, &thirtySeven)); // categories are masked to 5 bits
    EXPECT_FALSE(passes(filter, 35, &five));
    EXPECT_TRUE(passes(filter, 4, &five));
    EXPECT_TRUE(passes(filter, 3, &six));
    EXPECT_TRUE(passes(filter, 3, ZV_NULL)); // no user data: always passes
    filter.enableEdgeCategory(3, 5);
    EXPECT_TRUE(passes(filter, 3, &five));

    // The first mask picks agents and the second picks edges: category 6 is closed to all 32
    // agents, then opened again for agent 9 alone. Agent 8 stays refused.
    filter.disableEdgeCategories(0xFFFFFFFFu, 1u << 6);
    EXPECT_FALSE(passes(filter, 9, &six));
    filter.enableEdgeCategories(1u << 9, 1u << 6);
    EXPECT_TRUE(passes(filter, 9, &six));
    EXPECT_FALSE(passes(filter, 8, &six));

    // Out-of-range categories are reported and change nothing.
    zvaiDefaultAstarEdgeFilter reference;
    zvaiDefaultAstarEdgeFilter filtered;
    zvTest::MessageCapture capture;
    // Wrapped to 5 bits these would be 31, 0 and 8, all valid entries. Comparing with the
    // untouched reference therefore shows that a bad category is dropped rather than wrapped.
    for (const int bad : {-1, 32, 40})
    {
        filtered.disableEdgeCategory(bad, 0);
        filtered.disableEdgeCategory(0, bad);
        filtered.disableCellCategory(bad);
    }
    EXPECT_TRUE(capture.contains("0 <= agentCategory && agentCategory < 32"));
    EXPECT_TRUE(capture.contains("0 <= edgeCategory && edgeCategory < 32"));
    EXPECT_TRUE(capture.contains("0 <= cellCategory && cellCategory < NAV_VOLUME_LOOKUP_TABLE_SIZE"));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(reference.m_edgeMaskLookupTable[i], filtered.m_edgeMaskLookupTable[i]);
    EXPECT_EQ(reference.m_cellMaskLookupTable, filtered.m_cellMaskLookupTable);
}

TEST(zvaiDefaultAstarEdgeFilterTest, CellCategoriesOutsideTheTableAreAllowed)
{
    zvaiDefaultAstarEdgeFilter filter;
    filter.disableCellCategory(4);
    EXPECT_FALSE(cellPasses(filter, 4));
    EXPECT_TRUE(cellPasses(filter, 5));
    EXPECT_TRUE(cellPasses(filter, 32));
    EXPECT_TRUE(cellPasses(filter, -1));
    // Now all 32 entries of the table are disabled. 36 still passes, although 36 & 31 = 4 is
    // disabled: cell categories are not wrapped.
    filter.disableCellCategories(0xFFFFFFFFu);
    EXPECT_FALSE(cellPasses(filter, 0));
    EXPECT_TRUE(cellPasses(filter, 36));
    // A pair without a cell has no category to look up, so it passes even with the whole table
    // disabled.
    zvaiNavVolumeCellPairInfo noCell;
    EXPECT_TRUE(filter.isEnabledVolumeEdge({ZV_NULL, ZV_NULL, &noCell, 1}));
}

TEST(zvaiDefaultAstarCostModifierTest, MultipliersAndFacePenalty)
{
    zvaiDefaultAstarCostModifier modifier;
    EXPECT_EQ(zvaiAstarCostModifier::COST_MODIFIER_DEFAULT, modifier.m_type);
    // The table keeps the upper 16 bits of a float: 1.0f is 0x3F800000 and is stored as 0x3F80,
    // 2.0f is 0x40000000 and is stored as 0x4000.
    EXPECT_EQ(zvInt16(0x3F80), modifier.m_costMultiplierLookupTable[7].getBits());
    modifier.setCostMultiplier(7, 2.0f);
    EXPECT_EQ(zvInt16(0x4000), modifier.m_costMultiplierLookupTable[7].getBits());
    EXPECT_EQ(2.0f, modifier.getCostMultiplier(7));
    modifier.setCostMultiplier(7, 1.0f);
    EXPECT_EQ(zvInt16(0x3F80), modifier.m_costMultiplierLookupTable[7].getBits());
    {
        zvTest::MessageCapture capture;
        modifier.setCostMultiplier(32, 3.0f);
        modifier.setCostMultiplier(-1, 3.0f);
        EXPECT_EQ(2, capture.count("0 <= cellCategory && cellCategory < NAV_VOLUME_LOOKUP_TABLE_SIZE"));
    }
    // Entry 7 was set back to 1 above, so all 32 entries must read 1 here, provided the two
    // refused calls wrote nothing.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(zvInt16(0x3F80), modifier.m_costMultiplierLookupTable[i].getBits());

    // Volume step: each half scaled by its cell's multiplier; 32 and -1 count as 1.
    modifier.setCostMultiplier(3, 2.0f);
    zvaiNavVolume::Cell current{}, adjacent{};
    zvaiNavVolumeCellPairInfo cells;
    cells.m_currentCellInfo.m_cell = &current;
    cells.m_adjacentCellInfo.m_cell = &adjacent;
    struct Case
    {
        zvInt32 currentData, adjacentData;
        zvReal expected;
    };
    // The current half costs 1.5 and the adjacent half 2.5. Category 3 doubles its own half only:
    // 2 * 1.5 + 2.5 = 5.5 when it is the current cell, 1.5 + 2 * 2.5 = 6.5 when it is the adjacent
    // one. These values are exact in a float, so EXPECT_EQ will do.
    for (const Case c : {Case{3, 0, 2.0f * 1.5f + 2.5f}, Case{32, -1, 4.0f}, Case{0, 3, 1.5f + 5.0f}})
    {
        current.m_data = c.currentData;
        adjacent.m_data = c.adjacentData;
        const zvaiAstarCostModifier::VolumeCostModifierContext context{ZV_NULL, ZV_NULL, &cells, 1, 0.0f, 1.5f, 2.5f};
        EXPECT_EQ(c.expected, modifier.getModifiedVolumeCost(context).getReal());
    }

    // Nav-mesh step: plain cost plus maxCostPenalty x (face word / 2^32).
    modifier.m_maxCostPenalty = 8.0f;
    // 0x80000000 / 2^32 = 0.5, so the cost is 10 + 8 * 0.5 = 14. As a signed word the value is
    // negative, so it has to be read as unsigned; signed, it would give 10 - 4 = 6.
    const zvaiNavMesh::FaceData half = zvInt32(0x80000000u), none = 0;
    // The cast gives the null entry the same pair type as the others, which the braced list needs.
    // A face without data costs the same as one whose word is 0.
    for (const auto& [data, expected] : {std::pair{&half, 14.0f}, std::pair{&none, 10.0f},
                                         std::pair{static_cast<const zvaiNavMesh::FaceData*>(ZV_NULL), 10.0f}})
    {
        const zvaiNavMeshEdgePairInfo pair = pairInfo(ZV_NULL, data);
        // The 100 is a separate cost in the context and must not enter the result, which starts
        // from the 10.
        const zvaiAstarCostModifier::NavMeshCostModifierContext context{ZV_NULL, ZV_NULL, &pair, 1, 100.0f, 10.0f};
        EXPECT_EQ(expected, modifier.getModifiedNavMeshCost(context).getReal());
    }
}
