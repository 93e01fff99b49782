/*
 * Checks how the ball gun, mounted ball gun and gravity gun aim, launch, carry and release bodies,
 * against small worlds built afresh for each test. A shot goes from a view transform through the
 * gun to listeners, whose recorded calls and body pointers the tests then compare with hand-worked
 * positions and velocities. Guns, listeners and bodies are reference counted, so the tests drop
 * what they create, and a gun has to be released while the world it acted on still exists.
 */
#include <Rigidsim/Utilities/Weapons/zvpBallGun.h>
#include <Rigidsim/Utilities/Weapons/zvpGravityGun.h>

#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpInertiaTensorComputer.h>
#include <Support/zvTestSupport.h>

#include "../../Dynamics/World/zvpQueryTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Compares x, y and z only; w is ignored. The checks are non-fatal, and a failure is reported
    // at these lines rather than at the caller's.
    void expectNear(const zvVector4f& v, float x, float y, float z, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, tolerance);
        EXPECT_NEAR(v.getComponent<1>(), y, tolerance);
        EXPECT_NEAR(v.getComponent<2>(), z, tolerance);
    }

    /// Looking along +x from the eye.
    zvTransformf viewFrom(const zvVector4f& eye)
    {
        zvTransformf t;
        // Must come before setTranslation, since setting the identity afterwards would wipe the
        // eye position. The identity rotation is what makes +x the view direction.
        t.setIdentity();
        t.setTranslation(eye);
        return t;
    }

    /// Records every callback as one line, with its listener's name.
    class Recorder : public zvpFirstPersonGunBulletListener
    {
    public:
        // The log is held by reference, so it has to outlive the recorder. Sharing one log between
        // recorders is what exposes the order in which listeners are called.
        Recorder(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
        void bulletCreatedCallback(zvpRigidBody* body) override
        {
            m_log.push_back(m_name + " created");
            m_bodies.push_back(body);
        }
        void bulletDeletedCallback(zvpRigidBody* body) override
        {
            m_log.push_back(m_name + " deleted");
            m_deleted.push_back(body);
        }
        void gunFiredCallback(const zvVector4f* from, const zvVector4f* to) override
        {
            m_log.push_back(m_name + " fired");
            m_from = *from;
            // The target pointer may be null and is then stored as four -1 values, whereas the
            // start pointer is dereferenced unconditionally.
            m_to = to ? *to : zvVector4f(-1, -1, -1, -1);
        }
        std::vector<std::string>& m_log;
        std::string m_name;
        // Plain pointers that hold no reference. They are good for identity checks, but a body
        // that the gun may retire needs its own reference before it is used again.
        std::vector<zvpRigidBody*> m_bodies, m_deleted;
        zvVector4f m_from, m_to;
    };
} // namespace

TEST(zvpFirstPersonGun, LaunchVelocity)
{
    struct Case
    {
        zvVector4f target;
        float speed;
        float x, y, z;
    };
    const zvVector4f gravity(0, -10, 0);
    const Case cases[] = {
        {zvVector4f(10, 0, 0), 10, 10, 5, 0},    // one second of flight: half of g·t up
        {zvVector4f(1000, 0, 0), 10, 10, 10, 0}, // the compensation is cut to the speed
        {zvVector4f(0, 0, 0), 10, 0, 0, 0},      // no distance: the zero difference
        {zvVector4f(10, 0, 0), 0, 0, 0, 0},      // no speed: no velocity rather than a division by zero
    };
    for (const Case& c : cases)
    {
        zvVector4f v;
        // In the second case 1000 units at speed 10 take 100 seconds, so half of g·t would be 500
        // upward; the result holds it to 10. The first takes 1 second and gets the full 5.
        zvpFirstPersonGun::calcVelocityToTarget(zvVector4f(0, 0, 0), c.target, gravity, c.speed, v);
        expectNear(v, c.x, c.y, c.z);
    }
}

