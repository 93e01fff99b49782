/*
 * Runs whole applications through runProgram and checks their exit codes, the order of hooks and
 * callbacks, option and key script parsing, scripted input, the timer, and the trace and picture
 * they write. Hooks, engine callbacks and a thinking entity each push a word into the shared
 * g_events, so a test that makes several runs and compares events clears it before each one.
 * InputApp and WalkApp derive from RecordingApp and replace AfterSceneLoaded, where they map
 * input, and Run, where they sample it once per frame. The application is deleted by the end of a
 * run, so results are read from globals, static vectors or files.
 */
#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>

#include "zvEngineTestRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    // Outlives the application, whose destructor adds the last entry, so a test can compare the
    // list after the run.
    std::vector<std::string> g_events;

    /// Sees the engine's start, stop and frame callbacks.
    class CallbackRecorder : public IOrvCallbackHandler_cl
    {
    public:
        // Tells the callbacks apart by comparing the sender's address with the global callback
        // objects; any other sender adds nothing.
        void OnHandleCallback(OrvCallbackDataObject_cl* data) override
        {
            if (data->m_pSender == &Orvex::Callbacks.OnAfterSceneLoaded)
            {
                g_events.push_back("start");
            }
            else if (data->m_pSender == &Orvex::Callbacks.OnWorldDeInit)
            {
                g_events.push_back("stop");
            }
            else if (data->m_pSender == &Orvex::Callbacks.OnUpdateSceneFinished)
            {
                g_events.push_back("frame");
            }
        }
        // The callbacks listed here must match the branches of OnHandleCallback, or an event would
        // silently go missing from g_events.
        void Register(bool on)
        {
            for (VCallback* c : {&Orvex::Callbacks.OnAfterSceneLoaded, &Orvex::Callbacks.OnWorldDeInit,
                                 &Orvex::Callbacks.OnUpdateSceneFinished})
            {
                on ? c->RegisterCallback(this) : c->DeregisterCallback(this);
            }
        }
    };

    class ThinkRecorder : public OrvBaseEntity_cl
    {
        V_DECLARE_TYPE(ThinkRecorder)
    public:
        void ThinkFunction() override { g_events.push_back("think"); }
    };
    V_IMPLEMENT_TYPE(ThinkRecorder, OrvBaseEntity_cl, Orvex::GetEngineModule());
    // The scene built in SetUp asks for this class by the string "ThinkRecorder", so the
    // registered name and that string have to agree.
    V_REGISTER_CLASS(ThinkRecorder);

    /// Records every hook; the scene holds one thinking entity.
    class RecordingApp : public VAppImpl
    {
    public:
        explicit RecordingApp(const char* scene = "zvTest.vscene") : m_scene(scene) {}
        ~RecordingApp() override
        {
            // The recorder is a member of this object, so it is deregistered before it goes away.
            // This also happens when PreloadPlugins never ran, as with bad options or help.
            m_callbacks.Register(false);
            g_events.push_back("destructor");
        }
        void SetupAppConfig(OrvAppConfig_cl&) override { g_events.push_back("SetupAppConfig"); }
        void SetupEngineInitFlags() override { g_events.push_back("SetupEngineInitFlags"); }
        void PreloadPlugins() override
        {
            g_events.push_back("PreloadPlugins");
            // Registration has to come before Init loads the scene, or the "start" event would be
            // missed.
            m_callbacks.Register(true);
        }
        void InitFailed() override { g_events.push_back("InitFailed"); }
        void AfterEngineInit() override
        {
            // The base runs first, so events it causes are listed ahead of this hook's own entry.
            VAppImpl::AfterEngineInit();
            g_events.push_back("AfterEngineInit");
        }
        void Init() override
        {
            g_events.push_back("Init");
            m_loaded = LoadScene(OrvAppLoadSettings(m_scene));
        }
        void CreateRendererNode() override { g_events.push_back("CreateRendererNode"); }
        void AfterSceneLoaded(bool loaded) override
        {
            g_events.push_back(std::string("AfterSceneLoaded(") + (loaded ? "true" : "false") + ")");
        }
        bool Run() override
        {
            // The result is true on each frame, so the length of a run is set by --frames and not
            // by the application.
            g_events.push_back("Run");
            return true;
        }
        void DeInit() override { g_events.push_back("DeInit"); }
        void EngineDeInit() override { g_events.push_back("EngineDeInit"); }

        bool m_loaded = false;

    private:
        // Holds the pointer and not a copy, so the name passed in must outlive the application;
        // string literals do.
        const char* m_scene;
        CallbackRecorder m_callbacks;
    };

    class EngineRun : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_events.clear();
            // The process id keeps test processes that run at the same time out of each other's
            // directories.
            m_dir = fs::temp_directory_path() / ("zvEngineRun" + std::to_string(getpid()));
            fs::create_directories(m_dir);
            VCatalogue::AddScene("zvTest.vscene", [] { Orvex::Game.CreateEntity("ThinkRecorder", {}); });
        }
        void TearDown() override { fs::remove_all(m_dir); }

        // With text, writes the file and returns its path; the temporary stream is closed at the
        // end of its statement, so the content is complete before a run reads it. With empty text
        // nothing is created and only the path comes back, which suits files the run itself will
        // write.
        std::string file(const char* name, const std::string& text = {}) const
        {
            const fs::path path = m_dir / name;
            if (!text.empty())
            {
                std::ofstream(path) << text;
            }
            return path.string();
        }

        fs::path m_dir;
    };
} // namespace

