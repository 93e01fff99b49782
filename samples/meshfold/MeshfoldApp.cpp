#include "MeshfoldApp.h"
#include "MergeModelsMainMenu.h"
#include "MergedModelFactory.h"

#include <Orvex/Engine/Orvex.h>

#include <algorithm>

MeshfoldApp::~MeshfoldApp()
{
    m_spMainDlg = nullptr;
}

void MeshfoldApp::loadPlugins()
{
    if (!Orvex::Plugins.LoadEnginePlugin("vZentov"))
    {
        zvvLog::FatalError("Could not load vZentov.vPlugin(D)");
    }
}

void MeshfoldApp::AfterEngineInit()
{
    VAppImpl::AfterEngineInit();
    addHelpModule();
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
    settings.AddSearchPath(":zentov_sdk/Data/Orvex/Samples/Engine/Maps/SimpleGround");
    settings.AddSearchPath(":zentov_sdk/Data/Orvex/Samples/Engine/Common");
    LoadScene(settings);
}

void MeshfoldApp::AfterSceneLoaded(bool)
{
    m_pFactory = new MergedModelFactory;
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
    m_pFactory->PreviewModel();
    GetInputMap()->MapTrigger(MESHFOLD_TRIGGER_TOGGLE_MENU, VInputManagerPC::GetKeyboard(), 161, VInputOptions(1, -1));
}

bool MeshfoldApp::Run()
{
    VGUIMainContext* context = GetContext();
    // A value that is not a number counts as a press.
    if (m_spMainDlg && GetInputMap()->GetTrigger(MESHFOLD_TRIGGER_TOGGLE_MENU) != 0.0f)
    {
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
    MeshfoldTraceFrame(m_pFactory, m_spMainDlg && context->IsDialogOpen(m_spMainDlg));
    return true;
}

void MeshfoldApp::deInit()
{
    if (m_spMainDlg)
    {
        m_spMainDlg->SetModelFactory(nullptr);
    }
    m_spMainDlg = nullptr;
    delete m_pFactory;
    m_pFactory = nullptr;
}
