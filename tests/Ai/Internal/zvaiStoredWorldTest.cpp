/*
 * Saves worlds to bytes, loads them back and checks that the loaded world can be worked with, not
 * just read. buildWorld makes the common starting point: a grid section, an obstacle generator,
 * pair properties and changed settings. One test compares the loaded state and searches a path in
 * it, another loads a further section into it, and the packfile tests follow the overlap section
 * while its arrays lie in the load's buffer. The tests reach a loaded world through its resource
 * and never release the world itself, so the resource is let go last.
 */
#include <Ai/Pathfinding/World/zvaiWorldReflection.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringReflection.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicMediatorReflection.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManagerReflection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiDynamicNavVolumeMediator.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtilReflection.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestRefusals.h>

#include <gtest/gtest.h>

// A stored world holds a cutter, whose edge-matching record this library
// registers: a program that links it saves and loads whole worlds.

namespace
{
    class zvaiStoredWorldTest : public zvaiTest::FrontDoorTest
    {
    };

    zvVector4f at(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// A world with a loaded 4 x 4 grid, an obstacle generator, pair properties and changed limits.
    zvaiWorld* buildWorld()
    {
        zvaiWorld::Cinfo info;
        info.m_maxRequestsPerStep = 7;
        info.m_priorityThreshold = 99;
        info.m_maxPathSearchPointsOut = 12;
        info.m_silhouetteExtrusion = 2.5f;
        // One goal point with its face key gives the default path input some array content, so the
        // load has to restore arrays inside a nested object as well as plain numbers.
        info.m_pathfindingInput.m_goalPoints.pushBack(at(3, 4));
        info.m_pathfindingInput.m_goalFaceKeys.pushBack(5u);
        zvaiWorld* world = new zvaiWorld(info);
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 4, 4);
        EXPECT_TRUE(world->loadNavMesh(mesh, ZV_NULL, ZV_NULL, true));
        // The world keeps the mesh through its loaded section, so the reference from new can go
        // here. The pair properties below are handled the same way.
        mesh->removeReference();

        zvaiSimpleObstacleGenerator* generator = new zvaiSimpleObstacleGenerator();
        zvaiAvoidanceSolver::SphereObstacle sphere;
        sphere.m_sphere.setPositionAndRadius(zvVector4f(1, 2, 0, 0.5f));
        sphere.m_velocity = at(0, 1);
        generator->m_spheres.pushBack(sphere);
        generator->m_boundaries.pushBack({at(0, 0), at(2, 0)});
        generator->m_userData = 77;
        // Comes after the sphere and the boundary are added, so that the cached data takes in
        // both. The bounds are read back from the loaded generator later on.
        generator->recalcCachedData();
        world->m_obstacleGenerators.pushBack(generator);

        zvaiAvoidancePairProperties* pairs = new zvaiAvoidancePairProperties();
        pairs->addPair(1, 2, 0.25f);
        world->setAvoidancePairProperties(pairs);
        pairs->removeReference();
        return world;
    }
} // namespace

