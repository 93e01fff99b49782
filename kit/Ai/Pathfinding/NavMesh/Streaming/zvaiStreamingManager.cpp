/*
 * Joins a directed graph or nav volume section to its loaded neighbours when it is loaded, and
 * parts them again when it is unloaded. The streaming sets in a section's original data name a
 * neighbour by UID and list the pairs of nodes or cells that meet; the collection turns that UID
 * into a slot, and the slot index goes into the packed keys of the cross edges. Loading adds an
 * owned edge on both sides of a connection, and unloading finds the neighbour's half by its packed
 * key. A section therefore needs its final runtime id before loading, and must keep it until
 * unloading is done.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingManager.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>

namespace
{
    typedef zvaiDirectedGraphExplicitCost::Edge GraphEdge;

    /// Calls fn(set, slot of the neighbour, its instance) for every set of the instance's data whose
    /// neighbour is loaded; find names the neighbour's slot by UID, member its instance there.
    template <typename Instance, typename Fn>
    void forEachLoadedNeighbour(Instance& instance, const zvArray<zvaiStreamingSet>& sets,
                                zvaiStreamingCollection& collection,
                                int (zvaiStreamingCollection::*find)(zvUint32) const,
                                Instance* zvaiStreamingCollection::InstanceInfo::*member, Fn fn)
    {
        for (int s = 0; s < sets.getSize(); ++s)
        {
            // A set describes one direction between two UIDs; one whose own side is another
            // section says nothing about this instance.
            if (sets[s].m_thisUid != instance.getSectionUid())
            {
                continue;
            }
            // A negative slot means that the neighbour is not loaded, so the set is passed over.
            // The link can still be made later from the neighbour's side, when it is loaded with
            // this section present.
            const int opp = (collection.*find)(sets[s].m_oppositeUid);
            ZV_ASSERT(0x6C7397B2, opp != instance.getRuntimeId(), "oppositeSectionId != graphInstance->getRuntimeId()");
            // A set that leads back to the section itself is skipped too, so the callbacks can
            // count on two different slots.
            if (opp >= 0 && opp != instance.getRuntimeId())
            {
                fn(sets[s], opp, *(collection.m_instances[opp].*member));
            }
        }
    }

    // The lookup and the member must belong together: the slot found by graph UID is read through
    // m_clusterGraphInstance, which is dereferenced without a null check.
    template <typename Fn>
    void forEachLoadedGraph(zvaiDirectedGraphInstance& graph, zvaiStreamingCollection& collection, Fn fn)
    {
        forEachLoadedNeighbour(graph, graph.getOriginalGraph()->m_streamingSets, collection,
                               &zvaiStreamingCollection::findGraphIdByUid,
                               &zvaiStreamingCollection::InstanceInfo::m_clusterGraphInstance, fn);
    }

    template <typename Fn>
    void forEachLoadedVolume(zvaiNavVolumeInstance& volume, zvaiStreamingCollection& collection, Fn fn)
    {
        forEachLoadedNeighbour(volume, volume.getOriginalVolume()->m_streamingSets, collection,
                               &zvaiStreamingCollection::findVolumeIdByUid,
                               &zvaiStreamingCollection::InstanceInfo::m_volumeInstancePtr, fn);
    }

    // A negative stored cost means that none was given, and the distance is used. With a distance
    // of 5, a stored -1 gives 5, while a stored 0 stays 0.
    zvReal edgeCost(const zvaiStreamingSet::GraphConnection& c, zvReal distance)
    {
        const zvReal stored = c.m_edgeCost.getReal();
        return stored < 0.0f ? distance : stored;
    }

    // Fills a newly added edge. The flags are assigned, not merged, so the edge carries the
    // external mark alone, which tells readers that the target is a packed key and not a node of
    // the same graph. Edge data is written only when the graph has room for it per edge.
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

// Call it once per load, with the graph already in its slot: existing cross edges are not looked
// for, so a second call would add each pair again.
void zvaiStreamingManager::loadGraph(zvaiDirectedGraphInstance* graph, zvaiStreamingCollection* collection)
{
    if (graph == ZV_NULL || collection == ZV_NULL || graph->getOriginalGraph() == ZV_NULL)
    {
        return;
    }
    forEachLoadedGraph(
        *graph, *collection,
        [&](const zvaiStreamingSet& set, int opp, zvaiDirectedGraphInstance& other)
        {
            const zvArray<zvaiStreamingSet>& otherSets = other.getOriginalGraph()->m_streamingSets;
            // The mirror is the neighbour's set with the UIDs swapped: for a set from 7 to 9 it is
            // the one from 9 to 7. It supplies the cost and data of the way back.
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
                // The node indices are swapped as well: connection 3 to 12 here matches 12 to 3 in
                // the mirror.
                const int mirrorConnection = mirror.findGraphConnectionIndex(c.m_oppositeNodeIndex, c.m_nodeIndex);
                ZV_ASSERT(0x6974F28D, mirrorConnection >= 0, "oppositeConnectionIndex >= 0");
                // The indices come from stored data, so both are checked against the instances
                // before either graph is changed.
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
                // The second edge is tried only after the first succeeded, so that a connection
                // ends up with both halves or neither.
                GraphEdge* edgeOpp = edgeThis ? other.addEdgeForNode(c.m_oppositeNodeIndex, dataOpp) : ZV_NULL;
                if (edgeOpp == ZV_NULL)
                {
                    if (edgeThis)
                    {
                        // Takes back the half already added. It is the last owned edge, and owned
                        // edges are numbered after the original ones: with 40 original and 6 owned
                        // edges its index is 45.
                        graph->removeOwnedEdge(c.m_nodeIndex,
                                               graph->getNumOriginalEdges() + graph->getNumOwnedEdges() - 1);
                    }
                    continue;
                }
                zvVector4f a, b;
                graph->getNodePositionWorld(c.m_nodeIndex, a);
                other.getNodePositionWorld(c.m_oppositeNodeIndex, b);
                // World positions are used because each section has its own transform. Nodes at
                // the same point give 0 without a root being taken.
                const zvReal d = a.distanceToSquared(b).getReal() > 0.0f ? a.distanceTo(b).getReal() : 0.0f;
                // Both directions share the distance but have their own stored cost: with 8 here,
                // -1 in the mirror and a distance of 5, the edges cost 8 and 5.
                setExternalEdge(*graph, edgeThis, dataThis, edgeCost(c, d), keyOpp, c.m_edgeData);
                setExternalEdge(other, edgeOpp, dataOpp, edgeCost(back, d), keyThis, back.m_edgeData);
            }
        });
}

// Needs the graph's runtime id unchanged and the neighbours still findable in the collection,
// since their edges are recognised by the key built from that id.
void zvaiStreamingManager::unloadGraph(zvaiDirectedGraphInstance* graph, zvaiStreamingCollection* collection)
{
    if (graph == ZV_NULL || collection == ZV_NULL || graph->getOriginalGraph() == ZV_NULL)
    {
        return;
    }
    // This side needs no search, as all its owned edges go at once; the neighbours' halves must be
    // picked out one by one below.
    graph->dropAllOwnedEdges();
    forEachLoadedGraph(*graph, *collection,
                       [&](const zvaiStreamingSet& set, int, zvaiDirectedGraphInstance& other)
                       {
                           for (int i = 0; i < set.m_graphConnections.getSize(); ++i)
                           {
                               const zvaiStreamingSet::GraphConnection& c = set.m_graphConnections[i];
                               // Loading made no edge for such a node, so there is none to remove.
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
                                   // The key includes the section, so an edge to the same node
                                   // index in another section does not match.
                                   if ((edge.m_flags & zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) &&
                                       edge.m_target == keyThis)
                                   {
                                       other.removeOwnedEdge(c.m_oppositeNodeIndex, e);
                                       // Removal changes the run that was copied above, so the
                                       // scan must not go on. One edge per connection is also the
                                       // right count: a node pair listed twice got two edges, and
                                       // each listing removes one.
                                       break;
                                   }
                               }
                           }
                       });
}

// Unlike graph edges, these carry no cost or data here, so one connection fills both halves and no
// mirror set is consulted. As with graphs, a repeated call would add the edges again.
void zvaiStreamingManager::loadVolume(zvaiNavVolumeInstance* volume, zvaiStreamingCollection* collection)
{
    if (volume == ZV_NULL || collection == ZV_NULL || volume->getOriginalVolume() == ZV_NULL)
    {
        return;
    }
    forEachLoadedVolume(*volume, *collection,
                        [&](const zvaiStreamingSet& set, int opp, zvaiNavVolumeInstance& other)
                        {
                            for (int i = 0; i < set.m_volumeConnections.getSize(); ++i)
                            {
                                const zvaiStreamingSet::VolumeConnection& c = set.m_volumeConnections[i];
                                if (c.m_cellIndex < 0 || c.m_cellIndex >= volume->getNumCells() ||
                                    c.m_oppositeCellIndex < 0 || c.m_oppositeCellIndex >= other.getNumCells())
                                {
                                    continue;
                                }
                                zvaiNavVolume::Edge* edgeThis = volume->addOwnedEdgeToCell(c.m_cellIndex);
                                zvaiNavVolume::Edge* edgeOpp =
                                    edgeThis ? other.addOwnedEdgeToCell(c.m_oppositeCellIndex) : ZV_NULL;
                                if (edgeOpp == ZV_NULL)
                                {
                                    if (edgeThis)
                                    {
                                        // Undoes the first half when the neighbour refused its
                                        // own; the new edge is the last owned one, numbered after
                                        // the original edges.
                                        volume->removeOwnedEdge(c.m_cellIndex, volume->getNumOriginalEdges() +
                                                                                   volume->m_ownedEdges.getSize() - 1);
                                    }
                                    continue;
                                }
                                edgeThis->m_flags = zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE;
                                // Each half names the other's cell: for cell 4 in slot 2 and cell
                                // 9 in slot 6, this edge holds the key of (6, 9) and the
                                // neighbour's that of (2, 4).
                                edgeThis->m_oppositeCell = zvaiGetPackedKey(opp, c.m_oppositeCellIndex);
                                edgeOpp->m_flags = zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE;
                                edgeOpp->m_oppositeCell = zvaiGetPackedKey(volume->getRuntimeId(), c.m_cellIndex);
                            }
                        });
}

// Must run while the volume still has the runtime id it was linked under, or the neighbours' edges
// would not match and would stay behind.
void zvaiStreamingManager::unloadVolume(zvaiNavVolumeInstance* volume, zvaiStreamingCollection* collection)
{
    if (volume == ZV_NULL || collection == ZV_NULL || volume->getOriginalVolume() == ZV_NULL)
    {
        return;
    }
    volume->dropAllOwnedEdges();
    forEachLoadedVolume(
        *volume, *collection,
        [&](const zvaiStreamingSet& set, int, zvaiNavVolumeInstance& other)
        {
            for (int i = 0; i < set.m_volumeConnections.getSize(); ++i)
            {
                const zvaiStreamingSet::VolumeConnection& c = set.m_volumeConnections[i];
                if (c.m_cellIndex < 0 || c.m_cellIndex >= volume->getNumCells())
                {
                    continue;
                }
                const zvaiPackedKey keyThis = zvaiGetPackedKey(volume->getRuntimeId(), c.m_cellIndex);
                const zvaiNavVolumeInstance::CellInstance run = other.getOwnedEdgeRun(c.m_oppositeCellIndex);
                for (int e = run.m_startEdgeIndex; e < run.m_startEdgeIndex + run.m_numEdges; ++e)
                {
                    const zvaiNavVolume::Edge& edge = other.getEdge(e);
                    // An edge's opposite is compared as a packed key only when it is marked
                    // external; otherwise the number has another meaning and could match by
                    // chance.
                    if ((edge.m_flags & zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE) && edge.m_oppositeCell == keyThis)
                    {
                        other.removeOwnedEdge(c.m_oppositeCellIndex, e);
                        break;
                    }
                }
            }
        });
}
