/*
 * Answers whether a search step is allowed by testing category bits. Nav-mesh edges use a table
 * with one row per edge category and one bit per agent category, while volume cells use a single
 * word with one bit per cell category, so the agent plays no part there. The constructor sets
 * every bit, the enable and disable calls change them, and the two const queries read them. A step
 * whose edge data or adjacent cell is absent is allowed.
 */
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiDefaultAstarEdgeFilter.h>

#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeCellPairInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>

namespace
{
    bool categoriesInRange(int agentCategory, int edgeCategory)
    {
        // Both ranges are computed before the asserts, and the callers shift by the category after
        // this returns true, so the shift count stays within 0..31.
        const bool agentOk = 0 <= agentCategory && agentCategory < 32;
        const bool edgeOk = 0 <= edgeCategory && edgeCategory < 32;
        ZV_ASSERT(0x6E3A0B01, agentOk, "0 <= agentCategory && agentCategory < 32");
        ZV_ASSERT(0x6E3A0B02, edgeOk, "0 <= edgeCategory && edgeCategory < 32");
        return agentOk && edgeOk;
    }

    bool cellCategoryInRange(int cellCategory)
    {
        const bool ok = 0 <= cellCategory && cellCategory < zvaiDefaultAstarEdgeFilter::NAV_VOLUME_LOOKUP_TABLE_SIZE;
        ZV_ASSERT(0x6E3A0B03, ok, "0 <= cellCategory && cellCategory < NAV_VOLUME_LOOKUP_TABLE_SIZE");
        return ok;
    }
} // namespace

zvaiDefaultAstarEdgeFilter::zvaiDefaultAstarEdgeFilter()
{
    m_type = EDGE_FILTER_DEFAULT;
    for (zvUint32& row : m_edgeMaskLookupTable)
        row = 0xFFFFFFFFu;
    m_cellMaskLookupTable = 0xFFFFFFFFu;
}

void zvaiDefaultAstarEdgeFilter::enableEdgeCategories(zvUint32 agentMask, zvUint32 edgeMask)
{
    ZV_ASSERT(0x6E3A0B04, agentMask != 0 || edgeMask != 0, "bits not set");
    // With agentMask 0x5 and edgeMask 0x2 just row 1 changes, gaining bits 0 and 2. A zero in
    // either mask leaves the table as it was.
    for (int e = 0; e < NAV_MESH_LOOKUP_TABLE_SIZE; ++e)
        if (edgeMask & (1u << e))
            m_edgeMaskLookupTable[e] |= agentMask;
}

void zvaiDefaultAstarEdgeFilter::disableEdgeCategories(zvUint32 agentMask, zvUint32 edgeMask)
{
    ZV_ASSERT(0x6E3A0B04, agentMask != 0 || edgeMask != 0, "bits not set");
    for (int e = 0; e < NAV_MESH_LOOKUP_TABLE_SIZE; ++e)
        if (edgeMask & (1u << e))
            m_edgeMaskLookupTable[e] &= ~agentMask;
}

void zvaiDefaultAstarEdgeFilter::enableEdgeCategory(int agentCategory, int edgeCategory)
{
    if (categoriesInRange(agentCategory, edgeCategory))
        m_edgeMaskLookupTable[edgeCategory] |= 1u << agentCategory;
}

void zvaiDefaultAstarEdgeFilter::disableEdgeCategory(int agentCategory, int edgeCategory)
{
    if (categoriesInRange(agentCategory, edgeCategory))
        m_edgeMaskLookupTable[edgeCategory] &= ~(1u << agentCategory);
}

void zvaiDefaultAstarEdgeFilter::enableCellCategory(int cellCategory)
{
    if (cellCategoryInRange(cellCategory))
        m_cellMaskLookupTable |= 1u << cellCategory;
}

void zvaiDefaultAstarEdgeFilter::disableCellCategory(int cellCategory)
{
    if (cellCategoryInRange(cellCategory))
        m_cellMaskLookupTable &= ~(1u << cellCategory);
}

bool zvaiDefaultAstarEdgeFilter::isEnabledVolumeEdge(const VolumeEdgeFilterContext& context) const
{
    const zvaiNavVolume::Cell* adjacent =
        context.m_cellPairInfo ? context.m_cellPairInfo->m_adjacentCellInfo.m_cell : nullptr;
    if (!adjacent)
        return true;
    const zvUint32 category = zvUint32(adjacent->m_data);
    // The range test comes first because a category of 32 or more has no bit in the mask; such a
    // cell is allowed.
    return category >= NAV_VOLUME_LOOKUP_TABLE_SIZE || (m_cellMaskLookupTable & (1u << category)) != 0;
}

bool zvaiDefaultAstarEdgeFilter::isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const
{
    const zvaiNavMesh::EdgeData* data =
        context.m_edgePairInfo ? context.m_edgePairInfo->m_outgoingEdgeInfo.m_edgeData : nullptr;
    if (!data)
        return true;
    // Filter info 35 acts as agent category 3, since 35 & 31 is 3. Without agent info the agent
    // counts as category 0.
    const zvUint32 agentBit = 1u << (context.m_agentInfo ? context.m_agentInfo->m_filterInfo & 31 : 0);
    // Edge categories wrap instead of passing: 33 reads row 1.
    return (m_edgeMaskLookupTable[zvUint32(*data) & 31] & agentBit) != 0;
}
