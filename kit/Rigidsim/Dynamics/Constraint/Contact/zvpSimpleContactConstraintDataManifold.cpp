// The manifold callback the solver set-up runs for a contact constraint with
// new points: listeners hear about the points, then each new point gets an
// immediate bounce or the solver's first impulse estimate.

#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Dynamics/Collide/zvpContactEventFiring.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleCollisionResponse.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintAtomUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Listener/zvpContactImpulseLimitBreachedListener.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cmath>

namespace
{
    typedef zvpContactPointProperties Props;

    // A body's motion velocities just before a listener call, kept so that checkVelocities can
    // tell whether the call changed them.
    struct SavedVelocities
    {
        zvVector4f m_linear;
        zvVector4f m_angular;
    };

    ZV_FORCE_INLINE SavedVelocities save(const zvpEntity* e)
    {
        return {e->getMotion()->getLinearVelocity(), e->getMotion()->getAngularVelocity()};
    }

    ZV_FORCE_INLINE bool differs(const zvVector4f& a, const zvVector4f& b)
    {
        // Compares x, y and z only. A component may drift by up to 0.001 without counting as a
        // change, so rounding between motion and accumulator raises no warning.
        for (int i = 0; i < 3; ++i)
            if (std::fabs(a.getComponent(i) - b.getComponent(i)) > 0.001f)
                return true;
        return false;
    }

    /// A listener that changed a body's velocity must have changed its accumulator too.
    void checkVelocities(const zvpEntity* e, const SavedVelocities& saved, const zvpVelocityAccumulator* acc)
    {
        const zvpMotion* m = e->getMotion();
        // Two conditions are needed: the velocity moved during the callback, and the accumulator
        // does not agree with it. A listener that updated both passes without a warning.
        if (differs(m->getLinearVelocity(), saved.m_linear) && differs(m->getLinearVelocity(), acc->m_linearVel))
            ZV_WARN(0x45F29ACE, "You modified the linear velocity of a body during a callback without calling "
                                "accessVelocities/updateVelocities.");
        if (differs(m->getAngularVelocity(), saved.m_angular))
        {
            zvVector4f accAngular = acc->m_angularVel;
            // For the box inertia motions the accumulator holds the angular velocity in the body's
            // own axes, so it is rotated into world space before the comparison. Without this, a
            // correctly updated rotating box would be reported.
            if (m->getType() == zvpMotion::MOTION_BOX_INERTIA || m->getType() == zvpMotion::MOTION_THIN_BOX_INERTIA)
                accAngular.setRotatedDir(m->getTransform().getRotation(), acc->m_angularVel);
            if (differs(m->getAngularVelocity(), accAngular))
                ZV_WARN(0x45F29ACE, "You modified the angular velocity of a body during a callback without calling "
                                    "accessVelocities/updateVelocities.");
        }
    }

    ZV_FORCE_INLINE zvVector4f pointVelocity(const zvpEntity* e, const zvVector4f& p, const zvpVelocityAccumulator* acc)
    {
        zvVector4f r;
        // Linear velocity plus angular velocity crossed with the arm from the centre of mass.
        // Spinning at 2 about z, a point 1 along x gains a velocity of 2 along y. The velocities
        // come from the motion and only the centre of mass from the accumulator.
        r.setSub(p, acc->m_centerOfMassInWorld);
        zvVector4f v;
        v.setCross(e->getMotion()->getAngularVelocity(), r);
        v.add(e->getMotion()->getLinearVelocity());
        return v;
    }

    ZV_FORCE_INLINE bool immovable(const zvpVelocityAccumulator* acc)
    {
        // All four components have to be zero, so a body that can still turn or move in some way
        // does not count as immovable.
        const zvVector4f& m = acc->m_invMasses;
        return m.getComponent<0>() == 0.0f && m.getComponent<1>() == 0.0f && m.getComponent<2>() == 0.0f &&
               m.getComponent<3>() == 0.0f;
    }

