/*
 * Tests the velocity setters and the impulse, force and torque calls of a rigid body. A call
 * passes through up to two checks, each with its own message id: one on the arguments, which stops
 * the call, and one on the resulting velocity, which only reports. The tests cover both, then the
 * waking of sleeping bodies and the motion types that ignore impulses, and last compare the
 * results with a double precision calculation. Velocities are often written straight to the
 * motion, which sets up a state without running the checks under test.
 */
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
    // Limit for the squared length of a velocity, 16 float steps below 2^64. The length itself may
    // thus reach just under 2^32, about 4.29e9.
    const float s_bound = std::bit_cast<float>(0x5F7FFFF0u);
    const float s_nan = std::numeric_limits<float>::quiet_NaN();

    // Compares x, y and z exactly and ignores w.
    bool sameVector(const zvVector4f& a, const zvVector4f& b)
    {
        return a.allExactlyEqual<3>(b);
    }

    /// A vector (x, y, 0) whose squared length, as the kit computes it, is exactly target.
    zvVector4f withSquaredLength(float target)
    {
        // x starts just short of the full length, so y² is only about two millionths of the
        // target. One step of y then moves the sum by far less than one float step of the target,
        // which allows fine steering.
        float x = std::nextafter(std::sqrt(target) * 0.999999f, 0.0f);
        for (int i = 0; i < 64; ++i, x = std::nextafter(x, 0.0f))
        {
            // Done in double because target and x * x nearly cancel, which in float would leave
            // few correct digits.
            float y = float(std::sqrt(double(target) - double(x) * double(x)));
            for (int k = 0; k < 64; ++k)
            {
                const zvVector4f v(x, y, 0);
                const float l = v.lengthSquared<3>().getReal();
                if (l == target)
                    return v;
                // Nudges y towards the target by single float steps. If no y fits, the outer loop
                // tries the next smaller x.
                y = l < target ? std::nextafter(y, target) : std::nextafter(y, 0.0f);
            }
        }
        // Without an exact vector the tests at the bound would prove nothing, so this counts as a
        // failure.
        ADD_FAILURE() << "no vector found for " << target;
        return zvVector4f(0, 0, 0);
    }

    struct Bodies : zvTest::IslandWorld
    {
        // The base class is complete before this initializer runs, so add() already has a world to
        // work with.
        zvpRigidBody* m_body = add();
        void zero()
        {
            m_body->getMotion()->m_linearVelocity.setZero();
            m_body->getMotion()->m_angularVelocity.setZero();
        }
    };
} // namespace

TEST(zvpRigidBodyImpulse, InvalidArgumentsAreReportedAndLeaveTheBodyAlone)
{
    Bodies w;
    zvpRigidBody* b = w.m_body;
    // Just one component is NaN, so a check that looked at x alone would miss it.
    const zvVector4f bad(0, s_nan, 0);
    const zvVector4f ok(1, 0, 0);
    struct Row
    {
        std::function<void()> m_call;
        zvUint32 m_id;
    } rows[] = {
        {[&] { b->setLinearVelocity(bad); }, 0x19142E8B},     {[&] { b->setAngularVelocity(bad); }, 0x38C5EC40},
        {[&] { b->applyLinearImpulse(bad); }, 0x1F476204},    {[&] { b->applyPointImpulse(bad, ok); }, 0x69B4B47F},
        {[&] { b->applyPointImpulse(ok, bad); }, 0x39557915}, {[&] { b->applyAngularImpulse(bad); }, 0x7659DB28},
        {[&] { b->applyForce(1.0f, bad, ok); }, 0x5817FFD7},  {[&] { b->applyForce(1.0f, ok, bad); }, 0x6F65E274},
        {[&] { b->applyTorque(1.0f, bad); }, 0x32BCE075},
    };
    for (const Row& r : rows)
    {
        // Reset for each row, so that a call which does change the body cannot spoil the rows
        // after it.
        b->getMotion()->m_linearVelocity = zvVector4f(1, 2, 3);
        b->getMotion()->m_angularVelocity = zvVector4f(4, 5, 6);
        zvTest::MessageCapture capture;
        r.m_call();
        EXPECT_TRUE(capture.hasId(r.m_id)) << std::hex << r.m_id << " " << capture.text();
        EXPECT_TRUE(sameVector(zvVector4f(1, 2, 3), b->getLinearVelocity())) << std::hex << r.m_id;
        EXPECT_TRUE(sameVector(zvVector4f(4, 5, 6), b->getAngularVelocity())) << std::hex << r.m_id;
    }
    // The point-impulse check keeps the text the setter table gives it.
    zvTest::MessageCapture capture;
    b->applyPointImpulse(bad, ok);
    EXPECT_TRUE(capture.contains("Impulse passed to zvpRigidBody::applyLinearImpulse is invalid."));
}

