#pragma once

// A plug-in that may change the cost of a search step, one operation per
// kind of search graph. Costs travel with the same value in every lane.
// Searches hold it by pointer and never own it.

#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>

class zvaiAstarCostModifier : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiAstarCostModifier)

    enum CostModifierType
    {
        COST_MODIFIER_DEFAULT = 0,
        COST_MODIFIER_USER = 1
    };

    /// Filled by the directed-graph visitor.
    struct DirectedGraphGetModifiedCostCallbackContext;

    struct VolumeCostModifierContext
    {
        const zvaiNavVolumeInstance* m_instance;
        const zvaiAgentTraversalInfo* m_agentInfo;
        const zvaiNavVolumeCellPairInfo* m_cellPairInfo;
        zvUint8 m_flags;
        zvSimdReal m_currentCost;
        /// The part of the step inside the current cell, then inside the adjacent one.
        zvSimdReal m_currentHalfCost;
        zvSimdReal m_adjacentHalfCost;
    };

    struct NavMeshCostModifierContext
    {
        const zvaiNavMeshInstance* m_instance;
        const zvaiAgentTraversalInfo* m_agentInfo;
        const zvaiNavMeshEdgePairInfo* m_edgePairInfo;
        zvUint8 m_flags;
        /// What the search adds the result to.
        zvSimdReal m_baseCost;
        /// The step's cost before any modification.
        zvSimdReal m_plainCost;
    };

    zvaiAstarCostModifier() : m_type(COST_MODIFIER_USER) {}

    /// Base: the edge's cost unchanged.
    virtual zvSimdReal getModifiedGraphCost(const DirectedGraphGetModifiedCostCallbackContext& context) const;
    virtual zvSimdReal getModifiedVolumeCost(const VolumeCostModifierContext& context) const
    {
        return context.m_currentHalfCost + context.m_adjacentHalfCost;
    }
    virtual zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const = 0;

    zvUint8 m_type;
};
