/*
 * Exercises a projectile gun and its projectiles against a small physics scene: reload timing,
 * ageing, removal, contact listening, refused additions and turning toward the flight direction. A
 * shot passes from fireGun to BoxGun::onGunFired, which hands a CountingProjectile to the gun;
 * later steps run down the reload, age and update the projectiles, and drop destroyed ones.
 * Counters in the two helper classes make those callbacks visible to the checks. Objects are
 * reference counted, so each test releases what it created with new, and does so before its scene
 * goes out of scope.
 */
#include <Rigidsim/Utilities/Weapons/zvpProjectileGun.h>

#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Support/zvTestSupport.h>

#include "../../Dynamics/World/zvpQueryTestWorld.h"

#include <gtest/gtest.h>

namespace
{
    // Counts the callbacks a projectile receives, so a test can tell a single destruction from a
    // repeated one and see when updates stop.
    class CountingProjectile : public zvpGunProjectile
    {
    public:
        using zvpGunProjectile::zvpGunProjectile;
        void onDestroy() override
        {
            // The base handler still has to run after the count, because this override replaces
            // it.
            ++m_destroyed;
            zvpGunProjectile::onDestroy();
        }
        void onUpdate(zvReal) override { ++m_updates; }
        int m_destroyed = 0;
        int m_updates = 0;
    };

    /// Shoots one counting projectile per shot, a box 10 units ahead.
    class BoxGun : public zvpProjectileGun
    {
    public:
        // The scene is kept by reference and used again at each shot, so it must outlive the gun.
        BoxGun(zvTest::QueryWorld& scene) : zvpProjectileGun(scene.m_world, ZV_NULL), m_scene(scene) {}
        void onGunFired(zvpWorld*, const zvTransformf&) override
        {
            CountingProjectile* p = new CountingProjectile(this, m_scene.body(zvVector4f(10, 0, 0)));
            addProjectile(p);
            // Creating the projectile gave this function one reference. It is dropped here because
            // the gun keeps its own from addProjectile, which leaves the gun's list to decide how
            // long the projectile lives.
            p->removeReference();
            ++m_shots;
        }
        zvTest::QueryWorld& m_scene;
        int m_shots = 0;
    };

    zvTransformf identity()
    {
        zvTransformf t;
        t.setIdentity();
        return t;
    }

    // Advances the gun by dt seconds with all other inputs held constant, so that differences
    // between steps come from elapsed time alone.
    void step(zvpProjectileGun* gun, zvpWorld* world, float dt)
    {
        gun->stepGun(dt, world, ZV_NULL, identity(), false, false);
    }
} // namespace

TEST(zvpProjectileGun, ReloadAgingAndRemovalOfDestroyedProjectiles)
{
    zvTest::QueryWorld scene;
    BoxGun* gun = new BoxGun(scene);
    zvpWorld* world = scene.m_world;
    gun->fireGun(world, identity());
    // The second shot comes with no step in between, so the reload of 0.3 blocks it and the shot
    // count stays at 1.
    gun->fireGun(world, identity());
    EXPECT_EQ(gun->m_shots, 1);
    EXPECT_FLOAT_EQ(gun->m_reload, 0.3f);
    // After 0.3 s of steps the gun fires again: the reload is then exactly 0.
    step(gun, world, 0.15f);
    // Only 0.15 of the 0.3 s has passed, so this shot is refused too. It must not restart the
    // reload, or the next 0.15 s step could not bring it to 0.
    gun->fireGun(world, identity());
    EXPECT_EQ(gun->m_shots, 1);
    step(gun, world, 0.15f);
    // Compared exactly, not with a tolerance: a tiny positive remainder would be enough to block
    // the next shot.
    EXPECT_EQ(gun->m_reload, 0.0f);
    gun->fireGun(world, identity());
    EXPECT_EQ(gun->m_shots, 2);
    step(gun, world, 0.3f);
    gun->fireGun(world, identity());
    EXPECT_EQ(gun->m_shots, 3);

    ASSERT_EQ(gun->m_projectiles.getSize(), 3);
    // The cast is valid because onGunFired adds nothing but CountingProjectile objects. Index 0 is
    // the oldest shot, as the list keeps firing order.
    CountingProjectile* first = static_cast<CountingProjectile*>(gun->m_projectiles[0]);
    // The first projectile has lived through all three steps: 0.15 + 0.15 + 0.3 = 0.6 s. The
    // second has lived 0.3 s and the third 0 s, which is why the limit of 0.5 below picks out the
    // first alone.
    EXPECT_NEAR(first->getExistenceTime(), 0.6f, 1e-6f);
    EXPECT_EQ(first->m_updates, 3);
    EXPECT_TRUE(first->isInWorld());

    // The next step makes the gun drop its reference to the destroyed projectile. This extra one
    // keeps the object alive so its counters can still be read afterwards.
    first->addReference();
    gun->destroyProjectilesOlderThan(0.5f);
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_EQ(first->m_body, nullptr);
    // A second destroy must do nothing: onDestroy has already run once, and the count has to stay
    // at 1.
    first->destroy();
    EXPECT_EQ(first->m_destroyed, 1);
    // Destruction only marks the projectile and detaches its body; it stays in slot 0 until the
    // next step. The search for an active projectile therefore has to skip it and return slot 1.
    EXPECT_EQ(gun->getFirstActiveProjectile(), gun->m_projectiles[1]);
    step(gun, world, 0.1f);
    EXPECT_EQ(gun->m_projectiles.getSize(), 2);
    // Still 3, so the step removed the destroyed projectile without updating it first.
    EXPECT_EQ(first->m_updates, 3);
    first->removeReference();

    // Empties the list although the two remaining projectiles were never destroyed by age.
    gun->reset(world);
    EXPECT_EQ(gun->m_projectiles.getSize(), 0);
    gun->removeReference();
}

