#pragma once

// Spins a body about one of its own axes toward a spin rate.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>

class zvpRigidBody;

class zvpMotorAction : public zvpUnaryAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMotorAction)

    zvpMotorAction() : zvpMotorAction(ZV_NULL, zvVector4f(0, 0, 0, 0), 0.0f, 0.0f) {}
    /// The axis is normalised (a zero axis stays zero).
    zvpMotorAction(zvpRigidBody* body, const zvVector4f& axis, zvReal spinRate, zvReal gain);
    explicit zvpMotorAction(zvFinishFlag flag) : zvpUnaryAction(flag) {}

    /// Without a body, or while not active, nothing happens.
    void applyAction(const zvStepInfo& stepInfo) override;
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    /// Spin axis in the body's local space, unit length.
    zvVector4f m_axis;
    /// Target angular speed about the axis.
    zvReal m_spinRate;
    /// Gain on the speed error.
    zvReal m_gain;
    zvBool m_active;
};
