/*
 * Checks the physics module end to end: a dropped box, repeatable runs, thread synchronisation,
 * body lifetime and unit conversion. The longer tests hand an application to the test runner,
 * which deletes it, so findings are left in globals, statics or a recorder that outlives the run.
 * The module is loaded before the scene in those runs, while other tests load it directly to watch
 * bodies come and go. Engine lengths are centimetres and the physics world uses metres, so
 * expected values differ by a factor of 100 between the two sides.
 */
#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <Common/Base/Memory/System/Util/zvMemoryInitUtil.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include "zvEngineTestRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr float DROP_HEIGHT = 500.0f; // engine units: 5 m

    /// A ground box whose top is at z 0 and a 1 m box above it, tilted.
    void buildDropScene()
    {
        OrvBaseEntity_cl* ground = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, -50.0f});
        ground->SetEntityKey("Ground");
        auto* groundBody = new vZentovRigidBody;
        // Half of the height is 50 and the centre is at z -50, which puts the top at z 0. Size and
        // motion type are set before the component is added, so they are there when the body is
        // built.
        groundBody->Shape_HalfExtents = {2000.0f, 2000.0f, 50.0f};
        groundBody->Motion_Type = vZentovRigidBody::MOTION_FIXED;
        ground->AddComponent(groundBody);

        OrvBaseEntity_cl* box =
            Orvex::Game.CreateEntity("OrvBaseEntity_cl", {30.0f, -20.0f, DROP_HEIGHT}, "zvTest/Box.model");
        box->SetEntityKey("Box");
        // The tilt makes the box land on a corner and tumble, so the run tests settling and not
        // just a flat landing.
        box->SetOrientation({30.0f, 10.0f, 20.0f});
        auto* body = new vZentovRigidBody;
        body->Mass = 2.0f;
        // Without bounce the box comes to rest well within the run.
        body->SetRestitution(0.0f);
        box->AddComponent(body);
    }

    /// What the drop run saw; the run deletes its application.
    struct DropResult
    {
        bool bodyInWorld = false;
        zvVector4f gravity;
        std::vector<float> heights;
        zvvVec3 finalVelocity, finalUp;
    } g_drop;

    /// Loads the physics module before the scene and reads the box each frame.
    class DropApp : public VAppImpl
    {
    public:
        // Clears what an earlier run left, since several tests use this application and the
        // heights are appended.
        DropApp() { g_drop = {}; }
        // Loading the module here means that the physics world exists by the time Init loads the
        // scene.
        void PreloadPlugins() override { ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentov")); }
        void Init() override { LoadScene(OrvAppLoadSettings("zvDrop.vscene")); }
        // A failed ASSERT leaves just this function, not the run. The pointers found here are used
        // in each later frame and in DeInit.
        void AfterSceneLoaded(bool) override
        {
            m_box = Orvex::Game.SearchEntity("Box");
            ASSERT_NE(m_box, nullptr);
            m_body = m_box->GetComponentOfType<vZentovRigidBody>();
            ASSERT_NE(m_body, nullptr);
            ASSERT_NE(m_body->GetZvRigidBody(), nullptr);
            vZentovPhysicsModule* physics = vZentovPhysicsModule::GetInstance();
            zvpWorld* world = physics->GetPhysicsWorld();
            g_drop.bodyInWorld = m_body->GetZvRigidBody()->getWorld() == world;
            // Reading the world has to be bracketed by the two marks, which tell the
            // multithreading check what this thread is accessing.
            physics->MarkForRead();
            g_drop.gravity = world->m_gravity;
            physics->UnmarkForRead();
        }
        bool Run() override
        {
            const zvvVec3 p = m_box->GetPosition();
            // One height per frame, so index n belongs to frame n + 1.
            g_drop.heights.push_back(p.z);
            char text[64];
            // Four fixed decimals give the trace a stable text form, which lets whole traces be
            // compared as strings.
            std::snprintf(text, sizeof(text), "%.4f,%.4f,%.4f", double(p.x), double(p.y), double(p.z));
            VTrace::AddField("box", text);
            return true;
        }
        void DeInit() override
        {
            // Taken here because box and body still exist; once the run is over both pointers are
            // dead.
            g_drop.finalVelocity = m_body->GetLinearVelocity();
            // Turns the box's own z axis into world space; its z component tells whether the box
            // stands on its top or bottom, or on a side.
            g_drop.finalUp = m_box->GetRotationMatrix() * zvvVec3{0.0f, 0.0f, 1.0f};
        }

    private:
        OrvBaseEntity_cl* m_box = nullptr;
        vZentovRigidBody* m_body = nullptr;
    };

    /// Which sync callback fired on which thread, in order.
    class SyncRecorder : public IOrvCallbackHandler_cl
    {
    public:
        struct Event
        {
            VCallback* callback;
            std::thread::id thread;
        };

        void OnHandleCallback(OrvCallbackDataObject_cl* data) override
        {
            // Workers can fire their callbacks at the same moment, and the vector is not safe for
            // concurrent appends.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back({data->m_pSender, std::this_thread::get_id()});
        }
        // Adds or removes this handler on the four sync callbacks. It must be taken off before the
        // recorder is destroyed, since the callbacks are static and outlive it.
        void Register(bool on)
        {
            for (VCallback* c : CALLBACKS)
            {
                on ? c->RegisterCallback(this) : c->DeregisterCallback(this);
            }
        }
        /// The threads on which the callback fired, once per firing.
        std::vector<std::thread::id> ThreadsOf(const VCallback& callback, size_t from = 0, size_t to = SIZE_MAX) const
        {
            std::vector<std::thread::id> threads;
            // Covers events from "from" up to but not including "to", cut to the number recorded.
            // With 10 events and the default end, from = 4 covers 4 to 9. No lock is taken, so
            // call it when no callback can be firing.
            for (size_t i = from; i < std::min(to, m_events.size()); ++i)
            {
                if (m_events[i].callback == &callback)
                {
                    threads.push_back(m_events[i].thread);
                }
            }
            return threads;
        }

        // The order matters little for registration; events are told apart by the address of the
        // callback that sent them.
        static constexpr VCallback* CALLBACKS[] = {
            &vZentovPhysicsModule::OnSyncStatics, &vZentovPhysicsModule::OnUnsyncStatics,
            &vZentovPhysicsModule::OnSyncThreadLocalStatics, &vZentovPhysicsModule::OnUnsyncThreadLocalStatics};
        std::mutex m_mutex;
        std::vector<Event> m_events;
    };

    class EnginePhysics : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            VCatalogue::AddModel({"zvTest/Box.model", {-50.0f, -50.0f, -50.0f}, {50.0f, 50.0f, 50.0f}, "", {}});
            VCatalogue::AddScene("zvDrop.vscene", buildDropScene);
        }
        void TearDown() override { VCatalogue::RemoveModel("zvTest/Box.model"); }
    };
} // namespace

