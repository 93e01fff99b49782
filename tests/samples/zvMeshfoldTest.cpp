/*
 * Runs the Meshfold application through scripted key presses, and drives its menu, its model
 * factory and its keyboard character directly, checking the engine state they leave. The tests
 * share global engine objects: the file catalogue, the call log, the input map, the timer and the
 * report recorder. The fixture resets the engine, GUI and input before and after a test, and again
 * between table rows; tests that replace or remove stock catalogue entries put those back through
 * a guard object. Whole runs end with the application shut down, so a probing subclass copies what
 * it sees in the hooks into a plain record, and the checks read that record afterwards.
 */
#include <MeshfoldApp.h>
#include <MergeModelsMainMenu.h>
#include <MergedModelFactory.h>
#include <TransitionBarbarian.h>

#include <Orvex/Camera/VOrbitCamera.h>
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    const char* const kMenuFile = "Meshfold/GUI/MainMenu.xml";
    const char* const kBodyModel = "Models/Barbarian/Barbarian_Body.model";
    const char* const kBodyAnim = "Models/Barbarian/Barbarian_Body.anim";
    // The order carries meaning: the box at index i belongs to part code i + 1 and preview slot i
    // + 1. CHECKBOX_LEGS at index 2, for example, is part 3 in slot 3.
    const char* const kPartBoxes[8] = {"CHECKBOX_ARM",        "CHECKBOX_SHOULDER", "CHECKBOX_LEGS",  "CHECKBOX_KNEE",
                                       "CHECKBOX_ACCESSOIRE", "CHECKBOX_BELT",     "CHECKBOX_CLOTH", "CHECKBOX_BEARD"};
    // Visibility mask expected on a shown preview entity; a hidden one is expected to have 0.
    constexpr unsigned kAll = 0xFFFFFFFFu;

    // An init that attached a second machine without removing the first would give 2 here, which
    // is why the tests compare with exactly 1.
    int countStateMachines(const OrvObject3D_cl* entity)
    {
        return int(std::count_if(entity->Components().begin(), entity->Components().end(),
                                 [](const IOrvObjectComponent* c)
                                 { return c->IsOfType(VTransitionStateMachine::GetClassTypeId()); }));
    }

    // Keeps the order of the call log, so comparing the result with a one-element list proves both
    // the text of the merge and that it ran once.
    std::vector<std::string> mergeCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& entry : VCallLog::Entries())
        {
            // Searching backwards from position 0 can only match at the very start, so an entry
            // that merely mentions the name further on is left out.
            if (entry.rfind("MergeDynamicMeshes", 0) == 0)
            {
                calls.push_back(entry);
            }
        }
        return calls;
    }

    /// Puts a catalogue entry back when the test that changed it ends.
    class CatalogueRestore
    {
    public:
        // Takes its copies on construction, so it has to be created before the test changes the
        // catalogue. The lookups are dereferenced unchecked: all three entries must exist at that
        // point.
        CatalogueRestore()
            : m_menu(*VCatalogue::FindDialog(kMenuFile)), m_body(*VCatalogue::FindModel(kBodyModel)),
              m_arm(*VCatalogue::FindModel("Models/Barbarian/Barbarian_Arm.model"))
        {
        }
        // Writes all three entries back whether or not the test touched them. As a destructor it
        // also runs when a failed ASSERT leaves the test early, so later tests still find the
        // stock files.
        ~CatalogueRestore()
        {
            VCatalogue::AddDialog(m_menu);
            VCatalogue::AddModel(m_body);
            VCatalogue::AddModel(m_arm);
        }

        // Held by value, so replacing or removing the catalogue entry leaves them intact. Tests
        // also use them as templates for altered entries.
        VDialogDesc m_menu;
        VModelDesc m_body, m_arm;
    };

    /// A clean engine, a recorder for reports, a stepping timer and a GUI context.
    class Meshfold : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Resetting comes before the recorder is attached, so reports raised while cleaning up
            // do not count against the test that is starting.
            reset();
            zvvLog::SetRecorder(&m_log);
        }
        void TearDown() override
        {
            reset();
            // The recorder is a member of this fixture, so the global pointer to it has to be
            // cleared before the fixture is destroyed.
            zvvLog::SetRecorder(nullptr);
        }
        // Also called between the rows of table tests, where the factory of the row before has
        // already been destroyed. It leaves m_log alone; a test that needs an empty log clears it
        // itself.
        void reset()
        {
            // Closing merges through a menu's factory: the menus let go of theirs first.
            for (VDialog* dialog : m_gui->GetOpenDialogs())
            {
                // Dialogs of another class give null here and are simply closed below.
                if (auto* menu = vdynamic_cast<MergeModelsMainMenu*>(dialog))
                {
                    menu->SetModelFactory(nullptr);
                }
            }
            m_gui->CloseAll();
            OrvEngine::ResetForRun();
            VAppImpl::GetInputMap()->Clear();
            // After one empty frame the keys of the last test would still be the previous frame's
            // keys. The second makes two keyless frames in a row, so nothing held earlier can look
            // like a change.
            VInputManagerPC::GetKeyboard().BeginFrame({});
            VInputManagerPC::GetKeyboard().BeginFrame({});
            // A new timer drops the time counted so far. The expected numbers in the tests rest on
            // steps of 1/60 second: turning at 180 degrees per second gives 3 degrees a frame.
            m_timer = new VFixStepTimer(60);
            Orvex::SetTimer(m_timer);
        }

        /// One frame as the engine runs it: keys, timer, components, think functions.
        void frame(const std::vector<int>& keys = {})
        {
            // The keys replace those of the frame before, so a key stays held only while
            // successive calls name it. Components tick before the think functions run, so a state
            // requested by a think function moves the character one frame later.
            VInputManagerPC::GetKeyboard().BeginFrame(keys);
            m_timer->Update();
            OrvEngine::TickComponents(m_timer->GetTimeDifference());
            OrvEngine::ThinkEntities();
        }

        /// The site of the first report of that expression; empty when there is none.
        std::string reported(const std::string& expression) const
        {
            // The texts and the sites are parallel lists: index i in both belongs to the same
            // report.
            for (std::size_t i = 0; i < m_log.m_assertions.size(); ++i)
            {
                // A recorded text is the expression, a '|' and the message; only the part before
                // the first '|' is compared. Without a '|' the whole text is compared. The
                // expression passed in must therefore contain no '|' itself.
                if (m_log.m_assertions[i].substr(0, m_log.m_assertions[i].find('|')) == expression)
                {
                    return m_log.m_assertionSites[i];
                }
            }
            return {};
        }

        MergeModelsMainMenu* showMenu(const char* file = kMenuFile)
        {
            // Gives null when the file's dialog is not a MergeModelsMainMenu, so callers that need
            // the menu assert on it first.
            return vdynamic_cast<MergeModelsMainMenu*>(m_gui->ShowDialog(file));
        }

        static bool warned(const std::string& text)
        {
            // Reads through the global recorder because the method is static, so it may only be
            // called between SetUp and TearDown, while one is attached.
            const auto& messages = zvvLog::GetRecorder()->m_messages;
            return std::any_of(messages.begin(), messages.end(),
                               [&](const std::string& m) { return m.find(text) != std::string::npos; });
        }

        zvvLogRecorder m_log;
        VSmartPtr<VFixStepTimer> m_timer;
        // Created with the fixture itself, since the reset in SetUp already uses it.
        VSmartPtr<VGUIMainContext> m_gui = new VGUIMainContext;
    };

    // --- The application through whole runs -------------------------------------------------

    struct RunRecord
    {
        // The defaults are values the first run test would reject, so a hook that was never called
        // shows up as a failure rather than passing unnoticed.
        bool configUntouched = false;
        std::vector<std::string> help;
        // -1 means that no logo overlay has been seen yet.
        int logoAlignment = -1;
        bool menuIsMeshfolds = false, menuHasFactory = false, previewing = false, resourceLoaded = false;
        int previewEntities = 0, toggleMappings = 0;
        std::vector<std::string> callsAfterScene;
        // One entry per call of Run, so the index is the frame number minus one.
        std::vector<bool> menuOpen;
        bool factoryGoneAfterDeInit = false;
    };

    /// Meshfold with probes in its hooks.
    class ProbeApp : public MeshfoldApp
    {
    public:
        // Only a reference is kept, so the record must outlive the application. The overrides call
        // the base hook before they read its results.
        explicit ProbeApp(RunRecord& record) : m_record(record) {}

        void SetupAppConfig(OrvAppConfig_cl& config) override
        {
            // The base hook gets the configuration by reference and could change it in place, so
            // the copy has to be taken first.
            OrvAppConfig_cl before = config;
            MeshfoldApp::SetupAppConfig(config);
            m_record.configUntouched = std::memcmp(&before, &config, sizeof(config)) == 0;
        }
        void AfterSceneLoaded(bool loaded) override
        {
            MeshfoldApp::AfterSceneLoaded(loaded);
            for (VAppModule* module : GetAppModules())
            {
                if (auto* help = vdynamic_cast<VHelp*>(module))
                {
                    m_record.help = help->GetLines();
                }
                // The check for a negative value keeps the first alignment found when several
                // overlays are installed.
                if (auto* logo = vdynamic_cast<VLogoOverlay*>(module); logo && m_record.logoAlignment < 0)
                {
                    m_record.logoAlignment = logo->GetAlignment();
                }
            }
            // A snapshot taken at this point: calls logged later in the run are not in it, so the
            // test can check the exact number made during the start.
            m_record.callsAfterScene = VCallLog::Entries();
            m_record.resourceLoaded = VGUIManager::GlobalManager().IsResourceLoaded("Meshfold/GUI/MenuSystem.xml");
            m_record.toggleMappings = GetInputMap()->GetMappingCount(MESHFOLD_TRIGGER_TOGGLE_MENU);
            if (MergeModelsMainMenu* menu = GetMainDialog())
            {
                m_record.menuIsMeshfolds = menu->IsOfType(MergeModelsMainMenu::GetClassTypeId());
                m_record.menuHasFactory = menu->GetModelFactory() == GetFactory();
            }
            if (MergedModelFactory* factory = GetFactory())
            {
                m_record.previewing = factory->IsPreviewing();
                for (int i = 0; i < MergedModelFactory::PREVIEW_COUNT; ++i)
                {
                    // The comparison adds 1 for each slot that holds an entity.
                    m_record.previewEntities += factory->GetPreviewEntity(i) != nullptr;
                }
            }
        }
        bool Run() override
        {
            // The base runs first, so a toggle handled in this frame already shows in the entry
            // recorded for it.
            const bool goOn = MeshfoldApp::Run();
            // A missing dialog is recorded as closed, which keeps the list at one entry per frame
            // even when the menu could not be created.
            m_record.menuOpen.push_back(GetMainDialog() && GetContext()->IsDialogOpen(GetMainDialog()));
            return goOn;
        }
        void DeInit() override
        {
            // The getters are asked after the base has shut down, when both the factory and the
            // dialog are expected to be gone.
            MeshfoldApp::DeInit();
            m_record.factoryGoneAfterDeInit = GetFactory() == nullptr && GetMainDialog() == nullptr;
        }

    private:
        RunRecord& m_record;
    };

    class MeshfoldRun : public Meshfold
    {
    protected:
        // Plays a whole application run with the key script given as text and returns the exit
        // code. A script line names a frame or a range of frames, then a key code: "2-4 161" holds
        // key 161 in frames 2, 3 and 4.
        int run(RunRecord& record, int frames, const std::string& keys)
        {
            // The process id keeps test processes running at the same time from overwriting each
            // other's script.
            const fs::path keysFile = fs::temp_directory_path() / ("zvMeshfoldKeys" + std::to_string(getpid()));
            // The stream is a temporary, closed at the end of this statement, so the text is
            // written out before the application opens the file.
            std::ofstream(keysFile) << keys;
            // Both texts need named strings: argv stores only their character pointers, which must
            // stay valid while the window uses them.
            const std::string framesText = std::to_string(frames);
            const std::string keysText = keysFile.string();
            // Five entries, program name included; the count passed to VAppWin must change with
            // this list.
            const char* argv[] = {"meshfold", "--frames", framesText.c_str(), "--keys", keysText.c_str()};
            VSmartPtr<VAppWin> window = new VAppWin(5, argv);
            window->Startup();
            window->SetApplication(new ProbeApp(record));
            window->Execute();
            fs::remove(keysFile);
            return window->GetExitCode();
        }
    };
} // namespace

