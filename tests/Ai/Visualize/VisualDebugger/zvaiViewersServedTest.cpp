// The AI viewers the way an application offers them: a visual-debugger
// server with an "ai" context and a loopback client. With "AI - Nav Mesh
// Geometry" on, the nav-mesh blocks arrive, follow loads, unloads and cuts,
// and leave; with every viewer on, a world with characters, obstacles and a
// path request streams what the client parses. The streams are drawn by the
// viewer's rasteriser.

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/zvVdbTestClient.h>

#include "zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(ZV_TEST_HAVE_VDB_VIEWER)
#include <VdbViewerRender.h>
#endif

using zvTest::VdbPacket;
using zvaiViewerTest::World;

namespace
{
    /// A served server with one network client, stepped in lock step with it.
    struct Served
    {
        explicit Served(zvaiViewerContext* context)
        {
            m_contexts.pushBack(context);
            m_server = new zvVisualDebugger(m_contexts);
            m_server->setClientTimeout(2.0f);
            m_server->clearProcessLists();
            m_server->serve(0);
        }
        ~Served()
        {
            delete m_client;
            m_server->shutdown();
            m_server->removeReference();
        }
        bool connect()
        {
            m_client = new zvTest::VdbSocketClient(m_server->getServerPort());
            if (!zvTest::waitForClient(*m_server) || !m_client->receiveStep(2000))
                return false;
            m_all = m_client->m_received;
            return true;
        }
        /// One lock step; the step's packets without its step packet.
        std::vector<VdbPacket> step(std::vector<zvUint8> batch = {})
        {
            bool ok = false;
            std::vector<VdbPacket> out = zvTest::lockStep(*m_server, *m_client, batch, ok);
            EXPECT_TRUE(ok);
            m_all.insert(m_all.end(), out.begin(), out.end());
            if (!out.empty())
                out.pop_back();
            return out;
        }

        zvArray<zvProcessContext*> m_contexts;
        zvVisualDebugger* m_server;
        zvTest::VdbSocketClient* m_client = ZV_NULL;
        /// Everything the client received, in order.
        std::vector<VdbPacket> m_all;
    };

    struct Sent
    {
        zvUint8 m_command;
        zvUint64 m_id;
        int m_tag;
    };

    /// The add (0x01) and remove (0x04) packets: both end in the id and the tag.
    std::vector<Sent> retained(const std::vector<VdbPacket>& packets)
    {
        std::vector<Sent> out;
        for (const VdbPacket& p : packets)
        {
            if ((p.m_command != 0x01 && p.m_command != 0x04) || p.m_payload.size() < 12)
                continue;
            Sent s = {p.m_command, 0, 0};
            std::memcpy(&s.m_id, p.m_payload.data() + p.m_payload.size() - 12, 8);
            std::memcpy(&s.m_tag, p.m_payload.data() + p.m_payload.size() - 4, 4);
            out.push_back(s);
        }
        return out;
    }

    std::vector<zvUint64> idsOf(const std::vector<Sent>& sent, zvUint8 command)
    {
        std::vector<zvUint64> ids;
        for (const Sent& s : sent)
            if (s.m_command == command)
                ids.push_back(s.m_id);
        return ids;
    }

    std::vector<zvUint64> fiveFrom(zvUint64 id)
    {
        return {id, id + 1, id + 2, id + 3, id + 4};
    }

#if defined(ZV_TEST_HAVE_VDB_VIEWER)
    /// The client's scene after the packets; each must parse.
    void applyAll(zvVdbViewer::Scene& scene, const std::vector<VdbPacket>& packets)
    {
        scene.beginSession();
        for (const VdbPacket& p : packets)
        {
            std::vector<zvUint8> bytes = {p.m_command};
            bytes.insert(bytes.end(), p.m_payload.begin(), p.m_payload.end());
            EXPECT_TRUE(scene.apply(bytes.data(), bytes.size())) << int(p.m_command);
        }
    }

