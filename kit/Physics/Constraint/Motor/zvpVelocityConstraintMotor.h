#pragma once

#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

/// Drives the relative velocity towards a target velocity.
class zvpVelocityConstraintMotor : public zvpLimitedForceConstraintMotor
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVelocityConstraintMotor)

    zvpVelocityConstraintMotor() : m_tau(0.8f), m_velocityTarget(0.0f), m_useVelocityTargetFromConstraintTargets(false)
    {
        m_type = TYPE_VELOCITY;
    }
    zvpVelocityConstraintMotor(const zvpVelocityConstraintMotor&) = default;

    zvpConstraintMotor* clone() const override { return new zvpVelocityConstraintMotor(*this); }

    zvReal m_tau;
    zvReal m_velocityTarget;
    /// Take the target velocity from the change of the constraint's target instead of m_velocityTarget.
    zvBool m_useVelocityTargetFromConstraintTargets;
};
