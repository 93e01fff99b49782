// Whole frames through the builders, the full solve and the harness's own
// position integration: scenes whose failure shows as drifting joints.

#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>

#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
    constexpr int NUM_LINKS = 5;
    constexpr zvReal LINK_LENGTH = 1.0f;

    /// Links of 1 x 0.1 x 0.1 along x, link 0 hinged at the origin to the fixed dummy, released horizontal.
    struct Pendulum
    {
        zvpTest::SolverHarness m_harness;
        std::vector<zvpBallAndSocketConstraintDataAtoms> m_joints;

        Pendulum(zvpConstraintAtom::SolvingMethod method, int numLinks) : m_harness(numLinks), m_joints(numLinks)
        {
            for (int i = 0; i < numLinks; i++)
            {
                zvpTest::RigidBody& link = m_harness.m_bodies[i];
                link.m_position.set((i + 0.5f) * LINK_LENGTH, 0.0f, 0.0f);
                const zvReal side = 0.1f, m = 1.0f;
                const zvReal thin = m * (2 * side * side) / 12.0f;
                const zvReal wide = m * (LINK_LENGTH * LINK_LENGTH + side * side) / 12.0f;
                link.m_invInertia.set(1.0f / thin, 1.0f / wide, 1.0f / wide);
                zvpBallAndSocketConstraintDataAtoms& joint = m_joints[i];
                joint.m_pivots.m_translationA = i == 0 ? zvVector4f(0.0f, 0.0f, 0.0f) : halfLink(1.0f);
                joint.m_pivots.m_translationB = halfLink(-1.0f);
                // As the joint's constraint data does: the stabilised method reads the lever arms.
                zvpBallSocketAtomOps::setSolvingMethod(joint.m_ballSocket, joint.m_setupStabilization, method);
            }
        }

        static zvVector4f halfLink(zvReal sign) { return zvVector4f(sign * 0.5f * LINK_LENGTH, 0.0f, 0.0f); }

        void step()
        {
            m_harness.beginStep();
            for (int i = 0; i < int(m_joints.size()); i++)
            {
                const zvpConstraintQueryIn& in = m_harness.query(i, i + 1);
                zvpBuildJacobianFromAtoms(m_joints[i].getAtoms(), m_joints[i].getSizeOfAllAtoms(), in, m_harness.m_out);
            }
            m_harness.solveAndIntegrate();
        }

        zvReal largestGap() const
        {
            zvReal gap = 0.0f;
            for (int i = 0; i < int(m_joints.size()); i++)
            {
                const zvVector4f b = m_harness.worldPoint(i, m_joints[i].m_pivots.m_translationB);
                const zvVector4f a = i == 0 ? m_joints[0].m_pivots.m_translationA
                                            : m_harness.worldPoint(i - 1, m_joints[i].m_pivots.m_translationA);
                gap = std::max(gap, a.distanceTo(b).getReal());
            }
            return gap;
        }

        /// The largest gap in frames [0, 300) and [300, 600).
        std::pair<zvReal, zvReal> run()
        {
            zvTest::MessageCapture messages;
            zvReal halves[2] = {0.0f, 0.0f};
            for (int frame = 0; frame < 600; frame++)
            {
                step();
                zvReal& worst = halves[frame / 300];
                worst = std::max(worst, largestGap());
            }
            EXPECT_TRUE(messages.lines().empty()) << messages.text();
            return {halves[0], halves[1]};
        }
    };
} // namespace

// A single rod swinging from rest: the pivot's rotation must not be asked for twice (that held the pivot
// 2 cm open).
TEST(zvpSolverDemo, SingleRodKeepsItsPivot)
{
    for (auto method : {zvpConstraintAtom::METHOD_OLD, zvpConstraintAtom::METHOD_STABILIZED})
    {
        const auto [first, second] = Pendulum(method, 1).run();
        EXPECT_LT(std::max(first, second), 0.005f * LINK_LENGTH) << method;
    }
}

// Released horizontal, the chain whips; the gap must not grow. Measured at the defaults: the stabilised
// method holds about 1 % of a link, the three-row method about 6 %.
TEST(zvpSolverDemo, FiveLinkPendulumStaysJoined)
{
    const struct
    {
        zvpConstraintAtom::SolvingMethod m_method;
        zvReal m_bound;
    } cases[] = {{zvpConstraintAtom::METHOD_STABILIZED, 0.015f}, {zvpConstraintAtom::METHOD_OLD, 0.1f}};
    for (const auto& c : cases)
    {
        Pendulum pendulum(c.m_method, NUM_LINKS);
        const auto [first, second] = pendulum.run();
        printf("method %d: largest pivot gap %g in frames 0-299, %g in frames 300-599\n", c.m_method, first, second);
        EXPECT_LT(first, c.m_bound * LINK_LENGTH) << c.m_method;
        EXPECT_LT(second, c.m_bound * LINK_LENGTH) << c.m_method;
        EXPECT_LE(second, 1.5f * first) << c.m_method;
        for (const zvpTest::RigidBody& link : pendulum.m_harness.m_bodies)
            EXPECT_LT(link.m_position.length<3>().getReal(), NUM_LINKS * LINK_LENGTH + 0.5f);
    }
}
