/*
 * Tests the character utilities against a small loaded grid mesh: finding a face for a point,
 * clearance and erosion, reference frames, moving characters, preparing path requests and turning
 * search results into paths. The path tests follow the order of real use, in that an input is
 * created, then set up on the mesh, and a finished request is then processed into a path that the
 * caller must release. Where a failure matters, a test compares an undisturbed run with one in
 * which an allocation is refused, and accepts either a whole result or a reported failure. Message
 * ids are counted through a capture, so warnings given once have to be enabled again for each
 * test.
 */
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <bit>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    /// A 4 x 4 grid (x, y in [0, 4], z = 0) loaded at section 0, and a character on it.
    struct zvaiCharacterUtilTest : public ::testing::Test
    {
        zvaiCharacterUtilTest() : m_world(erodedGrid(0.0f))
        {
            m_properties = new zvaiAvoidanceProperties();
            m_properties->m_localSensorAabb = zvAabb(zvVector4f(-4, -4, -1), zvVector4f(4, 4, 1));
            m_character = zvaiTest::makeCharacter(zvVector4f(1.5f, 1.5f, 0), m_properties);
            // The truncation warning and the unloaded section warning are given once. Enabling
            // them for each test keeps the counts independent of the order in which tests run.
            for (int id : {0x492F3B02, 0x54766208})
                zvError::getInstance().setEnabled(id, true);
        }
        // The body runs before the members are destroyed, so the character is released while
        // m_world still exists.
        ~zvaiCharacterUtilTest() override
        {
            m_character->removeReference();
            m_properties->removeReference();
        }

        // Static because the constructor calls it in its initialiser list, where no member is
        // ready yet. A non-zero radius serves the clearance test, which loads a second world of
        // its own.
        static zvaiNavMesh* erodedGrid(zvReal erosion)
        {
            zvaiNavMesh* mesh = zvaiTest::grid(4, 4);
            mesh->m_erosionRadius = erosion;
            return mesh;
        }

        const zvaiStreamingCollection& collection() const { return *m_world.m_world->m_streamingCollection; }

        // Runs the face search with up fixed at +z and default query input. The key is returned
        // and the point goes to out, which the tests also check when no face is found.
        zvaiPackedKey face(const zvVector4f& point, const zvaiCharacterUtil::GetFaceForPathfindingSettings& settings,
                           zvVector4f& out) const
        {
            zvaiNavMeshQueryMediator::QueryInputBase input;
            return zvaiCharacterUtil::getFaceForPath(collection(), point, zvVector4f(0, 0, 1),
                                                     *m_world.m_world->getDynamicQueryMediator(), input, settings, out);
        }

        zvaiTest::MeshWorld m_world;
        zvaiAvoidanceProperties* m_properties;
        zvaiCharacter* m_character;
    };

    // Compares x, y and z and leaves w out, so expected points can be written with three
    // components.
    void expectNear3(const zvVector4f& a, const zvVector4f& b, zvReal tolerance)
    {
        EXPECT_NEAR(a.getComponent<0>(), b.getComponent<0>(), tolerance);
        EXPECT_NEAR(a.getComponent<1>(), b.getComponent<1>(), tolerance);
        EXPECT_NEAR(a.getComponent<2>(), b.getComponent<2>(), tolerance);
    }
} // namespace

