#pragma once

// Category masks: a nav-mesh edge names its category in the first word of its
// user data, an agent in its filter info, a volume cell in its data word.

#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiDefaultAstarEdgeFilter : public zvaiAstarEdgeFilter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDefaultAstarEdgeFilter)

    enum
    {
        NAV_MESH_LOOKUP_TABLE_SIZE = 32,
        NAV_VOLUME_LOOKUP_TABLE_SIZE = 32
    };

    /// Everything allowed.
    zvaiDefaultAstarEdgeFilter();
    /// A loaded filter: every member keeps its loaded bytes.
    explicit zvaiDefaultAstarEdgeFilter(zvFinishFlag) {}

    /// Rows of the edge categories set in `edgeMask` gain or lose the agent bits of `agentMask`.
    void enableEdgeCategories(zvUint32 agentMask, zvUint32 edgeMask);
    void disableEdgeCategories(zvUint32 agentMask, zvUint32 edgeMask);
    /// Categories outside 0..31 are reported and ignored.
    void enableEdgeCategory(int agentCategory, int edgeCategory);
    void disableEdgeCategory(int agentCategory, int edgeCategory);

    void enableCellCategories(zvUint32 mask) { m_cellMaskLookupTable |= mask; }
    void disableCellCategories(zvUint32 mask) { m_cellMaskLookupTable &= ~mask; }
    void enableCellCategory(int cellCategory);
    void disableCellCategory(int cellCategory);

    bool isEnabledVolumeEdge(const VolumeEdgeFilterContext& context) const override;
    bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const override;

    zvUint32 m_edgeMaskLookupTable[NAV_MESH_LOOKUP_TABLE_SIZE];
    zvUint32 m_cellMaskLookupTable;
};
