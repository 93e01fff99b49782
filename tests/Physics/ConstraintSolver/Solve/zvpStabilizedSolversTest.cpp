/*
 * Runs the solvers for ball sockets, stiff springs, angular locks and deformable joints on two
 * bodies, and compares impulses and velocities with numbers worked by hand or with the error that
 * remains. A Pair holds the solver info, both accumulators and the impulse temps; a test sets
 * masses, poses and velocities in it, fills a schema, and calls a solver that changes the
 * accumulators in place. Where no simple number exists, the bodies are predicted one sub-step
 * ahead before and after the solve, and the remaining gap or rotation has to shrink. The
 * prediction and the symmetric 3x3 inverse have tests of their own.
 */
#include <Physics/ConstraintSolver/Solve/zvpStabilizedSolvers.h>
#include <Physics/ConstraintSolver/Solve/zvpStabilizedSolverUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
    // Sub-step length. A schema gain of 1 / H asks for the whole error to be removed within one
    // sub-step: a gap of 0.01 then needs a closing velocity of 0.6.
    constexpr zvReal H = 1.0f / 60.0f;

    // The tolerance is absolute up to 1 and relative above: 1e-6 for an expected 0.5, 8e-6 for an
    // expected 8.
    void expectRel(double actual, double expected)
    {
        EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected)));
    }

    void expectVec(const zvVector4f& v, double x, double y, double z)
    {
        expectRel(v.getComponent<0>(), x);
        expectRel(v.getComponent<1>(), y);
        expectRel(v.getComponent<2>(), z);
    }

    zvQuaternionf aboutZ(zvReal angle)
    {
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f), angle);
        return q;
    }

    /// Two solver-context bodies at rest with identity orientations, unit masses and no sub-step blending.
    struct Pair
    {
        zvpSolverInfo m_info;
        zvpVelocityAccumulator m_bodies[2];
        // Impulse stored per row. The joints with three rows use all of them, the spring the
        // first.
        zvpSolverElemTemp m_temps[3] = {{0.0f}, {0.0f}, {0.0f}};
        zvSolverStepTemp m_step = zvSolverStepTemp::forSubStep(0);

        Pair()
        {
            std::memset(static_cast<void*>(&m_info), 0, sizeof(m_info));
            m_info.m_deltaTime = H;
            // With factor 1 the blend term (factor - 1) * sum vanishes, so the prediction uses the
            // current velocity alone.
            m_info.m_invIntegrateVelocityFactor.setAll(1.0f);
            // Clearing precedes the loop, since it would wipe the context, masses and orientation
            // set there.
            std::memset(static_cast<void*>(m_bodies), 0, sizeof(m_bodies));
            for (zvpVelocityAccumulator& b : m_bodies)
            {
                b.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);
                b.m_invMasses.set(1.0f, 1.0f, 1.0f, 1.0f);
                b.m_orientation.setIdentity();
            }
        }

        zvpVelocityAccumulator& a() { return m_bodies[0]; }
        zvpVelocityAccumulator& b() { return m_bodies[1]; }
        /// World orientation of B; the accumulator stores its conjugate.
        void orientB(const zvQuaternionf& q) { m_bodies[1].m_orientation.setInverse(q); }
        // Zero inverse masses make both bodies immovable: an impulse of any finite size changes no
        // velocity.
        void zeroMasses()
        {
            for (zvpVelocityAccumulator& b : m_bodies)
                b.m_invMasses.setZero();
        }
        zvVector4f temps() const
        {
            return zvVector4f(m_temps[0].m_impulseApplied, m_temps[1].m_impulseApplied, m_temps[2].m_impulseApplied);
        }
        void predict(zvpPredictedTransform& pa, zvpPredictedTransform& pb)
        {
            zvpPredictBodyTransforms(m_info, m_bodies[0], m_bodies[1], pa, pb);
        }
        /// Relative rotation of the predicted bodies.
        zvQuaternionf predictedRelative()
        {
            zvpPredictedTransform pa, pb;
            predict(pa, pb);
            zvQuaternionf r;
            // Inverse of A times B takes B's frame into A's. The vector part has length sin(angle
            // / 2), about 0.0998 for 0.2 rad, and the tests use that length as the size of the
            // angular error.
            r.setInverseMul(pa.m_orientation, pb.m_orientation);
            return r;
        }
        /// Predicted pivot of B minus that of A, for levers with their lengths in w.
        zvReal predictedGap(const zvVector4f& leverA, const zvVector4f& leverB)
        {
            zvpPredictedTransform pa, pb;
            predict(pa, pb);
            zvVector4f ra, rb, g;
            ra.setRotatedDirQuaternion(pa.m_orientation, leverA);
            rb.setRotatedDirQuaternion(pb.m_orientation, leverB);
            // The gap is (cB + rB * wB) - (cA + rA * wA). A lever can therefore be a unit
            // direction with its length in w, or the full vector with w = 1; both forms are used
            // below.
            g.setAddMul(pb.m_centerOfMass, rb, leverB.getW());
            g.sub(pa.m_centerOfMass);
            g.subMul(ra, leverA.getW());
            return g.length<3>().getReal();
        }
        // Compares with exact zero and not with a saved state, so it is meaningful just for a Pair
        // whose velocities the test has not set.
        bool velocitiesUnchanged() const
        {
            for (const zvpVelocityAccumulator& b : m_bodies)
                if (!b.m_linearVel.allExactlyEqual<3>(zvVector4f(0, 0, 0)) ||
                    !b.m_angularVel.allExactlyEqual<3>(zvVector4f(0, 0, 0)))
                    return false;
            return true;
        }
    };

    // k is the gain on the position error. mLin bounds the impulse that reaches the linear
    // velocities, mAng the one that reaches the angular velocities. The effective lever lengths
    // start out as the lengths in w, and a test may change them on the returned schema.
    zvpStableBallSocketSchema ballSocket(const zvVector4f& leverA, const zvVector4f& leverB, zvReal k, zvReal mLin,
                                         zvReal mAng)
    {
        zvpStableBallSocketSchema s;
        std::memset(static_cast<void*>(&s), 0, sizeof(s));
        s.m_leverA = leverA;
        s.m_leverB = leverB;
        s.m_tauTimesInvDeltaTime = k;
        s.m_maxLinearImpulse = mLin;
        s.m_stabilizationMaxLinearImpulse = mAng;
        s.m_effectiveLeverLengthA = leverA.getComponent<3>();
        s.m_effectiveLeverLengthB = leverB.getComponent<3>();
        return s;
    }

    // Both constraint frames are the identity, so the error is the relative rotation of the bodies
    // themselves.
    zvpStableAngularSchema3d angularLock(zvReal k, zvReal maxImpulse)
    {
        zvpStableAngularSchema3d s;
        std::memset(static_cast<void*>(&s), 0, sizeof(s));
        s.m_tauTimesInvDeltaTime = k;
        s.m_maxAngularImpulse = maxImpulse;
        s.m_qA = zvQuaternionf::getIdentity().m_vec;
        s.m_qB = zvQuaternionf::getIdentity().m_vec;
        return s;
    }

    /// Pivots at the centres, isotropic strengths Y and U, rest offset 0.
    zvpDeformableLinSchema deformableLinear(zvReal yield, zvReal ultimate, zvReal yieldDistance, zvReal divisor,
                                            zvReal blendOffset, zvReal k)
    {
        zvpDeformableLinSchema s;
        std::memset(static_cast<void*>(&s), 0, sizeof(s));
        // Scalars travel in the w components beside unrelated vectors. Replacing such a vector
        // whole replaces its scalar too: a new m_offsetA, for instance, would also change the
        // yield distance.
        s.m_yieldStrengthDiag.set(yield, yield, yield, 0.0f);
        s.m_ultimateStrengthDiag.set(ultimate, ultimate, ultimate, blendOffset);
        s.m_ultimateStrengthOffDiag.set(0.0f, 0.0f, 0.0f, k);
        s.m_offsetA.set(0.0f, 0.0f, 0.0f, yieldDistance);
        s.m_offsetB.set(0.0f, 0.0f, 0.0f, divisor);
        return s;
    }

    // Yield and ultimate strength are equal, and identity frames and offsets make the aligned pose
    // the rest pose. Here k sits with the off-diagonal of the yield strength, whereas the linear
    // schema keeps it with that of the ultimate strength.
    zvpDeformableAngSchema deformableAngular(zvReal strength, zvReal k)
    {
        zvpDeformableAngSchema s;
        std::memset(static_cast<void*>(&s), 0, sizeof(s));
        s.m_yieldStrengthDiag.set(strength, strength, strength, 0.0f);
        s.m_yieldStrengthOffDiag.set(0.0f, 0.0f, 0.0f, k);
        s.m_ultimateStrengthDiag.set(strength, strength, strength, -2.0f);
        s.m_fA = s.m_fB = s.m_offsetA = s.m_offsetB = zvQuaternionf::getIdentity().m_vec;
        return s;
    }
} // namespace