using zvEngineTest::readFile;
using zvEngineTest::runProgram;

TEST_F(EnginePhysics, DroppedBoxFallsUnderGravityAndSettlesUprightOnTheGround)
{
    ASSERT_EQ(runProgram(new DropApp, {"--frames", "240"}), 0);
    EXPECT_TRUE(g_drop.bodyInWorld);
    EXPECT_EQ(g_drop.gravity.getComponent<0>(), 0.0f);
    EXPECT_EQ(g_drop.gravity.getComponent<2>(), -9.81f);
    ASSERT_EQ(g_drop.heights.size(), 240u);
    // Free fall for half a second: g t^2 / 2 = 1.226 m, give or take the step's discretisation.
    EXPECT_NEAR(DROP_HEIGHT - g_drop.heights[29], 122.6f, 5.0f);
    // At rest on a face: the centre half a metre up, still, its up axis vertical or level (which face ends
    // down after the tilted box tumbles on its corner is the impact's business).
    EXPECT_NEAR(g_drop.heights.back(), 50.0f, 2.0f);
    const zvvVec3 v = g_drop.finalVelocity;
    // Below 1 cm per second counts as still.
    EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f);
    EXPECT_TRUE(std::fabs(g_drop.finalUp.z) > 0.999f || std::fabs(g_drop.finalUp.z) < 0.01f) << g_drop.finalUp.z;
}

