/*
 * Collides a shape made of several child shapes with another body by running one test per child.
 * Agent objects keep a list of key and child agent pairs, filled by the constructor from the
 * children the filter admits and walked by the later calls; the static queries keep nothing and
 * enumerate and filter the children on each call. The stored list is not filtered again while it
 * is walked, so a filter change reaches it through updateShapeCollectionFilter. Child bodies are
 * rebuilt from their keys on each visit, so bodyA must still carry the container those keys came
 * from. cleanup has to be the last call.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>

namespace
{
    /// Children visited every step beyond which a tree would pay.
    constexpr int WARN_NUM_CHILDREN = 10;

    // Ties the timer's end to scope exit, because the walks below return from several places and
    // an unmatched begin would upset the nesting of the timers.
    struct Timer
    {
        Timer() { ZV_TIMER_BEGIN("TtShapeCollection"); }
        ~Timer() { ZV_TIMER_END(); }
    };

    // Callers test the result as well: a shape without a container then leads to no work instead
    // of a null dereference wherever the assert does not stop execution.
    const zvpShapeContainer* containerOf(const zvpCdBody& body)
    {
        const zvpShapeContainer* container = body.getShape()->getContainer();
        ZV_ASSERT(0xEFEE9806, container != ZV_NULL,
                  "zvpShapeCollectionAgent called on a shape which is not a shape container");
        return container;
    }

    /// Runs run(child body) for every child of bodyA's container the filter lets collide with bodyB; stops
    /// when run answers true.
    template <typename Run>
    void forEachAdmittedChild(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input, Run run)
    {
        Timer timer;
        const zvpShapeContainer* container = containerOf(bodyA);
        if (!container)
            return;
        // Keys are opaque and may have gaps, so the container itself supplies the successor until
        // it answers ZV_INVALID_SHAPE_KEY.
        for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
        {
            // The filter takes the other body first and the collection second, the reverse of this
            // function's parameters. Asking it before the child is built spares refused children
            // the getChildShape call.
            if (!zvpIsChildCollisionEnabled(input, bodyB, bodyA, *container, key))
                continue;
            // The child's shape may live in the buffer inside this local, so the body is valid for
            // this iteration only and run must not keep a pointer to it.
            const zvpCompoundChildBody child(bodyA, *container, key);
            if (child.getShape() && run(child.m_body))
                return;
        }
    }
} // namespace

// mgr may be null for an agent that is used for queries only; processCollision is the call that
// insists on one. Without a container the list stays empty, so there are no child agents to run or
// clean up.
zvpShapeCollectionAgent::zvpShapeCollectionAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                 const zvpCollisionInput& input, zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr)
{
    const zvpShapeContainer* container = bodyA.getShape()->getContainer();
    ZV_ASSERT(0x75845342, container != ZV_NULL, "Shape collection agent called where bodyA is not a shape container");
    if (!container)
        return;
    const int n = container->getNumChildShapes();
    // Grows to the child count or to double the capacity, whichever is larger, before any pair is
    // added. With capacity 4, 6 children reserve max(6, 8) = 8 and 20 children reserve 20. The
    // count is taken before filtering, so it can exceed the number of pairs stored.
    if (m_agents.getCapacity() < n)
        m_agents.reserve(zvMax2(n, 2 * m_agents.getCapacity()));
    for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
    {
        if (!zvpIsChildCollisionEnabled(input, bodyB, bodyA, *container, key))
            continue;
        // A container may enumerate more keys than it counts: the array grows rather than overruns.
        const zvpCompoundChildBody child(bodyA, *container, key);
        if (child.getShape())
            appendChild(child, bodyB, input);
    }
}

// Stores the key rather than the body, since the child body is a temporary of the caller. The
// dispatcher picks the agent for the child's own shape type, and each child agent gets the same
// contact manager, so the whole collection reports to one manager. The pair owns the new agent
// until cleanup is called on it.
void zvpShapeCollectionAgent::appendChild(const zvpCdBody& childBody, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input)
{
    KeyAgentPair pair;
    pair.m_key = childBody.getShapeKey();
    pair.m_agent = input.m_dispatcher->getNewCollisionAgent(childBody, bodyB, input, m_contactMgr);
    m_agents.pushBack(pair);
}

// Pairs each stored agent with a child body rebuilt from its key at bodyA's present transform. The
// list must not change during the walk, so run may use the agent but not add or remove pairs.
template <typename Run> void zvpShapeCollectionAgent::forEachChild(const zvpCdBody& bodyA, Run run)
{
    Timer timer;
    const zvpShapeContainer* container = containerOf(bodyA);
    if (!container)
        return;
    for (const KeyAgentPair& pair : m_agents)
    {
        const zvpCompoundChildBody child(bodyA, *container, pair.m_key);
        // A stored key whose child has since vanished is skipped, and its pair stays in the list;
        // the remaining children are still handled.
        if (!child.getShape())
        {
            ZV_ASSERT(0x24BD34BF, false, "No shape exists for corresponding agent");
            continue;
        }
        if (run(*pair.m_agent, child.m_body))
            return;
    }
}

void zvpShapeCollectionAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        ZV_ASSERT(0x1A969A32, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return;
    }
    const zvpShape* shape = bodyA.getShape();
    // Convex lists are exempt from the warning. Testing the warning id here avoids counting
    // children on each step once the warning is disabled. The limit is exclusive: 10 children pass
    // silently, 11 warn.
    if (shape->getType() != zvcdShapeType::CONVEX_LIST && zvpIsWarningEnabled(0x5607BB49))
    {
        const zvpShapeContainer* container = shape->getContainer();
        if (container && container->getNumChildShapes() > WARN_NUM_CHILDREN)
            ZVP_WARN_ONCE(0x5607BB49,
                          "zvpShapeCollection used without an zvpBvTreeShape, possible huge performance loss");
    }
    forEachChild(bodyA,
                 [&](zvpCollisionAgent& agent, const zvpCdBody& child)
                 {
                     agent.processCollision(child, bodyB, input, output);
                     // Answering false keeps the walk going: each child agent must get its step,
                     // and all of them add to the same output.
                     return false;
                 });
}

void zvpShapeCollectionAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    forEachChild(bodyA,
                 [&](zvpCollisionAgent& agent, const zvpCdBody& child)
                 {
                     agent.getPenetrations(child, bodyB, input, collector);
                     // Tested after each child, so the hit that satisfies the collector also ends
                     // the walk and the remaining children are not visited.
                     return collector.m_earlyOut != 0;
                 });
}

void zvpShapeCollectionAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    forEachChild(bodyA,
                 [&](zvpCollisionAgent& agent, const zvpCdBody& child)
                 {
                     agent.getClosestPoints(child, bodyB, input, collector);
                     // No early out here: a later child may be closer than those already reported,
                     // and the collector decides what to keep.
                     return false;
                 });
}

void zvpShapeCollectionAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                         const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                         zvpCdPointCollector* startCollector)
{
    forEachChild(bodyA,
                 [&](zvpCollisionAgent& agent, const zvpCdBody& child)
                 {
                     // Both collectors are shared by all children, with startCollector handed on
                     // exactly as received.
                     agent.linearCast(child, bodyB, input, castCollector, startCollector);
                     return false;
                 });
}

// The order matters: child agents are released while the list still names them, the list is
// emptied so that no dead pointers remain, and the own reference goes last. That may destroy this
// object, so nothing may touch a member afterwards.
void zvpShapeCollectionAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    for (const KeyAgentPair& pair : m_agents)
        pair.m_agent->cleanup(constraintOwner);
    m_agents.clear();
    removeReference();
}

void zvpShapeCollectionAgent::updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                          const zvpCollisionInput& input,
                                                          zvpConstraintOwner* constraintOwner)
{
    const zvpShapeContainer* container = containerOf(bodyA);
    if (!container)
        return;
    // Walks the container's keys, not m_agents, because the body of the loop adds and removes
    // pairs.
    for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
    {
        // The position is searched anew for each key, since removals reorder the list. If keys 0,
        // 1, 2 are stored and 0 is refused, the list becomes 2, 1, and key 2 is then found at
        // index 0. The cost is the number of keys times the number of agents.
        int index = -1;
        for (int i = 0; i < m_agents.getSize(); ++i)
            if (m_agents[i].m_key == key)
            {
                index = i;
                break;
            }
        const bool enabled = zvpIsChildCollisionEnabled(input, bodyB, bodyA, *container, key);
        if (enabled)
        {
            const zvpCompoundChildBody child(bodyA, *container, key);
            if (!child.getShape())
                continue;
            if (index < 0)
                appendChild(child, bodyB, input);
            else
                m_agents[index].m_agent->updateShapeCollectionFilter(child, bodyB, input, constraintOwner);
        }
        else if (index >= 0)
        {
            // Cleanup comes before removal because the pair holds the pointer through which the
            // child agent is released.
            m_agents[index].m_agent->cleanup(constraintOwner);
            m_agents.removeAt(index);
        }
    }
}

// Needs no child bodies, so the agents are called directly and the container is not consulted.
void zvpShapeCollectionAgent::invalidateTim(const zvpCollisionInput& input)
{
    for (const KeyAgentPair& pair : m_agents)
        pair.m_agent->invalidateTim(input);
}

void zvpShapeCollectionAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    for (const KeyAgentPair& pair : m_agents)
        pair.m_agent->warpTime(oldTime, newTime, input);
}

zvpCollisionAgent* zvpShapeCollectionAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                   const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpShapeCollectionAgent>(bodyA, bodyB, input, mgr);
}

// The bodies are swapped because the constructor expects the collection first. The symmetric
// wrapper is needed for the later calls, which still arrive with the collection as body B.
zvpCollisionAgent* zvpShapeCollectionAgent::createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                          const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpSymmetricAgent<zvpShapeCollectionAgent>>(bodyB, bodyA, input, mgr);
}

void zvpShapeCollectionAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    forEachAdmittedChild(
        bodyA, bodyB, input,
        [&](const zvpCdBody& child)
        {
            // Looked up per child, because the children of one collection can differ in shape type
            // and so need different functions.
            zvpStaticAgentFuncs(input, child, bodyB).m_getPenetrationsFunc(child, bodyB, input, collector);
            return collector.m_earlyOut != 0;
        });
}

void zvpShapeCollectionAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                 const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    forEachAdmittedChild(
        bodyA, bodyB, input,
        [&](const zvpCdBody& child)
        {
            zvpStaticAgentFuncs(input, child, bodyB).m_getClosestPointsFunc(child, bodyB, input, collector);
            return false;
        });
}

// Works without a contact manager or any stored agent, at the price of a filter question and a
// function lookup per child.
void zvpShapeCollectionAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpLinearCastCollisionInput& input,
                                              zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    forEachAdmittedChild(bodyA, bodyB, input,
                         [&](const zvpCdBody& child)
                         {
                             zvpStaticAgentFuncs(input, child, bodyB)
                                 .m_linearCastFunc(child, bodyB, input, castCollector, startCollector);
                             return false;
                         });
}

// The flipped queries reuse the unflipped ones as template arguments, so the child walk exists
// once and a change there covers both body orders.
void zvpShapeCollectionAgent::queryPenetrationsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                       const zvpCollisionInput& input,
                                                       zvpCdBodyPairCollector& collector)
{
    zvpFlippedPenetrations<queryPenetrations>(bodyA, bodyB, input, collector);
}

void zvpShapeCollectionAgent::queryClosestPointsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                        const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    zvpFlippedClosestPoints<queryClosestPoints>(bodyA, bodyB, input, collector);
}

void zvpShapeCollectionAgent::queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                     const zvpLinearCastCollisionInput& input,
                                                     zvpCdPointCollector& castCollector,
                                                     zvpCdPointCollector* startCollector)
{
    zvpFlippedLinearCast<queryLinearCast>(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpShapeCollectionAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    // The last two arguments are the flipped and predictive flags. The flipped flag must agree
    // with the functions given: true goes with those that take the collection as body B.
    const zvpCollisionDispatcher::AgentFuncs flipped = zvpMakeAgentFuncs(
        createFlipped, queryPenetrationsFlipped, queryClosestPointsFlipped, queryLinearCastFlipped, true, true);
    dispatcher->registerCollisionAgent(flipped, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::COLLECTION);
    dispatcher->registerCollisionAgent(flipped, zvcdShapeType::ALL_SHAPE_TYPES,
                                       zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION);
    const zvpCollisionDispatcher::AgentFuncs plain =
        zvpMakeAgentFuncs(create, queryPenetrations, queryClosestPoints, queryLinearCast, false, true);
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::COLLECTION, zvcdShapeType::ALL_SHAPE_TYPES);
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION,
                                       zvcdShapeType::ALL_SHAPE_TYPES);
}
