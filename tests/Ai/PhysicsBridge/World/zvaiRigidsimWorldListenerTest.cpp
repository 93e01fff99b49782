// Bodies added to a physics world the normal way become obstacles that cut
// the nav mesh of the AI world the listener joins it to.

#include "../zvaiPhysicsBridgeTestScene.h"

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimBodySilhouetteGenerator.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

// Follows one box through falling, resting, being moved and being removed, checking the generators
// and the hidden faces at each stage.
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

    // The centre falls from 1.5 to 0.4, which takes about 0.47 s or 28 steps. Ninety steps, 1.5 s,
    // leave the rest for settling.
    for (int i = 0; i < 90; ++i)
    {
        scene.step();
    }
    EXPECT_NEAR(body->getPosition().getComponent(2), 0.4f, 0.05f) << "the box has landed";
    // The box covers 2.1 to 2.9 on both axes and so lies inside the one unit quad that starts at
    // (2, 2), face 2 * 8 + 2 = 18. Face 54, far from it, is the control that must stay whole.
    EXPECT_TRUE(scene.isHidden(0, 2 * 8 + 2));
    EXPECT_FALSE(scene.isHidden(0, 6 * 8 + 6));
    EXPECT_TRUE(scene.m_aiWorld->m_cutter->isValid());

    // The body can be moved directly because the scene keeps the physics world marked for write
    // between steps. A height of 0.4 is the half extent, so the box is put down already resting.
    body->setPosition(zvVector4f(5.5f, 5.5f, 0.4f));
    for (int i = 0; i < 5; ++i)
    {
        scene.step();
    }
    EXPECT_TRUE(scene.isHidden(0, 5 * 8 + 5));
    EXPECT_FALSE(scene.isHidden(0, 2 * 8 + 2)) << "the old footprint is restored";

    // The generators must be gone as soon as removeEntity returns, before any step. The faces are
    // checked only after the next step, since it is the silhouette step that brings them back.
    scene.m_physicsWorld->removeEntity(body);
    EXPECT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 0);
    EXPECT_EQ(scene.m_aiWorld->m_obstacleGenerators.getSize(), 0);
    EXPECT_EQ(scene.m_listener->getSilhouetteGenerator(body), ZV_NULL);
    scene.step();
    EXPECT_EQ(scene.numHidden(0), 0);
    EXPECT_EQ(capture.text(), "");
}

// Checks who owns what by reference counts: the listener's maps must keep generators alive that
// the AI world has dropped, and the listener must keep the AI world alive that the caller has
// dropped.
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
    EXPECT_EQ(obstacle->getReferenceCount(), 2) << "the map's and the AI world's";

    // Taken out of the AI world directly, the generators stay alive in the map.
    scene.m_aiWorld->removeSilhouetteGenerator(silhouette);
    scene.m_aiWorld->removeObstacleGenerator(obstacle);
    // The AI world's reference is gone and the map's is left. The map is not told of a direct
    // removal, so it still finds the generator for the body.
    EXPECT_EQ(silhouette->getReferenceCount(), 1);
    EXPECT_EQ(obstacle->getReferenceCount(), 1);
    EXPECT_EQ(scene.m_listener->getSilhouetteGenerator(body), silhouette);

    // A second body is still in both worlds when the caller lets the AI world
    // go first; the physics world's removal of it must find the AI world alive.
    scene.addBox(zvVector4f(2.5f, 2.5f, 0.4f), zvVector4f(0.4f, 0.4f, 0.4f, 0.0f));
    // Just the second body's generator; the first one's was taken out above and is not put back by
    // adding another body.
    ASSERT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 1);
    // The count falls from 2 to 1 and the listener keeps the world alive. The pointer is nulled so
    // that the scene's destructor does not release a reference it no longer has.
    scene.m_aiWorld->removeReference();
    scene.m_aiWorld = ZV_NULL;
    EXPECT_EQ(capture.text(), "");
}

namespace
{
    /// The list after removing the marked entries from the back, each by moving the last into its place.
    template <typename T>
    std::vector<T> removedFromTheBack(std::vector<T> list, const std::set<T>& removed)
    {
        // Going backwards, the entry moved into slot i has already been looked at and kept, so it
        // needs no second check. With X marked, [X, a, b] becomes [b, a]: the order of the kept
        // entries can change. If i is the last slot, the entry is assigned to itself and popped.
        for (int i = int(list.size()) - 1; i >= 0; --i)
        {
            if (removed.count(list[size_t(i)]) != 0)
            {
                list[size_t(i)] = list.back();
                list.pop_back();
            }
        }
        return list;
    }

    // Copies the array, so that an expected order can be worked out while the world's own list
    // stays as it is.
    template <typename T>
    std::vector<T> toVector(const zvArray<T>& a)
    {
        return std::vector<T>(a.begin(), a.end());
    }
} // namespace