TEST_F(zvaiCharacterUtilTest, FaceSearchTriesTheVerticalRayThenTheClosestPoint)
{
    struct Row
    {
        const char* name;
        zvVector4f point;
        bool rayOnly; // closest-point extents shrunk so that only the ray can find a face
        bool found;
        zvVector4f expected;
    };
    // The mesh ends at x = 4, so from x = 5 or x = 4.5 a vertical ray meets nothing and the
    // closest point (4, 1.5, 0) must answer. The two rays of 1.9 hit and the one of 2.5 misses, so
    // the ray's reach lies between those heights. Where nothing is found, the expected point is
    // the input point itself.
    const Row rows[] = {
        {"1.9 above", zvVector4f(1.5f, 1.5f, 1.9f), true, true, zvVector4f(1.5f, 1.5f, 0)},
        {"1.9 below", zvVector4f(2.5f, 0.5f, -1.9f), true, true, zvVector4f(2.5f, 0.5f, 0)},
        {"2.5 above, ray only", zvVector4f(1.5f, 1.5f, 2.5f), true, false, zvVector4f(1.5f, 1.5f, 2.5f)},
        {"beside the ledge", zvVector4f(5.0f, 1.5f, 0), false, true, zvVector4f(4.0f, 1.5f, 0)},
        {"1.5 above and beside", zvVector4f(4.5f, 1.5f, 1.5f), false, true, zvVector4f(4.0f, 1.5f, 0)},
        {"beyond the extents", zvVector4f(7.0f, 1.5f, 0), false, false, zvVector4f(7.0f, 1.5f, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        zvaiCharacterUtil::GetFaceForPathfindingSettings settings;
        // Without clearance the result is the bare hit. Otherwise the rows that end on the wall x
        // = 4 would be pushed inwards, as the next test shows.
        settings.m_applyClearance = false;
        if (row.rayOnly)
            settings.m_closestPointExtents = zvVector4f(0.01f, 0.01f, 0.01f, 0.01f);
        zvVector4f out;
        const zvaiPackedKey key = face(row.point, settings, out);
        EXPECT_EQ(key != ZVAI_INVALID_PACKED_KEY, row.found);
        expectNear3(out, row.expected, 1e-4f);
    }
}

TEST_F(zvaiCharacterUtilTest, FaceSearchPushesThePointOffWallsByTheClearance)
{
    // Radius 0.5, scale 1.5: a point found at the wall x = 4 ends 0.75 inside.
    zvaiCharacterUtil::GetFaceForPathfindingSettings settings;
    zvVector4f out;
    ASSERT_NE(face(zvVector4f(5.0f, 1.5f, 0), settings, out), ZVAI_INVALID_PACKED_KEY);
    EXPECT_NEAR(out.getComponent<0>(), 3.25f, 1e-3f);
    // The push runs within the face, so the height stays exactly 0 and no tolerance is needed.
    EXPECT_EQ(out.getComponent<2>(), 0.0f);
}

TEST_F(zvaiCharacterUtilTest, ClearanceDistanceErosionAndReferenceFrameByFaceKey)
{
    zvaiTest::MeshWorld eroded(erodedGrid(0.2f));
    const zvaiStreamingCollection& c = *eroded.m_world->m_streamingCollection;
    const zvaiPackedKey onMesh = zvaiGetPackedKey(0, 5);
    // Erosion is taken off the radius before scaling: (0.5 - 0.2) * 1.5 = 0.45, whereas scaling
    // first would give 0.55. A radius of 0.2 leaves nothing, and 0.1 is clamped to 0 instead of
    // going negative. An invalid key counts as no erosion, so 0.5 * 1.5 = 0.75.
    EXPECT_NEAR(zvaiCharacterUtil::calcClearanceDistance(c, onMesh, 0.5f, 1.5f), 0.45f, 1e-6f);
    EXPECT_EQ(zvaiCharacterUtil::calcClearanceDistance(c, onMesh, 0.2f, 1.5f), 0.0f);
    EXPECT_EQ(zvaiCharacterUtil::calcClearanceDistance(c, onMesh, 0.1f, 1.5f), 0.0f);
    EXPECT_NEAR(zvaiCharacterUtil::calcClearanceDistance(c, ZVAI_INVALID_PACKED_KEY, 0.5f, 1.5f), 0.75f, 1e-6f);
    EXPECT_NEAR(zvaiCharacterUtil::getErosionRadius(c, onMesh), 0.2f, 1e-7f);
    EXPECT_EQ(zvaiCharacterUtil::getErosionRadius(c, ZVAI_INVALID_PACKED_KEY), 0.0f);

    m_character->setCurrentNavMeshFace(ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(zvaiCharacterUtil::getCharacterReferenceFrame(*m_character, *eroded.m_world), nullptr);
    m_character->setCurrentNavMeshFace(onMesh);
    // The address is compared, not the content: the frame returned is the one inside the loaded
    // instance, so it is usable for as long as that instance is.
    EXPECT_EQ(zvaiCharacterUtil::getCharacterReferenceFrame(*m_character, *eroded.m_world),
              &c.getInstanceAt(0)->getReferenceFrame());

    // A section past the collection is reported and then answers nothing.
    const zvaiPackedKey pastTheEnd = zvaiGetPackedKey(7, 0);
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvaiCharacterUtil::getErosionRadius(c, pastTheEnd), 0.0f);
    EXPECT_EQ(zvaiCharacterUtil::calcClearanceDistance(c, pastTheEnd, 0.5f, 1.5f), 0.0f);
    m_character->setCurrentNavMeshFace(pastTheEnd);
    EXPECT_EQ(zvaiCharacterUtil::getCharacterReferenceFrame(*m_character, *eroded.m_world), nullptr);
    EXPECT_EQ(capture.countId(0x394E9C6C), 3);
}

TEST_F(zvaiCharacterUtilTest, ReferenceFrameOfAnUnloadedSectionWarnsOnce)
{
    zvaiNavMesh* second = zvaiTest::grid(2, 2);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(second, 9);
    ASSERT_TRUE(m_world.m_world->loadNavMeshInstance(instance, m_world.m_mediator, ZV_NULL));
    // Read while the instance is loaded, so that the key built below names the slot it occupied.
    const int id = instance->getRuntimeId();
    m_world.m_world->unloadNavMeshInstance(instance, ZV_NULL);
    // The test needs a key that is within the collection but has no instance behind it. If the
    // slot went away, the key would fall under the past-the-end case, which has a different
    // report.
    ASSERT_LT(id, collection().getNumInstanceInfos()) << "the unloaded slot is expected to stay";
    m_character->setCurrentNavMeshFace(zvaiGetPackedKey(id, 0));
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvaiCharacterUtil::getCharacterReferenceFrame(*m_character, *m_world.m_world), nullptr);
    // The second call repeats the first on purpose: both must answer null, while the warning is
    // counted once.
    EXPECT_EQ(zvaiCharacterUtil::getCharacterReferenceFrame(*m_character, *m_world.m_world), nullptr);
    EXPECT_EQ(capture.countId(0x54766208), 1);
    instance->removeReference();
    second->removeReference();
}

TEST_F(zvaiCharacterUtilTest, IntegrationMovesOntoTheMeshByTheProjectionFraction)
{
    m_character->setPosition(zvVector4f(1.5f, 1.5f, 0.2f));
    m_character->setLinearVelocity(zvVector4f(3.0f, 0, 0));
    zvaiCharacter* characters[] = {m_character};
    zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(0.1f), *m_world.m_world, characters, 1);
    // In 0.1 s at speed 3 the character moves 0.3, from x = 1.5 to 1.8. The default projection
    // covers three quarters of the height above the mesh, so z goes from 0.2 to 0.05.
    expectNear3(m_character->getPosition(), zvVector4f(1.8f, 1.5f, 0.05f), 1e-5f);

    zvaiCharacterUtil::ProjectToMeshSettings snap;
    // A fraction of 1 takes the point all the way to the mesh, so the remaining 0.05 of height is
    // gone after one step.
    snap.m_projectionFraction = zvVector4f(1, 1, 1, 1);
    zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(0.1f), *m_world.m_world, characters, 1, snap);
    expectNear3(m_character->getPosition(), zvVector4f(2.1f, 1.5f, 0), 1e-5f);
    EXPECT_EQ(m_character->getCurrentNavMeshFace(), ZVAI_INVALID_PACKED_KEY) << "the face found is not stored";

    // This call takes no world and does not project: x goes from 2.1 to 2.1 + 3 * 0.5 = 3.6, and z
    // stays at the 0 reached before.
    zvaiCharacterUtil::integrateMotion(zvSimdReal(0.5f), characters, 1);
    expectNear3(m_character->getPosition(), zvVector4f(3.6f, 1.5f, 0), 1e-5f);
}

