/*
 * Exercises a world's path requests from queueing to result. A request is filed under its owner
 * with a priority; a step then picks requests by priority, asks the owner, searches within the
 * step's limits, stores the output in the request's record and tells the listeners. The tests read
 * that record back through the owner or from the world's arrays. Inputs are reference counted, and
 * a test that makes one releases its own reference. The last test applies the same care about what
 * listeners are told to loading graphs.
 */
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include "zvaiWorldTestWorld.h"
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using zvaiTest::GridWorld;
using zvaiTest::Owner;
using zvaiTest::RecordingListener;
typedef zvaiAstarOutputParameters Out;

namespace
{
    /// An 8 x 8 grid with a wall of holes at x = 4 open only at the top row: no straight line
    /// joins the two bottom corners. Answers the mesh; faces[y * 8 + x] is the face of a cell.
    zvaiNavMesh* walledGrid(std::vector<int>& faces)
    {
        zvaiTest::GridOptions options;
        options.m_nx = 8;
        options.m_ny = 8;
        // Rows 0 to 6 lose their cell at x = 4, that is cells 4, 12 and so on up to 52. Cell 60 in
        // row 7 stays as the only way through.
        for (int y = 0; y < 7; ++y)
        {
            options.m_holes.push_back(y * 8 + 4);
        }
        zvaiNavMesh* mesh = new zvaiNavMesh();
        faces = zvaiTest::buildGrid(*mesh, options);
        return mesh;
    }
} // namespace

TEST(zvaiWorldPathRequestTest, AnOwnersSecondRequestReplacesItsFirst)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    grid.m_world->addListener(&listener);
    Owner owner;
    // The first request goes to face 15 and its replacement to face 5 with another priority, so
    // the input pointer tells which of the two is live.
    grid.request(&owner, 0, 15, 1);
    zvaiPathfindingUtil::FindPathInput* second = grid.input(0, 5);
    grid.m_world->requestPath(&owner, second, 2);
    EXPECT_EQ(grid.m_world->findPathRequest(&owner)->m_input, second);
    grid.m_world->stepPathSearches();
    // The owner is asked once although it made two requests: the replaced one left neither a
    // search nor a report behind.
    EXPECT_EQ(owner.m_asked, 1);
    ASSERT_EQ(listener.m_requests.size(), 1u);
    EXPECT_EQ(grid.m_world->m_navMeshPathRequests.getSize(), 1);
    EXPECT_EQ(grid.m_world->m_navMeshPathRequests[0].m_input, second);
    const zvaiPathfindingUtil::FindPathOutput& out = *grid.m_world->m_navMeshPathRequests[0].m_output;
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_GE(out.m_pathOut.getSize(), 2);
    // Processed records stay findable and are never searched again.
    EXPECT_NE(grid.m_world->findPathRequest(&owner), nullptr);
    grid.m_world->stepPathSearches();
    EXPECT_EQ(owner.m_asked, 1);
    // The test made this input itself, so it still holds a reference of its own beside whatever
    // the world keeps.
    second->removeReference();
}

