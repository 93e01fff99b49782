#pragma once

// Defaults of the linear atoms shared by the slider-like joints.

#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>

namespace zvpLinearAtomUtil
{
    /// Disabled, target 0, no motor; the previous target follows the initialised flag at +4.
    ZV_FORCE_INLINE void initLinMotor(zvpLinMotorConstraintAtom& motor, int axis, int initializedOffset)
    {
        motor.m_isEnabled = false;
        motor.m_motorAxis = zvUint8(axis);
        motor.m_initializedOffset = zvInt16(initializedOffset);
        motor.m_previousTargetPositionOffset = zvInt16(initializedOffset + 4);
        motor.m_targetPosition = 0.0f;
        motor.m_motor = ZV_NULL;
    }

    /// Enabled, no force.
    ZV_FORCE_INLINE void initLinFriction(zvpLinFrictionConstraintAtom& friction, int axis)
    {
        friction.m_isEnabled = 1;
        friction.m_frictionAxis = zvUint8(axis);
        friction.m_maxFrictionForce = 0.0f;
    }

    ZV_FORCE_INLINE void initLinLimit(zvpLinLimitConstraintAtom& limit, int axis, zvReal min, zvReal max)
    {
        limit.m_axisIndex = zvUint8(axis);
        limit.m_min = min;
        limit.m_max = max;
    }
} // namespace zvpLinearAtomUtil