TEST(zvpStabilizedSolvers, PredictionBlendsVelocitiesWithSums)
{
    Pair p;
    p.m_info.m_invIntegrateVelocityFactor.setAll(0.5f);
    p.a().m_centerOfMassInWorld.set(1.0f, 2.0f, 3.0f);
    p.a().m_linearVel.set(3.0f, 0.0f, 0.0f);
    p.a().m_sumLinearVel.set(2.0f, 0.0f, 0.0f);
    p.a().m_angularVel.set(0.0f, 0.0f, 6.0f);
    zvpPredictedTransform pa, pb;
    p.predict(pa, pb);
    // v* = 3 + (0.5 - 1) 2 = 2; the half-angle step h w / 2 = 0.05 about z, normalised.
    expectVec(pa.m_centerOfMass, 1.0 + 2.0 * H, 2.0, 3.0);
    const double n = std::sqrt(1.0 + 0.05 * 0.05);
    expectRel(pa.m_orientation.getComponent<2>(), 0.05 / n);
    expectRel(pa.m_orientation.getComponent<3>(), 1.0 / n);

    // From the sums alone: 0.5 * 2 = 1, so A moves by H, and its current velocity of 3 plays no
    // part. The angular sum is 0, so the orientation stays the identity although the angular
    // velocity is 6.
    zvpPredictBodyTransformsFromSums(p.m_info, p.a(), p.b(), pa, pb);
    expectVec(pa.m_centerOfMass, 1.0 + H, 2.0, 3.0);
    expectRel(pa.m_orientation.getComponent<3>(), 1.0);
}