namespace
{
    /// Seeded characters over the 4 x 4 grid and around it, some above it and some off it, each
    /// with a face found before, moving every which way.
    struct Scatter
    {
        // The seed is fixed and the draws are made in the same order, so two scatters of the same
        // size start out identical. The worker test relies on this to compare two separate sets.
        // Some points fall up to 0.5 outside the grid, where the face update may find something
        // else than it does inside.
        Scatter(const zvaiWorld& world, zvaiAvoidanceProperties* properties, int n)
        {
            zvPseudoRandomGenerator random(77);
            for (int i = 0; i < n; ++i)
            {
                const zvVector4f p(random.getRandRange(-0.5f, 4.5f), random.getRandRange(-0.5f, 4.5f),
                                   random.getRandRange(-0.1f, 0.3f));
                zvaiCharacter* c = zvaiTest::makeCharacter(p, properties);
                c->setLinearVelocity(zvVector4f(random.getRandRange(-3, 3), random.getRandRange(-3, 3), 0));
                world.updateCharacterFace(*c);
                m_characters.push_back(c);
            }
        }
        // Each character carries one reference held by this object, which is why copying is
        // deleted below.
        ~Scatter()
        {
            for (zvaiCharacter* c : m_characters)
                c->removeReference();
        }
        Scatter(const Scatter&) = delete;
        Scatter& operator=(const Scatter&) = delete;

        std::vector<zvaiCharacter*> m_characters;
    };

    ::testing::AssertionResult samePositions(const Scatter& a, const Scatter& b)
    {
        // Bits are compared instead of values, so 0 and -0 count as different and equal NaN
        // patterns count as the same. All four lanes take part. The loop runs over a's characters,
        // so b must have at least as many.
        for (size_t i = 0; i < a.m_characters.size(); ++i)
            for (int k = 0; k < 4; ++k)
                if (std::bit_cast<zvUint32>(a.m_characters[i]->getPosition().getComponent(k)) !=
                    std::bit_cast<zvUint32>(b.m_characters[i]->getPosition().getComponent(k)))
                    return ::testing::AssertionFailure() << "character " << i << " lane " << k;
        return ::testing::AssertionSuccess();
    }
} // namespace