TEST_F(MeshfoldRun, HooksBuildTheSceneTheMenuInPreviewAndToggleOnEachPress)
{
    RunRecord r;
    // Space held for frames 2 to 4 is one press; another at 6.
    ASSERT_EQ(run(r, 7, "2-4 161\n6 161\n"), 0);

    EXPECT_TRUE(r.configUntouched);
    const std::vector<std::string> help = {
        "KEYBOARD - ARROW UP: Move Forward",  "KEYBOARD - ARROW UP + SHIFT: Run Forward",
        "KEYBOARD - ARROW LEFT: Rotate Left", "KEYBOARD - ARROW RIGHT: Rotate Right",
        "KEYBOARD - SPACE : Toggle the menu", ""};
    EXPECT_EQ(r.help, help);
    EXPECT_EQ(r.logoAlignment, 4);
    ASSERT_GE(r.callsAfterScene.size(), 3u);
    // The order is part of the check: physics is set up before the scene loads, and the first
    // merge follows the scene.
    EXPECT_EQ(r.callsAfterScene[0], "vZentov init");
    EXPECT_EQ(r.callsAfterScene[1], "LoadScene ground_mobile.vscene "
                                    ":zentov_sdk/Data/Orvex/Samples/Engine/Maps/SimpleGround "
                                    ":zentov_sdk/Data/Orvex/Samples/Engine/Common");
    // With no part ticked the merge takes just the body and the default weapon, hence the count of
    // 2.
    EXPECT_EQ(r.callsAfterScene[2], "MergeDynamicMeshes MergedModel 2 Models/Barbarian/Barbarian_Body.model "
                                    "Models/Barbarian/Barbarian_Axe.model no-skeleton");
    EXPECT_EQ(r.callsAfterScene.size(), 3u);
    EXPECT_TRUE(r.resourceLoaded);
    EXPECT_TRUE(r.menuIsMeshfolds);
    EXPECT_TRUE(r.menuHasFactory);
    EXPECT_TRUE(r.previewing);
    // One body, eight parts and two weapons: 1 + 8 + 2 = 11.
    EXPECT_EQ(r.previewEntities, 11);
    EXPECT_EQ(r.toggleMappings, 1);
    // Open in frame 1, closed by the press in frame 2. Frames 3 and 4 only hold the key, so
    // nothing changes; the press in frame 6 opens the menu again. A toggle that reacted to the
    // held key would flip it in frames 3 and 4 as well.
    EXPECT_EQ(r.menuOpen, (std::vector<bool>{true, false, false, false, false, true, true}));
    EXPECT_TRUE(r.factoryGoneAfterDeInit);
    // The streamed text is evaluated only if the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(m_log.m_assertions.empty()) << m_log.m_assertions.front();
}