TEST_F(zvaiStoredWorldTest, AWorldSavesAndLoadsWithItsSectionsGeneratorsAndLimits)
{
    zvTest::MessageCapture messages;
    zvaiWorld* world = buildWorld();
    // Pending work on two faces of the section, one of them accumulated twice.
    ASSERT_NE(world->m_overlapManager, nullptr);
    // Face 3 is given 2.0 and then 0.5, which add up to 2.5 in a single entry; face 9 keeps 1.0.
    // Three calls therefore leave two entries, and the loaded section must show the same.
    zvaiOverlapManagerSection& section = world->m_overlapManager->m_sections[0];
    section.addFacePriority(3, 2.0f);
    section.addFacePriority(9, 1.0f);
    section.addFacePriority(3, 0.5f);
    // Moves the step count from 0 to 1, so the loaded manager's count can be told from that of a
    // fresh one.
    world->m_overlapManager->advanceStep();
    // A listener on the stack, registered so that the loaded world can be seen to have none. It
    // has to be removed from the world before it goes out of scope.
    zvaiWorld::Listener listener;
    world->addListener(&listener);
    // The checks sit in a lambda that is given the loaded world. A failing ASSERT in it leaves
    // just the lambda, so the clean-up at the end of the test still runs.
    zvaiTest::expectRoundTrips(
        *world, zvaiWorldClass, "zvaiWorld",
        [&](const zvaiWorld& loaded)
        {
            EXPECT_EQ(loaded.getReflectedClass(), &zvaiWorldClass);
            EXPECT_EQ(loaded.m_maxRequestsPerStep, 7);
            EXPECT_EQ(loaded.m_priorityThreshold, 99);
            EXPECT_EQ(loaded.m_maxPathSearchPointsOut, 12);
            // buildWorld never sets this limit, the validation flag or the up vector: they show
            // that values left alone come back too, here -1, true and z = 1.
            EXPECT_EQ(loaded.m_maxEstimatedIterationsPerStep, -1);
            EXPECT_EQ(loaded.m_silhouetteExtrusion, 2.5f);
            EXPECT_TRUE(loaded.m_performValidationChecks);
            EXPECT_EQ(zvReal(loaded.m_up.getComponent<2>()), 1.0f);
            // Run-time state stays behind.
            EXPECT_TRUE(loaded.m_listeners.isEmpty());
            EXPECT_TRUE(loaded.m_navMeshPathRequests.isEmpty());
            EXPECT_FALSE(loaded.m_isPathRequestArrayLocked);
            // The overlap manager, its section rebuilt and its pending priorities kept.
            const zvaiOverlapManager* manager = loaded.m_overlapManager;
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->getReflectedClass(), &zvaiOverlapManagerClass);
            // Compared with the loaded world's own collection: links between stored objects must
            // lead to the loaded copies, not to the objects that were saved. The mediators below
            // are held to the same rule.
            EXPECT_EQ(manager->m_navMeshCollection, loaded.m_streamingCollection);
            EXPECT_EQ(manager->m_stepCount, 1);
            EXPECT_EQ(manager->m_hasMovedTolerance, 0.001f);
            ASSERT_EQ(manager->m_sections.getSize(), 1);
            const zvaiOverlapManagerSection& loadedSection = manager->m_sections[0];
            // The 4 x 4 grid has 16 faces, and the face-to-generators map needs one entry for each
            // of them.
            EXPECT_EQ(loadedSection.m_numOriginalFaces, 16);
            EXPECT_TRUE(loadedSection.isOk());
            EXPECT_NE(loadedSection.m_generatorDataMap, nullptr);
            EXPECT_EQ(loadedSection.m_faceToGeneratorsMap.getSize(), 16);
            EXPECT_EQ(loadedSection.m_facePriorities.getSize(), 2);
            EXPECT_EQ(loadedSection.m_facePriorities.get(3), 2.5f);
            EXPECT_EQ(loadedSection.m_facePriorities.get(9), 1.0f);
            // Face 4 was never given a priority, so the stored map must not answer for faces it
            // does not hold.
            EXPECT_FALSE(loadedSection.hasFacePriority(4));
            ASSERT_NE(loaded.getDynamicQueryMediator(), nullptr);
            ASSERT_NE(loaded.getDynamicNavVolumeMediator(), nullptr);
            EXPECT_EQ(loaded.getDynamicQueryMediator()->getReflectedClass(), &zvaiDynamicNavMeshQueryMediatorClass);
            EXPECT_EQ(loaded.getDynamicQueryMediator()->m_aabbTree, loaded.m_streamingCollection->getTree());
            EXPECT_EQ(loaded.getDynamicQueryMediator()->m_cutter, loaded.m_cutter);
            EXPECT_EQ(loaded.getDynamicNavVolumeMediator()->m_collection, loaded.m_streamingCollection);
            // The default input, its table restored.
            EXPECT_EQ(loaded.m_defaultPathfindingInput.getReflectedClass(), &zvaiPathfindingUtilFindPathInputClass);
            EXPECT_TRUE(loaded.m_defaultPathfindingInput.m_searchParameters.m_useHierarchicalHeuristic);
            ASSERT_EQ(loaded.m_defaultPathfindingInput.m_goalPoints.getSize(), 1);
            EXPECT_EQ(zvReal(loaded.m_defaultPathfindingInput.m_goalPoints[0].getComponent<1>()), 4.0f);
            EXPECT_EQ(loaded.m_defaultPathfindingInput.m_goalFaceKeys[0], 5u);
            EXPECT_EQ(loaded.m_defaultPathfindingInput.m_searchBuffers.m_openSetBuffer, nullptr);
            EXPECT_EQ(loaded.m_defaultVolumePathfindingInput.getReflectedClass(),
                      &zvaiVolumePathfindingUtilFindPathInputClass);
            // The section, searchable.
            ASSERT_NE(loaded.m_streamingCollection, nullptr);
            ASSERT_EQ(loaded.m_streamingCollection->getNumInstancesLoaded(), 1);
            const zvaiNavMeshInstance* instance = loaded.m_streamingCollection->getInstanceAt(0);
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->getNumFaces(), 16);
            ASSERT_NE(loaded.m_cutter, nullptr);
            // A real search through the loaded section, from the first cell of the grid to the
            // last. The faces are numbered from 0, so the cell at column 3, row 3 of the 4 x 4
            // grid is 3 * 4 + 3 = 15. Input and output are reference counted and are released
            // below rather than deleted.
            zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput();
            input->m_startPoint = at(0.5f, 0.5f);
            input->m_startFaceKey = 0u;
            input->m_goalPoints.pushBack(at(3.5f, 3.5f));
            input->m_goalFaceKeys.pushBack(15u);
            input->m_searchParameters.m_up = at(0, 0, 1);
            zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
            zvaiPathfindingUtil::findPath(*loaded.m_streamingCollection, *input, *output);
            EXPECT_EQ(output->m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED);
            output->removeReference();
            input->removeReference();
            // Generators with both tables and their arrays; the pair properties.
            ASSERT_EQ(loaded.m_obstacleGenerators.getSize(), 1);
            const zvaiObstacleGenerator* generator = loaded.m_obstacleGenerators[0];
            EXPECT_EQ(generator->getReflectedClass(), &zvaiSimpleObstacleGeneratorClass);
            ASSERT_EQ(generator->m_spheres.getSize(), 1);
            EXPECT_EQ(generator->m_spheres[0].m_sphere.getRadius().getReal(), 0.5f);
            ASSERT_EQ(generator->m_boundaries.getSize(), 1);
            EXPECT_EQ(zvReal(generator->m_boundaries[0].m_end.getComponent<0>()), 2.0f);
            EXPECT_EQ(generator->m_userData, 77u);
            zvAabb box;
            generator->getAabb(box);
            // The sphere at x = 1 with radius 0.5 reaches 1.5, while the boundary segment ends at
            // x = 2, so 2 shows that the bounds cover the boundaries as well as the spheres.
            EXPECT_NEAR(zvReal(box.m_max.getComponent<0>()), 2.0f, 1e-5f);
            ASSERT_NE(loaded.m_avoidancePairProps, nullptr);
            zvaiAvoidancePairProperties::PairData data;
            EXPECT_TRUE(loaded.m_avoidancePairProps->getPairData(1, 2, data));
        });
    // Loading counts the references the loaded objects hold on each other: unloading releases them all.
    EXPECT_FALSE(messages.contains("Reference count error")) << messages.text();
    world->removeListener(&listener);
    world->removeReference();
}

