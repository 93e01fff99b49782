// Whole frames through the builders, the full solve and the harness's own
// position integration: scenes whose failure shows as drifting joints.

#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    /// The two atoms of a ball-and-socket joint, packed as constraint data packs them.
    struct alignas(16) BallSocketAtoms
    {
        zvpSetLocalTranslationsConstraintAtom m_pivots;
        zvpBallSocketConstraintAtom m_ballSocket;

        int size() const { return zvpGetSizeOfAtomBlock(this, m_ballSocket); }
    };

    constexpr int NUM_LINKS = 5;
    constexpr zvReal LINK_LENGTH = 1.0f;

    /// Links of 1 x 0.1 x 0.1 along x, link 0 hinged at the origin to the fixed dummy, released horizontal.
    struct Pendulum
    {
        zvpTest::SolverHarness m_harness{NUM_LINKS};
        BallSocketAtoms m_joints[NUM_LINKS];

        explicit Pendulum(zvpConstraintAtom::SolvingMethod method)
        {
            for (int i = 0; i < NUM_LINKS; i++)
            {
                zvpTest::RigidBody& link = m_harness.m_bodies[i];
                link.m_position.set((i + 0.5f) * LINK_LENGTH, 0.0f, 0.0f);
                const zvReal side = 0.1f, m = 1.0f;
                const zvReal thin = m * (2 * side * side) / 12.0f;
                const zvReal wide = m * (LINK_LENGTH * LINK_LENGTH + side * side) / 12.0f;
                link.m_invInertia.set(1.0f / thin, 1.0f / wide, 1.0f / wide);
                BallSocketAtoms& joint = m_joints[i];
                joint.m_pivots.m_translationA = i == 0 ? zvVector4f(0.0f, 0.0f, 0.0f) : halfLink(1.0f);
                joint.m_pivots.m_translationB = halfLink(-1.0f);
                joint.m_ballSocket.m_solvingMethod = zvUint8(method);
                // The rows' predicted gap adds the pivots' rotational velocity that the rows already see;
                // a large factor shrinks that look-ahead to nothing.
                joint.m_ballSocket.m_velocityStabilizationFactor = zvUFloat8::encode(1e5f);
            }
        }

        static zvVector4f halfLink(zvReal sign) { return zvVector4f(sign * 0.5f * LINK_LENGTH, 0.0f, 0.0f); }

        void step()
        {
            m_harness.beginStep();
            for (int i = 0; i < NUM_LINKS; i++)
            {
                const zvpConstraintQueryIn& in = m_harness.query(i, i + 1);
                zvpBuildJacobianFromAtoms(&m_joints[i].m_pivots, m_joints[i].size(), in, m_harness.m_out);
            }
            m_harness.solveAndIntegrate();
        }

        zvReal largestGap() const
        {
            zvReal gap = 0.0f;
            for (int i = 0; i < NUM_LINKS; i++)
            {
                const zvVector4f b = m_harness.worldPoint(i, m_joints[i].m_pivots.m_translationB);
                const zvVector4f a = i == 0 ? m_joints[0].m_pivots.m_translationA
                                            : m_harness.worldPoint(i - 1, m_joints[i].m_pivots.m_translationA);
                gap = std::max(gap, a.distanceTo(b).getReal());
            }
            return gap;
        }
    };
} // namespace

// Released horizontal, the chain whips; four passes a frame keep the pivots within a few centimetres and
// the swing bounded.
TEST(zvpSolverDemo, FiveLinkPendulumStaysJoined)
{
    Pendulum pendulum(zvpConstraintAtom::METHOD_OLD);
    zvTest::MessageCapture messages;
    zvReal firstHalf = 0.0f, secondHalf = 0.0f;
    for (int frame = 0; frame < 600; frame++)
    {
        pendulum.step();
        zvReal& worst = frame < 300 ? firstHalf : secondHalf;
        worst = std::max(worst, pendulum.largestGap());
    }
    EXPECT_LT(firstHalf, 0.15f * LINK_LENGTH);
    EXPECT_LT(secondHalf, 0.15f * LINK_LENGTH);
    for (const zvpTest::RigidBody& link : pendulum.m_harness.m_bodies)
        EXPECT_LT(link.m_position.length<3>().getReal(), NUM_LINKS * LINK_LENGTH + 0.5f);
    printf("largest pivot gap: %g in frames 0-299, %g in frames 300-599\n", firstHalf, secondHalf);
    EXPECT_TRUE(messages.lines().empty()) << messages.text();
}

namespace
{
    constexpr int ROPE_BODIES = 20;
    constexpr zvReal SEGMENT = 0.25f;
    constexpr zvReal TILT = 0.5f;

    enum class RopeJoints
    {
        SEPARATE_BALL_SOCKETS,
        BALL_SOCKET_CHAIN,
        STABILIZED_CHAIN
    };

    /// Rods SEGMENT long and 0.05 thick, the first hinged at the origin to the fixed dummy, hanging TILT off
    /// the vertical and released at rest.
    struct Rope
    {
        zvpTest::SolverHarness m_harness{ROPE_BODIES};
        BallSocketAtoms m_joints[ROPE_BODIES];
        RopeJoints m_kind;

