#pragma once

// The Meshfold application: loads the scene, builds the factory and the menu,
// and toggles the menu on its key.

#include "MergeModelsMainMenu.h"

#include <Orvex/App/VAppImpl.h>

class MergedModelFactory;

/// Trigger of the menu's toggle key in the application's input map.
constexpr int MESHFOLD_TRIGGER_TOGGLE_MENU = 20;

class MeshfoldApp : public VAppImpl
{
    MESHFOLD_ENGINE_ALLOCATED
public:
    MeshfoldApp() = default;
    ~MeshfoldApp() override;

    /// The framework's configuration stays as it was passed.
    void SetupAppConfig(OrvAppConfig_cl&) override {}
    void PreloadPlugins() override { loadPlugins(); }
    void AfterEngineInit() override;
    void Init() override { init(); }
    void AfterSceneLoaded(bool loaded) override;
    bool Run() override;
    void DeInit() override { deInit(); }

    MergeModelsMainMenu* GetMainDialog() const { return m_spMainDlg; }
    MergedModelFactory* GetFactory() const { return m_pFactory; }

private:
    void loadPlugins();
    void init();
    void deInit();
    void addHelpModule();

    VSmartPtr<MergeModelsMainMenu> m_spMainDlg;
    MergedModelFactory* m_pFactory = nullptr;
};

/// Adds the frame's Meshfold fields to the run's trace line.
void MeshfoldTraceFrame(const MergedModelFactory* factory, bool menuOpen);

/// The program's usage text: what it shows, its key codes, its trace and picture.
VProgramUsage MeshfoldUsage();