TEST(zvaiWorldPathRequestTest, PerStepLimitThresholdAndAgeing)
{
    struct Case
    {
        std::vector<int> m_priorities;
        std::vector<bool> m_served;
    };
    // With one request allowed per step, the first case serves only priority 2000. In the second
    // case both are served in spite of the limit, because a priority that reaches the threshold is
    // not held back by it.
    const Case cases[] = {
        {{5, 2000, 3}, {false, true, false}},
        {{1500, 1200}, {true, true}},
    };
    for (const Case& k : cases)
    {
        GridWorld grid(zvaiTest::grid(4, 4));
        grid.m_world->m_maxRequestsPerStep = 1;
        std::vector<Owner> owners(k.m_priorities.size());
        for (size_t i = 0; i < owners.size(); ++i)
        {
            grid.request(&owners[i], 0, int(i) + 1, k.m_priorities[i]);
        }
        grid.m_world->stepPathSearches();
        for (size_t i = 0; i < owners.size(); ++i)
        {
            const zvaiNavMeshPathRequestInfo* record = grid.m_world->findPathRequest(&owners[i]);
            EXPECT_EQ(record->isProcessed(), bool(k.m_served[i])) << k.m_priorities[i];
            // Each record gains one in the step, served or not: 2000 becomes 2001 just as 5
            // becomes 6.
            EXPECT_EQ(record->m_priority, k.m_priorities[i] + 1);
        }
    }
    // A request left out gains one per step and is served once it reaches the threshold.
    GridWorld grid(zvaiTest::grid(4, 4));
    // A limit of 0 leaves the threshold as the only way to be served.
    grid.m_world->m_maxRequestsPerStep = 0;
    grid.m_world->m_priorityThreshold = 10;
    Owner owner;
    grid.request(&owner, 0, 3, 7);
    int steps = 0;
    // The bound keeps a request that is never served from looping forever; the count then fails
    // the check below.
    while (!grid.m_world->findPathRequest(&owner)->isProcessed() && steps < 20)
    {
        grid.m_world->stepPathSearches();
        ++steps;
    }
    // The steps see priorities 7, 8, 9 and 10, and the fourth serves it. So the threshold is
    // inclusive and is compared before the step adds its one; ageing first would take only three
    // steps.
    EXPECT_EQ(steps, 4);
}

TEST(zvaiWorldPathRequestTest, TheIterationBudgetIsSharedInPriorityOrder)
{
    std::vector<int> faces;
    zvaiNavMesh* mesh = walledGrid(faces);
    GridWorld grid(mesh);
    Owner probe;
    // The probe measures what one search around the wall costs with no tight budget, so the test
    // does not depend on a fixed iteration count.
    grid.request(&probe, faces[0], faces[7], 0);
    grid.m_world->stepPathSearches();
    const Out& alone = grid.m_world->findPathRequest(&probe)->m_output->m_outputParameters;
    ASSERT_EQ(alone.m_status, Out::SEARCH_SUCCEEDED);
    const int n = alone.m_numIterations;
    // Keeps n / 2 well above zero, so that the second search gets a real share that differs from
    // the third one's nothing.
    ASSERT_GT(n, 4);
    // The count has been copied by now; alone refers into the probe's record and is not used after
    // the cancel.
    grid.m_world->cancelRequestedPath(&probe);

    // Enough for one whole search and half of another. With n = 40 the budget is 60: the first
    // owner uses 40, the second stops after the 20 left, and the third gets 0.
    const int budget = n + n / 2;
    grid.m_world->m_maxEstimatedIterationsPerStep = budget;
    Owner owners[3];
    for (int i = 0; i < 3; ++i)
    {
        // Priorities run 3, 2, 1, so the order of the owners is also the order in which they draw
        // on the budget.
        grid.request(&owners[i], faces[0], faces[7], 3 - i);
    }
    grid.m_world->stepPathSearches();
    const int expected[3] = {n, budget - n, 0};
    for (int i = 0; i < 3; ++i)
    {
        const Out& out = grid.m_world->findPathRequest(&owners[i])->m_output->m_outputParameters;
        EXPECT_EQ(out.m_numIterations, expected[i]) << i;
    }
    EXPECT_EQ(grid.m_world->findPathRequest(&owners[0])->m_output->m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // The caller's input keeps its own limit.
    EXPECT_EQ(grid.m_world->findPathRequest(&owners[2])->m_input->m_maxNumberOfIterations, 100000);
}

TEST(zvaiWorldPathRequestTest, ANanGoalIsDroppedAndTheOtherGoalIsReached)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    // The NaN goal comes first and names the start's own face.
    zvaiPathfindingUtil::FindPathInput* in = grid.input(0, 15);
    // Goal points and goal face keys are parallel arrays, so both insertions go to index 0 and the
    // real goal moves to index 1 in each.
    in->m_goalPoints.insertAt(0, zvVector4f(std::nanf(""), 0.5f, 0.0f, 0.0f));
    in->m_goalFaceKeys.insertAt(0, zvaiTest::face0(0));
    // The search itself, not the straight line, must pass the NaN goal by.
    in->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
    Owner owner;
    grid.m_world->requestPath(&owner, in, 1);
    grid.m_world->stepPathSearches();
    const zvaiPathfindingUtil::FindPathOutput& out = *grid.m_world->findPathRequest(&owner)->m_output;
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    // The index counts in the caller's arrays with the dropped goal still in its place, so the
    // caller can use it directly on its own input.
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, 1);
    // With unit cells the centres of faces 0 and 15 are 3 times the square root of 2, about 4.24,
    // apart. A search that accepted the first goal would end on the start's face with a far
    // shorter path.
    EXPECT_GT(out.m_outputParameters.m_pathLength, 4.0f);
    in->removeReference();
}

