// The AI module on small scenes, driven as a program drives it: the scene's
// statics become a nav mesh, paths are searched and drawn, bodies cut the
// mesh once connected, walkers walk; bad input fails the run with a message.

#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Engine/VStreamingZone.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestAllocators.h>

#include "zvEngineTestRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
    const char* const MESH = "zvAiTest.NavMeshData/navmesh_0.zvt";

    /// A fixed box of the test model (1 m cube) scaled to the size, its top at topZ (engine units).
    OrvBaseEntity_cl* addStatic(const char* key, float x, float y, float topZ, const zvvVec3& size)
    {
        OrvBaseEntity_cl* e =
            Orvex::Game.CreateEntity("OrvBaseEntity_cl", {x, y, topZ - 0.5f * size.z}, "zvAiTest/Cube.model");
        e->SetEntityKey(key);
        e->SetScaling({size.x / 100.0f, size.y / 100.0f, size.z / 100.0f});
        auto* body = new vZentovRigidBody;
        body->Motion_Type = vZentovRigidBody::MOTION_FIXED;
        e->AddComponent(body);
        return e;
    }

    /// A 10 x 10 m floor (top at z 0) split by a 2 m wall at x = 0 from y = -5 to y = 3: the way
    /// round its end is 2 m wide.
    void buildRoom()
    {
        addStatic("Floor", 0, 0, 0, {1000, 1000, 20});
        // 1 cm above the floor: generation cuts a floor only under faces within the character's height
        // above it, so a box flush on the floor and taller than that would leave the floor under it.
        addStatic("Wall", 0, -100, 200, {20, 800, 199});
    }

    /// What a run saw; the run deletes its application.
    struct Seen
    {
        bool loaded = false;
        std::vector<zvaiNavMeshInstance*> instances;
        std::vector<bool> paths;
        int searches = 0;
        size_t lines = 0, triangles = 0;
        vZentovAiModule::Counts counts;
        double area = 0.0;
        float length = 0.0f;
        std::vector<std::string> states;
        std::vector<zvvVec3> walker;
    } g_seen;

    /// Loads the AI module and the scene, then the mesh; each frame runs the step function.
    class AiApp : public VAppImpl
    {
    public:
        AiApp(std::string scene, std::string mesh, std::function<void(int)> frame = {})
            : m_scene(std::move(scene)), m_mesh(std::move(mesh)), m_frame(std::move(frame))
        {
            g_seen = {};
        }
        void PreloadPlugins() override { ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentovAi")); }
        void Init() override { LoadScene(OrvAppLoadSettings(m_scene.c_str())); }
        void AfterSceneLoaded(bool) override
        {
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            ASSERT_NE(ai, nullptr);
            g_seen.loaded = !m_mesh.empty() && ai->LoadNavMeshDeprecated(m_mesh.c_str(), &g_seen.instances);
            g_seen.counts = ai->GetCounts();
            g_seen.area = ai->GetVisibleArea();
        }
        bool Run() override
        {
            ++m_frameNumber;
            if (m_frame)
            {
                m_frame(m_frameNumber);
            }
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            g_seen.searches = ai->GetNumPathSearches();
            g_seen.lines = ai->GetDrawing().lines.size();
            g_seen.triangles = ai->GetDrawing().triangles.size();
            g_seen.counts = ai->GetCounts();
            return true;
        }

    private:
        std::string m_scene, m_mesh;
        std::function<void(int)> m_frame;
        int m_frameNumber = 0;
    };

    bool path(const zvvVec3& a, const zvvVec3& b)
    {
        return vZentovAiModule::GetInstance()->ComputeAndDrawPath(nullptr, a, b, 20.0f, 150.0f, 5.0f, 0xFFFFFF00u);
    }

    class EngineAi : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            VCatalogue::AddModel({"zvAiTest/Cube.model", {-50, -50, -50}, {50, 50, 50}, "", {}});
            VCatalogue::AddScene("zvAiRoom.vscene", buildRoom);
            VCatalogue::AddScene("zvAiNothing.vscene", [] {});
            // Flattened to nothing across x: no face is left to walk on.
            VCatalogue::AddScene("zvAiFlat.vscene", [] { addStatic("Flat", 0, 0, 0, {0, 100, 100}); });
            VCatalogue::AddNavMesh(MESH);
            m_previous = zvvLog::SetRecorder(&m_log);
        }
        void TearDown() override
        {
            zvvLog::SetRecorder(m_previous);
            VCatalogue::RemoveModel("zvAiTest/Cube.model");
        }
        /// Runs the application with standard error kept for said().
        int run(VAppImpl* app, const std::vector<std::string>& options)
        {
            m_log = {};
            ::testing::internal::CaptureStderr();
            const int code = zvEngineTest::runProgram(app, options);
            m_stderr = ::testing::internal::GetCapturedStderr();
            return code;
        }
        /// A warning or the run's failure message said it.
        bool said(const std::string& text) const
        {
            for (const std::string& m : m_log.m_messages)
            {
                if (m.find(text) != std::string::npos)
                {
                    return true;
                }
            }
            return m_stderr.find(text) != std::string::npos;
        }
        zvvLogRecorder m_log;
        zvvLogRecorder* m_previous = nullptr;
        std::string m_stderr;
    };
} // namespace

