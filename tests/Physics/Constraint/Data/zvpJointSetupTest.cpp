// Defaults, body-space set-ups, validity rules and the odd answers the joints keep.

#include "zvpConstraintDataTestUtil.h"

#include <Common/Base/Math/zvMath.h>

#include <bit>
#include <cmath>
#include <cstring>

using namespace zvpTest;

namespace
{
    const zvTransformf& identity()
    {
        return zvTransformf::getIdentity();
    }
    const zvVector4f zero(0, 0, 0);
    zvUint32 bits(zvReal x)
    {
        return std::bit_cast<zvUint32>(x);
    }
} // namespace

TEST(zvpJointSetupTest, PerpendicularOfTheHingeAxis)
{
    struct Case
    {
        zvVector4f m_axis, m_perp;
    };
    const Case cases[] = {{zvVector4f(0, 0, 1), zvVector4f(-1, 0, 0)}, {zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)}};
    for (const Case& c : cases)
    {
        zvpHingeConstraintData hinge;
        hinge.setInWorldSpace(identity(), identity(), zero, c.m_axis);
        expectNear(c.m_perp, hinge.m_atoms.m_transforms.m_transformA.getRotation().getColumn(1), 1e-6f);
    }
}

TEST(zvpJointSetupTest, HingeKeepsItsWorldAxisUnnormalisedLimitedHingeDoesNot)
{
    const zvVector4f axis(0, 0, 2);
    zvTest::MessageCapture capture;
    zvpHingeConstraintData hinge;
    hinge.setInWorldSpace(identity(), identity(), zero, axis);
    EXPECT_FALSE(hinge.isValid());
    EXPECT_EQ(1, capture.countId(0x3a0a5292));
    expectNear(axis, hinge.m_atoms.m_transforms.m_transformB.getRotation().getColumn(0), 0.0f);

    capture.clear();
    zvpLimitedHingeConstraintData limited;
    limited.setInWorldSpace(identity(), identity(), zero, axis);
    EXPECT_TRUE(limited.isValid());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    expectNear(zvVector4f(0, 0, 1), limited.m_atoms.m_transforms.m_transformB.getRotation().getColumn(0), 1e-6f);

    // The hinge normalises body-space axes.
    hinge.setInBodySpace(zero, zero, axis, zvVector4f(3, 0, 0));
    EXPECT_TRUE(hinge.isValid());
}

TEST(zvpJointSetupTest, HingeLimitsBodyFrameCrossesTheAxesAsPassed)
{
    zvTest::MessageCapture capture;
    zvpHingeLimitsData limits;
    limits.setInBodySpace(zvVector4f(1, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, 1, 0));
    EXPECT_TRUE(limits.isValid());
    // Column 2 takes the length of the axis as given.
    limits.setInBodySpace(zvVector4f(2, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, 1, 0));
    EXPECT_FALSE(limits.isValid());
    EXPECT_EQ(1, capture.countId(0x3a0a5385));
    expectNear(zvVector4f(0, 0, 2), limits.m_atoms.m_rotations.m_rotationA.getColumn(2), 0.0f);
}

TEST(zvpJointSetupTest, LimitedHingeDefaultsAndMotorRule)
{
    zvpLimitedHingeConstraintData data;
    const zvpLimitedHingeConstraintDataAtoms& a = data.m_atoms;
    EXPECT_EQ(0xC0490FDBu, bits(a.m_angLimit.m_minAngle));
    EXPECT_EQ(0x40490FDBu, bits(a.m_angLimit.m_maxAngle));
    EXPECT_EQ(1.0f, a.m_angLimit.m_angularLimitsTauFactor);
    EXPECT_EQ(1, a.m_angLimit.m_isEnabled);
    EXPECT_EQ(1, a.m_angFriction.m_isEnabled);
    EXPECT_EQ(1, a.m_angFriction.m_numFrictionAxes);
    EXPECT_EQ(0.0f, a.m_angFriction.m_maxFrictionTorque);
    EXPECT_FALSE(a.m_angMotor.m_isEnabled);
    EXPECT_EQ(0.0f, a.m_angMotor.m_targetAngle);
    EXPECT_EQ(80, a.m_angMotor.m_initializedOffset);
    EXPECT_EQ(84, a.m_angMotor.m_previousTargetAngleOffset);
    EXPECT_EQ(32, a.m_angMotor.m_correspondingAngLimitSolverResultOffset);
    EXPECT_TRUE(data.isValid());

    data.setMotorEnabled(nullptr, true);
    EXPECT_TRUE(data.isValid());
    data.m_atoms.m_angLimit.m_isEnabled = 0;
    EXPECT_FALSE(data.isValid());
    data.setMotorEnabled(nullptr, false);
    EXPECT_TRUE(data.isValid());
}