// Each character is moved once, by whichever thread takes it, to the calling thread's bits: with
// any number of workers, below the count worth sharing, and when the room for the tasks or their
// graph is refused.
TEST_F(zvaiCharacterUtilTest, IntegrationOnWorkersMovesEachCharacterAsTheCallingThreadDoes)
{
    // Zero workers gives the call with a null queue and pool. The other rows mix counts that do
    // not divide evenly among the workers, such as 33 and 101, with one of 7 characters for 8
    // workers.
    const struct
    {
        int workers;
        int characters;
    } rows[] = {{0, 40}, {1, 33}, {4, 20}, {4, 101}, {8, 7}, {8, 100}, {8, 250}};
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.workers << " workers, " << row.characters << " characters");
        // The workers belong to one row and end with it. They are declared ahead of the scatters,
        // so the characters are released first.
        std::unique_ptr<zvaiTest::Workers> workers(row.workers > 0 ? new zvaiTest::Workers(row.workers) : ZV_NULL);
        zvTaskQueue* queue = workers ? workers->m_queue : ZV_NULL;
        zvThreadPool* pool = workers ? workers->m_pool : ZV_NULL;
        // Both sets start with the same bits. Comparing after every step names the step at which
        // they part, instead of showing a difference that has grown over five.
        Scatter serial(*m_world.m_world, m_properties, row.characters);
        Scatter shared(*m_world.m_world, m_properties, row.characters);
        for (int s = 0; s < 5; ++s)
        {
            zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(1.0f / 30.0f), *m_world.m_world,
                                                               serial.m_characters.data(), row.characters);
            zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(1.0f / 30.0f), *m_world.m_world,
                                                               shared.m_characters.data(), row.characters, queue,
                                                               pool);
            ASSERT_TRUE(samePositions(serial, shared)) << "step " << s;
        }
        // The tasks' block from the temp allocator, the graph's lists from the heap.
        for (int k = 0; k < 3 && workers; ++k)
        {
            // With k = 0 the temp allocator's m_refuse is set to 0; with k = 1 and k = 2 the
            // heap's is set to 0 and then 1. Both wrappers are built around the router's current
            // allocators before either is installed, since a wrapper built afterwards would
            // forward to itself.
            zvTest::RefuseOneAllocator temp(router.temp());
            zvTest::RefuseOneAllocator heap(router.heap());
            (k == 0 ? temp : heap).m_refuse = k == 0 ? 0 : k - 1;
            zvMemoryAllocator& savedTemp = router.temp();
            zvMemoryAllocator& savedHeap = router.heap();
            router.setTemp(&temp);
            router.setHeap(&heap);
            zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(1.0f / 30.0f), *m_world.m_world,
                                                               shared.m_characters.data(), row.characters, queue,
                                                               pool);
            // Put back before the serial step and before the assertion, which returns from the
            // test when it fails. Otherwise the router would go on pointing at two local objects
            // that are gone.
            router.setTemp(&savedTemp);
            router.setHeap(&savedHeap);
            zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(1.0f / 30.0f), *m_world.m_world,
                                                               serial.m_characters.data(), row.characters);
            // The serial set took its step with the normal allocators, so equality shows that a
            // refusal neither skips a character nor moves one twice.
            ASSERT_TRUE(samePositions(serial, shared)) << "refused request " << k;
        }
    }
}

TEST_F(zvaiCharacterUtilTest, IntegrationReportsAForwardAlongUp)
{
    // A separate properties object carries the angular constraint, so the one shared by the
    // fixture's character is not changed.
    zvaiAvoidanceProperties* angular = new zvaiAvoidanceProperties();
    angular->m_localSensorAabb = m_properties->m_localSensorAabb;
    angular->m_movementProperties.m_kinematicConstraintType = zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    zvaiCharacter* c = zvaiTest::makeCharacter(zvVector4f(1, 1, 0), angular);
    zvaiCharacter* characters[] = {c};
    struct Row
    {
        zvVector4f forward;
        int reports;
    };
    // |forward . up| = 0.75 is already too close; 0.7 passes.
    const Row rows[] = {{zvVector4f(0.6614378f, 0, 0.75f), 1}, {zvVector4f(0.7141428f, 0, 0.7f), 0}};
    for (const Row& row : rows)
    {
        c->m_forward = row.forward;
        zvTest::MessageCapture capture;
        zvaiCharacterUtil::integrateMotion(zvSimdReal(0.1f), characters, 1);
        EXPECT_EQ(capture.countId(0x275BA4DE), row.reports);
    }
    c->removeReference();
    angular->removeReference();
}

TEST_F(zvaiCharacterUtilTest, RequestSetUpProjectsStartAndGoalsAndDropsGoalsOffTheMesh)
{
    zvaiWorld& world = *m_world.m_world;
    // Put into the world's default input before the request is created, so the copy starts with
    // this goal and the two passed goals follow it, making three.
    world.m_defaultPathfindingInput.m_goalPoints.pushBack(zvVector4f(3.5f, 3.5f, 0));
    const zvVector4f goals[] = {zvVector4f(0.5f, 3.5f, 1.0f), zvVector4f(20, 20, 0)};
    zvaiPathfindingUtil::FindPathInput* input =
        zvaiCharacterUtil::createPathfindingInput(world, *m_character, goals, 2);
    // A deep copy: the default keeps its own goal array.
    ASSERT_EQ(input->m_goalPoints.getSize(), 3);
    // Different storage matters because the setup below removes goals from the request's array;
    // with a shared array the world's default would change too.
    EXPECT_NE(input->m_goalPoints.begin(), world.m_defaultPathfindingInput.m_goalPoints.begin());
    EXPECT_EQ(world.m_defaultPathfindingInput.m_goalPoints.getSize(), 1);
    EXPECT_TRUE(input->m_goalFaceKeys.isEmpty());
    EXPECT_EQ(input->m_startFaceKey, ZVAI_INVALID_PACKED_KEY);
    // Creation uses twice the bare radius, 2 * 0.5 = 1. The setup below replaces this with a
    // diameter taken from the scaled clearance.
    EXPECT_EQ(input->m_agentInfo.m_diameter, 1.0f);

    zvaiCharacterUtil::setupPathRequestInput(world, *m_character, *input, zvVector4f(2, 2, 2, 2), 1.5f);
    EXPECT_NE(input->m_startFaceKey, ZVAI_INVALID_PACKED_KEY);
    ASSERT_EQ(input->m_goalPoints.getSize(), 2) << "the goal at (20, 20) is off the mesh";
    ASSERT_EQ(input->m_goalFaceKeys.getSize(), 2);
    // The goal (0.5, 3.5, 1) drops to z = 0 and lies 0.5 from the walls x = 0 and y = 4. The
    // clearance of 0.5 * 1.5 = 0.75 pushes it a further 0.25 from each, to (0.75, 3.25).
    expectNear3(input->m_goalPoints[1], zvVector4f(0.75f, 3.25f, 0), 1e-3f);
    // Twice the clearance of 0.75, as this mesh has no erosion.
    EXPECT_NEAR(input->m_agentInfo.m_diameter, 1.5f, 1e-6f);

    // Every goal off the mesh: both arrays empty, the start still set.
    input->m_goalPoints.clear();
    input->m_goalPoints.pushBack(zvVector4f(30, 0, 0));
    // Cleared so that a valid key afterwards can only come from the second setup, not from the
    // first.
    input->m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
    zvaiCharacterUtil::setupPathRequestInput(world, *m_character, *input, zvVector4f(2, 2, 2, 2), 1.0f);
    EXPECT_TRUE(input->m_goalPoints.isEmpty());
    EXPECT_TRUE(input->m_goalFaceKeys.isEmpty());
    EXPECT_NE(input->m_startFaceKey, ZVAI_INVALID_PACKED_KEY);
    // Worked out from the start face, because the clearance depends on the erosion of the mesh
    // under it. With scale 1 and no erosion it is 2 * 0.5 = 1.
    EXPECT_NEAR(input->m_agentInfo.m_diameter,
                2.0f * zvaiCharacterUtil::calcClearanceDistance(collection(), input->m_startFaceKey, 0.5f, 1.0f),
                1e-6f);
    input->removeReference();
}