    ZV_FORCE_INLINE void clearPath2AfterLimitedPoint(zvpSimpleContactConstraintAtom* atom, int i, Props* p)
    {
        // Repeats the rule applied at allocation, because a listener may have given the previous
        // point an impulse limit since then. It therefore has to run after the listeners of point
        // i - 1.
        if (i > 0 && atom->getContactPointProperties(i - 1)->m_maxImpulse.m_value != 0)
            p->m_flags &= zvUint8(~Props::CONTACT_USES_SOLVER_PATH2);
    }

    ZV_FORCE_INLINE zvReal restingVelocity(const zvpWorld* world)
    {
        // Without a world or a collision configuration, the threshold of a default constructed
        // configuration is used.
        const zvpCollisionAgentConfig* config =
            world != ZV_NULL && world->m_collisionInput != ZV_NULL ? world->m_collisionInput->m_config : ZV_NULL;
        return config != ZV_NULL ? config->m_contactRestingVelocity
                                 : zvpCollisionAgentConfig().m_contactRestingVelocity;
    }

    /// The velocity of A against B at the point along its normal (negative: approaching).
    ZV_FORCE_INLINE zvReal separatingVelocity(const zvpEntity* a, const zvpEntity* b, const zvContactPoint& cp,
                                              const zvpVelocityAccumulator* accA, const zvpVelocityAccumulator* accB)
    {
        zvVector4f rel;
        rel.setSub(pointVelocity(a, cp.getPosition(), accA), pointVelocity(b, cp.getPosition(), accB));
        return rel.dot<3>(cp.getSeparatingNormal()).getReal();
    }

    ZV_FORCE_INLINE zvReal restitutionOf(const Props& p)
    {
        // Restitution is stored in steps of 1/128, so a stored 64 means 0.5.
        return zvReal(p.m_restitution) * (1.0f / 128.0f);
    }

    /// Whether a new point approaching at v (its restitution r) bounces at once.
    ZV_FORCE_INLINE bool bounces(zvReal v, zvReal r, zvReal restingVelocity)
    {
        // Both tests are strict. A stored restitution of 38 gives 0.297 and does not bounce, while
        // 39 gives 0.305 and does, provided the approach is faster than the resting velocity.
        return v < -restingVelocity && r > 0.3f;
    }
} // namespace

// A prediction of what fireManifoldEvent would do, so its conditions must change together with
// those there. Both use the same helpers for the velocity, the restitution and the bounce test.
bool zvpSimpleContactConstraintData::manifoldEventStaysLocal(zvpSimpleContactConstraintData* data,
                                                             const zvpConstraintQueryIn& in,
                                                             zvpSimpleContactConstraintAtom* atom)
{
    const zvpConstraintInstance* constraint = in.m_constraintInstance;
    const zvpEntity* a = constraint->m_entities[0];
    const zvpEntity* b = constraint->m_entities[1];
    const zvpWorld* world = a->getWorld();
    if ((world != ZV_NULL && !world->m_contactListeners.isEmpty()) || zvpContactEventFiring::hasListeners(a) ||
        zvpContactEventFiring::hasListeners(b))
        return false;
    const zvpVelocityAccumulator* accA = in.m_bodyA;
    const zvpVelocityAccumulator* accB = in.m_bodyB;
    // In these cases fireManifoldEvent only zeroes the solver values of new points and never
    // reaches its bounce test.
    if ((immovable(accA) && immovable(accB)) ||
        zvpSimpleConstraintContactMgr::fromContactData(data)->isConstraintDisabled())
        return true;
    // The bounce test of fireManifoldEvent, on the same values: without listeners nothing changes them first.
    const zvReal resting = restingVelocity(world);
    for (int i = 0; i < atom->m_numContactPoints; ++i)
    {
        const Props* p = atom->getContactPointProperties(i);
        if ((p->m_flags & Props::CONTACT_IS_NEW) == 0 || (p->m_flags & Props::CONTACT_IS_DISABLED) != 0)
            continue;
        if (bounces(separatingVelocity(a, b, atom->getContactPoints()[i], accA, accB), restitutionOf(*p), resting))
            return false;
    }
    return true;
}

