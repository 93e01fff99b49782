#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingManager.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>

namespace
{
    typedef zvaiDirectedGraphExplicitCost::Edge GraphEdge;

    /// The loaded graph of the set's neighbour and its slot, or -1.
    int oppositeGraph(const zvaiStreamingSet& set, const zvaiDirectedGraphInstance& graph,
                      const zvaiStreamingCollection& collection)
    {
        const int opp = collection.findGraphIdByUid(set.m_oppositeUid);
        ZV_ASSERT(0x6C7397B2, opp != graph.getRuntimeId(), "oppositeSectionId != graphInstance->getRuntimeId()");
        return opp == graph.getRuntimeId() ? -1 : opp;
    }

    /// Calls fn(set, slot of the neighbour, its graph) for every set of the graph's data whose
    /// neighbour is loaded.
    template <typename Fn>
    void forEachLoadedNeighbour(zvaiDirectedGraphInstance& graph, zvaiStreamingCollection& collection, Fn fn)
    {
        const zvArray<zvaiStreamingSet>& sets = graph.getOriginalGraph()->m_streamingSets;
        for (int s = 0; s < sets.getSize(); ++s)
        {
            if (sets[s].m_thisUid != graph.getSectionUid())
            {
                continue;
            }
            const int opp = oppositeGraph(sets[s], graph, collection);
            if (opp >= 0)
            {
                fn(sets[s], opp, *collection.m_instances[opp].m_clusterGraphInstance);
            }
        }
    }

    zvReal edgeCost(const zvaiStreamingSet::GraphConnection& c, zvReal distance)
    {
        const zvReal stored = c.m_edgeCost.getReal();
        return stored < 0.0f ? distance : stored;
    }

    void setExternalEdge(zvaiDirectedGraphInstance& graph, GraphEdge* edge, zvaiDirectedGraphInstance::EdgeData* data,
                         zvReal cost, zvaiPackedKey target, zvUint32 edgeData)
    {
        edge->m_cost.setRealRounded(cost);
        edge->m_flags = zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE;
        edge->m_target = target;
        if (data && graph.getEdgeDataStriding() > 0)
        {
            *data = edgeData;
        }
    }
} // namespace

void zvaiStreamingManager::loadGraph(zvaiDirectedGraphInstance* graph, zvaiStreamingCollection* collection)
{
    if (graph == ZV_NULL || collection == ZV_NULL || graph->getOriginalGraph() == ZV_NULL)
    {
        return;
    }
    forEachLoadedNeighbour(
        *graph, *collection,
        [&](const zvaiStreamingSet& set, int opp, zvaiDirectedGraphInstance& other)
        {
            const zvArray<zvaiStreamingSet>& otherSets = other.getOriginalGraph()->m_streamingSets;
            const int mirrorIndex = zvaiStreamingSet::findSetIndex(otherSets, set.m_oppositeUid, set.m_thisUid);
            // A file can lack the mirror half: then this pair of sections has no cross edges.
            ZV_ASSERT(0x2989DE35, mirrorIndex != -1, "oppositeSetIndex != -1");
            if (mirrorIndex < 0)
            {
                return;
            }
            const zvaiStreamingSet& mirror = otherSets[mirrorIndex];
            for (int i = 0; i < set.m_graphConnections.getSize(); ++i)
            {
                const zvaiStreamingSet::GraphConnection& c = set.m_graphConnections[i];
                const int mirrorConnection = mirror.findGraphConnectionIndex(c.m_oppositeNodeIndex, c.m_nodeIndex);
                ZV_ASSERT(0x6974F28D, mirrorConnection >= 0, "oppositeConnectionIndex >= 0");
                if (mirrorConnection < 0 || c.m_nodeIndex < 0 || c.m_nodeIndex >= graph->getNumNodes() ||
                    c.m_oppositeNodeIndex < 0 || c.m_oppositeNodeIndex >= other.getNumNodes())
                {
                    continue;
                }
                const zvaiStreamingSet::GraphConnection& back = mirror.m_graphConnections[mirrorConnection];
                const zvaiPackedKey keyThis = zvaiGetPackedKey(graph->getRuntimeId(), c.m_nodeIndex);
                const zvaiPackedKey keyOpp = zvaiGetPackedKey(opp, c.m_oppositeNodeIndex);
                zvaiDirectedGraphInstance::EdgeData* dataThis;
                zvaiDirectedGraphInstance::EdgeData* dataOpp;
                GraphEdge* edgeThis = graph->addEdgeForNode(c.m_nodeIndex, dataThis);
                GraphEdge* edgeOpp = edgeThis ? other.addEdgeForNode(c.m_oppositeNodeIndex, dataOpp) : ZV_NULL;
                if (edgeOpp == ZV_NULL)
                {
                    if (edgeThis)
                    {
                        graph->removeOwnedEdge(c.m_nodeIndex,
                                               graph->getNumOriginalEdges() + graph->getNumOwnedEdges() - 1);
                    }
                    continue;
                }
                zvVector4f a, b;
                graph->getNodePositionWorld(c.m_nodeIndex, a);
                other.getNodePositionWorld(c.m_oppositeNodeIndex, b);
                const zvReal d = a.distanceToSquared(b).getReal() > 0.0f ? a.distanceTo(b).getReal() : 0.0f;
                setExternalEdge(*graph, edgeThis, dataThis, edgeCost(c, d), keyOpp, c.m_edgeData);
                setExternalEdge(other, edgeOpp, dataOpp, edgeCost(back, d), keyThis, back.m_edgeData);
            }
        });
}

void zvaiStreamingManager::unloadGraph(zvaiDirectedGraphInstance* graph, zvaiStreamingCollection* collection)
{
    if (graph == ZV_NULL || collection == ZV_NULL || graph->getOriginalGraph() == ZV_NULL)
    {
        return;
    }
    graph->dropAllOwnedEdges();
    forEachLoadedNeighbour(*graph, *collection,
                           [&](const zvaiStreamingSet& set, int, zvaiDirectedGraphInstance& other)
                           {
                               for (int i = 0; i < set.m_graphConnections.getSize(); ++i)
                               {
                                   const zvaiStreamingSet::GraphConnection& c = set.m_graphConnections[i];
                                   if (c.m_nodeIndex < 0 || c.m_nodeIndex >= graph->getNumNodes())
                                   {
                                       continue;
                                   }
                                   const zvaiPackedKey keyThis = zvaiGetPackedKey(graph->getRuntimeId(), c.m_nodeIndex);
                                   const zvaiDirectedGraphInstance::InstancedNode run =
                                       other.getOwnedEdgeRun(c.m_oppositeNodeIndex);
                                   for (int e = run.m_startEdgeIndex; e < run.m_startEdgeIndex + run.m_numEdges; ++e)
                                   {
                                       const GraphEdge& edge = other.getEdge(e);
                                       ZV_ASSERT(0x5203117F, edge.m_flags <= 127, "m_flags.get() <= 127");
                                       if ((edge.m_flags & zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) &&
                                           edge.m_target == keyThis)
                                       {
                                           other.removeOwnedEdge(c.m_oppositeNodeIndex, e);
                                           break;
                                       }
                                   }
                               }
                           });
}