TEST(zvpJointSetupTest, MotorRuntimeOffsetsLieAfterTheSolverResults)
{
    zvpPrismaticConstraintData prismatic;
    EXPECT_EQ(80, prismatic.m_atoms.m_motor.m_initializedOffset);
    EXPECT_EQ(84, prismatic.m_atoms.m_motor.m_previousTargetPositionOffset);
    zvpLinearClearanceConstraintData clearance;
    EXPECT_EQ(112, clearance.m_atoms.m_motor.m_initializedOffset);
    EXPECT_EQ(116, clearance.m_atoms.m_motor.m_previousTargetPositionOffset);
    zvpRagdollConstraintData ragdoll;
    EXPECT_EQ(144, ragdoll.m_atoms.m_ragdollMotors.m_initializedOffset);
    EXPECT_EQ(148, ragdoll.m_atoms.m_ragdollMotors.m_previousTargetAnglesOffset);
    // Each offset leaves room for a word inside the runtime the data asks for.
    zvpConstraintData::RuntimeInfo runtime;
    prismatic.getRuntimeInfo(true, runtime);
    EXPECT_LE(84 + 4, runtime.m_sizeOfRuntime);
    clearance.getRuntimeInfo(true, runtime);
    EXPECT_LE(116 + 4, runtime.m_sizeOfRuntime);
}

namespace
{
    struct EnableRow
    {
        const char* m_name;
        zvpConstraintData* (*m_make)();
        void (*m_enable)(zvpConstraintData*, void* runtime, bool enable);
        bool (*m_motorOn)(const zvpConstraintData*);
        bool (*m_frictionOn)(const zvpConstraintData*);
        int m_clearedBytes;
    };

    template <class DATA> const DATA* as(const zvpConstraintData* d)
    {
        return static_cast<const DATA*>(d);
    }

    const EnableRow s_enableRows[] = {
        {"limited hinge", &make<zvpLimitedHingeConstraintData>,
         [](zvpConstraintData* d, void* r, bool e)
         { static_cast<zvpLimitedHingeConstraintData*>(d)->setMotorEnabled(r, e); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpLimitedHingeConstraintData>(d)->m_atoms.m_angMotor.m_isEnabled); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpLimitedHingeConstraintData>(d)->m_atoms.m_angFriction.m_isEnabled); },
         32},
        {"ragdoll", &make<zvpRagdollConstraintData>,
         [](zvpConstraintData* d, void* r, bool e)
         { static_cast<zvpRagdollConstraintData*>(d)->setMotorsEnabled(r, e); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpRagdollConstraintData>(d)->m_atoms.m_ragdollMotors.m_isEnabled); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpRagdollConstraintData>(d)->m_atoms.m_angFriction.m_isEnabled); },
         96},
        {"prismatic", &make<zvpPrismaticConstraintData>,
         [](zvpConstraintData* d, void* r, bool e)
         { static_cast<zvpPrismaticConstraintData*>(d)->setMotorEnabled(r, e); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpPrismaticConstraintData>(d)->m_atoms.m_motor.m_isEnabled); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpPrismaticConstraintData>(d)->m_atoms.m_friction.m_isEnabled); },
         32},
        {"linear clearance", &make<zvpLinearClearanceConstraintData>,
         [](zvpConstraintData* d, void* r, bool e)
         { static_cast<zvpLinearClearanceConstraintData*>(d)->setMotorEnabled(r, e); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpLinearClearanceConstraintData>(d)->m_atoms.m_motor.m_isEnabled); },
         [](const zvpConstraintData* d)
         { return bool(as<zvpLinearClearanceConstraintData>(d)->m_atoms.m_friction0.m_isEnabled); },
         32},
    };
} // namespace