TEST_F(zvaiCharacterUtilTest, AWorldWithoutItsMediatorSetsUpNoRequestAndSaysSo)
{
    // A world whose parts the heap refused, or a stored one without them: no goal can be found.
    zvaiWorld& world = *m_world.m_world;
    const zvVector4f goal(3.5f, 3.5f, 0);
    // Both inputs are created while the world still has its mediators, so the failures below
    // belong to the setup calls alone.
    zvaiPathfindingUtil::FindPathInput* input =
        zvaiCharacterUtil::createPathfindingInputSingleGoal(world, *m_character, goal);
    zvaiVolumePathfindingUtil::FindPathInput* volumeInput =
        zvaiCharacterUtil::createVolumePathfindingInputSingleGoal(world, *m_character, goal);
    zvaiDynamicNavMeshQueryMediator* mediator = ZV_NULL;
    zvaiDynamicNavVolumeMediator* volumeMediator = ZV_NULL;
    // Leaves the world with null mediators and keeps the real ones in the locals. The checks
    // before the swap back are EXPECTs, which carry on after a failure, so the mediators are put
    // back either way.
    std::swap(world.m_dynamicNavMeshMediator, mediator);
    std::swap(world.m_dynamicNavVolumeMediator, volumeMediator);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(zvaiCharacterUtil::setupPathRequestInput(world, *m_character, *input, zvVector4f(2, 2, 2, 2), 1.0f)
                    .isFailure());
    EXPECT_TRUE(
        zvaiCharacterUtil::setupVolumePathRequestInput(world, *m_character, *volumeInput, zvVector4f(2, 2, 2, 2))
            .isFailure());
    std::swap(world.m_dynamicNavMeshMediator, mediator);
    std::swap(world.m_dynamicNavVolumeMediator, volumeMediator);
    EXPECT_TRUE(capture.hasId(0x6C3A5E01));
    EXPECT_TRUE(capture.hasId(0x6C3A5E02));
    // On this failure the goal given at creation is removed, so the input holds nothing to search
    // for. That differs from a refused allocation during setup, which leaves the goals as they
    // were.
    EXPECT_TRUE(input->m_goalPoints.isEmpty());
    EXPECT_TRUE(volumeInput->m_goalPoints.isEmpty());
    EXPECT_EQ(input->m_startFaceKey, ZVAI_INVALID_PACKED_KEY);
    input->removeReference();
    volumeInput->removeReference();
}

namespace
{
    /// A processed request record whose output holds two points along x.
    struct Request
    {
        // Holds one reference each to the input and, if asked for, the output, and drops them in
        // the destructor. The two path points are (0.5, 0.5, 0) and (3.5, 0.5, 0), the first equal
        // to the start point, so a path with more than two points has had one added by the
        // processor.
        Request(zvUint8 status, int goalIndex, bool withOutput = true)
        {
            m_info.m_input = new zvaiPathfindingUtil::FindPathInput();
            m_info.m_input->m_startPoint = zvVector4f(0.5f, 0.5f, 0);
            m_info.m_input->m_startFaceKey = zvaiGetPackedKey(0, 0);
            if (withOutput)
            {
                m_info.m_output = new zvaiPathfindingUtil::FindPathOutput();
                m_info.m_output->m_outputParameters.m_status = status;
                m_info.m_output->m_outputParameters.m_goalIndex = goalIndex;
                for (zvReal x : {0.5f, 3.5f})
                {
                    zvaiPath::PathPoint p;
                    p.m_position = zvVector4f(x, 0.5f, 0);
                    p.m_normal = zvVector4f(0, 0, 1);
                    p.m_sectionId = 0;
                    p.m_userEdgeData = 0;
                    m_info.m_output->m_pathOut.pushBack(p);
                }
            }
        }
        ~Request()
        {
            m_info.m_input->removeReference();
            if (m_info.m_output)
                m_info.m_output->removeReference();
        }
        zvaiNavMeshPathRequestInfo m_info;
    };
} // namespace