void zvpSimpleContactConstraintData::fireManifoldEvent(zvpSimpleContactConstraintData* data,
                                                       const zvpConstraintQueryIn& in,
                                                       zvpSimpleContactConstraintAtom* atom, int type)
{
    // On the early return nothing is touched: new points stay flagged as new and the request bits
    // stay set.
    if (type != zvpContactPointEvent::TYPE_MANIFOLD_FOR_TOI && type != zvpContactPointEvent::TYPE_MANIFOLD)
    {
        ZV_ASSERT(0x10DE67AB, false, "This method is only intended for manifold events");
        return;
    }
    zvpSimpleConstraintContactMgr* mgr = zvpSimpleConstraintContactMgr::fromContactData(data);
    zvpConstraintInstance* constraint = in.m_constraintInstance;
    zvpEntity* a = constraint->m_entities[0];
    zvpEntity* b = constraint->m_entities[1];
    zvConstraintInternal* internal = constraint->m_internal;
    // A requested contact point callback makes the old points fire as well; otherwise, or without
    // internal data, only new points are visited.
    const bool full = internal != ZV_NULL &&
                      (internal->m_callbackRequest & zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK);
    // The query holds the accumulators as const, but listeners receive them through the event and
    // the impact response below takes them too.
    auto* accA = const_cast<zvpVelocityAccumulator*>(in.m_bodyA);
    auto* accB = const_cast<zvpVelocityAccumulator*>(in.m_bodyB);
    zvpWorld* world = a->getWorld();

    // New points hit hard enough to bounce are answered together, after the loop, by one impact at their
    // centre: answered one by one, the first corner of a face landing flat took the whole bounce and set
    // the body spinning.
    zvContactPoint impact;
    zvVector4f impactSum;
    impactSum.setZero();
    int numImpacts = 0;
    int fastest = 0;
    zvReal impactVelocity = 0.0f;

    const int n = atom->m_numContactPoints;
    for (int i = 0; i < n; ++i)
    {
        Props* p = atom->getContactPointProperties(i);
        zvContactPoint* cp = atom->getContactPoints() + i;
        const bool isNew = (p->m_flags & Props::CONTACT_IS_NEW) != 0;
        if (!isNew && !full)
            continue;
        zvpSimpleContactConstraintAtomUtil::checkPropertiesInAtom(atom, p);

        // Computed afresh for each point, so a velocity change made by the listeners of an earlier
        // point is already included.
        zvReal v = isNew ? separatingVelocity(a, b, *cp, accA, accB) : 0.0f;
        const SavedVelocities savedA = save(a);
        const SavedVelocities savedB = save(b);
        zvpContactPointEvent event;
        event.m_bodies[0] = static_cast<zvpRigidBody*>(a);
        event.m_bodies[1] = static_cast<zvpRigidBody*>(b);
        event.m_contactMgr = mgr;
        event.m_type = zvpContactPointEvent::Type(type);
        event.m_contactPoint = cp;
        event.m_contactPointProperties = p;
        event.m_fullManifold = full;
        // First and last go by the index in the atom, not by which points fire. If only the last
        // of three points is new, its single event is marked last but not first.
        event.m_firstOfManifold = i == 0;
        event.m_lastOfManifold = i == n - 1;
        // Listeners get the address of v, so a value they write here is what the bounce test and
        // the impulse estimate below work with. Old points have no such value and pass null.
        event.m_separatingVelocity = isNew ? &v : ZV_NULL;
        event.m_shapeKeyStorage = p->getExtendedUserDatas();
        event.m_accumulators[0] = accA;
        event.m_accumulators[1] = accB;
        zvpContactEventFiring::fireContactPoint(world, a, b, event);
        checkVelocities(a, savedA, accA);
        checkVelocities(b, savedB, accB);
        clearPath2AfterLimitedPoint(atom, i, p);
        if (!isNew)
            continue;

        // Cleared only after the listeners have run, so they still see the point as new, and the
        // next manifold event does not answer it a second time.
        p->m_flags &= zvUint8(~Props::CONTACT_IS_NEW);
        // Tested after the callbacks, so a listener can still switch off this point or the whole
        // constraint.
        if ((immovable(accA) && immovable(accB)) || (p->m_flags & Props::CONTACT_IS_DISABLED) ||
            mgr->isConstraintDisabled())
        {
            p->m_impulseApplied = 0.0f;
            p->m_internalSolverData = 0.0f;
            p->m_solverDistance = 0.0f;
            continue;
        }

        const zvReal r = restitutionOf(*p);
        if (bounces(v, r, restingVelocity(world)))
        {
            // The impact takes its normal and distance from the point with the smallest distance,
            // while friction, restitution and impulse limit come from the fastest one. With
            // distances 0.01 and 0.02 and velocities -3 and -5, the first point gives the geometry
            // and the second the material values.
            if (numImpacts == 0 || cp->getDistance() < impact.getDistance())
                impact = *cp;
            if (numImpacts == 0 || v < impactVelocity)
                fastest = i, impactVelocity = v;
            impactSum.add(cp->getPosition());
            ++numImpacts;
            // The shared impact answers this point's approach, so the solver starts it without an
            // impulse estimate.
            p->m_impulseApplied = 0.0f;
            p->m_solverDistance = 0.0f;
            continue;
        }
        const zvReal invMasses = a->getMotion()->getMassInv().getReal() + b->getMotion()->getMassInv().getReal();
        // A fifth of the impulse that would stop and reflect the approach, ignoring rotation. For
        // v = -2, r = 0.25 and inverse masses of 1 each, it is 0.2 * 2 * 1.25 / 2 = 0.25. The tiny
        // term keeps the division defined when both inverse masses are zero although a body can
        // still turn.
        p->m_impulseApplied = -0.2f * v * (1.0f + r) / (invMasses + 1e-10f);
        p->m_internalSolverData = -1.3f * r * v * in.m_substepDeltaTime;
        // The distance is lowered by the travel the restitution asks for in one substep. With v =
        // -2, r = 0.25 and a substep of 0.02, that travel is 0.013, so a distance of 0.01 becomes
        // -0.003.
        p->m_solverDistance = r > 0.0f ? cp->getDistance() - p->m_internalSolverData : 0.0f;
    }
    if (numImpacts > 0)
    {
        impactSum.mul(zvSimdReal(1.0f / zvReal(numImpacts)));
        // Replaces the copied position with the mean of all bouncing points; the copied normal and
        // distance stay.
        impact.setPosition(impactSum);
        Props* impactProps = atom->getContactPointProperties(fastest);
        zvpSimpleConstraintUtilCollideParams params;
        params.m_friction = impactProps->m_friction.getReal();
        params.m_restitution = restitutionOf(*impactProps);
        // A stored limit of zero means no limit, so the largest float value is passed instead of a
        // limit that would forbid any impulse.
        params.m_maxImpulse =
            impactProps->m_maxImpulse.m_value != 0 ? impactProps->m_maxImpulse.getReal() : 3.40282e38f;
        params.m_separatingVelocityLimit = impactVelocity;
        zvpSimpleCollisionResponse::SolveSingleOutput2 out;
        zvpSimpleCollisionResponse::solveSingleContact2(data, impact, params, a, b, accA, accB, out);
        // The flag is read back from params after the solve. The breach is reported once, for the
        // fastest point, because its limit was the one applied to the shared impact.
        if (params.m_maxImpulseReached && world != ZV_NULL)
        {
            const zvpContactImpulseLimitBreachedListenerInfo breached = {constraint, impactProps,
                                                                         atom->getContactPoints() + fastest};
            zvpWorldCallbackUtil::fireContactImpulseLimitBreached(world, &breached, 1);
        }
    }
    // Both requests are used up only once every point has been handled; the other request bits
    // stay as they were.
    if (internal != ZV_NULL)
        internal->m_callbackRequest &= zvUint8(~(zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT |
                                                 zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK));
}
