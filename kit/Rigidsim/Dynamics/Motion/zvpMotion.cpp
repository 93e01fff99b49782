/*
 * Implements the inertia-independent part of a motion: pose changes go through the swept transform
 * helpers, while impulses and forces change the stored velocities at once. Angular response and
 * virtual mass depend on the inertia model, so those steps go through virtual methods of the
 * concrete class. The rest is deactivation bookkeeping, two 16-bit words that each pack a newest
 * count, a previous count and a two-bit flag. An update under a new world flag moves the newest
 * count into the previous slot, so a concurrent reader gets the same answer before and after it.
 * Each word may therefore be updated just once per flag value.
 */
#include <Rigidsim/Dynamics/Motion/zvpMotion.h>

#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>

#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>

#include <atomic>

namespace
{
    // During a multithreaded step the integrate-motion job of a body updates its inactive-frame word while
    // the split job of the body's island reads it. The update keeps the count visible under the world's
    // select flag unchanged, so either word gives the reader the same answer; the accesses only have to be
    // whole, which relaxed atomics give at the cost of a plain move.
    ZV_FORCE_INLINE int loadFrames(const zvUint16& word)
    {
        // atomic_ref needs a non-const object, hence the cast; the word is only read here.
        return std::atomic_ref<zvUint16>(const_cast<zvUint16&>(word)).load(std::memory_order_relaxed);
    }

    ZV_FORCE_INLINE void storeFrames(zvUint16& word, int value)
    {
        std::atomic_ref<zvUint16>(word).store(zvUint16(value), std::memory_order_relaxed);
    }
} // namespace

zvpMotion::zvpMotion() : zvpMotion(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), zvQuaternionf::getIdentity(), false) {}

zvpMotion::zvpMotion(const zvVector4f& position, const zvQuaternionf& rotation, bool wantDeactivation)
{
    m_linearVelocity.setZero();
    m_angularVelocity.setZero();
    m_motionState.initMotionState(position, rotation);
    m_type = MOTION_INVALID;
    // The low four bits of the truncated x give a start of 0 to 15, so an enabled counter can't
    // collide with the 0xFF marker. For example x = 37.8 gives 37 & 15 = 5, and x = -1.5 gives -1
    // & 15 = 15.
    m_deactivationIntegrateCounter =
        wantDeactivation ? zvUint8(int(position.getComponent<0>()) & 0xF) : DEACTIVATION_DISABLED;
    m_deactivationNumInactiveFrames[0] = 0;
    m_deactivationNumInactiveFrames[1] = 0;
    m_deactivationRefOrientation[0] = 0;
    m_deactivationRefOrientation[1] = 0;
    m_deactivationRefPosition[0].setZero();
    m_deactivationRefPosition[1].setZero();
    // Not among the fields the base sets up, but a motion is never left holding garbage there.
    m_inertiaAndMassInv.setZero();
    m_savedMotion = ZV_NULL;
    m_savedQualityTypeIndex = 0;
    // 1.0 is exact in the 16 bits kept, so the rounding of setRoundedHalf isn't needed.
    m_gravityFactor.setReal(1.0f);
}

void zvpMotion::setMass(zvSimdReal m)
{
    // Goes through the virtual setMassInv, so a class that overrides only the inverse form still
    // handles both.
    setMassInv(m.reciprocal());
}

void zvpMotion::setMass(zvReal m)
{
    setMassInv(zvSimdReal(m).reciprocal().getReal());
}

void zvpMotion::setMassInv(zvSimdReal mInv)
{
    // Only w changes. The inverse inertia in x, y and z stays, so a new mass doesn't rescale the
    // inertia.
    m_inertiaAndMassInv.setW(mInv);
}

void zvpMotion::setMassInv(zvReal mInv)
{
    m_inertiaAndMassInv.setComponent<3>(mInv);
}

void zvpMotion::setCenterOfMassInLocal(const zvVector4f& centerOfMass)
{
    zvSweptTransformfUtil::setMotionStateCenterOfMassLocal(centerOfMass, m_motionState);
}

void zvpMotion::setPosition(const zvVector4f& position)
{
    zvSweptTransformfUtil::setMotionStatePosition(position, m_motionState);
}

void zvpMotion::setRotation(const zvQuaternionf& rotation)
{
    zvSweptTransformfUtil::setMotionStateRotation(rotation, m_motionState);
}

void zvpMotion::setPositionAndRotation(const zvVector4f& position, const zvQuaternionf& rotation)
{
    zvSweptTransformfUtil::setMotionStatePositionAndRotation(position, rotation, m_motionState);
}

void zvpMotion::setTransform(const zvTransformf& transform)
{
    zvSweptTransformfUtil::setMotionStateFromTransform(transform, m_motionState);
}

