/*
 * Runs one crowd scenario and judges it by three measures: how often a character had no mesh face,
 * how deep two of them overlapped, and how many reached their goals. One behavior steers all the
 * characters; each step computes their motion, integrates it onto the mesh and only then measures.
 * The loop stops early once the behavior reports arrival.
 */
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>

#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// Two groups of fifty characters swap sides of a walled 20 x 20 room (the
// grid's boundary is the wall) through the world's character step, with
// positions integrated onto the mesh at 30 Hz.
TEST(zvaiWorldCrowdTest, HundredCharactersSwapSidesOfAWalledRoomOnTheMeshWithoutDeepOverlaps)
{
    const int size = 20;
    const zvReal radius = 0.4f, speed = 1.5f, dt = 1.0f / 30.0f;
    zvaiTest::MeshWorld world(zvaiTest::grid(size, size));
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    properties->m_localSensorAabb = zvAabb(zvVector4f(-3, -3, -1), zvVector4f(3, 3, 1));
    zvaiTest::StraightToGoalBehavior* behavior = new zvaiTest::StraightToGoalBehavior(world.m_world);
    zvArray<zvaiCharacter*> characters;
    for (int side = 0; side < 2; ++side)
    {
        for (int column = 0; column < 5; ++column)
        {
            for (int row = 0; row < 10; ++row)
            {
                // Columns start at x = 1.5 to 7.5 and rows at y = 1.5 to 18.6; the second side
                // mirrors x, so its column 0 starts at 18.5. Each goal mirrors its start, which
                // makes it the starting place of a character of the other group.
                const zvReal x = 1.5f + 1.5f * zvReal(column);
                const zvReal y = 1.5f + 1.9f * zvReal(row);
                const zvReal from = side == 0 ? x : zvReal(size) - x;
                zvaiCharacter* c = zvaiTest::makeCharacter(zvVector4f(from, y, 0), properties, radius, speed);
                behavior->add(c, zvVector4f(zvReal(size) - from, y, 0));
                characters.pushBack(c);
            }
        }
    }
    zvArray<zvaiBehavior*> behaviors;
    behaviors.pushBack(behavior);

    zvReal worstOverlap = 0.0f;
    int offMesh = 0;
    int arrivedAt = -1;
    const int maxSteps = 1500;
    for (int s = 0; s < maxSteps && arrivedAt < 0; ++s)
    {
        world.m_world->stepCharactersDefault(dt, characters, behaviors);
        zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(dt), *world.m_world, characters.begin(),
                                                           characters.getSize());
        for (int i = 0; i < characters.getSize(); ++i)
        {
            // The character has just been moved, so its face is looked up again before it is
            // tested; a missing face counts once per character and step.
            world.m_world->updateCharacterFace(*characters[i]);
            offMesh += characters[i]->getCurrentNavMeshFace() == ZVAI_INVALID_PACKED_KEY ? 1 : 0;
            for (int j = i + 1; j < characters.getSize(); ++j)
            {
                const zvReal d =
                    characters[i]->getPosition().distanceTo<ZV_ACCURACY_FULL>(characters[j]->getPosition()).getReal();
                // Touching characters are 0.8 apart: d = 0.75 gives an overlap of 0.05, and a gap
                // gives a negative value that the maximum drops. The limit checked below is 0.08.
                worstOverlap = zvMax2(worstOverlap, 2.0f * radius - d);
            }
        }
        if (behavior->arrived(0.25f))
            arrivedAt = s;
    }
    int arrivals = 0;
    for (size_t i = 0; i < behavior->m_characters.size(); ++i)
    {
        zvVector4f d;
        d.setSub(behavior->m_goals[i], behavior->m_characters[i]->getPosition());
        d.zeroComponent3();
        arrivals += d.length<3>().getReal() <= 0.25f ? 1 : 0;
    }
    EXPECT_EQ(offMesh, 0);
    EXPECT_LE(worstOverlap, 0.1f * 2.0f * radius);
    RecordProperty("arrivals", arrivals);
    RecordProperty("stepsToArrive", arrivedAt);
    std::printf("crowd: %d of %d arrived (all by step %d), worst overlap %.4f\n", arrivals, characters.getSize(),
                arrivedAt, worstOverlap);
    // Ninety of the hundred are enough, so arrivedAt may still be -1 in a passing run.
    EXPECT_GE(arrivals, characters.getSize() * 9 / 10);

    behaviors.clearAndDeallocate();
    behavior->removeReference();
    for (zvaiCharacter* c : characters)
        c->removeReference();
    characters.clearAndDeallocate();
    properties->removeReference();
}