TEST(zvpBallGun, NothingAheadFliesStraightAndTheListenersHearInOrder)
{
    zvTest::QueryWorld scene;
    zvpBallGun* gun = new zvpBallGun(1);
    EXPECT_STREQ(gun->getName(), "BallGun");
    EXPECT_EQ(gun->m_type, zvpFirstPersonGun::WEAPON_TYPE_BALLGUN);
    EXPECT_EQ(gun->m_keyboardKey, zvpFirstPersonGun::KEY_F2);
    std::vector<std::string> log;
    Recorder* first = new Recorder(log, "first");
    Recorder* second = new Recorder(log, "second");
    gun->addListener(first);
    gun->addListener(second);

    gun->fireGun(scene.m_world, viewFrom(zvVector4f(0, 0, 0)));
    // Fatal on purpose: the next line indexes the vector, which must not be empty.
    ASSERT_EQ(first->m_bodies.size(), 1u);
    zvpRigidBody* ball = first->m_bodies[0];
    // With nothing hit, y stays 0, so no upward compensation for the drop is added, unlike a shot
    // at a hit point.
    expectNear(ball->getLinearVelocity(), 40, 0, 0);
    expectNear(ball->getPosition(), 1, 0, 0);
    // The ball starts 1 unit ahead of the eye, and the reported end lies 200 units beyond that
    // start.
    expectNear(first->m_to, 201, 0, 0);
    EXPECT_EQ(ball->getWorld(), scene.m_world);
    EXPECT_FLOAT_EQ(ball->getMass(), 50.0f);
    EXPECT_FLOAT_EQ(ball->m_damageMultiplier, 50.0f);
    EXPECT_EQ(ball->getQualityType(), 6);
    // The inertia of twice the mass.
    zvpRigidBodyCinfo actual, expected;
    ball->getCinfo(actual);
    // For a solid sphere of radius 0.2 the inertia is 0.4·m·r², so a mass of 100 gives 1.6 where
    // the ball's own 50 would give 0.8.
    zvpSphereShape* sphere = new zvpSphereShape(0.2f);
    zvpInertiaTensorComputer::setShapeVolumeMassProperties(sphere, 100.0f, expected);
    sphere->removeReference();
    EXPECT_NEAR(actual.m_inertiaTensor.getColumn<0>().getComponent<0>(),
                expected.m_inertiaTensor.getColumn<0>().getComponent<0>(), 1e-3f);

    // The second shot retires the first ball: deleted last listener first.
    gun->fireGun(scene.m_world, viewFrom(zvVector4f(0, 5, 0)));
    // The new ball is announced before the old one is retired. Fired and created calls follow
    // registration order, deleted calls run in reverse.
    const std::vector<std::string> expectedLog = {"first fired",    "second fired", "first created", "second created",
                                                  "first fired",    "second fired", "first created", "second created",
                                                  "second deleted", "first deleted"};
    EXPECT_EQ(log, expectedLog);
    EXPECT_EQ(first->m_deleted[0], ball);
    EXPECT_EQ(gun->m_addedBodies->getSize(), 1);

    gun->reset(scene.m_world);
    EXPECT_EQ(gun->m_addedBodies->getSize(), 0);
    first->removeReference();
    second->removeReference();
    gun->removeReference();
}

TEST(zvpBallGun, AimsAtWhatTheSweepHitsAndRetiresFromTheBallsOwnWorld)
{
    zvTest::QueryWorld scene;
    scene.add(zvVector4f(20, 0, 0), zvVector4f(1, 10, 10), zvpMotion::MOTION_FIXED);
    zvpBallGun* gun = new zvpBallGun(1);
    std::vector<std::string> log;
    Recorder* recorder = new Recorder(log, "r");
    gun->addListener(recorder);
    gun->fireGun(scene.m_world, viewFrom(zvVector4f(0, 0, 0)));
    // The wall's face is at 19; the sweep stops a radius short of it.
    EXPECT_NEAR(recorder->m_to.getComponent<0>(), 19.0f, 0.01f);
    zvVector4f expected;
    // From x = 1 to the hit near 19 is 18 units, or 0.45 seconds at speed 40, so the upward part
    // is about 0.225 times gravity. Reading gravity from the world keeps the expectation tied to
    // the scene.
    zvpFirstPersonGun::calcVelocityToTarget(zvVector4f(1, 0, 0), recorder->m_to, scene.m_world->m_gravity, 40.0f,
                                            expected);
    zvpRigidBody* first = recorder->m_bodies[0];
    // The next shot retires this ball, so the extra reference keeps it alive for the getWorld
    // check.
    first->addReference();
    expectNear(first->getLinearVelocity(), expected.getComponent<0>(), expected.getComponent<1>(),
               expected.getComponent<2>());

    {
        zvTest::QueryWorld other;
        // The gun holds one ball, so firing into the other world evicts the first. It has to leave
        // the world it lives in, not the one passed to this call.
        gun->fireGun(other.m_world, viewFrom(zvVector4f(0, 0, 0)));
        EXPECT_EQ(first->getWorld(), nullptr);
        // Empties the gun before the inner scope destroys the world that its current ball belongs
        // to.
        gun->reset(other.m_world);
    }
    first->removeReference();
    recorder->removeReference();
    gun->removeReference();
}

