/*
 * Implements rigid motion for a body whose inertia is kept as three inverse values in x, y and z
 * of one vector, with the inverse mass in w. World-space queries and impulses go through the
 * current rotation, so the stored values never need updating when the body turns. Setters for
 * inertia replace x, y and z only and carry w over.
 */
#include <Rigidsim/Dynamics/Motion/Rigid/zvpBoxMotion.h>

#include <Common/Base/System/Error/zvError.h>

zvpBoxMotion::zvpBoxMotion(const zvVector4f& position, const zvQuaternionf& rotation)
    : zvpMotion(position, rotation, false)
{
    m_type = MOTION_BOX_INERTIA;
    m_inertiaAndMassInv.setAll(1.0f);
}

void zvpBoxMotion::setMass(zvSimdReal m)
{
    ZV_ASSERT(0x16462fdb, m.getReal() > 0.0f, "If you want to set the mass to zero, use a fixed rigid body");
    zvpMotion::setMass(m);
}

void zvpBoxMotion::setMass(zvReal m)
{
    ZV_ASSERT(0x16462fdb, m > 0.0f, "If you want to set the mass to zero, use a fixed rigid body");
    zvpMotion::setMass(m);
}

void zvpBoxMotion::getInertiaLocal(zvMatrix3f& inertiaOut) const
{
    zvVector4f clamped;
    // An inverse inertia of zero, meaning no rotation about that axis, is raised to epsilon first,
    // so the result is a huge finite number instead of a division by zero.
    clamped.setMax(m_inertiaAndMassInv, zvVector4f(ZV_REAL_EPSILON, ZV_REAL_EPSILON, ZV_REAL_EPSILON, 0.0f));
    zvVector4f inertia;
    inertia.setReciprocal(clamped);
    inertiaOut.setDiagonal(inertia);
}

// Multiplying by R and then by its transpose turns body-axis values into a full world-space
// matrix, which generally has off-diagonal terms.
void zvpBoxMotion::rotateDiagonal(const zvVector4f& d, zvMatrix3f& out) const
{
    zvMatrix3f diagonal;
    diagonal.setDiagonal(d);
    zvMatrix3f rd;
    rd.setMul(getTransform().getRotation(), diagonal);
    out.setMulByTranspose(rd, getTransform().getRotation());
}

void zvpBoxMotion::getInertiaWorld(zvMatrix3f& inertiaOut) const
{
    zvMatrix3f local;
    getInertiaLocal(local);
    zvVector4f d(local(0, 0), local(1, 1), local(2, 2), 0.0f);
    rotateDiagonal(d, inertiaOut);
}

// Reads only the diagonal; off-diagonal terms are dropped. A diagonal of (2, 4, 5) is stored as
// (0.5, 0.25, 0.2).
void zvpBoxMotion::setInertiaLocal(const zvMatrix3f& inertia)
{
    ZV_ASSERT(0x7708edc8, inertia(0, 0) > 0.0f, "inertia(0,0) >0");
    ZV_ASSERT(0x1ff66a9d, inertia(1, 1) > 0.0f, "inertia(1,1) >0");
    ZV_ASSERT(0x51ff9422, inertia(2, 2) > 0.0f, "inertia(2,2) >0");
    zvVector4f invInertia;
    invInertia.setReciprocal(zvVector4f(inertia(0, 0), inertia(1, 1), inertia(2, 2), 0.0f));
    // The reciprocal of the zero w is discarded here, because w comes from the old vector and
    // keeps the inverse mass.
    m_inertiaAndMassInv.setXYZ_W(invInertia, m_inertiaAndMassInv);
}

void zvpBoxMotion::setInertiaInvLocal(const zvMatrix3f& inertiaInv)
{
    m_inertiaAndMassInv.setXYZ_W(zvVector4f(inertiaInv(0, 0), inertiaInv(1, 1), inertiaInv(2, 2), 0.0f),
                                 m_inertiaAndMassInv);
}

void zvpBoxMotion::getInertiaInvLocal(zvMatrix3f& inertiaInvOut) const
{
    inertiaInvOut.setDiagonal(m_inertiaAndMassInv);
}

void zvpBoxMotion::getInertiaInvWorld(zvMatrix3f& inertiaInvOut) const
{
    rotateDiagonal(m_inertiaAndMassInv, inertiaInvOut);
}

// Adds the inverse mass to the squared body-space components weighted by inverse inertia. With
// inverse mass 0.5, a local vector (0, 2, 0) and inverse inertia 0.25 about y, the result is 0.5 +
// 4 * 0.25 = 1.5.
zvSimdReal zvpBoxMotion::getInvVirtualMass(const zvVector4f& rxn) const
{
    zvVector4f local;
    local.setRotatedInverseDir(getTransform().getRotation(), rxn);
    zvVector4f weighted;
    weighted.setMul(local, local);
    return getMassInv() + weighted.dot<3>(m_inertiaAndMassInv);
}

void zvpBoxMotion::getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal, zvVector4f& velOut,
                                                 zvVector4f& invVirtMassOut) const
{
    zvVector4f rxn;
    // This call fills rxn, so it must come before the next line reads it.
    velOut.setAll(getProjectedVelocity(point, normal, rxn));
    invVirtMassOut.setAll(getInvVirtualMass(rxn));
}

void zvpBoxMotion::applyAngularImpulse(const zvVector4f& impulse)
{
    const zvRotationf& rotation = getTransform().getRotation();
    zvVector4f local;
    local.setRotatedInverseDir(rotation, impulse);
    // The componentwise product is valid only in body space, where the inertia is diagonal; hence
    // the rotation in and back out.
    local.mul(m_inertiaAndMassInv);
    zvVector4f world;
    world.setRotatedDir(rotation, local);
    m_angularVelocity.add(world);
}
