/*
 * Checks the builders that write solver rows, limits, friction and special schemas, mostly by
 * reading the output buffer back at byte offsets. Schema builders advance the output, so
 * consecutive calls in a test lie one behind the other and a later offset is the sum of the
 * earlier sizes; a plain row builder leaves the output alone. The schema type replaces the low
 * byte of the first float, so that float is compared with a tolerance or bit by bit. Where lever
 * arms matter, the expected masses come from double precision helpers.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpCompositeSchemaBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpLimitFrictionBuilders.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using zvpTest::Body;
using zvpTest::Fixture;

namespace
{
    // The inverse inertia differs per axis, so a lever arm term taken about the wrong axis changes
    // the diagonal.
    Body offsetBody(zvReal x, zvReal y, zvReal z)
    {
        Body b;
        b.m_centerOfMass.set(x, y, z);
        b.m_invInertia.set(0.5f, 2.0f, 1.0f);
        return b;
    }
} // namespace

TEST(zvpElementaryRows, LinearRowsCarryTheirBoundsAndFactors)
{
    const Body a = offsetBody(0, 1, 0), b = offsetBody(2, 0, 0);
    zvp1dLinearLimitInfo info;
    info.m_pivotA.set(1, 0, 0);
    info.m_pivotB.set(1, 0, 0.5f);
    info.m_constrainedDofW.set(0, 0, 1);
    info.m_min = -0.1f;
    info.m_max = 0.2f;
    const double diagAB = zvpTest::linearDiag(a, b, info.m_constrainedDofW, info.m_pivotA, info.m_pivotB);
    const double diagAA = zvpTest::linearDiag(a, b, info.m_constrainedDofW, info.m_pivotA, info.m_pivotA);
    const zvReal gapRhs = 36.0f * 0.5f;

    Fixture f(a, b);
    zvpBuildJacobianSchemaType5(info, f.m_in, f.m_out);
    zvpBuildJacobianSchemaType8(info, f.m_in, f.m_out);
    zvp1dLinearBilateralUserTauInfo soft;
    // Copies just the bilateral base part, pivots and direction; the limits of info are dropped,
    // and tau and damping are set below.
    static_cast<zvp1dLinearBilateralInfo&>(soft) = info;
    soft.m_tau = 0.3f;
    soft.m_damping = 0.4f;
    zvpBuildJacobianSchemaType7(soft, f.m_in, f.m_out);
    zvpBuildJacobianSchemaType5Rhs(info, zvSimdReal(2.0f), f.m_in, f.m_out);
    ASSERT_EQ(f.written(), 48 + 64 + 64 + 48);

    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
    // In a linear row the floats at 12, 28 and 44 are right-hand side, effective mass and
    // diagonal. The pivots are 0.5 apart along the constrained axis, which gives 36 * 0.5 = 18.
    EXPECT_NEAR(f.floatAt(12), gapRhs, 1e-4f);
    EXPECT_NEAR(f.floatAt(44), diagAA, 1e-5); // both lever arms from pivot A
    EXPECT_NEAR(f.floatAt(28), 0.9 / diagAA, 1e-5);

    EXPECT_EQ(f.typeAt(48), zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_LIMITS);
    EXPECT_NEAR(f.floatAt(48 + 44), diagAB, 1e-5);
    // The limits are stored negated and scaled by the right-hand side factor: the minimum -0.1
    // becomes 3.6 and the maximum 0.2 becomes -7.2.
    EXPECT_FLOAT_EQ(f.floatAt(48 + 48), 0.1f * 36.0f);
    EXPECT_FLOAT_EQ(f.floatAt(48 + 52), -0.2f * 36.0f);

    EXPECT_EQ(f.typeAt(112), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_USER_TAU);
    EXPECT_NEAR(f.floatAt(112 + 28), 1.0 / diagAB, 1e-5); // factor 1
    EXPECT_EQ(f.floatAt(112 + 48), 0.3f);
    EXPECT_EQ(f.floatAt(112 + 52), 0.4f);

    EXPECT_EQ(f.typeAt(176), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
    // The given value 2 takes the place of the pivot gap, so the right-hand side is 2 * 36 = 72
    // and not 18.
    EXPECT_FLOAT_EQ(f.floatAt(176 + 12), 72.0f);

    zvp1Lin2AngJacobian row;
    zvpBuildJacobianRowRhs(info, zvSimdReal(2.0f), f.m_in, row);
    EXPECT_EQ(row.m_linear0.getComponent<0>(), 0.0f); // the row alone carries no type
    EXPECT_EQ(row.getRhs().getReal(), 72.0f);
    EXPECT_EQ(f.written(), 224);
}

TEST(zvpElementaryRows, FrictionRowFeedsBackTheResidual)
{
    Fixture f;
    const zvpSolverResults last = {1.0f, 0.25f};
    zvp1dLinearFrictionInfo info;
    info.m_pivot.set(0, 0, 0);
    info.m_constrainedDofW.set(1, 0, 0);
    info.m_maxFrictionForce = 6.0f;
    info.m_lastSolverResults = &last;
    zvTest::MessageCapture capture;
    zvpBuildJacobianSchemaMaxImpulse(info, f.m_in, f.m_out);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_FRICTION);
    // The last residual 0.25 returns as 0.25 * 36 = 9, and the force 6 becomes an impulse of 6 /
    // 60 = 0.1.
    EXPECT_FLOAT_EQ(f.floatAt(12), 9.0f);
    EXPECT_FLOAT_EQ(f.floatAt(48), 0.1f);
    // A zero force is reported, yet the schema is still written with a maximum impulse of 0 and
    // the output moves on by another 64 bytes.
    info.m_maxFrictionForce = 0.0f;
    zvpBuildJacobianSchemaMaxImpulse(info, f.m_in, f.m_out);
    EXPECT_EQ(capture.count("maxImpulse > 0.0f"), 1);
    EXPECT_EQ(f.floatAt(64 + 48), 0.0f);
    EXPECT_EQ(f.written(), 128);
}

TEST(zvpElementaryRows, AngularRowAndTypeSetters)
{
    Fixture f;
    zvp1dAngularBilateralInfo info;
    info.m_zeroErrorAxisAinW.set(0, 1, 0.1f);
    info.m_constrainedDofW.set(1, 0, 0);
    info.m_perpZeroErrorAxisBinW.set(0, 0, 1);
    zvpBuildJacobianSchemaType12(info, f.m_in, f.m_out);
    EXPECT_EQ(f.written(), 32);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR);
    // An angular row has its mass at 12 and its right-hand side at 28. The error is the dot
    // product of A's axis with B's perpendicular axis, 0.1, and 0.1 * -36 = -3.6.
    EXPECT_NEAR(f.floatAt(28), -3.6f, 1e-5f);
    // Each body adds 1 to the diagonal, and the small float epsilon keeps the division defined for
    // a zero diagonal.
    EXPECT_NEAR(f.floatAt(12), 0.9 / (2.0 + 1.1920929e-7), 1e-5);
    EXPECT_NEAR(f.floatAt(16), -1.0f, 1e-6f); // body B turns the other way

    zvpJacobianSchema* s = reinterpret_cast<zvpJacobianSchema*>(f.m_buffer + 64);
    // The setter returns the address 48 bytes on, behind the row, where the motor's own fields
    // begin.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(zvpSetSchemaType10(s)), f.m_buffer + 112);
    EXPECT_EQ(f.typeAt(64), zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_MOTOR);
    zvpSetSchemaType8(s, -1.0f, 2.0f);
    EXPECT_EQ(f.typeAt(64), zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_LIMITS);
    // Unlike the limit builder, the setter stores the bound as given, without scaling or negating
    // it.
    EXPECT_EQ(f.floatAt(64 + 52), 2.0f);
}

TEST(zvpElementaryRows, ModifierSchemas)
{
    Fixture f;
    zvpWriteSetMassSchema(zvVector4f(1, 2, 3, 4), zvVector4f(5, 6, 7, 8), f.m_out);
    zvpWriteAddVelocitySchema(zvVector4f(1, 0, 0), 1, f.m_out);
    zvMatrix3f a, b;
    a.setIdentity();
    // Distinct diagonal entries show whether the second matrix arrives in its place. It starts 48
    // bytes into the schema; column 1 is another 16 on and its component 1 another 4, where 3 is
    // expected.
    b.setDiagonal(2, 3, 4);
    zvpWriteSetCenterOfMassSchema(a, b, f.m_out);
    ASSERT_EQ(f.written(), 32 + 32 + 96);
    // The bits of 1.0f are 0x3F800000, so writing type 29 into the low byte gives 0x3F80001D.
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_SET_MASS);
    // The type replaces the lowest byte directly, with no epsilon added first.
    EXPECT_EQ(std::bit_cast<zvUint32>(f.floatAt(0)), (std::bit_cast<zvUint32>(1.0f) & ~0xFFu) | 29u);
    EXPECT_EQ(f.floatAt(28), 8.0f);
    EXPECT_EQ(f.typeAt(32), zvpJacobianSchema::SCHEMA_TYPE_ADD_VELOCITY);
    EXPECT_EQ(f.at<zvpJacobianAddVelocitySchema>(32).m_bodyIndex, 1);
    EXPECT_EQ(f.typeAt(64), zvpJacobianSchema::SCHEMA_TYPE_SET_CENTER_OF_MASS);
    EXPECT_EQ(f.floatAt(64 + 48 + 16 + 4), 3.0f);
}

TEST(zvpElementaryRows, AngleAboutBisector)
{
    alignas(4) zvReal angle = 0.0f;
    zvVector4f axis;
    const zvReal t = 0.3f;
    // c is d turned by t about z.
    zvpComputeAngleAboutBisector(zvVector4f(0, 0, 1), zvVector4f(0, 0, 1), zvVector4f(std::cos(t), std::sin(t), 0),
                                 zvVector4f(1, 0, 0), axis, &angle);
    // The angle is signed: c is ahead of d by 0.3 about the bisector z, so it comes out positive.
    EXPECT_NEAR(angle, t, 1e-4f);
    EXPECT_NEAR(axis.getComponent<2>(), 1.0f, 1e-6f);
    // Opposite a and b: the axis is b.
    zvpComputeAngleAboutBisector(zvVector4f(0, 1, 0), zvVector4f(0, -1, 0), zvVector4f(1, 0, 0), zvVector4f(0, 0, 1),
                                 axis, &angle);
    EXPECT_TRUE(axis.allExactlyEqual<3>(zvVector4f(0, -1, 0)));
    zvTest::MessageCapture capture;
    // The aligned array makes bytes + 1 misaligned for certain, and its 8 bytes leave room for a
    // float written at that address.
    alignas(4) char bytes[8];
    zvpComputeAngleAboutBisector(zvVector4f(0, 1, 0), zvVector4f(0, 1, 0), zvVector4f(1, 0, 0), zvVector4f(0, 0, 1),
                                 axis, reinterpret_cast<zvReal*>(bytes + 1));
    EXPECT_TRUE(capture.contains("pointer must be aligned to native size of zvFloat32."));
}

TEST(zvpLimitFrictionRows, AngularLimitTerms)
{
    Fixture f;
    zvp1dAngularLimitInfo info;
    info.m_constrainedDofW.set(0, 1, 0);
    info.m_computedAngle_min = -0.5f;
    info.m_computedAngle_max = 0.5f;
    info.m_computedAngle = 0.2f;
    info.m_tauFactor = 0.6f;
    zvpBuild1dAngularLimitsSchema(info, f.m_in, f.m_out);
    EXPECT_EQ(f.written(), 48);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_LIMITS);
    // The angle is stored as -0.2 * 60 = -12, while the bounds use the other factor: 0.5 * 36 = 18
    // for the minimum and -0.5 * 36 = -18 for the maximum.
    EXPECT_FLOAT_EQ(f.floatAt(28), -12.0f);
    EXPECT_FLOAT_EQ(f.floatAt(32), 18.0f);
    EXPECT_FLOAT_EQ(f.floatAt(36), -18.0f);
    EXPECT_FLOAT_EQ(f.floatAt(40), 0.6f);
    // The mass is the tau factor over the two unit inertias, 0.6 / 2 = 0.3.
    EXPECT_NEAR(f.floatAt(12), 0.6f / 2.0f, 1e-6f);
}

TEST(zvpLimitFrictionRows, AngularFrictionPerAxis)
{
    Fixture f;
    const zvVector4f axes[2] = {zvVector4f(1, 0, 0), zvVector4f(0, 0, 1)};
    // The 9.0 entries are decoys: the results of an axis lie two apart, so stepping by one would
    // bring 9 into the second row.
    const zvpSolverResults last[4] = {{0, 0.1f}, {0, 9.0f}, {0, 0.2f}, {0, 9.0f}};
    zvp1dAngularFrictionInfo info = {axes, last, 3.0f, 2};
    EXPECT_EQ(zvpBuild1dAngularFrictionSchemas(info, f.m_in, f.m_out), 2);
    ASSERT_EQ(f.written(), 96);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(f.typeAt(48 * i), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_FRICTION);
        EXPECT_FLOAT_EQ(f.floatAt(48 * i + 28), 36.0f * (0.1f + 0.1f * i)); // residuals of results 0 and 2
        // The torque 3 becomes an impulse, 3 / 60 = 0.05, the same for both axes.
        EXPECT_FLOAT_EQ(f.floatAt(48 * i + 32), 0.05f);
        EXPECT_EQ(f.at<zvpJacobian1dAngularFrictionSchema>(48 * i).m_frictionAxisIndex, i);
    }
    info.m_maxFrictionTorque = -1.0f;
    zvTest::MessageCapture capture;
    zvpBuild1dAngularFrictionSchemas(info, f.m_in, f.m_out);
    // The message appears once for the whole call, although two axes are built.
    EXPECT_EQ(capture.count("Friction with negative maximal impulse not allowed"), 1);
}

// With both pivots on their fixed pivots the rope parts have no length and hence no direction. The
// rows must then fall back to the x axis, with B's scaled by the leverage to -2.
TEST(zvpCompositeSchemas, PulleyOnItsFixedPivots)
{
    Fixture f;
    zvpPulleyGeometry g;
    g.m_pivotA.set(1, 2, 3);
    g.m_fixedPivotA = g.m_pivotA;
    g.m_pivotB.set(-1, 0, 0);
    g.m_fixedPivotB = g.m_pivotB;
    g.m_ropeLength = 4.0f;
    g.m_leverageOnBodyB = 2.0f;
    zvpBuildPulleySchema(g, f.m_in, f.m_out);
    EXPECT_EQ(f.written(), 64);
    const auto& s = f.at<zvpJacobian1dPulleySchema>(0);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_PULLEY);
    EXPECT_NEAR(s.m_jac.m_linear[0].getComponent<0>(), 1.0f, 2e-6f); // type bits in the low byte
    EXPECT_TRUE(s.m_jac.m_linear[1].allExactlyEqual<3>(zvVector4f(-2, 0, 0)));
    // The free rope counts as negative: (0 + 2 * 0 - 4) * 60 = -240.
    EXPECT_FLOAT_EQ(f.floatAt(12), -4.0f * 60.0f);
}

TEST(zvpCompositeSchemas, PulleyEffectiveMassAndRopeExcess)
{
    Body a = offsetBody(0, 0, 0), b = offsetBody(3, 0, 0);
    Fixture f(a, b);
    zvpPulleyGeometry g;
    g.m_pivotA.set(0, 1, 0);
    g.m_fixedPivotA.set(0, 4, 0);
    g.m_pivotB.set(3, 1, 0);
    g.m_fixedPivotB.set(3, 5, 0);
    g.m_ropeLength = 10.0f;
    g.m_leverageOnBodyB = 2.0f;
    zvpBuildPulleySchema(g, f.m_in, f.m_out);
    // |eA| + 2 |eB| - rope = 3 + 8 - 10.
    EXPECT_NEAR(f.floatAt(12), 60.0f, 1e-3f);
    const zvVector4f uA(0, 1, 0), uB(0, -1, 0);
    // The leverage enters squared, 2 * 2 = 4. Both lever arms (0, 1, 0) are parallel to the rope,
    // so the angular terms vanish and the diagonal is 1 + 4 = 5, which gives a mass of 0.9 / 5 =
    // 0.18.
    const double diag = zvpTest::angularTerm(a, zvpTest::cross({0, 1, 0}, zvpTest::toD(uA))) +
                        4.0 * zvpTest::angularTerm(b, zvpTest::cross({0, 1, 0}, zvpTest::toD(uB))) + 1.0 + 4.0 +
                        1.1920929e-7;
    EXPECT_NEAR(f.floatAt(44), 0.9 / diag, 1e-6);
}

TEST(zvpCompositeSchemas, StableAngularIdentityFrames)
{
    zvpTest::Body a;
    a.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 0.5f);
    Fixture f(a, a);
    // The constraint frame equals the body's own rotation, so the 0.5 turn has to cancel out of
    // the stored quaternions.
    zvMatrix3f rotation = a.m_rotation;
    zvpBuildStableAngular3dSchema(rotation, rotation, f.m_in, zvSimdReal(7.0f), f.m_out);
    EXPECT_EQ(f.written(), 48);
    const auto& s = f.at<zvpStableAngularSchema3d>(0);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_STABLE_ANGULAR_3D);
    EXPECT_FLOAT_EQ(s.m_tauTimesInvDeltaTime, 36.0f);
    EXPECT_EQ(s.m_maxAngularImpulse, 7.0f);
    // The absolute value is needed because q and -q describe the same rotation.
    EXPECT_NEAR(std::fabs(s.m_qA.getComponent<3>()), 1.0f, 1e-6f); // frame = body: no rotation in the principal frame
    EXPECT_TRUE(s.m_qA.allEqual<4>(s.m_qB, zvSimdReal(1e-7f)));
}