TEST(zvpStabilizedSolvers, SymmetricInverseAndSingularMatrix)
{
    // The fixed seed repeats the same sequence from run to run. Multiplying the solution back by
    // the matrix avoids the need for a reference inverse.
    std::mt19937 rng(38);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 20; trial++)
    {
        // A A^T + I: symmetric and well conditioned.
        zvMatrix3f a, m;
        a.setColumns(zvVector4f(u(rng), u(rng), u(rng)), zvVector4f(u(rng), u(rng), u(rng)),
                     zvVector4f(u(rng), u(rng), u(rng)));
        m.setMulByTranspose(a, a);
        zvMatrix3f id;
        id.setIdentity();
        m.add(id);
        // The off-diagonal elements go in the order xy, yz, zx; a different order would describe
        // another matrix.
        const zvVector4f diag(m(0, 0), m(1, 1), m(2, 2)), off(m(0, 1), m(1, 2), m(2, 0));
        const zvVector4f rhs(u(rng), u(rng), u(rng));
        zvVector4f x;
        zvpSolveSymmetricMatrix3(diag, off, rhs, x);
        zvVector4f back;
        back.setRotatedDir(m, x);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(back.getComponent(i), rhs.getComponent(i), 1e-5);
    }
    // In the all-ones matrix every row is the same, so the determinant is 0. The result has to be
    // exactly zero and not infinite or NaN.
    zvVector4f invDiag, invOff;
    zvpInvertSymmetricMatrix3(zvVector4f(1, 1, 1), zvVector4f(1, 1, 1), invDiag, invOff);
    EXPECT_TRUE(invDiag.allExactlyEqual<3>(zvVector4f(0, 0, 0)) && invOff.allExactlyEqual<3>(zvVector4f(0, 0, 0)));
}

