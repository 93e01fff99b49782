// The Navora program's own classes on the engine stand-in: the streaming
// switch, the Alt dialog, the box drops, the path picks, the statics handler
// and the product features. Scenes and the pick world are small ones of the
// tests' own.

#include "NavoraApp.h"
#include "NavoraCommandLine.h"
#include "NavoraProductFeatures.h"
#include "NavoraStatics.h"
#include "PathPickDlg.h"

#include <vZentovOptionalComponents.h>
#include <vZentovSyncStaticsCallbackHandler.h>

#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Compat/zvCompat.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilities.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <Orvex/Camera/VOrbitCamera.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include "zvNavoraTestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

void NavoraAddScene();

namespace
{
    // Called at the start of each run. The lookup keeps the empty streaming scene from being added
    // a second time by later runs in the same process, and from displacing a real one registered
    // under that name.
    void addScenes()
    {
        NavoraAddScene();
        // The streaming scene is not built yet: an empty one stands in.
        if (!VCatalogue::FindScene("Scenes/NavoraStreaming.vscene"))
        {
            VCatalogue::AddScene("Scenes/NavoraStreaming.vscene", [] {});
        }
    }

    // Takes the app as a raw pointer and never deletes it here; callers pass a fresh one each
    // time. Tests read what the app's destructor wrote as soon as this returns, so the app must be
    // gone by then. The result is the window's exit code: 0 for a normal run, 2 for an unknown
    // option.
    int runNavora(NavoraApp* app, const std::vector<std::string>& options)
    {
        addScenes();
        // The array holds pointers into the caller's strings, so the options must stay alive and
        // unchanged for the whole run. The first entry is the program name, not an option.
        std::vector<const char*> argv = {"navora"};
        for (const std::string& o : options)
        {
            argv.push_back(o.c_str());
        }
        // The smart pointer keeps the window alive until the exit code has been read.
        VSmartPtr<VAppWin> win = new VAppWin(int(argv.size()), argv.data());
        win->SetUsage(NavoraUsage());
        win->Startup();
        VAppBase::ProcessStartupModules();
        win->SetApplication(app);
        win->Execute();
        return win->GetExitCode();
    }

