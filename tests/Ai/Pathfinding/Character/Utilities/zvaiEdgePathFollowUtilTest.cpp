/*
 * Takes a character's path request through to following the path, and checks the result at each
 * stage. The steps run in one order: update the character's face, create the request input, search
 * at once, create the edge path, then take a traversal state from it and pass both to steer() or
 * crossUserEdge(). Inputs, outputs, paths, characters and properties are reference counted, and
 * the tests release them by hand. The steering and user edge tests also require that no message is
 * logged, while the last test refuses heap requests in turn and accepts only whole results or a
 * reported null.
 */
#include <Ai/Pathfinding/Character/Utilities/zvaiEdgePathFollowUtil.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /// A character at (0.5, 0.5) on a row of four 1 m cells, its request to (3.5, 0.5) searched at once;
    /// nothing is reported meanwhile.
    struct zvaiEdgePathFollowUtilTest : public ::testing::Test
    {
        // Runs the whole request in place. The face is updated before the input is built from the
        // character, and the search fills m_output before path() can read it, so each test starts
        // with a finished result.
        zvaiEdgePathFollowUtilTest() : m_world(row()), m_properties(new zvaiAvoidanceProperties())
        {
            m_properties->m_localSensorAabb = zvAabb(zvVector4f(-3, -3, -1), zvVector4f(3, 3, 1));
            m_character = zvaiTest::makeCharacter(zvVector4f(0.5f, 0.5f, 0), m_properties, 0.3f);
            m_world.m_world->updateCharacterFace(*m_character);
            m_request.m_input = zvaiEdgePathFollowUtil::createRequestInput(*m_world.m_world, *m_character, m_goal);
            m_request.m_output = new zvaiPathfindingUtil::FindPathOutput();
            zvaiPathfindingUtil::findPath(*m_world.m_world->m_streamingCollection, *m_request.m_input,
                                          *m_request.m_output);
        }
        // Releases what the constructor created, then fails the test if any message was caught.
        // The body runs before the members are destroyed, so the world is still alive at this
        // check and messages from its teardown are not covered.
        ~zvaiEdgePathFollowUtilTest() override
        {
            m_request.m_input->removeReference();
            m_request.m_output->removeReference();
            m_character->removeReference();
            m_properties->removeReference();
            EXPECT_TRUE(m_capture.lines().empty()) << m_capture.text();
        }
        static zvaiNavMesh* row()
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, 4, 1);
            return mesh;
        }
        // Builds a new edge path from whatever m_request holds at the time of the call, so a test
        // can change the search status and ask again. The caller has to release a path that is not
        // null.
        zvaiEdgePath* path() const
        {
            return zvaiEdgePathFollowUtil::createEdgePath(*m_world.m_world, m_request, 0.3f, 0.3f, 0.3f,
                                                          zvVector4f(0, 0, 1, 0));
        }

        // Declared first so that it is constructed before the world and also catches messages
        // logged while the world is built.
        zvTest::MessageCapture m_capture;
        zvaiTest::MeshWorld m_world;
        zvaiAvoidanceProperties* m_properties;
        zvaiCharacter* m_character;
        const zvVector4f m_goal = zvVector4f(3.5f, 0.5f, 0);
        zvaiNavMeshPathRequestInfo m_request;
    };
} // namespace

TEST_F(zvaiEdgePathFollowUtilTest, TheRequestAsksForEdgesAloneAndAFailedSearchGivesNoPath)
{
    EXPECT_EQ(0, int(m_request.m_input->m_searchParameters.m_outputPathFlags));
    ASSERT_EQ(zvaiAstarOutputParameters::SEARCH_SUCCEEDED, m_request.m_output->m_outputParameters.m_status);
    zvaiEdgePath* found = path();
    ASSERT_NE(ZV_NULL, found);
    // Three crossings and the goal.
    EXPECT_EQ(4, found->getNumEdges());
    found->removeReference();
    // The output still holds the edges of the successful search, so the status alone has to make
    // path() return null. The fixture's destructor also requires that this happens without a
    // message.
    for (const zvUint8 status :
         {zvUint8(zvaiAstarOutputParameters::SEARCH_UNREACHABLE), zvUint8(zvaiAstarOutputParameters::SEARCH_INVALID)})
    {
        m_request.m_output->m_outputParameters.m_status = status;
        EXPECT_EQ(ZV_NULL, path()) << int(status);
    }
}

