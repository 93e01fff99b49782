/*
 * Prepares the requests of path finding: sizes their goal lists, points them at search memory and
 * turns a place on a graph edge into start or goal nodes with costs. The nav-mesh and graph inputs
 * share the templates for their buffers, so both follow the same steps. Every setter of start or
 * goal nodes replaces what an earlier one left, keys and costs together, because the graph search
 * pairs them by index.
 */
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>

namespace
{
    // The path and graph inputs give their memory the same way.
    template <typename Input>
    zvResult setupInputBuffers(Input& input, zvaiSearchMemoryStorage& storage,
                               zvaiSearchMemoryStorage* hierarchyStorage)
    {
        // The last argument tells hierarchy sizes from regular ones. If the hierarchy allocation
        // fails, the regular buffers have already been given to the input, so a failure does not
        // mean the input is unchanged.
        if (zvaiSearchParameters::allocateSearchBuffers(input.m_searchParameters.m_bufferSizes, storage,
                                                        input.m_searchBuffers, false)
                .isFailure())
            return ZV_FAILURE;
        // Without a hierarchy storage this step is skipped and the input's hierarchy buffers stay
        // as they were.
        if (hierarchyStorage &&
            zvaiSearchParameters::allocateSearchBuffers(input.m_searchParameters.m_hierarchyBufferSizes,
                                                        *hierarchyStorage, input.m_hierarchySearchBuffers, true)
                .isFailure())
            return ZV_FAILURE;
        return ZV_SUCCESS;
    }

    template <typename Input> void clearInputBuffers(Input& input)
    {
        input.m_searchBuffers = zvaiSearchParameters::SearchBuffers();
        input.m_hierarchySearchBuffers = zvaiSearchParameters::SearchBuffers();
    }

    // The costs of a point at t along the edge from node to target, seen from each end:
    // [t x the cost back from the target, (1 - t) x the cost from the node].
    bool pointOnEdge(const zvaiStreamingCollection& collection, zvaiPackedKey nodeKey, zvaiPackedKey edgeKey, zvReal t,
                     zvaiPackedKey keysOut[2], zvReal costsOut[2])
    {
        // A packed key holds the section in the bits from 22 up and the index in the 22 bits
        // below. For example 0x00C00005 is index 5 of section 3.
        const zvaiDirectedGraphExplicitCost::Edge* edge = collection.getClusterGraphEdge(edgeKey);
        if (!edge)
            return false;
        const zvaiPackedKey target = zvaiStreamingCollection::getOppositeNodeKey(*edge, int(edgeKey >> 22));
        if (target == ZVAI_INVALID_PACKED_KEY)
            return false;
        const zvaiDirectedGraphInstance* targetGraph = collection.getClusterGraphInstanceAt(int(target >> 22));
        const int targetNode = int(target & 0x3FFFFF);
        if (!targetGraph || targetNode >= targetGraph->getNumNodes())
            return false;
        // The edge back: the target node's original run, then its owned run.
        zvReal backCost = ZV_REAL_MAX;
        const zvaiDirectedGraphExplicitCost::Node& node = targetGraph->getOriginalGraph()->m_nodes[targetNode];
        const zvaiInstancedEdgeRun owned = targetGraph->getOwnedEdgeRun(targetNode);
        const zvaiInstancedEdgeRun runs[2] = {{node.m_startEdgeIndex, node.m_numEdges}, owned};
        // The first edge leading back to the node wins, as backCost leaves ZV_REAL_MAX once it is
        // set. The test e >= 0 skips a run whose start index is negative.
        for (const zvaiInstancedEdgeRun& run : runs)
            for (int e = run.m_startEdgeIndex; e >= 0 && e < run.m_startEdgeIndex + run.m_numEdges; ++e)
            {
                const zvaiDirectedGraphExplicitCost::Edge& back = targetGraph->getEdge(e);
                if (backCost == ZV_REAL_MAX &&
                    zvaiStreamingCollection::getOppositeNodeKey(back, int(target >> 22)) == nodeKey)
                    backCost = back.m_cost.getReal();
            }
        // Without an edge back there is no cost for returning to the node, so a one-way edge is
        // refused. Nothing has been written to the out arrays up to here.
        if (backCost == ZV_REAL_MAX)
            return false;
        keysOut[0] = nodeKey;
        keysOut[1] = target;
        // Example: t = 0.25, an edge cost of 4 and a cost back of 8 give 2 for the node and 3 for
        // the target. Callers keep t within 0 to 1, as it is not clamped here.
        costsOut[0] = t * backCost;
        costsOut[1] = (1.0f - t) * edge->m_cost.getReal();
        return true;
    }

