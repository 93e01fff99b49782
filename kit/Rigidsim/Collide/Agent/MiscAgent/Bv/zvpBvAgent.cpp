/*
 * Gates an expensive child shape behind its cheap bounding volume: every collision query first
 * tests the volume against the other body and goes on to the child only on a hit. The work exists
 * in two forms. Agent methods keep one agent for the volume and one, created on demand, for the
 * child; static functions keep no state and look up the functions for both pairs in the dispatcher
 * on each call. Both rebuild the two bodies below body A each time, and both expect the
 * bounding-volume shape on body A, so mirrored variants swap the bodies first. Registration at the
 * end ties both forms to the dispatcher.
 */
#include <Rigidsim/Collide/Agent/MiscAgent/Bv/zvpBvAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Query/Collector/BodyPairCollector/zvpFlagCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>

namespace
{
    /// The two levels below body A: its bounding volume (key -1) and its child (key 0).
    struct BvBodies
    {
        // The cast below is unchecked, so bodyA's shape must be a bounding-volume shape; callers
        // that have it on body B swap the bodies beforehand.
        explicit BvBodies(const zvpCdBody& bodyA) : m_boundingVolume(&bodyA), m_child(&bodyA)
        {
            const zvpBvShape* shape = static_cast<const zvpBvShape*>(bodyA.getShape());
            m_boundingVolume.setShape(shape->getBoundingVolumeShape(), ZV_INVALID_SHAPE_KEY);
            m_child.setShape(shape->getChildShape(), 0);
        }
        zvpCdBody m_boundingVolume;
        zvpCdBody m_child;
    };

    /// The plain table's record of the pair (a, b).
    const zvpCollisionDispatcher::AgentFuncs& staticFuncs(const zvpCollisionInput& input, const zvpCdBody& a,
                                                          const zvpCdBody& b)
    {
        // The lookup depends on the order of the types: a's type comes first, matching the order
        // in which the bodies are then passed to the function found.
        return input.m_dispatcher->getAgent2Funcs(a.getShape()->getType(), b.getShape()->getType(), false);
    }

    /// Times the whole entry point; the child runs in its own section.
    struct Timers
    {
        // Begin and end are tied to the object's lifetime, so the early returns after a failed
        // volume test still close the timer list.
        Timers() { ZV_TIMER_BEGIN_LIST("LtzvpBvAgent", "StcheckBvShape"); }
        ~Timers() { ZV_TIMER_END_LIST(); }
        void child() { ZV_TIMER_SPLIT_LIST("Stchild"); }
    };

    /// Runs the static record of the child pair while the bounding volume penetrates body B.
    template <typename Run>
    void runStaticChild(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input, Run run)
    {
        Timers timers;
        const BvBodies bodies(bodyA);
        zvpFlagCdBodyPairCollector flag;
        // The collector serves as a yes/no answer: its early-out flag is read back as "the volume
        // penetrates body B", and no details of the overlap are kept.
        staticFuncs(input, bodies.m_boundingVolume, bodyB)
            .m_getPenetrationsFunc(bodies.m_boundingVolume, bodyB, input, flag);
        if (!flag.m_earlyOut)
            return;
        timers.child();
        run(staticFuncs(input, bodies.m_child, bodyB), bodies.m_child);
    }
} // namespace

// Only the volume's agent is created here, and later methods use it without a null check. The
// child's agent waits for the first hit, so a pair whose volumes never meet does not pay for it.
zvpBvAgent::zvpBvAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                       zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr), m_childAgent(ZV_NULL)
{
    BvBodies bodies(bodyA);
    m_boundingVolumeAgent = input.m_dispatcher->getNewCollisionAgent(bodies.m_boundingVolume, bodyB, input, mgr);
}

zvpCollisionAgent* zvpBvAgent::createBvAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpBvAgent>(bodyA, bodyB, input, mgr);
}

zvpCollisionAgent* zvpBvAgent::createSymmetricBvAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                      const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    // The bodies go in swapped, so the wrapped agent finds the bounding-volume shape on its body
    // A.
    return zvpNewAgent<zvpSymmetricAgent<zvpBvAgent>>(bodyB, bodyA, input, mgr);
}

// Does nothing when the agent exists, so its state carries over from call to call. The child gets
// the same contact manager as this agent, which may be null for agents used only for queries.
void zvpBvAgent::ensureChildAgent(const zvpCdBody& childBody, const zvpCdBody& bodyB, const zvpCollisionInput& input)
{
    if (!m_childAgent)
        m_childAgent = input.m_dispatcher->getNewCollisionAgent(childBody, bodyB, input, m_contactMgr);
}