        explicit Rope(RopeJoints kind) : m_kind(kind)
        {
            for (int i = 0; i < ROPE_BODIES; i++)
            {
                zvpTest::RigidBody& b = m_harness.m_bodies[i];
                b.m_rotation.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f), TILT);
                b.m_position.setMul(zvVector4f(std::sin(TILT), -std::cos(TILT), 0.0f),
                                    zvSimdReal((i + 0.5f) * SEGMENT));
                const zvReal side = 0.05f;
                const zvReal wide = 12.0f / (SEGMENT * SEGMENT + side * side);
                b.m_invInertia.set(wide, 12.0f / (2 * side * side), wide);
                BallSocketAtoms& joint = m_joints[i];
                joint.m_pivots.m_translationA = i == 0 ? zvVector4f(0.0f, 0.0f, 0.0f) : end(-1.0f);
                joint.m_pivots.m_translationB = end(1.0f);
                joint.m_ballSocket.m_solvingMethod = zvUint8(zvpConstraintAtom::METHOD_OLD);
                joint.m_ballSocket.m_velocityStabilizationFactor = zvUFloat8::encode(1e5f);
            }
        }

        /// Along the segment's long axis (local y), towards the hinge for sign 1.
        static zvVector4f end(zvReal sign)
        {
            const zvReal half = 0.5f * SEGMENT * sign;
            return zvVector4f(0.0f, half, 0.0f);
        }

        zvVector4f pivotA(int i) const
        {
            return i == 0 ? m_joints[0].m_pivots.m_translationA
                          : m_harness.worldPoint(i - 1, m_joints[i].m_pivots.m_translationA);
        }
        zvVector4f pivotB(int i) const { return m_harness.worldPoint(i, m_joints[i].m_pivots.m_translationB); }

        void step()
        {
            m_harness.beginStep();
            if (m_kind == RopeJoints::SEPARATE_BALL_SOCKETS)
                for (int i = 0; i < ROPE_BODIES; i++)
                {
                    const zvpConstraintQueryIn& in = m_harness.query(i, i + 1);
                    zvpBuildJacobianFromAtoms(&m_joints[i].m_pivots, m_joints[i].size(), in, m_harness.m_out);
                }
            else
                buildChain();
            m_harness.solveAndIntegrate();
        }

        /// One chain over the dummy (accumulator 0) and the segments, as the chain data writes it.
        void buildChain()
        {
            zvpConstraintQueryOut& out = m_harness.m_out;
            const zvpConstraintQueryIn& first = m_harness.query(0, 0);
            const void* base = first.m_bodyA;
            zvpWriteJacobianHeaderSchema(first, out.m_jacobianSchemas, nullptr, 8);
            zvpVelocityAccumulatorOffset offsets[ROPE_BODIES + 1];
            for (int k = 0; k <= ROPE_BODIES; k++)
                offsets[k] = zvpVelocityAccumulatorOffset(k * sizeof(zvpVelocityAccumulator));
            char* s = reinterpret_cast<char*>(out.m_jacobianSchemas);
            if (m_kind == RopeJoints::BALL_SOCKET_CHAIN)
            {
                auto* rows = reinterpret_cast<zvp1Lin2AngJacobian*>(s + 32);
                for (int i = 0; i < ROPE_BODIES; i++)
                    zvpBuildBallSocketChainLinkRows(pivotA(i), pivotB(i), m_harness.query(i, i + 1), rows + 3 * i);
                // With the world's stiffness the summed-velocity term is damping x (J . sum), as for every row.
                zvpBuildBallSocketChainJacobian(ROPE_BODIES, first.m_tau, first.m_damping, 0.0f, offsets, base,
                                                rows + 3 * ROPE_BODIES, first, out);
                return;
            }
            zvpChainLinkData* links = zvpJacobianStabilizedBallSocketChainSchema::initBase(
                s, ROPE_BODIES, offsets, 1.0f, 1.0f, 0.0f, first.m_virtMassFactor);
            for (int i = 0; i < ROPE_BODIES; i++)
            {
                std::memset(static_cast<void*>(&links[i]), 0, sizeof(zvpChainLinkData));
                links[i].m_leverA = zvpUnitLeverWithLength(m_joints[i].m_pivots.m_translationA);
                links[i].m_leverB = zvpUnitLeverWithLength(m_joints[i].m_pivots.m_translationB);
                links[i].m_tauTimesInvDeltaTime = first.m_tau * first.m_substepInvDeltaTime;
            }
            zvpBuildStabilizedBallSocketChainJacobian(ROPE_BODIES, 1.0f, 1.0f, 0.0f, offsets, links + ROPE_BODIES,
                                                      first, out);
        }

        zvReal largestGap() const
        {
            zvReal gap = 0.0f;
            for (int i = 0; i < ROPE_BODIES; i++)
                gap = std::max(gap, pivotA(i).distanceTo(pivotB(i)).getReal());
            return gap;
        }

        zvReal largestGapOver(int frames)
        {
            zvReal worst = 0.0f;
            for (int frame = 0; frame < frames; frame++)
            {
                step();
                worst = std::max(worst, largestGap());
            }
            return worst;
        }
    };
} // namespace

// A 20-rod rope swinging from the hinge: solved as one chain its joints open less than as 20 separate
// ball-and-sockets with the same passes.
TEST(zvpSolverDemo, RopeChainHoldsTighterThanSeparateJoints)
{
    zvTest::MessageCapture messages;
    const zvReal separate = Rope(RopeJoints::SEPARATE_BALL_SOCKETS).largestGapOver(600);
    const zvReal chain = Rope(RopeJoints::BALL_SOCKET_CHAIN).largestGapOver(600);
    const zvReal stabilized = Rope(RopeJoints::STABILIZED_CHAIN).largestGapOver(600);
    printf("largest rope joint gap: separate %g, chain %g, stabilized chain %g\n", separate, chain, stabilized);
    EXPECT_LT(chain, separate);
    EXPECT_LT(stabilized, separate);
    EXPECT_TRUE(messages.lines().empty()) << messages.text();
}
