/*
 * Behaves as a body of infinite mass: the mass and inertia setters assert and store nothing, and
 * the solver query returns a velocity with zero inverse mass. It also holds one reference on a
 * saved motion, taken in setStoredMotion and given up there or in the destructor.
 */
#include <Rigidsim/Dynamics/Motion/Rigid/zvpKeyframedRigidMotion.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>

zvpKeyframedRigidMotion::zvpKeyframedRigidMotion(const zvVector4f& position, const zvQuaternionf& rotation)
    : zvpMotion(position, rotation, false)
{
    // The base leaves no saved motion, saved quality 0 and zero inverse mass and inertia.
    m_type = MOTION_KEYFRAMED;
}

zvpKeyframedRigidMotion::~zvpKeyframedRigidMotion()
{
    // Drops the reference that setStoredMotion took; the pointer is null when no motion was saved.
    if (m_savedMotion != ZV_NULL)
        m_savedMotion->removeReference();
}

void zvpKeyframedRigidMotion::setMass(zvSimdReal)
{
    ZV_ASSERT(0xad67f4d3, false, "Error: do not call setMass on a fixed or keyframed object(zvpKeyframedRigidMotion)");
}

void zvpKeyframedRigidMotion::setMass(zvReal)
{
    ZV_ASSERT(0xad67f4d3, false, "Error: do not call setMass on a fixed or keyframed object(zvpKeyframedRigidMotion)");
}

void zvpKeyframedRigidMotion::setMassInv(zvSimdReal)
{
    ZV_ASSERT(0xad67f4d4, false,
              "Error: do not call setMassInv on a fixed or keyframed object(zvpKeyframedRigidMotion)");
}

void zvpKeyframedRigidMotion::setMassInv(zvReal)
{
    ZV_ASSERT(0xad67f4d4, false,
              "Error: do not call setMassInv on a fixed or keyframed object(zvpKeyframedRigidMotion)");
}

void zvpKeyframedRigidMotion::setInertiaLocal(const zvMatrix3f&)
{
    ZV_ASSERT(0x28204ab9, false,
              "Error: do not call setInertiaLocal on a fixed of keyframed object (zvpKeyframedRigidMotion)");
}

void zvpKeyframedRigidMotion::setInertiaInvLocal(const zvMatrix3f&)
{
    ZV_ASSERT(0x7b611123, false,
              "Error: do not call setInertiaInvLocal on a fixed or keyframed object (zvpKeyframedRigidMotion)");
}

void zvpKeyframedRigidMotion::getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal,
                                                            zvVector4f& velOut, zvVector4f& invVirtMassOut) const
{
    zvVector4f rxn;
    velOut.setAll(getProjectedVelocity(point, normal, rxn));
    // With a zero inverse mass this body adds nothing to a contact's response, so the other body
    // takes the whole correction.
    invVirtMassOut.setZero();
}

void zvpKeyframedRigidMotion::setStoredMotion(zvpMaxSizeMotion* savedMotion)
{
    // The new reference is taken before the old one is released, so storing the motion already
    // held cannot free it in between. Null empties the slot.
    if (savedMotion != ZV_NULL)
        savedMotion->addReference();
    if (m_savedMotion != ZV_NULL)
        m_savedMotion->removeReference();
    m_savedMotion = savedMotion;
}