using zvEngineTest::readFile;
using zvEngineTest::runProgram;

TEST_F(EngineRun, HooksCallbacksAndThinkFunctionsComeInTheFrameworkOrder)
{
    // Two frames show the repeating part: "frame", "think", "Run". The whole list is compared, so
    // an extra, missing or moved event fails the test.
    ASSERT_EQ(runProgram(new RecordingApp, {"--frames", "2"}), 0);
    const std::vector<std::string> expected = {"SetupAppConfig",
                                               "SetupEngineInitFlags",
                                               "PreloadPlugins",
                                               "Init",
                                               "start",
                                               "AfterEngineInit",
                                               "CreateRendererNode",
                                               "AfterSceneLoaded(true)",
                                               "frame",
                                               "think",
                                               "Run",
                                               "frame",
                                               "think",
                                               "Run",
                                               "DeInit",
                                               "stop",
                                               "EngineDeInit",
                                               "destructor"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(EngineRun, UnknownSceneFailsTheRunButTheHooksStillRun)
{
    // The run deletes the application, so this pointer must not be used after runProgram returns.
    auto* app = new RecordingApp("zvNoSuchScene.vscene");
    EXPECT_EQ(runProgram(app, {"--frames", "1"}), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "start"), 0);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "Run"), 1);
}

TEST_F(EngineRun, BadOptionsFailBeforeAnyHook)
{
    // Each case needs at least one element, because options[0] labels failures and selects the
    // check below.
    const std::vector<std::vector<std::string>> cases = {{"--frames", "x"},
                                                         {"--frames", "-1"},
                                                         {"--frames", "0"},
                                                         {"--frames"},
                                                         {"--image", "a.gif"},
                                                         {"--click", "A@0"},
                                                         {"--click", "1,2@5"},
                                                         {"--threads", "0"},
                                                         {"--bogus", "1"},
                                                         {"-x"},
                                                         {"stray"},
                                                         {"--frames", "2", "stray"},
                                                         {"--seed", "s"},
                                                         {"--keys", "/nonexistent/zvKeys.txt"}};
    for (const auto& options : cases)
    {
        g_events.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runProgram(new RecordingApp, options), 2) << options[0];
        const std::string error = testing::internal::GetCapturedStderr();
        // The application is still deleted, but no hook has run. Exit code 2 sets this apart from
        // the 1 of a scene that fails to load.
        EXPECT_EQ(g_events, std::vector<std::string>{"destructor"}) << options[0];
        // The --keys case is a well-formed option whose file cannot be read, so the option list is
        // not demanded there.
        if (options[0] != "--keys")
        {
            EXPECT_NE(error.find(VRunOptions::OptionList()), std::string::npos) << "the option list follows\n" << error;
        }
    }
}