TEST_F(zvaiStoredWorldTest, ALoadedWorldFollowsTheSectionsItLoadsLater)
{
    zvaiWorld* world = buildWorld();
    const zvaiTest::Bytes bytes = zvaiTest::saveToBytes(world, zvaiWorldClass, zvaiTest::BINARY_TAGFILE);
    // The first world is gone before the bytes are loaded, so nothing in the loaded one can lean
    // on it.
    world->removeReference();
    zvResource* resource = ZV_NULL;
    // Returns the world and hands back the resource that holds it. Only the resource is released
    // at the end; loaded must not be used after that.
    zvaiWorld* loaded = zvaiTest::loadFromBytes<zvaiWorld>(bytes, "zvaiWorld", resource);
    ASSERT_NE(loaded, nullptr);
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 3, 3);
    // A section UID of its own: the stored section keeps UID 0.
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    // The 9 is the section UID. The 9 faces expected further down come from the 3 x 3 grid, and
    // the two numbers are equal by chance.
    instance->init(mesh, 9, true);
    zvTest::MessageCapture messages;
    EXPECT_TRUE(loaded->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
    // The loaded world now holds the instance, and the instance its mesh, so both of the test's
    // references can go before the checks.
    instance->removeReference();
    mesh->removeReference();
    EXPECT_EQ(messages.countId(0x23BBE0D8), 0);
    EXPECT_EQ(loaded->m_streamingCollection->getNumInstancesLoaded(), 2);
    ASSERT_NE(loaded->m_overlapManager, nullptr);
    // The stored section stays at index 0 and the new one takes index 1. That the manager gains a
    // slot at all shows that the loaded world still passes its section loads on to it.
    ASSERT_EQ(loaded->m_overlapManager->m_sections.getSize(), 2);
    EXPECT_EQ(loaded->m_overlapManager->m_sections[1].m_numOriginalFaces, 9);
    EXPECT_TRUE(loaded->m_overlapManager->m_sections[1].isOk());
    resource->removeReference();
}