TEST(zvpMountedBallGun, FiresFromItsMount)
{
    zvTest::QueryWorld scene(ZV_NULL, 300.0f);
    zvpMountedBallGun* gun = new zvpMountedBallGun(4);
    EXPECT_STREQ(gun->getName(), "MountedBallGun");
    std::vector<std::string> log;
    Recorder* recorder = new Recorder(log, "r");
    gun->addListener(recorder);
    gun->fireGun(scene.m_world, viewFrom(zvVector4f(0, 0, 0)));
    // The eye is at the origin, yet the shot starts at the mount, 100 up. Only the direction comes
    // from the view, and the ball gets no 1-unit forward offset.
    expectNear(recorder->m_from, 0, 100, 0);
    expectNear(recorder->m_bodies[0]->getPosition(), 0, 100, 0);
    expectNear(recorder->m_bodies[0]->getLinearVelocity(), 40, 0, 0);
    recorder->removeReference();
    gun->removeReference();
}

namespace
{
    /// A gravity gun looking along +x from the origin, in a world without gravity's pull on the test.
    struct GravityScene
    {
        GravityScene() : m_gun(new zvpGravityGun()), m_view(viewFrom(zvVector4f(0, 0, 0))) {}
        // The destructor body runs before the members are destroyed, so the gun can still restore
        // a held body while m_scene is alive.
        ~GravityScene() { m_gun->removeReference(); }
        zvpRigidBody* box(const zvVector4f& at, float halfSize = 0.5f)
        {
            return m_scene.add(at, zvVector4f(halfSize, halfSize, halfSize));
        }
        // The last two flags are fire and grab, in that order.
        void grab() { m_gun->stepGun(1.0f / 60.0f, m_scene.m_world, ZV_NULL, m_view, false, true); }
        void fire() { m_gun->stepGun(1.0f / 60.0f, m_scene.m_world, ZV_NULL, m_view, true, false); }
        zvTest::QueryWorld m_scene;
        zvpGravityGun* m_gun;
        zvTransformf m_view;
    };

    float massInv(const zvpRigidBody* body)
    {
        return body->getMotion()->getMassInv().getReal();
    }
} // namespace

TEST(zvpGravityGun, PicksTheBodyNearestTheViewAxisInReach)
{
    GravityScene s;
    EXPECT_STREQ(s.m_gun->getName(), "GravityGun");
    zvpRigidBody* tooClose = s.box(zvVector4f(0.05f, 0, 0), 0.01f);
    EXPECT_EQ(s.m_gun->findBodyToPick(s.m_scene.m_world, ZV_NULL, s.m_view), nullptr);
    s.m_scene.m_world->removeEntity(tooClose);

    // Has the same x as the best body but lies 2 units off the axis, so it wins only once the best
    // body is passed as the character.
    zvpRigidBody* offAxis = s.box(zvVector4f(10, 2, 0));
    s.box(zvVector4f(10, 0, 30)); // scores far above the first bound
    zvpRigidBody* best = s.box(zvVector4f(10, 0, 0));
    EXPECT_EQ(s.m_gun->findBodyToPick(s.m_scene.m_world, ZV_NULL, s.m_view), best);
    // The character is never picked.
    EXPECT_EQ(s.m_gun->findBodyToPick(s.m_scene.m_world, best, s.m_view), offAxis);
    // A fixed wall (never a candidate itself) hides the body behind it.
    s.m_scene.add(zvVector4f(5, 1, 0), zvVector4f(0.2f, 0.3f, 0.3f), zvpMotion::MOTION_FIXED);
    // The sight line to (10, 2, 0) passes through (5, 1, 0), inside the wall. The line to the best
    // body runs at y = 0, below the wall's lower edge at 0.7, so that one stays pickable.
    EXPECT_EQ(s.m_gun->findBodyToPick(s.m_scene.m_world, best, s.m_view), nullptr);
    EXPECT_EQ(s.m_gun->findBodyToPick(s.m_scene.m_world, ZV_NULL, s.m_view), best);
}