// Unclamped impulse (6, 8, 0): K = 2 I from the unit masses, the lever lengths are 0 so K has no angular part.
TEST(zvpStabilizedSolvers, BallSocketClampsLinearAndAngularApartAndStoresTheFullImpulse)
{
    Pair p;
    p.b().m_centerOfMassInWorld.set(12.0f, 16.0f, 0.0f);
    zvpStableBallSocketSchema s = ballSocket(zvVector4f(0, 1, 0, 0), zvVector4f(1, 0, 0, 0), 1.0f, 4.0f, 2.0f);
    // The length in w stays 0, which keeps K at 2 I, while the effective length of 1 gives A an
    // angular response. B's effective length remains 0, so B does not turn.
    s.m_effectiveLeverLengthA = 1.0f;
    zvpSolveStableBallSocket(p.m_info, p.m_step, s, p.a(), p.b(), p.m_temps);
    // The gap (12, 16, 0) with k = 1 and K = 2 gives (6, 8, 0), of length 10. The linear limit 4
    // scales this by 0.4 to (2.4, 3.2, 0), the angular limit 2 by 0.2 to (1.2, 1.6, 0). The temps
    // keep the value from before both clamps.
    expectVec(p.temps(), 6.0, 8.0, 0.0);
    expectVec(p.a().m_linearVel, 2.4, 3.2, 0.0);
    expectVec(p.b().m_linearVel, -2.4, -3.2, 0.0);
    // Angular impulse (1.2, 1.6, 0) through the rows u_A x e_i of the unit lever (0, 1, 0).
    expectVec(p.a().m_angularVel, 0.0, 0.0, -1.2);
    expectVec(p.b().m_angularVel, 0.0, 0.0, 0.0);
}

// Inverse masses of 1e-15: det(K) would flush to zero without the conditioning factor 1 / K_xx.
TEST(zvpStabilizedSolvers, BallSocketBetweenVeryHeavyBodiesStillSolves)
{
    Pair p;
    for (zvpVelocityAccumulator& b : p.m_bodies)
        b.m_invMasses.set(1e-15f, 1e-15f, 1e-15f, 1e-15f);
    p.b().m_centerOfMassInWorld.set(1.0f, 0.0f, 0.0f);
    zvpSolveStableBallSocket(p.m_info, p.m_step,
                             ballSocket(zvVector4f(1, 0, 0, 0), zvVector4f(1, 0, 0, 0), 1.0f, 1e30f, 1e30f), p.a(),
                             p.b(), p.m_temps);
    // K_xx is 2e-15, so the plain determinant would be 8e-45, below the smallest normal float. The
    // impulse is 1 / 2e-15 = 5e14, under the limits of 1e30, and times 1e-15 it moves each body at
    // 0.5.
    expectVec(p.a().m_linearVel, 0.5, 0.0, 0.0);
    expectVec(p.b().m_linearVel, -0.5, 0.0, 0.0);
}