TEST_F(EngineRun, HelpPrintsTheUsageAndRunsNothing)
{
    VProgramUsage usage;
    usage.name = "zvProgram";
    usage.summary = "Shows a test.";
    usage.keys = {{157, "go"}};
    usage.output = "  nothing";
    for (const char* help : {"-h", "--help"})
    {
        g_events.clear();
        // The unknown option after the help option would give exit code 2 in a normal run; here
        // help wins and the code is 0.
        std::vector<const char*> argv = {"zvEngineTests", "--frames", "3", help, "--bogus"};
        VSmartPtr<VAppWin> win = new VAppWin(int(argv.size()), argv.data());
        win->SetUsage(usage);
        testing::internal::CaptureStdout();
        win->Startup();
        win->SetApplication(new RecordingApp);
        win->Execute();
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(win->GetExitCode(), 0) << help;
        // Drops this reference so that the application is destroyed before g_events is compared.
        // The exit code has to be read before this.
        win = nullptr;
        EXPECT_EQ(g_events, std::vector<std::string>{"destructor"}) << help;
        EXPECT_EQ(text, VRunOptions::Usage(usage));
        for (const char* part : {"Usage: zvProgram [options]", "Shows a test.", "   157  go", "  nothing"})
        {
            EXPECT_NE(text.find(part), std::string::npos) << part;
        }
    }
}

