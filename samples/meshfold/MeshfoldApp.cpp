/*
 * Takes the sample from engine start to shutdown. The plugin is loaded first, then the scene, and
 * AfterSceneLoaded creates the factory and the menu, which receives a plain pointer to that
 * factory. Run polls the toggle trigger and opens or closes the dialog without calling the factory
 * itself, since previewing and merging follow from the menu's own opening and closing. At shutdown
 * the menu loses its pointer before the factory is deleted.
 */
#include "MeshfoldApp.h"
#include "MergeModelsMainMenu.h"
#include "MergedModelFactory.h"

#include <Orvex/Engine/Orvex.h>

#include <algorithm>

MeshfoldApp::~MeshfoldApp()
{
    m_spMainDlg = nullptr;
}

VProgramUsage MeshfoldUsage()
{
    VProgramUsage usage;
    usage.name = "meshfold";
    usage.summary = "Meshfold, headless: a menu of ten body parts (armour, accessories, weapons) previews a\n"
                    "character; closing the menu merges the ticked parts with the body into one animated mesh\n"
                    "that walks on the keys. The menu's controls are clicked with --click NAME@F, for example\n"
                    "CHECKBOX_ARM, CHECKBOX_SHOULDER, CHECKBOX_LEGS, CHECKBOX_KNEE, CHECKBOX_ACCESSOIRE,\n"
                    "CHECKBOX_BELT, CHECKBOX_CLOTH, CHECKBOX_BEARD, CHECKBOX_AXE or CHECKBOX_SWORD.";
    usage.keys = {{161, "open or close the menu (once per press); closing merges the ticked parts"},
                  {157, "walk forward (216 does the same)"},
                  {131, "run, together with walk (132 does the same)"},
                  {159, "turn left (194 does the same)"},
                  {160, "turn right (197 does the same)"}};
    usage.output = "  --trace: per frame, the frame, time and entities, then menu=open|closed,\n"
                   "  mode=none|preview|merged, masks= of the preview, mesh= the merged parts, state= the\n"
                   "  animation state (idle, walk, run, turn...), yaw= in degrees, and the engine calls made.\n"
                   "  --image: the walked path from above with heading marks, title, scale bar and legend.";
    return usage;
}

void MeshfoldApp::loadPlugins()
{
    // The character controller of TransitionBarbarian_cl comes from this plugin, so a failed load
    // is fatal.
    if (!Orvex::Plugins.LoadEnginePlugin("vZentov"))
    {
        zvvLog::FatalError("Could not load vZentov.vPlugin(D)");
    }
}

void MeshfoldApp::AfterEngineInit()
{
    VAppImpl::AfterEngineInit();
    addHelpModule();
    // The first logo overlay in the list is realigned; if there is none, nothing changes.
    for (VAppModule* module : GetAppModules())
    {
        if (auto* logo = vdynamic_cast<VLogoOverlay*>(module))
        {
            logo->SetAlignment(4);
            break;
        }
    }
}

void MeshfoldApp::addHelpModule()
{
    const std::vector<std::string> help = {
        "KEYBOARD - ARROW UP: Move Forward",  "KEYBOARD - ARROW UP + SHIFT: Run Forward",
        "KEYBOARD - ARROW LEFT: Rotate Left", "KEYBOARD - ARROW RIGHT: Rotate Right",
        "KEYBOARD - SPACE : Toggle the menu", ""};
    RegisterAppModule(new VHelp(help));
}

void MeshfoldApp::init()
{
    OrvAppLoadSettings settings("ground_mobile.vscene");
    // The scene is named without a folder, so the search paths must be in the settings before
    // LoadScene uses them.
    settings.AddSearchPath(":zentov_sdk/Data/Orvex/Samples/Engine/Maps/SimpleGround");
    settings.AddSearchPath(":zentov_sdk/Data/Orvex/Samples/Engine/Common");
    LoadScene(settings);
}

void MeshfoldApp::AfterSceneLoaded(bool)
{
    m_pFactory = new MergedModelFactory;
    // This first character is what remains if the menu cannot be loaded. Otherwise PreviewModel
    // below removes it and takes over its pose.
    m_pFactory->MergeModel();
    VGUIManager::GlobalManager().LoadResourceFile("Meshfold/GUI/MenuSystem.xml");
    m_spMainDlg = vchecked_cast<MergeModelsMainMenu*>(GetContext()->ShowDialog("Meshfold/GUI/MainMenu.xml"));
    if (!m_spMainDlg)
    {
        // Without the menu there is nothing to hand the factory or to toggle.
        VAssert("Meshfold", 89, "m_spMainDlg != 0");
        return;
    }
    m_spMainDlg->SetModelFactory(m_pFactory);
    // The dialog was shown before it had a factory, so the first preview is started here by hand.
    m_pFactory->PreviewModel();
    // Run toggles in each frame in which the trigger is not zero, so the trigger has to fire once
    // per press; otherwise a held key would flip the menu again and again.
    GetInputMap()->MapTrigger(MESHFOLD_TRIGGER_TOGGLE_MENU, VInputManagerPC::GetKeyboard(), 161, VInputOptions(1, -1));
}

bool MeshfoldApp::Run()
{
    VGUIMainContext* context = GetContext();
    // A value that is not a number counts as a press.
    if (m_spMainDlg && GetInputMap()->GetTrigger(MESHFOLD_TRIGGER_TOGGLE_MENU) != 0.0f)
    {
        // Asking the context for its open dialogs, and keeping no flag here, means a menu closed
        // in some other way is opened by the next press.
        const auto& open = context->GetOpenDialogs();
        if (std::find(open.begin(), open.end(), m_spMainDlg.GetPtr()) != open.end())
        {
            context->CloseDialog(m_spMainDlg);
        }
        else
        {
            context->ShowDialog(m_spMainDlg);
        }
    }
    // Comes after the toggle, so a press in this frame has already been handled when the line is
    // written.
    MeshfoldTraceFrame(m_pFactory, m_spMainDlg && context->IsDialogOpen(m_spMainDlg));
    return true;
}

void MeshfoldApp::deInit()
{
    // Others may still hold a reference to the dialog after this one is dropped, so its factory
    // pointer is cleared before the factory goes.
    if (m_spMainDlg)
    {
        m_spMainDlg->SetModelFactory(nullptr);
    }
    m_spMainDlg = nullptr;
    delete m_pFactory;
    m_pFactory = nullptr;
}