TEST_F(MeshfoldRun, AMenuOfAnotherClassIsReportedAndTheRestOfTheStartIsSkipped)
{
    // Has to precede the replacement below, or it would save the altered dialog.
    CatalogueRestore restore;
    VDialogDesc plain = restore.m_menu;
    plain.className = "VDialog";
    VCatalogue::AddDialog(plain);
    RunRecord r;
    ASSERT_EQ(run(r, 3, "2 161\n"), 0);
    EXPECT_FALSE(reported("pResult == vdynamic_cast<TargetTypePointer>(pObject)").empty());
    // The rejected conversion leaves the main dialog null, which produces this second report. The
    // steps after it, the preview and the key mapping, are then expected not to have happened.
    EXPECT_EQ(reported("m_spMainDlg != 0"), "Meshfold:89");
    EXPECT_FALSE(r.previewing);
    EXPECT_EQ(r.toggleMappings, 0);
    // The run still completes its three frames with exit code 0, and the press in frame 2 opens
    // nothing because no key is mapped to the toggle.
    EXPECT_EQ(r.menuOpen, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(r.factoryGoneAfterDeInit);
}

// --- The menu -----------------------------------------------------------------------------

TEST_F(Meshfold, MenuDocksRightAndDoesNothingWithoutAFactory)
{
    VSmartPtr<MergeModelsMainMenu> menu = showMenu();
    ASSERT_NE(menu, nullptr);
    // A strip 220 wide at the right edge of a 1024 x 768 screen: it starts at 804 and spans the
    // full height.
    EXPECT_EQ(menu->GetX(), 1024.0f - 220.0f);
    EXPECT_EQ(menu->GetY(), 0.0f);
    EXPECT_EQ(menu->GetWidth(), 220.0f);
    EXPECT_EQ(menu->GetHeight(), 768.0f);
    for (int i = 0; i < MergeModelsMainMenu::CHECKBOX_COUNT; ++i)
    {
        EXPECT_NE(menu->GetCheckBox(i), nullptr) << i;
    }
    EXPECT_TRUE(m_log.m_assertions.empty());

    // Neither the factory nor the base's activation runs without a factory.
    const std::size_t entities = Orvex::Game.GetEntities().size();
    EXPECT_FALSE(menu->IsActive());
    // The click still reaches the control, so the box ticks itself. What is missing without a
    // factory is the reaction to it: box 8, the axe, is not ticked as the default weapon.
    EXPECT_TRUE(m_gui->ClickControl("CHECKBOX_SWORD"));
    EXPECT_TRUE(menu->GetCheckBox(9)->IsChecked());
    EXPECT_FALSE(menu->GetCheckBox(8)->IsChecked());
    // Closing and showing the same dialog passes through both places where a menu with a factory
    // would merge or start a preview; the unchanged entity count and the empty merge list show
    // that neither happened.
    m_gui->CloseDialog(menu);
    m_gui->ShowDialog(menu);
    EXPECT_FALSE(menu->IsActive());
    EXPECT_EQ(Orvex::Game.GetEntities().size(), entities);
    EXPECT_TRUE(mergeCalls().empty());
}

TEST_F(Meshfold, AMissingControlIsReportedByItsMemberAndClicksSkipIt)
{
    CatalogueRestore restore;
    const struct
    {
        // The control to leave out, the expression its report must carry, and the place it must
        // come from.
        const char* control;
        const char* member;
        const char* site;
    } cases[] = {{"CHECKBOX_ARM", "m_pArmArmorCB", "GUI\\MenuSystem:38"},
                 {"CHECKBOX_BEARD", "m_pBeardCB", "GUI\\MenuSystem:45"},
                 {"CHECKBOX_AXE", "m_pAxeCB", "GUI\\MenuSystem:46"},
                 {"CHECKBOX_SWORD", "m_pSwordCB", "GUI\\MenuSystem:47"}};
    for (const auto& c : cases)
    {
        reset();
        // Assigning an empty value clears the last row's reports but keeps the object at its
        // address, so the attached recorder stays valid.
        m_log = {};
        // Starts from the saved entry in each row, so exactly one control is missing at a time.
        // The name must exist in it: erasing at the end position is undefined.
        VDialogDesc desc = restore.m_menu;
        desc.controls.erase(std::find_if(desc.controls.begin(), desc.controls.end(),
                                         [&](const VControlDesc& d) { return d.name == c.control; }));
        VCatalogue::AddDialog(desc);
        VSmartPtr<MergeModelsMainMenu> menu = showMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(reported(c.member), c.site) << c.control;
        // One missing control must not cause further reports for the controls that are present.
        EXPECT_EQ(m_log.m_assertions.size(), 1u) << c.control;

        MergedModelFactory factory;
        menu->SetModelFactory(&factory);
        factory.PreviewModel();
        // A click on each remaining box reaches the factory and never a missing box.
        m_gui->ClickControl("CHECKBOX_SWORD");
        // The sword was clicked just before, so this click has something to switch back.
        m_gui->ClickControl("CHECKBOX_AXE");
        m_gui->ClickControl("CHECKBOX_ARM");
        // With the axe box gone the second click has no target and the sword stays selected, so
        // false is expected. With the sword box gone the axe was never deselected, and in the
        // other rows the second click brings it back.
        EXPECT_EQ(factory.IsAxeSelected(), std::strcmp(c.control, "CHECKBOX_AXE") != 0) << c.control;
        // The factory is a local declared after the menu and is destroyed first, so the menu must
        // drop its pointer before the row ends.
        menu->SetModelFactory(nullptr);
    }
}

TEST_F(Meshfold, ClicksChangeTheSelectionAndThePreview)
{
    struct Case
    {
        // Box names clicked in order, followed by the state expected after the last click.
        std::vector<std::string> clicks;
        int count;
        unsigned slot1;
        bool axe;
        bool axeBox, swordBox;
        // How many of the clicks changed the selected weapon, not how many clicks there were.
        int switches;
    };
    // The body and one weapon always count, so the base is 2: one click on the arm gives 3, a
    // second goes back to 2. Weapons behave like radio buttons: clicking the selected one switches
    // nothing and leaves it ticked, so sword twice is one switch, while sword then axe is two.
    const Case cases[] = {
        {{"CHECKBOX_ARM"}, 3, kAll, true, true, false, 0},
        {{"CHECKBOX_ARM", "CHECKBOX_ARM"}, 2, 0, true, true, false, 0},
        {{"CHECKBOX_AXE"}, 2, 0, true, true, false, 0},
        {{"CHECKBOX_SWORD"}, 2, 0, false, false, true, 1},
        {{"CHECKBOX_SWORD", "CHECKBOX_SWORD"}, 2, 0, false, false, true, 1},
        {{"CHECKBOX_SWORD", "CHECKBOX_AXE"}, 2, 0, true, true, false, 2},
    };
    for (const Case& c : cases)
    {
        reset();
        VSmartPtr<MergeModelsMainMenu> menu = showMenu();
        ASSERT_NE(menu, nullptr);
        MergedModelFactory factory;
        menu->SetModelFactory(&factory);
        factory.PreviewModel();
        int switches = 0;
        for (const std::string& click : c.clicks)
        {
            // Sampled around each click, because comparing only the start with the end would miss
            // a switch there and back.
            const bool axeBefore = factory.IsAxeSelected();
            ASSERT_TRUE(m_gui->ClickControl(click.c_str()));
            switches += factory.IsAxeSelected() != axeBefore;
        }
        const std::string row = c.clicks.front() + " x" + std::to_string(c.clicks.size());
        EXPECT_EQ(factory.GetModelsToMerge(), c.count) << row;
        EXPECT_EQ(factory.GetPreviewEntity(1)->GetVisibleBitmask(), c.slot1) << row;
        EXPECT_EQ(factory.IsAxeSelected(), c.axe) << row;
        EXPECT_EQ(menu->GetCheckBox(8)->IsChecked(), c.axeBox) << row;
        EXPECT_EQ(menu->GetCheckBox(9)->IsChecked(), c.swordBox) << row;
        EXPECT_EQ(switches, c.switches) << row;
        // Exactly one weapon shows.
        EXPECT_EQ(factory.GetPreviewEntity(9)->GetVisibleBitmask(), c.axe ? kAll : 0u) << row;
        EXPECT_EQ(factory.GetPreviewEntity(10)->GetVisibleBitmask(), c.axe ? 0u : kAll) << row;
        EXPECT_EQ(factory.GetPreviewEntity(0)->GetVisibleBitmask(), kAll) << row;
        menu->SetModelFactory(nullptr);
    }
    // Each part box toggles its own part and shows its own slot.
    for (int i = 0; i < 8; ++i)
    {
        reset();
        VSmartPtr<MergeModelsMainMenu> menu = showMenu();
        MergedModelFactory factory;
        menu->SetModelFactory(&factory);
        factory.PreviewModel();
        m_gui->ClickControl(kPartBoxes[i]);
        // All eight slots are checked, not only the clicked one, so a box wired to a neighbour's
        // part fails too. For i = 2 only slot 3 may be selected and visible.
        for (int slot = 1; slot <= 8; ++slot)
        {
            EXPECT_EQ(factory.IsPartSelected(slot), slot == i + 1) << kPartBoxes[i];
            EXPECT_EQ(factory.GetPreviewEntity(slot)->GetVisibleBitmask(), slot == i + 1 ? kAll : 0u) << kPartBoxes[i];
        }
        menu->SetModelFactory(nullptr);
    }
}

// --- The factory --------------------------------------------------------------------------

TEST_F(Meshfold, FactoryStartsEmptyWithItsCameraHost)
{
    MergedModelFactory factory;
    EXPECT_EQ(factory.GetModelPosition(), zvvVec3(0, 0, -20));
    EXPECT_EQ(factory.GetModelOrientation(), zvvVec3(0, 0, 0));
    // The body and a weapon are counted from the start, before any part is ticked or any entity
    // exists.
    EXPECT_EQ(factory.GetModelsToMerge(), 2);
    EXPECT_TRUE(factory.IsAxeSelected());
    EXPECT_FALSE(factory.IsPreviewing());
    EXPECT_EQ(factory.GetMergedModelEntity(), nullptr);
    OrvBaseEntity_cl* host = factory.GetCameraEntity();
    ASSERT_NE(host, nullptr);
    // Compares the exact type: the host must be a plain base entity, not something derived from
    // it.
    EXPECT_EQ(host->GetTypeId(), OrvBaseEntity_cl::GetClassTypeId());
    EXPECT_EQ(host->GetPosition(), zvvVec3(0, 0, 100));
    EXPECT_FALSE(host->HasMesh());
    const VOrbitCamera* camera = factory.GetOrbitCamera();
    EXPECT_EQ(host->GetComponentOfType<VOrbitCamera>(), camera);
    EXPECT_EQ(camera->Collides, 0);
    EXPECT_EQ(camera->Pan, 0);
    EXPECT_EQ(camera->FollowFixed, 1);
    EXPECT_EQ(camera->InitialYaw, 90.0f);
    EXPECT_EQ(camera->MinimalDistance, 100.0f);
    EXPECT_EQ(camera->MaximalDistance, 1000.0f);
    EXPECT_EQ(camera->RelativeLookAtHeight, 1.0f);

    // Outside the preview a toggle is reported and touches no entity.
    factory.TogglePart(MESHFOLD_PART_ARM);
    EXPECT_EQ(reported("m_pPreviewModelEntities"), "MergedModelFactory:235");
    // The selection itself is still updated: the arm raises the count from 2 to 3, and only the
    // update of preview entities is left out.
    EXPECT_EQ(factory.GetModelsToMerge(), 3);
}

TEST_F(Meshfold, OtherCodesChangeNothingButRefreshThePreview)
{
    MergedModelFactory factory;
    factory.PreviewModel();
    // Valid codes are 1 to 8 for the parts and 9 for the weapon; these lie just outside that range
    // at both ends, plus a negative one.
    for (int code : {0, 10, -1})
    {
        // Both masks are set wrong on purpose. Slot 3 is an unticked part and must return to 0,
        // slot 9 is the selected axe and must return to full; without this, a refresh that did
        // nothing would pass.
        factory.GetPreviewEntity(3)->SetVisibleBitmask(0x5);
        factory.GetPreviewEntity(9)->SetVisibleBitmask(0);
        factory.TogglePart(code);
        EXPECT_EQ(factory.GetModelsToMerge(), 2) << code;
        EXPECT_TRUE(factory.IsAxeSelected()) << code;
        EXPECT_EQ(factory.GetPreviewEntity(3)->GetVisibleBitmask(), 0u) << code;
        EXPECT_EQ(factory.GetPreviewEntity(9)->GetVisibleBitmask(), kAll) << code;
    }
    // The weapon switch keeps the count.
    factory.TogglePart(MESHFOLD_PART_WEAPON);
    EXPECT_EQ(factory.GetModelsToMerge(), 2);
    EXPECT_FALSE(factory.IsAxeSelected());
}

TEST_F(Meshfold, MergeCombinesTheBodyTheTickedPartsInCodeOrderAndTheWeapon)
{
    const struct
    {
        // Part codes in the order they are toggled. The {7, 2} row toggles them backwards to show
        // that the merge follows code order, not click order.
        std::vector<int> parts;
        bool sword;
        // Shorthand: the number of models, then the variable piece of each file name. The number
        // is 2 plus the ticked parts, so all eight give 10.
        std::string expected;
    } cases[] = {
        {{}, false, "2 Body Axe"},
        {{}, true, "2 Body Sword"},
        {{7, 2}, false, "4 Body Shoulder Cloth Axe"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, true, "10 Body Arm Shoulder Legs Knee Accessoire Belt Cloth Beard Sword"},
    };
    for (const auto& c : cases)
    {
        reset();
        MergedModelFactory factory;
        factory.PreviewModel();
        for (int part : c.parts)
        {
            factory.TogglePart(part);
        }
        if (c.sword)
        {
            factory.TogglePart(MESHFOLD_PART_WEAPON);
        }
        // Drops what setting up the preview may have logged, so the list compared below holds only
        // this merge.
        VCallLog::Clear();
        factory.MergeModel();

        // Expands the shorthand into the full log entry. "2 Body Axe" becomes the count "2", then
        // the paths of Barbarian_Body.model and Barbarian_Axe.model.
        std::string expected = "MergeDynamicMeshes MergedModel " + c.expected.substr(0, c.expected.find(' '));
        std::string rest = c.expected.substr(c.expected.find(' ') + 1);
        for (std::size_t p = 0; p != std::string::npos;)
        {
            // p is the start of a name and q the space after it. For the last name q is npos; the
            // oversized length is then cut at the end of the string, and p takes npos to stop the
            // loop.
            const std::size_t q = rest.find(' ', p);
            expected += " Models/Barbarian/Barbarian_" + rest.substr(p, q - p) + ".model";
            p = q == std::string::npos ? q : q + 1;
        }
        EXPECT_EQ(mergeCalls(), std::vector<std::string>{expected + " no-skeleton"});

        KeyControlledTransitionBarbarian_cl* character = factory.GetMergedModelEntity();
        ASSERT_NE(character, nullptr);
        EXPECT_FALSE(factory.IsPreviewing());
        EXPECT_STREQ(character->GetMesh()->GetFilename(), "MergedModel");
        const OrvAnimSequenceSetCollection_cl& sets = character->GetMesh()->GetSequenceSetCollection();
        ASSERT_EQ(sets.Count(), 1);
        EXPECT_EQ(sets.GetSet(0)->GetFilename(), kBodyAnim);
        // One state machine drives the merged mesh, started in Idle.
        EXPECT_EQ(countStateMachines(character), 1);
        ASSERT_NE(character->GetStateMachine(), nullptr);
        EXPECT_STREQ(character->GetStateMachine()->GetActiveState()->GetName(), "Idle");
        // The table must be bound to the new merged mesh rather than to the body model it was
        // built from.
        EXPECT_EQ(character->GetStateMachine()->GetTransitionTable()->GetMesh(), character->GetMesh());
        // The camera host hangs on the character, so the orbit camera follows it as it walks.
        EXPECT_EQ(factory.GetCameraEntity()->GetParent(), character);
        const VOrbitCamera* camera = factory.GetOrbitCamera();
        EXPECT_EQ(camera->Pan, 0);
        EXPECT_EQ(camera->Zoom, 1);
        EXPECT_EQ(camera->MouseControl, 0);
        EXPECT_EQ(camera->MoveSmoothness, 0.3f);
    }
    EXPECT_TRUE(m_log.m_assertions.empty());
}

TEST_F(Meshfold, ASecondMergeReplacesTheFirstAtItsLastPose)
{
    MergedModelFactory factory;
    factory.MergeModel();
    // Holding a reference keeps the old mesh alive. Otherwise the new mesh could be allocated at
    // the same address and the comparison below would prove nothing.
    VSmartPtr<VDynamicMesh> first = factory.GetMergedModelEntity()->GetMesh();
    // Walk a little and turn.
    for (int i = 0; i < 30; ++i)
    {
        // Forward and left held together: 30 frames at 3 degrees each give the yaw of 90 expected
        // below.
        frame({157, 159});
    }
    const zvvVec3 position = factory.GetMergedModelEntity()->GetPosition();
    const zvvVec3 orientation = factory.GetMergedModelEntity()->GetOrientation();
    EXPECT_NE(position, zvvVec3(0, 0, -20));
    EXPECT_FLOAT_EQ(orientation.x, 90.0f);

    factory.MergeModel();
    // False means there was nothing left to remove: the second merge has already taken the old
    // mesh out of the resource manager.
    EXPECT_FALSE(VDynamicMesh::GetResourceManager().RemoveResource(first));
    EXPECT_NE(factory.GetMergedModelEntity()->GetMesh(), first.GetPtr());
    EXPECT_EQ(factory.GetMergedModelEntity()->GetPosition(), position);
    EXPECT_EQ(factory.GetMergedModelEntity()->GetOrientation(), orientation);
    EXPECT_EQ(countStateMachines(factory.GetMergedModelEntity()), 1);
    // The old character is gone from the engine.
    int characters = 0;
    for (const OrvBaseEntity_cl* e : Orvex::Game.GetEntities())
    {
        // Counts through the type, so an old character still registered with the engine would make
        // this 2.
        characters += e->IsOfType(KeyControlledTransitionBarbarian_cl::GetClassTypeId());
    }
    EXPECT_EQ(characters, 1);

    // Back to the preview: the parts stand where the character stood, the
    // orbit angle raised by its yaw + 90 - the main camera's yaw.
    Orvex::Camera.GetMainCamera()->SetOrientation({25.0f, 0.0f, 0.0f});
    // Read before the preview starts, since that changes the angle the later check is relative to.
    const float yawBefore = factory.GetOrbitCamera()->InitialYaw;
    factory.PreviewModel();
    EXPECT_EQ(factory.GetMergedModelEntity(), nullptr);
    for (int i = 0; i < MergedModelFactory::PREVIEW_COUNT; ++i)
    {
        const OrvBaseEntity_cl* part = factory.GetPreviewEntity(i);
        EXPECT_EQ(part->GetPosition(), position) << i;
        EXPECT_EQ(part->GetOrientation(), orientation) << i;
        EXPECT_TRUE(part->GetCastShadows()) << i;
        const OrvAnimConfig_cl* config = part->GetAnimConfig();
        ASSERT_NE(config, nullptr) << i;
        EXPECT_EQ(config->GetFlags() & 1u, 1u) << i;
        // Every part takes its pose from the same animation control as slot 0, so body, armour and
        // weapons move in step.
        EXPECT_EQ(config->GetFinalResult()->GetSkeletalAnimInput(),
                  factory.GetPreviewEntity(0)->GetAnimConfig()->GetFinalResult()->GetSkeletalAnimInput())
            << i;
    }
    const OrvSkeletalAnimControl_cl* control =
        factory.GetPreviewEntity(0)->GetAnimConfig()->GetFinalResult()->GetSkeletalAnimInput();
    EXPECT_STREQ(control->m_spSequence->GetName(), "Idle");
    EXPECT_EQ(factory.GetCameraEntity()->GetParent(), factory.GetPreviewEntity(0));
    const VOrbitCamera* camera = factory.GetOrbitCamera();
    // With the character at yaw 90 and the main camera at 25, the angle grows by 90 + 90 - 25 =
    // 155.
    EXPECT_FLOAT_EQ(camera->InitialYaw, yawBefore + orientation.x + 90.0f - 25.0f);
    EXPECT_EQ(camera->Pan, 0);
    EXPECT_EQ(camera->Zoom, 0);
    // The mouse steers the camera in the preview only; after a merge the same flag is expected to
    // be 0.
    EXPECT_EQ(camera->MouseControl, 1);
    EXPECT_EQ(camera->InitialPitch, 180.0f);
}

TEST_F(Meshfold, MissingFilesLeaveTheBodyMeshAndNoAnimationAndAreLogged)
{
    CatalogueRestore restore;
    VCatalogue::RemoveModel("Models/Barbarian/Barbarian_Arm.model");
    MergedModelFactory factory;
    factory.PreviewModel();
    // The missing part is ticked, so the merge cannot load one of its inputs. It then falls back
    // to the plain body mesh, still with a working state machine.
    factory.TogglePart(MESHFOLD_PART_ARM);
    factory.MergeModel();
    const KeyControlledTransitionBarbarian_cl* character = factory.GetMergedModelEntity();
    ASSERT_NE(character, nullptr);
    EXPECT_STREQ(character->GetMesh()->GetFilename(), kBodyModel);
    EXPECT_EQ(countStateMachines(character), 1);
    EXPECT_TRUE(warned("Barbarian_Arm.model"));

    // Without the body the preview parts get no animation.
    VCatalogue::RemoveModel(kBodyModel);
    // Leaves the merged character for a new preview. The idle animation comes from the body model,
    // so without it the slots are filled but none gets an animation.
    factory.PreviewModel();
    ASSERT_TRUE(factory.IsPreviewing());
    for (int i = 0; i < MergedModelFactory::PREVIEW_COUNT; ++i)
    {
        EXPECT_EQ(factory.GetPreviewEntity(i)->GetAnimConfig(), nullptr) << i;
    }
    EXPECT_TRUE(warned("no idle animation"));
}

// --- The characters -----------------------------------------------------------------------

TEST_F(Meshfold, CharacterMapsItsKeysAndFitsItsCapsule)
{
    // A box 80 wide, 20 deep and 200 high, off centre in x, so that the capsule numbers below show
    // which extents are used.
    VCatalogue::AddModel({"Models/zvTest/Wide.model", {-50, -10, 0}, {30, 10, 200}, "Barbarian", {kBodyAnim}});
    OrvBaseEntity_cl* entity =
        Orvex::Game.CreateEntity("KeyControlledTransitionBarbarian_cl", {}, "Models/zvTest/Wide.model");
    auto* character = vdynamic_cast<KeyControlledTransitionBarbarian_cl*>(entity);
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->IsKeyControlled());
    EXPECT_TRUE(character->IsModelValid());
    EXPECT_TRUE(character->GetCastShadows());

    const struct
    {
        // Each trigger is reachable by two keys, and every key must raise its own trigger and
        // leave the other three at 0.
        int trigger, key;
    } keys[] = {{16, 157}, {17, 159}, {18, 160}, {16, 216}, {17, 194}, {18, 197}, {19, 131}, {19, 132}};
    for (const auto& k : keys)
    {
        // Read for as long as the key is held.
        for (int held = 0; held < 2; ++held)
        {
            VInputManagerPC::GetKeyboard().BeginFrame({k.key});
            for (int t = 16; t <= 19; ++t)
            {
                EXPECT_EQ(VAppImpl::GetInputMap()->GetTrigger(t), t == k.trigger ? 1.0f : 0.0f) << k.key;
            }
        }
    }

    const vZentovCharacterController* controller = character->GetCharacterController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->m_bInitialized);
    EXPECT_EQ(controller->GetOwner(), character);
    // Half the larger horizontal extent: 80 / 2 = 40. The capsule's end points lie one radius
    // inside the box height, at 200 - 40 = 160 and 0 + 40 = 40.
    EXPECT_EQ(controller->Capsule_Radius, 40.0f);
    EXPECT_EQ(controller->Character_Top, zvvVec3(0, 0, 160));
    EXPECT_EQ(controller->Character_Bottom, zvvVec3(0, 0, 40));
    EXPECT_EQ(controller->Max_Slope, 75.0f);

    // Another init keeps the controller and leaves one state machine, so the
    // character walks at the sequence's speed, not twice it.
    character->InitFunction();
    EXPECT_EQ(character->GetCharacterController(), controller);
    EXPECT_EQ(countStateMachines(character), 1);
    // The first frame only requests the walk, since components have already ticked when the think
    // function reads the key. The second frame moves one step, 150 / 60 = 2.5; a duplicate state
    // machine would double that.
    frame({157});
    frame({157});
    EXPECT_FLOAT_EQ(character->GetPosition().x, 150.0f / 60.0f);
}

