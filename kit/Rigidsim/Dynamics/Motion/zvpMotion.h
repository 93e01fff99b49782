#pragma once

// How a body moves: its motion state, inverse mass and inertia, velocities
// and the counters that let its island deactivate once it stays still. One
// concrete class per motion type supplies the inertia model; every motion
// lives in its entity's storage of the largest class so that the class can
// be replaced in place when the motion type changes.

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpMaxSizeMotion;

class zvpMotion : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMotion)

    enum MotionType
    {
        MOTION_INVALID = 0,
        /// A request only: construction picks sphere or box inertia.
        MOTION_DYNAMIC = 1,
        MOTION_SPHERE_INERTIA = 2,
        MOTION_BOX_INERTIA = 3,
        MOTION_KEYFRAMED = 4,
        MOTION_FIXED = 5,
        MOTION_THIN_BOX_INERTIA = 6,
        MOTION_CHARACTER = 7,
        MOTION_MAX_ID = 8
    };

    /// Integrate counter value of a motion whose deactivation is off.
    static constexpr zvUint8 DEACTIVATION_DISABLED = 0xFF;
    /// Inactive-frame counts stop here (bit 6 set).
    static constexpr int MAX_INACTIVE_FRAMES = 64;

    /// Position zero, identity rotation, deactivation off, type invalid.
    zvpMotion();
    /// Deactivation wanted: the integrate counter starts at the position's x (truncated) AND 0xF.
    zvpMotion(const zvVector4f& position, const zvQuaternionf& rotation, bool wantDeactivation);
    /// For a motion loaded in place: every byte stays as loaded.
    explicit zvpMotion(zvFinishFlag) {}

    virtual void setMass(zvSimdReal m);
    virtual void setMass(zvReal m);
    virtual void setMassInv(zvSimdReal mInv);
    virtual void setMassInv(zvReal mInv);
    virtual void getInertiaLocal(zvMatrix3f& inertiaOut) const = 0;
    virtual void getInertiaWorld(zvMatrix3f& inertiaOut) const = 0;
    virtual void setInertiaLocal(const zvMatrix3f& inertia) = 0;
    virtual void setInertiaInvLocal(const zvMatrix3f& inertiaInv) = 0;
    virtual void getInertiaInvLocal(zvMatrix3f& inertiaInvOut) const = 0;
    virtual void getInertiaInvWorld(zvMatrix3f& inertiaInvOut) const = 0;
    virtual void setCenterOfMassInLocal(const zvVector4f& centerOfMass);
    virtual void setPosition(const zvVector4f& position);
    virtual void setRotation(const zvQuaternionf& rotation);
    virtual void setPositionAndRotation(const zvVector4f& position, const zvQuaternionf& rotation);
    virtual void setTransform(const zvTransformf& transform);
    virtual void setLinearVelocity(const zvVector4f& velocity);
    virtual void setAngularVelocity(const zvVector4f& velocity);
    /// Velocity of the point along the normal, and the inverse mass the point shows along it.
    virtual void getProjectedPointVelocity(const zvVector4f& point, const zvVector4f& normal, zvReal& velOut,
                                           zvReal& invVirtMassOut) const = 0;
    /// The same with every lane of the outputs set.
    virtual void getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal, zvVector4f& velOut,
                                               zvVector4f& invVirtMassOut) const = 0;
    virtual void applyLinearImpulse(const zvVector4f& impulse);
    // The dynamic classes share these forms (the keyframed family overrides them to do nothing):
    // linear velocity += inverse mass x impulse, angular through applyAngularImpulse with r x impulse;
    // forces and torques are impulses of deltaTime times the value.
    virtual void applyPointImpulse(const zvVector4f& impulse, const zvVector4f& point);
    virtual void applyAngularImpulse(const zvVector4f& impulse) = 0;
    virtual void applyForce(zvReal deltaTime, const zvVector4f& force, const zvVector4f& point);
    virtual void applyForce(zvReal deltaTime, const zvVector4f& force);
    virtual void applyTorque(zvReal deltaTime, const zvVector4f& torque);
    /// Copies the motion state, both velocities and the integrate counter into the other motion.
    virtual void getMotionStateAndVelocities(zvpMotion* motionOut) const;

    ZV_FORCE_INLINE MotionType getType() const { return MotionType(m_type); }
    /// 1 / inverse mass, 0 for infinite mass.
    zvReal getMass() const;
    ZV_FORCE_INLINE zvSimdReal getMassInv() const { return m_inertiaAndMassInv.getW(); }
    ZV_FORCE_INLINE const zvVector4f& getLinearVelocity() const { return m_linearVelocity; }
    ZV_FORCE_INLINE const zvVector4f& getAngularVelocity() const { return m_angularVelocity; }
    ZV_FORCE_INLINE const zvVector4f& getPosition() const { return m_motionState.getTransform().getTranslation(); }
    ZV_FORCE_INLINE const zvQuaternionf& getRotation() const { return m_motionState.getSweptTransform().m_rotation1; }
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_motionState.getTransform(); }
    ZV_FORCE_INLINE const zvVector4f& getCenterOfMassInWorld() const
    {
        return m_motionState.getSweptTransform().m_centerOfMass1;
    }
    /// linear velocity + angular velocity x (point - centre of mass in world).
    ZV_FORCE_INLINE void getPointVelocity(const zvVector4f& point, zvVector4f& velocityOut) const
    {
        zvVector4f r;
        r.setSub(point, getCenterOfMassInWorld());
        velocityOut.setCross(m_angularVelocity, r);
        velocityOut.add(m_linearVelocity);
    }
    ZV_FORCE_INLINE zvMotionState* getMotionState() { return &m_motionState; }
    ZV_FORCE_INLINE const zvMotionState* getMotionState() const { return &m_motionState; }

    /// The newest count of the counter (bits 0-6).
    ZV_FORCE_INLINE int getNumInactiveFrames(int index) const { return m_deactivationNumInactiveFrames[index] & 0x7F; }
    /// The count a world with select flag f sees: the previous count when the counter was last
    /// updated under f, else the newest.
    int getNumInactiveFramesMt(int index, int worldSelectFlag) const;
    ZV_FORCE_INLINE bool isDeactivationEnabled() const
    {
        return m_deactivationIntegrateCounter != DEACTIVATION_DISABLED;
    }
    /// Class 1 to 5.
    void setDeactivationClass(int deactivationClass);
    ZV_FORCE_INLINE int getDeactivationClass() const { return m_motionState.m_deactivationClass; }
    /// Stores the flags in the top bits of the counters, each inverted when the world's counter
    /// lags behind the motion's.
    void setDeactivationWorldSelectFlags(int flag0, int flag1, int worldIntegrateCounter);
    void incrementInactiveFrames(int index, int worldSelectFlag);
    void resetInactiveFrames(int index, int worldSelectFlag);
    /// Makes both counters pass their next checks from the current pose.
    void requestDeactivation();

    ZV_FORCE_INLINE zvReal getGravityFactor() const { return m_gravityFactor.getReal(); }
    ZV_FORCE_INLINE void setGravityFactor(zvReal factor) { setRoundedHalf(m_gravityFactor, factor); }

    /// Damping, time factor and gravity factor keep the nearest 16-bit value, not the truncated one: the
    /// value times 1.00390625 (half a unit of the kept mantissa), then its upper 16 bits.
    static ZV_FORCE_INLINE void setRoundedHalf(zvHalf& half, zvReal value) { half.setReal(value * 1.00390625f); }

    /// Fix-up of a motion of class T loaded in place; a just-loaded one gets gravity factor 1.
    template <typename T> static void finishLoaded(void* object, int finishFlag)
    {
        zvFinishInPlace<T>(object, finishFlag);
        if (object != ZV_NULL && finishFlag != 0)
        {
            static_cast<T*>(object)->m_gravityFactor.setReal(1.0f);
            static_cast<T*>(object)->repairLoadedState();
        }
    }
    /// A loaded motion's stored indices are used to index the solver's tables: one out of range is reset,
    /// reported.
    void repairLoadedState();