void zvpMotion::setLinearVelocity(const zvVector4f& velocity)
{
    ZV_ASSERT(0xf093fe57, velocity.isOk<3>(), "Invalid Linear Velocity");
    m_linearVelocity = velocity;
}

void zvpMotion::setAngularVelocity(const zvVector4f& velocity)
{
    ZV_ASSERT(0xf093fe56, velocity.isOk<3>(), "Invalid Angular Velocity");
    m_angularVelocity = velocity;
}

void zvpMotion::applyLinearImpulse(const zvVector4f& impulse)
{
    m_linearVelocity.addMul(impulse, getMassInv());
}

// Mass, inertia, gravity factor, inactive-frame words and reference poses of the target keep their
// own values.
void zvpMotion::getMotionStateAndVelocities(zvpMotion* motionOut) const
{
    motionOut->m_motionState = m_motionState;
    motionOut->m_linearVelocity = m_linearVelocity;
    motionOut->m_angularVelocity = m_angularVelocity;
    motionOut->m_deactivationIntegrateCounter = m_deactivationIntegrateCounter;
}

void zvpMotion::applyPointImpulse(const zvVector4f& impulse, const zvVector4f& point)
{
    m_linearVelocity.addMul(impulse, getMassInv());
    zvVector4f r;
    r.setSub(point, getCenterOfMassInWorld());
    zvVector4f angularImpulse;
    // The operand order sets the sense of rotation: r = (0, 1, 0) with impulse (1, 0, 0) gives (0,
    // 0, -1).
    angularImpulse.setCross(r, impulse);
    applyAngularImpulse(angularImpulse);
}

void zvpMotion::applyForce(zvReal deltaTime, const zvVector4f& force, const zvVector4f& point)
{
    zvVector4f impulse;
    impulse.setMul(force, zvSimdReal(deltaTime));
    applyPointImpulse(impulse, point);
}

// Without a point there is no lever arm, so the angular velocity stays as it is, as if the force
// acted at the centre of mass.
void zvpMotion::applyForce(zvReal deltaTime, const zvVector4f& force)
{
    m_linearVelocity.addMul(force, zvSimdReal(deltaTime) * getMassInv());
}

void zvpMotion::applyTorque(zvReal deltaTime, const zvVector4f& torque)
{
    zvVector4f impulse;
    impulse.setMul(torque, zvSimdReal(deltaTime));
    applyAngularImpulse(impulse);
}

zvSimdReal zvpMotion::getProjectedVelocity(const zvVector4f& point, const zvVector4f& normal, zvVector4f& rxnOut) const
{
    zvVector4f r;
    r.setSub(point, getCenterOfMassInWorld());
    rxnOut.setCross(r, normal);
    // n . (w x r) equals (r x n) . w, so the one cross product gives the angular share here and is
    // handed back for the caller's further use. The normal isn't normalized, so its length scales
    // the result.
    return normal.dot<3>(m_linearVelocity) + rxnOut.dot<3>(m_angularVelocity);
}

void zvpMotion::getProjectedPointVelocityFromSimd(const zvVector4f& point, const zvVector4f& normal, zvReal& velOut,
                                                  zvReal& invVirtMassOut) const
{
    ZV_ASSERT(0x64211c2f,
              (reinterpret_cast<zvUlong>(&velOut) & 3) == 0 && (reinterpret_cast<zvUlong>(&invVirtMassOut) & 3) == 0,
              "pointer must be aligned to native size of zvFloat32.");
    zvVector4f vel;
    zvVector4f invVirtMass;
    getProjectedPointVelocitySimd(point, normal, vel, invVirtMass);
    // The vector form fills every lane with the same value, so the first one is enough.
    velOut = vel.getComponent<0>();
    invVirtMassOut = invVirtMass.getComponent<0>();
}

zvReal zvpMotion::getMass() const
{
    return getMassInv().reciprocal().getReal();
}

// Example: the word 16901 holds flag 1, previous count 4 and newest count 5. A world with flag 1
// sees 4, a world with flag 0 sees 5.
int zvpMotion::getNumInactiveFramesMt(int index, int worldSelectFlag) const
{
    ZV_ASSERT(0xad7654da, worldSelectFlag >= 0 && worldSelectFlag <= 3, "World's deactivation flag must be 0 or 1.");
    const int counter = loadFrames(m_deactivationNumInactiveFrames[index]);
    return ((counter >> 14) == worldSelectFlag) ? (counter >> 7) & 0x7F : counter & 0x7F;
}

// Class 0 passes here, although setDeactivationClass accepts only 1 to 5.
void zvpMotion::repairLoadedState()
{
    if (m_motionState.m_deactivationClass < zvpSolverInfo::NUM_DEACTIVATION_CLASSES)
        return;
    ZV_WARN(0x5A7E0C03, "A loaded motion's deactivation class " << int(m_motionState.m_deactivationClass)
                                                                 << " is out of range; it is reset to 0.");
    m_motionState.m_deactivationClass = 0;
}