TEST_F(zvaiCharacterUtilTest, ProcessedRequestsAnswerAStatusAndAPath)
{
    using S = zvaiAstarOutputParameters;
    struct Row
    {
        const char* name;
        zvUint8 status;
        int goalIndex;
        bool withOutput;
        bool startOnMesh;
        int expected;
        bool complete;
        bool completeForCharacter;
    };
    // The first two rows have a successful search status and still fail, so a missing output and
    // an invalid start face count for more than the status. A path is expected exactly where the
    // status is 0. The terminated search has goal index -1: it gives a path, but an incomplete
    // one.
    const Row rows[] = {
        {"no output", S::SEARCH_SUCCEEDED, 0, false, true, 4, false, false},
        {"start off the mesh", S::SEARCH_SUCCEEDED, 0, true, false, 1, false, false},
        {"invalid", S::SEARCH_INVALID, -1, true, true, 2, false, false},
        {"unreachable", S::SEARCH_UNREACHABLE, -1, true, true, 3, false, false},
        {"succeeded", S::SEARCH_SUCCEEDED, 0, true, true, 0, true, true},
        {"terminated at the best node", S::SEARCH_TERMINATED, -1, true, true, 0, false, false},
        // A goal was reached; only the character's processor calls the shortened path incomplete.
        {"truncated", S::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED, 0, true, true, 0, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Request request(row.status, row.goalIndex, row.withOutput);
        if (!row.startOnMesh)
            request.m_info.m_input->m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
        // Form 0 is the general processor and form 1 the character's. The character stands at
        // (1.5, 1.5), about 1.41 from the search start and well within the threshold of 10, so it
        // adds no point and both forms give two.
        for (int form = 0; form < 2; ++form)
        {
            const zvaiCharacterUtil::ProcessedPath processed =
                form == 0
                    ? zvaiCharacterUtil::processPathOutput(request.m_info)
                    : zvaiCharacterUtil::processPathOutputForCharacter(request.m_info, ZV_NULL, *m_character, 10.0f);
            EXPECT_EQ(processed.m_status, row.expected);
            EXPECT_EQ(processed.m_pathIsComplete, form == 0 ? row.complete : row.completeForCharacter);
            EXPECT_EQ(processed.m_path != ZV_NULL, row.expected == 0);
            if (processed.m_path != ZV_NULL)
            {
                EXPECT_EQ(processed.m_path->m_points.getSize(), 2);
                EXPECT_EQ(processed.m_path->m_referenceFrame, zvUint8(zvaiPath::REFERENCE_FRAME_WORLD));
                // The caller receives a reference to the path and has to drop it, also in tests
                // that look at nothing but messages.
                processed.m_path->removeReference();
            }
        }
    }
}

TEST_F(zvaiCharacterUtilTest, TruncationWarnsOnceAndOnlyFromTheGeneralProcessor)
{
    // The character's processor runs first and must leave the count at 0. The general one then
    // runs twice and must bring it to 1. In the reverse order a warning already given could hide
    // one from the character's processor.
    Request request(zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED, 0);
    zvTest::MessageCapture capture;
    for (int i = 0; i < 2; ++i)
        zvaiCharacterUtil::processPathOutputForCharacter(request.m_info, ZV_NULL, *m_character, 10.0f)
            .m_path->removeReference();
    EXPECT_EQ(capture.countId(0x492F3B02), 0);
    for (int i = 0; i < 2; ++i)
        zvaiCharacterUtil::processPathOutput(request.m_info).m_path->removeReference();
    EXPECT_EQ(capture.countId(0x492F3B02), 1);
}

TEST_F(zvaiCharacterUtilTest, ACharacterAwayFromTheStartAcrossUpStartsThePath)
{
    Request request(zvaiAstarOutputParameters::SEARCH_SUCCEEDED, 0);
    // The horizontal distances from the start are about 0.14, 0 and 1. The first two are within
    // 0.25 and keep the two points of the search; the last is beyond it and gets a third. The
    // height of 3 in the second row plays no part.
    struct Row
    {
        zvVector4f position;
        int points;
    };
    // Threshold 0.25 from the search start (0.5, 0.5, 0): only the horizontal distance counts.
    const Row rows[] = {
        {zvVector4f(0.6f, 0.6f, 0), 2}, {zvVector4f(0.5f, 0.5f, 3.0f), 2}, {zvVector4f(0.5f, 1.5f, 0), 3}};
    // The added point needs a section, and the character's face is in section 0, the value checked
    // below.
    m_character->setCurrentNavMeshFace(zvaiGetPackedKey(0, 4));
    for (const Row& row : rows)
    {
        m_character->setPosition(row.position);
        const zvaiCharacterUtil::ProcessedPath processed =
            zvaiCharacterUtil::processPathOutputForCharacter(request.m_info, ZV_NULL, *m_character, 0.25f);
        ASSERT_NE(processed.m_path, nullptr);
        EXPECT_EQ(processed.m_path->m_points.getSize(), row.points);
        if (row.points == 3)
        {
            const zvaiPath::PathPoint& first = processed.m_path->m_points[0];
            // A tolerance of 0, because the character's position must be taken over as it is and
            // not moved to the mesh or the path.
            expectNear3(first.m_position, row.position, 0.0f);
            EXPECT_EQ(first.m_sectionId, 0);
            EXPECT_EQ(first.m_userEdgeData, 0u);
            EXPECT_EQ(first.m_normal.getComponent<2>(), 1.0f);
        }
        processed.m_path->removeReference();
    }
}

namespace
{
    // Stricter than comparing values: all four lanes must match, 0 differs from -0, and equal NaN
    // patterns match. A path or goal built after a refusal has to pass this against an undisturbed
    // one.
    bool sameBits(const zvVector4f& a, const zvVector4f& b)
    {
        for (int k = 0; k < 4; ++k)
            if (std::bit_cast<zvUint32>(a.getComponent(k)) != std::bit_cast<zvUint32>(b.getComponent(k)))
                return false;
        return true;
    }
} // namespace

// A path made from a search under each heap request refused in turn, by both processors (the character's
// with a point of its own in front): the path of the unrefused run, or none, said, and no status of a path.
TEST_F(zvaiCharacterUtilTest, ARefusedPathIsWholeOrNoneAndSaid)
{
    Request request(zvaiAstarOutputParameters::SEARCH_SUCCEEDED, 0);
    // One unit from the search start, beyond the 0.25 passed below, so the character's processor
    // also has to make room for a point of its own, which gives three points instead of two.
    m_character->setPosition(zvVector4f(0.5f, 1.5f, 0));
    for (int form = 0; form < 2; ++form)
    {
        SCOPED_TRACE(form == 0 ? "general" : "for the character");
        const auto process = [&]
        {
            return form == 0 ? zvaiCharacterUtil::processPathOutput(request.m_info)
                             : zvaiCharacterUtil::processPathOutputForCharacter(request.m_info, ZV_NULL, *m_character,
                                                                                0.25f);
        };
        // The run without refusals. It is held to the end of the loop body because each refused
        // run is compared with it.
        const zvaiCharacterUtil::ProcessedPath expected = process();
        ASSERT_NE(expected.m_path, nullptr);
        ASSERT_EQ(expected.m_path->m_points.getSize(), form == 0 ? 2 : 3);
        zvaiCharacterUtil::ProcessedPath processed;
        // The first function does the work and the second checks it and cleans up after it, told
        // whether a request was refused. They share the processed variable declared outside them,
        // so the check must release the path before the next run overwrites it.
        const int numRefused = zvTest::underEachRefusal([&] { processed = process(); },
                                                [&](bool refused, const zvTest::MessageCapture& capture)
                                                {
                                                    // Having no path is allowed only if a request was
                                                    // refused, and then the message, the status and the
                                                    // completeness flag must all say so. There is
                                                    // nothing to release, hence the early return.
                                                    if (processed.m_path == ZV_NULL)
                                                    {
                                                        EXPECT_TRUE(refused);
                                                        EXPECT_TRUE(capture.hasId(0x5A1C7A03));
                                                        EXPECT_EQ(processed.m_status,
                                                                  zvaiCharacterUtil::PATH_NO_OUTPUT);
                                                        EXPECT_FALSE(processed.m_pathIsComplete);
                                                        return;
                                                    }
                                                    // A refusal may also leave the path intact. It must
                                                    // then equal the undisturbed one in status, in size
                                                    // and in the bits of each position, since a
                                                    // shortened path would look valid to a caller.
                                                    EXPECT_EQ(processed.m_status, expected.m_status);
                                                    EXPECT_EQ(processed.m_pathIsComplete, expected.m_pathIsComplete);
                                                    const auto& a = expected.m_path->m_points;
                                                    const auto& b = processed.m_path->m_points;
                                                    EXPECT_EQ(a.getSize(), b.getSize());
                                                    for (int i = 0; i < a.getSize() && i < b.getSize(); ++i)
                                                        EXPECT_TRUE(sameBits(a[i].m_position, b[i].m_position))
                                                            << "point " << i;
                                                    processed.m_path->removeReference();
                                                });
        // Guards the test itself: with no request refused, the checks above would have shown
        // nothing about failure.
        EXPECT_GT(numRefused, 0);
        expected.m_path->removeReference();
    }
}

// A character's path input made and then set up on the mesh, each under each heap request refused in turn:
// made whole with every goal or null, said; set up as without refusals or, said, left as it was (a goal's
// point and its face key never apart).
TEST_F(zvaiCharacterUtilTest, ARefusedRequestInputIsWholeOrNullOrLeftAsItWasAndSaid)
{
    zvaiWorld& world = *m_world.m_world;
    // One goal from the world's default and three passed in make four, with the default at index
    // 0.
    world.m_defaultPathfindingInput.m_goalPoints.pushBack(zvVector4f(3.5f, 3.5f, 0));
    const zvVector4f goals[] = {zvVector4f(0.5f, 3.5f, 1.0f), zvVector4f(20, 20, 0), zvVector4f(2.5f, 0.5f, 0)};
    zvaiPathfindingUtil::FindPathInput* made = ZV_NULL;
    const int numMadeRefused = zvTest::underEachRefusal(
        [&] { made = zvaiCharacterUtil::createPathfindingInput(world, *m_character, goals, 3); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            if (made == ZV_NULL)
            {
                EXPECT_TRUE(refused);
                EXPECT_TRUE(capture.hasId(0x5A1C7A01));
                return;
            }
            ASSERT_EQ(made->m_goalPoints.getSize(), 4);
            // Index i + 1 steps over the default goal. Creation does not touch the mesh, so even
            // the goal at (20, 20) must still be there with its bits unchanged.
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(sameBits(made->m_goalPoints[i + 1], goals[i])) << "goal " << i;
            EXPECT_TRUE(made->m_goalFaceKeys.isEmpty());
            made->removeReference();
        });
    // The count is kept and used at the end to tell refusals during creation from refusals during
    // setup.
    EXPECT_GT(numMadeRefused, 0);

    zvaiPathfindingUtil::FindPathInput* expected = zvaiCharacterUtil::createPathfindingInput(world, *m_character, goals, 3);
    zvaiCharacterUtil::setupPathRequestInput(world, *m_character, *expected, zvVector4f(2, 2, 2, 2), 1.5f);
    ASSERT_EQ(expected->m_goalPoints.getSize(), 3) << "the goal at (20, 20) is off the mesh";
    // The same points found without a clearance to push them by.
    zvaiPathfindingUtil::FindPathInput* unpushed = zvaiCharacterUtil::createPathfindingInput(world, *m_character, goals, 3);
    // A scale of 0 makes the clearance 0.5 * 0 = 0, so each point stays where the face search put
    // it. That gives the second acceptable position for a point whose push was refused.
    zvaiCharacterUtil::setupPathRequestInput(world, *m_character, *unpushed, zvVector4f(2, 2, 2, 2), 0.0f);
    ASSERT_EQ(unpushed->m_goalPoints.getSize(), 3);
    // Goal 0 is the default (3.5, 3.5), 0.5 from the walls x = 4 and y = 4, and a clearance of
    // 0.75 has to move it. If the two inputs agreed here, accepting either position below would
    // test nothing.
    ASSERT_FALSE(sameBits(unpushed->m_goalPoints[0], expected->m_goalPoints[0])) << "the goal by the corner is pushed";
    zvaiPathfindingUtil::FindPathInput* input = ZV_NULL;
    const int numSetUpRefused = zvTest::underEachRefusal(
        [&]
        {
            // Creation is repeated in each run because setup changes its input. Its own requests
            // can be refused too and leave null, which the check passes over as the first part of
            // the test covers it.
            input = zvaiCharacterUtil::createPathfindingInput(world, *m_character, goals, 3);
            // Its own room from here on: the setting up is what is refused.
            if (input != ZV_NULL)
                zvaiCharacterUtil::setupPathRequestInput(world, *m_character, *input, zvVector4f(2, 2, 2, 2), 1.5f);
        },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            if (input == ZV_NULL)
                return;
            // The size tells the two outcomes apart: four goals mean that setup changed nothing,
            // and three mean that it finished and dropped (20, 20). The message must appear in the
            // first case and be absent in the second.
            ASSERT_EQ(input->m_goalPoints.getSize() == 4, capture.hasId(0x5A1C7A02));
            if (input->m_goalPoints.getSize() == 4)
            {
                EXPECT_TRUE(refused);
                EXPECT_EQ(input->m_startFaceKey, ZVAI_INVALID_PACKED_KEY);
                EXPECT_TRUE(input->m_goalFaceKeys.isEmpty());
                // The default goal is at index 0, so goals[2] sits at index 3. Finding it there
                // shows that the array was not cut short or shifted.
                EXPECT_TRUE(sameBits(input->m_goalPoints[3], goals[2]));
            }
            else
            {
                // A point whose push off the walls was refused stays where it was found on its face.
                const auto pushedOrFound = [](const zvVector4f& p, const zvVector4f& pushed, const zvVector4f& found)
                { return sameBits(p, pushed) || sameBits(p, found); };
                // The face keys must match whether or not a push was refused, since the push moves
                // the point and not the key found for it. The points themselves may match either
                // of the two reference inputs.
                EXPECT_EQ(input->m_startFaceKey, expected->m_startFaceKey);
                EXPECT_TRUE(pushedOrFound(input->m_startPoint, expected->m_startPoint, unpushed->m_startPoint));
                ASSERT_EQ(input->m_goalPoints.getSize(), 3);
                ASSERT_EQ(input->m_goalFaceKeys.getSize(), 3);
                for (int i = 0; i < 3; ++i)
                {
                    EXPECT_TRUE(
                        pushedOrFound(input->m_goalPoints[i], expected->m_goalPoints[i], unpushed->m_goalPoints[i]))
                        << "goal " << i;
                    EXPECT_EQ(input->m_goalFaceKeys[i], expected->m_goalFaceKeys[i]) << "goal " << i;
                }
            }
            input->removeReference();
        });
    // Creating the input alone accounts for numMadeRefused refusals. A larger number here proves
    // that some of them fell within the setup.
    EXPECT_GT(numSetUpRefused, numMadeRefused);
    expected->removeReference();
    unpushed->removeReference();
}
