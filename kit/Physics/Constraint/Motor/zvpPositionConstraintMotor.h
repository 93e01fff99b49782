#pragma once

#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

/// Drives towards a target position or angle like a stiff, damped spring.
class zvpPositionConstraintMotor : public zvpLimitedForceConstraintMotor
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPositionConstraintMotor)

    zvpPositionConstraintMotor()
        : m_tau(0.8f), m_damping(1.0f), m_proportionalRecoveryVelocity(2.0f), m_constantRecoveryVelocity(1.0f)
    {
        m_type = TYPE_POSITION;
    }
    zvpPositionConstraintMotor(const zvpPositionConstraintMotor&) = default;

    zvpConstraintMotor* clone() const override { return new zvpPositionConstraintMotor(*this); }

    /// Stiffness factor.
    zvReal m_tau;
    zvReal m_damping;
    /// Recovery speed per unit of position error.
    zvReal m_proportionalRecoveryVelocity;
    /// Recovery speed added regardless of the error.
    zvReal m_constantRecoveryVelocity;
};