TEST(zvpRigidBodyImpulse, EachAfterCheckHasItsOwnId)
{
    Bodies w;
    zvpRigidBody* b = w.m_body;
    // Finite, so it passes the argument check, but its square of 2.5e19 is over the bound of about
    // 1.84e19. Only the check on the resulting velocity can report it.
    const zvVector4f huge(5e9f, 0, 0);
    const zvVector4f up(0, 1, 0);
    const zvVector4f com = b->getCenterOfMassInWorld();
    // One unit above the centre of mass, so the impulse has a lever arm: (0, 1, 0) x (5e9, 0, 0) =
    // (0, 0, -5e9). The body becomes too fast both in moving and in turning, hence two ids in the
    // rows that use this point.
    zvVector4f above;
    above.setAdd(com, up);
    struct Row
    {
        std::function<void()> m_call;
        std::vector<zvUint32> m_ids;
    } rows[] = {
        {[&] { b->applyLinearImpulse(huge); }, {0x407443FF}},
        {[&] { b->applyPointImpulse(huge, above); }, {0x5E36A0AE, 0x354B8BA5}},
        {[&] { b->applyAngularImpulse(huge); }, {0x79330DF2}},
        {[&] { b->applyForce(1.0f, huge, above); }, {0x7F28117A, 0x63ADFFD7}},
        {[&]
         {
             // A torque leaves the linear velocity as it was: too fast already.
             b->getMotion()->m_linearVelocity = huge;
             b->applyTorque(1.0f, huge);
         },
         {0x64E39457, 0x630318C3}},
    };
    const zvUint32 allIds[] = {0x407443FF, 0x5E36A0AE, 0x354B8BA5, 0x79330DF2,
                               0x7F28117A, 0x63ADFFD7, 0x64E39457, 0x630318C3};
    for (const Row& r : rows)
    {
        w.zero();
        zvTest::MessageCapture capture;
        r.m_call();
        // Each row is held against all the ids, so a report under another method's id fails too.
        for (zvUint32 id : allIds)
        {
            const bool expected = std::find(r.m_ids.begin(), r.m_ids.end(), id) != r.m_ids.end();
            EXPECT_EQ(expected, capture.hasId(id)) << std::hex << id;
        }
    }
}