TEST(zvpStabilizedSolvers, BallSocketWithLeversClosesThePredictedGap)
{
    Pair p;
    // Unequal inverse masses together with real levers give K off-diagonal terms, which the cases
    // with zero lever lengths do not reach.
    p.a().m_invMasses.set(0.7f, 1.3f, 0.4f, 0.8f);
    p.b().m_invMasses.set(0.5f, 0.9f, 1.1f, 0.6f);
    // B's lever lies along z, so this turn leaves its pivot at (0.31, 0.4, 0). A's pivot is 0.5 *
    // (0.6, 0.8, 0) = (0.3, 0.4, 0).
    p.orientB(aboutZ(0.3f));
    // Pivots 1 cm apart, so that the rotation over the sub-step stays nearly linear.
    p.b().m_centerOfMassInWorld.set(0.31f, 0.4f, -0.4f);
    // A already spins, so the solver has to close the gap as predicted at the end of the sub-step
    // and not the present one.
    p.a().m_angularVel.set(0.2f, -0.1f, 0.3f);
    const zvReal big = 1e30f;
    const zvpStableBallSocketSchema s =
        ballSocket(zvVector4f(0.6f, 0.8f, 0.0f, 0.5f), zvVector4f(0.0f, 0.0f, 1.0f, 0.4f), 1.0f / H, big, big);
    const zvReal before = p.predictedGap(s.m_leverA, s.m_leverB);
    zvpSolveStableBallSocket(p.m_info, p.m_step, s, p.a(), p.b(), p.m_temps);
    EXPECT_LT(p.predictedGap(s.m_leverA, s.m_leverB), 1e-3f * before);
}

struct SpringCase
{
    // Position of A on the x axis, with B at the origin.
    zvReal m_separation;
    // Change expected in the stored impulse; positive pushes A along +x, away from B.
    zvReal m_impulse;
};

class zvpStableStiffSpringCases : public ::testing::TestWithParam<SpringCase>
{
};

// Range [1, 2], k = 1, K = 2 from the unit masses; coincident pivots push along x.
TEST_P(zvpStableStiffSpringCases, ImpulseTowardsTheRange)
{
    const SpringCase c = GetParam();
    Pair p;
    p.a().m_centerOfMassInWorld.set(c.m_separation, 0.0f, 0.0f);
    zvpStableStiffSpringSchema s;
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    s.m_length = 1.0f;
    s.m_maxLength = 2.0f;
    s.m_tauTimesInvDeltaTime = 1.0f;
    s.m_leverA.set(1.0f, 0.0f, 0.0f, 0.0f);
    s.m_leverB.set(0.0f, 1.0f, 0.0f, 0.0f);
    // A non-zero start shows that the new impulse is added to the stored one, while the velocities
    // receive the new part alone.
    p.m_temps[0].m_impulseApplied = 0.25f;
    zvpSolveStableStiffSpring(p.m_info, p.m_step, s, p.a(), p.b(), p.m_temps);
    expectRel(p.m_temps[0].m_impulseApplied, 0.25 + c.m_impulse);
    expectVec(p.a().m_linearVel, c.m_impulse, 0.0, 0.0);
    expectVec(p.b().m_linearVel, -c.m_impulse, 0.0, 0.0);
}

// The impulse is half the distance to the nearer end of the range. 1.5 lies inside and gives 0;
// 2.5 gives (2 - 2.5) / 2 = -0.25; 0.5 gives (1 - 0.5) / 2 = 0.25. At separation 0 there is no
// direction to normalise, and the full length 1 gives 0.5 along x.
INSTANTIATE_TEST_SUITE_P(zvpStabilizedSolvers, zvpStableStiffSpringCases,
                         ::testing::Values(SpringCase{1.5f, 0.0f}, SpringCase{2.5f, -0.25f}, SpringCase{0.5f, 0.25f},
                                           SpringCase{0.0f, 0.5f}));

TEST(zvpStabilizedSolvers, StiffSpringWithLeversReachesItsRange)
{
    Pair p;
    p.a().m_invMasses.set(0.7f, 1.3f, 0.4f, 0.8f);
    p.orientB(aboutZ(-0.4f));
    p.b().m_centerOfMassInWorld.set(3.0f, 1.0f, 0.5f);
    zvpStableStiffSpringSchema s;
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    s.m_length = 1.0f;
    s.m_maxLength = 2.0f;
    s.m_tauTimesInvDeltaTime = 1.0f / H;
    s.m_leverA.set(0.0f, 0.6f, 0.8f, 0.5f);
    s.m_leverB.set(1.0f, 0.0f, 0.0f, 0.3f);
    // Confirms that the spring starts stretched past its maximum, so the upper end of the range is
    // the one to reach.
    EXPECT_GT(p.predictedGap(s.m_leverA, s.m_leverB), 2.5f);
    zvpSolveStableStiffSpring(p.m_info, p.m_step, s, p.a(), p.b(), p.m_temps);
    // A negative impulse pulls the bodies together.
    EXPECT_LT(p.m_temps[0].m_impulseApplied, 0.0f);
    // The world-frame effective mass is exact only for isotropic inertia: close, not equal.
    EXPECT_NEAR(p.predictedGap(s.m_leverA, s.m_leverB), 2.0f, 0.1f);
}

