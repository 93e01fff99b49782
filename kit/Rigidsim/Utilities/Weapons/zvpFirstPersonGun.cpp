/*
 * Shared base behaviour for the guns: listener bookkeeping and two static helpers, a sphere sweep
 * and a ballistic launch solver. Each listener added is referenced once and released in the
 * destructor, and the protected fire methods pass a gun's events on to the whole list. The helpers
 * keep no state, so they work without a gun instance.
 */
#include <Rigidsim/Utilities/Weapons/zvpFirstPersonGun.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cmath>

namespace
{
    constexpr zvReal EPSILON = 1.1920929e-7f;
}

zvpFirstPersonGun::zvpFirstPersonGun() : m_type(WEAPON_TYPE_INVALID), m_name(""), m_keyboardKey(KEY_F2) {}

zvpFirstPersonGun::~zvpFirstPersonGun()
{
    for (zvpFirstPersonGunBulletListener* listener : m_listeners)
        listener->removeReference();
}

void zvpFirstPersonGun::addListener(zvpFirstPersonGunBulletListener* listener)
{
    // No check for duplicates: a listener added twice is called twice per event and released twice
    // at the end, which keeps the counts balanced.
    listener->addReference();
    m_listeners.pushBack(listener);
}

void zvpFirstPersonGun::fireGunFired(const zvVector4f* from, const zvVector4f* to)
{
    for (zvpFirstPersonGunBulletListener* listener : m_listeners)
        listener->gunFiredCallback(from, to);
}

void zvpFirstPersonGun::fireBulletCreated(zvpRigidBody* body)
{
    for (zvpFirstPersonGunBulletListener* listener : m_listeners)
        listener->bulletCreatedCallback(body);
}

void zvpFirstPersonGun::fireBulletDeleted(zvpRigidBody* body)
{
    // Indexing down from the end means that an entry taken out during its own callback makes the
    // loop skip no other.
    for (int i = m_listeners.getSize() - 1; i >= 0; --i)
        m_listeners[i]->bulletDeletedCallback(body);
}

zvResult zvpFirstPersonGun::sweepSphere(const zvpWorld* world, const zvVector4f& sweepStart, zvReal radius,
                                        const zvVector4f& sweepEnd, SweepSphereOut& out)
{
    zvpSphereShape* sphere = new zvpSphereShape(radius);
    zvTransformf transform;
    transform.setIdentity();
    transform.setTranslation(sweepStart);
    zvpCollidable collidable(sphere, &transform, 0);

    zvpLinearCastInput input;
    input.m_to = sweepEnd;
    input.m_maxExtraPenetration = EPSILON;
    input.m_startPointTolerance = EPSILON;
    zvpClosestCdPointCollector collector;
    world->linearCast(&collidable, input, collector, ZV_NULL);
    // The collidable lives on the stack and is used just for this cast, so the creation reference
    // on the shape can go now; the hit read below concerns the world's side, B.
    sphere->removeReference();

    if (collector.hasHit())
    {
        const zvpRootCdPoint& hit = collector.getHit();
        out.m_contact = hit.m_contact;
        out.m_shapeKey = hit.m_shapeKeyB;
        out.m_body = ZV_NULL;
        const zvpCollidable* root = hit.m_rootCollidableB;
        // The owner is a rigid body just for entity handles; for another type the cast would be
        // wrong, so the body stays null.
        if (root->getBroadPhaseHandle()->getType() == zvpWorldObject::BROAD_PHASE_ENTITY)
            out.m_body = static_cast<zvpRigidBody*>(static_cast<zvpWorldObject*>(root->getOwner()));
        return ZV_SUCCESS;
    }
    out.m_contact.setPosition(sweepEnd);
    out.m_contact.setSeparatingNormal(zvVector4f(0, 0, 0, 0));
    out.m_shapeKey = 0xFFFFFFFFu;
    out.m_body = ZV_NULL;
    return ZV_FAILURE;
}

void zvpFirstPersonGun::calcVelocityToTarget(const zvVector4f& position, const zvVector4f& target,
                                             const zvVector4f& gravity, zvReal speed, zvVector4f& velocityOut)
{
    zvVector4f d;
    d.setSub(target, position);
    const zvReal dist = d.length<3>().getReal();
    if (dist <= EPSILON)
    {
        velocityOut = d;
        return;
    }
    // The time of flight below divides by the speed.
    if (!(speed > 0.0f))
    {
        velocityOut = zvVector4f(0, 0, 0, 0);
        return;
    }
    // Flight time along the straight line. Distance 20 at speed 10 gives t = 2; with gravity (0,
    // -10, 0) the correction is -0.5 * 2 * -10 = 10 upward, which cancels the fall over those 2
    // seconds.
    const zvReal t = dist / speed;
    zvVector4f c;
    c.setMul(gravity, zvSimdReal(-0.5f * t));
    const zvReal cLength = c.length<3>().getReal();
    // Caps the correction at the launch speed. At distance 40 in the same example it would be 20
    // and is cut to 10, so the shot falls short.
    if (cLength > speed)
        c.setMul(c, zvSimdReal(speed / cLength));
    velocityOut.setMul(d, zvSimdReal(speed / dist));
    velocityOut.add(c);
}