    /// Runs the body in a child process, so that the process-wide state it
    /// changes (the drop ring, the statics) stays out of this one; answers its exit code.
    int inChild(const std::function<int()>& body)
    {
        // Without this flush, text still in the stdio buffers would be copied by the fork and
        // could be printed by both processes.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            std::fflush(nullptr);
            // _exit runs no static destructors or exit handlers and flushes no stdio buffers, so
            // the body must flush its own output. Failed expectations recorded in the child do not
            // reach the parent's test result either, which is why bodies report through the
            // returned number.
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Just the low eight bits of the body's result survive, so bodies should return 0 to 255.
        // A child killed by a signal gives -1, which matches no expected code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The process id keeps test processes that run at the same time off each other's files. A name
    // for a child's output is made before the fork, so parent and child agree on it.
    std::string tempFile(const std::string& name)
    {
        return testing::TempDir() + "zvNavora" + std::to_string(getpid()) + name;
    }

    using zvNavoraTest::lines;

    /// The value of " key=" in a trace line; empty when absent.
    std::string field(const std::string& line, const std::string& key)
    {
        // The leading space and the equals sign make the match exact: "box2" does not find "
        // box20=". A key at the very start of a line, with no space before it, is not found.
        const std::size_t at = line.find(" " + key + "=");
        if (at == std::string::npos)
        {
            return {};
        }
        // Skips the space, the key and the equals sign: for " alt=0" with the space at position 8,
        // the value starts at 8 + 3 + 2 = 13. For the last field the second search finds no space,
        // and substr clamps the huge length to the end of the line.
        const std::size_t start = at + key.size() + 2;
        return line.substr(start, line.find(' ', start) - start);
    }

    // Splits on commas, so "0,0,1500" gives three values and an empty text gives none. A part that
    // is not a number makes stof throw, which fails the test.
    std::vector<float> numbers(const std::string& text)
    {
        std::vector<float> out;
        std::stringstream in(text);
        for (std::string part; std::getline(in, part, ',');)
        {
            out.push_back(std::stof(part));
        }
        return out;
    }

    // The temporary stream closes at the end of the statement, so the text is on file before the
    // run opens it. A script line such as "10-20 135" holds key 135 from frame 10 to frame 20,
    // both included.
    void writeKeys(const std::string& path, const std::string& text)
    {
        std::ofstream(path) << text;
    }
} // namespace

TEST(Navora, OnlyTheExactStreamingTokenCounts)
{
    const std::string longLine = std::string(300, 'a') + " -streaming " + std::string(40, 'b');
    std::string huge(100000, 'x');
    // The replacement is exactly 12 characters long, like the stretch it replaces, so the line
    // stays 100000 long with the token in its middle.
    huge.replace(50000, 12, " -streaming ");
    struct Case
    {
        std::string line;
        bool streaming;
    };
    // The token must match in case and be bounded by a space or an end of the line on both sides.
    // The 300 letters followed directly by "-streaming" fail for want of the space before it,
    // while the same letters with a space pass.
    const Case cases[] = {
        {"navora -streaming", true},
        {"navora --frames 10 -streaming --seed 2", true},
        {"-streaming", true},
        {"navora  -streaming  ", true},
        {"navora -Streaming", false},
        {"navora --streaming", false},
        {"navora -streamingX", false},
        {"navora streaming", false},
        {"", false},
        {longLine, true},
        {std::string(300, 'a') + "-streaming", false},
        {huge, true},
        {std::string(100000, 'y'), false},
    };
    for (const Case& c : cases)
    {
        // The message is cut to 60 characters because some of the lines are 100000 long.
        EXPECT_EQ(parseStreamingSwitch(c.line.c_str()), c.streaming) << c.line.substr(0, 60);
    }
    EXPECT_FALSE(parseStreamingSwitch(nullptr));
}

namespace
{
    /// Keeps what the hooks did: the debug flags around AfterEngineInit, the
    /// calls, and per frame the dialog's and the camera's state and the points.
    struct Seen
    {
        unsigned flagsBefore = 0, flagsAfter = 0;
        bool streaming = false;
        // Both start at the opposite of what the tests expect, so a hook that never ran shows up
        // as a failure.
        bool synced = true, kitRunning = false;
        // One entry is added per frame here and in the starts, ends and cursors, so index i in
        // each of them belongs to frame i + 1.
        std::vector<bool> open, thinking;
        std::vector<zvvVec3> starts, ends;
        std::vector<std::string> cursors;
        std::vector<zvvVec3> path; ///< the last path the module found, engine units
        std::vector<std::string> calls;
        std::vector<std::string> help;
        // Stays -1 when the hook never ran, and is also -1 when there was no patch manager; 0
        // would mean a manager without patches.
        int patches = -1, patchesAgain = -1;
        // Addresses kept for comparison only. They are read after the run, when what they pointed
        // to may be gone, so they must not be dereferenced.
        std::vector<const void*> patchList, patchListAgain;
    };

    // Lets the base class do its work in each hook and copies the outcome into the caller's
    // record. The record is held by reference and written to as late as the destructor, so it must
    // outlive the app.
    class WatchedNavora : public NavoraApp
    {
    public:
        WatchedNavora(Seen& seen, unsigned flags = 0) : m_seen(seen), m_flags(flags) {}
        void AfterEngineInit() override
        {
            // The flags are set before the base hook, because that hook is where the streaming
            // switch flips its bit; the readings on either side of the call isolate its effect.
            Orvex::Profiling.SetDebugRenderFlags(m_flags);
            m_seen.flagsBefore = Orvex::Profiling.GetDebugRenderFlags();
            NavoraApp::AfterEngineInit();
            m_seen.flagsAfter = Orvex::Profiling.GetDebugRenderFlags();
            m_seen.streaming = IsStreaming();
            m_seen.synced = vZentovSyncStaticsCallbackHandler::isSynced();
            m_seen.kitRunning =
                zvMemoryRouter::getInstancePtr() != nullptr && zvMemorySystem::getInstancePtr() != nullptr;
            for (VAppModule* module : GetAppModules())
            {
                if (auto* help = vdynamic_cast<VHelp*>(module))
                {
                    m_seen.help = help->GetLines();
                }
            }
        }
        bool Run() override
        {
            // The base runs first, so the entries describe the state at the end of the frame, with
            // that frame's keys and clicks already handled.
            const bool goOn = NavoraApp::Run();
            m_seen.open.push_back(GetContext()->IsDialogOpen(GetDialog()));
            m_seen.thinking.push_back(GetCamera() && GetCamera()->GetThinkFunctionStatus());
            // The dialog is used without a check, so this class fits only runs in which the app
            // makes one. The run without a dialog derives from NavoraApp directly.
            m_seen.starts.push_back(GetDialog()->GetStartPoint());
            m_seen.ends.push_back(GetDialog()->GetEndPoint());
            if (const vZentovAiModule* ai = vZentovAiModule::GetInstance())
            {
                m_seen.path = ai->GetLastPathPoints();
            }
            const VCursor* cursor = GetContext()->GetCurrentCursor();
            m_seen.cursors.push_back(cursor ? cursor->m_file : "");
            return goOn;
        }
        // Copied at destruction, so that calls made while the app shuts down are in the list too.
        ~WatchedNavora() override { m_seen.calls = VCallLog::Entries(); }