TEST(zvpJointSetupTest, EnablingAMotorSwapsItWithTheFrictionAndClearsTheirResults)
{
    for (const EnableRow& row : s_enableRows)
    {
        SCOPED_TRACE(row.m_name);
        DataRef data(row.m_make());
        EXPECT_FALSE(row.m_motorOn(data.m_data));
        EXPECT_TRUE(row.m_frictionOn(data.m_data));

        alignas(16) unsigned char runtime[256];
        std::memset(runtime, 0xAB, sizeof(runtime));
        row.m_enable(data.m_data, runtime, true);
        EXPECT_TRUE(row.m_motorOn(data.m_data));
        EXPECT_FALSE(row.m_frictionOn(data.m_data));
        EXPECT_EQ(0, runtime[0]);
        EXPECT_EQ(0, runtime[row.m_clearedBytes - 1]);
        EXPECT_EQ(0xAB, runtime[row.m_clearedBytes]);

        row.m_enable(data.m_data, nullptr, false);
        EXPECT_FALSE(row.m_motorOn(data.m_data));
        EXPECT_TRUE(row.m_frictionOn(data.m_data));
    }
}

TEST(zvpJointSetupTest, RagdollDefaults)
{
    zvpRagdollConstraintData ragdoll;
    zvpRagdollLimitsData limits;
    const zvpTwistLimitConstraintAtom* twists[] = {&ragdoll.m_atoms.m_twistLimit, &limits.m_atoms.m_twistLimit};
    const zvpConeLimitConstraintAtom* cones[] = {&ragdoll.m_atoms.m_coneLimit, &limits.m_atoms.m_coneLimit};
    const zvpConeLimitConstraintAtom* planes[] = {&ragdoll.m_atoms.m_planesLimit, &limits.m_atoms.m_planesLimit};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(1, twists[i]->m_isEnabled);
        EXPECT_EQ(1, twists[i]->m_refAxis);
        EXPECT_EQ(0xBF060AA6u, bits(twists[i]->m_minAngle));
        EXPECT_EQ(0x3F060AA6u, bits(twists[i]->m_maxAngle));
        EXPECT_EQ(-100.0f, cones[i]->m_minAngle);
        EXPECT_EQ(1.0f, cones[i]->m_maxAngle);
        EXPECT_EQ(zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_ALIGNED, cones[i]->m_angleMeasurementMode);
        EXPECT_EQ(1, planes[i]->m_refAxisInB);
        EXPECT_EQ(zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR, planes[i]->m_angleMeasurementMode);
        EXPECT_EQ(-0.025f, planes[i]->m_minAngle);
        EXPECT_EQ(0, planes[i]->m_memOffsetToAngleOffset);
    }
    EXPECT_EQ(56, ragdoll.m_atoms.m_coneLimit.m_memOffsetToAngleOffset);
    EXPECT_EQ(16, limits.m_atoms.m_coneLimit.m_memOffsetToAngleOffset);
    ragdoll.setConeLimitStabilization(false);
    limits.setConeLimitStabilization(false);
    EXPECT_EQ(0, ragdoll.m_atoms.m_coneLimit.m_memOffsetToAngleOffset);
    EXPECT_EQ(0, limits.m_atoms.m_coneLimit.m_memOffsetToAngleOffset);
    EXPECT_EQ(3, ragdoll.m_atoms.m_angFriction.m_numFrictionAxes);
    EXPECT_FALSE(ragdoll.m_atoms.m_ragdollMotors.m_isEnabled);
    EXPECT_TRUE(ragdoll.isValid());
    EXPECT_TRUE(limits.isValid());
}

