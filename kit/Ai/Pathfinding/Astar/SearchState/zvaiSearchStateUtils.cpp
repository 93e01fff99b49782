/*
 * Rebuilds a route by walking parent indices backwards from the end node, so keys are found last
 * first. `getPath` therefore walks the chain twice: `countToStart` measures it and proves that it
 * reaches a start node, then the second walk writes each key straight into its final slot. Both
 * walks step through `parentOf`, which turns an index outside the state into null.
 */
#include <Ai/Pathfinding/Astar/SearchState/zvaiSearchStateUtils.h>

namespace
{
    using Node = zvaiSearchStateNode;

    const Node* parentOf(const zvaiHashSearchState& state, const Node* node)
    {
        const int p = node->m_parentIndex;
        return (p >= 0 && p < state.getNumNodes()) ? &state.getNodeAt(p) : nullptr;
    }

    // Steps from `end` to the start node, counting it; -1 when the chain breaks
    // or loops before a start node.
    int countToStart(const zvaiHashSearchState& state, const Node* end)
    {
        int steps = 0;
        for (const Node* n = end; !n->hasFlag(Node::NODE_START);)
        {
            n = parentOf(state, n);
            // A chain without repeats cannot take more steps than there are nodes, so exceeding
            // that count means a loop.
            if (!n || ++steps > state.getNumNodes())
                return -1;
        }
        return steps;
    }
} // namespace

bool zvaiSearchStateUtils::getPath(const zvaiHashSearchState& state, zvUint32 endKey, bool leaveOutPseudoNodes,
                                   zvArray<zvUint32>& pathOut, int maxKeys)
{
#ifndef NDEBUG
    for (int i = 0; i < state.getNumNodes(); ++i)
    {
        const Node& node = state.getNodeAt(i);
        // A parent that costs more than its child would mean costs fall along the route.
        if (const Node* parent = parentOf(state, &node))
            ZV_ASSERT(0x4F0B9A10, parent->m_gCost <= node.m_gCost, "parent->getGCost() <= node->getGCost()");
    }
#endif
    const Node* end = endKey == ZVAI_INVALID_PACKED_KEY ? nullptr : state.getNode(endKey);
    // The dummy node has no flags and no parent: a key the state does not hold.
    if (!end || end->m_index != endKey)
    {
        pathOut.clear();
        return false;
    }
    if (end->hasFlag(Node::NODE_START))
    {
        if (leaveOutPseudoNodes)
            return true;
        if (maxKeys < 1)
        {
            pathOut.clear();
            return false;
        }
        ZV_ASSERT(0x4F0B9A11, end->m_index == endKey, "endNode->m_index == endKeyIn");
        pathOut.setSize(1);
        if (pathOut.getSize() != 1)
        {
            pathOut.clear();
            return false;
        }
        pathOut[0] = endKey;
        return true;
    }
    const int steps = countToStart(state, end);
    if (steps < 0)
    {
        pathOut.clear();
        return false;
    }
    const bool writeEnd = !leaveOutPseudoNodes && end->hasFlag(Node::NODE_GOAL);
    // `steps` counts the start but not the end. For S, A, B, G with goal G it is 3, giving 4 keys
    // with pseudo nodes and 2 (A, B) without.
    const int n = (writeEnd ? 1 : 0) + steps - (leaveOutPseudoNodes ? 1 : 0);
    const int d = n < maxKeys ? n : (maxKeys > 0 ? maxKeys : 0);
    pathOut.setSize(d);
    // A refused growth leaves the array as it was: no key may be written past it.
    if (pathOut.getSize() != d)
    {
        pathOut.clear();
        return false;
    }
    // `pos` starts at the last slot of the uncut route. With 4 keys and `maxKeys` 3, G at slot 3
    // is skipped, then B, A and S fill slots 2, 1 and 0.
    int pos = n - 1;
    if (writeEnd)
    {
        if (pos < d)
            pathOut[pos] = endKey;
        --pos;
    }
    for (const Node* a = parentOf(state, end); a; a = parentOf(state, a))
    {
        const bool isStart = a->hasFlag(Node::NODE_START);
        if (isStart && leaveOutPseudoNodes)
            break;
        if (pos < d)
            pathOut[pos] = a->m_index;
        --pos;
        if (isStart)
            break;
    }
    return n == d;
}