    private:
        Seen& m_seen;
        unsigned m_flags;
    };
} // namespace

TEST(Navora, TheStreamingSwitchPicksTheStreamingSceneWithoutTheMeshFileAndFlipsTheDebugBit)
{
    struct Case
    {
        std::vector<std::string> options;
        unsigned flags, flagsAfter;
        bool streaming;
    };
    // The bit is toggled, not set: 0x0 becomes 0x8000, while 0x8001 becomes 0x0001 with the low
    // bit kept. Without the switch 0x8001 comes through unchanged. The switch is tried between
    // other options and in front of them.
    const Case cases[] = {
        {{"--frames", "2", "-streaming", "--seed", "4"}, 0x0u, 0x8000u, true},
        {{"-streaming", "--frames", "2"}, 0x8001u, 0x0001u, true},
        {{"--frames", "2"}, 0x8001u, 0x8001u, false},
    };
    for (const Case& c : cases)
    {
        // The counts below cover this case alone because the log starts empty.
        VCallLog::Clear();
        Seen seen;
        ASSERT_EQ(runNavora(new WatchedNavora(seen, c.flags), c.options), 0);
        EXPECT_EQ(seen.streaming, c.streaming);
        // One process, one kit: the module's record names Navora's own statics, which are left alone.
        EXPECT_FALSE(seen.synced);
        EXPECT_TRUE(seen.kitRunning);
        EXPECT_EQ(seen.flagsBefore, c.flags);
        EXPECT_EQ(seen.flagsAfter, c.flagsAfter);
        const std::string scene = c.streaming ? "Scenes/NavoraStreaming.vscene" : "Scenes/Navora.vscene";
        // Log entries are compared whole, so a change in the search paths, their order or the
        // spacing gives a count of 0.
        EXPECT_EQ(std::count(seen.calls.begin(), seen.calls.end(),
                             "LoadScene " + scene +
                                 " :zentov_sdk/Data/Orvex/Samples/Engine/Navora"
                                 " :zentov_sdk/Data/Orvex/Samples/Engine/Common"),
                  1);
        EXPECT_EQ(std::count(seen.calls.begin(), seen.calls.end(),
                             "LoadNavMeshDeprecated Scenes/Navora.NavMeshData/navmesh_0.zvt"),
                  c.streaming ? 0 : 1);
        EXPECT_EQ(std::count(seen.calls.begin(), seen.calls.end(), "SetConnectToPhysicsWorld 1 0"), 1);
        EXPECT_EQ(seen.help, (std::vector<std::string>{"", "KEYBOARD - ALT : Show the cursor",
                                                       "LEFT MOUSE CLICK : Set start position",
                                                       "RIGHT MOUSE CLICK : Set end position"}));
    }
    // As run options the near misses are unknown options.
    for (const char* option : {"-Streaming", "--streaming"})
    {
        Seen seen;
        EXPECT_EQ(runNavora(new WatchedNavora(seen), {option}), 2) << option;
    }
}

TEST(Navora, AltShowsTheDialogOnceAndClosesItOnceWithTheCameraStill)
{
    // Four ways to hold Alt over frames 10 to 20: either key alone, one handing over to the other
    // between frames 15 and 16, and both together. The handover must not close the dialog, and two
    // keys must not open it twice.
    const std::vector<std::string> scripts = {"10-20 135\n", "10-20 136\n", "10-15 135\n16-20 136\n",
                                              "10-20 135 136\n"};
    for (const std::string& script : scripts)
    {
        const std::string keys = tempFile("alt.keys");
        writeKeys(keys, script);
        Seen seen;
        ASSERT_EQ(runNavora(new WatchedNavora(seen), {"--frames", "30", "--keys", keys}), 0);
        std::remove(keys.c_str());
        // Stops the test before the loop indexes the thinking and cursor lists by the same count.
        ASSERT_EQ(seen.open.size(), 30u);
        for (std::size_t i = 0; i < seen.open.size(); ++i)
        {
            const int frame = int(i) + 1;
            // Both ends count as held, so the dialog is open for 11 frames, indices 9 to 19, and
            // already closed in frame 21.
            const bool held = frame >= 10 && frame <= 20;
            EXPECT_EQ(seen.open[i], held) << script << " frame " << frame;
            EXPECT_EQ(seen.thinking[i], !held) << script << " frame " << frame;
            EXPECT_EQ(seen.cursors[i], held ? "GUI/mouseNorm.TGA" : "") << script << " frame " << frame;
        }
        EXPECT_EQ(std::count(seen.calls.begin(), seen.calls.end(), "LoadCursorResource GUI/mouseNorm.TGA"), 1);
    }
}

namespace
{
    /// Loads the mesh but never makes the dialog (nor the camera); notes
    /// whether each frame drew the mesh.
    class DialogFreeNavora : public NavoraApp
    {
    public:
        explicit DialogFreeNavora(std::vector<bool>& drew) : m_drew(drew) {}
        // Does not call the base version, which is what leaves the dialog and the camera unmade.
        // The mesh therefore has to be loaded here, or there would be nothing to draw.
        void AfterSceneLoaded(bool) override
        {
            vZentovAiModule::GetInstance()->LoadNavMeshDeprecated("Scenes/Navora.NavMeshData/navmesh_0.zvt", nullptr);
        }
        bool Run() override
        {
            const bool goOn = NavoraApp::Run();
            const vZentovAiModule* ai = vZentovAiModule::GetInstance();
            m_drew.push_back(ai && !ai->GetDrawing().triangles.empty());
            return goOn;
        }

