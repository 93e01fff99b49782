// Bodies added to a physics world the normal way become obstacles that cut
// the nav mesh of the AI world the listener joins it to.

#include "../zvaiPhysicsBridgeTestScene.h"

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimBodySilhouetteGenerator.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvaiRigidsimWorldListener, ALandedBoxCutsTheFacesUnderItAndTheCutFollowsTheBody)
{
    zvaiTest::PhysicsBridgeScene scene(8, 8);
    zvTest::MessageCapture capture;
    zvpRigidBody* body = scene.addBox(zvVector4f(2.5f, 2.5f, 1.5f), zvVector4f(0.4f, 0.4f, 0.4f, 0.0f));
    ASSERT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 1);
    ASSERT_EQ(scene.m_aiWorld->m_obstacleGenerators.getSize(), 1);
    EXPECT_EQ(scene.m_aiWorld->m_obstacleGenerators[0]->m_spheres.getSize(), 1) << "a sphere around the body";
    EXPECT_EQ(scene.m_listener->getSilhouetteGenerator(scene.m_ground), ZV_NULL) << "fixed bodies cast nothing";
    const zvaiRigidsimBodySilhouetteGenerator* generator =
        static_cast<const zvaiRigidsimBodySilhouetteGenerator*>(scene.m_listener->getSilhouetteGenerator(body));
    ASSERT_NE(generator, ZV_NULL);
    EXPECT_EQ(generator->getRigidBody(), body);

    for (int i = 0; i < 90; ++i)
    {
        scene.step();
    }
    EXPECT_NEAR(body->getPosition().getComponent(2), 0.4f, 0.05f) << "the box has landed";
    EXPECT_TRUE(scene.isHidden(0, 2 * 8 + 2));
    EXPECT_FALSE(scene.isHidden(0, 6 * 8 + 6));
    EXPECT_TRUE(scene.m_aiWorld->m_cutter->isValid());

    body->setPosition(zvVector4f(5.5f, 5.5f, 0.4f));
    for (int i = 0; i < 5; ++i)
    {
        scene.step();
    }
    EXPECT_TRUE(scene.isHidden(0, 5 * 8 + 5));
    EXPECT_FALSE(scene.isHidden(0, 2 * 8 + 2)) << "the old footprint is restored";

    scene.m_physicsWorld->removeEntity(body);
    EXPECT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 0);
    EXPECT_EQ(scene.m_aiWorld->m_obstacleGenerators.getSize(), 0);
    EXPECT_EQ(scene.m_listener->getSilhouetteGenerator(body), ZV_NULL);
    scene.step();
    EXPECT_EQ(scene.numHidden(0), 0);
    EXPECT_EQ(capture.text(), "");
}

TEST(zvaiRigidsimWorldListener, HoldsTheAiWorldAndEveryGeneratorItMapsUntilTheBodyLeaves)
{
    zvaiTest::PhysicsBridgeScene scene(4, 4);
    zvTest::MessageCapture capture;
    EXPECT_EQ(scene.m_aiWorld->getReferenceCount(), 2) << "the caller's and the listener's";
    zvpRigidBody* body = scene.addBox(zvVector4f(1.5f, 1.5f, 0.4f), zvVector4f(0.4f, 0.4f, 0.4f, 0.0f));
    zvaiSilhouetteGenerator* silhouette = scene.m_listener->getSilhouetteGenerator(body);
    zvaiObstacleGenerator* obstacle = scene.m_listener->getObstacleGenerator(body);
    ASSERT_NE(silhouette, ZV_NULL);
    ASSERT_NE(obstacle, ZV_NULL);
    EXPECT_EQ(silhouette->getReferenceCount(), 2) << "the map's and the AI world's";
    EXPECT_EQ(obstacle->getReferenceCount(), 2);

    // Taken out of the AI world directly, the generators stay alive in the map.
    scene.m_aiWorld->removeSilhouetteGenerator(silhouette);
    scene.m_aiWorld->removeObstacleGenerator(obstacle);
    EXPECT_EQ(silhouette->getReferenceCount(), 1);
    EXPECT_EQ(obstacle->getReferenceCount(), 1);
    EXPECT_EQ(scene.m_listener->getSilhouetteGenerator(body), silhouette);

    // A second body is still in both worlds when the caller lets the AI world
    // go first; the physics world's removal of it must find the AI world alive.
    scene.addBox(zvVector4f(2.5f, 2.5f, 0.4f), zvVector4f(0.4f, 0.4f, 0.4f, 0.0f));
    ASSERT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 1);
    scene.m_aiWorld->removeReference();
    scene.m_aiWorld = ZV_NULL;
    EXPECT_EQ(capture.text(), "");
}