TEST_F(EnginePhysics, TwoRunsOfADropGiveTheSameTraceAndPicture)
{
    const std::string dir = ::testing::TempDir();
    std::vector<std::string> traces, pictures;
    for (const char* name : {"zvDropA", "zvDropB"})
    {
        const std::string trace = dir + name + ".trace", picture = dir + name + ".png";
        // Two worker threads take part, so equal output also shows that the scheduling of threads
        // does not affect the result.
        ASSERT_EQ(runProgram(new DropApp, {"--frames", "120", "--trace", trace, "--image", picture, "--threads", "2"}),
                  0);
        traces.push_back(readFile(trace));
        pictures.push_back(readFile(picture));
        std::remove(trace.c_str());
        std::remove(picture.c_str());
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(pictures[0], pictures[1]);
    // The two entities are ground and box. One step of 1/60 s lowers the box by less than 0.3
    // units, so its height already starts with 499 while x and y are unchanged.
    EXPECT_NE(traces[0].find("frame=1 time=0.0167 entities=2 box=30.0000,-20.0000,499."), std::string::npos)
        << traces[0].substr(0, 200);
}

namespace
{
    /// Notes the threads it runs on.
    struct ThreadTask : VThreadedTask
    {
        void Run() override
        {
            // The same task object runs on several workers at once, so the shared list needs the
            // lock.
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    };

    /// Loads the physics module on a pool of three workers, asks it to sync
    /// them again and compares the sync record with the host's statics.
    class SyncApp : public VAppImpl
    {
    public:
        explicit SyncApp(SyncRecorder& recorder) : m_recorder(recorder) {}
        void PreloadPlugins() override
        {
            // Must come before the load, as the first round of sync callbacks fires while the
            // module is loading.
            m_recorder.Register(true);
            zvMemoryInitUtil::SyncInfo before;
            vZentovPhysicsModuleGetSyncInfo(before);
            // Nothing to share before the module starts the kit.
            EXPECT_EQ(before.m_memoryRouter, nullptr);
            ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentov"));
            // Marks the end of the load's events, so the test can tell them from those of the sync
            // requested next.
            s_eventsAtLoad = m_recorder.m_events.size();
            vZentovPhysicsModule::GetInstance()->SyncThreadLocalStaticsInZvThreadPool();
            // The task lives on the stack, and its list is read right after the call, so the call
            // must not return before the workers are done.
            ThreadTask task;
            vZentovPhysicsModule::GetInstance()->PerformTaskOnAllThreads(task);
            s_taskThreads = task.threads;
        }
        void Init() override { LoadScene(OrvAppLoadSettings("zvEmpty.vscene")); }
        void AfterSceneLoaded(bool) override
        {
            zvMemoryInitUtil::SyncInfo info;
            vZentovPhysicsModuleGetSyncInfo(info);
            EXPECT_NE(info.m_memoryRouter, nullptr);
            // The record must hold the very pointers this program sees in its own statics; a
            // module with separate copies would give different addresses.
            EXPECT_EQ(info.m_memoryRouter, zvMemoryRouter::getInstancePtr());
            EXPECT_NE(info.m_memorySystem, nullptr);
            EXPECT_EQ(info.m_memorySystem, zvMemorySystem::getInstancePtr());
            EXPECT_NE(info.m_singletonInitList, nullptr);
            EXPECT_EQ(info.m_singletonInitList, zvSingletonInitNode::s_head);
            EXPECT_NE(info.m_mtCheckSection, nullptr);
            EXPECT_EQ(info.m_mtCheckSection, zvMultiThreadCheck::getGlobalCriticalSection());
            // Compared without a check for null, unlike the ones above: the two sides merely have
            // to agree.
            EXPECT_EQ(info.m_monitorStream, zvMonitorStream::getInstance());
            EXPECT_EQ(info.m_mtCheckStackTree, zvMultiThreadCheck::getSharedStackTree());
        }

        // Static because the application is deleted by the run before the test reads the values.
        static inline size_t s_eventsAtLoad = 0;
        static inline std::vector<std::thread::id> s_taskThreads;

    private:
        // A reference to the test's recorder, which must outlive the run: the unload at its end
        // still fires callbacks.
        SyncRecorder& m_recorder;
    };
} // namespace

TEST_F(EnginePhysics, SyncCallbacksFireOnTheMainThreadAndOnceOnEveryWorkerAndTheRecordIsTheHosts)
{
    VCatalogue::AddScene("zvEmpty.vscene", [] {});
    SyncRecorder recorder;
    ASSERT_EQ(runProgram(new SyncApp(recorder), {"--frames", "2", "--threads", "3"}), 0);
    // Only now, after the run, so that the unsync callbacks of the unload are recorded too.
    recorder.Register(false);

    const std::thread::id main = std::this_thread::get_id();
    using Threads = std::vector<std::thread::id>;
    using ThreadSet = std::set<std::thread::id>;
    // Comparing with a one-element list checks the thread and the count together: one firing, on
    // the main thread.
    EXPECT_EQ(recorder.ThreadsOf(vZentovPhysicsModule::OnSyncStatics), Threads{main});
    EXPECT_EQ(recorder.ThreadsOf(vZentovPhysicsModule::OnUnsyncStatics), Threads{main});
    // At load, on request, at unload and for a task: the same three workers, each once.
    const size_t atLoad = SyncApp::s_eventsAtLoad;
    const Threads first = recorder.ThreadsOf(vZentovPhysicsModule::OnSyncThreadLocalStatics, 0, atLoad);
    // Runs from the load to the end of the record, so a further sync later in the run would show
    // up as more than three entries.
    const Threads again = recorder.ThreadsOf(vZentovPhysicsModule::OnSyncThreadLocalStatics, atLoad);
    const Threads unsync = recorder.ThreadsOf(vZentovPhysicsModule::OnUnsyncThreadLocalStatics);
    // The set drops duplicates. Three entries in the list and three in the set mean that no worker
    // fired twice.
    const ThreadSet workers(first.begin(), first.end());
    EXPECT_EQ(workers.size(), 3u);
    EXPECT_EQ(workers.count(main), 0u);
    const Threads task = SyncApp::s_taskThreads;
    for (const Threads* threads : {&first, &again, &unsync, &task})
    {
        EXPECT_EQ(threads->size(), 3u);
        EXPECT_EQ(ThreadSet(threads->begin(), threads->end()), workers);
    }
    // The workers are unsynced before the main thread's statics.
    ASSERT_FALSE(recorder.m_events.empty());
    // Being last places the main thread's unsync after those of the workers.
    EXPECT_EQ(recorder.m_events.back().callback, &vZentovPhysicsModule::OnUnsyncStatics);
}

TEST_F(EnginePhysics, BodiesComeWithTheModuleLeaveWithTheirComponentAndDegenerateOnesAreRefused)
{
    zvvLogRecorder log;
    // This fixture has no recorder of its own, so the test installs one to count the refusals and
    // restores the previous one at the end.
    zvvLogRecorder* previous = zvvLog::SetRecorder(&log);
    OrvBaseEntity_cl* entity = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {100.0f, 0.0f, 300.0f});
    auto* component = new vZentovRigidBody;
    entity->AddComponent(component);
    auto* stays = new vZentovRigidBody;
    // This body is left attached to the end, to show what unloading the module does to it.
    Orvex::Game.CreateEntity("OrvBaseEntity_cl", {-300.0f, 0.0f, 0.0f})->AddComponent(stays);
    struct Settings
    {
        zvvVec3 halfExtents;
        float mass;
        int motion;
    };
    // One bad value per row: a zero, negative or NaN extent, then a zero or NaN mass. The bad
    // extents are spread over three motion types, as they are refused whatever the type; the bad
    // masses are on dynamic bodies.
    const Settings degenerate[] = {{{0.0f, 50.0f, 50.0f}, 1.0f, vZentovRigidBody::MOTION_DYNAMIC},
                                   {{50.0f, -1.0f, 50.0f}, 1.0f, vZentovRigidBody::MOTION_FIXED},
                                   {{50.0f, 50.0f, NAN}, 1.0f, vZentovRigidBody::MOTION_KEYFRAMED},
                                   {{50.0f, 50.0f, 50.0f}, 0.0f, vZentovRigidBody::MOTION_DYNAMIC},
                                   {{50.0f, 50.0f, 50.0f}, NAN, vZentovRigidBody::MOTION_DYNAMIC}};
    std::vector<vZentovRigidBody*> refused;
    for (const Settings& s : degenerate)
    {
        auto* c = new vZentovRigidBody;
        c->Shape_HalfExtents = s.halfExtents;
        c->Mass = s.mass;
        c->Motion_Type = s.motion;
        Orvex::Game.CreateEntity("OrvBaseEntity_cl", {})->AddComponent(c);
        refused.push_back(c);
    }
    // Without the module a component is just settings and has no body.
    EXPECT_EQ(component->GetZvRigidBody(), nullptr);

    ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentov"));
    vZentovPhysicsModule* physics = vZentovPhysicsModule::GetInstance();
    // Loading the module gives bodies to components that were added before it, so the same
    // component now has one.
    zvpRigidBody* body = component->GetZvRigidBody();
    ASSERT_NE(body, nullptr);
    EXPECT_NE(stays->GetZvRigidBody(), nullptr);
    physics->MarkForRead();
    EXPECT_EQ(body->getWorld(), physics->GetPhysicsWorld());
    // The entity stands at (100, 0, 300) in centimetres, which is (1, 0, 3) in metres.
    EXPECT_EQ(body->getPosition().getComponent<0>(), 1.0f);
    EXPECT_EQ(body->getPosition().getComponent<2>(), 3.0f);
    physics->UnmarkForRead();
    // Goes in and comes back in engine units, 250 cm per second, through a body that works in
    // metres.
    component->SetLinearVelocity({250.0f, 0.0f, 0.0f});
    EXPECT_NEAR(component->GetLinearVelocity().x, 250.0f, 1e-3f);

    physics->Step(1.0f / 60.0f);
    // The second step gives a refused component another chance to be reported, which the message
    // count below would reveal.
    physics->Step(1.0f / 60.0f);
    for (vZentovRigidBody* c : refused)
    {
        EXPECT_EQ(c->GetZvRigidBody(), nullptr);
    }
    // Reported once each, not once a frame.
    EXPECT_EQ(log.m_messages.size(), std::size(degenerate));

    // The extra reference keeps the body alive when its component lets go, so its world can still
    // be read afterwards.
    body->addReference();
    entity->RemoveComponent(component);
    EXPECT_EQ(body->getWorld(), nullptr);
    // The body is marked for write before the reference is dropped, because that release may be
    // the one that destroys it.
    body->markForWrite();
    body->removeReference();

    // The module takes the bodies with it.
    Orvex::Plugins.UnloadAllPlugins();
    EXPECT_EQ(stays->GetZvRigidBody(), nullptr);
    // The world goes before the recorder is switched back, and the local recorder has to be
    // uninstalled before it leaves scope.
    Orvex::DeInitWorld();
    zvvLog::SetRecorder(previous);
}

TEST_F(EnginePhysics, UnsetExtentsTakeTheMeshBoxTimesScalingAndAngularVelocityIsInDegrees)
{
    ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentov"));
    OrvBaseEntity_cl* box = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 300.0f}, "zvTest/Box.model");
    // The mesh box is 50 units to either side, so the extents become 50, 50 * 0.6 = 30 and 50 *
    // 0.3 = 15.
    box->SetScaling({1.0f, 0.6f, 0.3f});
    auto* component = new vZentovRigidBody;
    // Set before there is a body, so the component has to keep the value and pass it on when the
    // body is built.
    component->SetAngularVelocity({0.0f, 0.0f, 90.0f});
    box->AddComponent(component);
    auto* bare = new vZentovRigidBody;
    Orvex::Game.CreateEntity("OrvBaseEntity_cl", {500.0f, 0.0f, 300.0f})->AddComponent(bare);

    const zvvVec3 resolved = component->GetResolvedHalfExtents();
    EXPECT_NEAR(50.0f, resolved.x, 1e-4f);
    EXPECT_NEAR(30.0f, resolved.y, 1e-4f);
    EXPECT_NEAR(15.0f, resolved.z, 1e-4f);
    // No mesh: a 1 m cube.
    EXPECT_EQ(zvvVec3(50.0f, 50.0f, 50.0f), bare->GetResolvedHalfExtents());
    zvpRigidBody* body = component->GetZvRigidBody();
    ASSERT_NE(body, nullptr);
    vZentovPhysicsModule::GetInstance()->MarkForRead();
    // The cast relies on the component building a box shape. Its half extents are in metres: 50,
    // 30 and 15 units become 0.5, 0.3 and 0.15.
    const zvVector4f& half = static_cast<const zvpBoxShape*>(body->getCollidable()->getShape())->getHalfExtents();
    EXPECT_NEAR(0.5f, half.getComponent<0>(), 1e-5f);
    EXPECT_NEAR(0.3f, half.getComponent<1>(), 1e-5f);
    EXPECT_NEAR(0.15f, half.getComponent<2>(), 1e-5f);
    // The body holds radians per second, so 90 degrees become pi / 2. The component turns them
    // back into 90 below.
    EXPECT_NEAR(3.14159265f / 2.0f, body->getAngularVelocity().getComponent<2>(), 1e-5f);
    vZentovPhysicsModule::GetInstance()->UnmarkForRead();
    EXPECT_NEAR(90.0f, component->GetAngularVelocity().z, 1e-3f);
    Orvex::Plugins.UnloadAllPlugins();
    Orvex::DeInitWorld();
}