    private:
        std::vector<bool>& m_drew;
    };
} // namespace

TEST(Navora, WithoutADialogRunSkipsAltAndThePathButStillDrawsTheMesh)
{
    const std::string keys = tempFile("nodialog.keys"), trace = tempFile("nodialog.trace");
    writeKeys(keys, "2-5 135\n");
    std::vector<bool> drew;
    ASSERT_EQ(runNavora(new DialogFreeNavora(drew), {"--frames", "8", "--keys", keys, "--trace", trace}), 0);
    // Compares the length as well, so a missing frame fails just like one that drew nothing.
    EXPECT_EQ(drew, std::vector<bool>(8, true));
    const std::vector<std::string> frames = lines(trace);
    ASSERT_EQ(frames.size(), 8u);
    for (const std::string& frame : frames)
    {
        // Alt is held in frames 2 to 5 by the key script, yet the trace must report 0 throughout,
        // since there is no dialog to react to it.
        EXPECT_EQ(field(frame, "alt"), "0");
        EXPECT_EQ(field(frame, "path"), "");
    }
    std::remove(keys.c_str());
    std::remove(trace.c_str());
}

namespace
{
    /// A floor of the given half size (metres) at height z (metres), as the
    /// AI world the dialog's clicks see in place of the scene's.
    class PickWorld
    {
    public:
        // Only stores the measures and installs the source. The world itself is built at the first
        // request during the run, so changed measures have no effect until an earlier world has
        // been released.
        static void use(float z, float half)
        {
            s_z = z, s_half = half;
            PathPickDlg::setWorldSource(&world);
        }
        // Also works when no click ever asked for a world, since deleting null does nothing. It
        // removes the source as well, so each run that wants this floor has to call use first.
        static void release()
        {
            delete s_world;
            s_world = nullptr;
            PathPickDlg::setWorldSource(nullptr);
        }

    private:
        static zvaiWorld* world()
        {
            if (!s_world)
            {
                zvaiNavMesh* mesh = new zvaiNavMesh;
                // The corners run counter-clockwise seen from above, in metres, around the origin.
                zvaiTest::addPolygon(*mesh, {zvVector4f(-s_half, -s_half, s_z), zvVector4f(s_half, -s_half, s_z),
                                             zvVector4f(s_half, s_half, s_z), zvVector4f(-s_half, s_half, s_z)});
                s_world = new zvaiTest::MeshWorld(mesh);
            }
            // Later calls return the same world until it is released.
            return s_world->m_world;
        }
        static inline zvaiTest::MeshWorld* s_world = nullptr;
        static inline float s_z = 0.0f, s_half = 10.0f;
    };