// Removal moves the last entry into the gap, so the order of removals decides how the remaining
// generators end up. Following the order of pointer keys would let that result vary with memory
// addresses from run to run; the test demands the order given by list positions alone.
TEST(zvaiRigidsimWorldListener, RemovingEveryBodyLeavesTheOtherGeneratorsInAnOrderFreeOfAddresses)
{
    zvaiTest::PhysicsBridgeScene scene(8, 8);
    zvaiWorld& world = *scene.m_aiWorld;
    std::vector<zvaiPointCloudSilhouetteGenerator*> foreignSilhouettes;
    std::vector<zvaiSimpleObstacleGenerator*> foreignObstacles;
    std::set<zvaiSilhouetteGenerator*> ownSilhouettes;
    std::set<zvaiObstacleGenerator*> ownObstacles;
    for (int i = 0; i < 12; ++i)
    {
        // Foreign and own generators are added in turn, so both lists interleave them and nearly
        // every removal has to move a foreign one.
        foreignSilhouettes.push_back(zvaiTest::boxGenerator(0.5f + float(i % 8), 7.5f, 0.2f));
        world.addSilhouetteGenerator(foreignSilhouettes.back());
        foreignObstacles.push_back(new zvaiSimpleObstacleGenerator());
        world.addObstacleGenerator(foreignObstacles.back());
        zvpRigidBody* body = scene.addBox(zvVector4f(0.5f + float(i % 8), 0.5f + float(i / 8), 0.4f),
                                          zvVector4f(0.2f, 0.2f, 0.2f, 0.0f));
        ownSilhouettes.insert(scene.m_listener->getSilhouetteGenerator(body));
        ownObstacles.insert(scene.m_listener->getObstacleGenerator(body));
    }
    // Worked out before the removal, while the own generators are still listed. For three pairs F0
    // O0 F1 O1 F2 O2 the result is F0 F2 F1: O2 is popped, then F2 fills the slot of O1 and
    // afterwards that of O0.
    const std::vector<zvaiSilhouetteGenerator*> silhouettes =
        removedFromTheBack(toVector(world.m_silhouetteGenerators), ownSilhouettes);
    const std::vector<zvaiObstacleGenerator*> obstacles =
        removedFromTheBack(toVector(world.m_obstacleGenerators), ownObstacles);

    // Takes out just the generators the listener mapped itself; the twelve foreign ones in each
    // list have to survive.
    scene.m_listener->removeAllBodies();
    EXPECT_EQ(toVector(world.m_silhouetteGenerators), silhouettes);
    EXPECT_EQ(toVector(world.m_obstacleGenerators), obstacles);
    EXPECT_EQ(scene.m_listener->m_entityToSilGenMap.getSize(), 0);
    EXPECT_EQ(scene.m_listener->m_entityToObsGenMap.getSize(), 0);

    // The foreign generators belong to the test: each leaves the world's list first, then the test
    // gives up its own reference.
    for (zvaiPointCloudSilhouetteGenerator* g : foreignSilhouettes)
    {
        world.removeSilhouetteGenerator(g);
        g->removeReference();
    }
    for (zvaiSimpleObstacleGenerator* g : foreignObstacles)
    {
        world.removeObstacleGenerator(g);
        g->removeReference();
    }
}

// The body stays in the physics world throughout; the change of motion type alone must make the
// listener add or drop its generators.
TEST(zvaiRigidsimWorldListener, AMotionTypeChangeGivesOrTakesTheGenerators)
{
    zvaiTest::PhysicsBridgeScene scene(4, 4);
    zvTest::MessageCapture capture;
    zvpRigidBody* body = scene.addBox(zvVector4f(1.5f, 1.5f, 0.4f), zvVector4f(0.4f, 0.4f, 0.4f, 0.0f));
    zvaiSilhouetteGenerator* first = scene.m_listener->getSilhouetteGenerator(body);
    ASSERT_NE(first, ZV_NULL);

    body->setMotionType(zvpMotion::MOTION_KEYFRAMED);
    EXPECT_EQ(scene.m_listener->getSilhouetteGenerator(body), first) << "still movable: the same generator";

    body->setMotionType(zvpMotion::MOTION_FIXED);
    EXPECT_EQ(scene.m_listener->getSilhouetteGenerator(body), ZV_NULL);
    EXPECT_EQ(scene.m_listener->getObstacleGenerator(body), ZV_NULL);
    EXPECT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 0);
    EXPECT_EQ(scene.m_aiWorld->m_obstacleGenerators.getSize(), 0);

    // The new generator is compared with null and not with the first one, whose memory may have
    // been freed and used again at the same address.
    body->setMotionType(zvpMotion::MOTION_BOX_INERTIA);
    EXPECT_NE(scene.m_listener->getSilhouetteGenerator(body), ZV_NULL);
    EXPECT_NE(scene.m_listener->getObstacleGenerator(body), ZV_NULL);
    EXPECT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 1);
    // One step is enough, as the box already rests with its centre at 0.4. It covers 1.1 to 1.9 on
    // both axes, inside face 1 * 4 + 1 = 5.
    scene.step();
    EXPECT_TRUE(scene.isHidden(0, 1 * 4 + 1)) << "the body made dynamic cuts";
    EXPECT_EQ(capture.text(), "");
}