protected:
    /// v = n . linear velocity + (r x n) . angular velocity, r from the current centre of mass;
    /// rxnOut = r x n.
    zvSimdReal getProjectedVelocity(const zvVector4f& point, const zvVector4f& normal, zvVector4f& rxnOut) const;
    /// The float form of getProjectedPointVelocity from the vector form, with the outputs' alignment check.
    void getProjectedPointVelocityFromSimd(const zvVector4f& point, const zvVector4f& normal, zvReal& velOut,
                                           zvReal& invVirtMassOut) const;

    /// Common part of the counter updates: checks, then the stored flag f, the newest count moved
    /// to the previous slot and newest as the new newest count.
    void updateInactiveFrames(int index, int worldSelectFlag, int newest, int flagsMatchId, int countChangedId);

public:
    zvUint8 m_type;
    /// 0xFF: deactivation off; else a step counter 0-15 pacing the deactivation checks.
    zvUint8 m_deactivationIntegrateCounter;
    /// Bits 0-6 newest count, 7-13 previous count, 14-15 the world select flag of the last update.
    zvUint16 m_deactivationNumInactiveFrames[2];
    zvMotionState m_motionState;
    /// x, y, z inverse inertia about the body axes; w inverse mass (0: infinite).
    zvVector4f m_inertiaAndMassInv;
    zvVector4f m_linearVelocity;
    zvVector4f m_angularVelocity;
    /// Centre of mass when the counter was last reset; w the largest velocity measure since.
    zvVector4f m_deactivationRefPosition[2];
    zvUint32 m_deactivationRefOrientation[2];
    /// The dynamic motion kept while the body is keyframed or fixed (reference held).
    zvpMaxSizeMotion* m_savedMotion;
    zvUint16 m_savedQualityTypeIndex;
    zvHalf m_gravityFactor;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpMotion, m_type) == 12 && offsetof(zvpMotion, m_motionState) == 32 &&
                  offsetof(zvpMotion, m_savedMotion) == 296 && sizeof(zvpMotion) == 320 && alignof(zvpMotion) == 16,
              "zvpMotion layout (64-bit): the saved-motion pointer takes 8 bytes");
#pragma GCC diagnostic pop
