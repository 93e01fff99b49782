/*
 * Checks how zvpRigidMotionUtil moves bodies through a step, both directly and by way of velocity
 * accumulators. The Bodies fixture creates real rigid bodies and the solver info, and hands them
 * over as the entity array the functions expect. Along the accumulator path the order is build,
 * let the solver change the values, then integrate back into the motions. The return value of
 * integrateUnconstrained carries the inactive-frame count that deactivation relies on.
 */
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr zvReal kDt = 1.0f / 60.0f;

    /// Unit boxes of any motion type at rest at the origin, stepped at 60 Hz from time 0.
    class Bodies
    {
    public:
        // The solver info is set up here, before a test passes it to an integrate function. The
        // shape starts with a reference that belongs to this object.
        Bodies() : m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f))
        {
            zvpSolverInfoSetup::init(zvpSolverConfig(), m_si);
        }
        // Gives back the references taken by new: the bodies' first, then the shape they were
        // built with.
        ~Bodies()
        {
            for (zvpRigidBody* b : m_bodies)
                b->removeReference();
            m_shape->removeReference();
        }

        // Adds a body of the given motion type and returns it; the fixture keeps the reference, so
        // callers must not release it. Fixed and keyframed bodies get mass 0, the others 1.
        zvpRigidBody* add(int motionType, zvReal maxAngularVelocity = 200.0f)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = m_shape;
            c.m_motionType = zvInt8(motionType);
            c.m_maxAngularVelocity = maxAngularVelocity;
            c.m_enableDeactivation = true;
            c.m_mass = motionType == zvpMotion::MOTION_FIXED || motionType == zvpMotion::MOTION_KEYFRAMED ? 0.0f : 1.0f;
            m_bodies.push_back(new zvpRigidBody(c));
            return m_bodies.back();
        }
        // Points into the vector's own buffer, so fetch it again after add(), which may move the
        // buffer.
        zvpEntity** entities() { return reinterpret_cast<zvpEntity**>(m_bodies.data()); }
        int count() const { return int(m_bodies.size()); }
        // Step i runs from i * kDt to (i + 1) * kDt, so consecutive indices give adjoining steps.
        zvStepInfo step(int i) const { return zvStepInfo(zvReal(i) * kDt, zvReal(i + 1) * kDt); }

        zvpBoxShape* m_shape;
        std::vector<zvpRigidBody*> m_bodies;
        zvpSolverInfo m_si;
    };
} // namespace

TEST(zvpRigidMotionUtil, AngleLimitedPerStep)
{
    struct Row
    {
        zvReal m_maxAngularVelocity;
        zvReal m_expectedAngle;
    };
    // 0.9 pi caps the turn per step; a lower limit caps it at limit x dt.
    const Row rows[] = {{200.0f, 0.9f * 3.14159f}, {60.0f, 1.0f}};
    for (const Row& row : rows)
    {
        Bodies b;
        zvpRigidBody* body = b.add(zvpMotion::MOTION_BOX_INERTIA, row.m_maxAngularVelocity);
        zvMotionState& ms = body->getMotion()->m_motionState;
        // Read back from the motion state, so the expected angle follows the limit as stored and
        // not the one requested.
        const zvReal limit = ms.m_maxAngularVelocity.getReal();
        // Unlimited, 1000 rad/s would turn 1000 / 60 = 16.7 rad in the step. The limit of 200
        // still allows 3.33 rad, more than 0.9 pi = 2.83, so the per-step cap decides; the limit
        // of 60 allows 60 / 60 = 1 rad and decides itself.
        zvVector4f v(0, 0, 0, 0), w(1000, 0, 0, 0);
        zvpRigidMotionUtil::integrateMotionState(b.step(0), v, w, ms);
        const zvReal expected = row.m_maxAngularVelocity == 60.0f ? limit * kDt : row.m_expectedAngle;
        EXPECT_NEAR(ms.m_deltaAngle.getComponent<3>(), expected, 2e-3f) << row.m_maxAngularVelocity;
        // The w of the new rotation is the cosine of half the angle, because the body started
        // unrotated. The sign is dropped since q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(ms.m_sweptTransform.m_rotation1.m_vec.getComponent<3>()), std::cos(expected * 0.5f),
                    2e-3f);
        // The in-place form scales the velocity with the turn.
        EXPECT_LT(w.getComponent<0>(), 1000.0f);
    }
}