TEST(zvpRigidBodyImpulse, VelocityBoundIsStrictAndComesBeforeWaking)
{
    Bodies w;
    zvpRigidBody* b = w.m_body;
    // The limit is strict: a squared length equal to it is already reported, while the next
    // smaller float passes.
    const zvVector4f atBound = withSquaredLength(s_bound);
    const zvVector4f below = withSquaredLength(std::nextafter(s_bound, 0.0f));
    const zvVector4f inf(std::numeric_limits<float>::infinity(), 0, 0);
    struct Row
    {
        zvVector4f m_v;
        bool m_fails;
    } rows[] = {{atBound, true}, {below, false}, {inf, true}};
    for (const Row& r : rows)
    {
        zvTest::MessageCapture capture;
        b->setLinearVelocity(r.m_v);
        b->setAngularVelocity(r.m_v);
        EXPECT_EQ(r.m_fails, capture.hasId(0x7A88AED7)) << capture.text();
        EXPECT_EQ(r.m_fails, capture.hasId(0x59810264)) << capture.text();
        // Infinity gets past the argument check, unlike NaN, and is caught by the bound instead.
        EXPECT_FALSE(capture.hasId(0x19142E8B));
        // A velocity over the bound is reported and stored all the same.
        EXPECT_TRUE(sameVector(r.m_v, b->getLinearVelocity()));
        EXPECT_TRUE(sameVector(r.m_v, b->getAngularVelocity()));
    }

    // A sleeping body: the report is out before the island is asked to wake.
    b->getSimulationIsland()->m_activeMark = 0;
    // Static because the hook below captures nothing and has to reach both variables.
    static int s_reportedAtWake;
    static zvTest::MessageCapture* s_capture;
    zvTest::MessageCapture capture;
    s_capture = &capture;
    // -1 means that the hook was not called, so a missing wake request differs from one that came
    // before the report (0).
    s_reportedAtWake = -1;
    const zvpEntityWorldAccess::IslandFunc saved = zvpEntityWorldAccess::s_requestIslandActivation;
    zvpEntityWorldAccess::s_requestIslandActivation = [](zvpWorld*, zvpSimulationIsland* island)
    {
        s_reportedAtWake = s_capture->hasId(0x7A88AED7) ? 1 : 0;
        // Takes the place of the real wake-up, so that the setter goes on with an active body.
        island->m_activeMark = 1;
    };
    b->setLinearVelocity(zvVector4f(5e9f, 0, 0));
    // Restored straight after the call, as the hook is shared and points at a local capture.
    zvpEntityWorldAccess::s_requestIslandActivation = saved;
    EXPECT_EQ(1, s_reportedAtWake);
    EXPECT_TRUE(capture.hasId(0x7A88AED7));
    EXPECT_TRUE(sameVector(zvVector4f(5e9f, 0, 0), b->getLinearVelocity()));
}