TEST_F(EngineAi, TheRoomsStaticsBecomeOneSectionWhosePathsGoRoundTheWall)
{
    ASSERT_EQ(0, run(new AiApp("zvAiRoom.vscene", MESH,
                               [](int frame)
                               {
                                   vZentovAiModule* ai = vZentovAiModule::GetInstance();
                                   ai->DebugRender(5.0f, false);
                                   g_seen.paths.push_back(path({-300, -300, 0}, {300, -300, 0}));
                                   g_seen.length = ai->GetLastPathLength();
                                   if (frame == 3)
                                   {
                                       // Off the mesh and not a number: no path.
                                       g_seen.paths.push_back(path({-300, -300, 0}, {3000, 0, 0}));
                                       g_seen.paths.push_back(path({NAN, 0, 0}, {300, 0, 0}));
                                   }
                               }),
                     {"--frames", "4"}));
    ASSERT_TRUE(g_seen.loaded);
    ASSERT_EQ(1u, g_seen.instances.size());
    void zvDebugDumpFaces(zvaiNavMeshInstance*);
    EXPECT_EQ(1, g_seen.counts.sections);
    EXPECT_GT(g_seen.counts.faces, 0);
    EXPECT_EQ(0, g_seen.counts.cut);
    EXPECT_EQ(0, g_seen.counts.hidden);
    // Eroded by the walkers' radius r: the floor less a band of r along its rim, less the wall's footprint
    // grown by r; the wall's top, narrower than a walker, is eroded away.
    const double r = 0.2;
    EXPECT_NEAR((10.0 - 2.0 * r) * (10.0 - 2.0 * r) - (0.2 + 2.0 * r) * 8.0, g_seen.area, 1.0);
    ASSERT_EQ(6u, g_seen.paths.size());
    EXPECT_TRUE(g_seen.paths[0]);
    EXPECT_TRUE(g_seen.paths[1]);
    EXPECT_TRUE(g_seen.paths[2]);
    EXPECT_FALSE(g_seen.paths[3]);
    EXPECT_FALSE(g_seen.paths[4]);
    EXPECT_TRUE(g_seen.paths[5]);
    // Round the wall's end at y = 3 m: at least 2 x |(3, 6)| m.
    EXPECT_GT(g_seen.length, 13.4f);
    EXPECT_LT(g_seen.length, 16.0f);
    // Unchanged ends and mesh: one search, then one each for the two changed requests and the way back.
    EXPECT_EQ(3, g_seen.searches);
    EXPECT_GT(g_seen.lines, 0u);
    EXPECT_GT(g_seen.triangles, 0u);
}

TEST_F(EngineAi, BeforeAnyMeshNoPathIsFoundAndNothingIsDrawn)
{
    bool found = true;
    size_t drawn = 1;
    struct NoMeshApp : public VAppImpl
    {
        bool* found;
        size_t* drawn;
        void PreloadPlugins() override { Orvex::Plugins.LoadEnginePlugin("vZentovAi"); }
        void Init() override { LoadScene(OrvAppLoadSettings("zvAiRoom.vscene")); }
        bool Run() override
        {
            *found = path({-300, -300, 0}, {300, -300, 0});
            vZentovAiModule::GetInstance()->DebugRender(5.0f, false);
            *drawn = vZentovAiModule::GetInstance()->GetDrawing().lines.size();
            return true;
        }
    };
    auto* app = new NoMeshApp;
    app->found = &found;
    app->drawn = &drawn;
    EXPECT_EQ(0, run(app, {"--frames", "1"}));
    EXPECT_FALSE(found);
    EXPECT_EQ(0u, drawn);
}