    /// The scene seen from height above (x, y), written as a test artefact.
    void renderFromAbove(zvVdbViewer::Scene& scene, float x, float y, float height, const char* title,
                         const char* name)
    {
        scene.m_camera.m_from = {x, y, height};
        scene.m_camera.m_to = {x, y, 0.0f};
        scene.m_camera.m_up = {0.0f, 1.0f, 0.0f};
        scene.m_camera.m_set = true;
        EXPECT_TRUE(zvVdbViewer::render(scene, 400, 400, title, ::testing::TempDir() + name));
    }
#endif
} // namespace

TEST(zvaiViewersServed, AClientSeesTheNavMeshArriveFollowTheSectionsAndLeave)
{
    zvModuleRegistration::registerModule();
    zvaiViewerTest::registerViewers();
    const int tag = zvProcessFactory::getInstance().getProcessId("AI - Nav Mesh Geometry");
    ASSERT_GE(tag, 0);

    World world;
    zvaiNavMeshInstance* grid = world.load(40, 40, 1);
    zvaiViewerContext* context = new zvaiViewerContext();
    context->addWorld(world.m_world);
    {
        Served served(context);
        ASSERT_GT(served.m_server->getServerPort(), 0);
        ASSERT_TRUE(served.connect());

        // The client turns the viewer on; the next world step brings the two blocks.
        std::vector<zvUint8> create = {0xC2};
        zvTest::putI32(create, tag);
        served.step(create);
        ASSERT_NE(ZV_NULL, served.m_server->getCurrentProcessByName("AI - Nav Mesh Geometry"));
        world.step();
        std::vector<Sent> sent = retained(served.step());
        std::vector<zvUint64> expected = fiveFrom(zvaiViewerTest::faceMapId(grid, 0));
        for (zvUint64 id : fiveFrom(zvaiViewerTest::faceMapId(grid, 1024)))
            expected.push_back(id);
        EXPECT_EQ(expected, idsOf(sent, 0x01));
        for (const Sent& s : sent)
            EXPECT_EQ(tag, s.m_tag);

        // A section loads, is cut and unloads.
        zvaiNavMeshInstance* small = world.load(4, 4, 2, 45.0f);
        sent = retained(served.step());
        EXPECT_EQ(fiveFrom(zvaiViewerTest::faceMapId(small, 0)), idsOf(sent, 0x01));
        zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(2.0f, 2.0f, 0.3f);
        world.m_world->addSilhouetteGenerator(box);
        world.m_world->stepSilhouettesAllSections(ZV_NULL);
        sent = retained(served.step());
        EXPECT_EQ(fiveFrom(zvaiViewerTest::faceMapId(grid, 0)), idsOf(sent, 0x04)) << "only the cut block";
        ASSERT_EQ(10u, idsOf(sent, 0x01).size());
        EXPECT_EQ(zvUint64(zvUlong(grid->m_ownedFaces.begin())), idsOf(sent, 0x01)[5]) << "and the owned block";
        world.unload(small);
        sent = retained(served.step());
        EXPECT_EQ(fiveFrom(zvaiViewerTest::faceMapId(small, 0)), idsOf(sent, 0x04));

#if defined(ZV_TEST_HAVE_VDB_VIEWER)
        // What the client holds, drawn: the grid's faces with the cut around the box.
        zvVdbViewer::Scene scene;
        applyAll(scene, served.m_all);
        EXPECT_EQ(15u, scene.m_retained.size());
        for (const auto& r : scene.m_retained)
            EXPECT_EQ(tag, r.second.m_tag);
        renderFromAbove(scene, 20.0f, 20.0f, 45.0f, "AI - Nav Mesh Geometry", "zvaiNavMeshGeometryViewer.png");
#endif

        // The world leaves the context: its blocks leave the client.
        context->removeWorld(world.m_world);
        sent = retained(served.step());
        EXPECT_EQ(15u, idsOf(sent, 0x04).size());
        world.m_world->removeSilhouetteGenerator(box);
        box->removeReference();
    }
    context->removeReference();
}

