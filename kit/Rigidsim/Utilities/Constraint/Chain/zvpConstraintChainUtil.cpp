#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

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

    /// The link records of a ball-and-socket chain: the two pivots only.
    struct BallSocketLinks
    {
        typedef zvpBallSocketChainData Data;

        bool add(Data* data, const Instance*, const zvVector4f& pivotInLast, const zvVector4f& pivotInNext) const
        {
            data->addConstraintInfo(pivotInLast, pivotInNext);
            return true;
        }
        void markSwitched(Data*) const {}
    };

    /// The link records of a powered chain: the pivots, the bodies' relative orientation and three motors.
    struct PoweredLinks
    {
        typedef zvpPoweredChainData Data;

        bool add(Data* data, const Instance* constraint, const zvVector4f& pivotInLast,
                 const zvVector4f& pivotInNext) const
        {
            // Entity A to entity B, whichever of the two the chain meets first.
            zvQuaternionf aTc;
            aTc.setInverseMul(constraint->getEntityA()->getMotion()->getRotation(),
                              constraint->getEntityB()->getMotion()->getRotation());
            zvpConstraintMotor* motors[3];
            zvpConstraintDataUtils::getConstraintMotor(constraint->getData(), motors[0], motors[1], motors[2]);
            if (motors[0] == ZV_NULL)
            {
                ZV_WARN(0xABBA88D3, "No motors extracted from the original constraint.");
                return false;
            }
            for (zvpConstraintMotor*& motor : motors)
            {
                if (motor == ZV_NULL)
                    motor = motors[0];
                if (m_cloneMotors)
                    motor = motor->clone();
            }
            data->addConstraintInfo(pivotInLast, pivotInNext, aTc, motors[0], motors[1], motors[2]);
            if (m_cloneMotors)
                for (zvpConstraintMotor* motor : motors)
                    motor->removeReference();
            return true;
        }
        void markSwitched(Data* data) const { data->m_infos.back().m_switchBodies = true; }

        zvBool m_cloneMotors;
    };

    /// The constraint's link from the chain's last body, and its other body after it.
    template <class LINKS>
    bool appendLink(zvpConstraintChainInstance* chain, typename LINKS::Data* data, const Instance* constraint,
                    const LINKS& links)
    {
        zvVector4f pivotInLast, pivotInNext;
        if (zvpConstraintDataUtils::getConstraintPivots(constraint->getData(), pivotInLast, pivotInNext).isFailure())
        {
            ZV_WARN(0xABBAD88D, "Not supported types of constraints used to build a chain!");
            return false;
        }
        const zvpEntity* last = chain->m_chainedEntities.back();
        const bool forward = constraint->getEntityA() == last;
        if (!forward)
        {
            const zvVector4f swapped = pivotInLast;
            pivotInLast = pivotInNext;
            pivotInNext = swapped;
            if (constraint->getEntityB() != last)
            {
                ZV_WARN(0xABBAD88D,
                        "Constraints are not ordered properly ! Two consecutive constraint share no common zvpEntity.");
                return false;
            }
        }
        zvpEntity* next = forward ? constraint->getEntityB() : constraint->getEntityA();
        if (next == ZV_NULL)
        {
            ZV_WARN(0xABBAD88D, "A constraint of the chain has no body at one end.");
            return false;
        }
        if (!links.add(data, constraint, pivotInLast, pivotInNext))
            return false;
        if (!forward)
            links.markSwitched(data);
        chain->addEntity(next);
        return true;
    }

    /// A chain over the constraints in order; null, with everything made released, on any report.
    template <class LINKS>
    zvpConstraintChainInstance* buildChain(const zvArray<Instance*>& constraints, const LINKS& links)
    {
        if (constraints.isEmpty())
        {
            ZV_WARN(0x2C62B001, "No constraints given to build a chain from.");
            return ZV_NULL;
        }
        typename LINKS::Data* data = new typename LINKS::Data();
        zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);
        // The first body is the one the second constraint does not share.
        const Instance* head = constraints[0];
        zvpEntity* first = head->getEntityA();
        if (constraints.getSize() > 1 && first != ZV_NULL &&
            (constraints[1]->getEntityA() == first || constraints[1]->getEntityB() == first))
            first = head->getEntityB();
        bool built = first != ZV_NULL;
        if (built)
            chain->addEntity(first);
        else
            ZV_WARN(0xABBAD88D, "A constraint of the chain has no body at one end.");
        for (int i = 0; built && i < constraints.getSize(); ++i)
            built = appendLink(chain, data, constraints[i], links);
        data->removeReference();
        if (built)
            return chain;
        chain->removeReference();
        return ZV_NULL;
    }

    /// The rigid body of an entity, read-checked; null for another kind of entity.
    const zvpRigidBody* readRigidBody(const zvpEntity* entity)
    {
        entity->checkReadAccess();
        return zvpGetRigidBody(entity->getCollidable());
    }

    /// The last chained body and the new one when the chain has a first body, its data is of the type and
    /// both are rigid bodies; else false after the report.
    bool checkAppend(const zvpConstraintChainInstance* chain, const zvpEntity* newEntity, int type,
                     const char* function, zvUint32 countId, zvUint32 rigidId, const zvpRigidBody*& lastOut,
                     const zvpRigidBody*& newOut)
    {
        const int numEntities = chain->getNumChainedEntities();
        const zvpConstraintData* data = chain->getData();
        const int numLinks = data->getType() >= zvpConstraintData::BEGIN_CONSTRAINT_CHAIN_TYPES
                                 ? static_cast<const zvpConstraintChainData*>(data)->getNumConstraintInfos()
                                 : 0;
        ZV_ASSERT(countId, (numEntities > 0 ? numEntities - 1 : 0) == numLinks,
                  "Warning: Number of constraints and constraint info in a chain should be equal when calling "
                  "zvpConstraintChainUtil::"
                      << function << "().");
        if (data->getType() != type)
        {
            ZV_ASSERT(0xAD6788D5, false,
                      "Incompatible constraint passed to zvpConstraintChainUtil::" << function << "().");
            return false;
        }
        if (numEntities == 0)
        {
            ZV_ASSERT(0x2C62B002, false,
                      "zvpConstraintChainUtil::" << function << "() needs a chain that holds a first body.");
            return false;
        }
        lastOut = readRigidBody(chain->m_chainedEntities.back());
        newOut = newEntity != ZV_NULL ? readRigidBody(newEntity) : ZV_NULL;
        if (lastOut == ZV_NULL || newOut == ZV_NULL)
        {
            ZV_ASSERT(rigidId, false,
                      "Only rigid bodies can be processed by zvpConstraintChainUtil::" << function << ".");
            return false;
        }
        return true;
    }

    zvVector4f toBodySpace(const zvpRigidBody* body, const zvVector4f& pointWs)
    {
        zvVector4f local;
        local.setTransformedInversePos(body->getTransform(), pointWs);
        return local;
    }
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

