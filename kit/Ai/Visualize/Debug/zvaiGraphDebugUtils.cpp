/*
 * Walks each section of a streaming collection that has a cluster graph and draws its nodes, their
 * labels and their outgoing edges. showGraphs does the walking and passes each edge to showEdge,
 * which unpacks the edge's target key and looks up the target graph, possibly in another section.
 * showGraph wraps a single graph in a temporary one-section collection and takes the same path. No
 * state is kept between calls.
 */
#include <Ai/Visualize/Debug/zvaiGraphDebugUtils.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Visualize/Debug/zvaiDebugDrawTarget.h>
#include <Common/Base/Container/String/zvStringBuf.h>

namespace
{
    // Tested against an edge's flags to decide whether the section bits of its target key count or
    // the edge stays inside its own graph.
    const zvUint32 EDGE_EXTERNAL = 0x40;

    zvVector4f nodePosition(const zvaiGraphDebugUtils::DebugInfo& info, const zvaiDirectedGraphInstance& graph, int n)
    {
        zvVector4f p;
        graph.getNodePositionWorld(n, p);
        const zvMatrix4f& m = info.m_displayTransform;
        // Applies the display transform by hand: translation column plus each rotation column
        // scaled by one coordinate. With an identity rotation and a translation of (0, 0, 5), the
        // point (1, 2, 3) becomes (1, 2, 8). w is cleared at the end.
        zvVector4f r = m.getColumn<3>();
        r.addMul(m.getColumn<0>(), p.getX());
        r.addMul(m.getColumn<1>(), p.getY());
        r.addMul(m.getColumn<2>(), p.getZ());
        r.zeroComponent3();
        return r;
    }

    zvUint32 userDataColor(const zvaiGraphDebugUtils::DebugInfo& info, const zvUint32* words, bool byData,
                           zvUint32 defaultColor)
    {
        // The size check also guards the modulo against a zero divisor. With three colours, a
        // first word of 7 picks index 1.
        if (words && byData && info.m_materialColors.getSize() > 0)
            return info.m_materialColors[words[0] % zvUint32(info.m_materialColors.getSize())];
        return defaultColor;
    }

    const zvUint32* nodeData(const zvaiDirectedGraphInstance& graph, int n)
    {
        const zvaiDirectedGraphExplicitCost* original = graph.getOriginalGraph();
        return original ? original->getNodeData(n) : ZV_NULL;
    }
} // namespace

zvaiGraphDebugUtils::DebugInfo::DebugInfo()
    : m_showNodes(true), m_showEdges(true), m_labelNodes(false), m_labelEdges(false), m_showNodeData(true),
      m_colorNodesByUserData(true), m_colorEdgesByUserData(true), m_nodeSize(0.25f), m_edgeWidth(0.25f),
      m_nodeColor(0xFF8A2BE2), m_internalEdgeColor(0xFF0000FF), m_externalEdgeColor(0xFFFF00FF),
      m_nodeLabelColor(0xFF000000), m_edgeLabelColor(0xFF800080)
{
    m_displayTransform.setIdentity();
    // An empty box stands for no restriction rather than for a region that excludes everything.
    m_pruneLabelsAabb.setEmpty();
}

void zvaiGraphDebugUtils::formatNodeData(int numWords, zvStringBuf& text, const zvUint32* words)
{
    ZV_ASSERT(0x1CEE33D6, numWords != 0, "N != 0");
    zvaiDebugDrawMath::appendWords(numWords, text, words);
}

void zvaiGraphDebugUtils::showGraphs(const DebugInfo& info, const zvaiStreamingCollection& collection,
                                     zvDebugDisplayHandler* handler, int tag)
{
    const zvaiDebugDrawTarget target(handler, tag);
    const int numSections = collection.m_instances.getSize();
    for (int s = 0; s < numSections; ++s)
    {
        const zvaiDirectedGraphInstance* graph = collection.m_instances[s].m_clusterGraphInstance;
        if (!graph)
            continue;
        const zvaiDirectedGraphExplicitCost* original = graph->getOriginalGraph();
        // The stride decides whether node data is read at all: when it is 0, w below stays null,
        // and both the label words and the data colours are skipped.
        const int words = original ? original->m_nodeDataStriding : 0;
        for (int n = 0; n < graph->getNumNodes(); ++n)
        {
            const zvVector4f p = nodePosition(info, *graph, n);
            const zvUint32* w = words > 0 ? nodeData(*graph, n) : ZV_NULL;
            if (info.m_showNodes)
                target.star(p, info.m_nodeSize, userDataColor(info, w, info.m_colorNodesByUserData, info.m_nodeColor));
            if (info.m_labelNodes)
            {
                zvStringBuf label;
                // The section number appears in a label only when there are several sections: node
                // 7 reads "7" in a lone graph and "2:7" in section 2 of many.
                if (numSections < 2)
                    label.printf("%d", n);
                else
                    label.printf("%d:%d", s, n);
                if (info.m_showNodeData && w)
                    formatNodeData(words, label, w);
                target.text3d(label.cString(), p, info.m_nodeLabelColor);
            }
            if (!info.m_showEdges)
                continue;
            const zvaiInstancedEdgeRun run = graph->getOriginalEdgeRun(n);
            for (int k = 0; k < run.m_numEdges; ++k)
                showEdge(info, p, *graph, run.m_startEdgeIndex + k, collection, w, handler, tag);
            // Owned edges are numbered after the original ones, so their run is shifted by the
            // original edge count: with 100 original edges, owned edge 4 is edge 104. The size
            // test must come first, since the node map may be shorter than the node list, and -1
            // marks a node without owned edges.
            if (graph->m_nodeMap.getSize() > n && graph->m_nodeMap[n] != -1)
            {
                const zvaiInstancedEdgeRun owned = graph->getOwnedEdgeRun(n);
                for (int k = 0; k < owned.m_numEdges; ++k)
                    showEdge(info, p, *graph, graph->getNumOriginalEdges() + owned.m_startEdgeIndex + k, collection, w,
                             handler, tag);
            }
        }
    }
}