TEST(zvaiWorldPathRequestTest, ADeclinedRequestEndsInvalidWithoutListeners)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    grid.m_world->addListener(&listener);
    // This owner turns its request down when asked. The record stays findable with an output that
    // says invalid, so the owner can tell a declined request from one still waiting.
    Owner declining(false);
    grid.request(&declining, 0, 15, 1);
    grid.m_world->stepPathSearches();
    const zvaiPathfindingUtil::FindPathOutput& out = *grid.m_world->findPathRequest(&declining)->m_output;
    EXPECT_EQ(out.m_outputParameters.m_numIterations, 0);
    EXPECT_EQ(out.m_outputParameters.m_goalIndex, -1);
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_INVALID);
    EXPECT_EQ(out.m_pathOut.getSize(), 0);
    // Listeners hear nothing at all about the declined request, not even a start.
    EXPECT_TRUE(log.empty());
}

TEST(zvaiWorldPathRequestTest, CancellingFindingAndTheirReports)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    zvaiWorld& world = *grid.m_world;
    Owner owner;
    Owner other;
    EXPECT_EQ(world.cancelRequestedPath(&owner), nullptr);
    grid.request(&owner, 0, 15, 1);
    grid.request(&other, 0, 14, 1);
    zvaiNavMeshPathRequestInfo* live = world.findPathRequest(&owner);
    // Cancelling answers the very record that finding gave. A second cancel, like the one before
    // any request, answers null.
    EXPECT_EQ(world.cancelRequestedPath(&owner), live);
    EXPECT_EQ(world.cancelRequestedPath(&owner), nullptr);
    EXPECT_EQ(world.findPathRequest(&owner), nullptr);
    // The cast selects the const overload of the lookup; the other owner's request must have
    // outlived the cancel.
    EXPECT_NE(static_cast<const zvaiWorld&>(world).findPathRequest(&other), nullptr);

    zvTest::MessageCapture capture;
    zvaiPathfindingUtil::FindPathInput* input = grid.input(0, 1);
    zvaiVolumePathfindingUtil::FindPathInput* volumeInput = new zvaiVolumePathfindingUtil::FindPathInput();
    // Six calls without an owner: request, cancel and find, each for meshes and for volumes. Each
    // has a message id of its own, and the loop expects each of the six exactly once.
    world.requestPath(ZV_NULL, input, 0);
    world.requestVolumePath(ZV_NULL, volumeInput, 0);
    world.cancelRequestedPath(ZV_NULL);
    world.cancelRequestedVolumePath(ZV_NULL);
    world.findPathRequest(ZV_NULL);
    world.findVolumePathRequest(ZV_NULL);
    for (zvUint32 id = 0x60F9B930; id <= 0x60F9B935; ++id)
    {
        EXPECT_EQ(capture.countId(id), 1) << std::hex << id;
    }
    input->removeReference();
    volumeInput->removeReference();
}

