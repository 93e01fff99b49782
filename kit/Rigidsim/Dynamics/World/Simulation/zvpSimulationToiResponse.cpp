// The response to a confirmed time of impact: one impulse at the impact point
// on the bodies' motions, then the choice of the bodies whose new velocities
// the continuous simulation must follow from the impact time on.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleCollisionResponse.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Listener/zvpContactImpulseLimitBreachedListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpToiEvent.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>

namespace
{
    constexpr zvReal UNLIMITED_IMPULSE = 3.40282e38f;
    /// Separating velocity the response adds so the pair leaves the impact apart.
    constexpr zvReal EXTRA_SEPARATION = 0.1f;

    /// The bodies whose velocities after the impulse must be followed; a and b are not both fixed or keyframed.
    void chooseBodies(zvpEntity* a, zvpEntity* b, zvReal vA, zvReal vB, zvArray<zvpEntity*>& out)
    {
        const bool pinnedA = a->isFixedOrKeyframed();
        const bool pinnedB = b->isFixedOrKeyframed();
        if (vA < 0.0f && vB < 0.0f)
        {
            // Either body alone on its old path would still approach: both follow their new velocities.
            if (!pinnedA)
                out.pushBack(a);
            if (!pinnedB)
                out.pushBack(b);
            return;
        }
        if (vA < 0.0f && vB >= 0.0f)
        {
            out.pushBack(pinnedA ? b : a);
            return;
        }
        if (vA >= 0.0f && vB < 0.0f)
        {
            out.pushBack(pinnedB ? a : b);
            return;
        }
        ZV_ASSERT(0xAD000011, vA >= 0.0f && vB >= 0.0f,
                  "result.m_velocityKeyframedA >= 0.0f && result.m_velocityKeyframedB >= 0.0f");
        // Either body alone separates the pair: the one that separates slower when kept moves.
        if (pinnedA || (!pinnedB && vB < vA))
        {
            ZV_ASSERT(0xAD000016, !pinnedB, "!body[1]->isFixedOrKeyframed()");
            out.pushBack(b);
        }
        else
            out.pushBack(a);
    }
} // namespace

void zvpSimulation::toiCollisionResponse(zvpWorld* world, zvpToiEvent& event, zvReal rotateNormal,
                                         zvArray<zvpEntity*>& toBeActivated)
{
    const zvpContactPointProperties& material = event.m_contactPointProperties;
    zvpSimpleConstraintUtilCollideParams params;
    params.m_friction = material.m_friction.getReal();
    params.m_restitution = zvReal(material.m_restitution) * (1.0f / 128.0f);
    params.m_maxImpulse = material.m_maxImpulse.m_value != 0 ? material.m_maxImpulse.getReal() : UNLIMITED_IMPULSE;
    params.m_separatingVelocityLimit = event.m_separatingVelocity;
    params.m_extraSeparatingVelocity = EXTRA_SEPARATION;
    params.m_slipToNormalImpulseFactor = rotateNormal;

    zvpEntity* a = event.m_entities[0];
    zvpEntity* b = event.m_entities[1];
    zvpSimpleCollisionResponse::SolveSingleOutput result;
    zvpSimpleCollisionResponse::solveSingleContact(event.m_contactPoint, event.m_time, params, a->getMotion(),
                                                   b->getMotion(), event.m_contactMgr, result);

    if (params.m_maxImpulseReached)
    {
        ZV_ASSERT(0xF02DFE45, event.m_contactMgr->getType() == zvpContactMgr::TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR,
                  "You can only use limiting of contact impulses when using the default zvpSimpleConstraintContactMgr");
        zvpContactImpulseLimitBreachedListenerInfo breached;
        breached.m_constraintInstance = event.m_contactMgr->getConstraintInstance();
        breached.m_properties = &event.m_contactPointProperties;
        breached.m_contactPoint = &event.m_contactPoint;
        zvpWorldCallbackUtil::fireContactImpulseLimitBreached(world, &breached, 1);
        return;
    }

    if (a->isFixedOrKeyframed() && b->isFixedOrKeyframed())
    {
        ZV_ASSERT(0xAD000040, false,
                  "Zentov's continuous collision resolution does not allow for TOI events between keyframed body "
                  "pairs or fixed/keyframed pairs. Change the body quality types to prevent this.");
        return;
    }
    const int first = toBeActivated.getSize();
    chooseBodies(a, b, result.m_velocityKeyframedA, result.m_velocityKeyframedB, toBeActivated);
    for (int i = first; i < toBeActivated.getSize(); i++)
        ZV_ASSERT(0xAD000012, !toBeActivated[i]->isFixedOrKeyframed(),
                  "!static_cast<zvpRigidBody*>(toBeActivated[i])->isFixedOrKeyframed()");
}
