#pragma once

// The nav-volume search's view of the loaded volume sections: cells named by
// packed keys, their world boxes and search positions, the edges of a cell
// (original run, then owned run) and the portal box between two cells.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeCellPairInfo.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>

class zvaiHashSearchState;
class zvaiNavVolumeInstance;

class zvaiNavVolumeGraph
{
public:
    typedef zvaiStreamingCollection::InstanceInfo InstanceInfo;

    /// Step flags the filter and the modifier get from the search.
    enum
    {
        STEP_FLAGS_SEARCH = 1
    };

    zvaiNavVolumeGraph();

    void setSections(const zvArray<InstanceInfo>& sections)
    {
        m_streamingInfo = sections.begin();
        m_numSections = sections.getSize();
    }

    /// The instance and cell index of a key, false (nothing written) when it names no loaded cell.
    static bool resolveCell(const InstanceInfo* sections, int numSections, zvaiPackedKey key,
                            const zvaiNavVolumeInstance*& instanceOut, int& cellOut);
    bool resolveCell(zvaiPackedKey key, const zvaiNavVolumeInstance*& instanceOut, int& cellOut) const
    {
        return resolveCell(m_streamingInfo, m_numSections, key, instanceOut, cellOut);
    }
    /// The edge's target as a packed key: external targets are complete keys already.
    static zvaiPackedKey getOppositeKey(const zvaiNavVolumeInstance& instance, const zvaiNavVolume::Edge& edge);
    /// The box between two touching boxes, ordered so that it is valid (flat where they touch).
    static void getPortal(const zvAabb& a, const zvAabb& b, zvAabb& portalOut);
    /// The cell's edge indices: its original run, then its owned run.
    static void getEdgeRange(const zvaiNavVolumeInstance& instance, int cell, int& startOut, int& countOut,
                             int& ownedStartOut, int& ownedCountOut);

    /// Start point for the start cell, the goal point for the goal cell (as a neighbour), else the box centre.
    zvVector4f getPosition(zvaiPackedKey key, const zvAabb& worldAabb, bool asNeighbour) const;

    const InstanceInfo* m_streamingInfo;
    int m_numSections;
    const zvaiAstarCostModifier* m_costModifier;
    const zvaiAstarEdgeFilter* m_edgeFilter;
    zvaiAgentTraversalInfo m_agentInfo;
    zvVector4f m_startPoint;
    zvaiPackedKey m_startCellKey;
    const zvVector4f* m_endPoints;
    const zvaiPackedKey* m_endCellKeys;
    int m_numGoals;
    zvaiHashSearchState* m_searchState;
    /// What the filter and the modifier are told of the step being looked at.
    zvaiNavVolumeCellPairInfo m_cachedModifierInfo;
};