    /// The world goes while the kit is still up.
    class PickingNavora : public WatchedNavora
    {
    public:
        using WatchedNavora::WatchedNavora;
        // Runs for each picking test, including those that never installed the floor.
        void DeInit() override
        {
            PickWorld::release();
            WatchedNavora::DeInit();
        }
    };

    struct Pick
    {
        std::string click;
        zvvVec3 start, end;
    };

    // Compares axis by axis with the limit included, so a tolerance of 0 asks for exact equality.
    bool near(const zvvVec3& a, const zvvVec3& b, float tolerance)
    {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
               std::fabs(a.z - b.z) <= tolerance;
    }
} // namespace

TEST(Navora, ClicksMoveTheStartOnBitZeroAndTheEndOtherwise)
{
    const zvvVec3 initialStart(-500, -500, 0), initialEnd(500, 500, 0), centre(108.8f, 62.7f, 0);
    // Alt from frame 9, so that the dialog is open for clicks from frame 10.
    const std::string keys = tempFile("pick.keys");
    // The hold to frame 40 outlasts the 20 frames of the run, so the dialog never closes before
    // the last state is read.
    writeKeys(keys, "9-40 135\n");
    struct Case
    {
        std::vector<std::string> clicks; ///< the last one decides
        zvvVec3 start, end;
    };
    // A click reads x, y, button flags and, after the @, its frame. Flags 1 and 3 have bit zero
    // set and move the start; 2 and 4 do not and move the end. In each case the other point must
    // keep its initial value.
    const Case cases[] = {
        {{"512,384,1@12"}, centre, initialEnd},
        {{"512,384,3@12"}, centre, initialEnd},
        {{"512,384,2@12"}, initialStart, centre},
        {{"512,384,4@12"}, initialStart, centre},
        // Past the floor's edge: nothing moves.
        {{"512,0,1@12"}, initialStart, initialEnd},
        {{"512,0,2@12"}, initialStart, initialEnd},
        // Alt not yet held: the click reaches no dialog.
        {{"512,384,1@5"}, initialStart, initialEnd},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> options = {"--frames", "20", "--keys", keys};
        for (const std::string& click : c.clicks)
        {
            options.insert(options.end(), {"--click", click});
        }
        Seen seen;
        ASSERT_EQ(runNavora(new PickingNavora(seen), options), 0);
        // The last frame's values are checked, 8 frames after a click in frame 12, so a point that
        // moved and then jumped back would fail.
        EXPECT_TRUE(near(seen.starts.back(), c.start, 0.5f))
            << c.clicks.back() << ": " << seen.starts.back().x << "," << seen.starts.back().y;
        EXPECT_TRUE(near(seen.ends.back(), c.end, 0.5f))
            << c.clicks.back() << ": " << seen.ends.back().x << "," << seen.ends.back().y;
        // The path runs between the dialog's points.
        ASSERT_GE(seen.path.size(), 2u) << c.clicks.back();
        // The limit is 50 units on each axis, half a metre, far looser than the 0.5 units used for
        // the dialog's own points.
        EXPECT_TRUE(near(seen.path.front(), seen.starts.back(), 50.0f)) << c.clicks.back();
        EXPECT_TRUE(near(seen.path.back(), seen.ends.back(), 50.0f)) << c.clicks.back();
    }
    // The ray ends 10000 units from the camera: a floor 69 m down (about
    // 10400 units along the centre ray) is not hit, one 60 m down (9100) is.
    for (float z : {-69.0f, -60.0f})
    {
        // A half size of 200 m keeps the centre ray well inside the floor's edges, so a miss can
        // only come from the ray's length.
        PickWorld::use(z, 200.0f);
        Seen seen;
        ASSERT_EQ(runNavora(new PickingNavora(seen), {"--frames", "20", "--keys", keys, "--click", "512,384,1@12"}), 0);
        // For -69 the right side is true and the start must be exactly where it began; for -60 it
        // is false and the start must have moved.
        EXPECT_EQ(near(seen.starts.back(), initialStart, 0.0f), z < -65.0f) << z;
        if (z > -65.0f)
        {
            // The floor is given in metres and the dialog answers in engine units, 100 to the
            // metre: -60 m is read back as -6000.
            EXPECT_NEAR(seen.starts.back().z, z * 100.0f, 1.0f);
        }
    }
    std::remove(keys.c_str());
}

TEST(Navora, BoxesDropEvery61FramesInARingOfTwenty)
{
    const std::string trace = tempFile("drops.trace");
    // In a child process, so that its drops stay out of this one. The ring
    // slot and the last drop's time are the process's: this process's own
    // runs are shorter than 62 frames and never drop, and the first one set
    // the last drop's time to its first frame, 1/60, as a fresh process would.
    ASSERT_EQ(inChild([&] { return runNavora(new NavoraApp, {"--frames", "1300", "--trace", trace}); }), 0);
    const std::vector<std::string> frames = lines(trace);
    std::remove(trace.c_str());
    ASSERT_EQ(frames.size(), 1300u);
    int drops = 0;
    std::vector<int> dropFrames;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        // The trace carries a running total, so a drop shows as a rise from one frame to the next,
        // never by more than 1.
        const int now = std::stoi(field(frames[i], "drops"));
        EXPECT_LE(now - drops, 1) << "frame " << i + 1;
        if (now > drops)
        {
            dropFrames.push_back(int(i) + 1);
        }
        drops = now;
    }
    // Drop 21 falls in frame 62 + 61 * 20 = 1282 and a 22nd would need frame 1343, beyond the 1300
    // frames run.
    ASSERT_EQ(dropFrames.size(), 21u);
    for (std::size_t k = 0; k < dropFrames.size(); ++k)
    {
        EXPECT_EQ(dropFrames[k], 62 + 61 * int(k)) << k;
    }
    // Twenty slots, then the first box again, back at the drop point.
    const std::string& last = frames[1281];
    for (int slot = 0; slot < NavoraApp::BOX_COUNT; ++slot)
    {
        EXPECT_FALSE(field(last, "box" + std::to_string(slot)).empty()) << slot;
    }
    EXPECT_TRUE(field(last, "box20").empty());
    const std::vector<float> box0 = numbers(field(last, "box0"));
    ASSERT_EQ(box0.size(), 6u);
    EXPECT_EQ(box0[0], 0.0f);
    EXPECT_EQ(box0[1], 0.0f);
    EXPECT_NEAR(box0[2], 1500.0f, 10.0f);
    // One frame earlier the same box was still well below the drop point, which shows that it was
    // moved back and had not simply stayed there.
    const std::vector<float> before = numbers(field(frames[1280], "box0"));
    EXPECT_LT(before[2], 1400.0f);
}