TEST(zvpStabilizedSolvers, AngularLockDrivesTheRelativeRotationToZero)
{
    Pair p;
    p.a().m_invMasses.set(0.7f, 1.3f, 0.4f, 0.8f);
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0.6f, 0.0f, 0.8f), 0.2f);
    p.orientB(q);
    const zvpStableAngularSchema3d s = angularLock(1.0f / H, 1e30f);
    const zvReal before = p.predictedRelative().m_vec.length<3>().getReal();
    zvpSolveStableAngular3d(p.m_info, p.m_step, s, p.a(), p.b(), p.m_temps);
    // The angular error must fall to under 2 % in one solve, and the lock may do this by turning
    // the bodies alone.
    EXPECT_LT(p.predictedRelative().m_vec.length<3>().getReal(), 0.02f * before);
    expectVec(p.a().m_linearVel, 0.0, 0.0, 0.0);
    expectVec(p.b().m_linearVel, 0.0, 0.0, 0.0);

    // Coinciding frames: no error, no change.
    Pair still;
    zvpSolveStableAngular3d(still.m_info, still.m_step, s, still.a(), still.b(), still.m_temps);
    EXPECT_TRUE(still.velocitiesUnchanged());
    expectVec(still.temps(), 0.0, 0.0, 0.0);
}

TEST(zvpStabilizedSolvers, AngularLockClampsAndReportsANegativeLimit)
{
    Pair p;
    p.orientB(aboutZ(0.5f));
    // Undoing 0.5 rad within 1/60 s takes about 30 rad/s of relative velocity, far more than an
    // impulse of 0.01 gives unit masses, so the limit decides the result.
    zvpSolveStableAngular3d(p.m_info, p.m_step, angularLock(1.0f / H, 0.01f), p.a(), p.b(), p.m_temps);
    expectRel(p.temps().length<3>().getReal(), 0.01);

    zvTest::MessageCapture capture;
    Pair q;
    q.orientB(aboutZ(0.5f));
    // Just the report is checked for a negative limit, not the impulse that comes out.
    zvpSolveStableAngular3d(q.m_info, q.m_step, angularLock(1.0f / H, -1.0f), q.a(), q.b(), q.m_temps);
    EXPECT_TRUE(capture.contains("maxLen >= zvSimdFloat32_0"));
}

// Every solver with zero inverse masses everywhere leaves the velocities alone.
TEST(zvpStabilizedSolvers, AllZeroMassesChangeNoVelocity)
{
    Pair p;
    p.zeroMasses();
    // The offset and the turn of B give the solvers an error to work on, so unchanged velocities
    // are not the result of a pose already at rest.
    p.b().m_centerOfMassInWorld.set(3.0f, 0.5f, 0.0f);
    p.orientB(aboutZ(0.4f));
    zvpSolveStableBallSocket(p.m_info, p.m_step,
                             ballSocket(zvVector4f(1, 0, 0, 0.5f), zvVector4f(0, 1, 0, 0.5f), 1.0f, 1e30f, 1e30f),
                             p.a(), p.b(), p.m_temps);
    zvpSolveStableAngular3d(p.m_info, p.m_step, angularLock(1.0f, 1e30f), p.a(), p.b(), p.m_temps);
    // Singular matrices: no impulse at all.
    expectVec(p.temps(), 0.0, 0.0, 0.0);
    // The temps were compared above, before this point, because the spring and deformable solvers
    // are held to the velocities alone.
    zvpStableStiffSpringSchema spring;
    std::memset(static_cast<void*>(&spring), 0, sizeof(spring));
    spring.m_length = spring.m_maxLength = 1.0f;
    spring.m_tauTimesInvDeltaTime = 1.0f;
    spring.m_leverA.set(1, 0, 0, 0);
    spring.m_leverB.set(1, 0, 0, 0);
    zvpSolveStableStiffSpring(p.m_info, p.m_step, spring, p.a(), p.b(), p.m_temps);
    zvpSolveDeformableLinear(p.m_info, p.m_step, deformableLinear(1, 1, 0, 1, 0, 1), p.a(), p.b(), p.m_temps);
    zvpSolveDeformableAngular(p.m_info, p.m_step, deformableAngular(1, 1), p.a(), p.b(), p.m_temps);
    EXPECT_TRUE(p.velocitiesUnchanged());
}

