#pragma once

// A directed graph with explicit edge costs, as a section's cluster graph:
// node positions, nodes (runs of edges) and edges, and the streaming sets
// that join it to the graphs of neighbouring sections.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvTypeInfo;

class zvaiDirectedGraphExplicitCost : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDirectedGraphExplicitCost)

    struct Node
    {
        zvInt32 m_startEdgeIndex;
        zvInt32 m_numEdges;
    };

    enum Constants
    {
        INVALID_NODE_INDEX = -1,
        INVALID_EDGE_INDEX = -1,
        INVALID_VERTEX_INDEX = -1
    };

    enum EdgeFlagBits
    {
        /// Added for a nav-mesh user edge; counted in the instance's user-edge counters.
        EDGE_IS_USER = 2,
        EDGE_EXTERNAL_OPPOSITE = 64
    };

    struct Edge
    {
        zvHalf m_cost;
        zvUint16 m_flags;
        /// A node of this graph, or a packed key of another section's node with EDGE_EXTERNAL_OPPOSITE.
        zvUint32 m_target;
    };

    zvaiDirectedGraphExplicitCost() : m_nodeDataStriding(0), m_edgeDataStriding(0) {}
    explicit zvaiDirectedGraphExplicitCost(zvFinishFlag) {}
    ~zvaiDirectedGraphExplicitCost() override
    {
        m_positions.clearAndDeallocate();
        m_nodes.clearAndDeallocate();
        m_edges.clearAndDeallocate();
        m_nodeData.clearAndDeallocate();
        m_edgeData.clearAndDeallocate();
        m_streamingSets.clearAndDeallocate();
    }

    const zvClass* getReflectedClass() const override;

    /// Reports every inconsistency of the data sizes, the runs and the edges; true when there is none.
    bool validate() const;

    /// The first of n new nodes (records and positions for the caller to fill, data words zero), or
    /// null with nothing changed when memory runs out.
    Node* expandNodesBy(int n);
    /// Grows through expandNodesBy or shrinks the nodes, positions and node data, keeping the storage.
    zvResult setNumNodes(int n);
    /// The same for the edges and their data.
    Edge* expandEdgesBy(int n);
    zvResult setNumEdges(int n);
    /// This graph becomes an independent copy of other; on failure it is unchanged.
    zvResult copy(const zvaiDirectedGraphExplicitCost& other);
    void swap(zvaiDirectedGraphExplicitCost& other);

    /// Re-lays the node (edge) data for newStriding words per node (edge): each keeps its first
    /// min(old, new) words and added words get fillValue. On failure nothing changes.
    zvResult setNodeDataStriding(int newStriding, zvUint32 fillValue);
    zvResult setEdgeDataStriding(int newStriding, zvUint32 fillValue);

    ZV_FORCE_INLINE int getNumNodes() const { return m_nodes.getSize(); }
    ZV_FORCE_INLINE int getNumEdges() const { return m_edges.getSize(); }
    /// The node's data words; null without node data or for a node outside the data.
    ZV_FORCE_INLINE const zvUint32* getNodeData(int n) const
    {
        return m_nodeDataStriding > 0 && n >= 0 && (n + 1) * m_nodeDataStriding <= m_nodeData.getSize()
                   ? &m_nodeData[n * m_nodeDataStriding]
                   : ZV_NULL;
    }

    zvArray<zvVector4f> m_positions;
    zvArray<Node> m_nodes;
    zvArray<Edge> m_edges;
    /// m_nodeDataStriding words per node; the first is the node's cluster in a graph with clusters.
    zvArray<zvUint32> m_nodeData;
    /// m_edgeDataStriding words per edge.
    zvArray<zvUint32> m_edgeData;
    zvInt32 m_nodeDataStriding;
    zvInt32 m_edgeDataStriding;
    zvArray<zvaiStreamingSet> m_streamingSets;
};

extern zvClass zvaiDirectedGraphExplicitCostClass;
extern zvClass zvaiDirectedGraphExplicitCostNodeClass;
extern zvClass zvaiDirectedGraphExplicitCostEdgeClass;
extern zvTypeInfo zvaiDirectedGraphExplicitCostTypeInfo;
extern const zvTypeInfo zvaiDirectedGraphExplicitCostNodeTypeInfo;
extern const zvTypeInfo zvaiDirectedGraphExplicitCostEdgeTypeInfo;
void zvaiDirectedGraphExplicitCost_finishCtor(void* object, int finishFlag);
void zvaiDirectedGraphExplicitCost_cleanup(void* object);
const void* zvaiDirectedGraphExplicitCost_getVtable();