TEST_F(Meshfold, KeyTableRequestsStatesAndTurns)
{
    OrvBaseEntity_cl* entity = Orvex::Game.CreateEntity("KeyControlledTransitionBarbarian_cl", {}, kBodyModel);
    auto* character = vdynamic_cast<KeyControlledTransitionBarbarian_cl*>(entity);
    ASSERT_NE(character, nullptr);
    enum
    {
        F = 157,
        U = 131,
        L = 159,
        R = 160
    };
    const float turn = 180.0f / 60.0f;
    const struct
    {
        std::vector<int> keys;
        // The state after one think step. With neither forward nor a turn key held the character
        // goes to Idle; turning alone does not leave Walk.
        const char* state; ///< from Walk
        float yaw;
    } cases[] = {
        {{F, U}, "Run", 0},        {{F, U, L}, "Run", turn}, {{F}, "Walk", 0},    {{F, L}, "Walk", turn},
        {{F, L, R}, "Walk", turn}, {{F, R}, "Walk", -turn},  {{L}, "Walk", turn}, {{R}, "Walk", -turn},
        {{L, R}, "Walk", turn},    {{U, R}, "Walk", -turn},  {{U}, "Idle", 0},    {{}, "Idle", 0},
    };
    for (const auto& c : cases)
    {
        // Yaw and state are set afresh for each row, so the expected values do not depend on the
        // row before.
        character->SetOrientation({});
        character->SetWalkState();
        VInputManagerPC::GetKeyboard().BeginFrame(c.keys);
        // The timer must advance before the think functions, or the turn would have no new time
        // step to work with. Components are not ticked, so this isolates what the key table
        // requests.
        m_timer->Update();
        OrvEngine::ThinkEntities();
        std::string row;
        for (int k : c.keys)
        {
            row += std::to_string(k) + " ";
        }
        EXPECT_STREQ(character->GetStateMachine()->GetActiveState()->GetName(), c.state) << row;
        EXPECT_FLOAT_EQ(character->GetOrientation().x, c.yaw) << row;
    }
}

