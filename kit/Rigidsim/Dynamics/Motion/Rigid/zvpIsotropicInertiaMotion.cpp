/*
 * Reduces an inertia tensor to one scalar inverse and answers inertia queries and angular impulses
 * from it.
 */
#include <Rigidsim/Dynamics/Motion/Rigid/zvpIsotropicInertiaMotion.h>

#include <Common/Base/System/Error/zvError.h>

#include <algorithm>

void zvpIsotropicInertiaMotion::setInertiaLocal(const zvMatrix3f& inertia)
{
    // Off-diagonal elements are ignored: a diagonal of (2, 4, 8) stores an inverse of about 0.125.
    const zvReal largest = std::max(std::max(inertia(0, 0), inertia(1, 1)), inertia(2, 2));
    ZV_ASSERT(0x7163b90d, largest > 0.0f,
              "Cannot set inertia of Oriented Particle: Diagonal of inertia tensor must have at least one positive "
              "element!");
    zvVector4f invInertia;
    invInertia.setAll(zvSimdReal(largest).reciprocal());
    // Takes w from the old value, so the inverse mass survives.
    m_inertiaAndMassInv.setXYZ_W(invInertia, m_inertiaAndMassInv);
}

void zvpIsotropicInertiaMotion::setInertiaInvLocal(const zvMatrix3f& inertiaInv)
{
    // The smallest inverse belongs to the largest inertia, so both setters favour the axis that is
    // hardest to turn.
    const zvReal smallest = std::min(std::min(inertiaInv(0, 0), inertiaInv(1, 1)), inertiaInv(2, 2));
    zvVector4f invInertia;
    invInertia.setAll(smallest);
    m_inertiaAndMassInv.setXYZ_W(invInertia, m_inertiaAndMassInv);
}

void zvpIsotropicInertiaMotion::getInertiaInvLocal(zvMatrix3f& inertiaInvOut) const
{
    zvVector4f d;
    d.setAll(getInvInertia());
    inertiaInvOut.setDiagonal(d);
}

void zvpIsotropicInertiaMotion::applyAngularImpulse(const zvVector4f& impulse)
{
    m_angularVelocity.addMul(impulse, getInvInertia());
}
