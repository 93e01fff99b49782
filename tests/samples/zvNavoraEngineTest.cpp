// What the engine stand-in gives the Navora program: a dialog without a
// resource that takes clicks on the whole screen, cursors from the GUI
// manager, the free camera that places the main camera, the program's own
// switches on the command line, the Alt keys and a plan drawn into the picture.

#include <Orvex/App/VAppImpl.h>
#include <Orvex/Camera/VOrbitCamera.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Gui/VGUI.h>
#include <Orvex/Input/VInput.h>
#include <Orvex/Run/VScriptedRun.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    /// A dialog that keeps what reached it.
    class PickRecorder : public VDialog
    {
    public:
        void OnSetFocus(bool focus) override { focuses.push_back(focus); }
        void OnClick(VMenuEventDataObject* event) override
        {
            // The base class handles the click first, then the event is copied, so a test can read
            // it after Click has returned.
            VDialog::OnClick(event);
            clicks.push_back(*event);
        }
        std::vector<bool> focuses;
        std::vector<VMenuEventDataObject> clicks;
    };

    // Takes an app through a whole program run and answers its exit code. The usage is handed over
    // before Startup; with the empty default, a program's own switch ends the run with code 2.
    int runWith(VAppImpl* app, const std::vector<std::string>& options, const VProgramUsage& usage = {})
    {
        // The list holds bare pointers into the options' strings, which outlive the run. Its first
        // entry is the program name that the command line check expects to find again.
        std::vector<const char*> argv = {"zvNavoraEngineTests"};
        for (const std::string& o : options)
        {
            argv.push_back(o.c_str());
        }
        VSmartPtr<VAppWin> win = new VAppWin(int(argv.size()), argv.data());
        win->SetUsage(usage);
        win->Startup();
        win->SetApplication(app);
        win->Execute();
        return win->GetExitCode();
    }
} // namespace

TEST(NavoraEngine, ADialogWithoutResourceCoversTheScreenAndTakesClicksOnNoControl)
{
    VSmartPtr<VGUIMainContext> context = new VGUIMainContext;
    VSmartPtr<PickRecorder> dialog = new PickRecorder;
    dialog->InitDialog(context, nullptr, nullptr, 0);
    // With no resource to give a size, the dialog takes the whole 1024 by 768 screen.
    EXPECT_EQ(dialog->GetWidth(), 1024.0f);
    EXPECT_EQ(dialog->GetHeight(), 768.0f);
    EXPECT_EQ(dialog->GetContext(), context.GetPtr());

    // Not shown: nothing takes the click.
    EXPECT_FALSE(context->Click(512, 384, 1));
    context->ShowDialog(dialog);
    // Showing a dialog that is already shown must not give it the focus a second time.
    context->ShowDialog(dialog);
    EXPECT_EQ(dialog->focuses, std::vector<bool>{true});

    struct Case
    {
        float x, y;
        int mask;
    };
    // The first and the last pixel of the screen are both on the dialog, and mask 3 shows that two
    // buttons at once arrive unchanged.
    const Case cases[] = {{512, 384, 1}, {0, 0, 2}, {1023, 767, 4}, {10, 700, 3}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(context->Click(c.x, c.y, c.mask));
        // An assert, because back() on an empty list is undefined.
        ASSERT_FALSE(dialog->clicks.empty());
        const VMenuEventDataObject& e = dialog->clicks.back();
        EXPECT_EQ(e.m_pDialog, dialog.GetPtr());
        EXPECT_EQ(e.m_pItem, nullptr);
        EXPECT_EQ(e.m_iButtons, c.mask);
        EXPECT_EQ(context->GetUser(0).m_fMouseX, c.x);
        EXPECT_EQ(context->GetUser(0).m_fMouseY, c.y);
    }
    // One event per click, none doubled or lost.
    EXPECT_EQ(dialog->clicks.size(), std::size(cases));
    // Off the screen is off the dialog.
    EXPECT_FALSE(context->Click(1024, 10, 1));
    EXPECT_FALSE(context->Click(-1, 10, 1));
    // A refused click must not reach the dialog either, so the count stays where it was.
    EXPECT_EQ(dialog->clicks.size(), std::size(cases));

    context->CloseDialog(dialog);
    EXPECT_FALSE(context->Click(512, 384, 1));

    // A child dialog finds the context through its parent.
    VSmartPtr<VDialog> child = new VDialog;
    // The parent was closed just above, so this also shows that closing leaves a dialog its
    // context.
    child->InitDialog(nullptr, nullptr, dialog, 0);
    EXPECT_EQ(child->GetContext(), context.GetPtr());
}