TEST_F(EngineRun, TheOptionListNamesEveryOptionTheParserReadsAndNoOther)
{
    const std::string list = VRunOptions::OptionList();
    for (const char* option : {"--frames", "--keys", "--click", "--trace", "--image", "--threads", "--seed", "--help"})
    {
        // The spaces around the name make it match as a whole word, so "--key" would not pass for
        // "--keys".
        EXPECT_NE(list.find(std::string(" ") + option + " "), std::string::npos) << option;
    }
    // Every "--word" the list shows is read by the parser, and each says its default.
    std::istringstream lines(list);
    int options = 0;
    for (std::string line; std::getline(lines, line);)
    {
        // A search anchored at position 0 is a starts-with test; lines that do not open with two
        // spaces and a long option are skipped.
        if (line.rfind("  --", 0) != 0)
        {
            continue;
        }
        ++options;
        // For a line starting "  --frames ", the next space is at index 10, so 8 characters from
        // index 2 give "--frames".
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        VRunOptions parsed;
        std::string error;
        // The result is ignored because "zvValue" is no valid value for options such as --frames;
        // only an "unknown option" error matters.
        parsed.Parse({option, "zvValue"}, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << option << ": " << error;
        // An entry may span several lines, so its text runs up to the next line that starts an
        // option. For the last entry next is npos, and substr then stops at the end of the list.
        const std::size_t next = list.find("\n  -", list.find(line) + 1);
        EXPECT_NE(list.substr(list.find(line), next - list.find(line)).find("default"), std::string::npos) << option;
    }
    // Lower than the eight names above, since only lines that begin with a long option are
    // counted. A new option changes this number and belongs in the array above too.
    EXPECT_EQ(options, 7);
}

TEST_F(EngineRun, BadKeyScriptLinesAreRefused)
{
    for (const char* text : {"5\n", "x 157\n", "3-2 157\n", "0 157\n", "2 999\n", "2-x 1\n"})
    {
        VRunOptions options;
        std::string error;
        EXPECT_FALSE(options.ParseKeys(text, error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
    VRunOptions options;
    std::string error;
    // Ranges include both ends and lines add up: frame 3 gets 157 and 131 from "2-3", then 159
    // from its own line, in script order.
    ASSERT_TRUE(options.ParseKeys("# comment\n\n2-3 157 131 # run\n3 159\n", error)) << error;
    EXPECT_EQ(options.KeysAt(1), std::vector<int>{});
    EXPECT_EQ(options.KeysAt(2), (std::vector<int>{157, 131}));
    EXPECT_EQ(options.KeysAt(3), (std::vector<int>{157, 131, 159}));
}

namespace
{
    /// Reads a once-per-press trigger and a held trigger on the same key, and the timer.
    class InputApp : public RecordingApp
    {
    public:
        void AfterSceneLoaded(bool) override
        {
            // The vectors are static and still hold the samples of an earlier run, so they are
            // emptied before the first frame.
            once.clear(), held.clear(), steps.clear(), times.clear();
            GetInputMap()->MapTrigger(1, VInputManagerPC::GetKeyboard(), 161, VInputOptions(1, -1));
            GetInputMap()->MapTrigger(2, VInputManagerPC::GetKeyboard(), 161);
            // Trigger 2 now has two keys, and either one sets it.
            GetInputMap()->MapTrigger(2, VInputManagerPC::GetKeyboard(), 162);
        }
        bool Run() override
        {
            // One sample is added per frame, so index i belongs to frame i + 1.
            once.push_back(GetInputMap()->GetTrigger(1));
            held.push_back(GetInputMap()->GetTrigger(2));
            steps.push_back(Orvex::GetTimer()->GetTimeDifference());
            times.push_back(Orvex::GetTimer()->GetTickCount());
            return true;
        }
        // Kept past the run, which deletes the application.
        static inline std::vector<float> once, held, steps, times;
    };
} // namespace

TEST_F(EngineRun, KeyHeldThreeFramesReadsOnceWithOncePerPressOptionsAndThreeTimesWithDefaults)
{
    ASSERT_EQ(runProgram(new InputApp, {"--frames", "7", "--keys", file("keys.txt", "2-4 161\n6 162\n")}), 0);
    const auto& once = InputApp::once;
    const auto& held = InputApp::held;
    // Key 161 is down in frames 2 to 4, and trigger 1 reports only frame 2. Trigger 2 reports all
    // three, and frame 6 as well through key 162.
    EXPECT_EQ(once, (std::vector<float>{0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(held, (std::vector<float>{0, 1, 1, 1, 0, 1, 0}));
}

TEST_F(EngineRun, TimerStepsExactlyOneSixtiethEachFrame)
{
    ASSERT_EQ(runProgram(new InputApp, {"--frames", "240"}), 0);
    const auto& steps = InputApp::steps;
    const auto& times = InputApp::times;
    ASSERT_EQ(steps.size(), 240u);
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        ASSERT_EQ(steps[i], 1.0f / 60.0f) << i;
        // The expected time is worked out from the frame number in double and rounded once, not
        // summed from float steps, which would gather rounding errors. Frame 1 reads 1/60 and
        // frame 240 exactly 4.
        ASSERT_EQ(times[i], float(double(i + 1) / 60.0)) << i;
    }
}

namespace
{
    /// A walker driven by a key, and a dialog with one check box.
    class WalkApp : public RecordingApp
    {
    public:
        void AfterSceneLoaded(bool) override
        {
            // With the scene's ThinkRecorder this makes the two entities that the trace reports.
            // The walker comes first because its mesh is needed to load the transition table.
            m_walker = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0, 0, 0}, "Models/Barbarian/Barbarian_Body.model");
            m_machine = new VTransitionStateMachine;
            m_machine->SetTransitionTable(VTransitionManager::GlobalManager().LoadTransitionTable(
                m_walker->GetMesh(), "Models/Barbarian/Barbarian.vTransition"));
            m_walker->AddComponent(m_machine);
            GetInputMap()->MapTrigger(3, VInputManagerPC::GetKeyboard(), 157);
            GetInputMap()->MapTrigger(4, VInputManagerPC::GetKeyboard(), 159);
            // The test must add this dialog to VCatalogue before the run starts.
            m_dialog = GetContext()->ShowDialog("zvTest/Dialog.xml");
        }
        bool Run() override
        {
            auto& sequences = m_walker->GetMesh()->GetSequenceSetCollection();
            // The state is requested anew in each frame, so releasing the key leads back to
            // "Idle".
            m_machine->SetState(sequences.GetSequence(GetInputMap()->GetTrigger(3) ? "Walk" : "Idle", 2));
            if (GetInputMap()->GetTrigger(4))
            {
                // At 1/60 of a second per frame this turns by 3 a frame; the script holds key 159
                // for the 21 frames 40 to 60, about 63 in all.
                m_walker->IncOrientation({180.0f * Orvex::GetTimer()->GetTimeDifference(), 0, 0});
            }
            const auto* box = vdynamic_cast<VCheckBox*>(m_dialog->Items().FindItem("BOX"));
            // A missing or differently typed item gives a null box, which is traced as "off".
            VTrace::AddField("box", box && box->IsChecked() ? "on" : "off");
            VTrace::AddField("state", m_machine->GetActiveState()->GetName());
            return true;
        }

    private:
        OrvBaseEntity_cl* m_walker = nullptr;
        VTransitionStateMachine* m_machine = nullptr;
        VDialog* m_dialog = nullptr;
    };
} // namespace

TEST_F(EngineRun, TwoRunsOfAScriptGiveTheSameTraceAndPicture)
{
    VCatalogue::AddDialog({"zvTest/Dialog.xml", "VDialog", 100, 100, {{"BOX", "VCheckBox", 10, 10, 50, 20, false}}});
    const std::string keys = file("walk.txt", "10-80 157\n40-60 159\n");
    std::vector<std::string> traces, pictures;
    // The first two runs must match in trace and picture. The third writes another format, so only
    // its trace and its header are compared.
    for (const char* picture : {"a.png", "b.png", "c.ppm"})
    {
        const std::string trace = file((std::string(picture) + ".trace").c_str());
        // Both clicks hit the check box: the one by name turns it on in frame 5, the one by
        // position turns it off in frame 7.
        ASSERT_EQ(runProgram(new WalkApp, {"--frames", "90", "--keys", keys, "--trace", trace, "--image", file(picture),
                                           "--click", "BOX@5", "--click", "30,25,1@7", "--seed", "3"}),
                  0);
        traces.push_back(readFile(trace));
        pictures.push_back(readFile(file(picture)));
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(traces[0], traces[2]);
    EXPECT_EQ(pictures[0], pictures[1]);
    // The trace has one line per frame.
    EXPECT_EQ(std::count(traces[0].begin(), traces[0].end(), '\n'), 90);
    // Frame 5 is at 5/60 = 0.0833 seconds, and the walk key is not down until frame 10, so the
    // state is still Idle.
    EXPECT_NE(traces[0].find("frame=5 time=0.0833 entities=2 box=on state=Idle calls=[click BOX]"), std::string::npos)
        << traces[0];
    EXPECT_NE(traces[0].find("frame=7 time=0.1167 entities=2 box=off"), std::string::npos);
    EXPECT_NE(traces[0].find("frame=10 time=0.1667 entities=2 box=off state=Walk"), std::string::npos);
    // An 8-bit RGB picture of 752 x 540: the 512 x 512 map, a title band above, the legend beside.
    ASSERT_GT(pictures[0].size(), 33u);
    EXPECT_EQ(pictures[0].substr(1, 3), "PNG");
    // PNG stores width and height as big-endian 32-bit numbers from byte 16: 0x02F0 is 752 and
    // 0x021C is 540. The explicit length 8 is needed because the literal contains zero bytes.
    EXPECT_EQ(pictures[0].substr(16, 8), std::string("\0\0\x02\xF0\0\0\x02\x1C", 8));
    EXPECT_EQ(pictures[2].substr(0, 15), "P6\n752 540\n255\n");
}