TEST(zvpRigidMotionUtil, SolvedNanVelocityIsRepairedAndReported)
{
    Bodies b;
    b.add(zvpMotion::MOTION_SPHERE_INERTIA);
    std::vector<zvpVelocityAccumulator> acc(2);
    zvpRigidMotionUtil::buildAccumulators(b.step(0), b.entities(), 1, zvpRigidMotionUtil::entityMotionOffset(),
                                          acc.data());
    // Stands in for a solver run: the context marks the accumulator as solved, x of the angular
    // velocity is NaN, and the sums are zeroed so that they add nothing of their own.
    acc[0].m_context = zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER;
    acc[0].m_angularVel.set(std::nanf(""), 0, 0, 0);
    acc[0].m_sumLinearVel.setZero();
    acc[0].m_sumAngularVel.setZero();
    zvTest::MessageCapture capture;
    zvpRigidMotionUtil::integrateFromAccumulators(b.m_si, b.step(0), acc.data(), b.entities(), 1,
                                                  zvpRigidMotionUtil::entityMotionOffset());
    EXPECT_TRUE(capture.hasId(0xf0143243));
    const zvVector4f& w = b.m_bodies[0]->getMotion()->m_angularVelocity;
    // The repair replaces the angular velocity with 1 about x, not with zero.
    EXPECT_EQ(w.getComponent<0>(), 1.0f);
    EXPECT_EQ(w.getComponent<1>(), 0.0f);
    EXPECT_EQ(w.getComponent<3>(), 0.0f);
}

TEST(zvpRigidMotionUtil, GravityOnlyForDynamicMotions)
{
    Bodies b;
    b.add(zvpMotion::MOTION_BOX_INERTIA);
    b.add(zvpMotion::MOTION_KEYFRAMED);
    b.add(zvpMotion::MOTION_CHARACTER);
    b.add(zvpMotion::MOTION_FIXED);
    // Gravity is passed as the velocity gained in one step, acceleration times kDt, and not as an
    // acceleration.
    const zvVector4f g(0, -9.8f * kDt, 0, 0);
    const zvUint8 fixedCounter = b.m_bodies[3]->getMotion()->m_deactivationIntegrateCounter;
    // The result is 0 because motions were counted but none has an inactive frame yet. That
    // differs from NO_MOTION_COUNTED, which the last check gets for a lone fixed body.
    const int counted = zvpRigidMotionUtil::integrateUnconstrained(b.m_si, b.step(0), g, b.entities(), b.count());
    EXPECT_EQ(counted, 0);
    EXPECT_NEAR(b.m_bodies[0]->getMotion()->m_linearVelocity.getComponent<1>(), -9.8f * kDt, 1e-5f);
    // The body was at rest, so having sunk within the same call shows that gravity is added before
    // the position is integrated.
    EXPECT_LT(b.m_bodies[0]->getMotion()->getCenterOfMassInWorld().getComponent<1>(), 0.0f);
    // The character is in this group too: it is moved by its mass and impulses, but gets no
    // gravity here.
    for (int i = 1; i < 4; i++)
    {
        EXPECT_EQ(b.m_bodies[i]->getMotion()->m_linearVelocity.getComponent<1>(), 0.0f) << i;
        EXPECT_EQ(b.m_bodies[i]->getMotion()->getCenterOfMassInWorld().getComponent<1>(), 0.0f) << i;
    }
    // The fixed motion is neither integrated nor counted.
    EXPECT_EQ(b.m_bodies[3]->getMotion()->m_deactivationIntegrateCounter, fixedCounter);
    EXPECT_EQ(zvpRigidMotionUtil::integrateUnconstrained(b.m_si, b.step(1), g, b.entities() + 3, 1),
              zvpRigidMotionUtil::NO_MOTION_COUNTED);
}

