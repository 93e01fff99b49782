/*
 * Exercises the helper functions that work on a joint through its base class and choose their
 * action by its type: pivots, impulses, runtime sizes, motors, conversion to limits and loosening
 * of limits. Each test builds a joint, calls a helper and reads the effect from the return value
 * or straight from the joint's atoms. For a type that a helper does not support, the tests expect
 * a reported message and a neutral result. Joints, motors and converted data are reference
 * counted, and the tests release what they create or receive.
 */
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/HingeLimits/zvpHingeLimitsData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/RagdollLimits/zvpRagdollLimitsData.h>
#include <Physics/Constraint/Data/Rotational/zvpRotationalConstraintData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpConstraintDataUtils, PivotTransformsAndSupport)
{
    zvpStiffSpringConstraintData* spring = new zvpStiffSpringConstraintData;
    // The last argument is the body index, so this sets the pivot on the second body.
    zvpConstraintDataUtils::setPivot(spring, zvVector4f(1, 2, 3), 1);
    zvTransformf t;
    zvpConstraintDataUtils::getPivotTransform(spring, 1, t);
    // The transform carries the pivot as its translation and an exact identity rotation; the zero
    // tolerance leaves no room for rounding.
    EXPECT_TRUE(t.getRotation().isOrthonormal(0.0f));
    EXPECT_EQ(t.getRotation().getElement(0, 0), 1.0f);
    EXPECT_EQ(t.getRotation().getElement(1, 0), 0.0f);
    EXPECT_EQ(t.getTranslation().getComponent(2), 3.0f);
    EXPECT_TRUE(zvpConstraintDataUtils::constraintSupportsPivotGetSet(spring));

    // A rotational joint has no pivot to move, so the query answers false and the setter only
    // reports a message.
    zvpRotationalConstraintData* rotational = new zvpRotationalConstraintData;
    EXPECT_FALSE(zvpConstraintDataUtils::constraintSupportsPivotGetSet(rotational));
    zvTest::MessageCapture capture;
    zvpConstraintDataUtils::setPivot(rotational, zvVector4f(1, 1, 1), 0);
    EXPECT_TRUE(capture.contains("doesn't support setPivot()"));
    rotational->removeReference();
    spring->removeReference();
}

TEST(zvpConstraintDataUtils, LinearImpulseReadsTheJointsLinearRows)
{
    // Each result's impulse equals its own index, so the values that come back show which rows
    // were read.
    zvpSolverResults results[18] = {};
    for (int i = 0; i < 18; ++i)
        results[i].m_impulseApplied = zvReal(i);
    zvQuaternionf identity;
    identity.setIdentity();
    // m_first is the index of the first of the joint's three consecutive linear rows. For a hinge
    // that is 2, so the impulse has to be (2, 3, 4).
    struct Row
    {
        int m_type;
        float m_first;
    } rows[] = {{zvpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET, 0},
                {zvpConstraintData::CONSTRAINT_TYPE_FIXED, 0},
                {zvpConstraintData::CONSTRAINT_TYPE_HINGE, 2},
                {zvpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE, 7},
                {zvpConstraintData::CONSTRAINT_TYPE_RAGDOLL, 15}};
    for (const Row& r : rows)
    {
        zvVector4f impulse;
        // With the identity rotation the rows come back unchanged, so x is the first row and z the
        // one two places on.
        zvpConstraintDataUtils::getLinearImpulseWorldSpace(impulse, r.m_type, results, identity);
        EXPECT_NEAR(impulse.getComponent(0), r.m_first, 1e-5f) << r.m_type;
        EXPECT_NEAR(impulse.getComponent(2), r.m_first + 2, 1e-5f) << r.m_type;
    }
    // A quarter turn about z takes x to y.
    zvQuaternionf quarter;
    // The hinge impulse (2, 3, 4) turns into (-3, 2, 4), so y becomes 2.
    quarter.setAxisAngle(zvVector4f(0, 0, 1), zvSimdReal(1.5707964f));
    zvVector4f impulse;
    zvpConstraintDataUtils::getLinearImpulseWorldSpace(impulse, zvpConstraintData::CONSTRAINT_TYPE_HINGE, results,
                                                       quarter);
    EXPECT_NEAR(impulse.getComponent(1), 2.0f, 1e-5f);
    zvTest::MessageCapture capture;
    // A pulley is not supported here. The vector still holds x = -3 from the previous call, so
    // reading zero shows that the helper clears its output as well as reporting.
    zvpConstraintDataUtils::getLinearImpulseWorldSpace(impulse, zvpConstraintData::CONSTRAINT_TYPE_PULLEY, results,
                                                       identity);
    EXPECT_TRUE(capture.hasId(0x40a64513));
    EXPECT_EQ(impulse.getComponent(0), 0.0f);
}