TEST(zvpJointSetupTest, AsymmetricConeTiltsFrameBAboutItsPlaneAxis)
{
    zvpRagdollConstraintData ragdoll;
    EXPECT_TRUE(ragdoll.setAsymmetricConeAngle(-0.2f, 0.6f));
    const zvRotationf& frameB = ragdoll.m_atoms.m_transforms.m_transformB.getRotation();
    // The twist axis x turned by -0.2 about the plane axis y.
    expectNear(zvVector4f(std::cos(0.2f), 0, std::sin(0.2f)), frameB.getColumn(0), 1e-6f);
    expectNear(zvVector4f(0, 1, 0), frameB.getColumn(1), 0.0f);
    EXPECT_NEAR(0.4f, ragdoll.m_atoms.m_coneLimit.m_maxAngle, 1e-7f);
    EXPECT_TRUE(frameB.isOrthonormal(1e-5f));
}

TEST(zvpJointSetupTest, ConeLimitRangeOfRagdollAndRagdollLimits)
{
    const zvReal pi = std::bit_cast<zvReal>(0x40490FDBu);
    zvpRagdollConstraintData ragdoll;
    zvpRagdollLimitsData limits;
    ragdoll.setConeAngularLimit(pi);
    limits.m_atoms.m_coneLimit.m_maxAngle = pi;
    EXPECT_TRUE(ragdoll.isValid());
    EXPECT_FALSE(limits.isValid());

    ragdoll.setConeAngularLimit(-0.1f);
    EXPECT_FALSE(ragdoll.isValid());
    ragdoll.setConeAngularLimit(1.0f);
    ragdoll.m_atoms.m_coneLimit.m_minAngle = -99.0f;
    EXPECT_FALSE(ragdoll.isValid());
    ragdoll.m_atoms.m_coneLimit.m_minAngle = -100.0f;
    ragdoll.m_atoms.m_twistLimit.m_minAngle = 1.0f;
    EXPECT_FALSE(ragdoll.isValid());
}

TEST(zvpJointSetupTest, RagdollAxesNotPerpendicularAssertButTheFramesAreWritten)
{
    const zvReal angle = 89.9f * 3.14159265f / 180.0f;
    const zvVector4f twist(1, 0, 0);
    const zvVector4f plane(std::cos(angle), std::sin(angle), 0);
    zvTest::MessageCapture capture;
    zvpRagdollConstraintData ragdoll;
    ragdoll.setInWorldSpace(identity(), identity(), zero, twist, plane);
    EXPECT_EQ(1, capture.countId(0x77ad7e93));
    expectNear(twist, ragdoll.m_atoms.m_transforms.m_transformA.getRotation().getColumn(0), 1e-6f);
    expectNear(plane, ragdoll.m_atoms.m_transforms.m_transformB.getRotation().getColumn(1), 1e-6f);

    zvpRagdollLimitsData limits;
    limits.setInWorldSpace(identity(), identity(), twist, plane);
    EXPECT_EQ(1, capture.countId(0x51e44d43));
    expectNear(plane, limits.m_atoms.m_rotations.m_rotationA.getColumn(1), 1e-6f);
}

