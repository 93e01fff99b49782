#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

namespace
{
    typedef zvpConstraintInstance Instance;

    /// One entity of the search: which end's search reached it, from where and how deep.
    struct Node
    {
        int m_side;
        int m_parent;
        Instance* m_constraint;
        int m_depth;
    };

    /// The entities numbered in the order the constraints name them, each constraint's two end numbers
    /// (-1 for a null end), and each entity's constraints in list order (one run per entity), so that
    /// the search reads neither the constraints nor the map again.
    class LinkGraph
    {
    public:
        explicit LinkGraph(const zvArray<Instance*>& constraints) : m_constraints(constraints)
        {
            m_ends.setSize(2 * constraints.getSize());
            m_index.reserve(constraints.getSize() + 1);
            int* end = m_ends.begin();
            for (const Instance* constraint : constraints)
                for (zvpEntity* entity : constraint->m_entities)
                    *end++ = entity != ZV_NULL ? number(entity) : -1;
            const int numEntities = m_entities.getSize();
            m_firstLink.setSize(numEntities + 1);
            for (int& first : m_firstLink)
                first = 0;
            forEachEnd([this](int entity, int) { m_firstLink[entity + 1]++; });
            for (int i = 0; i < numEntities; ++i)
                m_firstLink[i + 1] += m_firstLink[i];
            m_links.setSize(m_firstLink[numEntities]);
            zvArray<int> fill;
            fill.append(m_firstLink.begin(), numEntities);
            forEachEnd([this, &fill](int entity, int constraint) { m_links[fill[entity]++] = constraint; });
        }

        /// -1 for an entity no constraint names.
        int indexOf(const zvpEntity* entity) const { return m_index.getWithDefault(keyOf(entity), -1); }
        int numEntities() const { return m_entities.getSize(); }
        zvpEntity* entity(int index) const { return m_entities[index]; }
        const int* linksBegin(int entity) const { return m_links.begin() + m_firstLink[entity]; }
        const int* linksEnd(int entity) const { return m_links.begin() + m_firstLink[entity + 1]; }
        Instance* constraint(int link) const { return m_constraints[link]; }
        /// The number at the far end of the constraint (-1 for a null end).
        int otherEnd(int link, int entity) const
        {
            const int a = m_ends[2 * link];
            return a == entity ? m_ends[2 * link + 1] : a;
        }

    private:
        /// The map hashes the low address bits, which bodies of one size allocated in a row share; a
        /// reversible mix spreads them so that large lists do not probe in long runs.
        static zvUint64 keyOf(const zvpEntity* entity)
        {
            const zvUint64 mixed = zvUint64(reinterpret_cast<zvUlong>(entity)) * 0x9E3779B97F4A7C15ull;
            return (mixed >> 32) | (mixed << 32);
        }

        /// The entity's number, the next one when it is new.
        int number(zvpEntity* entity)
        {
            const int next = m_entities.getSize();
            const int index = m_index.getValue(m_index.findOrInsertKey(keyOf(entity), next));
            if (index == next)
                m_entities.pushBack(entity);
            return index;
        }

        /// (entity, constraint) for each distinct non-null end of each constraint, in list order.
        template <class FUNC> void forEachEnd(const FUNC& func) const
        {
            for (int i = 0; i < m_constraints.getSize(); ++i)
            {
                const int a = m_ends[2 * i];
                const int b = m_ends[2 * i + 1];
                if (a >= 0)
                    func(a, i);
                if (b >= 0 && b != a)
                    func(b, i);
            }
        }

        const zvArray<Instance*>& m_constraints;
        zvPointerMap<zvUint64, int> m_index;
        zvArray<zvpEntity*> m_entities;
        zvArray<int> m_ends;
        zvArray<int> m_firstLink;
        zvArray<int> m_links;
    };
} // namespace

void zvpConstraintChainUtil::collectEntityLinks(const zvArray<Instance*>& constraints, const zvpEntity* entity,
                                                zvArray<zvpEntity*>& neighboursOut, zvArray<Instance*>& linksOut)
{
    for (Instance* constraint : constraints)
    {
        if (constraint->m_entities[0] != entity && constraint->m_entities[1] != entity)
            continue;
        neighboursOut.pushBack(constraint->getOtherEntity(entity));
        linksOut.pushBack(constraint);
    }
}

zvResult zvpConstraintChainUtil::findChainBetweenEntities(const zvArray<Instance*>& constraints, zvpEntity* firstEnd,
                                                          zvpEntity* secondEnd, zvArray<zvpEntity*>& entitiesOut,
                                                          zvArray<Instance*>& constraintsOut)
{
    if (firstEnd == secondEnd)
    {
        ZV_WARN(0xABBA3BB3, "Specify two different end bodies.");
        return ZV_FAILURE;
    }
    const LinkGraph graph(constraints);
    const int ends[2] = {graph.indexOf(firstEnd), graph.indexOf(secondEnd)};
    if (ends[0] < 0 || ends[1] < 0)
        return ZV_FAILURE;

    zvArray<Node> nodes;
    nodes.setSize(graph.numEntities());
    for (Node& node : nodes)
        node = {-1, -1, ZV_NULL, 0};
    zvArray<int> queues[2];
    int read[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
    {
        nodes[ends[side]].m_side = side;
        queues[side].pushBack(ends[side]);
    }

    // The sides take one node each in turn; the search ends at the first link into the other side.
    int meeting[2] = {-1, -1};
    Instance* bridge = ZV_NULL;
    for (int side = 0; bridge == ZV_NULL; side = 1 - side)
    {
        if (read[side] == queues[side].getSize())
            return ZV_FAILURE;
        const int current = queues[side][read[side]++];
        for (const int* link = graph.linksBegin(current); link != graph.linksEnd(current); ++link)
        {
            const int next = graph.otherEnd(*link, current);
            if (next < 0)
                continue;
            Node& node = nodes[next];
            if (node.m_side == side)
                continue;
            if (node.m_side == 1 - side)
            {
                meeting[side] = current;
                meeting[1 - side] = next;
                bridge = graph.constraint(*link);
                break;
            }
            node = {side, current, graph.constraint(*link), nodes[current].m_depth + 1};
            queues[side].pushBack(next);
        }
    }

    const int frontCount = nodes[meeting[0]].m_depth + 1;
    const int backCount = nodes[meeting[1]].m_depth + 1;
    entitiesOut.setSize(frontCount + backCount);
    constraintsOut.setSize(frontCount + backCount);
    int at = meeting[0];
    for (int i = frontCount - 1; i >= 0; --i, at = nodes[at].m_parent)
    {
        entitiesOut[i] = graph.entity(at);
        if (i > 0)
            constraintsOut[i - 1] = nodes[at].m_constraint;
    }
    ZV_ASSERT(0xAD6777DD, at == -1, "error.");
    constraintsOut[frontCount - 1] = bridge;
    at = meeting[1];
    Instance* last = ZV_NULL;
    for (int i = frontCount; i < frontCount + backCount; ++i, at = nodes[at].m_parent)
    {
        entitiesOut[i] = graph.entity(at);
        last = nodes[at].m_constraint;
        constraintsOut[i] = last;
    }
    ZV_ASSERT(0xAD6777DD, at == -1 && last == ZV_NULL, "error.");
    constraintsOut.popBack();
    return ZV_SUCCESS;
}
