/*
 * Packs a time of impact or a point's removal into an event on the stack and hands it to the
 * header's inline dispatch, which lets listeners answer by writing into that same event.
 */
#include <Rigidsim/Dynamics/Collide/zvpContactEventFiring.h>

bool zvpContactEventFiring::offerToi(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpDynamicsContactMgr* mgr,
                                     const zvpCdBody& cdBodyA, const zvpCdBody& cdBodyB,
                                     const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                                     zvReal toi, zvContactPoint& cp, const zvpGskCache& cache,
                                     zvReal& projectedVelocity, zvpContactPointProperties& properties)
{
    zvpToiPointAddedEvent event;
    event.m_bodyA = &cdBodyA;
    event.m_bodyB = &cdBodyB;
    event.m_contactPoint = &cp;
    event.m_gskCache = &cache;
    event.m_contactPointProperties = &properties;
    event.m_projectedVelocity = projectedVelocity;
    event.m_internalContactMgr = mgr;
    event.m_collisionInput = &input;
    event.m_collisionOutput = &output;
    event.m_toi = toi;
    // The dispatch has no check between its stages, so a status set by the world's listeners does
    // not keep the entities' listeners from being called.
    fireAdded(world, a, b, event);
    if (event.m_status != 0)
        return false;
    // Copied back on acceptance only. The properties are passed by pointer instead, so what a
    // listener writes there reaches the caller even after a rejection.
    projectedVelocity = event.m_projectedVelocity;
    return true;
}

void zvpContactEventFiring::firePointRemoved(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpDynamicsContactMgr* mgr,
                                             zvUint16 id, zvpContactPointProperties* properties,
                                             zvpConstraintOwner* owner)
{
    zvpContactPointRemovedEvent event;
    event.m_contactPointId = id;
    event.m_contactPointProperties = properties;
    event.m_entityA = a;
    event.m_entityB = b;
    event.m_internalContactMgr = mgr;
    event.m_constraintOwner = owner;
    fireRemoved(world, a, b, event);
}