void zvaiGraphDebugUtils::showEdge(const DebugInfo& info, const zvVector4f& p, const zvaiDirectedGraphInstance& graph,
                                   int e, const zvaiStreamingCollection& collection, const zvUint32* sourceData,
                                   zvDebugDisplayHandler* handler, int tag)
{
    // The return keeps a bad index away from getEdge even when the assertion does not stop
    // execution.
    if (!(e >= 0 && e < graph.getNumEdges()))
    {
        ZV_ASSERT(0x6C3E7A10, false, "e >= 0 && e < m_numOriginalEdges + m_ownedEdges.getSize()");
        return;
    }
    const zvaiDirectedGraphInstance::Edge& edge = graph.getEdge(e);
    const int own = graph.getRuntimeId();
    const bool external = (edge.m_flags & EDGE_EXTERNAL) != 0;
    const zvaiPackedKey key = edge.m_target;
    ZV_ASSERT(0x3F1C2E5A, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    ZV_ASSERT(0x3F1C2E5B, own >= 0 && own < int(ZVAI_MAX_NUM_SECTIONS),
              "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
    if (key == ZVAI_INVALID_PACKED_KEY)
        return;
    // A packed key holds the section above bit 22 and the node index in the low 22 bits:
    // 0x00C00005 is node 5 of section 3. The section bits are read for external edges; an internal
    // edge uses the graph passed in, without a lookup in the collection.
    const int targetSection = external ? int(key >> 22) : own;
    const zvaiDirectedGraphInstance* targetGraph = &graph;
    zvUint32 defaultColor = info.m_internalEdgeColor;
    if (external)
    {
        ZV_ASSERT(0x3F1C2E5C, targetSection != own, "targetRuntimeId != clusterGraph->getRuntimeId()");
        // A target section without a graph has no node to draw towards.
        targetGraph = targetSection < collection.m_instances.getSize()
                          ? collection.m_instances[targetSection].m_clusterGraphInstance
                          : ZV_NULL;
        defaultColor = info.m_externalEdgeColor;
    }
    else
        ZV_ASSERT(0x3F1C2E5D, targetSection == own, "targetRuntimeId == clusterGraph->getRuntimeId()");
    if (!targetGraph)
        return;
    const int targetNode = int(key & 0x3FFFFF);
    if (targetNode >= targetGraph->getNumNodes())
    {
        ZV_ASSERT(0x3F1C2E5E, false, "n >= 0 && n < m_numOriginalNodes");
        return;
    }
    // The colour follows the source node's data, so the two halves drawn between a pair of nodes
    // can differ in colour.
    const zvUint32 color = userDataColor(info, sourceData, info.m_colorEdgesByUserData, defaultColor);
    const zvaiDebugDrawTarget target(handler, tag);
    const zvVector4f t = nodePosition(info, *targetGraph, targetNode);
    target.line(p, zvaiDebugDrawMath::lerp(p, t, 0.5f), color);
}

void zvaiGraphDebugUtils::showGraph(const DebugInfo& info, const zvaiDirectedGraphExplicitCost& graph,
                                    zvDebugDisplayHandler* handler, int tag)
{
    zvaiDirectedGraphInstance instance;
    // The instance is declared before the collection that points to it, so it outlives the
    // collection. The collection has one slot, so an external edge whose key names section 1 or
    // above finds no target and is not drawn.
    instance.tempInit(const_cast<zvaiDirectedGraphExplicitCost*>(&graph));
    zvaiStreamingCollection collection;
    collection.m_isTemporary = true;
    zvaiStreamingCollection::InstanceInfo section;
    section.m_clusterGraphInstance = &instance;
    collection.m_instances.pushBack(section);
    showGraphs(info, collection, handler, tag);
}
