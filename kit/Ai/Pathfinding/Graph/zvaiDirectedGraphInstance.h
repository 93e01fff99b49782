#pragma once

// A section's cluster graph placed in the world. It reads the nodes and
// edges of a shared zvaiDirectedGraphExplicitCost and adds edges of its own
// ("owned"), such as the edges that join it to loaded neighbours: an
// instanced node keeps its original edges and has a run of owned edges
// besides. Edge index e below the original edge count names an original
// edge, at or above it owned edge e - count.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/Utilities/zvaiOwnedEdgeRuns.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

class zvaiDirectedGraphInstance : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDirectedGraphInstance)

    typedef zvaiDirectedGraphExplicitCost::Edge Edge;
    typedef zvUint32 EdgeData;

    /// An instanced node's run of owned edges (instance edge indices).
    typedef zvaiInstancedEdgeRun InstancedNode;

    zvaiDirectedGraphInstance();
    ~zvaiDirectedGraphInstance() override;

    zvaiDirectedGraphInstance(const zvaiDirectedGraphInstance&) = delete;
    zvaiDirectedGraphInstance& operator=(const zvaiDirectedGraphInstance&) = delete;

    /// Binds the instance to graph (one reference held); edgeDataStriding data words per owned edge.
    void init(zvaiDirectedGraphExplicitCost* graph, zvUint32 sectionUid, int edgeDataStriding = 0);

    ZV_FORCE_INLINE zvUint32 getSectionUid() const { return m_sectionUid; }
    ZV_FORCE_INLINE int getRuntimeId() const { return m_runtimeId; }
    ZV_FORCE_INLINE void setRuntimeId(int id) { m_runtimeId = id; }
    ZV_FORCE_INLINE void setTransform(const zvTransformf& t) { m_transform = t; }
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_transform; }
    ZV_FORCE_INLINE const zvaiDirectedGraphExplicitCost* getOriginalGraph() const { return m_originalGraph; }
    ZV_FORCE_INLINE int getNumNodes() const { return m_numOriginalNodes; }
    ZV_FORCE_INLINE int getNumOriginalEdges() const { return m_numOriginalEdges; }
    ZV_FORCE_INLINE int getNumOwnedEdges() const { return m_ownedEdges.getSize(); }
    ZV_FORCE_INLINE int getNumEdges() const { return m_numOriginalEdges + m_ownedEdges.getSize(); }
    /// Node's original run {start, count}; {0, 0} for a node outside the graph.
    zvaiInstancedEdgeRun getOriginalEdgeRun(int node) const;
    ZV_FORCE_INLINE int getEdgeDataStriding() const { return m_edgeDataStriding; }

    /// Original or owned edge e.
    const Edge& getEdge(int e) const;
    /// Owned edge e; null (after a report) for an original edge or an index past the owned ones.
    Edge* getWritableEdge(int e);
    /// The node's run of owned edges; {-1, 0} for a node that has none.
    InstancedNode getOwnedEdgeRun(int node) const;
    void getNodePositionWorld(int node, zvVector4f& out) const;
    /// Packed key of the original node nearest to the world point; -1 without nodes. The lower
    /// index wins a tie and a node at a NaN position is never chosen.
    zvaiPackedKey getClosestNode(const zvVector4f& point) const;

    /// A new owned edge of the node (instanced first when needed), its data words in dataOut
    /// (null without data); null when out of memory or for a node outside the graph.
    Edge* addEdgeForNode(int node, EdgeData*& dataOut, zvInt32** userEdgeCountOut = ZV_NULL);
    /// Removes owned edge e from the node's run (the run's last edge takes its place).
    void removeOwnedEdge(int node, int e);
    /// Empties the owned edges and their data; every instanced node keeps no owned edge.
    void dropAllOwnedEdges();

    /// Reports every inconsistency of the node runs; true when there is none.
    bool validate() const;

    zvUint32 m_sectionUid;
    zvInt32 m_runtimeId;
    /// One reference held.
    zvaiDirectedGraphExplicitCost* m_originalGraph;
    zvInt32 m_numOriginalNodes;
    zvInt32 m_numOriginalEdges;
    /// Per original node: its entry in m_instancedNodes, or -1.
    zvArray<zvInt32> m_nodeMap;
    zvArray<InstancedNode> m_instancedNodes;
    zvArray<Edge> m_ownedEdges;
    zvArray<EdgeData> m_ownedEdgeData;
    /// Per owned edge: how many nav-mesh user edges keep it (0 for other edges).
    zvArray<zvInt32> m_userEdgeCount;
    zvInt32 m_edgeDataStriding;
    zvTransformf m_transform;

private:
    zvaiOwnedEdgeRuns<Edge> runs() const;
};
