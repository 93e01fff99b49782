/*
 * Runs the path request validator and its near-boundary check against a small one-section world.
 * The fixture prepares a usable start, and the tests add goals, spoil something and call validate.
 * They then compare the return value, the goal mask, the optional per-goal answers and the ids of
 * captured messages. A capture has to exist before the call whose messages it counts. The last
 * test also swaps the global heap for one that refuses allocations on demand.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshSearchValidationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshClearanceTestWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

using zvaiTest::at;
typedef zvaiNavMeshSearchValidationUtils Validation;

namespace
{
    /// A 3 x 3 room (its outer edges are walls) and a request from its centre face.
    struct RequestFixture : public ::testing::Test
    {
        RequestFixture() : m_world(makeRoom()), m_input(new zvaiPathfindingUtil::FindPathInput())
        {
            m_world.add();
            m_input->m_startPoint = at(1.5f, 1.5f);
            // Faces are numbered row by row, so the centre of the 3 x 3 grid is 1 * 3 + 1 = 4, and
            // it contains the point (1.5, 1.5).
            m_input->m_startFaceKey = zvaiGetPackedKey(0, 4);
            m_input->m_agentInfo.m_diameter = 0.5f;
            m_input->m_searchParameters.m_up = zvaiTest::upZ();
        }
        // The input is reference counted, so it is released, not deleted. This runs before m_world
        // is destroyed.
        ~RequestFixture() override { m_input->removeReference(); }

        static zvaiNavMesh* makeRoom()
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, 3, 3);
            return mesh;
        }

        // Keys and points are parallel arrays: entry i of both describes goal i, so they must grow
        // together.
        void addGoal(zvaiPackedKey key, const zvVector4f& point)
        {
            m_input->m_goalFaceKeys.pushBack(key);
            m_input->m_goalPoints.pushBack(point);
        }

        // The mask is an output in which bit i stands for goal i. With a null perGoal only the
        // mask is produced.
        bool validate(zvUint32& mask, zvArray<bool>* perGoal = ZV_NULL)
        {
            return Validation::validateFindPathInput(*m_world.m_collection, *m_input, mask, perGoal);
        }

        zvaiTest::ClearanceWorld m_world;
        zvaiPathfindingUtil::FindPathInput* m_input;
    };
} // namespace

TEST_F(RequestFixture, HiddenStartFailsQuietlyUnlessReportsAreAsked)
{
    addGoal(zvaiGetPackedKey(0, 0), at(0.5f, 0.5f));
    // Face 4 is the start face, so the request fails although its goal is fine.
    m_world.section(0).m_faceFlags[4] |= zvaiNavMesh::FACE_HIDDEN;
    // A nonzero value to begin with shows that a failing call clears the mask.
    zvUint32 mask = 7;
    for (bool reports : {false, true})
    {
        m_input->m_searchParameters.m_validateInputs = reports;
        zvTest::MessageCapture capture;
        EXPECT_FALSE(validate(mask));
        EXPECT_EQ(0u, mask);
        EXPECT_EQ(reports ? 1 : 0, capture.countId(0x25733C0F));
        EXPECT_EQ(reports, !capture.lines().empty());
    }
}

TEST_F(RequestFixture, NearWallWarningsDoNotDependOnReports)
{
    m_input->m_searchParameters.m_validateInputs = false;
    m_input->m_startPoint = at(1.5f, 1.1f);
    m_input->m_startFaceKey = zvaiGetPackedKey(0, 1);
    // Face 1 is on the bottom wall: 0.1 from it, inside the radius 0.25.
    m_input->m_startPoint = at(1.5f, 0.1f);
    addGoal(zvaiGetPackedKey(0, 4), at(1.5f, 1.5f));
    zvTest::MessageCapture capture;
    zvUint32 mask = 0;
    EXPECT_TRUE(validate(mask));
    // Being near a wall only warns: the request passes and its single goal keeps bit 0.
    EXPECT_EQ(1u, mask);
    EXPECT_EQ(1, capture.countId(0x6D27937E));
    EXPECT_EQ(0, capture.countId(0x6D27937F));
}

TEST_F(RequestFixture, AnInvalidFirstGoalIsReportedOnceAndMaskedOut)
{
    addGoal(ZVAI_INVALID_PACKED_KEY, at(0.5f, 0.5f));
    addGoal(zvaiGetPackedKey(0, 8), at(2.5f, 2.5f));
    zvTest::MessageCapture capture;
    zvUint32 mask = 0;
    EXPECT_TRUE(validate(mask));
    // Goal 0 loses bit 0 and goal 1 keeps bit 1, giving 2. One usable goal is enough for the call
    // to succeed.
    EXPECT_EQ(2u, mask);
    EXPECT_EQ(1, capture.count("m_goalFaceKeys contains an invalid value"));
    EXPECT_EQ(1, capture.countId(0x25733C05));
    EXPECT_FALSE(capture.hasId(0x25733C04));
}

TEST_F(RequestFixture, ANanGoalAmongValidGoalsIsDroppedAlone)
{
    addGoal(zvaiGetPackedKey(0, 0), at(std::numeric_limits<float>::quiet_NaN(), 0.5f));
    addGoal(zvaiGetPackedKey(0, 8), at(2.5f, 2.5f));
    zvTest::MessageCapture capture;
    zvUint32 mask = 0;
    zvArray<bool> perGoal;
    EXPECT_TRUE(validate(mask, &perGoal));
    EXPECT_EQ(2u, mask);
    // An assert, because the next lines index both entries.
    ASSERT_EQ(2, perGoal.getSize());
    EXPECT_FALSE(perGoal[0]);
    EXPECT_TRUE(perGoal[1]);
    // Only the NaN is reported: the dropped goal's face is not judged.
    EXPECT_EQ(1, capture.countId(0x25733C07));
    EXPECT_FALSE(capture.hasId(0x25733C0B));
    EXPECT_FALSE(capture.hasId(0x2A0D8211));
}

TEST_F(RequestFixture, GatesOnCountsSectionsAndNans)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        zvaiPackedKey goalKey;
        zvVector4f goalPoint;
        zvVector4f startPoint;
        zvVector4f up;
        bool extraPoint;
        zvUint32 reportId;
    };
    // Each row spoils one thing in an otherwise valid request. The grid has faces 0 to 8, so 9 is
    // the first index out of range. With a single goal, a bad goal fails the whole request instead
    // of just being dropped.
    const Case cases[] = {
        {"counts differ", zvaiGetPackedKey(0, 0), at(0.5f, 0.5f), at(1.5f, 1.5f), zvaiTest::upZ(), true, 0x25733C03},
        {"section beyond the collection", zvaiGetPackedKey(5, 0), at(0.5f, 0.5f), at(1.5f, 1.5f), zvaiTest::upZ(),
         false, 0x25733C0A},
        {"face index beyond the section", zvaiGetPackedKey(0, 9), at(0.5f, 0.5f), at(1.5f, 1.5f), zvaiTest::upZ(),
         false, 0x25733C0D},
        {"NaN start", zvaiGetPackedKey(0, 0), at(0.5f, 0.5f), at(nan, 1.5f), zvaiTest::upZ(), false, 0x25733C06},
        {"NaN goal", zvaiGetPackedKey(0, 0), at(0.5f, nan), at(1.5f, 1.5f), zvaiTest::upZ(), false, 0x25733C07},
        {"NaN up", zvaiGetPackedKey(0, 0), at(0.5f, 0.5f), at(1.5f, 1.5f), at(0.0f, 0.0f, nan), false, 0x25733C08},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so goals, start and up are set afresh each time.
        m_input->m_goalFaceKeys.clear();
        m_input->m_goalPoints.clear();
        addGoal(c.goalKey, c.goalPoint);
        if (c.extraPoint)
        {
            // Two points now stand against one key.
            m_input->m_goalPoints.pushBack(at(0.5f, 0.5f));
        }
        m_input->m_startPoint = c.startPoint;
        m_input->m_searchParameters.m_up = c.up;
        zvTest::MessageCapture capture;
        zvUint32 mask = 5;
        EXPECT_FALSE(validate(mask));
        EXPECT_EQ(0u, mask);
        EXPECT_EQ(1, capture.countId(c.reportId));
        // The same request must fail again without any message. The flag is turned back on below
        // for the next case.
        m_input->m_searchParameters.m_validateInputs = false;
        capture.clear();
        EXPECT_FALSE(validate(mask));
        EXPECT_TRUE(capture.lines().empty());
        m_input->m_searchParameters.m_validateInputs = true;
    }
}

TEST_F(RequestFixture, TheRadiusMarginIsStrict)
{
    // Diameter 2: radius 1, warned strictly inside 0.995 of it from the bottom wall of face 1.
    m_input->m_agentInfo.m_diameter = 2.0f;
    const zvaiStreamingCollection& c = *m_world.m_collection;
    // A distance equal to the limit counts as clear; a thousandth closer counts as near.
    EXPECT_FALSE(Validation::isPointNearBoundary(2.0f, zvaiGetPackedKey(0, 1), c, at(1.5f, 0.995f)));
    EXPECT_TRUE(Validation::isPointNearBoundary(2.0f, zvaiGetPackedKey(0, 1), c, at(1.5f, 0.994f)));
    // The centre face has no boundary edge of its own.
    EXPECT_FALSE(Validation::isPointNearBoundary(2.0f, zvaiGetPackedKey(0, 4), c, at(1.5f, 1.0f)));
}

TEST_F(RequestFixture, GoalsSharingAMaskBitAreJudgedOneByOne)
{
    // Goal 0 is valid; goal 32 shares its bit and names a face beyond the section.
    for (int j = 0; j < 33; ++j)
    {
        // Goals 0 to 31 cycle through the nine faces, goal 31 landing on face 4. All use the
        // room's centre point, which is accepted even for faces that do not contain it.
        addGoal(j == 32 ? zvaiGetPackedKey(0, 20) : zvaiGetPackedKey(0, j % 9), at(1.5f, 1.5f));
    }
    zvTest::MessageCapture capture;
    zvUint32 mask = 0;
    zvArray<bool> perGoal;
    EXPECT_TRUE(validate(mask, &perGoal));
    // Goal 32 falls on bit 32 - 32 = 0, which goal 0 keeps set. The mask therefore cannot show the
    // refusal; only perGoal, with its 33 entries, can.
    EXPECT_EQ(0xFFFFFFFFu, mask);
    EXPECT_EQ(1, capture.countId(0x25733C0E));
    ASSERT_EQ(33, perGoal.getSize());
    EXPECT_TRUE(perGoal[0]);
    EXPECT_TRUE(perGoal[31]);
    EXPECT_FALSE(perGoal[32]);
    perGoal.clearAndDeallocate();
}

TEST_F(RequestFixture, RefusedGoalArraysRefuseTheSearch)
{
    // Sixteen goals' states live on the stack; the seventeenth asks the heap for them all.
    addGoal(zvaiGetPackedKey(0, 0), at(0.5f, 0.5f));
    addGoal(zvaiGetPackedKey(0, 8), at(2.5f, 2.5f));
    struct Case
    {
        const char* what;
        int numGoals;
        bool perGoal;
        // How many heap allocations succeed before the first refusal. With seventeen goals and one
        // allowed, the answers array takes it and the states are refused; without answers, the
        // states are the first request.
        int allowed;
        bool refused;
    } cases[] = {
        {"the caller's per-goal answers refused", 2, true, 0, true},
        {"two goals' states need no heap", 2, true, 1, false},
        {"two goals, no answers asked, need no heap", 2, false, 0, false},
        {"seventeen goals' per-goal answers refused", 17, true, 0, true},
        {"seventeen goals' states refused after the answers", 17, true, 1, true},
        {"seventeen goals' states refused, no answers asked", 17, false, 0, true},
    };
    // Kept so that the real heap can be put back at the end of each pass.
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    zvTest::FailingAllocator failing;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Goals are only ever added, so rows must be ordered by rising numGoals. This happens
        // before the heap is swapped and does not use up the allowance.
        while (m_input->m_goalFaceKeys.getSize() < c.numGoals)
        {
            addGoal(zvaiGetPackedKey(0, 0), at(0.5f, 0.5f));
        }
        // Two goals give 3 and seventeen give 0x1FFFF. The shift holds for at most 31 goals.
        const zvUint32 all = (1u << c.numGoals) - 1;
        zvArray<bool> perGoal;
        zvUint32 mask = 7;
        zvTest::MessageCapture capture;
        zvMemoryRouter::getInstance().setHeap(&failing);
        failing.setAllocationsBeforeFailure(c.allowed);
        EXPECT_EQ(!c.refused, validate(mask, c.perGoal ? &perGoal : ZV_NULL));
        // Refusals end here, so the checks and the second validate call can allocate.
        failing.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_EQ(c.refused ? 0u : all, mask);
        EXPECT_EQ(c.refused ? 1 : 0, capture.countId(0x25733C12));
        // A refused search leaves the answers empty, even when their own allocation had succeeded.
        EXPECT_EQ(c.refused || !c.perGoal ? 0 : c.numGoals, perGoal.getSize());
        capture.clear();
        EXPECT_TRUE(validate(mask, c.perGoal ? &perGoal : ZV_NULL)) << "the heap back, the same request passes";
        // This storage came from the failing allocator, so it goes back while that is still the
        // heap.
        perGoal.clearAndDeallocate();
        zvMemoryRouter::getInstance().setHeap(saved);
        EXPECT_EQ(all, mask);
    }
    // Zero blocks left shows that the refused searches also returned what they had already
    // obtained.
    EXPECT_EQ(0, failing.getNumBlocksInUse());
}
