/*
 * Carries bodies by steering their velocities toward points fixed in view space, and throws,
 * pushes or pulls them on the fire buttons. A step handles at most one button action, then updates
 * whatever is carried. Throwing, pushing, grabbing and pulling share one candidate search, which
 * scores bodies by their closeness to the view axis. The list of grabbed bodies is the central
 * state: while a body is in it, the gun holds one reference and the body's inverse mass is
 * multiplied by 100, and leaving through drop undoes both.
 */
#include <Rigidsim/Utilities/Weapons/zvpGravityGun.h>

#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cmath>

namespace
{
    constexpr zvReal GRAB_MASS_SCALE = 100.0f;
    constexpr zvReal MIN_PICK_DISTANCE = 0.1f;
    constexpr zvReal FIRST_BEST_SCORE = 0.35f;
    constexpr zvReal HEAVY_PENALTY = 0.1f;
    constexpr int THROW_QUALITY_TYPE = 6;

    zvReal massInvOf(const zvpRigidBody* body)
    {
        return body->getMotion()->getMassInv().getReal();
    }
} // namespace

zvpGravityGun::zvpGravityGun()
    : m_maxNumObjectsPicked(10), m_maxMassOfObjectPicked(200.0f), m_maxDistOfObjectPicked(50.0f),
      m_impulseAppliedWhenObjectNotPicked(100.0f), m_throwVelocity(50.0f), m_capturedObjectPosition(2.5f, 0.6f, 0, 0),
      m_capturedObjectsOffset(0, 1, 0, 0)
{
    m_type = WEAPON_TYPE_GRAVITYGUN;
    m_name = "GravityGun";
}

zvpGravityGun::~zvpGravityGun()
{
    // The scaled mass lives in the body, not in the gun, so releasing the references alone would
    // leave the bodies light.
    while (!m_grabbedBodies.isEmpty())
        drop(0);
}

void zvpGravityGun::reset(zvpWorld*)
{
    while (!m_grabbedBodies.isEmpty())
        drop(0);
}

bool zvpGravityGun::isGrabbed(const zvpEntity* entity) const
{
    for (const zvpRigidBody* body : m_grabbedBodies)
        if (body == entity)
            return true;
    return false;
}

// Counterpart of the grab: divides the inverse mass by the same factor and gives the reference
// back. The index must be valid. Velocity is left alone, so a dropped body keeps the motion it
// had.
void zvpGravityGun::drop(int index)
{
    zvpRigidBody* body = m_grabbedBodies[index];
    m_grabbedBodies.removeAtAndCopy(index);
    body->setMassInv(massInvOf(body) * (1.0f / GRAB_MASS_SCALE));
    // Last, since this may be the final reference and the body is still used above.
    body->removeReference();
}