TEST(zvpGravityGun, GrabCarryThrowAndDrop)
{
    GravityScene s;
    zvpRigidBody* body = s.box(zvVector4f(10, 0, 0));
    // Read before the grab, which multiplies the inverse mass by 100 and so leaves a hundredth of
    // the mass while carried.
    const float ownMassInv = massInv(body);
    s.grab();
    ASSERT_EQ(s.m_gun->m_grabbedBodies.getSize(), 1);
    EXPECT_FLOAT_EQ(massInv(body), ownMassInv * 100.0f);
    // Carried toward (2.5, 0.6, 0), never faster than the body's limit.
    EXPECT_LT(body->getLinearVelocity().getComponent<0>(), 0.0f);
    // Covering the 7.5 units to the hold point in a single 1/60 second step would take about 450
    // units per second, hence the limit.
    EXPECT_LT(body->getLinearVelocity().length<3>().getReal(), body->getMaxLinearVelocity());

    s.fire();
    EXPECT_EQ(s.m_gun->m_grabbedBodies.getSize(), 0);
    EXPECT_FLOAT_EQ(massInv(body), ownMassInv);
    // The throw replaces the carry velocity, which pointed toward the gun; adding to it would
    // leave x below 50.
    expectNear(body->getLinearVelocity(), 50, 0.5f, 0);
    EXPECT_EQ(body->getQualityType(), 6);

    // Nothing grabbed: fire pushes the best candidate away.
    zvpRigidBody* pushed = s.box(zvVector4f(5, 0, 0));
    s.fire();
    EXPECT_GT(pushed->getLinearVelocity().getComponent<0>(), 0.0f);
}

TEST(zvpGravityGun, HeavyBodiesArePulledAFullGunDropsAndDestructionRestoresMass)
{
    GravityScene s;
    zvpRigidBody* heavy = s.box(zvVector4f(10, 0, 0));
    // Too heavy to be held: the grab only pulls it toward the gun, and the grabbed list stays
    // empty.
    heavy->setMass(500.0f);
    s.grab();
    EXPECT_EQ(s.m_gun->m_grabbedBodies.getSize(), 0);
    EXPECT_LT(heavy->getLinearVelocity().getComponent<0>(), 0.0f);
    heavy->setLinearVelocity(zvVector4f(0, 0, 0));
    // Moves the heavy body far off the axis so that the light one becomes the pick.
    heavy->setPosition(zvVector4f(10, 40, 0));

    // With a limit of one, the first grab fills the gun and the second drops the body instead of
    // looking for another.
    s.m_gun->m_maxNumObjectsPicked = 1;
    zvpRigidBody* light = s.box(zvVector4f(10, 0, 0));
    const float ownMassInv = massInv(light);
    s.grab();
    ASSERT_EQ(s.m_gun->m_grabbedBodies.getSize(), 1);
    s.grab();
    EXPECT_EQ(s.m_gun->m_grabbedBodies.getSize(), 0);
    EXPECT_FLOAT_EQ(massInv(light), ownMassInv);

    // A zero step carries nothing rather than dividing by it.
    s.grab();
    // Clears the velocity left by the grab, so that anything the zero step adds would show.
    light->setLinearVelocity(zvVector4f(0, 0, 0));
    s.m_gun->stepGun(0.0f, s.m_scene.m_world, ZV_NULL, s.m_view, false, false);
    expectNear(light->getLinearVelocity(), 0, 0, 0);
    // Keeps the body readable whatever the gun's destruction releases.
    light->addReference();
    s.m_gun->removeReference();
    // The scene's destructor releases m_gun, so it needs a live gun in place of the one just given
    // up.
    s.m_gun = new zvpGravityGun();
    EXPECT_FLOAT_EQ(massInv(light), ownMassInv);
    light->removeReference();
}