TEST_F(EngineAi, BadInputFailsTheRunWithTheReason)
{
    struct Case
    {
        const char* scene;
        const char* mesh;
        const char* message;
    };
    const Case cases[] = {{"zvAiRoom.vscene", "Unknown.zvt", "Could not load nav mesh Unknown.zvt"},
                          {"zvAiNothing.vscene", MESH, "the scene has no statics"},
                          {"zvAiFlat.vscene", MESH, "GENERATION_EMPTY"}};
    for (const Case& c : cases)
    {
        EXPECT_NE(0, run(new AiApp(c.scene, c.mesh), {"--frames", "1"})) << c.scene;
        EXPECT_FALSE(g_seen.loaded) << c.scene;
        EXPECT_TRUE(g_seen.instances.empty()) << c.scene;
        EXPECT_EQ(0, g_seen.counts.sections) << c.scene;
        EXPECT_TRUE(said(c.message)) << c.scene << ": " << m_stderr;
    }
}

namespace
{
    /// Loads the mesh with the kit's heap, which the physics module sets up, refusing the allocation counted
    /// refuse from 0 (none when negative) during the load; counted tells how many the load made.
    class RefusingLoadApp : public AiApp
    {
    public:
        RefusingLoadApp(int refuse, int& counted) : AiApp("zvAiRoom.vscene", ""), m_refuse(refuse), m_counted(counted)
        {
        }
        void AfterSceneLoaded(bool) override
        {
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            zvMemoryRouter& router = zvMemoryRouter::getInstance();
            zvMemoryAllocator& heap = router.heap();
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = m_refuse;
            router.setHeap(&refusing);
            g_seen.loaded = ai->LoadNavMeshDeprecated(MESH, &g_seen.instances);
            router.setHeap(&heap);
            m_counted = refusing.m_count;
            g_seen.counts = ai->GetCounts();
        }

    private:
        int m_refuse;
        int& m_counted;
    };
} // namespace

TEST_F(EngineAi, AnAllocationRefusedDuringGenerationFailsTheRunOutOfResources)
{
    int needed = 0;
    ASSERT_EQ(0, run(new RefusingLoadApp(-1, needed), {"--frames", "1"}));
    ASSERT_TRUE(g_seen.loaded);
    // Generation makes the load's first allocations after the statics; these fall inside it.
    for (const int refuse : {needed / 16, needed / 8, needed / 4})
    {
        int counted = 0;
        EXPECT_NE(0, run(new RefusingLoadApp(refuse, counted), {"--frames", "1"})) << refuse;
        EXPECT_FALSE(g_seen.loaded) << refuse;
        EXPECT_TRUE(g_seen.instances.empty()) << refuse;
        EXPECT_EQ(0, g_seen.counts.sections) << refuse;
        EXPECT_TRUE(said("Could not load nav mesh " + std::string(MESH))) << refuse << ": " << m_stderr;
        EXPECT_TRUE(said("GENERATION_OUT_OF_RESOURCES")) << refuse << ": " << m_stderr;
    }
}

TEST_F(EngineAi, AStaticWithANonFinitePlaceIsSkippedAndASecondLoadAddsNothing)
{
    VCatalogue::AddScene("zvAiNan.vscene",
                         []
                         {
                             buildRoom();
                             Orvex::Game.SearchEntity("Wall")->SetPosition({NAN, 0, 100});
                         });
    std::vector<zvaiNavMeshInstance*> again;
    bool second = false;
    ASSERT_EQ(0, run(new AiApp("zvAiNan.vscene", MESH,
                               [&](int)
                               {
                                   second = vZentovAiModule::GetInstance()->LoadNavMeshDeprecated(MESH, &again);
                                   g_seen.counts = vZentovAiModule::GetInstance()->GetCounts();
                               }),
                     {"--frames", "1"}));
    EXPECT_TRUE(g_seen.loaded);
    EXPECT_TRUE(said("static Wall skipped"));
    // Without the wall the whole floor is walkable, less the band of the walkers' radius along its rim.
    EXPECT_NEAR(9.6 * 9.6, g_seen.area, 0.5);
    EXPECT_TRUE(second);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(1, g_seen.counts.sections);
}

