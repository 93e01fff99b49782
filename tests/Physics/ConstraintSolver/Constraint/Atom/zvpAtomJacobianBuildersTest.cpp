/*
 * Runs the functions that turn constraint atoms into solver rows and checks the bytes they write.
 * A builder test sets up a Fixture, passes its m_in and m_out to a builder, and reads row types
 * and floats back by byte offset. Builds on one fixture append to each other, so an offset depends
 * on the sizes of the rows before it and on the order of the calls, until rewind starts again at
 * the front. The functions that move local frames into the world are tested first and write no
 * rows.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpAtomJacobianBuilders.h>

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using zvpTest::Body;
using zvpTest::Fixture;

namespace
{
    // An unrotated frame at the given pivot, so its axes are the world axes and a row's error can
    // be read off the pivots alone.
    zvTransformf frameAt(const zvVector4f& pivot)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(pivot);
        return t;
    }

    // No instance is constructed in these bytes. The pointer serves as an address and must not be
    // read through.
    alignas(16) char instances[16];
    zvpConstraintInstance* const s_instance = reinterpret_cast<zvpConstraintInstance*>(instances);
} // namespace

TEST(zvpWorldFrames, LocalFramesMovedByTheBodies)
{
    Body a, b;
    // A quarter turn about z takes x to y, so A's pivot (1, 0, 0) becomes (0, 1, 0), and the
    // centre of mass (1, 0, 0) moves it to (1, 1, 0). B is not turned: (0, 1, 0) plus (0, 0, 5)
    // gives (0, 1, 5).
    a.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 1.5707964f);
    a.m_centerOfMass.set(1, 0, 0);
    b.m_centerOfMass.set(0, 0, 5);
    Fixture f(a, b);
    zvpSetLocalTransformsConstraintAtom transforms;
    transforms.m_transformA = frameAt(zvVector4f(1, 0, 0));
    transforms.m_transformB = frameAt(zvVector4f(0, 1, 0));
    zvTransformf frameA, frameB;
    zvpComputeWorldFrames(transforms, f.m_in, frameA, frameB);
    EXPECT_TRUE(frameA.getTranslation().allEqual<3>(zvVector4f(1, 1, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(frameA.getRotation().getColumn<0>().allEqual<3>(zvVector4f(0, 1, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(frameB.getTranslation().allEqual<3>(zvVector4f(0, 1, 5), zvSimdReal(1e-6f)));

    zvpSetLocalTranslationsConstraintAtom translations;
    translations.m_translationA.set(1, 0, 0);
    translations.m_translationB.set(0, 0, 1);
    zvVector4f pA, pB;
    zvpComputeWorldPivots(translations, f.m_in, pA, pB);
    EXPECT_TRUE(pA.allEqual<3>(zvVector4f(1, 1, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(pB.allEqual<3>(zvVector4f(0, 0, 6), zvSimdReal(1e-6f)));

    zvpSetLocalRotationsConstraintAtom rotations;
    rotations.m_rotationA.setIdentity();
    rotations.m_rotationB.setAxisAngle(zvVector4f(1, 0, 0), 1.5707964f);
    zvMatrix3f rA, rB;
    zvpComputeWorldRotations(rotations, f.m_in, rA, rB);
    // A's local rotation is the identity, so this is the body's quarter turn, which takes y to -x.
    // B shows the opposite case: the body is unturned and the local quarter turn about x takes y
    // to z.
    EXPECT_TRUE(rA.getColumn<1>().allEqual<3>(zvVector4f(-1, 0, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(rB.getColumn<1>().allEqual<3>(zvVector4f(0, 0, 1), zvSimdReal(1e-6f)));
}

namespace
{
    int s_bridgeCalls = 0;
    // Plays the bridged constraint: it counts the call and begins its constraint with a header of
    // its own, as the test did for the outer one.
    void bridgedBuild(zvpConstraintData*, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        s_bridgeCalls++;
        in.m_beginConstraints(in, out.m_jacobianSchemas, nullptr, 8);
    }
} // namespace

TEST(zvpAtomWrappers, BridgeRewindsTheHeaderAndHandsOver)
{
    Fixture f;
    // Writes the outer header that the bridge has to take back. Without the rewind, two headers of
    // 32 bytes would stand in the buffer and written() would give 64.
    f.m_in.m_beginConstraints(f.m_in, f.m_out.m_jacobianSchemas, nullptr, 8);
    zvpBridgeConstraintAtom bridge;
    bridge.m_buildJacobianFunc = &bridgedBuild;
    zvpBuildBridgeJacobian(bridge, f.m_in, f.m_out);
    EXPECT_EQ(s_bridgeCalls, 1);
    EXPECT_EQ(f.written(), 32); // one header: the bridged constraint's own

    bridge.m_buildJacobianFunc = ZV_NULL; // as loaded, before its data is initialised
    zvTest::MessageCapture capture;
    zvpBuildBridgeJacobian(bridge, f.m_in, f.m_out);
    // The header left by the first call is rewound here too, but no build follows it, so the
    // buffer ends up empty.
    EXPECT_EQ(f.written(), 0);
    EXPECT_TRUE(capture.contains("The bridge atom has no build function."));
}

TEST(zvpAtomWrappers, RowsOfTheSimplestAtoms)
{
    Fixture f;
    zvTransformf frameA = frameAt(zvVector4f(0, 0, 0)), frameB = frameAt(zvVector4f(0, 0.5f, 0));
    zvpLinConstraintAtom lin;
    lin.m_axisIndex = 1;
    zvpBuildLinJacobian(lin, frameA, frameB, f.m_in, f.m_out);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
    // The pivots are 0.5 apart along axis 1, and 36 is tau times the inverse time step, the value
    // the stabilized schema is checked for further down. The right side is thus 18.
    EXPECT_FLOAT_EQ(f.floatAt(12), 0.5f * 36.0f);
    EXPECT_FLOAT_EQ(f.floatAt(4), 1.0f); // axis 1 of frame B

    zvpLinSoftConstraintAtom soft;
    soft.m_axisIndex = 0;
    soft.m_tau = 0.2f;
    soft.m_damping = 0.3f;
    zvpBuildLinSoftJacobian(soft, frameA, frameB, f.m_in, f.m_out);
    // The three rows lie one after another: the plain row takes 48 bytes, the soft row 64 and the
    // limit row 64. That gives the offsets 48 and 112 and the total of 176.
    EXPECT_EQ(f.typeAt(48), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_USER_TAU);
    EXPECT_EQ(f.floatAt(48 + 48), 0.2f);

    zvpLinLimitConstraintAtom limit;
    limit.m_axisIndex = 2;
    limit.m_min = -1.0f;
    limit.m_max = 1.0f;
    zvpBuildLinLimitJacobian(limit, frameA, frameB, f.m_in, f.m_out);
    EXPECT_EQ(f.typeAt(112), zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_LIMITS);
    EXPECT_EQ(f.floatAt(112 + 48), 36.0f);
    EXPECT_EQ(f.written(), 176);
}

TEST(zvpAtomWrappers, AngularRowsDriveTheMeasuredErrorAway)
{
    // B is turned by a small angle about y against A: the rows about y carry the error.
    const zvReal t = 0.01f;
    zvMatrix3f rotA;
    rotA.setIdentity();
    zvRotationf rotB;
    rotB.setAxisAngle(zvVector4f(0, 1, 0), t);
    struct Case
    {
        const char* name;
        // The first constrained axis and how many follow from it: 1, 1 is y alone, while 0, 2 is x
        // and y. The ranges all include y, the axis B is turned about.
        int first, num;
        int rows;
    };
    for (const Case c : {Case{"one axis", 1, 1, 1}, Case{"two axes", 0, 2, 2}, Case{"three axes", 0, 3, 3}})
    {
        Fixture f;
        zvpAngConstraintAtom atom;
        atom.m_firstConstrainedAxis = zvUint8(c.first);
        atom.m_numConstrainedAxes = zvUint8(c.num);
        zvpBuildAngJacobian(atom, rotA, rotB, f.m_in, f.m_out);
        ASSERT_EQ(f.written(), 32 * c.rows) << c.name;
        // Each row's target velocity, along its axis, is -rhsFactor times the error it sees; relative angular
        // velocity wA - wB along y that reduces a positive turn of B about y is positive.
        zvReal yRhs = 0.0f;
        for (int r = 0; r < c.rows; r++)
        {
            const zvReal axisY = f.floatAt(32 * r + 4);
            // Weighting each right side by the y part of its axis singles out the row about y,
            // wherever it stands among the rows. The sum is then 36 * sin(0.01), about 0.36, in
            // all three cases.
            yRhs += axisY * f.floatAt(32 * r + 28);
            EXPECT_EQ(f.typeAt(32 * r), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR);
        }
        EXPECT_NEAR(yRhs, 36.0f * std::sin(t), 1e-4f) << c.name;
    }
    zvp2dAngConstraintAtom hinge;
    hinge.m_freeRotationAxis = 0;
    Fixture f;
    zvpBuild2dAngJacobian(hinge, rotA, rotB, f.m_in, f.m_out);
    // One free axis leaves two constrained ones, so two rows of 32 bytes.
    EXPECT_EQ(f.written(), 64);
}

TEST(zvpBallSocketJacobian, OldMethodRowsAndBreachLimit)
{
    Fixture f;
    zvpBallSocketConstraintAtom atom;
    atom.m_solvingMethod = zvpConstraintAtom::METHOD_OLD;
    const zvTransformf frameA = frameAt(zvVector4f(0, 0, 0)), frameB = frameAt(zvVector4f(0, 0, 0.1f));
    const zvVector4f lever(0, 0, 0);
    zvpBuildBallSocketJacobian(atom, f.m_in, frameA, frameB, lever, lever, zvSimdReal_Max, zvSimdReal_Max, f.m_out);
    ASSERT_EQ(f.written(), 144);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(f.typeAt(48 * i), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
    // The gap of 0.1 lies along z, so it shows in the third row, which starts at 2 * 48 = 96: 0.1
    // * 36 = 3.6.
    EXPECT_NEAR(f.floatAt(96 + 12), 0.1f * 36.0f, 1e-5f);

    atom.setBreachImpulse(50.0f);
    // Without this the second build would append after byte 144 and the checks would read the old
    // rows again.
    f.rewind();
    zvpBuildBallSocketJacobian(atom, f.m_in, frameA, frameB, lever, lever, zvSimdReal_Max, zvSimdReal_Max, f.m_out);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(f.typeAt(48 * i), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT);
        // The row keeps its 48 bytes; the type changes and the limit goes into the last float. It
        // is stored as given here, not squared as in the stabilized schema.
        EXPECT_EQ(f.floatAt(48 * i + 44), 50.0f);
    }
}

TEST(zvpBallSocketJacobian, StabilizedSchema)
{
    Body a, b;
    a.m_invInertia.set(0.5f, 4.0f, 1.0f);
    a.m_invMass = 2.0f;
    b.m_invMass = 0.5f;
    struct Case
    {
        // The breach impulse is stored squared, 3 as 9, as long as the square stays well inside
        // the float range. The second value is close to the square root of the largest float and
        // is stored as it is, and so is ZV_REAL_MAX, whose square would be infinite.
        zvReal breach;
        zvReal stored;
        bool linearLimit;
    };
    for (const Case c :
         {Case{3.0f, 9.0f, false}, Case{1.8446726e19f, 1.8446726e19f, true}, Case{ZV_REAL_MAX, ZV_REAL_MAX, false}})
    {
        Fixture f(a, b);
        zvpViolatedConstraintArray violated;
        violated.reset();
        f.m_in.m_violatedConstraints = &violated;
        // The limit is a squared distance: 0.25 stands for a gap of 0.5, and the pivots below are
        // 0.6 apart.
        f.m_in.m_maxConstraintViolationSqrd.setAll(0.25f);
        f.m_in.m_constraintInstance = s_instance;
        zvpBallSocketConstraintAtom atom;
        atom.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
        atom.setBreachImpulse(c.breach);
        atom.setInertiaStabilizationFactor(0.5f);
        atom.m_enableLinearImpulseLimit = c.linearLimit;
        const zvTransformf frameA = frameAt(zvVector4f(0, 0, 0)), frameB = frameAt(zvVector4f(0.6f, 0, 0));
        const zvVector4f leverA(0, 2, 0), leverB(1e-8f, 0, 0);
        zvpBuildBallSocketJacobian(atom, f.m_in, frameA, frameB, leverA, leverB, zvSimdReal_0, zvSimdReal(8.0f),
                                   f.m_out);
        ASSERT_EQ(f.written(), 64);
        const auto& s = f.at<zvpStableBallSocketSchema>(0);
        EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_STABLE_BALL_SOCKET);
        EXPECT_FLOAT_EQ(s.m_breachImpulseSqrd1, c.stored);
        EXPECT_FLOAT_EQ(s.m_breachImpulseSqrd2, c.stored);
        EXPECT_NEAR(s.m_breachImpulseSqrd0, c.stored, c.stored * 1e-4f); // the type byte is its lowest byte
        // The 8 passed to the builder limits the linear impulse just when the atom enables it;
        // otherwise the limit is the largest float. The stabilization limit beside it takes the 8
        // in both cases.
        EXPECT_EQ(s.m_maxLinearImpulse, c.linearLimit ? 8.0f : ZV_REAL_MAX);
        EXPECT_EQ(s.m_stabilizationMaxLinearImpulse, 8.0f);
        EXPECT_FLOAT_EQ(s.m_tauTimesInvDeltaTime, 36.0f);
        // The lever is stored as a unit direction with its length in the fourth component: (0, 2,
        // 0) becomes (0, 1, 0) and 2.
        EXPECT_TRUE(s.m_leverA.allEqual<4>(zvVector4f(0, 1, 0, 2), zvSimdReal(1e-6f)));
        // A lever of 1e-8 has a square below 1.4210855e-14: the unit lever is the x axis.
        EXPECT_TRUE(s.m_leverB.allEqual<3>(zvVector4f(1, 0, 0), zvSimdReal(0.0f)));
        EXPECT_NEAR(s.m_leverB.getComponent<3>(), 1e-8f, 1e-12f);
        // D_A = 0.5 * 4 * 2 = 4, q = 2 / 4: min(q, 1) n = 1. D_B is below the guard: q = 1.
        EXPECT_NEAR(s.m_effectiveLeverLengthA, 1.0f, 1e-6f);
        EXPECT_NEAR(s.m_effectiveLeverLengthB, 1e-8f, 1e-12f);
        EXPECT_EQ(violated.m_numConstraints.load(), 1); // 0.36 > 0.25, plain gap
    }
}

TEST(zvpFrictionAtoms, DisabledFrictionShiftsOverItsResults)
{
    zvMatrix3f rot;
    rot.setIdentity();
    Fixture f;
    zvpAngFrictionConstraintAtom ang;
    ang.m_firstFrictionAxis = 0;
    ang.m_numFrictionAxes = 3;
    ang.m_maxFrictionTorque = 0.0f;
    zvpBuildAngularFrictionAtomSchemas(ang, f.m_in, rot, f.m_out);
    ASSERT_EQ(f.written(), 16);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER);
    // Each friction axis owns two solver results, so three disabled axes leave six to step over.
    // The skip keeps later rows reading their own results, although no friction row was written.
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(0).m_numSolverResultsToSkip, 6);

    zvpLinFrictionConstraintAtom lin;
    lin.m_isEnabled = 1;
    lin.m_frictionAxis = 0;
    // A negative force switches the row off like a zero torque does, even with m_isEnabled set.
    // One axis gives a skip of 2.
    lin.m_maxFrictionForce = -1.0f;
    const zvTransformf frame = frameAt(zvVector4f(0, 0, 0));
    zvpBuildLinearFrictionSchema(lin, frame, frame, f.m_in, f.m_out);
    ASSERT_EQ(f.written(), 32);
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(16).m_numSolverResultsToSkip, 2);

    lin.m_maxFrictionForce = 3.0f;
    zvpBuildLinearFrictionSchema(lin, frame, frame, f.m_in, f.m_out);
    EXPECT_EQ(f.typeAt(32), zvpJacobianSchema::SCHEMA_TYPE_1D_FRICTION);
    // The row holds a scaled limit, not the force itself: 3 is stored as 3 / 60 = 0.05.
    EXPECT_FLOAT_EQ(f.floatAt(32 + 48), 0.05f);
}

TEST(zvpFrictionAtoms, AxesBeyondFrameAAreShiftedOver)
{
    zvMatrix3f rot;
    rot.setIdentity();
    Fixture f;
    zvpAngFrictionConstraintAtom ang;
    // Two axes from axis 2 on would be 2 and 3, but a frame has just 0 to 2. One row of 48 bytes
    // is written for axis 2, and a shift of 16 bytes steps over the two results of the axis that
    // does not exist.
    ang.m_firstFrictionAxis = 2;
    ang.m_numFrictionAxes = 2;
    ang.m_maxFrictionTorque = 1.0f;
    zvTest::MessageCapture capture;
    zvpBuildAngularFrictionAtomSchemas(ang, f.m_in, rot, f.m_out);
    EXPECT_EQ(capture.count("afi.m_constraintedDofW will not be properly initialized"), 1);
    ASSERT_EQ(f.written(), 48 + 16);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_FRICTION);
    EXPECT_NEAR(f.floatAt(8), 1.0f, 1e-6f); // axis 2 of frame A
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(48).m_numSolverResultsToSkip, 2);
}