TEST_F(Meshfold, AMeshWithoutWalkOnlyTurns)
{
    // Has Idle and Run but no Walk, so the lookup of the sequence at index 1 fails.
    VCatalogue::AddAnimationSet({"Models/zvTest/NoWalk.anim", {{"Idle", 0.0f}, {"Run", 450.0f}}});
    VCatalogue::AddModel(
        {"Models/zvTest/NoWalk.model", {-30, -25, 0}, {30, 25, 180}, "Barbarian", {"Models/zvTest/NoWalk.anim"}});
    auto* character = vdynamic_cast<KeyControlledTransitionBarbarian_cl*>(
        Orvex::Game.CreateEntity("KeyControlledTransitionBarbarian_cl", {}, "Models/zvTest/NoWalk.model"));
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(reported("0 && (m_pSkeletalSequenceList[1])"), "TransitionBarbarian:118");
    EXPECT_FALSE(character->IsModelValid());
    EXPECT_EQ(character->GetCharacterController(), nullptr);
    EXPECT_EQ(character->GetStateMachine(), nullptr);
    // A model without its full set of sequences gets neither controller nor state machine, yet the
    // entity exists and its think function runs.
    EXPECT_TRUE(character->Components().empty());
    frame({157, 131, 159});
    // One frame of turning, 180 / 60 = 3 degrees. The forward and run keys held with it have no
    // effect on the position.
    EXPECT_FLOAT_EQ(character->GetOrientation().x, 3.0f);
    EXPECT_EQ(character->GetPosition(), zvvVec3(0, 0, 0));
}

