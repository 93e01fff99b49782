// Whole frames through the builders, the full solve and the harness's own
// position integration: scenes whose failure shows as drifting joints.

#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>
#include <Rigidsim/Internal/Solver/Contact/zvpContactTestUtil.h>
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
// method holds about 1 % of a link, the three-row method about 9 %. The three-row method's gap follows the
// whip's speed, which peaks late once positions follow the new velocities, so only its bound holds it.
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
        if (c.m_method == zvpConstraintAtom::METHOD_STABILIZED)
        {
            EXPECT_LE(second, 1.5f * first) << c.m_method;
        }
        for (const zvpTest::RigidBody& link : pendulum.m_harness.m_bodies)
            EXPECT_LT(link.m_position.length<3>().getReal(), NUM_LINKS * LINK_LENGTH + 0.5f);
    }
}

namespace
{
    constexpr int NUM_BOXES = 5;
    constexpr zvReal HALF_EXTENT = 0.5f;

    /// Unit cubes stacked on the ground, each contact four corners with friction 0.5; the atoms keep their
    /// friction memory and distance offsets from one frame to the next.
    struct Stack
    {
        zvpTest::SolverHarness m_harness{NUM_BOXES};
        std::vector<zvpTest::Contact> m_contacts;

        Stack()
        {
            m_contacts.reserve(NUM_BOXES);
            for (int i = 0; i < NUM_BOXES; i++)
            {
                zvpTest::RigidBody& box = m_harness.m_bodies[i];
                box.m_position.set(0.0f, (2 * i + 1) * HALF_EXTENT, 0.0f);
                box.m_invInertia.setAll(6.0f); // unit mass, unit cube
                // As a new contact: the anchor radius is measured and the friction axis chosen on the first build.
                zvpSimpleContactConstraintAtom& atom = m_contacts.emplace_back(4, 4).m_atom;
                atom.m_info.m_flags = zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS;
                atom.m_info.m_biNormalAxis = 3;
                // Corners 0-1 and 2-3 lie across a diagonal; each pair is solved as one, as a contact manager
                // couples them.
                for (int k = 1; k < 4; k += 2)
                    atom.getContactPointProperties(k)->m_flags = zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2;
            }
        }

        void step()
        {
            m_harness.beginStep();
            for (int i = 0; i < NUM_BOXES; i++)
            {
                zvpSimpleContactConstraintAtom& atom = m_contacts[i].m_atom;
                m_harness.cubeOnCubeContact(i, i - 1, HALF_EXTENT, atom.getContactPoints());
                const zvpConstraintQueryIn& in = m_harness.query(i + 1, i);
                zvSimpleContactGroup::buildJacobian(&atom, in, true, m_harness.m_out);
            }
            m_harness.solveAndIntegrate();
        }

        zvReal deepestPenetration() const
        {
            zvReal deepest = 0.0f;
            for (int i = 0; i < NUM_BOXES; i++)
            {
                zvContactPoint points[4];
                m_harness.cubeOnCubeContact(i, i - 1, HALF_EXTENT, points);
                for (const zvContactPoint& p : points)
                    deepest = std::max(deepest, -p.getDistance());
            }
            return deepest;
        }

        zvReal sidewaysDrift() const
        {
            zvReal drift = 0.0f;
            for (const zvpTest::RigidBody& box : m_harness.m_bodies)
                drift = std::max(drift, std::hypot(box.m_position.getComponent<0>(), box.m_position.getComponent<2>()));
            return drift;
        }
    };
} // namespace

// The stack settles into the ground by the recovery's allowance and stays there.
TEST(zvpSolverDemo, FiveBoxStackRests)
{
    Stack stack;
    zvTest::MessageCapture messages;
    zvReal quarters[4] = {0.0f, 0.0f, 0.0f, 0.0f}, drift = 0.0f;
    for (int frame = 0; frame < 600; frame++)
    {
        stack.step();
        zvReal& deepest = quarters[frame / 150];
        deepest = std::max(deepest, stack.deepestPenetration());
        drift = std::max(drift, stack.sidewaysDrift());
    }
    printf("deepest penetration per 150 frames: %g %g %g %g; sideways drift %g\n", quarters[0], quarters[1],
           quarters[2], quarters[3], drift);
    EXPECT_LT(*std::max_element(quarters, quarters + 4), 0.01f);
    EXPECT_LE(quarters[3], quarters[2] + 1e-4f); // no growth over the last 300 frames
    EXPECT_LT(drift, 0.001f);
    EXPECT_TRUE(messages.lines().empty()) << messages.text();
}

namespace
{
    constexpr int ROPE_BODIES = 20;
    constexpr zvReal SEGMENT = 0.25f;
    constexpr zvReal TILT = 0.5f;

    /// The two atoms of a ball-and-socket joint, packed as constraint data packs them.
    struct alignas(16) BallSocketAtoms
    {
        zvpSetLocalTranslationsConstraintAtom m_pivots;
        zvpBallSocketConstraintAtom m_ballSocket;

        int size() const { return zvpGetSizeOfAtomBlock(this, m_ballSocket); }
    };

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