TEST(zvpJointSetupTest, RagdollTargetIsFrameARelativeToFrameB)
{
    zvpRagdollConstraintData ragdoll;
    ragdoll.setInBodySpace(zero, zero, zvVector4f(0, 1, 0), zvVector4f(0, 0, 1), zvVector4f(1, 0, 0),
                           zvVector4f(0, 1, 0));
    zvMatrix3f target;
    ragdoll.getTarget(target);
    EXPECT_TRUE(target.isApproximatelyEqual(zvMatrix3f::getIdentity(), 1e-6f));

    zvRotationf cbRca;
    cbRca.setAxisAngle(zvVector4f(0, 0, 1), 0.5f);
    ragdoll.setTarget(cbRca);
    ragdoll.getTarget(target);
    EXPECT_TRUE(target.isApproximatelyEqual(cbRca, 1e-6f));

    // Bodies related by bRa give the target bRa frameA seen from frame B.
    zvRotationf bRa;
    bRa.setAxisAngle(zvVector4f(1, 0, 0), 0.3f);
    ragdoll.setTargetRelativeOrientationOfBodies(bRa);
    zvMatrix3f expected;
    expected.setMul(bRa, ragdoll.m_atoms.m_transforms.m_transformA.getRotation());
    EXPECT_TRUE(ragdoll.m_atoms.m_ragdollMotors.m_target_bRca.isApproximatelyEqual(expected, 0.0f));
}

TEST(zvpJointSetupTest, SliderAndPlaneSetups)
{
    zvTest::MessageCapture capture;
    zvpPrismaticConstraintData prismatic;
    prismatic.setInWorldSpace(identity(), identity(), zero, zvVector4f(0, 0, 2));
    EXPECT_TRUE(prismatic.isValid());
    expectNear(zvVector4f(0, 0, 1), prismatic.m_atoms.m_transforms.m_transformA.getRotation().getColumn(0), 1e-6f);
    expectNear(zvVector4f(0, 0, 1), prismatic.m_atoms.m_transforms.m_transformB.getRotation().getColumn(0), 1e-6f);
    EXPECT_EQ(0xFF7FFFEEu, bits(prismatic.m_atoms.m_linLimit.m_min));
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    prismatic.m_atoms.m_linLimit.m_min = 1.0f;
    prismatic.m_atoms.m_linLimit.m_max = 0.5f;
    EXPECT_FALSE(prismatic.isValid());

    // The plane normal is used as given.
    zvpPointToPlaneConstraintData plane;
    plane.setInBodySpace(zero, zero, zvVector4f(0, 3, 0));
    EXPECT_FALSE(plane.isValid());
    EXPECT_EQ(1, capture.countId(0xad7bbd78));
    expectNear(zvVector4f(0, 3, 0), plane.m_atoms.m_transforms.m_transformB.getRotation().getColumn(0), 0.0f);
    plane.setInBodySpace(zero, zero, zvVector4f(0, 1, 0));
    EXPECT_TRUE(plane.isValid());

    struct Mode
    {
        zvpLinearClearanceConstraintData::Type m_type;
        int m_axes;
    };
    const Mode modes[] = {{zvpLinearClearanceConstraintData::PRISMATIC, 3},
                          {zvpLinearClearanceConstraintData::HINGE, 2},
                          {zvpLinearClearanceConstraintData::BALL_SOCKET, 0}};
    for (const Mode& mode : modes)
    {
        zvpLinearClearanceConstraintData clearance;
        clearance.setInBodySpace(mode.m_type, zero, zero, zvVector4f(1, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0),
                                 zvVector4f(0, 1, 0));
        EXPECT_EQ(mode.m_axes, clearance.m_atoms.m_ang.m_numConstrainedAxes);
        EXPECT_EQ(0.0f, clearance.m_atoms.m_linLimit2.m_max);
        EXPECT_TRUE(clearance.isValid());
    }
}

