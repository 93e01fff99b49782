#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Solve/zvpChainSolvers.h>
#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
    using zvpTest::Body;
    using zvpTest::ChainBodies;

    /// Three bodies whose two stiff-spring rows along x give d = (2, 2) and the coupling 1: link 0 turns the
    /// middle body (inertia 1) with its B part, link 1 with its A part, and only the outer bodies have mass.
    ChainBodies twoCoupledLinks(zvp1Lin2AngJacobian (&rows)[2])
    {
        std::vector<Body> bodies(3);
        bodies[0].m_invMass = 1.0f;
        bodies[0].m_invInertia.setZero();
        bodies[1].m_invMass = 0.0f;
        bodies[2].m_invMass = 1.0f;
        bodies[2].m_invInertia.setZero();
        rows[0] = zvpTest::linearRow(zvVector4f(1.0f, 0.0f, 0.0f), 0.0f, 1.0f);
        rows[0].m_angular[1].set(1.0f, 0.0f, 0.0f, 0.0f);
        rows[1] = zvpTest::linearRow(zvVector4f(1.0f, 0.0f, 0.0f), 0.0f, 1.0f);
        rows[1].m_angular[0].set(1.0f, 0.0f, 0.0f, 0.0f);
        return ChainBodies(bodies);
    }
} // namespace

TEST(zvpChainFactorization, ScalarTriples)
{
    zvp1Lin2AngJacobian rows[2];
    ChainBodies chain = twoCoupledLinks(rows);
    zvpConstraintChainTriple t[2];
    zvpBuildStiffSpringChainTriples(2, 0.0f, rows, chain.m_offsets.data(), chain.base(), t, sizeof(t));
    EXPECT_EQ(t[0].m_previousCoupling, 0.0f);
    EXPECT_EQ(t[0].m_pivot, 2.0f);
    EXPECT_NEAR(t[0].m_multiplier, 0.5f, 1e-6f);
    EXPECT_EQ(t[1].m_previousCoupling, 1.0f);
    EXPECT_NEAR(t[1].m_pivot, 1.5f, 1e-6f);
    EXPECT_EQ(t[1].m_multiplier, 0.0f);

    // One link alone: (0, max(d, FLT_EPSILON), 0), a wrong size reported but the work done.
    ChainBodies fixedPair(std::vector<Body>(2));
    for (zvpVelocityAccumulator& a : fixedPair.m_accumulators)
        a.m_invMasses.setZero();
    zvTest::MessageCapture messages;
    zvpBuildStiffSpringChainTriples(1, 0.0f, rows, fixedPair.m_offsets.data(), fixedPair.base(), t, 24);
    EXPECT_TRUE(messages.hasId(0xad56774d));
    EXPECT_EQ(t[0].m_previousCoupling, 0.0f);
    EXPECT_EQ(t[0].m_pivot, FLT_EPSILON);
    EXPECT_EQ(t[0].m_multiplier, 0.0f);
}