TEST(zvaiWorldPathRequestTest, RequestsFromAListenerDuringTheStepWaitForTheNext)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    zvaiWorld& world = *grid.m_world;
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    world.addListener(&listener);
    Owner owners[8];
    for (int i = 0; i < 4; ++i)
    {
        // Descending priorities make owner 0 the first to be served, so its callback runs while
        // owner 1 is still waiting in the same step.
        grid.request(&owners[i], 0, 15 - i, 10 - i);
    }
    // Each served request asks for a new path of a fresh owner and cancels its neighbour.
    int next = 4;
    zvTest::MessageCapture capture;
    listener.m_onPath = [&](zvaiNavMeshPathRequestInfo& request)
    {
        // Keeps the index within the eight owners; four served requests use up owners 4 to 7.
        if (next < 8)
        {
            grid.request(&owners[next++], 1, 14, 0);
        }
        if (request.m_owner == &owners[0])
        {
            // Already listed: still searched and reported in this step.
            world.cancelRequestedPath(&owners[1]);
        }
    };
    world.stepPathSearches();
    EXPECT_EQ(listener.m_requests.size(), 4u);
    // One message for each call made on the world during the step: four new requests and one
    // cancel.
    EXPECT_EQ(capture.countId(0x5699DDF1), 5);
    EXPECT_FALSE(world.m_isPathRequestArrayLocked);
    // Four old entries and four new ones. The cancelled entry still takes up its place, although
    // its owner no longer finds it.
    EXPECT_EQ(world.m_navMeshPathRequests.getSize(), 8);
    EXPECT_EQ(world.findPathRequest(&owners[1]), nullptr);
    // The hook is removed so that the second step only records. It adds the four waiting requests
    // to the count, 4 + 4 = 8, and reports none of the earlier ones again.
    listener.m_onPath = nullptr;
    world.stepPathSearches();
    EXPECT_EQ(listener.m_requests.size(), 8u);
    for (int i = 4; i < 8; ++i)
    {
        EXPECT_EQ(world.findPathRequest(&owners[i])->m_output->m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    }
}

TEST(zvaiWorldPathRequestTest, VolumeRequestsRunWithoutAnOwner)
{
    zvaiTest::GridVolume volume(3, 2, 1);
    zvaiNavVolumeInstance* instance = new zvaiNavVolumeInstance();
    instance->init(volume.m_volume, 1);
    zvaiNavVolumeMediator* mediator = zvaiNavVolumeUtils::createAabbTreeMediator(volume.m_volume);
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    // Must come before the cell keys are packed below, since they contain the runtime id that the
    // instance gets from being loaded.
    ASSERT_TRUE(world->loadNavVolumeInstance(instance, mediator));
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    world->addListener(&listener);
    zvaiVolumePathfindingUtil::FindPathInput* input = new zvaiVolumePathfindingUtil::FindPathInput();
    input->m_searchParameters.m_up = zvaiTest::upZ();
    input->m_startPoint = zvaiTest::p3(0.5f, 0.5f, 0.5f);
    input->m_startCellKey = zvaiGetPackedKey(instance->getRuntimeId(), 0);
    input->m_goalPoints.pushBack(zvaiTest::p3(2.5f, 1.5f, 0.5f));
    // In a 3 x 2 x 1 volume the point (2.5, 1.5, 0.5) lies in column 2 of row 1, which is cell 1 *
    // 3 + 2 = 5.
    input->m_goalCellKeys.pushBack(zvaiGetPackedKey(instance->getRuntimeId(), 5));
    world->requestVolumePath(ZV_NULL, input, 0);
    world->stepPathSearches();
    EXPECT_EQ(listener.m_volumeStatuses, std::vector<int>({Out::SEARCH_SUCCEEDED}));
    EXPECT_GE(world->m_navVolumePathRequests[0].m_output->m_pathOut.getSize(), 2);
    // The instance leaves the world before the world goes, and the test's own references are
    // dropped last.
    world->unloadNavVolumeInstance(instance);
    world->removeReference();
    input->removeReference();
    mediator->removeReference();
    instance->removeReference();
}