TEST_F(Meshfold, AnUnloadedTransitionTableIsReportedAndMakesNoStateMachine)
{
    // The table is loaded and marked as not loaded before the character exists. This relies on the
    // manager handing the same table object to the character's init.
    VDynamicMesh* mesh = Orvex::Game.LoadDynamicMesh(kBodyModel);
    VTransitionManager::GlobalManager().LoadTransitionTable(mesh, "Models/Barbarian/Barbarian.vTransition")->m_bLoaded =
        false;
    auto* character = vdynamic_cast<KeyControlledTransitionBarbarian_cl*>(
        Orvex::Game.CreateEntity("KeyControlledTransitionBarbarian_cl", {}, kBodyModel));
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(reported("pTable && pTable->IsLoaded()"), "TransitionBarbarian:78");
    EXPECT_EQ(character->GetStateMachine(), nullptr);
    EXPECT_EQ(countStateMachines(character), 0);
    EXPECT_NE(character->GetCharacterController(), nullptr);
    // State requests have nothing to ask; turning still works.
    frame({157, 160});
    // The other turn key gives the opposite sign: one frame is -3 degrees.
    EXPECT_FLOAT_EQ(character->GetOrientation().x, -3.0f);
    EXPECT_EQ(character->GetPosition(), zvvVec3(0, 0, 0));
}