struct DeformableCase
{
    // Distance from A to B along x; with the pivots at the centres this is the whole deformation.
    zvReal m_length;
    // May lie below the yield strength of 1, which turns the blend downwards.
    zvReal m_ultimate;
    // Divides the length to give the blend parameter t; at 0, t comes from the blend offset alone.
    zvReal m_divisor;
    // Enters t with a minus sign, so -0.5 gives t = 0.5.
    zvReal m_blendOffset;
    // Impulse expected on A; B receives the opposite.
    zvReal m_impulse;
};

class zvpDeformableLinearCases : public ::testing::TestWithParam<DeformableCase>
{
};

// Yield 1, yield distance 0.1; K = 2 I and k = 100 make the initial impulse far exceed every bound, so the
// result is the bound along x.
TEST_P(zvpDeformableLinearCases, ImpulseStopsAtTheBlendedBound)
{
    const DeformableCase c = GetParam();
    Pair p;
    // Even the shortest case asks for more than its bound: 100 * 0.05 / 2 = 2.5 against 1.
    p.b().m_centerOfMassInWorld.set(c.m_length, 0.0f, 0.0f);
    zvpSolveDeformableLinear(p.m_info, p.m_step,
                             deformableLinear(1.0f, c.m_ultimate, 0.1f, c.m_divisor, c.m_blendOffset, 100.0f), p.a(),
                             p.b(), p.m_temps);
    expectVec(p.temps(), c.m_impulse, 0.0, 0.0);
    expectVec(p.a().m_linearVel, c.m_impulse, 0.0, 0.0);
    expectVec(p.b().m_linearVel, -c.m_impulse, 0.0, 0.0);
}

// The bound is Y + t (U - Y). Length 0.3 gives t = 0.3 / 0.5 = 0.6 and 1 + 0.6 * (2 - 1) = 1.6.
// Length 0.05 would give 1.1, but within the yield distance the bound stays at Y = 1. t is not
// capped at 1, so length 1 gives 3, above U. With U = 0.2 the same t = 2 gives 1 + 2 * (0.2 - 1) =
// -0.6.
INSTANTIATE_TEST_SUITE_P(
    zvpStabilizedSolvers, zvpDeformableLinearCases,
    ::testing::Values(DeformableCase{0.05f, 2.0f, 0.5f, 0.0f, 1.0f},  // within the yield distance
                      DeformableCase{0.3f, 2.0f, 0.5f, 0.0f, 1.6f},   // t = 0.6
                      DeformableCase{1.0f, 2.0f, 0.5f, 0.0f, 3.0f},   // t = 2, past the ultimate strength
                      DeformableCase{0.3f, 2.0f, 0.0f, -0.5f, 1.5f},  // no divisor: t = -o
                      DeformableCase{1.0f, 0.2f, 0.5f, 0.0f, 0.6f})); // negative bound -0.6 forces +0.6

