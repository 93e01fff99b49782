// The rigid-body silhouette generator and its physics-body base: what it
// takes from the body, when it follows it, and the speed test that keeps
// fast bodies from cutting.

#include "../zvaiPhysicsBridgeTestScene.h"

#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimBodySilhouetteGenerator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
    /// A base whose body is a plain record.
    struct FakeBodyGenerator : public zvaiPhysicsBodySilhouetteGeneratorBase
    {
        // The fake starts at the origin, unrotated and at rest, so a test sets just the values it
        // cares about before it calls update.
        FakeBodyGenerator() : zvaiPhysicsBodySilhouetteGeneratorBase(GENERATOR_PHYSICS_BODY_BASE)
        {
            m_rotation.setIdentity();
            m_position.setZero();
            m_velocity.setZero();
        }
        // The base pulls the body state through these overrides while isBodyInWorld answers true,
        // so changing a member here has no effect on the generator until the next update or
        // updateStoredState.
        void getBodyTransform(zvQuaternionf& r, zvVector4f& t) const override
        {
            r = m_rotation;
            t = m_position;
        }
        void getBodyLinearVelocity(zvVector4f& v) const override { v = m_velocity; }
        bool isBodyInWorld() const override { return m_inWorld; }

        zvQuaternionf m_rotation;
        zvVector4f m_position;
        zvVector4f m_velocity;
        bool m_inWorld = true;
    };

    // With up along z, the speed that counts is the length of the x and y part of the velocity.
    const zvVector4f UP(0.0f, 0.0f, 1.0f, 0.0f);
} // namespace

TEST(zvaiPhysicsBodySilhouetteGeneratorBase, TheSpeedTestCountsOnlyMotionAcrossUp)
{
    FakeBodyGenerator g;
    EXPECT_EQ(g.getVelocityThreshold().getComponent(2), 3.0f);
    struct Case
    {
        zvVector4f velocity;
        float threshold;
        bool enabled;
    };
    // The speed must be strictly below the threshold: 3 against 3 disables, and so does 0 against
    // 0, which makes a zero threshold turn off even a body at rest. In the fourth case the whole
    // speed is about 10.4, but the part across up is 2.99, so the generator stays enabled.
    const Case cases[] = {
        {zvVector4f(0, 0, 0), 3.0f, true},
        {zvVector4f(0, 0, -40.0f), 3.0f, true},
        {zvVector4f(3.0f, 0, 0), 3.0f, false},
        {zvVector4f(0, 2.99f, -10.0f), 3.0f, true},
        {zvVector4f(0, 0, 0), 0.0f, false},
        {zvVector4f(0, 0, -1.0f), 0.0f, false},
    };
    for (const Case& c : cases)
    {
        g.setVelocityThreshold(c.threshold);
        g.m_velocity = c.velocity;
        // isEnabled is handed no velocity and judges the copy the generator stored, so without
        // this update each case would be tested against the velocity of the one before.
        g.update(UP);
        EXPECT_EQ(g.isEnabled(ZV_NULL, UP), c.enabled) << c.velocity.getComponent(0) << " " << c.threshold;
    }
    g.setVelocityThreshold(3.0f);
    g.m_velocity.setZero();
    g.update(UP);
    // At rest under a threshold of 3 the speed test passes, so a false answer can come from this
    // flag alone.
    g.m_isEnabled = false;
    EXPECT_FALSE(g.isEnabled(ZV_NULL, UP)) << "the point-cloud flag comes first";
}

TEST(zvaiPhysicsBodySilhouetteGeneratorBase, BodyStateIsReadOnlyInAWorld)
{
    FakeBodyGenerator g;
    g.m_position.set(1, 2, 3);
    g.m_velocity.set(0.5f, 0, 0);
    g.update(UP);
    EXPECT_EQ(g.m_transform.m_translation.getComponent(1), 2.0f);
    EXPECT_EQ(g.m_linearVelocityAndThreshold.getComponent(0), 0.5f);
    // Velocity and threshold share one vector, with the threshold in w. Storing a new velocity
    // must write x, y and z and leave w alone.
    EXPECT_EQ(g.m_linearVelocityAndThreshold.getComponent(3), 3.0f) << "the threshold is kept";

    g.m_inWorld = false;
    g.m_position.set(7, 7, 7);
    g.update(UP);
    // Both entry points have to honour the world check, so both run before the old position is
    // tested.
    g.updateStoredState();
    EXPECT_EQ(g.m_transform.m_translation.getComponent(1), 2.0f) << "the last state stays";
    g.m_inWorld = true;
    g.updateStoredState();
    EXPECT_EQ(g.m_transform.m_translation.getComponent(1), 7.0f);
}