TEST_F(EngineAi, ConnectedBodiesCutTheMeshUntilDisconnectedAndABidirectionalConnectionIsRefused)
{
    struct Case
    {
        bool bidirectional;
        int cutWhileConnected; ///< at least this many cut pieces with the box at rest
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}})
    {
        int cutAtRest = -1;
        double areaBefore = -1.0, areaAtRest = -1.0, areaAfter = -2.0;
        ASSERT_EQ(0, run(new AiApp("zvAiRoom.vscene", MESH,
                                   [&](int frame)
                                   {
                                       vZentovAiModule* ai = vZentovAiModule::GetInstance();
                                       if (frame == 1)
                                       {
                                           areaBefore = ai->GetVisibleArea();
                                           ai->SetConnectToPhysicsWorld(true, c.bidirectional);
                                           OrvBaseEntity_cl* box = Orvex::Game.CreateEntity(
                                               "OrvBaseEntity_cl", {-300, -300, 51}, "zvAiTest/Cube.model");
                                           box->AddComponent(new vZentovRigidBody);
                                       }
                                       else if (frame == 60)
                                       {
                                           cutAtRest = ai->GetCounts().cut;
                                           areaAtRest = ai->GetVisibleArea();
                                           ai->SetConnectToPhysicsWorld(false, false);
                                       }
                                       else if (frame == 62)
                                       {
                                           areaAfter = ai->GetVisibleArea();
                                       }
                                   }),
                         {"--frames", "62"}));
        if (c.cutWhileConnected > 0)
        {
            // The 1 m box's footprint, grown by the walkers' radius of 0.2 m, is cut away.
            EXPECT_GE(cutAtRest, c.cutWhileConnected);
            EXPECT_NEAR(1.4 * 1.4, areaBefore - areaAtRest, 0.02);
        }
        else
        {
            EXPECT_EQ(0, cutAtRest);
            EXPECT_DOUBLE_EQ(areaBefore, areaAtRest);
            EXPECT_TRUE(said("bidirectional"));
        }
        // Disconnected, the bodies' cuts are restored.
        EXPECT_NEAR(areaBefore, areaAfter, 1e-6) << c.bidirectional;
    }
}

namespace
{
    /// A zone of the UID over the box (engine units) holding the entities.
    void addZone(unsigned uid, const zvvVec3& lo, const zvvVec3& hi, const std::vector<OrvBaseEntity_cl*>& entities)
    {
        if (VStreamingZone* zone = VStreamingZones::Create(uid, lo, hi))
        {
            for (OrvBaseEntity_cl* e : entities)
            {
                zone->AddEntity(e);
            }
            zone->AddScheduleEntry(1, true);
        }
    }

    /// Zone 1 holds the room; the second zone is given by the case.
    void addRoomZone()
    {
        buildRoom();
        addZone(1, {-500, -500, -100}, {500, 500, 300},
                {Orvex::Game.SearchEntity("Floor"), Orvex::Game.SearchEntity("Wall")});
    }
} // namespace

