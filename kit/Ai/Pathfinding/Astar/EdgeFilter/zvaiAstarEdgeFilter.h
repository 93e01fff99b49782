#pragma once

// A plug-in that may forbid a search step from one node to a neighbour, one
// operation per kind of search graph. Searches hold it by pointer and never
// own it. The graph and volume steps allow everything unless overridden.

#include <Common/Base/Object/zvReferencedObject.h>

#include <Common/Base/Math/Vector/zvSimdReal.h>

class zvaiNavMeshInstance;
class zvaiNavVolumeInstance;
struct zvaiNavMeshEdgePairInfo;
struct zvaiNavVolumeCellPairInfo;

/// What an agent brings to a search: its size and the categories it may use.
struct zvaiAgentTraversalInfo
{
    zvReal m_diameter = 0.0f;
    /// The agent's category lies in the low 5 bits for the default filter.
    zvUint32 m_filterInfo = 0;
};

class zvaiAstarEdgeFilter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiAstarEdgeFilter)

    enum EdgeFilterType
    {
        EDGE_FILTER_DEFAULT = 0,
        EDGE_FILTER_USER = 1
    };

    /// Step flags of a nav-mesh step.
    enum NavMeshStepFlags
    {
        STEP_SEARCH = 0x01,
        STEP_LINE_OF_SIGHT = 0x02,
        STEP_BOUNDARY_QUERY = 0x04,
        STEP_FROM_START = 0x10,
        STEP_NEITHER = 0x20,
        STEP_TO_GOAL = 0x40
    };

    struct NavMeshEdgeFilterContext
    {
        /// The instance of the outgoing edge's section.
        const zvaiNavMeshInstance* m_instance;
        const zvaiAgentTraversalInfo* m_agentInfo;
        const zvaiNavMeshEdgePairInfo* m_edgePairInfo;
        zvUint8 m_flags;
    };

    /// Filled by the directed-graph visitor.
    struct DirectedGraphIsEnabledCallbackContext;

    struct VolumeEdgeFilterContext
    {
        const zvaiNavVolumeInstance* m_instance;
        const zvaiAgentTraversalInfo* m_agentInfo;
        const zvaiNavVolumeCellPairInfo* m_cellPairInfo;
        zvUint8 m_flags;
    };

    zvaiAstarEdgeFilter() : m_type(EDGE_FILTER_USER) {}

    virtual bool isEnabledGraphEdge(const DirectedGraphIsEnabledCallbackContext&) const { return true; }
    virtual bool isEnabledVolumeEdge(const VolumeEdgeFilterContext&) const { return true; }
    /// True when the outgoing edge may be crossed.
    virtual bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const = 0;

    zvUint8 m_type;
};
