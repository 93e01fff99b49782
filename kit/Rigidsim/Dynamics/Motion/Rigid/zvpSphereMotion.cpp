/*
 * Answers inertia and contact queries for a body with one scalar inertia.
 */
#include <Rigidsim/Dynamics/Motion/Rigid/zvpSphereMotion.h>

#include <algorithm>

void zvpSphereMotion::getInertiaLocal(zvMatrix3f& inertiaOut) const
{
    // The floor keeps the reciprocal finite when the inverse inertia is zero.
    const zvSimdReal clamped = zvSimdReal(std::max(getInvInertia().getReal(), ZV_REAL_EPSILON));
    zvVector4f d;
    d.setAll(clamped.reciprocal());
    inertiaOut.setDiagonal(d);
}

void zvpSphereMotion::getInertiaWorld(zvMatrix3f& inertiaOut) const
{
    getInertiaLocal(inertiaOut);
}

void zvpSphereMotion::getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal,
                                                    zvVector4f& velOut, zvVector4f& invVirtMassOut) const
{
    zvVector4f rxn;
    velOut.setAll(getProjectedVelocity(point, normal, rxn));
    // Inverse mass 1, inverse inertia 2 and a squared rxn length of 0.25 give 1 + 2 * 0.25 = 1.5.
    invVirtMassOut.setAll(getMassInv() + getInvInertia() * rxn.lengthSquared<3>());
}