zvpConstraintChainInstance* zvpConstraintChainUtil::buildBallSocketChain(const zvArray<Instance*>& constraints)
{
    return buildChain(constraints, BallSocketLinks());
}

zvpConstraintChainInstance* zvpConstraintChainUtil::buildPoweredChain(const zvArray<Instance*>& constraints,
                                                                      zvBool cloneMotors)
{
    return buildChain(constraints, PoweredLinks{cloneMotors});
}

zvResult zvpConstraintChainUtil::addConstraintToChain(Instance* newConstraint, zvpConstraintChainInstance* chain,
                                                      zvpBallSocketChainData* data)
{
    zvVector4f pivotA, pivotB;
    if (zvpConstraintDataUtils::getConstraintPivots(newConstraint->getData(), pivotA, pivotB).isFailure())
    {
        ZV_ASSERT(0xAD677788, false, "Cannot extract pivots from the supplied constraint.");
        return ZV_FAILURE;
    }
    zvpEntity* a = newConstraint->getEntityA();
    zvpEntity* b = newConstraint->getEntityB();
    if (a == ZV_NULL || b == ZV_NULL)
    {
        ZV_ASSERT(0x2C62B003, false, "The constraint to add to the chain has no body at one end.");
        return ZV_FAILURE;
    }
    if (chain->getNumChainedEntities() == 0)
        chain->addEntity(a);
    ZV_ASSERT(0xAD7877DE, chain->getNumChainedEntities() == data->getNumConstraintInfos() + 1,
              "Error constructing a constraint chain. Pivot count not in synch with entity count.");

    const zvpEntity* last = chain->m_chainedEntities.back();
    const zvpEntity* first = chain->m_chainedEntities[0];
    if (last == a || last == b)
    {
        const bool forward = last == a;
        data->addConstraintInfo(forward ? pivotA : pivotB, forward ? pivotB : pivotA);
        chain->addEntity(forward ? b : a);
        return ZV_SUCCESS;
    }
    if (first == a || first == b)
    {
        // The link at the front runs from the new body to the old first one.
        const bool newIsB = first == a;
        zvpBallSocketChainData::ConstraintInfo info;
        info.m_pivotInA = newIsB ? pivotB : pivotA;
        info.m_pivotInB = newIsB ? pivotA : pivotB;
        data->m_infos.insertAt(0, info);
        chain->insertEntityAtFront(newIsB ? b : a);
        return ZV_SUCCESS;
    }
    ZV_ASSERT(0xAD675555, false,
              "Neither of the new child zvpConstraintInstance's entities is the last or first element of the chain. "
              "Cannot add.");
    return ZV_FAILURE;
}

void zvpConstraintChainUtil::addConstraintToBallSocketChain(zvpConstraintChainInstance* chain, zvpEntity* newEntity,
                                                            const zvVector4f& pivotWs)
{
    const zvpRigidBody* last;
    const zvpRigidBody* next;
    if (!checkAppend(chain, newEntity, zvpConstraintData::CONSTRAINT_TYPE_BALL_SOCKET_CHAIN,
                     "addConstraintToBallSocketChain", 0x4C040392, 0xAD67888D, last, next))
        return;
    static_cast<zvpBallSocketChainData*>(chain->m_data)
        ->addConstraintInfo(toBodySpace(last, pivotWs), toBodySpace(next, pivotWs));
    chain->addEntity(newEntity);
}

void zvpConstraintChainUtil::addConstraintToPoweredChain(zvpConstraintChainInstance* chain, zvpEntity* newEntity,
                                                         const zvVector4f& pivotWs, zvpConstraintMotor* xMotor,
                                                         zvpConstraintMotor* yMotor, zvpConstraintMotor* zMotor)
{
    const zvpRigidBody* last;
    const zvpRigidBody* next;
    if (!checkAppend(chain, newEntity, zvpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN, "addConstraintToPoweredChain",
                     0x73776C0B, 0xAD67888E, last, next))
        return;
    if (xMotor == ZV_NULL || yMotor == ZV_NULL || zMotor == ZV_NULL)
    {
        ZV_ASSERT(0xAD67DB88, false, "Powered chain requires non-null motors.");
        return;
    }
    zvQuaternionf aTc;
    aTc.setMulInverse(next->getRotation(), last->getRotation());
    static_cast<zvpPoweredChainData*>(chain->m_data)
        ->addConstraintInfo(toBodySpace(last, pivotWs), toBodySpace(next, pivotWs), aTc, xMotor, yMotor, zMotor);
    chain->addEntity(newEntity);
}