TEST(zvpJointSetupTest, StiffSpringAndPulleyValidity)
{
    struct Case
    {
        zvReal m_a, m_b;
        bool m_stiffSpring, m_pulley;
    };
    // Stiff spring (length, maximum length); pulley (rope length, leverage).
    const Case cases[] = {{0, 0, false, false}, {1, 1, true, true}, {2, 1, false, true}, {2, 0, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_a << ", " << c.m_b);
        zvpStiffSpringConstraintData spring;
        spring.m_atoms.m_spring.m_length = c.m_a;
        spring.m_atoms.m_spring.m_maxLength = c.m_b;
        EXPECT_EQ(c.m_stiffSpring, spring.isValid());
        zvpPulleyConstraintData pulley;
        pulley.m_atoms.m_pulley.m_ropeLength = c.m_a;
        pulley.m_atoms.m_pulley.m_leverageOnBodyB = c.m_b;
        EXPECT_EQ(c.m_pulley, pulley.isValid());
    }
    EXPECT_FALSE(zvpStiffSpringConstraintData().isValid());
    EXPECT_FALSE(zvpPulleyConstraintData().isValid());
    EXPECT_EQ(1.0f, zvpPulleyConstraintData().m_atoms.m_pulley.m_leverageOnBodyB);
}

TEST(zvpJointSetupTest, DeformableFixedOffsetsAndStrengths)
{
    zvpDeformableFixedConstraintData data;
    EXPECT_EQ(ZV_REAL_MAX, data.m_atoms.m_lin.m_yieldStrengthDiag.getComponent(3));
    EXPECT_EQ(ZV_REAL_MAX, data.m_atoms.m_ang.m_ultimateStrengthDiag.getComponent(0));
    EXPECT_EQ(0.0f, data.m_atoms.m_ang.m_yieldStrengthOffDiag.getComponent(1));

    zvTransformf bodyA, bodyB, frame;
    bodyA.getRotation().setAxisAngle(zvVector4f(0, 1, 0), 0.7f);
    bodyA.setTranslation(zvVector4f(1, 2, 3));
    bodyB.getRotation().setAxisAngle(zvVector4f(1, 0, 0), -0.4f);
    bodyB.setTranslation(zvVector4f(-2, 0, 1));
    frame.getRotation().setAxisAngle(zvVector4f(0, 0, 1), 1.1f);
    frame.setTranslation(zvVector4f(0.5f, -1, 2));
    data.m_atoms.m_ang.m_offset.set(0.5f, 0.5f, 0.5f, 0.5f);
    data.setInWorldSpace(bodyA, bodyB, frame, frame);
    expectNear(zero, data.m_atoms.m_lin.m_offset, 0.0f);
    EXPECT_NEAR(0.0f, data.m_atoms.m_ang.m_offset.getImag().getComponent(0), 1e-6f);
    EXPECT_NEAR(0.0f, data.m_atoms.m_ang.m_offset.getImag().getComponent(2), 1e-6f);
    EXPECT_NEAR(1.0f, zvMath::fabs(data.m_atoms.m_ang.m_offset.getComponent<3>()), 1e-6f);

    // The linear offset is frame B's translation from frame A in body A.
    zvTransformf frameB = frame;
    frameB.setTranslation(zvVector4f(0.5f, -1, 3));
    data.setInWorldSpace(bodyA, bodyB, frame, frameB);
    zvVector4f offsetInWorld;
    offsetInWorld.setRotatedDir(bodyA.getRotation(), data.m_atoms.m_lin.m_offset);
    expectNear(zvVector4f(0, 0, 1), offsetInWorld, 1e-6f);

    zvMatrix3f yield, ultimate;
    yield.setColumns(zvVector4f(1, 2, 3), zvVector4f(2, 4, 5), zvVector4f(3, 5, 6));
    ultimate.setDiagonal(7, 8, 9);
    data.setLinearStrength(yield, ultimate);
    expectNear(zvVector4f(1, 4, 6), data.m_atoms.m_lin.m_yieldStrengthDiag, 0.0f);
    expectNear(zvVector4f(2, 3, 5), data.m_atoms.m_lin.m_yieldStrengthOffDiag, 0.0f);
    expectNear(zvVector4f(7, 8, 9), data.m_atoms.m_lin.m_ultimateStrengthDiag, 0.0f);
    data.setAngularStrength(ultimate, yield);
    expectNear(zvVector4f(2, 3, 5), data.m_atoms.m_ang.m_ultimateStrengthOffDiag, 0.0f);
}