TEST_F(Meshfold, TypeRecordsAndArchiveReaders)
{
    const struct
    {
        const char* name;
        const VType* parent;
        const VModule* module;
        // Null for the menu, whose row then skips the checks on the variable list.
        const char* description;
    } records[] = {
        {"TransitionBarbarian_cl", OrvBaseEntity_cl::GetClassTypeId(), Orvex::GetEngineModule(),
         "Animated transition character for the samples"},
        {"KeyControlledTransitionBarbarian_cl", TransitionBarbarian_cl::GetClassTypeId(), Orvex::GetEngineModule(),
         "An animated character that can be controlled with the keyboard"},
        {"MergeModelsMainMenu", VDialog::GetClassTypeId(), &VGUIManager::GUIModule(), nullptr},
    };
    for (const auto& r : records)
    {
        const VType* type = VType::FindType(r.name);
        ASSERT_NE(type, nullptr) << r.name;
        EXPECT_EQ(type->m_pBaseClass, r.parent) << r.name;
        EXPECT_EQ(type->m_pModule, r.module) << r.name;
        if (r.description)
        {
            ASSERT_NE(type->m_pVarList, nullptr) << r.name;
            EXPECT_EQ(type->m_pVarList->m_description, r.description) << r.name;
            EXPECT_EQ(type->m_pVarList->m_iFlags, 1) << r.name;
            EXPECT_EQ(type->m_pVarList->m_extra, "") << r.name;
        }
        // Creates the object from its registered name alone, which fails if the class was not
        // registered with a way to construct it. The test owns the result and deletes it.
        VTypedObject* object = VType::CreateObject(r.name);
        ASSERT_NE(object, nullptr) << r.name;
        EXPECT_EQ(object->GetTypeId(), type) << r.name;
        delete object;
    }

    VSmartPtr<MergeModelsMainMenu> menu = new MergeModelsMainMenu;
    VSmartPtr<OrvBaseEntity_cl> plain = new OrvBaseEntity_cl;
    VSmartPtr<KeyControlledTransitionBarbarian_cl> keyed = new KeyControlledTransitionBarbarian_cl;
    VArchive archive;
    archive.WriteObject(menu);
    archive.WriteObject(plain);
    // Written twice because two readers of different types each consume one entry.
    archive.WriteObject(keyed);
    archive.WriteObject(keyed);
    MergeModelsMainMenu* readMenu = nullptr;
    // Starts out non-null, so the null expected later proves that the reader overwrote it.
    MergeModelsMainMenu* notAMenu = menu;
    TransitionBarbarian_cl* readBase = nullptr;
    KeyControlledTransitionBarbarian_cl* readKeyed = nullptr;
    // Reads in the order of writing. The plain entity meets a menu pointer, which gives null and a
    // report; the keyed character is accepted through its base class as well as its own.
    archive >> readMenu >> notAMenu >> readBase >> readKeyed;
    EXPECT_EQ(readMenu, menu.GetPtr());
    EXPECT_EQ(notAMenu, nullptr);
    EXPECT_EQ(readBase, keyed.GetPtr());
    EXPECT_EQ(readKeyed, keyed.GetPtr());
    // Comparing the whole list shows that the three matching reads raised no report.
    EXPECT_EQ(m_log.m_assertions, std::vector<std::string>{"pResult == vdynamic_cast<TargetTypePointer>(pObject)|"
                                                           "Invalid type conversion"});
}
