#pragma once

// The motion of a body that never moves: a keyframed motion whose velocities
// stay zero.

#include <Rigidsim/Dynamics/Motion/Rigid/zvpKeyframedRigidMotion.h>

class zvpFixedRigidMotion : public zvpKeyframedRigidMotion
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpFixedRigidMotion)

    zvpFixedRigidMotion(const zvVector4f& position, const zvQuaternionf& rotation)
        : zvpKeyframedRigidMotion(position, rotation)
    {
        m_type = MOTION_FIXED;
    }
    explicit zvpFixedRigidMotion(zvFinishFlag flag) : zvpKeyframedRigidMotion(flag) {}

    /// Warns and stores nothing.
    void setLinearVelocity(const zvVector4f& velocity) override;
    void setAngularVelocity(const zvVector4f& velocity) override;

    /// Copies the motion state into the other motion and zeroes its velocities.
    virtual void getPositionAndZeroVelocities(zvpMotion* motionOut) const;
};