namespace
{
    /// Reads the first box's velocities right after each drop into slot 0.
    class VelocityNavora : public NavoraApp
    {
    public:
        explicit VelocityNavora(const std::string& path) : m_out(path) {}
        bool Run() override
        {
            // Read before the base runs, so that a higher count afterwards means the drop happened
            // in this very frame.
            const int drops = GetDropCount();
            const bool goOn = NavoraApp::Run();
            // With twenty slots, the first drop (0 before it) and the twenty-first (20 before it)
            // are the ones that land in slot 0.
            if (GetDropCount() > drops && GetBox(0) && (drops == 0 || drops == 20))
            {
                const auto* body = GetBox(0)->GetComponentOfType<vZentovRigidBody>();
                const zvvVec3 l = body->GetLinearVelocity(), a = body->GetAngularVelocity();
                // endl flushes each line to the file at once, so the parent can read it however
                // the child ends.
                m_out << "drop " << drops + 1 << " slot0 linear " << l.x << " " << l.y << " " << l.z << " angular "
                      << a.x << " " << a.y << " " << a.z << " restitution " << body->GetRestitution() << std::endl;
            }
            return goOn;
        }

    private:
        std::ofstream m_out;
    };
} // namespace

TEST(Navora, AReusedBoxStartsStillWithAnAngularVelocityInStepsOf50)
{
    const std::string out = tempFile("velocities.txt");
    // 1290 frames go just past frame 1282, where slot 0 is reused.
    ASSERT_EQ(inChild([&] { return runNavora(new VelocityNavora(out), {"--frames", "1290"}); }), 0);
    std::vector<std::string> drops;
    for (const std::string& line : lines(out))
    {
        if (line.rfind("drop ", 0) == 0)
        {
            drops.push_back(line);
        }
    }
    std::remove(out.c_str());
    ASSERT_EQ(drops.size(), 2u);
    for (const std::string& line : drops)
    {
        // Reads a line such as "drop 1 slot0 linear 0 0 0 angular 50 0 450 restitution 0.3"; the
        // labels all go into the same throwaway word.
        std::istringstream in(line);
        std::string word;
        int n = 0;
        float l[3], a[3], restitution;
        in >> word >> n >> word >> word >> l[0] >> l[1] >> l[2] >> word >> a[0] >> a[1] >> a[2] >> word >> restitution;
        EXPECT_TRUE(n == 1 || n == 21) << line;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(l[i], 0.0f) << line;
            EXPECT_GE(a[i], 0.0f) << line;
            EXPECT_LE(a[i], 450.0f) << line;
            // Together with the limits this allows ten values, 0, 50 and so on up to 450. They are
            // whole numbers that a float and the text hold exactly, so the comparison can be
            // exact.
            EXPECT_EQ(std::fmod(a[i], 50.0f), 0.0f) << line;
        }
        // 0.3 has no exact float form and has been through text, hence the comparison with a small
        // tolerance.
        EXPECT_FLOAT_EQ(restitution, 0.3f) << line;
    }
}

