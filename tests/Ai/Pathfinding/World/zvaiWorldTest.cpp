/*
 * Checks how a zvaiWorld takes its settings and how it loads, unloads and shifts nav mesh
 * sections, keeps its listeners in order and lets go of what it holds when destroyed. The tests
 * drive the world through its public calls, then read its fields, its lists and the reference
 * counts directly. Two kinds of evidence recur: a message capture counts reports by id, and
 * recording listeners append to one shared log whose order is compared as a whole. The world calls
 * its listeners during its own destruction too, so a listener and its log must outlive the world
 * they are added to.
 */
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include "zvaiWorldTestWorld.h"
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using zvaiTest::GridWorld;
using zvaiTest::Owner;
using zvaiTest::RecordingListener;

namespace
{
    // The caller owns the returned reference and must drop it itself, also after a successful
    // load, because loading and unloading leave that reference alone. The layer is written after
    // init and before any load, since the world judges it while loading.
    zvaiNavMeshInstance* makeInstance(zvaiNavMesh* mesh, zvUint32 uid, zvUint32 layer = 1)
    {
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->init(mesh, uid, false);
        instance->m_layer = layer;
        return instance;
    }
} // namespace

// Pins the defaults as a user of the world sees them: a Cinfo left untouched is followed into the
// world's own fields, its silhouette parameters, its path search input, its cutter and its query
// mediator. A changed default, or a setting no longer handed on to a part, fails here.
TEST(zvaiWorldTest, CinfoDefaultsReachTheWorldAndItsParts)
{
    const zvaiWorld::Cinfo info;
    zvaiWorld* world = new zvaiWorld(info);
    EXPECT_EQ(world->getReferenceCount(), 1);
    EXPECT_TRUE(world->m_up.allExactlyEqual<3>(zvVector4f(0, 0, 1)));
    const zvaiSilhouetteGenerationParameters& s = world->m_silhouetteGenerationParameters;
    EXPECT_TRUE(s.m_referenceFrame.m_referenceAxis.allExactlyEqual<3>(zvVector4f(1, 0, 0)));
    EXPECT_EQ(world->m_silhouetteExtrusion, 1.5f);
    EXPECT_EQ(s.m_extraExpansion, 0.0f);
    EXPECT_EQ(s.m_bevelThreshold, 0.4f);
    EXPECT_EQ(s.m_maxSilhouetteSize, 50.0f);
    EXPECT_EQ(s.m_simplify2dConvexHullThreshold, 0.005f);
    EXPECT_EQ(world->m_maxRequestsPerStep, 100);
    EXPECT_EQ(world->m_maxEstimatedIterationsPerStep, -1);
    EXPECT_EQ(world->m_priorityThreshold, 1024);
    EXPECT_EQ(world->m_numPathRequestsPerTask, 16);
    EXPECT_EQ(world->m_numBehaviorUpdatesPerTask, 16);
    EXPECT_EQ(world->m_numCharactersPerAvoidanceTask, 16);
    EXPECT_EQ(world->m_maxPathSearchEdgesOut, 64);
    EXPECT_EQ(world->m_maxPathSearchPointsOut, 32);
    EXPECT_TRUE(world->m_performValidationChecks);
    EXPECT_FALSE(world->m_precomputeNavMeshClearance);
    EXPECT_TRUE(world->m_defaultPathfindingInput.m_searchParameters.m_useHierarchicalHeuristic);
    EXPECT_TRUE(world->m_cutter->m_useNewCutter);
    EXPECT_TRUE(world->m_cutter->m_performValidationChecks);
    EXPECT_EQ(world->m_cutter->m_clearanceResetMethod, zvaiNavMeshCutter::CLEARANCE_RESET_ALL);
    // One tree: the collection's is the one the dynamic mediator searches.
    ASSERT_NE(world->m_streamingCollection->getTree(), nullptr);
    EXPECT_EQ(world->getDynamicQueryMediator()->m_aabbTree, world->m_streamingCollection->getTree());
    // The frame's own defaults are checked before the world fills it: a zero up vector and -1 for
    // both lengths. They differ from the expected 1.5 and 0, so the checks after the call can only
    // pass on values the world wrote.
    zvaiReferenceFrameAndExtrusion frame;
    EXPECT_EQ(frame.m_up.lengthSquared<3>().getReal(), 0.0f);
    EXPECT_EQ(frame.m_cellExtrusion, -1.0f);
    EXPECT_EQ(frame.m_silhouetteRadiusExpasion, -1.0f);
    world->getReferenceFrameAndExtrusion(frame);
    EXPECT_TRUE(frame.m_up.allExactlyEqual<3>(world->m_up));
    EXPECT_EQ(frame.m_cellExtrusion, 1.5f);
    EXPECT_EQ(frame.m_silhouetteRadiusExpasion, 0.0f);
    EXPECT_EQ(frame.m_upTransformMethod, zvaiReferenceFrameAndExtrusion::USE_GLOBAL_UP);
    world->removeReference();
}