// A request whose place in the queue the heap refuses fails, said, keeps no reference on its input and leaves the
// owner's older request live (it was dropped unsaid, its input's reference kept for good).
TEST(zvaiWorldPathRequestTest, ARequestRefusedItsPlaceIsSaidAndKeepsNoReference)
{
    GridWorld grid(zvaiTest::grid(4, 4));
    Owner owner;
    zvaiPathfindingUtil::FindPathInput* first = grid.input(0, 15);
    zvaiPathfindingUtil::FindPathInput* second = grid.input(15, 0);
    // The empty queue has to come first: its refused request leaves no entry behind, and the
    // second pass then adds the older one.
    for (const bool older : {false, true})
    {
        SCOPED_TRACE(older ? "an older request queued" : "an empty queue");
        if (older)
        {
            ASSERT_EQ(grid.m_world->requestPath(&owner, first, 0), ZV_SUCCESS);
            // Trims the spare capacity so that one more entry has to ask the heap. Otherwise the
            // new request could fit without an allocation and nothing would be refused.
            grid.m_world->m_navMeshPathRequests.optimizeCapacity(0, true);
        }
        else
        {
            ASSERT_EQ(grid.m_world->m_navMeshPathRequests.getCapacity(), 0);
        }
        zvTest::MessageCapture capture;
        zvResult result;
        {
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            // Index 0 refuses the very first allocation made inside this scope, and the scope
            // holds only the request. It closes before the checks, which run on the normal heap
            // again.
            refusing.m_refuse = 0;
            zvTest::ScopedHeap scope(refusing);
            result = grid.m_world->requestPath(&owner, second, 0);
        }
        EXPECT_EQ(result, ZV_FAILURE);
        EXPECT_TRUE(capture.hasId(0x5A1D0A11)) << capture.text();
        // Only the test's own reference is left, so the failed request gave back anything it took
        // on the input.
        EXPECT_EQ(second->getReferenceCount(), 1);
        const zvaiNavMeshPathRequestInfo* live = grid.m_world->findPathRequest(&owner);
        if (older)
        {
            ASSERT_NE(live, nullptr);
            // The older request may be dropped only once the new one has its place; here it never
            // got one, so the first input is still live.
            EXPECT_EQ(live->m_input, first);
        }
        else
        {
            EXPECT_EQ(live, nullptr);
        }
    }
    // The queue must still work after a refusal: this step runs with the older request in it.
    grid.m_world->stepPathSearches();
    first->removeReference();
    second->removeReference();
}

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>

// A graph the full collection refuses must not stay told as loaded: a recorder keeps what it was told
// (and a reference on the graph) until it hears of the unload.
TEST(zvaiWorldPathRequestTest, AGraphTheFullCollectionRefusesIsNotLeftToldAsLoaded)
{
    struct GraphCounter : public zvaiWorld::Listener
    {
        void graphLoadedCallback(zvaiWorld*, const zvaiDirectedGraphInstance*) override { ++m_loaded; }
        void graphUnloadedCallback(zvaiWorld*, const zvaiDirectedGraphInstance*) override { ++m_unloaded; }
        int m_loaded = 0;
        int m_unloaded = 0;
    } counter;
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    std::vector<zvaiDirectedGraphInstance*> instances;
    // One instance more than the collection has sections, each with its own uid; the last one is
    // kept for the load that must fail.
    for (int i = 0; i <= zvaiStreamingCollection::MAX_NUM_SECTIONS; ++i)
    {
        zvaiDirectedGraphInstance* instance = new zvaiDirectedGraphInstance();
        instance->init(graph, zvUint32(i));
        instances.push_back(instance);
    }
    for (int i = 0; i < zvaiStreamingCollection::MAX_NUM_SECTIONS; ++i)
    {
        ASSERT_TRUE(world->loadGraph(instances[i]));
    }
    // Added only after the collection is full, so the counts cover the refused load alone.
    world->addListener(&counter);
    {
        zvTest::MessageCapture capture;
        EXPECT_FALSE(world->loadGraph(instances.back()));
    }
    // Removed before the world is released, so that unloads reported while the world goes do not
    // enter the counts.
    world->removeListener(&counter);
    // Equal counts allow either outcome: the listener was told nothing, or it was told of the load
    // and then of its unload.
    EXPECT_EQ(counter.m_loaded, counter.m_unloaded);
    world->removeReference();
    for (zvaiDirectedGraphInstance* instance : instances)
    {
        instance->removeReference();
    }
    graph->removeReference();
}
