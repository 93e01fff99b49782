// A rigid body as a steering obstacle: its placement every step, and moving
// spheres only while it is fast or asked to.

#include "../zvaiPhysicsBridgeTestScene.h"

#include <Ai/PhysicsBridge/Collide/zvaiRigidsimBodyObstacleGenerator.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // The velocity of 9 on each axis is a marker: a test that later reads another value knows that
    // update() wrote it.
    zvaiAvoidanceSolver::SphereObstacle sphereAt(const zvVector4f& centre, float radius)
    {
        zvaiAvoidanceSolver::SphereObstacle s;
        s.m_sphere = zvSphere(centre, zvSimdReal(radius));
        s.m_velocity.set(9, 9, 9, 0);
        return s;
    }
} // namespace

TEST(zvaiRigidsimBodyObstacleGenerator, FastOrMarkedBodiesGiveSpheresMovingWithTheBody)
{
    zvaiTest::PhysicsBridgeScene scene(4, 4);
    zvpRigidBody* body = scene.addBox(zvVector4f(1, 2, 3), zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
    zvaiRigidsimBodyObstacleGenerator* g = new zvaiRigidsimBodyObstacleGenerator(body);
    EXPECT_EQ(g->getVelocityThreshold(), 3.0f);
    EXPECT_TRUE(g->m_clipBoundaries);
    // Sphere centres are relative to the body. With the body at (1, 2, 3), this one lies at (2, 2,
    // 3) in the world, which is the point whose velocity is asked for below.
    g->m_spheres.pushBack(sphereAt(zvVector4f(1, 0, 0), 0.5f));

    g->update();
    EXPECT_FALSE(g->m_useSpheres) << "at rest";
    EXPECT_TRUE(g->m_useBoundaries);
    EXPECT_EQ(g->m_transform.getTranslation().getComponent(1), 2.0f);

    // The speed equals the threshold of 3.0, so this pins the comparison as inclusive.
    body->setLinearVelocity(zvVector4f(0, 3.0f, 0));
    body->setAngularVelocity(zvVector4f(0, 0, 1.0f));
    g->update();
    EXPECT_TRUE(g->m_useSpheres) << "at exactly the threshold";
    zvVector4f expected;
    // A spin of 1 about z on an arm of (1, 0, 0) adds (0, 1, 0). With the centre of mass at the
    // body's position, the sphere moves at 4 along y, where the body itself moves at 3.
    body->getPointVelocity(zvVector4f(2, 2, 3), expected);
    EXPECT_FLOAT_EQ(g->m_spheres[0].m_velocity.getComponent(0), expected.getComponent(0));
    EXPECT_FLOAT_EQ(g->m_spheres[0].m_velocity.getComponent(1), expected.getComponent(1));
    EXPECT_NE(expected.getComponent(1), 3.0f) << "the spin adds to the sphere's velocity";

    // A speed of 1 is below the threshold, so the spheres go off again. The velocity then stays as
    // it is, which leaves the property as the one reason for them to come back.
    body->setLinearVelocity(zvVector4f(0, 1.0f, 0));
    body->setAngularVelocity(zvVector4f(0, 0, 0));
    g->update();
    EXPECT_FALSE(g->m_useSpheres);
    body->addProperty(zvaiRigidsimBodyObstacleGenerator::FORCE_SPHERES_PROPERTY, zvSimplePropertyValue{});
    g->update();
    EXPECT_TRUE(g->m_useSpheres) << "the property forces spheres";
    EXPECT_FLOAT_EQ(g->m_spheres[0].m_velocity.getComponent(1), 1.0f);

    zvAabb box;
    g->getAabb(box);
    // The box is the body's position less or plus the half extent: 1 - 0.5 along x and 3 + 0.5
    // along z.
    EXPECT_FLOAT_EQ(box.m_min.getComponent(0), 0.5f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent(2), 3.5f);
    scene.m_physicsWorld->removeEntity(body);
    // Made after the removal, so that it covers the getAabb call alone.
    zvTest::MessageCapture capture;
    g->getAabb(box);
    EXPECT_FLOAT_EQ(box.m_max.getComponent(2), 3.5f) << "outside a world the box is answered all the same";
    EXPECT_EQ(capture.text(), "");
    g->removeReference();
}

TEST(zvaiRigidsimBodyObstacleGenerator, ABodyWithoutMotionOrWithOnlyATransform)
{
    zvaiTest::PhysicsBridgeScene scene(4, 4);
    zvpRigidBody* body = scene.makeBox(zvVector4f(1, 2, 3), zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
    zvaiRigidsimBodyObstacleGenerator* g = new zvaiRigidsimBodyObstacleGenerator(body);
    g->m_spheres.pushBack(sphereAt(zvVector4f(1, 0, 0), 0.5f));
    // Kept so that the body can get its own motion state back before the test ends.
    const void* motion = body->getCollidable()->getMotionState();

    // With no motion state there is nothing to place: update() turns both flags off and leaves the
    // translation at zero, not at the body's (1, 2, 3).
    body->getCollidableRw()->setMotionState(ZV_NULL);
    g->update();
    EXPECT_FALSE(g->m_useSpheres);
    EXPECT_FALSE(g->m_useBoundaries);
    EXPECT_EQ(g->m_transform.getTranslation().lengthSquared<3>().getReal(), 0.0f);

    // A plain transform is reported, then read as the transform it is.
    zvTransformf plain;
    plain.setIdentity();
    plain.setTranslation(zvVector4f(5, 6, 7));
    // The collidable is given the address of a local, so the motion state has to be put back while
    // that local is still in scope.
    body->getCollidableRw()->setTransform(&plain);
    {
        zvTest::MessageCapture capture;
        g->update();
        EXPECT_TRUE(capture.contains("This cdbody has only a transform, not a motionstate"));
    }
    EXPECT_EQ(g->m_transform.getTranslation().getComponent(2), 7.0f);
    EXPECT_TRUE(g->m_useBoundaries);

    // Undoes both changes to the collidable before the generator and the scene go away.
    body->getCollidableRw()->setMotionState(static_cast<const zvMotionState*>(motion));
    g->removeReference();
}

TEST(zvaiRigidsimBodyObstacleGenerator, TheBoxIsInAiSpaceLikeThePlacement)
{
    zvaiTest::PhysicsBridgeScene scene(4, 4);
    scene.m_listener->setWorldOffset(zvVector4f(100.0f, 0.0f, 0.0f, 0.0f));
    zvpRigidBody* body = scene.addBox(zvVector4f(1, 2, 3), zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
    // This generator comes from the listener, which knows the world offset. The test did not
    // create it and so does not release it.
    zvaiObstacleGenerator* g = scene.m_listener->getObstacleGenerator(body);
    ASSERT_NE(g, ZV_NULL);
    g->update();
    EXPECT_FLOAT_EQ(g->m_transform.getTranslation().getComponent(0), 101.0f);
    // Characters near x = 101 are paired with the body by this box.
    zvAabb box;
    g->getAabb(box);
    // Along x the box is 1 + 100, less or plus 0.5. The offset is zero along y and z, so those
    // sides stay at 2 - 0.5 and 3 + 0.5.
    EXPECT_FLOAT_EQ(box.m_min.getComponent(0), 100.5f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent(0), 101.5f);
    EXPECT_FLOAT_EQ(box.m_min.getComponent(1), 1.5f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent(2), 3.5f);
}
