/*
 * Each setter turns its arguments into a small set-up function and lets withModifier run it on the
 * one atom of that kind on the pair's contact constraint. Repeated calls therefore rewrite the
 * same atom instead of stacking new ones. Values given per body are sorted into the atom's A and B
 * slots by the constraint's own entity order, which may differ from the caller's. That order is
 * read from the constraint, so the setters return early when there is none. Moving surfaces are
 * the one kind that can be taken off again here.
 */
#include <Rigidsim/Dynamics/Collide/zvpResponseModifier.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

#include <new>

namespace
{
    /// The modifier of the type on the manager's constraint, created and linked when missing; the set-up runs on
    /// both (with isNew telling which). Nothing without a constraint.
    template <class MODIFIER, class SETUP>
    void withModifier(zvpDynamicsContactMgr* mgr, zvpConstraintOwner* owner, SETUP&& setup)
    {
        zvpConstraintInstance* c = mgr->getConstraintInstance();
        if (c == ZV_NULL)
            return;
        // From here on the owner is dereferenced, so it may be null only for a manager without a
        // constraint.
        owner->checkAccessRw();
        // Built just to read the type tag that the atom's constructor sets, which spares callers
        // from passing the type separately.
        const MODIFIER prototype;
        // The downcast holds because the lookup goes by this class's own type tag.
        if (auto* m = static_cast<MODIFIER*>(zvpWorldConstraintUtil::findModifier(c, prototype.m_type)))
        {
            setup(*m, false);
            return;
        }
        // The atom is constructed in a raw heap block, so a plain delete would not match this
        // allocation.
        void* block = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(MODIFIER)));
        MODIFIER* m = new (block) MODIFIER();
        // Runs before linking, so the constraint never carries an atom whose values are not filled
        // in yet.
        setup(*m, true);
        zvpWorldConstraintUtil::addModifier(c, owner, m);
    }

    ZV_FORCE_INLINE bool isBodyA(zvpDynamicsContactMgr* mgr, const zvpEntity* body)
    {
        // Needs a constraint, so callers test for one first. A body that is not entity A is taken
        // to be B without a check.
        return mgr->getConstraintInstance()->getEntityA() == body;
    }

    ZV_FORCE_INLINE bool isZero4(const zvVector4f& v)
    {
        // An exact test over all four lanes, without tolerance: (0, 0, 0, 0.1) gives about 0.01
        // and does not count as zero.
        return v.lengthSquared<4>().getReal() == 0.0f;
    }
} // namespace

void zvpResponseModifier::setMassChanger(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpEntity* otherBody,
                                         zvpConstraintOwner* owner, const zvVector4f& factorBody,
                                         const zvVector4f& factorOther)
{
    // A factor of zero in all lanes takes away the other body's inverse mass and inertia, and a
    // fixed or keyframed body has none to offer, so no response could move either. This only warns
    // and the factors are still applied. It comes before the constraint test, so the warning also
    // appears for a manager that has no constraint.
    if (body->isFixedOrKeyframed() && isZero4(factorOther))
        ZV_WARN(0x1A6EBBDA, "Attempting to collide an object of infinite mass and inertia with a fixed object.");
    if (otherBody->isFixedOrKeyframed() && isZero4(factorBody))
        ZV_WARN(0x21D19EDD, "Attempting to collide an object of infinite mass and inertia with a fixed object.");
    if (mgr->getConstraintInstance() == ZV_NULL)
        return;
    // Started after the early return, so that begin and end stay paired on every path.
    ZV_TIMER_BEGIN("TtSetMassChang");
    const bool a = isBodyA(mgr, body);
    withModifier<zvpMassChangerModifierConstraintAtom>(mgr, owner,
                                                       [&](zvpMassChangerModifierConstraintAtom& m, bool)
                                                       {
                                                           // If the constraint's entity A is otherBody,
                                                           // factorOther goes into m_factorA and factorBody
                                                           // into m_factorB.
                                                           m.m_factorA = a ? factorBody : factorOther;
                                                           m.m_factorB = a ? factorOther : factorBody;
                                                       });
    ZV_TIMER_END();
}