TEST(zvpRigidMotionUtil, FixedMotionAccumulator)
{
    Bodies b;
    zvpRigidBody* body = b.add(zvpMotion::MOTION_FIXED);
    // Written to the field directly, because the setter of a fixed motion refuses velocities.
    // Building the accumulator must report this and still produce zeros.
    body->getMotion()->m_linearVelocity.set(1, 2, 3, 0);
    zvpVelocityAccumulator acc[2];
    zvTest::MessageCapture capture;
    const zvpVelocityAccumulator* end = zvpRigidMotionUtil::buildAccumulators(
        b.step(0), b.entities(), 1, zvpRigidMotionUtil::entityMotionOffset(), acc);
    // The return value is one past the last accumulator written.
    EXPECT_EQ(end, acc + 1);
    EXPECT_TRUE(capture.hasId(0x7a3053cc));
    // A fixed body enters the solver as a keyframed one. With zero inverse masses, impulses cannot
    // change its velocity.
    EXPECT_EQ(acc[0].m_type, zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY);
    EXPECT_EQ(acc[0].m_gravityFactor, 0.0f);
    EXPECT_EQ(acc[0].m_linearVel.lengthSquared<4>().getReal(), 0.0f);
    EXPECT_EQ(acc[0].m_angularVel.lengthSquared<4>().getReal(), 0.0f);
    EXPECT_EQ(acc[0].m_invMasses.lengthSquared<4>().getReal(), 0.0f);
}

TEST(zvpRigidMotionUtil, DeactivationChecksEveryFourthStep)
{
    Bodies b;
    zvpRigidBody* body = b.add(zvpMotion::MOTION_BOX_INERTIA);
    zvpMotion* m = body->getMotion();
    // The counter decides which steps check, so it starts from a known value; the expected lists
    // below hold only for a start at 0.
    m->m_deactivationIntegrateCounter = 0;
    const zvVector4f zero(0, 0, 0, 0);
    std::vector<int> counts0, counts1;
    for (int i = 0; i < 16; i++)
    {
        // The flags advance before each integration, as a motion reports a second increment made
        // under the same flag.
        zvpSolverInfoSetup::advanceDeactivationFlags(b.m_si);
        zvpRigidMotionUtil::integrateUnconstrained(b.m_si, b.step(i), zero, b.entities(), 1);
        counts0.push_back(m->getNumInactiveFrames(0));
        counts1.push_back(m->getNumInactiveFrames(1));
    }
    // Counter 0 is checked at 4, 8 and 12 (the first check only sets the reference), counter 1 at 16.
    const std::vector<int> expected0 = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    // The check at step 16 is the first for counter 1, so it too only sets a reference and the
    // count stays 0. After it the integrate counter is back at 0.
    const std::vector<int> expected1(16, 0);
    EXPECT_EQ(counts0, expected0);
    EXPECT_EQ(counts1, expected1);
    EXPECT_EQ(m->m_deactivationIntegrateCounter, 0);

    // Off: the counter stays, nothing is checked, the newest counts still make the result.
    m->m_deactivationIntegrateCounter = zvpMotion::DEACTIVATION_DISABLED;
    for (int i = 16; i < 20; i++)
    {
        zvpSolverInfoSetup::advanceDeactivationFlags(b.m_si);
        // The result is 2, the larger of the two counts 2 and 0.
        EXPECT_EQ(zvpRigidMotionUtil::integrateUnconstrained(b.m_si, b.step(i), zero, b.entities(), 1), 2);
    }
    EXPECT_EQ(m->m_deactivationIntegrateCounter, zvpMotion::DEACTIVATION_DISABLED);
}

TEST(zvpRigidMotionUtil, CheckMotions)
{
    Bodies b;
    zvpRigidBody* body = b.add(zvpMotion::MOTION_BOX_INERTIA);
    zvpMotion* m = body->getMotion();
    m->m_linearVelocity.set(2, 0, 0, 0);
    // A single moving body is enough for the answer to be false.
    EXPECT_FALSE(zvpRigidMotionUtil::checkMotions(b.step(0), b.entities(), 1));
    // Only this call lies between the two checks, so it alone turns the answer to true. It sets
    // both inactive counts to 6 and takes the current position as the reference.
    m->requestDeactivation();
    EXPECT_TRUE(zvpRigidMotionUtil::checkMotions(b.step(0), b.entities(), 1));
}
