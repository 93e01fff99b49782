/*
 * Takes a program from its command line to its exit code. Startup parses the arguments into the
 * options held by the shared VRunState, and Execute reads the seed, frame count, keys and clicks
 * from there, so Startup has to run first. A failed or help-only start makes Execute return at
 * once. During Execute the application's hooks run in a fixed order around the frame loop, and
 * LoadScene builds a scene by looking up its builder by name.
 */
#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/Run/VRunState.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <cstdio>
#include <fstream>
#include <sstream>

V_IMPLEMENT_TYPE(VAppModule, VTypedObject, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(VHelp, VAppModule, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(VLogoOverlay, VAppModule, Orvex::GetEngineModule());

OrvAppLoadSettings::OrvAppLoadSettings(const char* sceneFile, const char* searchPath)
    : m_sSceneFile(sceneFile ? sceneFile : "")
{
    if (searchPath)
    {
        m_customSearchPaths.emplace_back(searchPath);
    }
}

VAppImpl::VAppImpl() : m_spGUIContext(new VGUIMainContext)
{
    // The map is shared by all application objects, so mappings left by an earlier one are removed
    // here.
    GetInputMap()->Clear();
}

VAppImpl::~VAppImpl()
{
    // The GUI closes while the modules still exist. Modules then go in reverse order of
    // registration, so a later one can still rely on an earlier one in its DeInit.
    m_spGUIContext->CloseAll();
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
    {
        (*it)->DeInit();
        delete *it;
    }
}

void VAppImpl::AfterEngineInit()
{
    RegisterAppModule(new VLogoOverlay);
}

VInputMap* VAppImpl::GetInputMap()
{
    static VInputMap map(64, 8);
    return &map;
}

bool VAppImpl::LoadScene(const OrvAppLoadSettings& settings)
{
    std::string entry = "LoadScene " + settings.m_sSceneFile;
    for (const std::string& path : settings.m_customSearchPaths)
    {
        entry += " " + path;
    }
    // Recorded before the lookup, so a request for an unknown scene shows in the log too.
    VCallLog::Record(entry);
    VRunState::Get().sceneName = settings.m_sSceneFile;
    const auto* build = VCatalogue::FindScene(settings.m_sSceneFile);
    if (!build)
    {
        // Returning here leaves the current world untouched. The failure is remembered by the
        // engine and makes Execute end with exit code 1.
        OrvEngine::FailRun("Could not load scene '" + settings.m_sSceneFile + "'");
        return false;
    }
    Orvex::DeInitWorld();
    OrvEngine::SetWorldInitialized(true);
    (*build)();
    Orvex::Callbacks.OnAfterSceneLoaded.TriggerCallbacks();
    return true;
}

void VAppImpl::RegisterAppModule(VAppModule* module)
{
    // Null is ignored. Otherwise the application owns the module from here on and initialises it
    // at once.
    if (module)
    {
        m_modules.push_back(module);
        module->Init();
    }
}

VAppWin::VAppWin(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i)
    {
        m_args.emplace_back(argv[i]);
    }
    VSetCommandLine(argc, argv);
}

VAppWin::~VAppWin()
{
    // Still set only if Execute returned early or never ran; a full run deletes the application
    // itself and clears the pointer.
    delete m_pApp;
}

void VAppWin::Startup()
{
    zvvLog::OpenLog();
    VRunState& run = VRunState::Get();
    // Clears everything from a previous run, so it has to precede the option parsing below.
    run = VRunState();
    std::string error;
    const std::vector<std::string> options(m_args.empty() ? m_args.begin() : m_args.begin() + 1, m_args.end());
    if (m_usage.name.empty())
    {
        const std::string program = m_args.empty() ? std::string("program") : m_args[0];
        // "bin/demo" becomes "demo". Without a slash rfind returns npos, and adding 1 wraps to 0,
        // which keeps the whole name.
        m_usage.name = program.substr(program.rfind('/') + 1);
    }
    run.programName = m_usage.name;
    std::vector<std::string> switches;
    for (const VProgramUsage::Switch& s : m_usage.switches)
    {
        switches.push_back(s.name);
    }
    if (!run.options.Parse(options, error, switches))
    {
        std::fprintf(stderr, "%s: %s\n%s", m_usage.name.c_str(), error.c_str(), VRunOptions::OptionList().c_str());
        m_iExitCode = 2;
        return;
    }
    if (run.options.m_bHelp)
    {
        std::fputs(VRunOptions::Usage(m_usage).c_str(), stdout);
        m_bDone = true;
        return;
    }
    if (!run.options.m_keysFile.empty())
    {
        std::ifstream in(run.options.m_keysFile);
        std::stringstream text;
        text << in.rdbuf();
        // The file stream is false when the file could not be opened. An empty file leaves it good
        // and passes empty text to ParseKeys.
        if (!in || !run.options.ParseKeys(text.str(), error))
        {
            std::fprintf(stderr, "%s: %s\n", run.options.m_keysFile.c_str(), in ? error.c_str() : "cannot read");
            m_iExitCode = 2;
        }
    }
}

void VAppWin::SetApplication(VAppImpl* app)
{
    delete m_pApp;
    m_pApp = app;
}

void VAppWin::Execute()
{
    if (m_iExitCode != 0 || m_bDone || !m_pApp)
    {
        return;
    }
    VRunState& run = VRunState::Get();
    OrvEngine::ResetForRun();
    VSeedRandom(run.options.m_iSeed);
    VAppImpl& app = *m_pApp;

    OrvAppConfig_cl config;
    app.SetupAppConfig(config);
    app.SetupEngineInitFlags();
    app.PreloadPlugins();
    Orvex::Callbacks.OnEngineInit.TriggerCallbacks();
    app.Init();
    app.AfterEngineInit();
    app.CreateRendererNode();
    app.AfterSceneLoaded(true);

    // Frames count from 1, and a count of zero or less runs none. Keys and clicks are applied
    // before time advances, so physics, components, entities and Run see the input of their own
    // frame.
    for (int frame = 1; frame <= run.options.m_iFrames; ++frame)
    {
        OrvEngine::SetCurrentFrame(frame);
        VInputManagerPC::GetKeyboard().BeginFrame(run.options.KeysAt(frame));
        for (const VRunOptions::Click& c : run.options.m_clicks)
        {
            if (c.frame != frame)
            {
                continue;
            }
            const bool hit = c.control.empty() ? app.GetContext()->Click(c.x, c.y, c.mask)
                                               : app.GetContext()->ClickControl(c.control.c_str(), c.mask);
            if (!hit)
            {
                VCallLog::Record("click missed " + (c.control.empty() ? std::string("position") : c.control));
            }
        }
        IVTimer* timer = Orvex::GetTimer();
        timer->Update();
        const float dt = timer->GetTimeDifference();
        if (vZentovPhysicsModule* physics = vZentovPhysicsModule::GetInstance())
        {
            physics->Step(dt);
        }
        OrvEngine::TickComponents(dt);
        Orvex::Callbacks.OnUpdateSceneFinished.TriggerCallbacks();
        OrvEngine::ThinkEntities();
        const bool goOn = app.Run();
        // Comes before the test of goOn, so the frame that ends the loop is recorded as well.
        run.EndFrame(frame, timer->GetTickCount());
        if (!goOn)
        {
            break;
        }
    }

    app.DeInit();
    Orvex::DeInitWorld();
    app.EngineDeInit();
    // The application and its modules are destroyed before the plug-ins are unloaded.
    delete m_pApp;
    m_pApp = nullptr;
    Orvex::Plugins.UnloadAllPlugins();
    zvvLog::EndMessage();
    // Read before ResetForRun. Finish stands first in the condition below so that it runs for a
    // failed run too.
    const bool failed = OrvEngine::HasRunFailed();
    OrvEngine::ResetForRun();
    if (!run.Finish() || failed)
    {
        m_iExitCode = 1;
    }
}