void zvpResponseModifier::setMassChanger(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpConstraintOwner* owner,
                                         const zvVector4f& factor)
{
    if (mgr->getConstraintInstance() == ZV_NULL)
        return;
    ZV_TIMER_BEGIN("TtSetMassChang");
    const bool a = isBodyA(mgr, body);
    withModifier<zvpMassChangerModifierConstraintAtom>(mgr, owner,
                                                       [&](zvpMassChangerModifierConstraintAtom& m, bool isNew)
                                                       {
                                                           // A factor of 1 leaves a body's inverse mass and
                                                           // inertia as they are.
                                                           const zvVector4f one(1.0f, 1.0f, 1.0f, 1.0f);
                                                           (a ? m.m_factorA : m.m_factorB) = factor;
                                                           // A fresh atom has no earlier value for the other
                                                           // body, so that slot is filled here. On an existing
                                                           // atom the other slot keeps what an earlier call
                                                           // stored.
                                                           if (isNew)
                                                           {
                                                               (a ? m.m_factorB : m.m_factorA) = one;
                                                               // The check below is not needed here, because the
                                                               // other body's w lane has just become 1.
                                                               return;
                                                           }
                                                           // Both w lanes 0 (or unordered) would leave the pair without
                                                           // mass: make them 1.
                                                           if (!(m.m_factorA.getComponent<3>() != 0.0f) &&
                                                               !(m.m_factorB.getComponent<3>() != 0.0f))
                                                           {
                                                               // Say an earlier call left A's w at 0 and this one
                                                               // sets B to (1, 1, 1, 0): both w lanes become 1,
                                                               // which also undoes the earlier call's w. The x, y
                                                               // and z lanes stay as set.
                                                               m.m_factorA.setComponent<3>(1.0f);
                                                               m.m_factorB.setComponent<3>(1.0f);
                                                           }
                                                       });
    ZV_TIMER_END();
}

void zvpResponseModifier::setCenterOfMassChanger(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpEntity*,
                                                 zvpConstraintOwner* owner, const zvVector4f& displacementBody,
                                                 const zvVector4f& displacementOther)
{
    if (mgr->getConstraintInstance() == ZV_NULL)
        return;
    ZV_TIMER_BEGIN("TtSetMassChang");
    const bool a = isBodyA(mgr, body);
    withModifier<zvpCenterOfMassChangerModifierConstraintAtom>(
        mgr, owner,
        [&](zvpCenterOfMassChangerModifierConstraintAtom& m, bool)
        {
            // Both displacements are replaced on each call, so a caller who wants to change one
            // must pass the other again.
            m.m_displacementA = a ? displacementBody : displacementOther;
            m.m_displacementB = a ? displacementOther : displacementBody;
        });
    ZV_TIMER_END();
}

void zvpResponseModifier::setSoftContact(zvpDynamicsContactMgr* mgr, zvpEntity*, zvpEntity*, zvpConstraintOwner* owner,
                                         zvReal tau, zvReal maxAcceleration)
{
    if (mgr->getConstraintInstance() == ZV_NULL)
        return;
    ZV_TIMER_BEGIN("TtSetSoftContact");
    withModifier<zvpSoftContactModifierConstraintAtom>(mgr, owner,
                                                       [&](zvpSoftContactModifierConstraintAtom& m, bool)
                                                       {
                                                           // These two values apply to the pair as a whole, so
                                                           // the order of the bodies does not matter and
                                                           // neither entity is looked at.
                                                           m.m_tau = tau;
                                                           m.m_maxAcceleration = maxAcceleration;
                                                       });
    ZV_TIMER_END();
}

void zvpResponseModifier::setSurfaceVelocity(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpConstraintOwner* owner,
                                             const zvVector4f& velocity)
{
    if (mgr->getConstraintInstance() == ZV_NULL)
        return;
    ZV_TIMER_BEGIN("TtSetSurfVel");
    const bool a = isBodyA(mgr, body);
    withModifier<zvpMovingSurfaceModifierConstraintAtom>(mgr, owner,
                                                         [&](zvpMovingSurfaceModifierConstraintAtom& m, bool)
                                                         {
                                                             // The atom holds one velocity for the pair, with the
                                                             // sign as seen for body B. A velocity of (2, 0, 0,
                                                             // 0) is stored as (-2, 0, 0, 0) when body is A and
                                                             // unchanged when it is B. Setting one body's surface
                                                             // and then the other's replaces the first value; the
                                                             // two are not added.
                                                             if (a)
                                                                 m.m_velocity.setNeg<4>(velocity);
                                                             else
                                                                 m.m_velocity = velocity;
                                                         });
    ZV_TIMER_END();
}

void zvpResponseModifier::clearSurfaceVelocity(zvpDynamicsContactMgr* mgr, zvpConstraintOwner* owner)
{
    zvpConstraintInstance* c = mgr->getConstraintInstance();
    if (c == ZV_NULL)
        return;
    // This path does not go through withModifier, so it makes the access check itself.
    owner->checkAccessRw();
    ZV_TIMER_BEGIN("TtClrSurfVel");
    // Removal goes by type alone, so it does not matter for which body the velocity was set.
    zvpWorldConstraintUtil::removeModifier(c, owner, zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE);
    ZV_TIMER_END();
}

void zvpResponseModifier::setSurfaceViscosity(zvpDynamicsContactMgr* mgr, zvpConstraintOwner* owner)
{
    if (mgr->getConstraintInstance() == ZV_NULL)
        return;
    ZV_TIMER_BEGIN("TtSetSurfVisc");
    // There is no value to set: the presence of the atom is what counts, and a second call finds
    // it and changes nothing.
    withModifier<zvpViscousSurfaceModifierConstraintAtom>(mgr, owner,
                                                          [](zvpViscousSurfaceModifierConstraintAtom&, bool) {});
    ZV_TIMER_END();
}