TEST(zvpConstraintDataUtils, RuntimeSizesMatchTheJoints)
{
    zvpConstraintData* datas[] = {new zvpBallAndSocketConstraintData, new zvpHingeConstraintData,
                                  new zvpLimitedHingeConstraintData, new zvpRagdollConstraintData,
                                  new zvpStiffSpringConstraintData};
    for (zvpConstraintData* d : datas)
    {
        zvpConstraintData::RuntimeInfo info;
        // The runtime is asked for with true, because some of these joints, such as the ball and
        // socket, report size zero by default when it is not wanted. The helper has to match the
        // full size.
        d->getRuntimeInfo(true, info);
        EXPECT_EQ(zvpConstraintDataUtils::getSizeOfRuntime(d), info.m_sizeOfRuntime) << d->getType();
        d->removeReference();
    }
}

TEST(zvpConstraintDataUtils, PoweringAndReadingMotors)
{
    zvpRagdollConstraintData* ragdoll = new zvpRagdollConstraintData;
    zvpPositionConstraintMotor* motor = new zvpPositionConstraintMotor;
    // One motor fills the ragdoll's three motor slots, each with a reference. Together with the
    // test's own that makes 4.
    zvpConstraintDataUtils::convertToPowered(ragdoll, motor, true);
    EXPECT_EQ(motor->getReferenceCount(), 4);
    zvpConstraintMotor *m1, *m2, *m3;
    EXPECT_EQ(zvpConstraintDataUtils::getConstraintMotor(ragdoll, m1, m2, m3), ZV_SUCCESS);
    EXPECT_TRUE(m1 == motor && m2 == motor && m3 == motor);

    zvpHingeConstraintData* hinge = new zvpHingeConstraintData;
    zvTest::MessageCapture capture;
    // m1 still points at the ragdoll's motor from the call above, so the null below shows that a
    // failed read clears it.
    EXPECT_EQ(zvpConstraintDataUtils::getConstraintMotor(hinge, m1, m2, m3), ZV_FAILURE);
    EXPECT_EQ(m1, nullptr);
    // A plain hinge has no motor slot: powering it is reported and changes nothing the test relies
    // on later.
    zvpConstraintDataUtils::convertToPowered(hinge, motor, true);
    EXPECT_TRUE(capture.hasId(0xabba1b34));
    zvVector4f a, b;
    EXPECT_EQ(zvpConstraintDataUtils::getConstraintPivots(hinge, a, b), ZV_SUCCESS);
    hinge->removeReference();
    // The ragdoll has to go before the count is read. Its three references are then given back and
    // only the test's remains.
    ragdoll->removeReference();
    EXPECT_EQ(motor->getReferenceCount(), 1);
    motor->removeReference();
}

TEST(zvpConstraintDataUtils, LimitedHingeLimitsAndLoosening)
{
    zvpLimitedHingeConstraintData* hinge = new zvpLimitedHingeConstraintData;
    // The hinge axis is x in both bodies and the zero-angle direction is y, so a turn of body B
    // about x is a pure hinge angle.
    hinge->setInBodySpace(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 0, 0),
                          zvVector4f(0, 1, 0), zvVector4f(0, 1, 0));
    hinge->m_atoms.m_angLimit.m_minAngle = -0.3f;
    hinge->m_atoms.m_angLimit.m_maxAngle = 0.0f;

    // Conversion returns a new data object that the caller owns and has to release.
    zvpConstraintData* limits = zvpConstraintDataUtils::convertToLimits(hinge);
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getType(), zvpConstraintData::CONSTRAINT_TYPE_HINGE_LIMITS);
    {
        zvTest::MessageCapture capture;
        // Data that already holds only limits cannot be converted again: the helper returns null
        // and reports it.
        EXPECT_EQ(zvpConstraintDataUtils::convertToLimits(limits), nullptr);
        EXPECT_TRUE(capture.hasId(0xad67d7db));
    }
    limits->removeReference();

    zvTransformf a, b;
    a.setIdentity();
    b.setIdentity();
    zvRotationf r;
    // The hinge angle has the opposite sign to B's turn, so -0.5 about x is an angle of +0.5,
    // beyond the maximum of 0.
    r.setAxisAngle(zvVector4f(1, 0, 0), -0.5f);
    b.setRotation(r);
    EXPECT_EQ(zvpConstraintDataUtils::loosenConstraintLimits(hinge, a, b), ZV_SUCCESS);
    // The broken limit moves to the pose plus a margin of 0.01, so 0.5 becomes 0.51. The other
    // limit is left alone.
    EXPECT_NEAR(hinge->m_atoms.m_angLimit.m_maxAngle, 0.51f, 1e-5f);
    EXPECT_EQ(hinge->m_atoms.m_angLimit.m_minAngle, -0.3f);
    // A pose already inside changes nothing.
    r.setAxisAngle(zvVector4f(1, 0, 0), 0.1f);
    // This turn is an angle of -0.1, inside -0.3 to 0.51. Loosening only widens, so the earlier
    // 0.51 has to stay.
    b.setRotation(r);
    zvpConstraintDataUtils::loosenConstraintLimits(hinge, a, b);
    EXPECT_NEAR(hinge->m_atoms.m_angLimit.m_maxAngle, 0.51f, 1e-5f);
    EXPECT_EQ(hinge->m_atoms.m_angLimit.m_minAngle, -0.3f);
    hinge->removeReference();
}

