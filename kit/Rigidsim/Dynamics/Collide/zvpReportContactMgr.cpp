/*
 * Turns the collision agent's calls for one pair into listener events and stores no point data of
 * its own. A new point or time of impact is offered to the listeners first, and a rejection is
 * followed by the matching removed event. One countdown serves the whole pair: it starts from the
 * bodies' delays, is overwritten by each accepted point and is run down by processContact.
 */
#include <Rigidsim/Dynamics/Collide/zvpReportContactMgr.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Dynamics/Collide/zvpContactEventFiring.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

namespace
{
    ZV_FORCE_INLINE zvpRigidBody* ownerOf(const zvpCollidable& c)
    {
        // Nothing is checked at run time, so the collidable's owner has to be a rigid body.
        return static_cast<zvpRigidBody*>(static_cast<zvpWorldObject*>(c.getOwner()));
    }

    ZV_FORCE_INLINE zvUint16 smallerDelay(const zvpEntity* a, const zvpEntity* b)
    {
        // Delays of 4 and 10 give 4, so the body that wants callbacks more often decides for the
        // pair.
        return zvMin2(a->m_contactPointCallbackDelay, b->m_contactPointCallbackDelay);
    }
} // namespace

zvpReportContactMgr::zvpReportContactMgr(zvpWorld* world, zvpRigidBody* bodyA, zvpRigidBody* bodyB)
    : zvpDynamicsContactMgr(TYPE_REPORT_CONTACT_MGR, world), m_bodyA(bodyA), m_bodyB(bodyB),
      m_processCallbackCountdown(smallerDelay(bodyA, bodyB))
{
}

zvUint16 zvpReportContactMgr::addContactPoint(const zvpCdBody& a, const zvpCdBody& b,
                                              const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                                              const zvpGskCache* cache, zvContactPoint& point)
{
    zvVector4f velA, velB;
    m_bodyA->getPointVelocity(point.getPosition(), velA);
    m_bodyB->getPointVelocity(point.getPosition(), velB);
    zvVector4f rel;
    // Velocity of B as seen from A at the point. With A at rest, B moving at (0, -2, 0) and a
    // normal of (0, 1, 0), the projected velocity is -2.
    rel.setSub(velB, velA);

    zvpManifoldPointAddedEvent event;
    event.m_bodyA = &a;
    event.m_bodyB = &b;
    event.m_contactPoint = &point;
    event.m_gskCache = cache;
    event.m_projectedVelocity = rel.dot<3>(point.getSeparatingNormal()).getReal();
    event.m_internalContactMgr = this;
    event.m_collisionInput = &input;
    event.m_collisionOutput = &output;
    event.m_contactPointId = 0;
    zvpContactEventFiring::fireAdded(m_world, m_bodyA, m_bodyB, event);

    if (event.m_status != 0)
    {
        // The added event has already gone out, so its counterpart follows before the agent is
        // told that there is no point.
        removeContactPoint(0, output.m_constraintOwner);
        return ZV_INVALID_CONTACT_POINT;
    }
    // All points share this counter, so the last accepted point sets the delay for the pair.
    m_processCallbackCountdown = event.m_nextProcessCallbackDelay;
    return 0;
}

void zvpReportContactMgr::removeContactPoint(zvUint16 id, zvpConstraintOwner* owner)
{
    zvpContactEventFiring::firePointRemoved(m_world, m_bodyA, m_bodyB, this, id, ZV_NULL, owner);
}

void zvpReportContactMgr::processContact(const zvpCollidable& a, const zvpCollidable& b,
                                         const zvpProcessCollisionInput&, zvpProcessCollisionData& collisionData)
{
    // A countdown of 2 lets two calls pass and fires on the third; 0 fires at once.
    if (m_processCallbackCountdown != 0)
    {
        --m_processCallbackCountdown;
        return;
    }
    zvpRigidBody* ownerA = ownerOf(a);
    zvpRigidBody* ownerB = ownerOf(b);
    m_processCallbackCountdown = smallerDelay(ownerA, ownerB);

    zvpContactProcessEvent event;
    event.m_collidableA = &a;
    event.m_collidableB = &b;
    event.m_collisionData = &collisionData;
    // No properties exist here, so listeners get a null entry for each point in use. Entries
    // beyond that number are not written.
    for (int i = 0; i < collisionData.getNumContactPoints(); ++i)
        event.m_contactPointProperties[i] = ZV_NULL;
    event.m_internalContactMgr = this;
    zvpContactEventFiring::fireProcess(m_world, ownerA, ownerB, event);
}

int zvpReportContactMgr::addToi(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                                zvpProcessCollisionOutput& output, zvReal toi, zvContactPoint& contactPoint,
                                const zvpGskCache& cache, zvReal& projectedVelocity,
                                zvpContactPointProperties& properties)
{
    // Whatever the caller had in these fields is overwritten before the listeners see them.
    properties.m_friction.m_value = 0;
    properties.m_restitution = 0;
    properties.m_maxImpulse.m_value = 0;
    properties.m_flags = zvpContactPointProperties::CONTACT_IS_NEW;

    // The result is the reverse of offerToi's: 0 for accepted, 1 for rejected.
    if (zvpContactEventFiring::offerToi(m_world, m_bodyA, m_bodyB, this, a, b, input, output, toi, contactPoint, cache,
                                        projectedVelocity, properties))
        return 0;
    removeToi(output.m_constraintOwner, properties);
    return 1;
}

void zvpReportContactMgr::removeToi(zvpConstraintOwner* owner, zvpContactPointProperties& properties)
{
    // The world comes from body A here, not from m_world; if it is null, just the entities'
    // listeners are told.
    zvpContactEventFiring::firePointRemoved(m_bodyA->getWorld(), m_bodyA, m_bodyB, this, ZV_INVALID_CONTACT_POINT,
                                            &properties, owner);
}

void zvpReportContactMgr::cleanup()
{
    // The manager must have been created with new, as the factory does, and must not be touched
    // after this call.
    delete this;
}

zvpContactMgr* zvpReportContactMgr::Factory::createContactMgr(const zvpCollidable& a, const zvpCollidable& b,
                                                              const zvpCollisionInput&)
{
    return new zvpReportContactMgr(m_world, ownerOf(a), ownerOf(b));
}