TEST(zvaiViewersServed, AClientWithEveryViewerOnParsesEveryPacketOfAWorldAtWork)
{
    zvaiViewerTest::fillRegistries();
    zvaiViewerTest::registerViewers();
    const char* names[] = {"AI - Characters",        "AI - Sensor AABBs",      "AI - Nav Volume Geometry",
                           "AI - Nav Mesh Geometry", "AI - Path Requests",     "AI - Silhouette Replay",
                           "AI - Traversal Annotations", "AI - Dynamic Obstacles"};

    // A room with a wall across it but for its top row; one character follows a path round the
    // wall, one heads straight up, past an obstacle generator's sphere and boundary.
    zvaiTest::MeshWorld world(zvaiTest::roomAroundAWall());
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    properties->m_localSensorAabb = zvAabb(zvVector4f(-2, -2, -1), zvVector4f(2, 2, 1));
    properties->m_movementProperties.m_kinematicConstraintType = zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    zvaiCharacter* follower = zvaiTest::makeCharacter(zvVector4f(0.8f, 0.8f, 0), properties, 0.3f, 1.5f);
    zvaiCharacter* walker = zvaiTest::makeCharacter(zvVector4f(5.5f, 0.5f, 0), properties, 0.3f, 1.0f);
    zvaiTest::PathFollowingBehavior* following =
        new zvaiTest::PathFollowingBehavior(world.m_world, follower, zvVector4f(4.5f, 0.5f, 0));
    zvaiTest::StraightToGoalBehavior* straight = new zvaiTest::StraightToGoalBehavior(world.m_world);
    straight->add(walker, zvVector4f(5.5f, 5.5f, 0));
    zvaiObstacleGenerator* generator = new zvaiObstacleGenerator();
    generator->m_useSpheres = true;
    generator->m_useBoundaries = true;
    generator->m_transform.setIdentity();
    zvaiAvoidanceSolver::SphereObstacle sphere;
    sphere.m_sphere.setPositionAndRadius(zvVector4f(5.0f, 3.0f, 0.0f, 0.4f));
    sphere.m_velocity.setZero();
    generator->m_spheres.pushBack(sphere);
    zvaiAvoidanceSolver::BoundaryObstacle boundary = {zvVector4f(3.5f, 4.0f, 0), zvVector4f(4.5f, 4.0f, 0)};
    generator->m_boundaries.pushBack(boundary);
    world.m_world->addObstacleGenerator(generator);

    zvArray<zvaiCharacter*> characters;
    characters.pushBack(follower);
    characters.pushBack(walker);
    zvArray<zvaiBehavior*> behaviors;
    behaviors.pushBack(following);
    behaviors.pushBack(straight);

    zvaiViewerContext* context = new zvaiViewerContext();
    context->addWorld(world.m_world);
    {
        Served served(context);
        ASSERT_TRUE(served.connect());
        std::vector<zvUint8> create;
        for (const char* name : names)
        {
            create.push_back(0xC2);
            zvTest::putI32(create, zvProcessFactory::getInstance().getProcessId(name));
        }
        served.step(create);
        for (const char* name : names)
            ASSERT_NE(ZV_NULL, served.m_server->getCurrentProcessByName(name)) << name;

        // The request is answered, then the characters step frame by frame.
        ASSERT_TRUE(following->requestPath().isSuccess());
        world.m_world->stepPathSearches();
        const zvaiNavMeshPathRequestInfo* request = world.m_world->findPathRequest(following);
        ASSERT_NE(ZV_NULL, request);
        EXPECT_TRUE(request->isProcessed());
        for (int frame = 0; frame < 30; ++frame)
        {
            world.m_world->stepSilhouettesAllSections(ZV_NULL);
            world.m_world->stepCharactersDefault(1.0f / 30.0f, characters, behaviors);
            zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(1.0f / 30.0f), *world.m_world,
                                                               characters.begin(), characters.getSize());
            world.m_world->fireStepCallbacks(zvUlong(&behaviors));
            served.step();
        }

        // The request, the contexts around every character step, and the replay's connect event with one
        // event for every silhouette step.
        std::vector<std::string> all = zvaiViewerTest::objectClasses(served.m_all);
        std::vector<std::string> classes, replay;
        for (const std::string& c : all)
            (c.rfind("zvaiSilhouetteRecorder", 0) == 0 ? replay : classes).push_back(c);
        ASSERT_EQ(size_t(1 + 2 * 30), classes.size()) << "the request, and the contexts around every step";
        EXPECT_EQ("zvaiNavMeshPathRequestInfo", classes[0]);
        for (size_t i = 1; i < classes.size(); ++i)
            EXPECT_EQ("zvaiWorldCharacterStepSerializableContext", classes[i]) << i;
        ASSERT_EQ(size_t(1 + 30), replay.size());
        EXPECT_EQ("zvaiSilhouetteRecorderWorldConnectedEvent", replay[0]);
        for (size_t i = 1; i < replay.size(); ++i)
            EXPECT_EQ("zvaiSilhouetteRecorderSilhouettesSteppedEvent", replay[i]) << i;

#if defined(ZV_TEST_HAVE_VDB_VIEWER)
        // What the client makes of the stream: every packet parses; the last frame is drawn.
        zvVdbViewer::Scene scene;
        applyAll(scene, served.m_all);
        EXPECT_EQ(0u, scene.m_parseErrors);
        EXPECT_EQ(zvUint64(all.size()), scene.m_counts[0x40].m_packets);
        for (const char* name : names)
            EXPECT_GE(scene.processTag(name), 0) << name;
        EXPECT_FALSE(scene.m_lastFrame.empty()) << "circles, paths, boxes and obstacles";
        renderFromAbove(scene, 3.0f, 3.0f, 9.0f, "AI - Characters", "zvaiCharacterViewers.png");
#endif
    }
    context->removeReference();
    world.m_world->removeObstacleGenerator(generator);
    generator->removeReference();
    behaviors.clearAndDeallocate();
    characters.clearAndDeallocate();
    following->removeReference();
    straight->removeReference();
    walker->removeReference();
    follower->removeReference();
    properties->removeReference();
}

