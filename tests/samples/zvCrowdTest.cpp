#include "CrowdScene.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    /// Positions of every character after each step, bit for bit; offMesh counts the characters found
    /// outside the walkable cells after a step, over all steps.
    std::vector<zvReal> runCrowd(int perRoom, int threads, int steps, bool round, int& arrived, zvReal& minSeparation,
                                 int& offMesh, int* wholePaths = nullptr)
    {
        zvCrowd::Settings settings;
        settings.m_charactersPerRoom = perRoom;
        settings.m_threads = threads;
        settings.m_roundRoute = round;
        zvCrowd::Scene scene(settings);
        std::vector<zvReal> positions;
        minSeparation = scene.getMinSeparation();
        offMesh = 0;
        for (int s = 0; s < steps && scene.getNumArrived() < scene.getNumCharacters(); ++s)
        {
            scene.step();
            minSeparation = zvMin2(minSeparation, scene.getMinSeparation());
            for (int i = 0; i < scene.getNumCharacters(); ++i)
            {
                const zvReal x = scene.getCharacter(i).getPosition().getComponent<0>();
                const zvReal y = scene.getCharacter(i).getPosition().getComponent<1>();
                positions.push_back(x);
                positions.push_back(y);
                offMesh += zvCrowd::Scene::isWalkable(int(std::floor(x)), int(std::floor(y))) ? 0 : 1;
            }
        }
        arrived = scene.getNumArrived();
        if (wholePaths)
        {
            *wholePaths = 0;
            for (int i = 0; i < scene.getNumCharacters(); ++i)
                *wholePaths += scene.getFirstPath(i) && scene.getFirstPath(i)->endsAtPoint() ? 1 : 0;
        }
        return positions;
    }
} // namespace

// Five and fifty characters per room cross to the diagonally opposite rooms through the doorways
// within the 3,000 steps, round the rooms one way and on their shortest paths, on which two streams
// meet head on in every doorway, no pair overlapping by 2 cm.
TEST(zvCrowdTest, EveryCharacterReachesTheOppositeRoomWithoutOverlapping)
{
    const struct Row
    {
        int perRoom;
        bool round;
    } rows[] = {{5, true}, {50, true}, {50, false}};
    for (const Row& row : rows)
    {
        const int perRoom = row.perRoom;
        SCOPED_TRACE(testing::Message() << perRoom << (row.round ? " round" : " shortest"));
        int arrived = 0, wholePaths = 0, offMesh = 0;
        zvReal separation = 0.0f;
        runCrowd(perRoom, 2, 3000, row.round, arrived, separation, offMesh, &wholePaths);
        EXPECT_EQ(arrived, 4 * perRoom);
        EXPECT_GT(separation, -0.02f);
        EXPECT_EQ(offMesh, 0);
        // Every first path reaches across the rooms to the goal room's doorway: none came back cut short.
        EXPECT_EQ(wholePaths, 4 * perRoom);
    }
}

TEST(zvCrowdTest, TheSceneStepsTheSameOnOneAndOnFourThreads)
{
    for (bool round : {false, true})
    {
        SCOPED_TRACE(round ? "round" : "shortest");
        int arrivedA = 0, arrivedB = 0, offMeshA = 0, offMeshB = 0;
        zvReal separationA = 0.0f, separationB = 0.0f;
        const std::vector<zvReal> a = runCrowd(5, 1, 900, round, arrivedA, separationA, offMeshA);
        const std::vector<zvReal> b = runCrowd(5, 4, 900, round, arrivedB, separationB, offMeshB);
        EXPECT_EQ(offMeshA, 0);
        // Long enough for every follower to arrive (on the round, after switching from its doorway leg
        // to its goal).
        EXPECT_EQ(arrivedA, 20);
        EXPECT_EQ(arrivedB, 20);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
    }
}

// The first follower's path request refused each of its heap requests in turn on the first step, its input
// (used through a null once) or its set-up's room for the goal (handed to the world without a start face
// or goals once, an assert): the refusal is said, that follower asks again on a later step, and every
// character still arrives.
TEST(zvCrowdTest, ARefusedPathRequestIsAskedAgain)
{
    zvCrowd::Settings settings;
    settings.m_charactersPerRoom = 5;
    settings.m_threads = 2;
    bool setUpRefused = false;
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvCrowd::Scene scene(settings);
        bool ours = false;
        {
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            {
                zvTest::ScopedHeap scope(refusing);
                scene.step();
            }
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
            setUpRefused = setUpRefused || capture.hasId(0x5A1C7A02);
            ours = capture.hasId(0x5A1C7A01) || capture.hasId(0x5A1C7A02);
        }
        if (!ours)
            break;
        for (int s = 1; s < 3000 && scene.getNumArrived() < scene.getNumCharacters(); ++s)
            scene.step();
        EXPECT_EQ(scene.getNumArrived(), scene.getNumCharacters());
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_TRUE(setUpRefused);
}