TEST(Navora, TheSpinNumbersFollowTheLibrarySequenceAndRestartWhenSeeded)
{
    // The C library's first numbers from seed 1, and from seed 0 (taken as 1); a process-wide draw between
    // must not shift them.
    const int first[] = {1804289383, 846930886, 1681692777, 1714636915, 1957747793, 424238335, 719885386};
    // One generator serves both seeds, so the second round also shows that seeding starts the
    // sequence afresh after seven draws.
    NavoraSpinRandom spins;
    for (int seed : {1, 0})
    {
        spins.Seed(std::uint32_t(seed));
        for (int expected : first)
        {
            (void)std::rand();
            EXPECT_EQ(spins.Next(), expected) << "seed " << seed;
        }
    }
}

namespace
{

    // The count of 4 expected from the other handler below follows from this list; a callback
    // added here changes that number.
    VCallback* const s_staticsCallbacks[] = {
        &vZentovPhysicsModule::OnSyncStatics, &vZentovPhysicsModule::OnUnsyncStatics,
        &vZentovPhysicsModule::OnSyncThreadLocalStatics, &vZentovPhysicsModule::OnUnsyncThreadLocalStatics};

    class OtherHandler : public IOrvCallbackHandler_cl
    {
    public:
        void OnHandleCallback(OrvCallbackDataObject_cl*) override { ++calls; }
        int calls = 0;
    };
} // namespace

TEST(Navora, TheStaticsHandlerWaitsForTheModuleAndLeavesTheCallbacksAtEngineDeInit)
{
    // In a child process: the sync it makes and the module it loads stay out of this one.
    const int failures = inChild(
        []
        {
            // Counts failed checks and becomes the child's exit code; the parent sees only the
            // number, so each failure is also printed by name.
            int failed = 0;
            auto check = [&](bool ok, const char* what)
            {
                if (!ok)
                {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failed;
                }
            };
            // The module's record as another kit's: this process's router and
            // memory system under a singleton list of its own (none).
            vZentovSyncStaticsCallbackHandler::setSyncInfoSource(
                [](zvMemoryInitUtil::SyncInfo& out)
                {
                    // The module's genuine record is filled in first and only the list is then
                    // replaced, so that this one difference makes the handler sync. In the
                    // ordinary runs above the record is left as it is and nothing is synced.
                    vZentovPhysicsModuleGetSyncInfo(out);
                    out.m_singletonInitList = nullptr;
                });
            // Must hold before the handler is registered, or the callbacks the test waits for
            // would already have fired.
            check(vZentovPhysicsModule::GetInstance() == nullptr, "no physics module yet");
            registerStaticsSyncHandler(navoraStaticsSyncHandler);
            for (VCallback* callback : s_staticsCallbacks)
            {
                check(callback->IsRegistered(&navoraStaticsSyncHandler), "registered on each callback");
            }
            check(!vZentovSyncStaticsCallbackHandler::isSynced(), "nothing synced at registration");

            // The module starts its kit and announces it: now the handler syncs.
            check(Orvex::Plugins.LoadEnginePlugin("vZentov"), "physics module loads");
            check(zvMemoryRouter::getInstancePtr() != nullptr, "the module's kit runs");
            check(vZentovSyncStaticsCallbackHandler::isSynced(), "synced on the module's callback");

            // Shares the four callbacks with the handler under test, so that a shutdown which
            // cleared whole callbacks instead of removing one handler would be noticed.
            OtherHandler other;
            for (VCallback* callback : s_staticsCallbacks)
            {
                callback->RegisterCallback(&other);
            }
            // Never run: the shutdown hook is called directly on it, since taking the handler off
            // the callbacks is all that is wanted here.
            NavoraApp app;
            app.EngineDeInit();
            for (VCallback* callback : s_staticsCallbacks)
            {
                check(!callback->IsRegistered(&navoraStaticsSyncHandler), "off each callback");
                check(callback->IsRegistered(&other), "the other handler stays");
                callback->TriggerCallbacks();
            }
            check(other.calls == 4, "the other handler still hears all four");
            // The loop has just triggered the unsync callbacks as well. Had the handler still been
            // registered, it would have undone the sync and this would be false.
            check(vZentovSyncStaticsCallbackHandler::isSynced(), "the unsync callback no longer reaches it");
            std::fflush(stderr);
            return failed;
        });
    EXPECT_EQ(failures, 0);
}