// updateFromBody is called directly here, so the values arrive as arguments and the fake's members
// play no part. A bad transform and a bad velocity are reported under separate ids, and a bad
// value is still stored.
TEST(zvaiPhysicsBodySilhouetteGeneratorBase, InvalidStateIsReportedAndStored)
{
    FakeBodyGenerator g;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    zvQuaternionf r;
    r.setIdentity();
    {
        zvTest::MessageCapture capture;
        g.updateFromBody(r, zvVector4f(nan, 0, 0), zvVector4f(0, 0, 0));
        EXPECT_TRUE(capture.hasId(0x4B111BCF));
        EXPECT_FALSE(capture.hasId(0x21294143));
        EXPECT_TRUE(std::isnan(g.m_transform.m_translation.getComponent(0)));
    }
    {
        zvTest::MessageCapture capture;
        // This rotation is finite but has length 2, so a test for NaN alone would let it pass.
        g.updateFromBody(zvQuaternionf(0, 0, 0, 2.0f), zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
        EXPECT_TRUE(capture.hasId(0x4B111BCF)) << "a rotation that is not normalised";
    }
    {
        zvTest::MessageCapture capture;
        g.updateFromBody(r, zvVector4f(0, 0, 0), zvVector4f(0, nan, 0));
        EXPECT_EQ(capture.countId(0x21294143), 1);
        EXPECT_FALSE(capture.hasId(0x4B111BCF));
    }
}

// A sphere gives 14 points: six on the axes at the radius, then eight towards the corners of a
// cube. With radius 2 the corner offset is 1.5011107 per axis, which lies 1.5011107 * sqrt(3) =
// 2.6 from the centre, outside the sphere.
TEST(zvaiPhysicsBodySilhouetteGeneratorBase, SphereAndCapsulePoints)
{
    zvArray<zvVector4f> points;
    zvVector4f radius;
    radius.setAll(2.0f);
    zvaiPhysicsBodySilhouetteGeneratorBase::buildSpherePoints(zvVector4f(1, 2, 3), radius, points);
    ASSERT_EQ(points.getSize(), 14);
    EXPECT_EQ(points[0].getComponent(0), 3.0f);
    EXPECT_EQ(points[0].getComponent(1), 2.0f);
    EXPECT_EQ(points[0].getComponent(2), 3.0f);
    EXPECT_EQ(points[5].getComponent(2), 1.0f);
    EXPECT_FLOAT_EQ(points[6].getComponent(0), 1.0f + 1.5011107f);
    EXPECT_FLOAT_EQ(points[6].getComponent(1), 2.0f + 1.5011107f);
    EXPECT_FLOAT_EQ(points[6].getComponent(2), 3.0f + 1.5011107f);
    EXPECT_FLOAT_EQ(points[7].getComponent(2), 3.0f - 1.5011107f) << "(+, +, -) follows";
    EXPECT_FLOAT_EQ(points[13].getComponent(0), 1.0f - 1.5011107f);

    // The array still holds the 14 sphere points, and a count of 28 rather than 42 shows that the
    // builder replaces what it is given. Points come in pairs, start end at 2i and far end at 2i +
    // 1, so each pair differs by the axis, 5 along z.
    zvaiPhysicsBodySilhouetteGeneratorBase::buildCapsulePoints(zvVector4f(0, 0, 0), zvVector4f(0, 0, 5), radius,
                                                               points);
    ASSERT_EQ(points.getSize(), 28);
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ(points[2 * i + 1].getComponent(2) - points[2 * i].getComponent(2), 5.0f) << i;
    }
    points.clearAndDeallocate();
}

