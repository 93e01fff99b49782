/*
 * Prices search steps: volume steps through a multiplier per cell category, navmesh steps through
 * a surcharge read from face data. The multipliers start at 1, and a missing cell or out-of-range
 * category also counts as 1, so an unconfigured table leaves volume costs plain. Mesh steps ignore
 * the table and depend on m_maxCostPenalty.
 */
#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>

#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeCellPairInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>

zvaiDefaultAstarCostModifier::zvaiDefaultAstarCostModifier() : m_maxCostPenalty(1.0f)
{
    m_type = COST_MODIFIER_DEFAULT;
    for (zvHalf& h : m_costMultiplierLookupTable)
        h.setReal(1.0f);
}

void zvaiDefaultAstarCostModifier::setCostMultiplier(int category, zvReal value)
{
    const bool ok = 0 <= category && category < NAV_VOLUME_LOOKUP_TABLE_SIZE;
    ZV_ASSERT(0x6E3A0B03, ok, "0 <= cellCategory && cellCategory < NAV_VOLUME_LOOKUP_TABLE_SIZE");
    // Where the assert does not stop execution, a bad category leaves the table unchanged.
    if (!ok)
        return;
    // The half keeps the upper bits only: round first so that 2.0 stays 2.0.
    m_costMultiplierLookupTable[category].setReal(value * 1.00390625f);
}

zvReal zvaiDefaultAstarCostModifier::getCostMultiplier(zvInt32 category) const
{
    // A negative category wraps to a huge unsigned value, so one comparison rejects both ends.
    const zvUint32 c = zvUint32(category);
    return c < NAV_VOLUME_LOOKUP_TABLE_SIZE ? m_costMultiplierLookupTable[c].getReal() : 1.0f;
}

zvSimdReal zvaiDefaultAstarCostModifier::getModifiedVolumeCost(const VolumeCostModifierContext& context) const
{
    const zvaiNavVolumeCellPairInfo* pair = context.m_cellPairInfo;
    const zvaiNavVolume::Cell* current = pair ? pair->m_currentCellInfo.m_cell : nullptr;
    const zvaiNavVolume::Cell* adjacent = pair ? pair->m_adjacentCellInfo.m_cell : nullptr;
    const zvReal currentMultiplier = current ? getCostMultiplier(current->m_data) : 1.0f;
    const zvReal adjacentMultiplier = adjacent ? getCostMultiplier(adjacent->m_data) : 1.0f;
    // Each half is weighted by its own cell: halves 2 and 3 with multipliers 1 and 4 cost 2 + 12 =
    // 14.
    return context.m_currentHalfCost * zvSimdReal(currentMultiplier) +
           context.m_adjacentHalfCost * zvSimdReal(adjacentMultiplier);
}

zvSimdReal zvaiDefaultAstarCostModifier::getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const
{
    const zvaiNavMesh::FaceData* data = context.m_edgePairInfo ? context.m_edgePairInfo->m_faceData : nullptr;
    const zvUint32 u = data ? zvUint32(*data) : 0u;
    // u / 2^32 keeps the penalty below maxCostPenalty.
    const zvReal fraction = zvReal(double(u) * (1.0 / 4294967296.0));
    // The surcharge is per step, whatever its length: with a penalty of 1, data 0x80000000 adds
    // 0.5, and absent data adds nothing.
    return context.m_plainCost + zvSimdReal(m_maxCostPenalty * fraction);
}