void zvpBvAgent::destroyChildAgent(zvpConstraintOwner* constraintOwner)
{
    if (m_childAgent)
    {
        // The owner is passed on before the pointer is cleared. The null then lets
        // ensureChildAgent build a fresh agent at the next overlap, and makes repeated calls while
        // the bodies stay apart harmless.
        m_childAgent->cleanup(constraintOwner);
        m_childAgent = ZV_NULL;
    }
}

bool zvpBvAgent::boundingVolumeOverlaps(const zvpCdBody& boundingVolumeBody, const zvpCdBody& bodyB,
                                        const zvpCollisionInput& input)
{
    zvpFlagCdBodyPairCollector flag;
    m_boundingVolumeAgent->getPenetrations(boundingVolumeBody, bodyB, input, flag);
    return flag.m_earlyOut != 0;
}

// Returning false leaves an existing child agent alone; the caller decides what separation means.
// The queries ignore the result, so a query that misses does not discard the child's state, while
// one that hits may create the agent.
template <typename Run>
bool zvpBvAgent::runChild(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input, Run run)
{
    Timers timers;
    BvBodies bodies(bodyA);
    if (!boundingVolumeOverlaps(bodies.m_boundingVolume, bodyB, input))
        return false;
    timers.child();
    ensureChildAgent(bodies.m_child, bodyB, input);
    run(*m_childAgent, bodies.m_child);
    return true;
}

void zvpBvAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                                  zvpProcessCollisionOutput& output)
{
    ZV_ASSERT(0x3B7E0C01, m_contactMgr != ZV_NULL,
              "No contact manager defined: You probably called processCollision on an Agent which is created "
              "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
    // With the volume apart, the child's agent is cleaned up in this same step. For example,
    // overlap in steps 1 and 2 and separation in step 3 gives creation, reuse, then destruction;
    // step 4 finds nothing left to destroy.
    if (!runChild(bodyA, bodyB, input,
                  [&](zvpCollisionAgent& child, const zvpCdBody& childBody)
                  { child.processCollision(childBody, bodyB, input, output); }))
        destroyChildAgent(output.m_constraintOwner);
}

void zvpBvAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                 zvpCdBodyPairCollector& collector)
{
    runChild(bodyA, bodyB, input,
             [&](zvpCollisionAgent& child, const zvpCdBody& childBody)
             { child.getPenetrations(childBody, bodyB, input, collector); });
}

// Because penetration is the gate, a body B that lies 0.05 outside the volume yields no points
// here, even with a tolerance of 0.1.
void zvpBvAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdPointCollector& collector)
{
    runChild(bodyA, bodyB, input,
             [&](zvpCollisionAgent& child, const zvpCdBody& childBody)
             { child.getClosestPoints(childBody, bodyB, input, collector); });
}

// Does not go through runChild, since the volume may be clear of body B at the start and meet it
// only along the path. A miss keeps any existing child agent.
void zvpBvAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                            zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    Timers timers;
    BvBodies bodies(bodyA);
    zvpSimpleClosestContactCollector hit;
    // The same collector takes both cast hits and start points, so a volume that already touches
    // body B at the start also opens the gate.
    m_boundingVolumeAgent->linearCast(bodies.m_boundingVolume, bodyB, input, hit, &hit);
    if (!hit.hasHit())
        return;
    timers.child();
    ensureChildAgent(bodies.m_child, bodyB, input);
    m_childAgent->linearCast(bodies.m_child, bodyB, input, castCollector, startCollector);
}

void zvpBvAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    m_boundingVolumeAgent->cleanup(constraintOwner);
    destroyChildAgent(constraintOwner);
    // Must stay last: dropping this reference may delete the agent, so no member may be touched
    // afterwards.
    removeReference();
}

// Both agents must hear of the change, as a volume agent left with the old filtering could keep
// the gate wrongly open or shut.
void zvpBvAgent::updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpConstraintOwner* constraintOwner)
{
    BvBodies bodies(bodyA);
    m_boundingVolumeAgent->updateShapeCollectionFilter(bodies.m_boundingVolume, bodyB, input, constraintOwner);
    if (m_childAgent)
        m_childAgent->updateShapeCollectionFilter(bodies.m_child, bodyB, input, constraintOwner);
}