namespace
{
    /// Reads the patch manager and the components while the module's kit runs.
    class FeatureNavora : public NavoraApp
    {
    public:
        explicit FeatureNavora(Seen& seen) : m_seen(seen) {}
        void AfterSceneLoaded(bool loaded) override
        {
            NavoraApp::AfterSceneLoaded(loaded);
            // Rebuilds the address list from scratch and returns the patch count, or -1 when no
            // manager exists, in which case the list stays empty.
            auto list = [](std::vector<const void*>& out)
            {
                zvVersionPatchManager* man = zvVersionPatchManager::getInstancePtr();
                out.clear();
                for (int i = 0; man && i < man->getNumPatches(); ++i)
                {
                    out.push_back(man->getPatch(i));
                }
                return man ? man->getNumPatches() : -1;
            };
            m_seen.patches = list(m_seen.patchList);
            // A second call on top of the app's own startup: the patch list read after it must
            // equal the one read before.
            initProductFeatures();
            m_seen.patchesAgain = list(m_seen.patchListAgain);
        }

    private:
        Seen& m_seen;
    };
} // namespace

TEST(Navora, ProductFeaturesRegisterTheWholeCatalogueOnceAndTheNineComponents)
{
    Seen seen;
    ASSERT_EQ(runNavora(new FeatureNavora(seen), {"--frames", "1"}), 0);
    int count = 0;
    const zvCompatPatchRegistration* registrations = zvCompatGetPatchRegistrations(count);
    ASSERT_EQ(count, 59);
    int total = 0, ai = 0;
    for (int i = 0; i < count; ++i)
    {
        // Sums the patches over the 59 registrations. The manager holding exactly this total means
        // that none was left out and none entered twice.
        total += registrations[i].numPatches;
        ai += registrations[i].library == zvCompatPatchRegistration::LIBRARY_AI ? registrations[i].numPatches : 0;
    }
    EXPECT_GT(ai, 0);
    EXPECT_EQ(seen.patches, total);
    // Compares count, addresses and order in one go.
    EXPECT_EQ(seen.patchListAgain, seen.patchList);

    // The nine components, each requested.
    for (vZentovComponentRegistration component : vZentovOptionalComponents())
    {
        EXPECT_TRUE(component().isRequested()) << component().getName();
    }

    // Forty distinct hooks, the base system's anchors and the vehicle kit's where they belong.
    const auto& hooks = navoraFeatureHooks();
    // Putting the pointers in a set drops repeats, so 40 remain only if there are that many
    // different hooks.
    EXPECT_EQ(std::set<void (*)()>(hooks.begin(), hooks.end()).size(), 40u);
    // These checks tie hooks to zero-based positions in the list, so inserting or reordering
    // entries breaks them even if the set of hooks is unchanged.
    EXPECT_EQ(hooks[6], &zvBaseSystem::featureAnchorC);
    EXPECT_EQ(hooks[7], &zvBaseSystem::featureAnchorB);
    EXPECT_EQ(hooks[19], &zvBaseSystem::featureAnchorA);
    EXPECT_EQ(hooks[11], &zvCompatFeatureHook);
    EXPECT_EQ(hooks[38], &zvRigidsimUtilities::noOp);
}