zvpRigidBody* zvpGravityGun::findBodyToPick(zvpWorld* world, const zvpRigidBody* characterBody,
                                            const zvTransformf& viewTransform) const
{
    world->checkMarkedOrMultithreaded();
    zvTransformf toView;
    toView.setInverse(viewTransform);
    // The starting value is also the acceptance limit: a body scoring above 0.35 is not considered
    // even if it is the only one.
    zvReal best = FIRST_BEST_SCORE;
    zvpRigidBody* result = ZV_NULL;
    for (const zvArray<zvpSimulationIsland*>* islands :
         {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
    {
        for (const zvpSimulationIsland* island : *islands)
            for (zvpEntity* entity : island->m_entities)
            {
                zvpRigidBody* body = static_cast<zvpRigidBody*>(entity);
                zvVector4f l;
                // In view space x is the distance ahead, while y and z are the offsets from the
                // view axis.
                l.setTransformedPos(toView, body->getCenterOfMassInWorld());
                const zvReal x = l.getComponent<0>();
                if (x > m_maxDistOfObjectPicked || x < MIN_PICK_DISTANCE || body == characterBody)
                    continue;
                // Offset relative to depth, roughly the angle from the axis; the 1 added keeps
                // close bodies from scoring huge values. At x = 4, y = 0.5, z = 1 the score is 1.5
                // / 5 = 0.3, which passes, but the penalty for a heavy body makes it 0.4, which
                // does not.
                zvReal score = (std::fabs(l.getComponent<2>()) + std::fabs(l.getComponent<1>())) / (x + 1.0f);
                if (body->getMass() > m_maxMassOfObjectPicked)
                    score += HEAVY_PENALTY;
                // The cheap tests come before the ray cast. Skipping carried bodies also keeps a
                // body from being grabbed twice, which would scale its mass twice.
                if (score > best || isGrabbed(body))
                    continue;

                zvpWorldRayCastInput ray;
                ray.m_from = viewTransform.getTranslation();
                ray.m_to = body->getCenterOfMassInWorld();
                ray.m_filterInfo = 0;
                zvpClosestRayHitCollector collector;
                world->castRay(ray, collector);
                // Another body hit first hides this one. A ray that hits nothing does not rule the
                // candidate out.
                if (collector.hasHit() && collector.getHit().m_rootCollidable != body->getCollidable())
                    continue;
                best = score;
                result = body;
            }
        world->checkReadOnly();
    }
    return result;
}

void zvpGravityGun::throwOrPush(zvpWorld* world, const zvpRigidBody* characterBody, const zvTransformf& viewTransform)
{
    const zvVector4f& forward = viewTransform.getColumn<0>();
    if (!m_grabbedBodies.isEmpty())
    {
        zvpRigidBody* body = m_grabbedBodies[0];
        // drop releases the gun's reference, so this one keeps the body alive until the throw is
        // complete.
        body->addReference();
        // Its own mass back before it flies.
        drop(0);
        zvVector4f v;
        // The throw replaces the body's velocity instead of adding to it. With forward (1, 0, 0),
        // throw speed 50 and a character moving at (3, 0, 0), the body leaves at (53, 0.5, 0).
        v.setMul(forward, zvSimdReal(m_throwVelocity));
        v.add(zvVector4f(0, 0.5f, 0, 0));
        if (characterBody != ZV_NULL)
            v.add(characterBody->getLinearVelocity());
        body->setLinearVelocity(v);
        body->checkWriteAccess();
        body->getCollidableRw()->getBroadPhaseHandle()->m_objectQualityType = zvInt8(THROW_QUALITY_TYPE);
        body->removeReference();
        return;
    }
    if (zvpRigidBody* body = findBodyToPick(world, characterBody, viewTransform))
    {
        zvVector4f impulse;
        impulse.setMul(forward, zvSimdReal(m_impulseAppliedWhenObjectNotPicked));
        body->applyLinearImpulse(impulse);
    }
}

void zvpGravityGun::grabOrPull(zvpWorld* world, const zvpRigidBody* characterBody, const zvTransformf& viewTransform)
{
    zvpRigidBody* body = findBodyToPick(world, characterBody, viewTransform);
    if (body == ZV_NULL)
        return;
    // Tests mass through its inverse, so a body with inverse mass 0 counts as too heavy. With the
    // limit at 200, mass 400 gives 0.5 and is pulled, while mass 100 gives 2 and is grabbed if
    // there is room.
    if (massInvOf(body) * m_maxMassOfObjectPicked < 1.0f || m_grabbedBodies.getSize() >= m_maxNumObjectsPicked)
    {
        zvVector4f impulse;
        impulse.setMul(viewTransform.getColumn<0>(), zvSimdReal(-m_impulseAppliedWhenObjectNotPicked));
        body->applyLinearImpulse(impulse);
        return;
    }
    body->addReference();
    m_grabbedBodies.pushBack(body);
    body->setMassInv(massInvOf(body) * GRAB_MASS_SCALE);
}

void zvpGravityGun::updateGrabbedBodies(zvReal timeStep, const zvpRigidBody* characterBody,
                                        const zvTransformf& viewTransform)
{
    // The pull gain divides by the step.
    if (m_grabbedBodies.isEmpty() || !(timeStep > 0.0f))
        return;
    // Closes 0.4 of the remaining gap per step whatever the step length: at 1/60 s the gain is 24,
    // and 24 * 1/60 = 0.4.
    const zvReal k = 0.4f / timeStep;
    const zvVector4f characterVelocity =
        characterBody != ZV_NULL ? characterBody->getLinearVelocity() : zvVector4f(0, 0, 0, 0);
    for (int i = 0; i < m_grabbedBodies.getSize(); ++i)
    {
        zvpRigidBody* body = m_grabbedBodies[i];
        zvVector4f local, target;
        // Each index gets its own slot. With the default offsets, bodies 0, 1 and 2 aim at heights
        // 0.6, 1.6 and 2.6, all 2.5 ahead.
        local.setAddMul(m_capturedObjectPosition, m_capturedObjectsOffset, zvSimdReal(zvReal(i)));
        target.setTransformedPos(viewTransform, local);

        const zvVector4f& vBody = body->getLinearVelocity();
        zvVector4f v, toCharacter, toTarget;
        toCharacter.setSub(characterVelocity, vBody);
        toTarget.setSub(target, body->getCenterOfMassInWorld());
        // Takes away 80% of the velocity difference to the character, so carried bodies move along
        // with it and swing less.
        v.setAddMul(vBody, toCharacter, zvSimdReal(0.8f));
        v.addMul(toTarget, zvSimdReal(k));
        const zvReal speed = v.length<3>().getReal();
        const zvReal maxSpeed = body->getMaxLinearVelocity();
        // Keeps the result just under the body's own limit; the second test avoids dividing by
        // zero when that limit is 0.
        if (speed >= maxSpeed && speed > 0.0f)
            v.setMul(v, zvSimdReal((maxSpeed - 0.01f) / speed));
        body->setLinearVelocity(v);

        zvVector4f w;
        w.setMul(body->getAngularVelocity(), zvSimdReal(0.8f));
        // Damping is written back only while the reduced spin is above 1, that is, for a spin
        // above 1.25; slower rotation is left as it is.
        if (w.lengthSquared<3>().getReal() > 1.0f)
            body->setAngularVelocity(w);
    }
}

void zvpGravityGun::stepGun(zvReal timeStep, zvpWorld* world, const zvpRigidBody* characterBody,
                            const zvTransformf& viewTransform, bool fire, bool fireRmb)
{
    const zvVector4f charPos = characterBody != ZV_NULL ? characterBody->getPosition() : zvVector4f(0, 0, 0, 0);
    if (fire)
    {
        throwOrPush(world, characterBody, viewTransform);
        fireGunFired(&charPos, ZV_NULL);
    }
    else if (fireRmb)
    {
        // With a maximum of 0 the list is both full and empty; the second test then leads to
        // grabOrPull, which pulls, instead of dropping a body that does not exist.
        if (m_grabbedBodies.getSize() >= m_maxNumObjectsPicked && !m_grabbedBodies.isEmpty())
        {
            drop(0);
            fireGunFired(&charPos, ZV_NULL);
        }
        else
        {
            grabOrPull(world, characterBody, viewTransform);
            fireGunFired(&viewTransform.getTranslation(), &charPos);
        }
    }
    // Runs after the buttons, so a body grabbed in this step is already steered and a thrown one
    // no longer is.
    updateGrabbedBodies(timeStep, characterBody, viewTransform);
}