// A world loaded by the native packfile loader: its overlap section's generator data and stored priorities live in
// the load's buffer (arrays that do not own their storage). Rebuilding the section's lookups, and growing the
// manager's section slots by a later load (which moves the loaded section), must neither assert (zvArray::swap
// refuses such arrays) nor leave the moved section without its generator data under its map and face lists.
namespace
{
    // Takes over the caller's reference: the world is released once it is saved and must not be
    // used afterwards. It needs a world whose overlap manager already has a section, as buildWorld
    // returns.
    zvaiTest::Bytes savedWorldWithPrioritiesAndAGenerator(zvaiWorld* world)
    {
        zvaiOverlapManagerSection& section = world->m_overlapManager->m_sections[0];
        section.addFacePriority(3, 2.0f);
        section.addFacePriority(9, 1.0f);
        zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(1.5f, 1.5f, 0.2f);
        world->addSilhouetteGenerator(box);
        // The world holds the generator from here on, so it is still there when the world is saved
        // below.
        box->removeReference();
        const zvaiTest::Bytes bytes = zvaiTest::saveToBytes(world, zvaiWorldClass, zvaiTest::PACKFILE);
        world->removeReference();
        return bytes;
    }
} // namespace

// Loaded in place under each refused request: no world, or one whose section is whole, or empty and said.
TEST_F(zvaiStoredWorldTest, APackfileLoadedInPlaceUnderRefusalsHasItsSectionWholeOrEmpty)
{
    // Building and saving happen before the refusals start, so these strike the load alone.
    const zvaiTest::Bytes bytes = savedWorldWithPrioritiesAndAGenerator(buildWorld());
    zvResource* resource = ZV_NULL;
    // Runs the first lambda under one refusal after another and the second one after each run. It
    // returns how many refusals took place.
    const int refused = zvTest::underEachRefusal(
        [&] {
            resource = zvNativePackfileUtils::loadIntoResource(
                bytes.begin(), bytes.getSize(), zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry());
        },
        [&](bool, const zvTest::MessageCapture& messages)
        {
            // No resource is an accepted outcome of a refused load. The return leaves this one
            // check, and the next refusal goes on.
            if (resource == ZV_NULL)
            {
                return;
            }
            zvaiWorld* loaded = static_cast<zvaiWorld*>(resource->getContentsPointer(
                "zvaiWorld", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
            if (loaded != ZV_NULL)
            {
                const zvaiOverlapManagerSection& section = loaded->m_overlapManager->m_sections[0];
                EXPECT_TRUE(section.isOk());
                // The message tells the two accepted outcomes apart. Without it the section must
                // have its generator and the priority 2.0 of face 3; with it the section must be
                // empty, with 0 faces. isOk has to hold either way.
                if (messages.countId(0x6C3A5E03) == 0)
                {
                    EXPECT_EQ(section.m_generatorData.getSize(), 1);
                    EXPECT_EQ(section.m_facePriorities.get(3), 2.0f);
                }
                else
                {
                    EXPECT_EQ(section.m_numOriginalFaces, 0);
                }
            }
            // Released and cleared after each run, so that the null test above judges the next
            // load by its own result and not by a pointer left from this one.
            resource->removeReference();
            resource = ZV_NULL;
        });
    // Without a single refusal the checks above would have proved nothing about refused loads.
    EXPECT_GT(refused, 0);
}

TEST_F(zvaiStoredWorldTest, APackfileLoadedSectionKeepsItsPrioritiesWhenRebuiltAndMoved)
{
    const zvaiTest::Bytes bytes = savedWorldWithPrioritiesAndAGenerator(buildWorld());
    zvTest::MessageCapture messages;
    // Loaded as the native loader does, its arrays in the load's buffer.
    zvResource* resource = zvNativePackfileUtils::loadIntoResource(
        bytes.begin(), bytes.getSize(), zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry());
    ASSERT_NE(resource, nullptr);
    zvaiWorld* loaded = static_cast<zvaiWorld*>(
        resource->getContentsPointer("zvaiWorld", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
    ASSERT_NE(loaded, nullptr);
    // Looked at before another section is loaded, so a message here belongs to the rebuilding. The
    // capture is not cleared, and the same sum after the later load covers both steps.
    EXPECT_EQ(messages.countId(0xF032E612) + messages.countId(0xF032E613), 0) << "rebuilt: " << messages.text();
    ASSERT_EQ(loaded->m_overlapManager->m_sections.getSize(), 1);
    const zvaiOverlapManagerSection& rebuilt = loaded->m_overlapManager->m_sections[0];
    EXPECT_EQ(rebuilt.m_generatorData.getSize(), 1);
    EXPECT_EQ(rebuilt.m_facePriorities.get(3), 2.0f);
    // Copied out as a number because rebuilt refers into m_sections, which the next load makes
    // grow. After that the reference must not be used; the section is fetched again as moved.
    const int numPriorities = rebuilt.m_facePriorities.getSize();
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 3, 3);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 9, true);
    EXPECT_TRUE(loaded->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
    EXPECT_EQ(messages.countId(0xF032E612) + messages.countId(0xF032E613), 0) << "moved: " << messages.text();
    ASSERT_EQ(loaded->m_overlapManager->m_sections.getSize(), 2);
    const zvaiOverlapManagerSection& moved = loaded->m_overlapManager->m_sections[0];
    EXPECT_TRUE(moved.isOk());
    // Still the 16 faces of the stored 4 x 4 grid, not the 9 of the new section, so index 0 kept
    // its section through the move.
    EXPECT_EQ(moved.m_numOriginalFaces, 16);
    EXPECT_EQ(moved.m_facePriorities.getSize(), numPriorities);
    EXPECT_EQ(moved.m_facePriorities.get(3), 2.0f);
    EXPECT_EQ(moved.m_generatorData.getSize(), 1);
    // The added section is taken out while the loaded world still exists; releasing the resource
    // ends that world.
    loaded->unloadNavMeshInstance(instance, ZV_NULL);
    instance->removeReference();
    mesh->removeReference();
    resource->removeReference();
}
