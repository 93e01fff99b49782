/*
 * Finds a chain of constraints linking two entities by searching from both ends at once. The
 * constructor numbers the entities and builds a compact table of the links at each one; a search
 * then works on these numbers alone and turns them back into pointers for its result. Searches
 * share the node marks and queues, which each one leaves reset, so one object must not run two
 * searches at the same time.
 */
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainSearch.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

zvpConstraintChainSearch::zvpConstraintChainSearch(const zvArray<zvpConstraintInstance*>& constraints)
    : m_constraints(constraints)
{
    m_ends.setSize(2 * constraints.getSize());
    m_index.reserve(constraints.getSize() + 1);
    int* end = m_ends.begin();
    for (const zvpConstraintInstance* constraint : constraints)
        for (zvpEntity* entity : constraint->m_entities)
            *end++ = entity != ZV_NULL ? number(entity) : -1;
    const int numEntities = m_entities.getSize();
    m_firstLink.setSize(numEntities + 1);
    for (int& first : m_firstLink)
        first = 0;
    // Counting one slot ahead lets the running sum below turn counts into start offsets. For
    // constraints A-B and B-C the counts are 1, 2, 1 and the offsets 0, 1, 3, 4, so B's links are
    // entries 1 and 2.
    forEachEnd([this](int entity, int) { m_firstLink[entity + 1]++; });
    for (int i = 0; i < numEntities; ++i)
        m_firstLink[i + 1] += m_firstLink[i];
    m_links.setSize(m_firstLink[numEntities]);
    zvArray<int> fill;
    // The fill positions advance while links are written, so they are a copy; m_firstLink must
    // keep the starts.
    fill.append(m_firstLink.begin(), numEntities);
    forEachEnd([this, &fill](int entity, int constraint) { m_links[fill[entity]++] = constraint; });
    m_nodes.setSize(numEntities);
    for (Node& node : m_nodes)
        node = {-1, -1, ZV_NULL, 0};
}

zvUint64 zvpConstraintChainSearch::keyOf(const zvpEntity* entity)
{
    // Multiplying by an odd constant and swapping halves are both reversible, so different
    // addresses keep different keys. The swap brings the better mixed high bits down to the low
    // end.
    const zvUint64 mixed = zvUint64(reinterpret_cast<zvUlong>(entity)) * 0x9E3779B97F4A7C15ull;
    return (mixed >> 32) | (mixed << 32);
}

int zvpConstraintChainSearch::number(zvpEntity* entity)
{
    const int next = m_entities.getSize();
    const int index = m_index.getValue(m_index.findOrInsertKey(keyOf(entity), next));
    // Existing numbers are all below next, so getting next back means the entity is new.
    if (index == next)
        m_entities.pushBack(entity);
    return index;
}

template <class FUNC> void zvpConstraintChainSearch::forEachEnd(const FUNC& func) const
{
    for (int i = 0; i < m_constraints.getSize(); ++i)
    {
        const int a = m_ends[2 * i];
        const int b = m_ends[2 * i + 1];
        if (a >= 0)
            func(a, i);
        // A constraint with the same entity at both ends is listed once for it.
        if (b >= 0 && b != a)
            func(b, i);
    }
}

int zvpConstraintChainSearch::otherEnd(int link, int entity) const
{
    const int a = m_ends[2 * link];
    return a == entity ? m_ends[2 * link + 1] : a;
}

bool zvpConstraintChainSearch::meet(int firstEnd, int secondEnd, int (&meetingOut)[2],
                                    zvpConstraintInstance*& bridgeOut)
{
    const int ends[2] = {firstEnd, secondEnd};
    int read[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
    {
        m_nodes[ends[side]].m_side = side;
        m_queues[side].pushBack(ends[side]);
    }
    // The sides take one node each in turn; the search ends at the first link into the other side.
    for (int side = 0;; side = 1 - side)
    {
        zvArray<int>& queue = m_queues[side];
        // An exhausted queue means this side has seen everything it can reach without touching the
        // other, so no chain exists.
        if (read[side] == queue.getSize())
            return false;
        const int current = queue[read[side]++];
        for (const int* link = m_links.begin() + m_firstLink[current];
             link != m_links.begin() + m_firstLink[current + 1]; ++link)
        {
            const int next = otherEnd(*link, current);
            if (next < 0)
                continue;
            Node& node = m_nodes[next];
            if (node.m_side == side)
                continue;
            if (node.m_side == 1 - side)
            {
                meetingOut[side] = current;
                meetingOut[1 - side] = next;
                bridgeOut = m_constraints[*link];
                return true;
            }
            node = {side, current, m_constraints[*link], m_nodes[current].m_depth + 1};
            queue.pushBack(next);
        }
    }
}

zvResult zvpConstraintChainSearch::find(zvpEntity* firstEnd, zvpEntity* secondEnd, zvArray<zvpEntity*>& entitiesOut,
                                        zvArray<zvpConstraintInstance*>& constraintsOut)
{
    if (firstEnd == secondEnd)
    {
        ZV_WARN(0xABBA3BB3, "Specify two different end bodies.");
        return ZV_FAILURE;
    }
    const int first = m_index.getWithDefault(keyOf(firstEnd), -1);
    const int second = m_index.getWithDefault(keyOf(secondEnd), -1);
    if (first < 0 || second < 0)
        return ZV_FAILURE;

    int meeting[2] = {-1, -1};
    zvpConstraintInstance* bridge = ZV_NULL;
    const bool met = meet(first, second, meeting, bridge);
    if (met)
    {
        // Depth counts links from the end, so a node at depth 1 gives two entities. For A-B-C, B
        // may be met from A and C from itself: counts 2 and 1, three entities, two constraints.
        const int frontCount = m_nodes[meeting[0]].m_depth + 1;
        const int backCount = m_nodes[meeting[1]].m_depth + 1;
        entitiesOut.setSize(frontCount + backCount);
        constraintsOut.setSize(frontCount + backCount);
        int at = meeting[0];
        for (int i = frontCount - 1; i >= 0; --i, at = m_nodes[at].m_parent)
        {
            entitiesOut[i] = m_entities[at];
            if (i > 0)
                constraintsOut[i - 1] = m_nodes[at].m_constraint;
        }
        ZV_ASSERT(0xAD6777DD, at == -1, "error.");
        constraintsOut[frontCount - 1] = bridge;
        at = meeting[1];
        zvpConstraintInstance* last = ZV_NULL;
        for (int i = frontCount; i < frontCount + backCount; ++i, at = m_nodes[at].m_parent)
        {
            entitiesOut[i] = m_entities[at];
            last = m_nodes[at].m_constraint;
            // On this half a node's constraint leads to the entity after it. The end itself has
            // none, and that null last entry is popped below.
            constraintsOut[i] = last;
        }
        ZV_ASSERT(0xAD6777DD, at == -1 && last == ZV_NULL, "error.");
        constraintsOut.popBack();
    }
    // Every node reached sits in a queue: unvisited again for the next search.
    for (zvArray<int>& queue : m_queues)
    {
        // Resetting only the nodes reached keeps the cost tied to the search, not to the whole
        // graph.
        for (int node : queue)
            m_nodes[node] = {-1, -1, ZV_NULL, 0};
        queue.clear();
    }
    return met ? ZV_SUCCESS : ZV_FAILURE;
}