TEST(zvpStabilizedSolvers, DeformableLinearWithLargeStrengthsRemovesTheDeformation)
{
    Pair p;
    p.a().m_invMasses.set(0.7f, 1.3f, 0.4f, 0.8f);
    p.orientB(aboutZ(0.3f));
    p.b().m_centerOfMassInWorld.set(0.2f, -0.1f, 0.05f);
    // Strengths of 1e6 keep the bound out of reach, so the gain 1 / H can act in full and close
    // the gap within the sub-step.
    zvpDeformableLinSchema s = deformableLinear(1e6f, 1e6f, 1.0f, 1.0f, 0.0f, 1.0f / H);
    // Angular scales gA = gB = 1 keep the applied change consistent with K, which leaves them out.
    s.m_leverA.set(0.3f, 0.1f, 0.0f, 1.0f);
    // With w = 1, predictedGap takes the xyz parts as complete levers, so these need not be unit
    // vectors.
    s.m_leverB.set(0.0f, 0.0f, 0.2f, 1.0f);
    const zvReal before = p.predictedGap(s.m_leverA, s.m_leverB);
    zvpSolveDeformableLinear(p.m_info, p.m_step, s, p.a(), p.b(), p.m_temps);
    EXPECT_LT(p.predictedGap(s.m_leverA, s.m_leverB), 0.01f * before);
}

TEST(zvpStabilizedSolvers, DeformableZeroStrengthsApplyNothing)
{
    Pair p;
    p.b().m_centerOfMassInWorld.set(0.5f, 0.2f, 0.0f);
    p.orientB(aboutZ(0.4f));
    // The gain of 100 asks for an impulse in both solvers; the zero strengths cut it to nothing,
    // in the temps as well as in the velocities.
    zvpSolveDeformableLinear(p.m_info, p.m_step, deformableLinear(0, 0, 0.1f, 0.5f, 0, 100), p.a(), p.b(), p.m_temps);
    zvpSolveDeformableAngular(p.m_info, p.m_step, deformableAngular(0, 100), p.a(), p.b(), p.m_temps);
    EXPECT_TRUE(p.velocitiesUnchanged());
    expectVec(p.temps(), 0.0, 0.0, 0.0);
}

TEST(zvpStabilizedSolvers, DeformableAngularTurnsOnlyAndStopsAtTheRestRotation)
{
    Pair p;
    p.a().m_invMasses.set(0.7f, 1.3f, 0.4f, 0.8f);
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0.0f, 0.6f, 0.8f), 0.2f);
    p.orientB(q);
    const zvReal before = p.predictedRelative().m_vec.length<3>().getReal();
    zvpSolveDeformableAngular(p.m_info, p.m_step, deformableAngular(1e6f, 1.0f / H), p.a(), p.b(), p.m_temps);
    EXPECT_LT(p.predictedRelative().m_vec.length<3>().getReal(), 0.02f * before);
    // The joint turns the bodies without pushing them, so the linear velocities stay at 0.
    expectVec(p.a().m_linearVel, 0.0, 0.0, 0.0);
    expectVec(p.b().m_linearVel, 0.0, 0.0, 0.0);

    // B's frame at the rest rotation: no error, the refinement keeps 0.
    Pair rest;
    rest.orientB(q);
    zvpDeformableAngSchema s = deformableAngular(1e6f, 1.0f / H);
    // Negating the vector part gives the conjugate of q, which cancels B's turn by q. The pose is
    // then the rest pose, although the bodies are not aligned.
    s.m_offsetB.setNeg<3>(q.m_vec);
    zvpSolveDeformableAngular(rest.m_info, rest.m_step, s, rest.a(), rest.b(), rest.m_temps);
    // A tolerance is needed because the product of q and its conjugate is the identity just up to
    // rounding.
    EXPECT_NEAR(rest.temps().length<3>().getReal(), 0.0f, 1e-6f);
}

TEST(zvpStabilizedSolvers, ReportsBodiesOutsideTheSolverContext)
{
    zvTest::MessageCapture capture;
    Pair p;
    // Follows the constructor, which puts both bodies in the solver context; A keeps it, so one
    // body in another context is enough for the report.
    p.b().setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                            zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
    zvpSolveDeformableLinear(p.m_info, p.m_step, deformableLinear(1, 1, 0, 1, 0, 1), p.a(), p.b(), p.m_temps);
    EXPECT_TRUE(capture.contains("m_context == ACCUMULATOR_CONTEXT_SOLVER"));
}