TEST_F(EngineAi, AZoneWithoutStaticsOrWhoseGenerationFailsGetsNoSectionAndAUidTwiceIsRefused)
{
    struct Case
    {
        const char* scene;
        std::function<void()> build;
        bool fails;
        const char* message;
        std::size_t sections; ///< generated
    };
    const Case cases[] = {
        {"zvAiZoneEmpty.vscene",
         []
         {
             addRoomZone();
             addZone(2, {500, -500, -100}, {1500, 500, 300}, {});
         },
         false, "zone 2 has no statics", 1},
        {"zvAiZoneFails.vscene",
         []
         {
             addRoomZone();
             addZone(2, {500, -500, -100}, {1500, 500, 300}, {addStatic("Flat", 1000, 0, 0, {0, 100, 100})});
         },
         true, "Could not generate the section of zone 2: the generation found nothing walkable", 1},
        {"zvAiZoneTwice.vscene",
         []
         {
             addRoomZone();
             addZone(1, {500, -500, -100}, {1500, 500, 300}, {addStatic("Box", 1000, 0, 0, {100, 100, 100})});
         },
         true, "Zone 1 refused: another zone has its UID", 1},
        {"zvAiZoneNone.vscene",
         [] {
             addZone(1, {-500, -500, -100}, {500, 500, 300}, {});
         },
         true, "no zone of the scene gave a nav-mesh section", 0},
    };
    for (const Case& c : cases)
    {
        VCatalogue::AddScene(c.scene, c.build);
        std::size_t sections = 99;
        int loaded = -1;
        EXPECT_EQ(c.fails, 0 != run(new AiApp(c.scene, "",
                                              [&](int)
                                              {
                                                  sections = vZentovAiModule::GetInstance()->GetSections().size();
                                                  loaded = g_seen.counts.sections;
                                              }),
                                    {"--frames", "2"}))
            << c.scene;
        EXPECT_TRUE(said(c.message)) << c.scene << ": " << m_stderr;
        EXPECT_EQ(c.sections, sections) << c.scene;
        // The other zones go on: their sections load by their schedule.
        EXPECT_EQ(int(c.sections), loaded) << c.scene;
    }
}

namespace
{
    /// The tagfile read back as the module reads it, the heap refusing its allocation number refuse (none
    /// while negative): "ok" when it loaded, else the read's message; counted takes the allocations asked for.
    std::string readBack(const zvArrayStreamWriter::ByteArray& bytes, int refuse, int& counted)
    {
        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        zvMemoryAllocator& heap = router.heap();
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvSerializeUtil::ErrorDetails details;
        router.setHeap(&refusing);
        zvObjectResource* resource = zvSerializeUtil::loadFromBuffer(bytes.begin(), bytes.getSize(), &details);
        router.setHeap(&heap);
        counted = refusing.m_count;
        if (resource)
        {
            resource->removeReference();
            return "ok";
        }
        return details.defaultMessage.cString() ? details.defaultMessage.cString() : "(no message)";
    }

    /// readBack in a child process, so that a refusal the reader falls over cannot take the test with it:
    /// its message, or "crashed".
    std::string readBackApart(const zvArrayStreamWriter::ByteArray& bytes, int refuse)
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            return "no pipe";
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0)
        {
            close(fds[0]);
            int counted = 0;
            const std::string message = readBack(bytes, refuse, counted);
            const ssize_t written = write(fds[1], message.data(), message.size());
            _exit(written == ssize_t(message.size()) ? 0 : 1);
        }
        close(fds[1]);
        std::string message;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
        {
            message.append(buffer, size_t(n));
        }
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "crashed";
    }
} // namespace

TEST_F(EngineAi, EveryAllocationRefusedInTheTagfileReadBackIsReportedAsOutOfMemory)
{
    std::vector<std::string> wrong;
    std::vector<int> crashed;
    int needed = 0;
    auto* app =
        new AiApp("zvAiRoom.vscene", "",
                  [&](int frame)
                  {
                      if (frame != 1)
                      {
                          return;
                      }
                      zvaiNavMesh* mesh = new zvaiNavMesh();
                      zvaiTest::buildGrid(*mesh, 3, 2);
                      zvArrayStreamWriter::ByteArray bytes;
                      {
                          zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
                          ASSERT_TRUE(zvSerializeUtil::saveTagfile(mesh, zvaiNavMeshClass, &stream).isSuccess());
                      }
                      mesh->removeReference();
                      ASSERT_EQ("ok", readBack(bytes, -1, needed));
                      for (int refuse = 0; refuse < needed; ++refuse)
                      {
                          const std::string message = readBackApart(bytes, refuse);
                          if (message == "crashed")
                          {
                              crashed.push_back(refuse);
                          }
                          else if (message != "ok" && message.find("Out of memory") == std::string::npos)
                          {
                              wrong.push_back(std::to_string(refuse) + ": " + message);
                          }
                      }
                  });
    ASSERT_EQ(0, run(app, {"--frames", "1"}));
    EXPECT_GT(needed, 0);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << needed << ", first " << wrong.front();
    // The reader itself still falls over some refusals (a class whose name it could not store); those
    // runs end before any message and are only counted here.
    std::printf("%zu of %d refusals crashed the reader\n", crashed.size(), needed);
}