// The silhouette reference axis is the cross product e x up, where e is a coordinate axis picked
// by the largest component of up. For up = (0, 0, 1), e is +Y and +Y x +Z gives (1, 0, 0); for up
// = (0, 1, 0), e is +X and +X x +Y gives (0, 0, 1). The product isn't normalized, so an up of
// length 2 gives an axis of length 2.
TEST(zvaiWorldTest, ReferenceAxisFollowsTheLargestUpComponent)
{
    // One over the square root of three, so that (c, c, c) has unit length to float precision and
    // must not be reported.
    const float c = 0.57735026f;
    struct Case
    {
        zvVector4f m_up;
        zvVector4f m_axis;
        // Whether building the world must report this up vector; only the one of length 2 is.
        bool m_reported;
    };
    const Case cases[] = {
        {zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), false},
        {zvVector4f(0, 1, 0), zvVector4f(0, 0, 1), false},
        // Equal components: the last one (z) is taken, so e = +Y and the axis is +Y x up.
        {zvVector4f(c, c, c), zvVector4f(c, 0, -c), false},
        // Reported and kept as given.
        {zvVector4f(0, 0, 2), zvVector4f(2, 0, 0), true},
    };
    for (const Case& k : cases)
    {
        // The capture has to exist before the world does, because the report comes from its
        // construction. A new one per case keeps the counts apart.
        zvTest::MessageCapture capture;
        zvaiWorld::Cinfo info;
        info.m_up = k.m_up;
        zvaiWorld* world = new zvaiWorld(info);
        EXPECT_EQ(capture.countId(0x289772D6), k.m_reported ? 1 : 0);
        EXPECT_TRUE(world->m_up.allExactlyEqual<3>(k.m_up));
        const zvVector4f& axis = world->m_silhouetteGenerationParameters.m_referenceFrame.m_referenceAxis;
        // The up vector is stored untouched and compared exactly, while the computed axis is given
        // a small tolerance.
        EXPECT_TRUE(axis.allEqual<3>(k.m_axis, zvSimdReal(1e-6f)));
        world->removeReference();
    }
}

// Separates what stops a load from what is only reported. A uid already in use makes the load
// fail, while an odd layer value or an erosion radius that disagrees with a loaded section is
// reported and the section is loaded all the same.
TEST(zvaiWorldTest, LoadingReportsDuplicatesLayersAndRadii)
{
    zvaiNavMesh* a = zvaiTest::grid(2, 2);
    zvaiNavMesh* b = zvaiTest::grid(2, 2);
    a->m_erosionRadius = 0.5f;
    b->m_erosionRadius = 0.6f;
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    zvaiNavMeshInstance* first = makeInstance(a, 7);
    // Same mesh and same uid as the first, but another object: the clash is found by uid, not by
    // instance pointer.
    zvaiNavMeshInstance* sameUid = makeInstance(a, 7);
    EXPECT_TRUE(world->loadNavMeshInstance(first, ZV_NULL, ZV_NULL));
    {
        zvTest::MessageCapture capture;
        EXPECT_FALSE(world->loadNavMeshInstance(sameUid, ZV_NULL, ZV_NULL));
        EXPECT_TRUE(capture.hasId(0x28F816F8));
        EXPECT_TRUE(capture.contains(
            "Another zvaiNavMeshInstance with that UID (7) is loaded. Make sure to set the UID before loading."));
        // Refused: the collection is as it was.
        EXPECT_EQ(sameUid->getRuntimeId(), -1);
        EXPECT_EQ(world->m_streamingCollection->getNumInstancesLoaded(), 1);
    }
    // Seen as bits, 0 has none set and 3 has two, whereas the layers 1 and 2 used elsewhere in
    // this test have exactly one.
    for (zvUint32 layer : {0u, 3u})
    {
        zvTest::MessageCapture capture;
        // The uids become 20 and 23, clear of the loaded 7, so the layer is the only thing to
        // complain about.
        zvaiNavMeshInstance* odd = makeInstance(a, 20 + layer, layer);
        EXPECT_TRUE(world->loadNavMeshInstance(odd, ZV_NULL, ZV_NULL));
        EXPECT_EQ(capture.countId(0x5687F792), 1);
        // Unloading here leaves only the first section for the next round, so that no later radius
        // report can come from this one.
        world->unloadNavMeshInstance(odd, ZV_NULL);
        odd->removeReference();
    }
    struct Case
    {
        zvUint32 m_layer;
        int m_reports;
    };
    // The first section is still loaded in layer 1 with radius 0.5. Loading radius 0.6 into layer
    // 1 gives one report; into layer 2 it gives none, as radii are only compared within a layer.
    // Both rounds can use uid 30 because the section is unloaded in between.
    for (const Case& k : {Case{1, 1}, Case{2, 0}})
    {
        zvTest::MessageCapture capture;
        zvaiNavMeshInstance* other = makeInstance(b, 30, k.m_layer);
        EXPECT_TRUE(world->loadNavMeshInstance(other, ZV_NULL, ZV_NULL));
        EXPECT_EQ(capture.countId(0x2059D236), k.m_reports) << k.m_layer;
        world->unloadNavMeshInstance(other, ZV_NULL);
        other->removeReference();
    }
    world->removeReference();
    first->removeReference();
    sameUid->removeReference();
    a->removeReference();
    b->removeReference();
}

