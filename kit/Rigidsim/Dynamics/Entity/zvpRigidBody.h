#pragma once

// The simulated solid body: an entity whose embedded motion is one of the
// rigid motion classes, built from a zvpRigidBodyCinfo. The constructor
// derives what the record leaves open (quality, allowed penetration depth,
// shape-key storage) and reports settings that are invalid or slow. Setters
// that change world structures while the world's critical operations are
// locked queue themselves as world operations instead.

#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>

#include <new>

class zvpShapeModifier;

enum zvpEntityActivation
{
    ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE = 0,
    ZV_ENTITY_ACTIVATION_DO_ACTIVATE = 1
};

enum zvpUpdateCollisionFilterOnEntityMode
{
    ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK = 0,
    ZV_UPDATE_FILTER_ON_ENTITY_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY = 1
};

class zvpRigidBody : public zvpEntity
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRigidBody)

    /// The collidable quality numbers the body chooses from.
    enum Quality
    {
        QUALITY_INVALID = -1,
        QUALITY_FIXED = 0,
        QUALITY_KEYFRAMED = 1,
        QUALITY_DEBRIS = 2
    };

    explicit zvpRigidBody(const zvpRigidBodyCinfo& info);
    /// For a body loaded in place: every byte stays as loaded.
    explicit zvpRigidBody(zvFinishFlag flag);

    /// Places the motion class for type into storage and sets its mass properties.
    /// An invalid type asserts and gives a fixed motion.
    static zvpMotion* createMotion(int motionType, const zvVector4f& position, const zvQuaternionf& rotation,
                                   zvReal mass, const zvMatrix3f& inertiaLocal, const zvVector4f& centerOfMassLocal,
                                   zvReal maxLinearVelocity, zvReal maxAngularVelocity, zvpMaxSizeMotion* storage);

    /// Writes back the body's settings; the record's time factor and response-modifier flags stay.
    void getCinfo(zvpRigidBodyCinfo& info) const;
    /// A body built from getCinfo with a copy of the motion, the saved motion, properties, name and user data.
    virtual zvpRigidBody* clone() const;

    /// Queued (POSTPONED) while the world's critical operations are locked.
    Result setShape(const zvpShape* shape) override;
    Result updateShape(zvpShapeModifier* shapeModifier = ZV_NULL) override;
    /// Checks read-write access.
    zvMotionState* getMotionState() override;
    void setMotionType(zvpMotion::MotionType newType, int activation = ZV_ENTITY_ACTIVATION_DO_ACTIVATE,
                       int filterMode = ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);

    /// True when no performance warning was issued.
    bool checkPerformance() const;

    // Motion state.
    void setPosition(const zvVector4f& position);
    void setRotation(const zvQuaternionf& rotation);
    void setPositionAndRotation(const zvVector4f& position, const zvQuaternionf& rotation);
    void setTransform(const zvTransformf& transform);
    void setLinearVelocity(const zvVector4f& velocity);
    void setAngularVelocity(const zvVector4f& velocity);
    void applyLinearImpulse(const zvVector4f& impulse);
    void applyPointImpulse(const zvVector4f& impulse, const zvVector4f& point);
    void applyAngularImpulse(const zvVector4f& impulse);
    void applyForce(zvReal deltaTime, const zvVector4f& force, const zvVector4f& point);
    void applyTorque(zvReal deltaTime, const zvVector4f& torque);
    void getPointVelocity(const zvVector4f& point, zvVector4f& velocityOut) const;

    // The same, queued while the world's critical operations are locked.
    void setPositionAndRotationAsCriticalOperation(const zvVector4f& position, const zvQuaternionf& rotation);
    void setLinearVelocityAsCriticalOperation(const zvVector4f& velocity);
    void setAngularVelocityAsCriticalOperation(const zvVector4f& velocity);
    void applyLinearImpulseAsCriticalOperation(const zvVector4f& impulse);
    void applyPointImpulseAsCriticalOperation(const zvVector4f& impulse, const zvVector4f& point);
    void applyAngularImpulseAsCriticalOperation(const zvVector4f& impulse);

    // Mass properties and material.
    void setMass(zvReal mass);
    void setMassInv(zvReal massInv);
    void setInertiaLocal(const zvMatrix3f& inertia);
    void setInertiaInvLocal(const zvMatrix3f& inertiaInv);
    /// Also recomputes the object radius about the new centre.
    void setCenterOfMassLocal(const zvVector4f& centerOfMass);
    void setFriction(zvReal friction);
    void setRestitution(zvReal restitution);
    /// Switching between zero and non-zero in a world asserts and keeps the old value.
    void setRollingFrictionMultiplier(zvReal multiplier);
    void setLinearDamping(zvReal damping);
    void setAngularDamping(zvReal damping);
    void setTimeFactor(zvReal factor);
    void enableDeactivation(bool enable);

    // Reading.
    bool isDeactivationEnabled() const;
    /// The saved dynamic motion of a keyframed or fixed body, else null.
    zvpMotion* getStoredDynamicMotion();
    const zvVector4f& getPosition() const;
    const zvQuaternionf& getRotation() const;
    const zvTransformf& getTransform() const;
    const zvVector4f& getLinearVelocity() const;
    const zvVector4f& getAngularVelocity() const;
    const zvVector4f& getCenterOfMassLocal() const;
    const zvVector4f& getCenterOfMassInWorld() const;
    zvReal getMass() const;
    zvReal getFriction() const;
    zvReal getRestitution() const;
    zvReal getRollingFrictionMultiplier() const;
    zvReal getLinearDamping() const;
    zvReal getAngularDamping() const;
    zvReal getTimeFactor() const;
    zvReal getMaxLinearVelocity() const;
    zvReal getMaxAngularVelocity() const;
    ZV_FORCE_INLINE zvReal getAllowedPenetrationDepth() const { return m_collidable.getAllowedPenetrationDepth(); }
    ZV_FORCE_INLINE int getQualityType() const { return m_collidable.getBroadPhaseHandle()->m_objectQualityType; }

    /// Object radius about the centre of mass from the shape's own box; returns the box's extents.
    void updateCachedShapeInfo(const zvpShape* shape, zvVector4f& extentsOut);
    /// 0.1 for a smallest extent of 0.5 or more, else 0.2 times it.
    static zvReal calcDefaultPenetrationDepth(const zvVector4f& extents);

    /// The world's run of a queued transform-change update.
    ZV_FORCE_INLINE void updateAfterTransformChange() { transformChanged(); }

private:
    void transformChanged();
    /// Queues the operation when in a world whose critical operations are locked.
    bool queueIfLocked(const zvpWorldOperation& operation);
    void setDefaultPenetrationDepth(const zvVector4f& extents);
};
