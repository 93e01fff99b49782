/*
 * Describes a force-limited motor by a spring constant and a damping constant, both zero by
 * default.
 */
#pragma once

#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

/// A spring with a damper towards the target.
class zvpSpringDamperConstraintMotor : public zvpLimitedForceConstraintMotor
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSpringDamperConstraintMotor)

    zvpSpringDamperConstraintMotor() : m_springConstant(0.0f), m_springDamping(0.0f) { m_type = TYPE_SPRING_DAMPER; }
    // Delegates first so the type tag is set; setMaxForce then replaces the default range of one
    // million either way: a maxForce of 50 gives [-50, 50].
    zvpSpringDamperConstraintMotor(zvReal springConstant, zvReal springDamping, zvReal maxForce)
        : zvpSpringDamperConstraintMotor()
    {
        setMaxForce(maxForce);
        m_springConstant = springConstant;
        m_springDamping = springDamping;
    }
    zvpSpringDamperConstraintMotor(const zvpSpringDamperConstraintMotor&) = default;

    zvpConstraintMotor* clone() const override { return new zvpSpringDamperConstraintMotor(*this); }

    zvReal m_springConstant;
    zvReal m_springDamping;
};