TEST(zvpJointSetupTest, RotationalOrientations)
{
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 1, 0), 0.9f);
    zvpRotationalConstraintData data;
    data.setRelativeOrientation(q);
    zvRotationf expected;
    expected.setFromQuaternion(q);
    EXPECT_TRUE(data.m_atoms.m_rotations.m_rotationA.isApproximatelyEqual(zvMatrix3f::getIdentity(), 0.0f));
    EXPECT_TRUE(data.m_atoms.m_rotations.m_rotationB.isApproximatelyEqual(expected, 0.0f));
    EXPECT_TRUE(data.isValid());
    EXPECT_EQ(3, data.m_atoms.m_ang.m_numConstrainedAxes);
}

TEST(zvpJointSetupTest, WheelSteeringTurnsTheAxleAboutTheSteeringAxis)
{
    zvTest::MessageCapture capture;
    zvpWheelConstraintData wheel;
    const zvVector4f axle(1, 0, 0), steering(0, 1, 0);
    wheel.setInBodySpace(zero, zero, axle, axle, zvVector4f(0, 1, 0), steering);
    EXPECT_TRUE(wheel.isValid());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();

    const zvRotationf& steeringB = wheel.m_atoms.m_steeringBase.m_rotationB;
    struct Case
    {
        zvReal m_angle, m_turn;
    };
    const zvReal pi = 3.14159265f;
    const Case cases[] = {{0.3f, 0.3f}, {2.0f, pi - 2.0f}, {-0.5f, -0.5f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_angle);
        wheel.setSteeringAngle(c.m_angle);
        // Turning x about y by t gives (cos t, 0, -sin t).
        expectNear(zvVector4f(std::cos(c.m_turn), 0, -std::sin(c.m_turn)), steeringB.getColumn(0), 1e-6f);
        expectNear(steering, steeringB.getColumn(1), 0.0f);
        EXPECT_TRUE(steeringB.isOrthonormal(1e-5f));
    }
    expectNear(axle, steeringB.getColumn(0), 0.0f);

    const zvVector4f diagonal(0.70710678f, 0.70710678f, 0);
    wheel.setInWorldSpace(identity(), identity(), zero, axle, zvVector4f(0, 1, 0), diagonal);
    EXPECT_EQ(1, capture.countId(0x4ac33b29));
    wheel.setInBodySpace(zero, zero, axle, axle, zvVector4f(0, 1, 0), diagonal);
    EXPECT_EQ(1, capture.countId(0xad78dd9a));

    wheel.m_atoms.m_lin0Limit.m_min = 1.0f;
    EXPECT_FALSE(wheel.isValid());
}

TEST(zvpJointSetupTest, WheelFrictionAxleOperations)
{
    zvpWheelFrictionConstraintData data;
    EXPECT_FALSE(data.isValid());
    zvTest::MessageCapture capture;
    data.initFrictionAtom(nullptr, 0.3f);
    EXPECT_EQ(1, capture.countId(0x58a783b7));
    data.setInvInertia(2.0f);
    EXPECT_EQ(0.0f, data.getSpinVelocity());
    EXPECT_FALSE(data.isValid());

    zvpWheelFrictionConstraintData::Axle axle = {};
    data.initFrictionAtom(&axle, 0.3f);
    EXPECT_TRUE(data.isValid());
    const zvpWheelFrictionConstraintAtom& f = data.m_atoms.m_friction;
    EXPECT_EQ(ZV_REAL_MAX, f.m_maxFrictionForce);
    EXPECT_EQ(1, f.m_forwardAxis);
    EXPECT_EQ(2, f.m_sideAxis);
    EXPECT_EQ(1, f.m_isEnabled);
    EXPECT_EQ(0.3f, f.m_radius);

    data.setInvInertia(4.0f);
    EXPECT_EQ(4.0f, axle.m_invInertia);
    EXPECT_EQ(0.25f, axle.m_inertia);
    data.setInvInertia(0.0f);
    EXPECT_EQ(0.0f, axle.m_invInertia);
    EXPECT_EQ(0.0f, axle.m_inertia);
    data.setSpinVelocity(3.5f);
    EXPECT_EQ(3.5f, axle.m_spinVelocity);
    EXPECT_EQ(3.5f, data.getSpinVelocity());
    data.setImpulseScaling(0.5f, 9.0f);
    EXPECT_EQ(0.5f, axle.m_impulseScaling);
    EXPECT_EQ(9.0f, axle.m_impulseMax);

    data.m_atoms.m_friction.m_frictionImpulse[1] = 2.0f;
    data.m_atoms.m_friction.m_slipImpulse[0] = 3.0f;
    EXPECT_EQ(2.0f, data.getSideFrictionImpulse());
    EXPECT_EQ(3.0f, data.getForwardSlipImpulse());
    data.resetImpulses();
    EXPECT_EQ(0.0f, data.getSideFrictionImpulse());
    EXPECT_EQ(0.0f, data.getForwardSlipImpulse());

    capture.clear();
    data.setInWorldSpace(identity(), identity(), zero, zvVector4f(1, 0, 0), zvVector4f(0.001f, 1, 0));
    EXPECT_EQ(1, capture.countId(0xb53df472));
}

