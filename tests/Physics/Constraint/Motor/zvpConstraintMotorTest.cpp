/*
 * Checks the constraint motors as plain objects, without a solver: the values they are constructed
 * with, the force range that setMaxForce derives from one number, and what clone carries over.
 * Motors are reference counted and start at one, so those made with new or clone are released
 * through removeReference, while others live on the stack. The position motor stands in for the
 * shared force-range behaviour, and the callback motor shows that a clone keeps the members of its
 * own class.
 */
#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpSpringDamperConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpConstraintMotorTest, DefaultsOfEachClass)
{
    zvpPositionConstraintMotor* position = new zvpPositionConstraintMotor();
    EXPECT_EQ(zvpConstraintMotor::TYPE_POSITION, position->getType());
    EXPECT_EQ(1, position->getReferenceCount());
    EXPECT_EQ(-1000000.0f, position->m_minForce);
    EXPECT_EQ(1000000.0f, position->m_maxForce);
    EXPECT_EQ(0.8f, position->m_tau);
    EXPECT_EQ(1.0f, position->m_damping);
    EXPECT_EQ(2.0f, position->m_proportionalRecoveryVelocity);
    EXPECT_EQ(1.0f, position->m_constantRecoveryVelocity);
    position->removeReference();

    zvpSpringDamperConstraintMotor plain;
    EXPECT_EQ(zvpConstraintMotor::TYPE_SPRING_DAMPER, plain.getType());
    EXPECT_EQ(0.0f, plain.m_springConstant);
    EXPECT_EQ(1000000.0f, plain.m_maxForce);
    zvpSpringDamperConstraintMotor spring(3.0f, 0.5f, 20.0f);
    EXPECT_EQ(3.0f, spring.m_springConstant);
    EXPECT_EQ(0.5f, spring.m_springDamping);
    // The third constructor argument is a single maximum force, which gives the symmetric range
    // from -20 to 20.
    EXPECT_EQ(-20.0f, spring.m_minForce);
    EXPECT_EQ(20.0f, spring.m_maxForce);

    EXPECT_EQ(zvpConstraintMotor::TYPE_VELOCITY, zvpVelocityConstraintMotor().getType());
}

TEST(zvpConstraintMotorTest, MaxForceSetsASymmetricRangeAndAssertsANegativeForce)
{
    zvpPositionConstraintMotor motor;
    zvTest::MessageCapture capture;
    motor.setMaxForce(50.0f);
    EXPECT_EQ(-50.0f, motor.m_minForce);
    EXPECT_EQ(50.0f, motor.m_maxForce);
    motor.setMaxForce(0.0f);
    EXPECT_EQ(0.0f, motor.m_maxForce);
    // Zero is the boundary case: it gives an empty range without raising the assert, so only
    // values below zero are reported.
    EXPECT_FALSE(capture.hasId(0x3f728237));

    // Stored anyway.
    motor.setMaxForce(-2.0f);
    // The same capture was clear of this id after the calls with 50 and 0, so the call with -2
    // must have raised it. The minimum is the negated argument, which makes it 2 here.
    EXPECT_TRUE(capture.hasId(0x3f728237));
    EXPECT_EQ(-2.0f, motor.m_maxForce);
    EXPECT_EQ(2.0f, motor.m_minForce);
}

TEST(zvpConstraintMotorTest, CloneIsAnIndependentCopy)
{
    zvpPositionConstraintMotor* motor = new zvpPositionConstraintMotor();
    motor->m_tau = 0.3f;
    motor->setMaxForce(7.0f);
    // Raises the source's count to two, so that the check on the copy can tell a count that starts
    // afresh at one from a count copied along with the members.
    motor->addReference();

    zvpConstraintMotor* copy = motor->clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1, copy->getReferenceCount());
    EXPECT_EQ(zvpConstraintMotor::TYPE_POSITION, copy->getType());
    zvpPositionConstraintMotor* position = static_cast<zvpPositionConstraintMotor*>(copy);
    EXPECT_EQ(0.3f, position->m_tau);
    EXPECT_EQ(1.0f, position->m_damping);
    EXPECT_EQ(-7.0f, position->m_minForce);
    // Writes to the copy and then reads the source, to show that the two share no state.
    position->m_tau = 0.9f;
    position->setMaxForce(1.0f);
    EXPECT_EQ(0.3f, motor->m_tau);
    EXPECT_EQ(7.0f, motor->m_maxForce);
    copy->removeReference();
    // Released twice: once for the reference from new and once for the one added above.
    motor->removeReference();
    motor->removeReference();
}

namespace
{
    // The body is empty because the test only compares the function's address and never needs the
    // call.
    void recordingCallback(const zvpCallbackConstraintMotor&, const zvpConstraintMotorInput*, zvpConstraintMotorOutput*)
    {
    }
} // namespace

TEST(zvpConstraintMotorTest, ClonedCallbackMotorKeepsItsFunctionAndWords)
{
    zvpCallbackConstraintMotor motor(zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_2, &recordingCallback);
    motor.m_userData0 = 11;
    motor.m_userData1 = 22;
    motor.m_userData2 = 33;
    motor.setMaxForce(5.0f);

    // The cast relies on clone returning the same class as its source. The source is on the stack,
    // but the copy is a separate counted object and needs its own removeReference.
    zvpCallbackConstraintMotor* copy = static_cast<zvpCallbackConstraintMotor*>(motor.clone());
    EXPECT_EQ(zvpConstraintMotor::TYPE_CALLBACK, copy->getType());
    EXPECT_EQ(&recordingCallback, copy->m_callbackFunc);
    EXPECT_EQ(zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_2, copy->m_callbackType);
    EXPECT_EQ(11u, copy->m_userData0);
    EXPECT_EQ(22u, copy->m_userData1);
    EXPECT_EQ(33u, copy->m_userData2);
    EXPECT_EQ(-5.0f, copy->m_minForce);
    copy->removeReference();
}