TEST(zvaiRigidsimBodySilhouetteGenerator, TakesItsPointsTransformAndVelocityFromTheBody)
{
    zvaiTest::PhysicsBridgeScene scene(4, 4);
    // The offset has to be set before the generator is made, because the constructor already reads
    // the body's position: 1 + 100 = 101.
    scene.m_listener->setWorldOffset(zvVector4f(100.0f, 0.0f, 0.0f));
    zvpRigidBody* body = scene.makeBox(zvVector4f(1, 2, 3), zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
    body->setLinearVelocity(zvVector4f(0.25f, 0, 0));

    // The body is not in a world yet, but construction takes its state anyway; the world check
    // holds back later updates.
    zvaiRigidsimBodySilhouetteGenerator* g = new zvaiRigidsimBodySilhouetteGenerator(body, scene.m_listener);
    EXPECT_EQ(g->m_type, zvaiSilhouetteGenerator::GENERATOR_RIGIDSIM_BODY);
    EXPECT_EQ(std::bit_cast<zvUint32>(g->m_weldTolerance), 0x358637BDu);
    EXPECT_EQ(g->m_localPoints.getSize(), 8);
    EXPECT_EQ(g->getNumSilhouettes(), 1);
    EXPECT_EQ(g->m_transform.m_translation.getComponent(0), 101.0f) << "the listener offset is added";
    EXPECT_EQ(g->m_linearVelocityAndThreshold.getComponent(0), 0.25f);

    // Outside a world the generator keeps its state.
    body->setPosition(zvVector4f(2, 2, 3));
    g->update(UP);
    EXPECT_EQ(g->m_transform.m_translation.getComponent(0), 101.0f);
    // In a world it follows the body every update.
    scene.m_physicsWorld->addEntity(body);
    g->update(UP);
    EXPECT_EQ(g->m_transform.m_translation.getComponent(0), 102.0f);
    body->setPosition(zvVector4f(3, 2, 3));
    g->update(UP);
    EXPECT_EQ(g->m_transform.m_translation.getComponent(0), 103.0f);
    scene.m_physicsWorld->removeEntity(body);

    // A generator without a listener reads the plain position.
    zvaiRigidsimBodySilhouetteGenerator* plain = new zvaiRigidsimBodySilhouetteGenerator(body);
    EXPECT_EQ(plain->m_transform.m_translation.getComponent(0), 3.0f);
    plain->removeReference();
    g->removeReference();
}

TEST(zvaiRigidsimBodySilhouetteGenerator, ReadsTheBodyUnderAReadMarkOnItsWorld)
{
    // The checks are process-wide, so this test shuts them down at the end only if it was the one
    // to start them.
    const bool ownsChecks = !zvMultiThreadCheck::isGlobalActive();
    if (ownsChecks)
    {
        zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
    }
    {
        // The inner block destroys the scene before globalQuit runs, so no world outlives the
        // checks it uses.
        zvaiTest::PhysicsBridgeScene scene(4, 4);
        zvpRigidBody* body = scene.addBox(zvVector4f(1, 2, 3), zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
        zvaiRigidsimBodySilhouetteGenerator* g = new zvaiRigidsimBodySilhouetteGenerator(body);
        // This thread holds the physics world for write; an AI step on another one must say so.
        zvpWorld* physics = scene.m_physicsWorld;
        physics->setMultithreadedAccessChecking(zvpWorld::MT_ACCESS_CHECKING_ENABLED);
        physics->markForWrite();
        {
            zvTest::MessageCapture capture;
            // The update must run on a second thread, since the clash is between this thread's
            // write mark and a read mark taken elsewhere. The join comes before the capture is
            // read, so the message has arrived by then.
            std::thread ai([&] { g->update(UP); });
            ai.join();
            EXPECT_TRUE(capture.hasId(0xF02132D3)) << capture.text();
        }
        physics->unmarkForWrite();
        physics->setMultithreadedAccessChecking(zvpWorld::MT_ACCESS_CHECKING_DISABLED);
        g->removeReference();
    }
    if (ownsChecks)
    {
        zvMultiThreadCheck::globalQuit();
    }
}