void zvpMotion::setDeactivationClass(int deactivationClass)
{
    ZV_ASSERT(0xf0230234, deactivationClass >= 1 && deactivationClass <= 5, "Your deactivation class is out of range");
    m_motionState.m_deactivationClass = zvUint8(deactivationClass);
}

void zvpMotion::setDeactivationWorldSelectFlags(int flag0, int flag1, int worldIntegrateCounter)
{
    ZV_ASSERT(0xad7654df, (flag0 & ~3) == 0, "World's deactivation flag must be 0 or 1.");
    ZV_ASSERT(0xad7654de, (flag1 & ~3) == 0, "World's deactivation flag must be 0 or 1.");
    // A motion whose counter runs ahead of the world's was last checked in the world's previous
    // round, whose flags are the inverted ones.
    if ((worldIntegrateCounter & 3) < (m_deactivationIntegrateCounter & 3))
        flag0 = ~flag0;
    if (worldIntegrateCounter < m_deactivationIntegrateCounter)
        flag1 = ~flag1;
    // The low 14 bits keep both counts. Inverting sets the high bits of the int too, so the mask
    // cuts the shifted flag back to two bits: ~0 ends up as flag 3, ~1 as flag 2.
    m_deactivationNumInactiveFrames[0] =
        zvUint16((m_deactivationNumInactiveFrames[0] & 0x3FFF) | ((unsigned(flag0) << 14) & 0xFFFF));
    m_deactivationNumInactiveFrames[1] =
        zvUint16((m_deactivationNumInactiveFrames[1] & 0x3FFF) | ((unsigned(flag1) << 14) & 0xFFFF));
}

void zvpMotion::updateInactiveFrames(int index, int worldSelectFlag, int newest, int flagsMatchId, int countChangedId)
{
    const int old = m_deactivationNumInactiveFrames[index];
    ZV_ASSERT(flagsMatchId, (old >> 14) != worldSelectFlag, "Flags match -- deactivation run for the 2nd time?");
    const int visibleBefore = getNumInactiveFramesMt(index, worldSelectFlag);
    // The mask drops the old flag and the old previous count. Example: flag 0, previous 3, newest
    // 4 is 388; updating with flag 1 and newest 5 stores 16384 + 512 + 5 = 16901. A reader with
    // flag 1 saw the newest count 4 before and sees the previous count 4 now. All three fields go
    // out in one store, so no reader meets a mix.
    storeFrames(m_deactivationNumInactiveFrames[index], (worldSelectFlag << 14) | ((old << 7) & 0x3FFF) | newest);
    ZV_ASSERT(countChangedId, visibleBefore == getNumInactiveFramesMt(index, worldSelectFlag),
              "Num inactive frames changed.");
}

void zvpMotion::incrementInactiveFrames(int index, int worldSelectFlag)
{
    ZV_ASSERT(0xad7654db, worldSelectFlag >= 0 && worldSelectFlag <= 3, "World's deactivation flag must be 0 or 1.");
    // The count saturates at 64, which fits its seven bits; a carry out of them would corrupt the
    // previous count.
    const int n = m_deactivationNumInactiveFrames[index] & 0x7F;
    updateInactiveFrames(index, worldSelectFlag, n < MAX_INACTIVE_FRAMES ? n + 1 : n, 0xad8155dd, 0xad8555dd);
}

void zvpMotion::resetInactiveFrames(int index, int worldSelectFlag)
{
    ZV_ASSERT(0xad7654db, worldSelectFlag >= 0 && worldSelectFlag <= 3, "World's deactivation flag must be 0 or 1.");
    // The zero becomes visible only once the world's flag changes; until then readers still get
    // the count from before the reset.
    updateInactiveFrames(index, worldSelectFlag, 0, 0xad8455dd, 0xad8756dd);
}

void zvpMotion::requestDeactivation()
{
    zvVector4f reference;
    // w holds the largest velocity measure since the last reset; at the largest real value, no
    // later finite measure can exceed it.
    reference.setXYZ_W(getPosition(), zvSimdReal(ZV_REAL_MAX));
    const zvUint32 packedRotation = zvVector4Util::packQuaternionIntoUint32(getRotation().m_vec);
    for (int i = 0; i < 2; ++i)
    {
        m_deactivationRefPosition[i] = reference;
        m_deactivationRefOrientation[i] = packedRotation;
        // Only the newest count is replaced. The previous count and the flag stay, so a reader
        // whose flag matches the stored one still gets the old previous count.
        m_deactivationNumInactiveFrames[i] = zvUint16((m_deactivationNumInactiveFrames[i] & ~0x7F) | 6);
    }
}
