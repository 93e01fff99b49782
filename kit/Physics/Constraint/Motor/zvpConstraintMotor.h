#pragma once

// Motors drive one degree of freedom of a joint towards a target. Motor atoms
// point at shared, reference-counted motor objects; the solver's motor builders
// read the type and the parameters every step.

#include <Common/Base/Object/zvReferencedObject.h>

class zvpConstraintMotor : public zvReferencedObject
{
public:
    enum MotorType
    {
        TYPE_INVALID = 0,
        TYPE_POSITION = 1,
        TYPE_VELOCITY = 2,
        TYPE_SPRING_DAMPER = 3,
        TYPE_CALLBACK = 4,
        TYPE_MAX = 5
    };

    zvpConstraintMotor() : m_type(TYPE_INVALID) {}

    /// A new motor of the same class with every member copied, one reference held by the caller.
    virtual zvpConstraintMotor* clone() const = 0;

    ZV_FORCE_INLINE MotorType getType() const { return MotorType(m_type); }

    /// Stores motor (or null) in slot: a reference is added to it and the replaced motor's released.
    static void replaceMotor(zvpConstraintMotor*& slot, zvpConstraintMotor* motor);
    /// Releases the motor in slot, if any, and clears it.
    static void releaseMotor(zvpConstraintMotor*& slot);

    /// MotorType.
    zvInt8 m_type;
};

/// A motor whose force or torque stays within [m_minForce, m_maxForce].
class zvpLimitedForceConstraintMotor : public zvpConstraintMotor
{
public:
    zvpLimitedForceConstraintMotor() : m_minForce(-1000000.0f), m_maxForce(1000000.0f) {}

    zvpConstraintMotor* clone() const override = 0;

    /// Range [-force, force]; a force that is not >= 0 asserts and is stored anyway.
    void setMaxForce(zvReal force);

    zvReal m_minForce;
    zvReal m_maxForce;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpConstraintMotor, m_type) == 12 &&
              offsetof(zvpLimitedForceConstraintMotor, m_minForce) == 16 &&
              sizeof(zvpLimitedForceConstraintMotor) == 24);
#pragma GCC diagnostic pop