TEST(zvpGunProjectile, HitListeningFollowsTheWorldAndHitsLastOneFrame)
{
    zvTest::QueryWorld scene;
    BoxGun* gun = new BoxGun(scene);
    zvpRigidBody* body = scene.body(zvVector4f(0, 0, 0));
    zvpGunProjectile* p = new zvpGunProjectile(gun, body);
    // Asked for before the projectile is in the world, the setting is only remembered:
    // isHitListening is already true while the body has no listener. addProjectile then does the
    // registration.
    p->setHitListening(true);
    EXPECT_TRUE(p->isHitListening());
    EXPECT_EQ(body->getContactListeners().getSize(), 0);
    gun->addProjectile(p);
    ASSERT_EQ(body->getContactListeners().getSize(), 1);
    // The body stores listener pointers, so the projectile is converted to that base class before
    // comparing; with several bases the two addresses may differ.
    EXPECT_EQ(body->getContactListeners()[0], static_cast<zvpContactListener*>(p));

    zvpContactPointEvent event;
    // Calls the listener directly, standing in for a real collision, so no simulation step is
    // needed to produce a hit.
    static_cast<zvpContactListener*>(p)->contactPointCallback(event);
    EXPECT_TRUE(p->isHit());
    step(gun, scene.m_world, 0.1f);
    // The hit flag lasts until the next gun step clears it, so code that reacts to a hit has to
    // read it before then.
    EXPECT_FALSE(p->isHit());

    p->setHitListening(false);
    // Unregistering leaves null in slot 0, so code that walks the listener array has to expect
    // empty entries.
    EXPECT_EQ(body->getContactListeners()[0], nullptr);
    p->removeReference();
    gun->removeReference();
}

TEST(zvpProjectileGun, RefusesForeignProjectilesAndAGunWithoutWorld)
{
    zvTest::QueryWorld scene;
    BoxGun* gun = new BoxGun(scene);
    // Built without a world, this gun serves both cases: it is the wrong owner for the first call
    // below and the right owner, but with no world to add to, for the second.
    zvpProjectileGun* other = new zvpProjectileGun(ZV_NULL, ZV_NULL);
    zvpGunProjectile* foreign = new zvpGunProjectile(other, scene.body(zvVector4f(0, 0, 0)));
    zvpGunProjectile* own = new zvpGunProjectile(other, scene.body(zvVector4f(3, 0, 0)));
    // Created before both calls so that it collects the messages of each; the two ids tell the two
    // reasons for refusal apart.
    zvTest::MessageCapture capture;
    gun->addProjectile(foreign);
    // The projectile was constructed for the other gun, and a gun accepts only those that name it
    // as their owner.
    EXPECT_TRUE(capture.hasId(0xDD82729F));
    other->addProjectile(own);
    EXPECT_TRUE(capture.hasId(0x2747BA74));
    EXPECT_EQ(gun->m_projectiles.getSize(), 0);
    EXPECT_EQ(other->m_projectiles.getSize(), 0);
    EXPECT_FALSE(own->isInWorld());
    // Neither gun kept a reference to a refused projectile, so the test's own references are the
    // ones to release, ahead of the guns that the projectiles were built with.
    foreign->removeReference();
    own->removeReference();
    other->removeReference();
    gun->removeReference();
}

TEST(zvpGunProjectile, AlignWithVelocityTurnsTowardTheFlightOnlyWhenNeeded)
{
    zvTest::QueryWorld scene;
    zvpRigidBody* body = scene.add(zvVector4f(0, 0, 0));
    const zvTransformf before = body->getTransform();
    // With zero velocity there is no direction to turn to, so the rotation must be left alone. The
    // check after the second call covers both cases, with a tolerance of 0 so that even rounding
    // drift would fail.
    zvpGunProjectile::alignWithVelocity(body, 1.0f, 0.1f); // at rest
    body->setLinearVelocity(zvVector4f(5, 0, 0));          // along its own x axis
    zvpGunProjectile::alignWithVelocity(body, 1.0f, 0.1f);
    EXPECT_TRUE(body->getTransform().getRotation().isApproximatelyEqual(before.getRotation(), 0.0f));

    // The flight is now at a right angle to the body's x axis, so a turn is needed. The checks ask
    // for a positive y component, meaning a turn toward the flight, and do not demand full
    // alignment after one call.
    body->setLinearVelocity(zvVector4f(0, 5, 0));
    zvpGunProjectile::alignWithVelocity(body, 1.0f, 0.1f);
    const zvVector4f& x = body->getTransform().getColumn<0>();
    EXPECT_GT(x.getComponent<1>(), 0.0f);
    // Unit length shows that the turn left the axis a proper rotation column, without scaling it.
    EXPECT_NEAR(x.length<3>().getReal(), 1.0f, 1e-5f);
    // The turn is about the body's own position: the translation has to match exactly, with a
    // tolerance of 0.
    EXPECT_TRUE(body->getTransform().getTranslation().allEqual<3>(before.getTranslation(), zvSimdReal(0.0f)));
}
