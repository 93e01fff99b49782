/*
 * Keeps motor force ranges symmetric and the reference counts of motor slots balanced.
 */
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

#include <Common/Base/System/Error/zvError.h>

void zvpLimitedForceConstraintMotor::setMaxForce(zvReal force)
{
    ZV_ASSERT(0x3f728237, force >= 0.0f, "Max force must be a non-negative value.");
    m_maxForce = force;
    m_minForce = -force;
}

void zvpConstraintMotor::replaceMotor(zvpConstraintMotor*& slot, zvpConstraintMotor* motor)
{
    // Adding before releasing keeps the motor alive when slot already holds it with its last
    // reference.
    if (motor)
    {
        motor->addReference();
    }
    releaseMotor(slot);
    slot = motor;
}

void zvpConstraintMotor::releaseMotor(zvpConstraintMotor*& slot)
{
    if (slot)
    {
        slot->removeReference();
    }
    slot = ZV_NULL;
}