TEST_F(zvaiEdgePathFollowUtilTest, SteeringHeadsAlongTheCorridorAtASpeedThatStillStopsAtTheGoal)
{
    zvaiEdgePath* followed = path();
    ASSERT_NE(ZV_NULL, followed);
    // The goal distance is passed in, not measured: the character stands 3 m from the goal in both
    // cases. At 3 m, braking would allow sqrt(2 * 1.5 * 3) = 3 m/s, so the wanted 1.5 m/s is the
    // limit; at 0.1 m the limit is about 0.548 m/s.
    struct Case
    {
        zvReal goalDistance, expectedSpeed;
    };
    // 1.5 m/s wanted, 1.5 m/s^2 to shed: from 0.1 m only sqrt(2 * 1.5 * 0.1).
    for (const Case c : {Case{3.0f, 1.5f}, Case{0.1f, std::sqrt(0.3f)}})
    {
        // A new state for each case, so the second does not begin with progress left by the first.
        zvaiEdgePath::TraversalState state = followed->initTraversalState();
        zvaiLocalSteeringInput input;
        zvaiEdgePathFollowUtil::initSteeringInput(*m_character, input);
        // The velocity starts at zero, so the speed checked below can only come from steer().
        EXPECT_EQ(0.0f, input.m_desiredVelocity.length<3>().getReal());
        EXPECT_FALSE(zvaiEdgePathFollowUtil::steer(*m_world.m_world, *followed, state, *m_character, c.goalDistance,
                                                   1.5f, 1.5f, input));
        EXPECT_NEAR(c.expectedSpeed, input.m_desiredVelocity.length<3>().getReal(), 1e-3f) << c.goalDistance;
        // The goal lies straight along +x from the character, so heading down the corridor means a
        // positive x component.
        EXPECT_GT(input.m_desiredVelocity.getComponent<0>(), 0.0f);
        EXPECT_GT(input.m_distToLocalGoal, 0.0f);
    }
    followed->removeReference();
}

namespace
{
    /// A 1 m platform at z = 1 over y in [0, 1] and a floor cell at z = 0 over y in [2, 3], joined by a
    /// drop-down user edge from the platform's north side to the floor cell's south side.
    zvaiNavMesh* platformAndFloor()
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        // The platform is added before the floor, which makes them faces 0 and 1. The packed keys
        // in the test below depend on that order.
        const int platform = zvaiTest::addPolygon(
            *mesh, {zvVector4f(0, 0, 1), zvVector4f(1, 0, 1), zvVector4f(1, 1, 1), zvVector4f(0, 1, 1)});
        const int floor = zvaiTest::addPolygon(
            *mesh, {zvVector4f(0, 2, 0), zvVector4f(1, 2, 0), zvVector4f(1, 3, 0), zvVector4f(0, 3, 0)});
        // Edge indices run on across the mesh. The platform has edges 0 to 3, with edge 2 going
        // from (1, 1, 1) to (0, 1, 1); the floor starts at edge 4, going from (0, 2, 0) to (1, 2,
        // 0).
        zvaiTest::addUserEdgePair(*mesh, platform, 2, floor, 4, 0.0f);
        return mesh;
    }
} // namespace