TEST(zvpRigidBodyImpulse, MotionTypesAndWaking)
{
    zvTest::IslandWorld w;
    zvpRigidBody* sleeping = w.add(zvpMotion::MOTION_DYNAMIC, ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    ASSERT_FALSE(sleeping->isActive());
    // Applying an impulse has to wake the body by itself; no activate() call is made here.
    sleeping->applyLinearImpulse(zvVector4f(1, 0, 0));
    EXPECT_TRUE(sleeping->isActive());
    EXPECT_GT(sleeping->getLinearVelocity().getComponent<0>(), 0.0f);

    zvpRigidBody* keyframed = w.add(zvpMotion::MOTION_KEYFRAMED);
    zvpRigidBody* fixed = w.add(zvpMotion::MOTION_FIXED);
    keyframed->getMotion()->m_linearVelocity = zvVector4f(1, 2, 3);
    keyframed->getMotion()->m_angularVelocity = zvVector4f(3, 2, 1);
    const zvVector4f p(0.5f, 0.5f, 0);
    // A keyframed body has a velocity that impulses must not alter, and a fixed one has none. For
    // both the calls do nothing and report nothing.
    for (zvpRigidBody* b : {keyframed, fixed})
    {
        const zvVector4f v = b->getLinearVelocity();
        const zvVector4f omega = b->getAngularVelocity();
        zvTest::MessageCapture capture;
        b->applyLinearImpulse(zvVector4f(9, 9, 9));
        b->applyPointImpulse(zvVector4f(9, 9, 9), p);
        b->applyAngularImpulse(zvVector4f(9, 9, 9));
        b->applyForce(1.0f, zvVector4f(9, 9, 9), p);
        b->applyTorque(1.0f, zvVector4f(9, 9, 9));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        EXPECT_TRUE(sameVector(v, b->getLinearVelocity()));
        EXPECT_TRUE(sameVector(omega, b->getAngularVelocity()));
    }
    zvTest::MessageCapture capture;
    // Setting a velocity on a fixed body is different from pushing it: a non-zero value is
    // reported and not stored.
    fixed->setLinearVelocity(zvVector4f(1, 0, 0));
    EXPECT_TRUE(capture.hasId(0xDBC34901));
    EXPECT_TRUE(fixed->getLinearVelocity().allExactlyEqual<3>(zvVector4f(0, 0, 0)));

    // At the centre of mass the point velocity is the linear velocity, bit for bit.
    zvpRigidBody* spun = w.add();
    spun->setPosition(zvVector4f(0.3f, -1.7f, 2.9f));
    spun->getMotion()->m_linearVelocity = zvVector4f(0.1f, 0.2f, 0.7f);
    spun->getMotion()->m_angularVelocity = zvVector4f(3.1f, -4.2f, 5.3f);
    zvVector4f out;
    // The lever arm is exactly zero here, so the angular part adds nothing, not even a rounding
    // error, and an exact comparison is justified.
    spun->getPointVelocity(spun->getCenterOfMassInWorld(), out);
    EXPECT_TRUE(sameVector(spun->getLinearVelocity(), out));
}

TEST(zvpRigidBodyImpulse, ImpulsesMatchDoublePrecision)
{
    zvTest::IslandWorld w;
    // The fixed seed makes the trials repeatable, so a failing trial number can be looked up
    // again.
    std::mt19937 rng(52);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto vec = [&] { return zvVector4f(u(rng), u(rng), u(rng)); };
    for (int trial = 0; trial < 50; ++trial)
    {
        zvpRigidBody* b = w.add();
        // Gives masses from 0.5 to 2.5, well away from zero.
        b->setMass(0.5f + 2.0f * std::fabs(u(rng)));
        zvQuaternionf q;
        zvVector4f axis = vec();
        axis.normalize<3>();
        q.setAxisAngle(axis, 3.0f * u(rng));
        b->setPositionAndRotation(vec(), q);
        const zvVector4f j = vec();
        zvVector4f point;
        point.setAdd(b->getCenterOfMassInWorld(), vec());
        const float dt = 0.01f + std::fabs(u(rng));
        // 0 is a point impulse, 1 a force at a point, 2 a torque.
        const int kind = trial % 3;

        // Expected change: J / m and I_w^-1 (r x J) in double, J the impulse of the call.
        double jd[3], rd[3], tau[3];
        for (int i = 0; i < 3; ++i)
        {
            // An impulse counts as it is, while a force or torque acts for dt. With dt = 0.5 a
            // force of 1 gives an impulse of 0.5.
            jd[i] = double(j.getComponent(i)) * (kind == 0 ? 1.0 : double(dt));
            rd[i] = double(point.getComponent(i)) - double(b->getCenterOfMassInWorld().getComponent(i));
        }
        // A torque is already an angular impulse once multiplied by dt. The other kinds need the
        // cross product with the lever arm.
        if (kind == 2)
            for (int i = 0; i < 3; ++i)
                tau[i] = jd[i];
        else
        {
            tau[0] = rd[1] * jd[2] - rd[2] * jd[1];
            tau[1] = rd[2] * jd[0] - rd[0] * jd[2];
            tau[2] = rd[0] * jd[1] - rd[1] * jd[0];
        }
        zvMatrix3f invI;
        // Taken in world space for the current rotation, because the lever arm and the impulse are
        // in world space as well.
        b->getMotion()->getInertiaInvWorld(invI);
        if (kind == 0)
            b->applyPointImpulse(j, point);
        else if (kind == 1)
            b->applyForce(dt, j, point);
        else
            b->applyTorque(dt, j);
        const double invMass = 1.0 / double(b->getMass());
        for (int i = 0; i < 3; ++i)
        {
            // A torque has no linear part, so its expected velocity change is 0.
            const double dv = kind == 2 ? 0.0 : jd[i] * invMass;
            double dw = 0;
            for (int k = 0; k < 3; ++k)
                dw += double(invI(i, k)) * tau[k];
            // Each trial adds a new body at rest, so the velocity after the call is the change
            // itself. The tolerance covers the float rounding in the body's own calculation.
            EXPECT_NEAR(dv, b->getLinearVelocity().getComponent(i), 1e-5) << trial;
            EXPECT_NEAR(dw, b->getAngularVelocity().getComponent(i), 1e-5) << trial;
        }
    }
}
