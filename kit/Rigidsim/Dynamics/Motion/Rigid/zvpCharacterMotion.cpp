/*
 * Presents a body to contacts as a mass without rotational response, while the inertia getters
 * still report the inverse of its single stored inverse inertia.
 */
#include <Rigidsim/Dynamics/Motion/Rigid/zvpCharacterMotion.h>

#include <bit>

void zvpCharacterMotion::getInertiaLocal(zvMatrix3f& inertiaOut) const
{
    const zvSimdReal invInertia = getInvInertia();
    // The velocity-validity limit stands for the infinite inertia of a character that may not turn.
    const zvReal inertia =
        invInertia.getReal() != 0.0f ? invInertia.reciprocal().getReal() : std::bit_cast<zvReal>(0x5F7FFFF0u);
    inertiaOut.setDiagonal(inertia, inertia, inertia);
}

void zvpCharacterMotion::getInertiaWorld(zvMatrix3f& inertiaOut) const
{
    zvVector4f d;
    d.setAll(getInvInertia().reciprocal());
    inertiaOut.setDiagonal(d);
}

void zvpCharacterMotion::getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal,
                                                       zvVector4f& velOut, zvVector4f& invVirtMassOut) const
{
    zvVector4f rxn;
    velOut.setAll(getProjectedVelocity(point, normal, rxn));
    // Leaves out the inertia term that the sphere motion adds, so a contact far off centre sees
    // the same inverse mass as a central one.
    invVirtMassOut.setAll(getMassInv());
}