TEST(zvpConstraintDataUtils, LooseningARagdollWidensConePlanesAndTwistAroundThePose)
{
    // Twist along x, plane axis y; body A stays at the identity, body B is turned.
    struct Case
    {
        zvVector4f axis;
        zvReal angle;
        zvReal coneMax, planesMin, planesMax, twistMin, twistMax;
    };
    // Turning about x is pure twist, with the sign reversed: +0.6 pushes the minimum to -0.61.
    // Turning about z tilts the twist axis towards y, so cone and plane both widen, the plane on
    // the side given by the sign. Turning about y keeps the twist axis perpendicular to y and
    // widens only the cone. The last case, 0.1, is inside the cone of 0.2 and changes nothing.
    const Case cases[] = {
        {zvVector4f(1, 0, 0), 0.6f, 0.2f, -0.1f, 0.1f, -0.61f, 0.2f},
        {zvVector4f(1, 0, 0), -0.6f, 0.2f, -0.1f, 0.1f, -0.2f, 0.61f},
        {zvVector4f(0, 0, 1), 0.4f, 0.41f, -0.41f, 0.1f, -0.2f, 0.2f},
        {zvVector4f(0, 0, 1), -0.4f, 0.41f, -0.1f, 0.41f, -0.2f, 0.2f},
        {zvVector4f(0, 1, 0), 0.4f, 0.41f, -0.1f, 0.1f, -0.2f, 0.2f},
        {zvVector4f(0, 1, 0), 0.1f, 0.2f, -0.1f, 0.1f, -0.2f, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        zvpRagdollConstraintData* ragdoll = new zvpRagdollConstraintData;
        ragdoll->setInBodySpace(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, 1, 0),
                                zvVector4f(1, 0, 0), zvVector4f(1, 0, 0));
        // Refers into the ragdoll, so it may only be used until the ragdoll is released at the end
        // of the loop body.
        zvpRagdollConstraintDataAtoms& atoms = ragdoll->m_atoms;
        atoms.m_coneLimit.m_maxAngle = 0.2f;
        atoms.m_planesLimit.m_minAngle = -0.1f;
        atoms.m_planesLimit.m_maxAngle = 0.1f;
        atoms.m_twistLimit.m_minAngle = -0.2f;
        atoms.m_twistLimit.m_maxAngle = 0.2f;
        zvTransformf a, b;
        a.setIdentity();
        b.setIdentity();
        zvRotationf r;
        r.setAxisAngle(c.axis, c.angle);
        b.setRotation(r);
        EXPECT_EQ(zvpConstraintDataUtils::loosenConstraintLimits(ragdoll, a, b), ZV_SUCCESS);
        EXPECT_NEAR(atoms.m_coneLimit.m_maxAngle, c.coneMax, 1e-4f);
        EXPECT_NEAR(atoms.m_planesLimit.m_minAngle, c.planesMin, 1e-4f);
        EXPECT_NEAR(atoms.m_planesLimit.m_maxAngle, c.planesMax, 1e-4f);
        // The twist is compared less strictly than the cone and plane angles.
        EXPECT_NEAR(atoms.m_twistLimit.m_minAngle, c.twistMin, 1e-3f);
        EXPECT_NEAR(atoms.m_twistLimit.m_maxAngle, c.twistMax, 1e-3f);
        ragdoll->removeReference();
    }
}

TEST(zvpConstraintDataUtils, RagdollLimitsTakeTheConeStabilisationFromTheOffset)
{
    for (int offset : {0, 1})
    {
        zvpRagdollConstraintData* ragdoll = new zvpRagdollConstraintData;
        // Zero and non-zero select whether cone stabilisation is off or on; the converted data has
        // to agree in that sense, not in the exact offset.
        ragdoll->m_atoms.m_coneLimit.m_memOffsetToAngleOffset = zvUint8(offset);
        ragdoll->m_atoms.m_twistLimit.m_maxAngle = 0.7f;
        auto* limits = static_cast<zvpRagdollLimitsData*>(zvpConstraintDataUtils::convertToLimits(ragdoll));
        ASSERT_NE(limits, nullptr);
        EXPECT_EQ(limits->m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0, offset != 0);
        EXPECT_EQ(limits->m_atoms.m_twistLimit.m_maxAngle, 0.7f);
        EXPECT_EQ(limits->m_userData, 0u);
        limits->removeReference();
        ragdoll->removeReference();
    }
}