TEST(vZentovConversionUtils, TransformBecomesAnEngineMatrixAndAPositionInCentimetres)
{
    zvRotationf rotation;
    // A quarter turn about z, in radians. It is not a symmetric matrix, so mixing up rows and
    // columns in the conversion would show.
    rotation.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), 1.5707963f);
    zvTransformf transform;
    transform.set(rotation, zvVector4f(1.0f, -2.0f, 0.25f, 0.0f));
    zvvMat3 matrix;
    zvvVec3 position;
    vZentovConversionUtils::PhysTransformToOrvMatVec(transform, matrix, position);
    // Metres times 100, with the sign kept: (1, -2, 0.25) becomes (100, -200, 25).
    EXPECT_EQ(position, zvvVec3(100.0f, -200.0f, 25.0f));
    // A quarter turn about z takes x to y: the first column is (0, 1, 0).
    const zvvVec3 x = matrix * zvvVec3{1.0f, 0.0f, 0.0f};
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);
    EXPECT_NEAR(x.y, 1.0f, 1e-6f);
    EXPECT_NEAR(x.z, 0.0f, 1e-6f);
    // The two scales have to be exact reciprocals in float, so that a length converted there and
    // back does not drift through the factors.
    EXPECT_EQ(vZentovConversionUtils::m_cachedOrvex2ZentovScale * vZentovConversionUtils::m_cachedZentov2OrvexScale,
              1.0f);
}