TEST(NavoraEngine, TheGuiManagerGivesOneCursorPerNameAndTheTopDialogShowsIt)
{
    // One manager serves the whole process, so cursors loaded here can still be there for later
    // tests.
    VGUIManager& gui = VGUIManager::GlobalManager();
    VSmartPtr<VCursor> a = gui.LoadCursorResource("GUI/mouseNorm.TGA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_file, "GUI/mouseNorm.TGA");
    // Leaving out the second file and passing null are the same request and give the same cursor
    // object.
    EXPECT_EQ(gui.LoadCursorResource("GUI/mouseNorm.TGA", nullptr), a.GetPtr());
    // Both names together make the key: another second file gives another cursor, even with the
    // same first one.
    EXPECT_NE(gui.LoadCursorResource("GUI/mouseNorm.TGA", "GUI/mouseOver.TGA"), a.GetPtr());
    EXPECT_NE(gui.LoadCursorResource("GUI/other.TGA"), a.GetPtr());
    EXPECT_EQ(gui.LoadCursorResource(nullptr), nullptr);

    VSmartPtr<VGUIMainContext> context = new VGUIMainContext;
    // With no dialog shown there is no cursor to answer.
    EXPECT_EQ(context->GetCurrentCursor(), nullptr);
    VSmartPtr<VDialog> dialog = new VDialog;
    dialog->InitDialog(context, nullptr, nullptr, 0);
    EXPECT_EQ(dialog->GetMenuManager(), &gui);
    dialog->SetCursor(a);
    context->ShowDialog(dialog);
    EXPECT_EQ(context->GetCurrentCursor(), a.GetPtr());
}

namespace
{
    /// What the main camera looked like in each frame's Run.
    struct CameraSeen
    {
        zvvVec3 firstPosition;
        // One yaw per Run, so the size also tells which frame it is.
        std::vector<float> yaws;
    };

    /// Places a free camera, then turns it with its thinking off in frames 3 and 4.
    class CameraApp : public VAppImpl
    {
    public:
        // Keeps a reference, so the test's record has to outlive the app.
        explicit CameraApp(CameraSeen& seen) : m_seen(seen) {}
        void AfterSceneLoaded(bool) override
        {
            // The cast gives null if no free camera was created; Run then still records but turns
            // nothing.
            m_camera =
                vdynamic_cast<VFreeCamera*>(Orvex::Game.CreateEntity("VFreeCamera", zvvVec3(484.0f, 753.8f, 920.7f)));
            if (m_camera)
            {
                m_camera->SetOrientation(zvvVec3(-118.5f, 49.5f, 0.0f));
            }
        }
        bool Run() override
        {
            const VisContextCamera_cl* main = Orvex::Camera.GetMainCamera();
            if (m_seen.yaws.empty())
            {
                m_seen.firstPosition = main->GetPosition();
            }
            // Recorded before the changes below, so what frame n alters shows in frame n + 1 at
            // the earliest.
            m_seen.yaws.push_back(main->GetOrientation().x);
            // The third frame turns the entity to yaw 10 and stops its thinking in one go, so the
            // main camera keeps -118.5 although the entity has already turned.
            if (m_camera && m_seen.yaws.size() == 3)
            {
                m_camera->SetOrientation(zvvVec3(10.0f, 0.0f, 0.0f));
                m_camera->SetThinkFunctionStatus(false);
            }
            // Thinking is back on from the end of frame 5, so the sixth yaw is the first to read
            // 10.
            if (m_camera && m_seen.yaws.size() == 5)
            {
                m_camera->SetThinkFunctionStatus(true);
            }
            // True keeps the program going; the --frames option ends it.
            return true;
        }

    private:
        CameraSeen& m_seen;
        VFreeCamera* m_camera = nullptr;
    };
} // namespace

TEST(NavoraEngine, TheFreeCameraPlacesTheMainCameraWhileItThinks)
{
    CameraSeen seen;
    ASSERT_EQ(runWith(new CameraApp(seen), {"--frames", "6"}), 0);
    // The camera has already been placed when the first Run looks. Exact comparison works because
    // the values are passed on without any arithmetic.
    EXPECT_EQ(seen.firstPosition.x, 484.0f);
    EXPECT_EQ(seen.firstPosition.y, 753.8f);
    EXPECT_EQ(seen.firstPosition.z, 920.7f);
    // Frames 4 and 5 think nothing; the camera follows again from 6.
    EXPECT_EQ(seen.yaws, (std::vector<float>{-118.5f, -118.5f, -118.5f, -118.5f, -118.5f, 10.0f}));
}

TEST(NavoraEngine, AProgramsOwnSwitchesAreAcceptedAndStayOnTheCommandLine)
{
    // The last member pairs each of the program's own switches with its help text.
    const VProgramUsage usage{"navoraTest", "", {}, "", {{"-streaming", "loads the streaming scene"}}};
    struct Case
    {
        std::vector<std::string> options;
        int code;
    };
    // A switch must match exactly: another case, a second dash or a longer word ends in code 2,
    // while repeating it is fine.
    const Case cases[] = {
        {{"-streaming", "--frames", "2"}, 0},
        {{"--frames", "2", "-streaming", "-streaming"}, 0},
        {{"-Streaming", "--frames", "2"}, 2},
        {{"--streaming", "--frames", "2"}, 2},
        {{"-streamingX"}, 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(runWith(new VAppImpl, c.options, usage), c.code) << c.options.front();
    }
    // GetCommandLineA is read after the run, and the switch must still stand there in its place
    // behind the engine's options.
    runWith(new VAppImpl, {"--frames", "1", "-streaming"}, usage);
    EXPECT_EQ(std::string(GetCommandLineA()), "zvNavoraEngineTests --frames 1 -streaming");
    // Without the program's record the switch is an unknown option.
    EXPECT_EQ(runWith(new VAppImpl, {"-streaming"}), 2);

    const std::string text = VRunOptions::Usage(usage);
    EXPECT_NE(text.find("-streaming"), std::string::npos);
    EXPECT_NE(text.find("loads the streaming scene"), std::string::npos);
}

TEST(NavoraEngine, EitherAltKeyReadsOnATriggerMappedToBoth)
{
    VInputMap map(32, 8);
    // The keyboard is shared by the whole process. Each round below ends with no key down, so none
    // stays held for another test.
    VKeyboard& keyboard = VInputManagerPC::GetKeyboard();
    // The second mapping on the same trigger must add to the first, not replace it.
    map.MapTrigger(16, keyboard, VKeyboard::KEY_LALT);
    map.MapTrigger(16, keyboard, VKeyboard::KEY_RALT);
    EXPECT_EQ(VKeyboard::KEY_LALT, 135);
    EXPECT_EQ(VKeyboard::KEY_RALT, 136);
    const std::vector<std::vector<int>> downs = {{135}, {136}, {135, 136}};
    for (const std::vector<int>& down : downs)
    {
        // BeginFrame takes the full set of keys held in the frame, so an empty list releases them
        // all.
        keyboard.BeginFrame(down);
        // Only checked against zero, which leaves open what value two held keys give.
        EXPECT_NE(map.GetTrigger(16), 0.0f);
        keyboard.BeginFrame({});
        EXPECT_EQ(map.GetTrigger(16), 0.0f);
    }
}

TEST(NavoraEngine, APlanGivenToThePictureIsDrawnHigherOverLowerWithItsLegendAndMarks)
{
    VTopView view;
    VTopView::Plan plan;
    // Two overlapping triangles round the origin; the higher one wins where they overlap.
    plan.triangles.push_back({{-300, 300, 0}, {-300, -300, 300}, 100.0f, {10, 20, 30}});
    // Same corners, but lower and added later: painting in list order would cover the first
    // triangle, so only the height can keep it on top.
    plan.triangles.push_back({{-300, 300, 0}, {-300, -300, 300}, 0.0f, {40, 50, 60}});
    // A small triangle in the lower right corner of the large ones, at height 200, so it has to
    // show through both.
    plan.triangles.push_back({{250, 290, 270}, {-290, -290, -250}, 200.0f, {70, 80, 90}});
    // Lies beside the triangles: at y = 250 they reach only from x = -25 to 25.
    plan.squares.push_back({-250, 250, {200, 10, 10}});
    plan.legend.push_back({{10, 20, 30}, VPicture::Swatch::BOX, "mesh"});
    view.SetPlan(plan);
    const std::string file = testing::TempDir() + "zvNavoraPlan.ppm";
    ASSERT_TRUE(view.Write(file, "plan"));
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    // Exactly one whitespace byte follows the header of a P6 file; left unread, it would shift
    // every colour by one byte.
    in.get();
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    std::remove(file.c_str());
    ASSERT_EQ(magic, "P6");
    // Counts the pixels of exactly this colour, so the plan's colours must reach the file
    // unblended.
    auto count = [&](const VRgb& c)
    {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        {
            n += rgb[i] == c[0] && rgb[i + 1] == c[1] && rgb[i + 2] == c[2];
        }
        return n;
    };
    // Lower bounds rather than exact counts leave room for the picture's scale and rounding at the
    // edges.
    EXPECT_GT(count({10, 20, 30}), 1000);
    // The lower triangle is covered completely, so not one pixel of it may remain.
    EXPECT_EQ(count({40, 50, 60}), 0);
    EXPECT_GT(count({70, 80, 90}), 20);
    EXPECT_GT(count({200, 10, 10}), 20);
}