// An unload must match the instance itself, not just its runtime id. One instance was never
// loaded, the other carries the id of a slot that holds someone else; both are refused with a
// report, the listener hears nothing and the section in the slot stays.
TEST(zvaiWorldTest, UnloadingWhatTheCollectionDoesNotHoldIsRefused)
{
    zvaiNavMesh* mesh = zvaiTest::grid(2, 2);
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    zvaiNavMeshInstance* loaded = makeInstance(mesh, 1);
    zvaiNavMeshInstance* never = makeInstance(mesh, 2);
    zvaiNavMeshInstance* impostor = makeInstance(mesh, 3);
    ASSERT_TRUE(world->loadNavMeshInstance(loaded, ZV_NULL, ZV_NULL));
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    // Added after the load, so the log starts empty and any entry in it comes from an unload.
    world->addListener(&listener);
    {
        zvTest::MessageCapture capture;
        world->unloadNavMeshInstance(never, ZV_NULL);
        // A runtime id naming another section's slot.
        impostor->setRuntimeId(loaded->getRuntimeId());
        world->unloadNavMeshInstance(impostor, ZV_NULL);
        EXPECT_EQ(capture.countId(0x1E9AE873), 2);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(world->m_streamingCollection->getInstanceAt(0), loaded);
    EXPECT_EQ(loaded->getRuntimeId(), 0);
    world->unloadNavMeshInstance(loaded, ZV_NULL);
    // The entry carries 0, the id the section had while loaded, although the id reads -1 once the
    // call is over.
    EXPECT_EQ(log, std::vector<std::string>({"L unloaded 0 held"}));
    EXPECT_EQ(loaded->getRuntimeId(), -1);
    world->removeReference();
    for (zvaiNavMeshInstance* i : {loaded, never, impostor})
        i->removeReference();
    mesh->removeReference();
}

TEST(zvaiWorldTest, AWorldWithoutACollectionRefusesSections)
{
    // As a stored world may come: its collection pointer left null.
    zvaiNavMesh* mesh = zvaiTest::grid(2, 2);
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    zvaiNavMeshInstance* instance = makeInstance(mesh, 1);
    // Kept aside so that it can be put back before the world is released; otherwise the world
    // would be destroyed without the collection it was built with.
    zvaiStreamingCollection* collection = world->m_streamingCollection;
    world->m_streamingCollection = ZV_NULL;
    {
        zvTest::MessageCapture capture;
        EXPECT_FALSE(world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
        world->unloadNavMeshInstance(instance, ZV_NULL);
        // One report for the two calls together, so this count doesn't say that each of them
        // reports.
        EXPECT_EQ(capture.countId(0x2861CF81), 1);
    }
    EXPECT_EQ(instance->getRuntimeId(), -1);
    world->m_streamingCollection = collection;
    world->removeReference();
    instance->removeReference();
    mesh->removeReference();
}

// Loads a damaged mesh through both entry points, as a ready instance and as a bare mesh, with
// validation on and then off. One log spans both worlds: the checked one adds only its deletion,
// the unchecked one two loads and then its deletion.
TEST(zvaiWorldTest, AMeshFailingValidationIsNotLoaded)
{
    zvaiNavMesh* mesh = zvaiTest::grid(2, 2);
    // Edge 2 now ends at the vertex where edge 0 starts, so the edges no longer fit together as
    // they were generated.
    mesh->m_edges[2].m_b = mesh->m_edges[0].m_a;
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    for (bool validate : {true, false})
    {
        zvaiWorld::Cinfo info;
        info.m_performValidationChecks = validate;
        zvaiWorld* world = new zvaiWorld(info);
        world->addListener(&listener);
        zvaiNavMeshInstance* instance = makeInstance(mesh, 1);
        zvTest::MessageCapture capture;
        EXPECT_EQ(world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL), !validate);
        EXPECT_EQ(world->m_streamingCollection->getNumInstancesLoaded(), validate ? 0 : 1);
        EXPECT_EQ(world->loadNavMesh(mesh, ZV_NULL, ZV_NULL, false), !validate);
        world->removeReference();
        instance->removeReference();
    }
    // Only the unchecked world heard of its load.
    EXPECT_EQ(log, std::vector<std::string>({"L deleted", "L loaded -1", "L loaded -1", "L deleted"}));
    mesh->removeReference();
}

// Adding a listener twice is reported but still takes effect: the list is A, A, B and A hears
// every event twice. Each event goes through the whole list before the next one begins.
TEST(zvaiWorldTest, ListenersHearLoadsUnloadsAndStepsInOrder)
{
    std::vector<std::string> log;
    RecordingListener a(log, "A");
    RecordingListener b(log, "B");
    zvaiNavMesh* mesh = zvaiTest::grid(2, 2);
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    world->addListener(&a);
    {
        zvTest::MessageCapture capture;
        world->addListener(&a);
        EXPECT_EQ(capture.countId(0x3D03C6EA), 1);
    }
    world->addListener(&b);
    zvaiNavMeshInstance* instance = makeInstance(mesh, 5);
    ASSERT_TRUE(world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
    world->fireStepCallbacks(42);
    world->unloadNavMeshInstance(instance, ZV_NULL);
    EXPECT_EQ(log,
              std::vector<std::string>({"A loaded -1", "A loaded -1", "B loaded -1", "A step 42", "A step 42",
                                        "B step 42", "A unloaded 0 held", "A unloaded 0 held", "B unloaded 0 held"}));
    log.clear();
    world->removeListener(&a);
    // Only one of A's two entries goes, so a listener added twice must also be removed twice.
    EXPECT_EQ(world->m_listeners.getSize(), 2);
    {
        zvTest::MessageCapture capture;
        RecordingListener absent(log, "X");
        world->removeListener(&absent);
        EXPECT_EQ(capture.countId(0x5456C92A), 1);
        EXPECT_EQ(world->m_listeners.getSize(), 2);
    }
    world->fireStepCallbacks(1);
    // One call for B and one for A's remaining entry.
    EXPECT_EQ(log.size(), 2u);
    log.clear();
    // Destruction tells the listeners last-registered first.
    // The removal moved B into A's first slot: the list is B, A.
    world->removeReference();
    EXPECT_EQ(log, std::vector<std::string>({"A deleted", "B deleted"}));
    instance->removeReference();
    mesh->removeReference();
}

// The reference counts show that the destroyed world gave up its path inputs, its volume input and
// a finished output. In each case the single reference left is the one the test holds.
TEST(zvaiWorldTest, DestructionReleasesRequestsAndTellsListenersLastFirst)
{
    std::vector<std::string> log;
    RecordingListener a(log, "A");
    RecordingListener b(log, "B");
    GridWorld grid(zvaiTest::grid(3, 3));
    Owner owners[3];
    zvaiPathfindingUtil::FindPathInput* inputs[3];
    for (int i = 0; i < 3; ++i)
    {
        inputs[i] = grid.input(0, 8);
        grid.m_world->requestPath(&owners[i], inputs[i], i);
    }
    zvaiVolumePathfindingUtil::FindPathInput* volumeInput = new zvaiVolumePathfindingUtil::FindPathInput();
    grid.m_world->requestVolumePath(ZV_NULL, volumeInput, 0);
    // Processed: the records then hold outputs too.
    grid.m_world->m_maxRequestsPerStep = 1;
    grid.m_world->m_priorityThreshold = 1000;
    grid.m_world->stepPathSearches();
    zvaiPathfindingUtil::FindPathOutput* output = ZV_NULL;
    // Looks for a record that has an output instead of assuming which of the three requests the
    // step served.
    for (int i = 0; i < 3; ++i)
    {
        if (grid.m_world->m_navMeshPathRequests[i].m_output)
        {
            output = grid.m_world->m_navMeshPathRequests[i].m_output;
        }
    }
    ASSERT_NE(output, nullptr);
    // Without this extra reference the output could be freed along with the world, and its count
    // couldn't be read afterwards.
    output->addReference();
    grid.m_world->addListener(&a);
    grid.m_world->addListener(&b);
    grid.m_world->removeReference();
    // The world is already gone, so the fixture must not be left with a pointer to it.
    grid.m_world = ZV_NULL;
    EXPECT_EQ(log, std::vector<std::string>({"B deleted", "A deleted"}));
    for (zvaiPathfindingUtil::FindPathInput* input : inputs)
    {
        EXPECT_EQ(input->getReferenceCount(), 1);
        input->removeReference();
    }
    EXPECT_EQ(volumeInput->getReferenceCount(), 1);
    volumeInput->removeReference();
    EXPECT_EQ(output->getReferenceCount(), 1);
    output->removeReference();
}

// A shift moves the section's transform, the finished path of a served request and the start and
// goal of a waiting one. A cancelled request and a queued volume search keep their points.
TEST(zvaiWorldTest, ShiftingMovesSectionsAndLiveMeshRequestsOnly)
{
    GridWorld grid(zvaiTest::grid(3, 3));
    zvaiWorld& world = *grid.m_world;
    Owner served;
    Owner waiting;
    Owner cancelled;
    grid.request(&served, 0, 8, 2000);
    // Stepped before the other requests are queued, so that they are still unserved when the shift
    // comes.
    world.stepPathSearches();
    ASSERT_NE(world.findPathRequest(&served)->m_output, nullptr);
    ASSERT_GT(world.findPathRequest(&served)->m_output->m_pathOut.getSize(), 0);
    grid.request(&waiting, 1, 7, 0);
    grid.request(&cancelled, 2, 6, 0);
    zvaiNavMeshPathRequestInfo* dead = world.cancelRequestedPath(&cancelled);
    ASSERT_NE(dead, nullptr);
    zvaiVolumePathfindingUtil::FindPathInput* volumeInput = new zvaiVolumePathfindingUtil::FindPathInput(1);
    volumeInput->m_startPoint = zvVector4f(1, 2, 3);
    volumeInput->m_goalPoints[0] = zvVector4f(4, 5, 6);
    world.requestVolumePath(&waiting, volumeInput, 0);

    // These are copies, not references: the shift changes the points in place, and the old values
    // are needed to work out the expected ones.
    const zvVector4f servedPoint = world.findPathRequest(&served)->m_output->m_pathOut[0].m_position;
    const zvVector4f waitingStart = world.findPathRequest(&waiting)->m_input->m_startPoint;
    const zvVector4f waitingGoal = world.findPathRequest(&waiting)->m_input->m_goalPoints[0];
    const zvVector4f deadStart = dead->m_input->m_startPoint;

    const zvVector4f offset(10, 0, 0);
    world.shiftWorldSpace(offset);
    // Adds the offset with the same vector addition to the old point, which lets the results be
    // compared exactly instead of within a tolerance.
    auto moved = [&](const zvVector4f& p)
    {
        zvVector4f q = p;
        q.add(offset);
        return q;
    };
    EXPECT_TRUE(
        world.m_streamingCollection->getInstanceAt(0)->getTransform().getTranslation().allExactlyEqual<3>(offset));
    EXPECT_TRUE(
        world.findPathRequest(&served)->m_output->m_pathOut[0].m_position.allExactlyEqual<3>(moved(servedPoint)));
    EXPECT_TRUE(world.findPathRequest(&waiting)->m_input->m_startPoint.allExactlyEqual<3>(moved(waitingStart)));
    EXPECT_TRUE(world.findPathRequest(&waiting)->m_input->m_goalPoints[0].allExactlyEqual<3>(moved(waitingGoal)));
    EXPECT_TRUE(dead->m_input->m_startPoint.allExactlyEqual<3>(deadStart));
    // Queued volume searches keep their points: their owners shift them.
    EXPECT_TRUE(volumeInput->m_startPoint.allExactlyEqual<3>(zvVector4f(1, 2, 3)));
    EXPECT_TRUE(volumeInput->m_goalPoints[0].allExactlyEqual<3>(zvVector4f(4, 5, 6)));
    volumeInput->removeReference();
}
