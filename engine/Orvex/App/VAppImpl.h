#pragma once

// The application framework: the application object's hooks, its modules,
// its input map and GUI context, and the window object that runs it.

#include <Orvex/Base/VType.h>
#include <Orvex/Gui/VGUI.h>
#include <Orvex/Input/VInput.h>
#include <Orvex/Run/VScriptedRun.h>

#include <string>
#include <vector>

class VAppImpl;

/// The framework's configuration, filled before SetupAppConfig.
class OrvAppConfig_cl
{
public:
    int m_iWidth = 1024;
    int m_iHeight = 768;
    unsigned m_iFlags = 0;
    char m_szTitle[64] = "Orvex";
};

/// Which scene to load and where to look for its files.
class OrvAppLoadSettings
{
public:
    explicit OrvAppLoadSettings(const char* sceneFile, const char* searchPath = nullptr);
    void AddSearchPath(const char* path) { m_customSearchPaths.emplace_back(path ? path : ""); }
    std::string m_sSceneFile;
    std::vector<std::string> m_customSearchPaths;
};

/// A module of the application; the application owns the ones registered.
class VAppModule : public VTypedObject
{
    V_DECLARE_TYPE(VAppModule)
public:
    virtual void Init() {}
    virtual void DeInit() {}
};

/// Shows keyboard help lines.
class VHelp : public VAppModule
{
    V_DECLARE_TYPE(VHelp)
public:
    VHelp() = default;
    explicit VHelp(const std::vector<std::string>& lines) : m_lines(lines) {}
    const std::vector<std::string>& GetLines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

/// The logo in a corner of the screen.
class VLogoOverlay : public VAppModule
{
    V_DECLARE_TYPE(VLogoOverlay)
public:
    void SetAlignment(int alignment) { m_iAlignment = alignment; }
    int GetAlignment() const { return m_iAlignment; }

private:
    int m_iAlignment = 0;
};

/// The application object; the framework calls its hooks in this order.
class VAppImpl
{
public:
    VAppImpl();
    virtual ~VAppImpl();
    VAppImpl(const VAppImpl&) = delete;
    VAppImpl& operator=(const VAppImpl&) = delete;

    virtual void SetupAppConfig(OrvAppConfig_cl& /*config*/) {}
    virtual void SetupEngineInitFlags() {}
    /// Loads the plug-ins the program needs.
    virtual void PreloadPlugins() {}
    virtual void InitFailed() {}
    /// The base registers the framework's own modules (the logo overlay).
    virtual void AfterEngineInit();
    /// Loads the scene.
    virtual void Init() {}
    virtual void CreateRendererNode() {}
    virtual void AfterSceneLoaded(bool /*loaded*/) {}
    /// Once per frame; false ends the frame loop.
    virtual bool Run() { return true; }
    virtual void DeInit() {}
    virtual void EngineDeInit() {}

    static VInputMap* GetInputMap();
    /// Builds the named scene; false (and a failed run) when the name is unknown.
    bool LoadScene(const OrvAppLoadSettings& settings);
    void RegisterAppModule(VAppModule* module);
    const std::vector<VAppModule*>& GetAppModules() const { return m_modules; }
    VGUIMainContext* GetContext() const { return m_spGUIContext; }

private:
    std::vector<VAppModule*> m_modules;
    VSmartPtr<VGUIMainContext> m_spGUIContext;
};

class VAppBase
{
public:
    /// Runs the start-up modules the framework registered; headless there are none.
    static void ProcessStartupModules() {}
};

/// The program's window object: parses the run's options and runs the hooks.
class VAppWin : public VRefCounter
{
public:
    VAppWin(int argc, const char* const* argv);
    ~VAppWin() override;
    /// What -h and --help show beside the engine's options; set before Startup.
    void SetUsage(const VProgramUsage& usage) { m_usage = usage; }
    /// Reads the options. -h or --help prints the usage text to standard output
    /// and ends the run with 0; a bad option prints the option list to standard
    /// error and fails the run with 2.
    void Startup();
    /// Takes ownership of the application.
    void SetApplication(VAppImpl* app);
    /// Runs the hooks, the frames and the de-init; writes trace and picture.
    void Execute();
    /// 0 for a run that went through, non-zero otherwise.
    int GetExitCode() const { return m_iExitCode; }

private:
    std::vector<std::string> m_args;
    VProgramUsage m_usage;
    VAppImpl* m_pApp = nullptr;
    int m_iExitCode = 0;
    bool m_bDone = false; ///< the usage text was the whole run
};