TEST(zvaiEdgePathFollowUtilUserEdge, ACharacterAtTheDropsEdgeLandsAsFarAlongTheFloorsEdgeAndGoesOnFromThere)
{
    zvTest::MessageCapture capture;
    zvaiTest::MeshWorld world(platformAndFloor());
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    properties->m_localSensorAabb = zvAabb(zvVector4f(-3, -3, -1), zvVector4f(3, 3, 1));
    // The platform ends at y = 1, so y = 0.9 leaves 0.1 m to the edge and y = 0.5 leaves 0.5 m,
    // one on each side of the 0.2 m given to crossUserEdge().
    struct Case
    {
        float y;
        bool crosses;
    };
    // Within 0.2 m of the edge it goes over; farther back it walks on.
    for (const Case c : {Case{0.9f, true}, Case{0.5f, false}})
    {
        zvaiCharacter* character = zvaiTest::makeCharacter(zvVector4f(0.3f, c.y, 1), properties, 0.2f);
        world.m_world->updateCharacterFace(*character);
        // The path must start on the platform; from any other face it would not begin with the
        // drop.
        ASSERT_EQ(zvaiGetPackedKey(0, 0), character->getCurrentNavMeshFace());
        zvaiNavMeshPathRequestInfo request;
        request.m_input =
            zvaiEdgePathFollowUtil::createRequestInput(*world.m_world, *character, zvVector4f(0.5f, 2.5f, 0));
        request.m_output = new zvaiPathfindingUtil::FindPathOutput();
        zvaiPathfindingUtil::findPath(*world.m_world->m_streamingCollection, *request.m_input, *request.m_output);
        zvaiEdgePath* path =
            zvaiEdgePathFollowUtil::createEdgePath(*world.m_world, request, 0.2f, 0.2f, 0.2f, zvVector4f(0, 0, 1, 0));
        ASSERT_NE(ZV_NULL, path);
        // The drop is the only way off the platform, so it is edge 0 of the path and the indices
        // checked below count from it.
        ASSERT_TRUE(path->getEdge(0).isUserEdge());
        zvaiEdgePath::TraversalState state = path->initTraversalState();
        EXPECT_EQ(c.crosses, zvaiEdgePathFollowUtil::crossUserEdge(*world.m_world, *path, state, *character, 0.2f))
            << c.y;
        if (c.crosses)
        {
            // The joined sides run in opposite directions, x from 1 to 0 on the platform and from
            // 0 to 1 on the floor. Reusing the same fraction along both would land at x = 0.7, so
            // this expects x to stay 0.3.
            zvVector4f offLanding;
            offLanding.setSub(character->getPosition(), zvVector4f(0.3f, 2, 0));
            EXPECT_LT(offLanding.length<3>().getReal(), 1e-5f);
            EXPECT_EQ(zvaiGetPackedKey(0, 1), character->getCurrentNavMeshFace());
            // Edge 0, the drop, is recorded as passed and following resumes at edge 1.
            EXPECT_EQ(0, state.m_lastPassedUserEdgeIndex);
            EXPECT_EQ(1, state.m_currentEdgeIndex);
            // Passed: it is not taken over again.
            EXPECT_FALSE(zvaiEdgePathFollowUtil::crossUserEdge(*world.m_world, *path, state, *character, 0.2f));
        }
        else
        {
            // The comparison is exact because a crossing that does not happen must not move the
            // character at all. The index -1 means no user edge has been passed.
            EXPECT_TRUE(character->getPosition().allExactlyEqual<3>(zvVector4f(0.3f, c.y, 1)));
            EXPECT_EQ(-1, state.m_lastPassedUserEdgeIndex);
        }
        path->removeReference();
        request.m_input->removeReference();
        request.m_output->removeReference();
        character->removeReference();
    }
    properties->removeReference();
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

// A request input and an edge path made under each heap request refused in turn: the input is set up as without
// refusals or null, said, its input or its set-up refused (a refused set-up handed back an input without a start
// face or goals before, which the world asserts on); the edge path has every edge or is null, said (a refused
// input was set up through a null before).
TEST(zvaiEdgePathFollowUtilRefusalTest, ARefusedInputOrEdgePathIsWholeOrNullAndSaid)
{
    zvaiTest::MeshWorld world(
        []
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, 4, 1);
            return mesh;
        }());
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    zvaiCharacter* character = zvaiTest::makeCharacter(zvVector4f(0.5f, 0.5f, 0), properties, 0.3f);
    world.m_world->updateCharacterFace(*character);
    const zvVector4f goal(3.5f, 0.5f, 0);
    zvaiNavMeshPathRequestInfo request;
    request.m_input = zvaiEdgePathFollowUtil::createRequestInput(*world.m_world, *character, goal);
    ASSERT_NE(request.m_input, nullptr);
    request.m_output = new zvaiPathfindingUtil::FindPathOutput();
    zvaiPathfindingUtil::findPath(*world.m_world->m_streamingCollection, *request.m_input, *request.m_output);
    // This is a reference, not a copy, so request.m_input must not be released until the loop
    // below is done.
    const zvaiPathfindingUtil::FindPathInput& expected = *request.m_input;
    // The checks below read goal face 0 of this input, so the test stops here if it is not there.
    ASSERT_EQ(expected.m_goalFaceKeys.getSize(), 1);
    zvaiEdgePath* expectedPath =
        zvaiEdgePathFollowUtil::createEdgePath(*world.m_world, request, 0.3f, 0.3f, 0.3f, zvVector4f(0, 0, 1, 0));
    ASSERT_NE(expectedPath, nullptr);
    ASSERT_GT(expectedPath->getNumEdges(), 2);
    // Form 0 creates request inputs. Form 1 creates edge paths from the request searched above,
    // which was made without refusals.
    for (int form = 0; form < 2; ++form)
    {
        SCOPED_TRACE(form == 0 ? "input" : "edge path");
        int numNull = 0, numSetUpRefused = 0;
        zvaiPathfindingUtil::FindPathInput* input = ZV_NULL;
        zvaiEdgePath* path = ZV_NULL;
        zvTest::underEachRefusal(
            [&]
            {
                if (form == 0)
                    input = zvaiEdgePathFollowUtil::createRequestInput(*world.m_world, *character, goal);
                else
                    path = zvaiEdgePathFollowUtil::createEdgePath(*world.m_world, request, 0.3f, 0.3f, 0.3f,
                                                                  zvVector4f(0, 0, 1, 0));
            },
            [&](bool, const zvTest::MessageCapture& capture)
            {
                if (form == 0 && input == ZV_NULL)
                {
                    ++numNull;
                    EXPECT_TRUE(capture.hasId(0x5A1C7A01) || capture.hasId(0x5A1C7A02)) << capture.text();
                    numSetUpRefused += capture.hasId(0x5A1C7A02) ? 1 : 0;
                }
                else if (form == 0)
                {
                    // An input that is returned must not come with the set-up message, and has to
                    // carry the same start and goal faces as the one made without refusals.
                    EXPECT_FALSE(capture.hasId(0x5A1C7A02));
                    EXPECT_EQ(input->m_searchParameters.m_outputPathFlags, 0u);
                    EXPECT_EQ(input->m_startFaceKey, expected.m_startFaceKey);
                    EXPECT_EQ(input->m_goalFaceKeys.getSize(), 1);
                    // EXPECT_EQ does not stop the test when the size is wrong, so the isEmpty()
                    // test keeps an empty array from being indexed.
                    EXPECT_EQ(input->m_goalFaceKeys.isEmpty() ? 0 : input->m_goalFaceKeys[0],
                              expected.m_goalFaceKeys[0]);
                    // Each run creates a new object, so it is released here and not after the
                    // loop.
                    input->removeReference();
                }
                else if (path == ZV_NULL)
                {
                    ++numNull;
                    EXPECT_TRUE(capture.hasId(0x5A1D0A03));
                }
                else
                {
                    EXPECT_EQ(path->getNumEdges(), expectedPath->getNumEdges());
                    path->removeReference();
                }
            });
        // If no run gave null, the refusals never reached the creation code and the null branches
        // above checked nothing.
        EXPECT_GT(numNull, 0);
        // The count is exact: two refusals are reported as a refused set-up of the input, so a
        // change in the heap requests made there can show up here. The edge path form never adds
        // to it.
        EXPECT_EQ(numSetUpRefused, form == 0 ? 2 : 0);
    }
    expectedPath->removeReference();
    request.m_input->removeReference();
    request.m_output->removeReference();
    character->removeReference();
    properties->removeReference();
}