TEST(zvpJointSetupTest, GearAxesAndRadii)
{
    zvTest::MessageCapture capture;
    zvpRackAndPinionConstraintData rack;
    const zvVector4f x(1, 0, 0), y(0, 1, 0);
    rack.setInBodySpace(zero, zero, x, y, 0.0f, zvpRackAndPinionConstraintData::TYPE_RACK_AND_PINION);
    EXPECT_FALSE(rack.isValid());
    EXPECT_EQ(1, capture.countId(0x4b2bf185));
    rack.setInBodySpace(zero, zero, x, y, -0.1f, zvpRackAndPinionConstraintData::TYPE_SCREW);
    EXPECT_TRUE(rack.isValid());
    EXPECT_TRUE(rack.m_atoms.m_rackAndPinion.m_isScrew);
    rack.setInBodySpace(zero, zero, x, y, 1.0f, zvpRackAndPinionConstraintData::Type(5));
    EXPECT_FALSE(rack.m_atoms.m_rackAndPinion.m_isScrew);

    capture.clear();
    // Squared length 1.000008 is within the tolerance, length 1.01 is not.
    const zvVector4f nearlyUnit(std::sqrt(1.000008f), 0, 0);
    rack.setInWorldSpace(identity(), identity(), zero, nearlyUnit, y, 1.0f,
                         zvpRackAndPinionConstraintData::TYPE_RACK_AND_PINION);
    EXPECT_FALSE(capture.hasId(0xad234232));
    rack.setInWorldSpace(identity(), identity(), zero, zvVector4f(1.01f, 0, 0), y, 1.0f,
                         zvpRackAndPinionConstraintData::TYPE_RACK_AND_PINION);
    EXPECT_EQ(1, capture.countId(0xad234232));
    rack.setInBodySpace(zero, zero, x, zvVector4f(0, 1.01f, 0), 1.0f,
                        zvpRackAndPinionConstraintData::TYPE_RACK_AND_PINION);
    EXPECT_EQ(1, capture.countId(0xad234231));

    zvpCogWheelConstraintData cog;
    cog.setInBodySpace(zero, x, 0.5f, zero, zvVector4f(0, 0, 1.01f), 2.0f);
    EXPECT_EQ(1, capture.countId(0xad234233));
    cog.setInWorldSpace(identity(), identity(), zero, x, 0.5f, zero, y, -2.0f);
    EXPECT_TRUE(cog.isValid());
    EXPECT_EQ(-2.0f, cog.m_atoms.m_cogWheels.m_cogWheelRadiusB);
    cog.m_atoms.m_cogWheels.m_cogWheelRadiusA = 0.0f;
    EXPECT_FALSE(cog.isValid());
}
