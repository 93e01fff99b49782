/*
 * Runs the car game inside the test process, one scripted frame at a time, and compares the
 * vehicle, the effects, the timer and the callbacks with expected values. A fixture test normally
 * calls start(), which initialises the plug-in and loads a scene, then frame() with the key codes
 * held in that frame, and reads the state through the accessors. The game, the vehicle and the
 * engine are process-wide objects, so set-up and tear-down reset them around each test. The last
 * test instead runs the launcher as a separate process and reads its output and trace.
 */
#include <DunerigApp.h>
#include <DunerigGame.h>
#include <DunerigPlugin.h>
#include <Vehicle.h>
#include <vZentovSyncStaticsCallbackHandler.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>
#include <Rigidsim/Vehicle/DriverInput/Default/zvpVehicleDefaultAnalogDriverInput.h>
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>
#include <Rigidsim/Vehicle/Transmission/Default/zvpVehicleDefaultTransmission.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Effects/OrvScreenMask.h>
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Input/VInput.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vFmod/vFmodEnginePlugin.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // The time of one frame at the 60 ticks per second the game fixes; the steering tests work out
    // their expected changes from it.
    constexpr float DT = 1.0f / 60.0f;
    // Speeds are written in mph and divided by this for the physics, which takes metres per
    // second: 120 mph becomes about 53.6.
    constexpr float MPH_PER_METRE_PER_SECOND = 2.2369363f;

    // The callbacks the sync handler has to be registered on between the plug-in's init and
    // de-init; the list below is the same for the game object.
    VCallback* const kPhysicsCallbacks[] = {
        &vZentovPhysicsModule::OnSyncStatics, &vZentovPhysicsModule::OnUnsyncStatics,
        &vZentovPhysicsModule::OnSyncThreadLocalStatics, &vZentovPhysicsModule::OnUnsyncThreadLocalStatics};
    VCallback* const kGameCallbacks[] = {&Orvex::Callbacks.OnEngineInit, &Orvex::Callbacks.OnAfterSceneLoaded,
                                         &Orvex::Callbacks.OnWorldDeInit, &Orvex::Callbacks.OnUpdateSceneFinished,
                                         &vZentovVisualDebugger::OnCreatingContexts};

    // Collects what the command writes to stdout. The exit status is dropped and a pipe that can't
    // be opened gives an empty string, so a caller that needs stderr or the status must put them
    // into the output through the shell.
    std::string runCommand(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            {
                out.append(buffer, n);
            }
            pclose(pipe);
        }
        return out;
    }

    /// The plug-in linked into the test with the engine: the game runs on the
    /// physics module's world, frame by frame as the engine runs them.
    class Dunerig : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The engine's state outlives a test, so it is reset here as well as in TearDown.
            OrvEngine::ResetForRun();
            // One-shot triggers compare a frame with the one before, so two empty frames are
            // needed to leave no key of an earlier test in either.
            VInputManagerPC::GetKeyboard().BeginFrame({});
            VInputManagerPC::GetKeyboard().BeginFrame({});
            // Set before the application is made, so that reports from its constructor are
            // recorded too.
            zvvLog::SetRecorder(&m_log);
            m_app = new DunerigApp;
        }

        void TearDown() override
        {
            // The world goes down while the plug-in and the application still exist, since the
            // game is registered on the world's de-init callback.
            Orvex::DeInitWorld();
            // The count is 0 when a test never initialised the plug-in or has already
            // de-initialised it; de-init runs only against an init that is still open.
            if (GetEnginePlugin()->GetInitCount() > 0)
            {
                GetEnginePlugin()->DeInitEnginePlugin();
            }
            Orvex::Plugins.UnloadAllPlugins();
            delete m_app;
            OrvEngine::ResetForRun();
            // Comes last: the steps above may still log, and m_log dies with the fixture, so the
            // log must not keep its address.
            zvvLog::SetRecorder(nullptr);
        }

        /// Plug-in init (with the physics and sound modules), then the scene; the game starts on it.
        void start(const char* scene = "Scenes/Dunerig.vscene")
        {
            // The init banner has no line end; it is captured here so that a test can compare it
            // exactly.
            testing::internal::CaptureStdout();
            GetEnginePlugin()->InitEnginePlugin();
            m_initText = testing::internal::GetCapturedStdout();
            // The scene has to be in the catalogue before it can be loaded by name. A test with a
            // scene of its own adds that one before it calls start().
            DunerigAddScene();
            m_app->LoadScene(OrvAppLoadSettings(scene));
        }

        void frame(const std::vector<int>& keys = {})
        {
            // The order matters: keys first, so that the frame sees them, then the clock, the
            // physics step and the components. The game's callback comes last and therefore works
            // on the positions and speeds after the step.
            VInputManagerPC::GetKeyboard().BeginFrame(keys);
            // Fetched anew in each frame, because starting and stopping the game exchange the
            // engine's timer.
            IVTimer* timer = Orvex::GetTimer();
            timer->Update();
            vZentovPhysicsModule::GetInstance()->Step(timer->GetTimeDifference());
            OrvEngine::TickComponents(timer->GetTimeDifference());
            Orvex::Callbacks.OnUpdateSceneFinished.TriggerCallbacks();
        }

        void frames(int n, const std::vector<int>& keys = {})
        {
            for (int i = 0; i < n; ++i)
            {
                frame(keys);
            }
        }

        // These accessors return the live process-wide objects, not copies. chassis() and status()
        // go through m_vehicle, which is null when the scene had no complete car, so they may be
        // used only after a start that built one.
        DunerigGame& game() { return DunerigStatics::game(); }
        Vehicle& vehicle() { return DunerigStatics::vehicle(); }
        zvpRigidBody* chassis() { return vehicle().m_vehicle->getChassis(); }
        zvpVehicleDriverInputAnalogStatus& status()
        {
            // The cast is unchecked and relies on the vehicle having been set up with an analogue
            // device status. Tests also write through the reference, for instance to preset the
            // steering position.
            return *static_cast<zvpVehicleDriverInputAnalogStatus*>(vehicle().m_vehicle->m_deviceStatus);
        }
        zvpWorld* world() { return vZentovPhysicsModule::GetInstance()->GetPhysicsWorld(); }

        void setChassisVelocity(const zvVector4f& velocity)
        {
            // A body in the world may be changed only between the world's write marks.
            world()->markForWrite();
            chassis()->setLinearVelocity(velocity);
            world()->unmarkForWrite();
        }

        bool reported(const std::string& expression) const
        {
            // A record holds the failed expression, then a '|' and further text; only the part
            // before the first '|' is compared, and it must match whole. A record without '|' is
            // compared as it is.
            return std::any_of(m_log.m_assertions.begin(), m_log.m_assertions.end(),
                               [&](const std::string& a) { return a.substr(0, a.find('|')) == expression; });
        }

        zvvLogRecorder m_log;
        DunerigApp* m_app = nullptr;
        std::string m_initText;
    };

    TEST_F(Dunerig, PluginEntryInitAndDeInit)
    {
        // Repeated calls must return the same object, because its init count is what tells whether
        // a de-init is still due.
        EXPECT_EQ(GetEnginePlugin(), GetEnginePlugin());
        EXPECT_STREQ("DunerigPlugin", GetEnginePlugin()->getPluginName());
        start();
        EXPECT_EQ("-------------INIT DunerigPlugin--------------------", m_initText);
        for (VCallback* callback : kPhysicsCallbacks)
        {
            EXPECT_TRUE(callback->IsRegistered(&DunerigStatics::syncHandler()));
        }
        for (VCallback* callback : kGameCallbacks)
        {
            EXPECT_TRUE(callback->IsRegistered(&game()));
        }
        EXPECT_TRUE(Orvex::IsModuleRegistered(&DunerigStatics::module()));
        EXPECT_TRUE(Orvex::Plugins.IsPluginLoaded("vZentov"));
        EXPECT_TRUE(Orvex::Plugins.IsPluginLoaded("vFmodEnginePlugin"));
        EXPECT_TRUE(m_log.m_fatalErrors.empty());
        EXPECT_TRUE(game().m_running);

        testing::internal::CaptureStdout();
        GetEnginePlugin()->DeInitEnginePlugin();
        EXPECT_EQ("-------------DEINIT DunerigPlugin--------------------", testing::internal::GetCapturedStdout());
        // With the count at 0, TearDown leaves the plug-in alone and does not de-initialise it a
        // second time.
        EXPECT_EQ(0, GetEnginePlugin()->GetInitCount());
        EXPECT_FALSE(game().m_running) << "de-init stops the game";
        EXPECT_FALSE(Orvex::IsModuleRegistered(&DunerigStatics::module()));
        for (VCallback* callback : kPhysicsCallbacks)
        {
            EXPECT_FALSE(callback->IsRegistered(&DunerigStatics::syncHandler()));
        }
        for (VCallback* callback : kGameCallbacks)
        {
            EXPECT_FALSE(callback->IsRegistered(&game()));
        }
    }

    // Linked into its host, the plug-in's statics are the host's: a sync must
    // neither copy nor, on unsync, take the host's statics down.
    TEST_F(Dunerig, SyncCopiesNothingFromItsOwnKitANullRouterOrAForeignSender)
    {
        start();
        // Remembered before any sync, to show afterwards that the host's router and system were
        // neither replaced nor cleared.
        zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
        zvMemorySystem* system = zvMemorySystem::getInstancePtr();
        ASSERT_NE(nullptr, router);

        // Static, because the lambda handed over as the source captures nothing and can still
        // reach it.
        static zvMemoryInitUtil::SyncInfo s_info;
        vZentovSyncStaticsCallbackHandler::setSyncInfoSource([](zvMemoryInitUtil::SyncInfo& out) { out = s_info; });
        struct Case
        {
            const char* name;
            zvMemoryRouter* router;
            zvMemorySystem* system;
            bool ownList;
        };
        // The address 16 is made up and only compared: a handler that copied the system despite
        // the null router would be caught by the comparison with the real one below.
        const Case cases[] = {{"own kit", router, system, true},
                              {"null router", nullptr, reinterpret_cast<zvMemorySystem*>(16), false}};
        VCallback foreign;
        for (const Case& c : cases)
        {
            // Cleared for each case, so that no field of the case before is handed out again.
            s_info = {};
            s_info.m_memoryRouter = c.router;
            s_info.m_memorySystem = c.system;
            s_info.m_singletonInitList = c.ownList ? zvSingletonInitNode::s_head : nullptr;
            // Sync, sync, unsync; the thread's own slots only for the own kit (another's would clear them).
            for (VCallback* sender : {&vZentovPhysicsModule::OnSyncStatics, &vZentovPhysicsModule::OnSyncStatics,
                                      &vZentovPhysicsModule::OnSyncThreadLocalStatics,
                                      c.ownList ? &vZentovPhysicsModule::OnUnsyncThreadLocalStatics : &foreign,
                                      &vZentovPhysicsModule::OnUnsyncStatics})
            {
                sender->TriggerCallbacks();
            }
            EXPECT_FALSE(vZentovSyncStaticsCallbackHandler::isSynced()) << c.name;
            EXPECT_EQ(router, zvMemoryRouter::getInstancePtr()) << c.name;
            EXPECT_EQ(system, zvMemorySystem::getInstancePtr()) << c.name;
            // An unsync that took the statics down would have emptied the list of singletons that
            // the host itself uses.
            EXPECT_NE(nullptr, zvSingletonInitNode::s_head) << c.name;
        }

        // A foreign record, but the sender is none of the four callbacks.
        s_info = {};
        // Made-up addresses again: with a router that is neither null nor the host's own, only the
        // unknown sender can keep the handler from syncing.
        s_info.m_memoryRouter = reinterpret_cast<zvMemoryRouter*>(32);
        s_info.m_memorySystem = reinterpret_cast<zvMemorySystem*>(48);
        OrvCallbackDataObject_cl data(&foreign);
        // Called directly, because the handler is not registered on this callback and a trigger
        // would not reach it.
        DunerigStatics::syncHandler().OnHandleCallback(&data);
        EXPECT_FALSE(vZentovSyncStaticsCallbackHandler::isSynced());
        EXPECT_EQ(router, zvMemoryRouter::getInstancePtr());

        // A worker thread's slots stay as they are when the module hands out no router.
        s_info.m_memoryRouter = nullptr;
        // A new thread starts with an empty router slot, so null afterwards means that nothing was
        // written. It is joined at once, so s_info does not change while the thread reads it.
        std::thread(
            []
            {
                vZentovSyncStaticsCallbackHandler::syncThreadLocalStatics();
                EXPECT_EQ(nullptr, zvMemoryRouter::getInstancePtr());
            })
            .join();
        // The source is a process-wide setting, and later tests sync too, so the one that reads
        // s_info is taken out again.
        vZentovSyncStaticsCallbackHandler::setSyncInfoSource(nullptr);
    }

    TEST_F(Dunerig, ProductFeaturesRequestTheComponentsAndPlaceholdersAreMadeByName)
    {
        start();
        const char* const components[] = {"zvpHeightFieldAgent",
                                          "zvpSimulation",
                                          "zvpContinuousSimulation",
                                          "zvpMultiThreadedSimulation",
                                          "zvpAccurateInertiaTensorComputer",
                                          "zvp3AxisSweep",
                                          "zvpTreeBroadPhase",
                                          "zvpTreeBroadPhase32",
                                          "zvpSampledHeightField_AllCasts"};
        // Walks the linked list of optional components by name. A component that is not in the
        // list counts as not requested, so a missing one fails the test as well.
        auto requested = [](const char* name)
        {
            for (zvOptionalComponent* c = zvOptionalComponent::getFirst(); c; c = c->getNext())
            {
                if (std::strcmp(c->getName(), name) == 0)
                {
                    return c->isRequested();
                }
            }
            return false;
        };
        EXPECT_EQ(33, dunerigFeatureHookCount());
        // What an earlier start-up registered is dropped, not doubled.
        zvVersionPatchManager& patches = zvVersionPatchManager::getInstance();
        // Stands for an earlier start-up: this set is already registered when the product features
        // register theirs, and the count of 558 below would be higher if it stayed in twice.
        registerCommonPatchesSet10(patches);
        registerProductFeaturesGame();
        for (const char* name : components)
        {
            EXPECT_TRUE(requested(name)) << name;
        }
        // The catalogue without the AI sets, validated and ordered.
        EXPECT_EQ(558, patches.getNumPatches());
        // An index of 0 or more means that the patch is in the catalogue, a negative one that it
        // is not, as expected for the AI class.
        EXPECT_GE(patches.getPatchIndex(patches.getUid("zvpMotion", 0)), 0);
        EXPECT_LT(patches.getPatchIndex(patches.getUid("zvaiCharacter", 4)), 0);

        OrvBaseEntity_cl* placeholder = Orvex::Game.CreateEntity("DunerigPluginPlaceholder", {0.0f, 0.0f, 0.0f});
        ASSERT_NE(nullptr, placeholder);
        EXPECT_EQ(&DunerigPluginPlaceholder::classDunerigPluginPlaceholder, placeholder->GetTypeId());
        EXPECT_EQ(&OrvBaseEntity_cl::classOrvBaseEntity_cl,
                  DunerigPluginPlaceholder::classDunerigPluginPlaceholder.m_pBaseClass);
        // The same size as the base class: the placeholder adds a type of its own but no data.
        EXPECT_EQ(int(sizeof(OrvBaseEntity_cl)), DunerigPluginPlaceholder::classDunerigPluginPlaceholder.m_iObjectSize);
        EXPECT_EQ(placeholder, vchecked_cast<DunerigPluginPlaceholder*>(placeholder));
        OrvBaseEntity_cl* plain = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 0.0f});
        // A checked cast to the wrong type returns null and also reports an assertion, whose
        // expression is looked up next.
        EXPECT_EQ(nullptr, vchecked_cast<DunerigPluginPlaceholder*>(plain));
        EXPECT_TRUE(reported("pResult == vdynamic_cast<TargetTypePointer>(pObject)"));
    }

    TEST_F(Dunerig, WithoutCruiserNothingStarts)
    {
        // The scene holds one entity without the key \"Cruiser\", so the game finds no car to
        // start on.
        VCatalogue::AddScene("Scenes/NoCruiser.vscene",
                             [] {
                                 Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 0.0f});
                             });
        // Both are taken before the start; finding the same pointers afterwards shows that a game
        // that does not start exchanges neither the timer nor the controller.
        IVTimer* engineTimer = Orvex::GetTimer();
        IVisSceneUpdateController_cl* controller = Orvex::GetApplication()->GetSceneUpdateController();
        start("Scenes/NoCruiser.vscene");
        EXPECT_FALSE(game().m_running);
        EXPECT_EQ(nullptr, game().m_inputMap);
        EXPECT_EQ(engineTimer, Orvex::GetTimer());
        EXPECT_EQ(controller, Orvex::GetApplication()->GetSceneUpdateController());
        EXPECT_EQ(nullptr, vehicle().m_vehicle);
    }

    TEST_F(Dunerig, StartMapsTheKeysAndFixesTheStepStopRestoresTheTimerOnce)
    {
        // The timer that stopping the game has to put back; it must be read before start()
        // replaces it.
        IVTimer* engineTimer = Orvex::GetTimer();
        start();
        ASSERT_TRUE(game().m_running);
        auto* controller =
            dynamic_cast<VFixStepSceneUpdateController*>(Orvex::GetApplication()->GetSceneUpdateController());
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(60, controller->m_iTicksPerSecond);
        EXPECT_EQ(2, controller->m_iMaxTicks);
        EXPECT_TRUE(controller->m_bFixed);
        ASSERT_NE(nullptr, dynamic_cast<VFixStepTimer*>(Orvex::GetTimer()));
        EXPECT_EQ(Orvex::GetTimer(), DunerigStatics::timer().GetPtr());

        // Ordered by trigger: the key at index trigger - 1 belongs to that trigger, so 209 fires
        // trigger 1 and 211 fires trigger 8.
        const int keys[8] = {209, 159, 160, 157, 158, 142, 161, 211};
        for (int trigger = 1; trigger <= 8; ++trigger)
        {
            EXPECT_EQ(1, game().m_inputMap->GetMappingCount(trigger)) << trigger;
            VInputManagerPC::GetKeyboard().BeginFrame({keys[trigger - 1]});
            EXPECT_NE(0.0f, game().m_inputMap->GetTrigger(trigger)) << trigger;
            // The same key in a second frame counts as held, no longer as pressed: triggers 1 and
            // 8 fall back to 0, while the other six stay on for as long as the key is down.
            VInputManagerPC::GetKeyboard().BeginFrame({keys[trigger - 1]});
            const bool once = trigger == 1 || trigger == 8;
            EXPECT_EQ(once, game().m_inputMap->GetTrigger(trigger) == 0.0f) << "held, trigger " << trigger;
        }

        game().setRunning(false);
        EXPECT_EQ(engineTimer, Orvex::GetTimer());
        EXPECT_EQ(nullptr, DunerigStatics::timer().GetPtr());
        EXPECT_EQ(nullptr, game().m_inputMap);
        EXPECT_EQ(controller, Orvex::GetApplication()->GetSceneUpdateController()) << "the controller stays";
        // Another timer is installed after the stop. If the second stop restored the engine's
        // timer again, it would throw this one out.
        VSmartPtr<VFixStepTimer> other = new VFixStepTimer(30);
        Orvex::SetTimer(other);
        game().setRunning(false);
        EXPECT_EQ(other.GetPtr(), Orvex::GetTimer()) << "a second stop does nothing";
        // Takes the test's timer out of the engine again.
        Orvex::SetTimer(nullptr);
    }

    TEST_F(Dunerig, KeysGivePedalHandbrakeReverseAndSteering)
    {
        start();
        // Half a second for the car to settle on its wheels before speeds are set.
        frames(30);
        struct Row
        {
            std::vector<int> keys;
            float mph;
            float pedal;
            bool handbrake, reverse;
        };
        // Forward is a negative pedal. 157 wins over 158, and 142 sets the pedal to 0 even with
        // 157 down. 158 depends on the speed: at 0 and 4 mph it reverses with pedal 0.6, at 12 mph
        // it brakes with the handbrake instead.
        const Row rows[] = {
            {{157}, 0.0f, -0.3f, false, false},    {{157, 158}, 0.0f, -0.3f, false, false},
            {{158}, 0.0f, 0.6f, false, true},      {{158}, 4.0f, 0.6f, false, true},
            {{158}, 12.0f, 0.0f, true, false},     {{142}, 0.0f, 0.0f, true, false},
            {{142, 157}, 0.0f, 0.0f, true, false}, {{}, 0.0f, 0.0f, false, false},
        };
        for (const Row& row : rows)
        {
            // Set anew for each row, so that the motion of the row before does not decide its
            // case; 4 mph is about 1.79 m/s and 12 mph about 5.36 m/s.
            setChassisVelocity(zvVector4f(row.mph / MPH_PER_METRE_PER_SECOND, 0.0f, 0.0f));
            // The step of the frame changes the speed a little; the rows keep clear of 5 mph.
            frame(row.keys);
            EXPECT_FLOAT_EQ(row.pedal, status().m_positionY) << row.keys.size() << " keys at " << row.mph;
            EXPECT_EQ(row.handbrake, bool(status().m_handbrakeButtonPressed)) << row.mph;
            EXPECT_EQ(row.reverse, bool(status().m_reverseButtonPressed)) << row.mph;
        }

        // Left and right together steer as neither does: back to the centre.
        status().m_positionX = 0.5f;
        // With both keys down the position moves back to the centre at 2 per second: from 0.5 to
        // 0.5 - 2/60, about 0.467.
        frame({159, 160});
        EXPECT_NEAR(0.5f - 2.0f * DT, status().m_positionX, 1e-6f);

        const bool asynchronous = vZentovPhysicsModule::GetInstance()->GetUseAsynchronousPhysics();
        frame({209});
        EXPECT_NE(asynchronous, vZentovPhysicsModule::GetInstance()->GetUseAsynchronousPhysics());
        // The key is still down from the frame before, so this frame must not switch the mode
        // back.
        frame({209});
        EXPECT_NE(asynchronous, vZentovPhysicsModule::GetInstance()->GetUseAsynchronousPhysics()) << "once per press";
    }

    TEST_F(Dunerig, SteeringInputMovesAtItsRateAndRecentres)
    {
        start();
        frame();
        Vehicle& v = vehicle();
        status().m_positionX = 0.0f;
        // The first argument is a rate per second: 3.0 over one frame of 1/60 s gives 0.05.
        v.setInput(3.0f, 0.0f, false, false, false);
        EXPECT_NEAR(0.05f, status().m_positionX, 1e-6f);
        float x = status().m_positionX;
        for (int i = 0; i < 3 && x != 0.0f; ++i)
        {
            // Without steering input a call takes 2/60, about 0.033, off the position. From 0.05
            // that leaves about 0.017, already inside the range that snaps to 0, so three calls
            // are enough.
            v.setInput(0.0f, 0.0f, false, false, false);
            const float expected = x - 2.0f * DT;
            x = status().m_positionX;
            EXPECT_TRUE(x == 0.0f || std::fabs(x - expected) < 1e-6f) << x;
        }
        EXPECT_EQ(0.0f, x) << "snaps to the centre within 0.05";
        // With the last argument set, the position reaches its end at 1.0 in a single call; at the
        // rate used above, 5.0 would give only 5/60, about 0.083.
        v.setInput(5.0f, 0.0f, false, false, true);
        EXPECT_EQ(1.0f, status().m_positionX);
    }

    TEST_F(Dunerig, PresentationFollowsTheCar)
    {
        start();
        frames(20);
        Vehicle& v = vehicle();
        setChassisVelocity(zvVector4f(0.0f, 0.0f, 0.0f));
        // update() is called without a frame, so no physics step changes the speed just set or,
        // further down, the engine speed written by hand.
        v.update();
        EXPECT_FLOAT_EQ(90.0f, v.m_speedArrowMask->GetRotationAngle());
        EXPECT_TRUE(v.m_speedArrowMask->GetUseRotation());
        setChassisVelocity(zvVector4f(120.0f / MPH_PER_METRE_PER_SECOND, 0.0f, 0.0f));
        v.update();
        // The needle turns from 90 degrees at rest to -270 at 120 mph, which is 3 degrees for each
        // mph.
        EXPECT_NEAR(-270.0f, v.m_speedArrowMask->GetRotationAngle(), 0.01f);

        v.m_enginePitch = 0.5f;
        v.m_vehicle->m_rpm = 1000.0f;
        v.update();
        EXPECT_EQ(0.5f, v.m_enginePitch);
        v.m_vehicle->m_rpm = 5000.0f;
        v.update();
        // One update at 5000 rpm raises the pitch by 1/6, from 0.5 to about 0.667, whereas the
        // update at 1000 rpm left it alone.
        EXPECT_NEAR(0.5f + 1.0f / 6.0f, v.m_enginePitch, 1e-5f);

        const zvvVec3 chassis = v.m_chassis->GetPosition();
        EXPECT_EQ(chassis, v.m_camera->GetPosition());
        EXPECT_EQ(v.m_chassis->GetActualOrientation(), v.m_camera->GetOrientation());
        // The light is placed 2500 units, or 25 m, behind the chassis along its own x axis, so it
        // moves with the car and keeps its direction.
        const zvvVec3 light = chassis - v.m_shadowLight->GetRotationMatrix() * zvvVec3(2500.0f, 0.0f, 0.0f);
        EXPECT_NEAR(0.0f, (v.m_shadowLight->GetPosition() - light).x, 1e-2f);
        EXPECT_NEAR(0.0f, (v.m_shadowLight->GetPosition() - light).z, 1e-2f);
        // The left wheels are turned over: their roll is half a turn from the right wheels'.
        for (int i = 0; i < 2; ++i)
        {
            const float rollRight = v.m_wheel[2 * i]->GetOrientation().z;
            const float rollLeft = v.m_wheel[2 * i + 1]->GetOrientation().z;
            // The remainder brings the difference into -180 to 180 before the comparison, so whole
            // turns do not matter: a difference of 540 also ends up as 180.
            EXPECT_NEAR(180.0f, std::fabs(std::remainder(rollLeft - rollRight, 360.0f)), 1.0f) << i;
        }
        // The speedometer: both masks blended, without depth, filtered, at the bottom left; the needle on top.
        for (const OrvScreenMask_cl* mask : {v.m_speedMask.GetPtr(), v.m_speedArrowMask.GetPtr()})
        {
            EXPECT_TRUE(mask->IsLoaded());
            EXPECT_EQ(OrvScreenMask_cl::TRANSP_ALPHA, mask->GetTransparency());
            EXPECT_EQ(0u, mask->GetStateFlags());
            EXPECT_TRUE(mask->GetFiltering());
            float x, y;
            mask->GetPos(x, y);
            EXPECT_FLOAT_EQ(32.0f, x);
            EXPECT_FLOAT_EQ(768.0f - 128.0f - 32.0f, y);
        }
        EXPECT_EQ(-10, v.m_speedArrowMask->GetOrder());
        float cx, cy;
        v.m_speedArrowMask->GetRotationCenter(cx, cy);
        // Half of the 128 used for the mask's height above, so the needle turns about the middle
        // of the dial.
        EXPECT_EQ(64.0f, cx);
        EXPECT_EQ(64.0f, cy);
        // The car stands: every effect is paused, in the game's grey.
        for (int i = 0; i < 4; ++i)
        {
            for (const OrvParticleEffect_cl* effect : {v.m_dustTrail[i], v.m_tyreMark[i]})
            {
                ASSERT_NE(nullptr, effect);
                EXPECT_TRUE(effect->IsPaused()) << i;
                EXPECT_EQ(VColorRef(75, 75, 75, 255), effect->GetAmbientColor());
            }
        }
        EXPECT_EQ("Particles\\Car_Tyremark_Sand.xml", v.m_tyreMark[0]->GetSourceEffect()->GetFilename());
        ASSERT_NE(nullptr, v.m_engineSound);
        EXPECT_EQ(17, v.m_engineSound->m_iFlags);
        EXPECT_EQ(128, v.m_engineSound->m_iPriority);
    }

    TEST_F(Dunerig, VehicleSetUpValues)
    {
        // The warning is written during start(), so stderr has to be captured around it.
        testing::internal::CaptureStderr();
        start();
        const std::string reports = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, reports.find("0x168A27BA"))
            << "the default simulation is installed with its warning";
        zvpVehicleInstance& car = *vehicle().m_vehicle;
        const zvpVehicleData& data = *car.m_data;
        EXPECT_TRUE(data.m_alreadyInitialised);
        ASSERT_EQ(2, data.m_numWheelsPerAxle.getSize());
        EXPECT_EQ(2, data.m_numWheelsPerAxle[0]);
        EXPECT_EQ(2, data.m_numWheelsPerAxle[1]);
        EXPECT_NEAR(19.62f, data.m_wheelParams[0].m_maxContactBodyAcceleration, 1e-4f);
        EXPECT_FLOAT_EQ(4.2f, data.m_wheelParams[1].m_maxFriction);
        EXPECT_FLOAT_EQ(4.1f, data.m_wheelParams[3].m_maxFriction);
        // Wheels 2 and 3 sit on axle 1, the rear one; wheels 0 and 1 on axle 0. The friction
        // values above differ by axle, 4.2 in front and 4.1 at the back.
        EXPECT_EQ(1, data.m_wheelParams[2].m_axle);
        const float angle = static_cast<zvpVehicleDefaultSteering*>(car.m_steering)->m_maxSteeringAngle;
        zvUint32 bits;
        // Compared bit by bit, so even the smallest rounding difference in how the angle is worked
        // out fails; memcpy reads the bits without breaking the aliasing rules.
        std::memcpy(&bits, &angle, sizeof(bits));
        EXPECT_EQ(0x3F32B8C3u, bits);
        const auto& transmission = *static_cast<zvpVehicleDefaultTransmission*>(car.m_transmission);
        EXPECT_NEAR(3.717f, transmission.m_primaryTransmissionRatio, 1e-3f);
        EXPECT_EQ(5, transmission.m_gearsRatio.getSize());
        EXPECT_EQ(2u, chassis()->getCollidable()->getBroadPhaseHandle()->getCollisionFilterInfo());
        EXPECT_EQ(3u, static_cast<zvpVehicleRayCastWheelCollide*>(car.m_wheelCollide)->m_wheelCollisionFilterInfo);
        EXPECT_EQ(world(), car.getWorld()) << "the vehicle is an action of the world";
        EXPECT_EQ(nullptr, vehicle().m_reorientAction->getWorld()) << "the reorient action waits for its key";

        // The rays of the wheels are filled in by a step, so one frame has to run before they are
        // read.
        frame();
        for (int i = 0; i < 4; ++i)
        {
            const zvpVehicleInstance::WheelInfo& w = car.m_wheelsInfo[i];
            zvVector4f ray;
            ray.setSub(w.m_rayEndPointWs, w.m_hardPointWs);
            EXPECT_NEAR(0.46479f + 0.36479f, ray.length<3>().getReal(), 1e-4f) << i;
            // The whole ray is about 0.83 long, so a z below -0.8 means that it points almost
            // straight down.
            EXPECT_LT(ray.getComponent<2>(), -0.8f) << "down the chassis's -z";
        }
    }

    TEST_F(Dunerig, DrivesShiftsReversesAndResets)
    {
        start();
        frames(30);
        // Entity positions are in centimetres, while the physics bodies use metres.
        const float x0 = vehicle().m_chassis->GetPosition().x;
        int topGear = 0;
        for (int i = 0; i < 300; ++i)
        {
            frame({157});
            // The highest gear is kept, since the gear at the end of the run could be a lower one.
            topGear = std::max(topGear, int(vehicle().m_vehicle->m_currentGear));
        }
        EXPECT_GT(vehicle().m_chassis->GetPosition().x - x0, 3000.0f) << "30 m or more along +x in 5 s";
        EXPECT_LT(std::fabs(vehicle().m_chassis->GetPosition().y), 100.0f);
        EXPECT_GE(topGear, 2) << "shifted up twice";

        // The handbrake at speed skids the rear wheels: their effects run where the wheels are.
        frames(20, {142});
        // Wheels 2 and 3 are the rear pair that the handbrake acts on.
        for (int i : {2, 3})
        {
            EXPECT_FALSE(vehicle().m_tyreMark[i]->IsPaused()) << i;
            EXPECT_FALSE(vehicle().m_dustTrail[i]->IsPaused()) << i;
            EXPECT_EQ(vehicle().m_wheel[i]->GetPosition(), vehicle().m_tyreMark[i]->GetPosition()) << i;
            // The dust grows with speed: 15 mph gives an intensity of 0.5.
            EXPECT_NEAR(vehicle().getSpeedMph() / 30.0f, vehicle().m_dustTrail[i]->GetIntensity(), 1e-4f) << i;
        }

        // Every movable body back where it was, the car and the loose boxes.
        frame({211});
        ASSERT_EQ(7, game().m_bodySnapshots.getSize());
        for (const DunerigGame::BodySnapshot& s : game().m_bodySnapshots)
        {
            zvVector4f d;
            // The reset runs after the physics step of its frame, so no gravity has acted since,
            // and position and speed can be compared within 1e-5.
            d.setSub(s.m_body->getPosition(), s.m_transform.getTranslation());
            EXPECT_LT(d.length<3>().getReal(), 1e-5f);
            EXPECT_LT(s.m_body->getLinearVelocity().length<3>().getReal(), 1e-5f);
        }

        // The car has to stand first, because at higher speed 158 would put on the handbrake
        // instead of reversing.
        frames(30);
        const float rest = vehicle().m_chassis->GetPosition().x;
        frames(120, {158});
        EXPECT_TRUE(vehicle().m_vehicle->m_isReversing);
        EXPECT_LT(vehicle().m_chassis->GetPosition().x, rest - 50.0f) << "158 from rest backs the car up";
    }

    TEST_F(Dunerig, ResetSkipsABodyThatLeftTheWorld)
    {
        start();
        frames(10);
        OrvBaseEntity_cl* box = Orvex::Game.SearchEntity("Box0");
        // A plain pointer, which stays valid after the release below only because the snapshot
        // keeps the body alive.
        zvpRigidBody* gone = box->GetComponentOfType<vZentovRigidBody>()->GetZvRigidBody();
        box->GetComponentOfType<vZentovRigidBody>()->ReleaseBody();
        ASSERT_EQ(nullptr, gone->getWorld()) << "the snapshot still holds the body";
        frame({211});
        // The entry stays in the list and only its reset is skipped, so the count is still 7.
        EXPECT_EQ(7, game().m_bodySnapshots.getSize());
    }

    TEST_F(Dunerig, ReorientRightsACarOnItsSideOnce)
    {
        start();
        frames(10);
        zvTransformf side = chassis()->getTransform();
        zvQuaternionf roll;
        // A quarter turn about the x axis, along which the car points, lays it on its side.
        roll.setAxisAngle(zvVector4f(1.0f, 0.0f, 0.0f), 1.5707964f);
        side.setRotation(roll);
        // Raised to 1 m, so that the turned chassis does not start inside the ground.
        side.getTranslation().setComponent<2>(1.0f);
        world()->markForWrite();
        chassis()->setTransform(side);
        world()->unmarkForWrite();
        frame({161});
        // The key is down for a second frame; the action must not be added to the world again.
        frame({161});
        EXPECT_EQ(world(), vehicle().m_reorientAction->getWorld());
        EXPECT_EQ(2, chassis()->getActions().getSize()) << "the vehicle and the reorient action, once";
        frames(600);
        // The third column is the chassis's own z axis in world space, and its z component is the
        // cosine of the tilt: 1 when upright, 0 on its side. The limit, cos 10 degrees, is about
        // 0.985.
        const zvVector4f& up = chassis()->getTransform().getRotation().getColumn<2>();
        EXPECT_GT(up.getComponent<2>(), std::cos(10.0f / 57.29578f)) << "upright 10 s later";
    }

    TEST_F(Dunerig, MissingSceneObjectsAreReportedAndSkipped)
    {
        VCatalogue::AddScene(
            "Scenes/OnlyCruiser.vscene",
            []
            {
                OrvBaseEntity_cl* e = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 20.0f});
                e->SetEntityKey("Cruiser");
            });
        start("Scenes/OnlyCruiser.vscene");
        // These are the texts of the failed assertions, so they have to match the expressions in
        // the game's code to the letter.
        for (const char* what : {"m_camera", "m_wheel[wi]", "m_shadowLight", "vRigidBody != 0"})
        {
            EXPECT_TRUE(reported(what)) << what;
        }
        EXPECT_EQ(nullptr, vehicle().m_vehicle);
        // Driving, reorienting and resetting are all asked for while there is no vehicle; the
        // frames must run through without using the null pointer.
        frames(3, {157, 161, 211});
        game().setRunning(false);
        EXPECT_EQ(nullptr, vehicle().m_speedMask.GetPtr());
        // Called when the masks are already gone, so it must cope with having nothing left to
        // release.
        vehicle().deInit();
    }

    TEST_F(Dunerig, LauncherLoadsThePlugInAndTheSceneAndDeInitsOnce)
    {
        DunerigApp app;
        app.PreloadPlugins(); // the test program's directory has no plug-in file
        // With the recorder set, the fatal error is noted and the call returns, so the test can go
        // on with the launcher although the plug-in did not load.
        ASSERT_EQ(1u, m_log.m_fatalErrors.size());
        EXPECT_EQ("Could not load DunerigPlugin.vPlugin(D)", m_log.m_fatalErrors[0]);
        // Emptied right before Init, so that the first entry afterwards is the launcher's own
        // scene load.
        VCallLog::Clear();
        DunerigAddScene();
        app.Init();
        ASSERT_FALSE(VCallLog::Entries().empty());
        EXPECT_EQ("LoadScene Scenes/Dunerig.vscene :zentov_sdk/Data/Orvex/Samples/Engine/Dunerig",
                  VCallLog::Entries().front());
        // Counts how often the scene was unloaded by the opening message of that log block.
        const auto blocks = [&]
        { return std::count(m_log.m_messages.begin(), m_log.m_messages.end(), "begin VSceneLoader::UnloadScene"); };
        app.DeInit();
        EXPECT_EQ(1, blocks());
        EXPECT_FALSE(Orvex::World.IsWorldInitialized());
        app.DeInit();
        EXPECT_EQ(1, blocks()) << "a second de-init does nothing";
    }

    // The launcher with the plug-in file beside it, headless on its default script.
    TEST(DunerigRun, DrivesOnTheSharedKitAndExportsOnlyTheEntry)
    {
        const std::string trace = testing::TempDir() + "dunerig.trace";
        // Both streams are joined so that one string holds the banner and the reports, and the
        // exit code is echoed because runCommand does not return it.
        const std::string out = runCommand(std::string(ZV_DUNERIG) + " --frames 400 --keys " + ZV_DUNERIG_KEYS +
                                           " --trace " + trace + " 2>&1; echo rc=$?");
        EXPECT_NE(std::string::npos, out.find("rc=0")) << out;
        EXPECT_NE(std::string::npos, out.find("-------------INIT DunerigPlugin--------------------")) << out;
        // A report of the plug-in's kit copy reaches the host's error handler once the statics are synced.
        EXPECT_NE(std::string::npos, out.find("[0x168A27BA]")) << out;
        std::ifstream in(trace);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
        {
            lines.push_back(line);
        }
        ASSERT_EQ(400u, lines.size());
        for (const char* field :
             {"chassis=", "mph=", "rpm=", "gear=", "suspension=", "skid=", "effects=", "pitch=", "needle="})
        {
            EXPECT_NE(std::string::npos, lines[200].find(field)) << field;
        }
        float x = 0.0f;
        // The 8 skips the text \"chassis=\" itself. If no number follows, x stays 0 and the check
        // below fails.
        std::sscanf(lines[329].c_str() + lines[329].find("chassis=") + 8, "%f", &x);
        EXPECT_GT(x, 3000.0f) << lines[329];

        const std::string symbols = runCommand(std::string(ZV_NM) + " -D --defined-only " + ZV_DUNERIG_PLUGIN);
        std::istringstream rows(symbols);
        std::vector<std::string> names;
        for (std::string row; std::getline(rows, row);)
        {
            // The name is the last field of a row; comparing the whole list also catches any
            // further symbol that gets exported.
            names.push_back(row.substr(row.rfind(' ') + 1));
        }
        EXPECT_EQ(std::vector<std::string>{"GetEnginePlugin"}, names) << symbols;
    }
} // namespace
