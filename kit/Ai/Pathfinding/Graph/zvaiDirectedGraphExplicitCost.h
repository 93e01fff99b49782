#pragma once

// A directed graph with explicit edge costs, as a section's cluster graph:
// node positions, nodes (runs of edges) and edges, and the streaming sets
// that join it to the graphs of neighbouring sections.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiDirectedGraphExplicitCost : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDirectedGraphExplicitCost)

    struct Node
    {
        zvInt32 m_startEdgeIndex;
        zvInt32 m_numEdges;
    };

    enum EdgeFlagBits
    {
        EDGE_EXTERNAL_OPPOSITE = 64
    };

    struct Edge
    {
        zvHalf m_cost;
        zvUint16 m_flags;
        /// A node of this graph, or a packed key of another section's node with EDGE_EXTERNAL_OPPOSITE.
        zvUint32 m_target;
    };

    zvaiDirectedGraphExplicitCost() {}
    ~zvaiDirectedGraphExplicitCost() override
    {
        m_positions.clearAndDeallocate();
        m_nodes.clearAndDeallocate();
        m_edges.clearAndDeallocate();
        m_streamingSets.clearAndDeallocate();
    }

    ZV_FORCE_INLINE int getNumNodes() const { return m_nodes.getSize(); }

    zvArray<zvVector4f> m_positions;
    zvArray<Node> m_nodes;
    zvArray<Edge> m_edges;
    zvArray<zvaiStreamingSet> m_streamingSets;
};