// Errors (1, 1) through the triples (0, 2, 0.5), (1, 1.5, 0) solve the system ((2, 1), (1, 2)).
TEST(zvpChainFactorization, StiffSpringSolveOfTwoLinks)
{
    zvp1Lin2AngJacobian rows[2];
    ChainBodies chain = twoCoupledLinks(rows);
    auto* s = reinterpret_cast<zvp1Lin2AngJacobian*>(chain.schema() + 32);
    s[0] = rows[0];
    s[1] = rows[1];
    zvpBuildStiffSpringChainJacobian(2, 1.0f, 0.0f, 0.0f, chain.m_offsets.data(), chain.base(), s + 2, chain.m_in,
                                     chain.m_out);
    chain.toSolverContext();
    zvpSolverInfo info = zvpTest::defaultSolverInfo();
    zvpSolverElemTemp temps[2] = {{0.0f}, {0.0f}};
    zvpSolveStiffSpringChain(info, zvSolverStepTemp::forSubStep(0), chain.base(),
                             *reinterpret_cast<zvpJacobianStiffSpringChainSchema*>(chain.schema()), temps);
    EXPECT_NEAR(temps[0].m_impulseApplied, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(temps[1].m_impulseApplied, 1.0f / 3.0f, 1e-6f);
}

// A reduced diagonal entry below sqrt(FLT_EPSILON) is raised to it; the rest of the block stays.
TEST(zvpChainFactorization, BlockDiagonalFloor)
{
    std::vector<Body> bodies(2);
    bodies[0].m_invMass = 0.0f;
    bodies[1].m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
    ChainBodies chain(bodies);
    zvp1Lin2AngJacobian rows[3];
    for (int k = 0; k < 3; k++)
    {
        zvVector4f axis(0.0f, 0.0f, 0.0f);
        axis.setComponent(k, 1.0f);
        rows[k] = zvpTest::linearRow(axis, 0.0f, 0.0f);
        if (k < 2)
            rows[k].m_angular[0] = axis;
    }
    zvpConstraintChainMatrixTriple t;
    zvpBuildBallSocketChainMatrixTriples(1, 0.0f, rows, chain.m_offsets.data(), chain.base(), &t, sizeof(t));
    EXPECT_NEAR(t.m_invPivot.getElement(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(t.m_invPivot.getElement(1, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(t.m_invPivot.getElement(2, 2) * 3.4526698e-4f, 1.0f, 1e-5f);
    EXPECT_EQ(t.m_invPivot.getElement(0, 2), 0.0f);
    zvMatrix3f zero;
    zero.setZero();
    EXPECT_TRUE(t.m_previousCoupling.isApproximatelyEqual(zero, 0.0f));
    EXPECT_TRUE(t.m_multiplier.isApproximatelyEqual(zero, 0.0f));
}

namespace
{
    struct PoweredRowsCase
    {
        zvReal m_maxErrorDistance;
        /// Lever points cA + f (pA - cA) and the right-hand-side scale.
        zvReal m_f;
    };
} // namespace

// L = T keeps the rows; L = 16 T halves the levers and right-hand sides; a bound of 0 moves the levers to
// the centres of mass and every right-hand side to 0.
TEST(zvpChainLinkRows, PoweredRowsBoundTheError)
{
    std::vector<Body> bodies(2);
    bodies[0].m_invInertia.set(1.0f, 2.0f, 3.0f);
    bodies[1].m_centerOfMass.set(3.0f, 0.0f, 0.0f);
    ChainBodies chain(bodies);
    const zvpConstraintQueryIn& in = chain.link(0);
    const zvVector4f pA(1.0f, 0.5f, 0.0f), pB(1.0f, 0.5f + 1.0f / 36.0f, 0.0f); // L = 1 with m_rhsFactor 36
    zvp1Lin2AngJacobian plain[3];
    zvpBuildChainLinkLinearRows(pA, pB, in, plain);
    for (const PoweredRowsCase& c :
         {PoweredRowsCase{1.0f / 36.0f, 1.0f}, PoweredRowsCase{1.0f / (16 * 36.0f), 0.5f}, PoweredRowsCase{0.0f, 0.0f}})
    {
        zvp1Lin2AngJacobian rows[3], expected[3];
        zvpBuildPoweredChainLinkRows(pA, pB, c.m_maxErrorDistance, in, rows);
        zvVector4f leverA, leverB;
        leverA.setInterpolate(in.m_bodyA->m_centerOfMassInWorld, pA, zvSimdReal(c.m_f));
        leverB.setInterpolate(in.m_bodyB->m_centerOfMassInWorld, pB, zvSimdReal(c.m_f));
        zvpBuildChainLinkLinearRows(leverA, leverB, in, expected);
        for (int k = 0; k < 3; k++)
        {
            EXPECT_TRUE(rows[k].m_angular[0].allEqual<3>(expected[k].m_angular[0], zvSimdReal(1e-5f))) << c.m_f;
            EXPECT_TRUE(rows[k].m_angular[1].allEqual<3>(expected[k].m_angular[1], zvSimdReal(1e-5f))) << c.m_f;
            EXPECT_NEAR(rows[k].getRhs().getReal(), c.m_f * plain[k].getRhs().getReal(), 1e-5f) << c.m_f;
        }
    }

    // setAtPoint at the midpoint is the ball-socket link row.
    zvp1Lin2AngJacobian ball[3], atPoint;
    zvpBuildBallSocketChainLinkRows(pA, pB, in, ball);
    zvVector4f mid;
    mid.setInterpolate(pA, pB, zvSimdReal(0.5f));
    atPoint.setAtPoint(*in.m_bodyA, *in.m_bodyB, pA, pB, mid, zvVector4f(0.0f, 1.0f, 0.0f), &in.m_rhsFactor,
                       zvSimdReal(in.m_virtMassFactor));
    EXPECT_EQ(std::memcmp(&atPoint, &ball[1], sizeof(atPoint)), 0);
}