TEST(zvaiViewersServed, RequestsSentFromTheWorldsThreadLeaveTheServersPacketsWhole)
{
    zvaiViewerTest::fillRegistries();
    zvaiViewerTest::registerViewers();
    World world;
    world.load(4, 4, 1);
    zvaiViewerContext* context = new zvaiViewerContext();
    context->addWorld(world.m_world);
    {
        Served served(context);
        ASSERT_TRUE(served.connect());
        std::vector<zvUint8> create = {0xC2};
        zvTest::putI32(create, zvProcessFactory::getInstance().getProcessId("AI - Path Requests"));
        served.step(create);
        ASSERT_NE(ZV_NULL, served.m_server->getCurrentProcessByName("AI - Path Requests"));

        // The world answers its requests on a thread of its own while the server steps: each object and
        // line packet is written whole, between the server's own packets.
        constexpr int N = 200;
        zvaiViewerTest::Request unreachable(zvaiAstarOutputParameters::SEARCH_UNREACHABLE);
        std::atomic<bool> done(false);
        std::thread worker([&] {
            zvTest::ScopedThreadRouter router("world");
            for (int i = 0; i < N; ++i)
                world.m_world->fireNavMeshPathRequestProcessed(*unreachable.m_record);
            done = true;
        });
        while (!done)
            served.step();
        worker.join();
        served.step();

        EXPECT_EQ(std::vector<std::string>(N, "zvaiNavMeshPathRequestInfo"),
                  zvaiViewerTest::objectClasses(served.m_all));
        size_t lines = 0;
        for (const VdbPacket& p : served.m_all)
            lines += p.m_command == 0x08 ? 1 : 0;
#if defined(ZV_TEST_HAVE_VDB_VIEWER)
        zvVdbViewer::Scene scene;
        applyAll(scene, served.m_all);
        EXPECT_EQ(0u, scene.m_parseErrors);
#endif
        EXPECT_EQ(size_t(3 * N), lines) << "three lines to the goals each time";
    }
    context->removeReference();
}
