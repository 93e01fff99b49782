#pragma once

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

class zvpConstraintMotorInput;
class zvpConstraintMotorOutput;

/// A motor whose solver input the application computes.
class zvpCallbackConstraintMotor : public zvpLimitedForceConstraintMotor
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCallbackConstraintMotor)

    enum CallbackType
    {
        CALLBACK_MOTOR_TYPE_ZENTOV_DEMO_SPRING_DAMPER = 0,
        CALLBACK_MOTOR_TYPE_USER_0 = 1,
        CALLBACK_MOTOR_TYPE_USER_1 = 2,
        CALLBACK_MOTOR_TYPE_USER_2 = 3,
        CALLBACK_MOTOR_TYPE_USER_3 = 4
    };

    /// Called by the solver's motor builder with the motor's input, filling its output.
    typedef void (*CallbackFunc)(const zvpCallbackConstraintMotor& motor, const zvpConstraintMotorInput* input,
                                 zvpConstraintMotorOutput* output);

    /// The three user words are left for the caller.
    zvpCallbackConstraintMotor(CallbackType callbackType, CallbackFunc callbackFunc)
        : m_callbackFunc(callbackFunc), m_callbackType(callbackType)
    {
        m_type = TYPE_CALLBACK;
    }
    zvpCallbackConstraintMotor(const zvpCallbackConstraintMotor&) = default;
    /// For a motor loaded in place: the loader keeps every stored byte.
    explicit zvpCallbackConstraintMotor(zvFinishFlag) {}

    zvpConstraintMotor* clone() const override { return new zvpCallbackConstraintMotor(*this); }

    /// Not stored.
    CallbackFunc m_callbackFunc;
    /// CallbackType.
    zvInt32 m_callbackType;
    zvUint32 m_userData0;
    zvUint32 m_userData1;
    zvUint32 m_userData2;
};
