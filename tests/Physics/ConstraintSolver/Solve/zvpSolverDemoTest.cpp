// Whole frames through the builders, the full solve and the harness's own
// position integration: scenes whose failure shows as drifting joints.

#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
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