void zvpBvAgent::invalidateTim(const zvpCollisionInput& input)
{
    m_boundingVolumeAgent->invalidateTim(input);
    if (m_childAgent)
        m_childAgent->invalidateTim(input);
}

// Both agents are moved to the new time together, so that neither is left on the old time base.
void zvpBvAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    m_boundingVolumeAgent->warpTime(oldTime, newTime, input);
    if (m_childAgent)
        m_childAgent->warpTime(oldTime, newTime, input);
}

// Point ids concern the child alone: the volume's agent is only asked for penetrations and casts,
// never for processCollision. Without a child agent the call has no effect; the two methods below
// follow the same rule.
void zvpBvAgent::removePoint(zvUint16 id)
{
    if (m_childAgent)
        m_childAgent->removePoint(id);
}

void zvpBvAgent::commitPotential(zvUint16 id)
{
    if (m_childAgent)
        m_childAgent->commitPotential(id);
}

void zvpBvAgent::createZombie(zvUint16 id)
{
    if (m_childAgent)
        m_childAgent->createZombie(id);
}

void zvpBvAgent::staticGetPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpCdBodyPairCollector& collector)
{
    runStaticChild(bodyA, bodyB, input,
                   [&](const zvpCollisionDispatcher::AgentFuncs& child, const zvpCdBody& childBody)
                   { child.m_getPenetrationsFunc(childBody, bodyB, input, collector); });
}

void zvpBvAgent::staticGetClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                        zvpCdPointCollector& collector)
{
    runStaticChild(bodyA, bodyB, input,
                   [&](const zvpCollisionDispatcher::AgentFuncs& child, const zvpCdBody& childBody)
                   { child.m_getClosestPointsFunc(childBody, bodyB, input, collector); });
}

// Uses the cast itself as the gate, as the agent's linearCast does, but creates no agent for
// either level.
void zvpBvAgent::staticLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                  const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                  zvpCdPointCollector* startCollector)
{
    Timers timers;
    const BvBodies bodies(bodyA);
    zvpSimpleClosestContactCollector hit;
    staticFuncs(input, bodies.m_boundingVolume, bodyB)
        .m_linearCastFunc(bodies.m_boundingVolume, bodyB, input, hit, &hit);
    if (!hit.hasHit())
        return;
    timers.child();
    staticFuncs(input, bodies.m_child, bodyB)
        .m_linearCastFunc(bodies.m_child, bodyB, input, castCollector, startCollector);
}

void zvpBvAgent::staticGetPenetrationsMirrored(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    // The call below sees the bodies swapped, so its results pass through this wrapper to reach
    // the caller's collector in the caller's order.
    zvpSymmetricAgentFlipBodyCollector flip(collector);
    staticGetPenetrations(bodyB, bodyA, input, flip);
}

void zvpBvAgent::staticGetClosestPointsMirrored(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    zvpSymmetricAgentFlipCollector flip(collector);
    staticGetClosestPoints(bodyB, bodyA, input, flip);
}

void zvpBvAgent::staticLinearCastMirrored(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                          zvpCdPointCollector* startCollector)
{
    // Here the bodies are passed in the caller's order, because the helper does the swapping;
    // swapping them here as well would undo it.
    zvpSymmetricAgentFlip::linearCastSwapped(staticLinearCast, bodyA, bodyB, input, castCollector, startCollector);
}

// Both registrations match a pair of two bounding-volume shapes. Such a pair is unwrapped one side
// at a time: the agent for body A's volume tests it against the whole of body B, and that inner
// pair can in turn resolve to the mirrored entry.
void zvpBvAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = createSymmetricBvAgent;
    f.m_getPenetrationsFunc = staticGetPenetrationsMirrored;
    f.m_getClosestPointsFunc = staticGetClosestPointsMirrored;
    f.m_linearCastFunc = staticLinearCastMirrored;
    f.m_isFlipped = 1;
    f.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(f, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::BV);

    // The record is reused: the four functions and the flipped flag are replaced, while
    // m_isPredictive keeps the 1 set above.
    f.m_createFunc = createBvAgent;
    f.m_getPenetrationsFunc = staticGetPenetrations;
    f.m_getClosestPointsFunc = staticGetClosestPoints;
    f.m_linearCastFunc = staticLinearCast;
    f.m_isFlipped = 0;
    dispatcher->registerCollisionAgent(f, zvcdShapeType::BV, zvcdShapeType::ALL_SHAPE_TYPES);
}