    template <typename Key, typename Cost>
    void setPair(Key& keys, Cost& costs, const zvaiPackedKey k[2], const zvReal c[2])
    {
        // Keys and costs always get the same length, which findGraphPath asserts before it uses
        // the costs.
        keys.setSize(2);
        costs.setSize(2);
        for (int i = 0; i < 2; ++i)
        {
            keys[i] = k[i];
            costs[i] = c[i];
        }
    }
} // namespace

zvaiPathfindingUtil::FindPathInput::FindPathInput(int numGoals)
{
    m_startPoint.setZero();
    // Points and face keys are sized together because goal i is read from both arrays. The caller
    // still has to fill them in.
    if (numGoals > 0)
    {
        m_goalPoints.setSize(numGoals);
        m_goalFaceKeys.setSize(numGoals);
    }
}

zvResult zvaiPathfindingUtil::FindPathInput::setupSearchBuffers(zvaiSearchMemoryStorage& storage,
                                                                zvaiSearchMemoryStorage& hierarchyStorage)
{
    return setupInputBuffers(*this, storage, &hierarchyStorage);
}

zvResult zvaiPathfindingUtil::FindPathInput::setupSearchBuffers(zvaiSearchMemoryStorage& storage)
{
    return setupInputBuffers(*this, storage, nullptr);
}

void zvaiPathfindingUtil::FindPathInput::clearSearchBuffers()
{
    clearInputBuffers(*this);
}

void zvaiPathfindingUtil::FindGraphPathInput::setStartNode(zvaiPackedKey key)
{
    m_startNodeKeys.setSize(1);
    m_startNodeKeys[0] = key;
    // The single zero cost keeps one cost per start node and replaces the pair a former
    // setStartOnEdge may have left.
    m_initialCosts.setSize(1);
    m_initialCosts[0] = 0.0f;
}

void zvaiPathfindingUtil::FindGraphPathInput::setGoalNode(zvaiPackedKey key)
{
    m_goalNodeKeys.setSize(1);
    m_goalNodeKeys[0] = key;
    // An empty list stands for no final costs. Left in place, the costs of a former setGoalOnEdge
    // would no longer match the one goal.
    m_finalCosts.clear();
}

bool zvaiPathfindingUtil::FindGraphPathInput::setStartOnEdge(const zvaiStreamingCollection& collection,
                                                             zvaiPackedKey nodeKey, zvaiPackedKey edgeKey, zvReal t)
{
    zvaiPackedKey keys[2];
    zvReal costs[2];
    // Results go through local arrays, so a refused edge leaves the former start nodes and costs
    // in place.
    if (!pointOnEdge(collection, nodeKey, edgeKey, t, keys, costs))
        return false;
    setPair(m_startNodeKeys, m_initialCosts, keys, costs);
    return true;
}

bool zvaiPathfindingUtil::FindGraphPathInput::setGoalOnEdge(const zvaiStreamingCollection& collection,
                                                            zvaiPackedKey nodeKey, zvaiPackedKey edgeKey, zvReal t)
{
    zvaiPackedKey keys[2];
    zvReal costs[2];
    if (!pointOnEdge(collection, nodeKey, edgeKey, t, keys, costs))
        return false;
    // As with the start, both ends of the edge become goals; here the costs go to the final costs,
    // one per goal node.
    setPair(m_goalNodeKeys, m_finalCosts, keys, costs);
    return true;
}

zvResult zvaiPathfindingUtil::FindGraphPathInput::setupSearchBuffers(zvaiSearchMemoryStorage& storage,
                                                                     zvaiSearchMemoryStorage& hierarchyStorage)
{
    return setupInputBuffers(*this, storage, &hierarchyStorage);
}

zvResult zvaiPathfindingUtil::FindGraphPathInput::setupSearchBuffers(zvaiSearchMemoryStorage& storage)
{
    return setupInputBuffers(*this, storage, nullptr);
}

void zvaiPathfindingUtil::FindGraphPathInput::clearSearchBuffers()
{
    clearInputBuffers(*this);
}
