#include "DunerigApp.h"

#include <Orvex/Engine/Orvex.h>

void DunerigApp::PreloadPlugins()
{
    if (!Orvex::Plugins.LoadEnginePlugin("DunerigPlugin"))
    {
        zvvLog::FatalError("Could not load DunerigPlugin.vPlugin(D)");
    }
}

void DunerigApp::Init()
{
    const OrvAppLoadSettings settings("Scenes/Dunerig.vscene", ":zentov_sdk/Data/Orvex/Samples/Engine/Dunerig");
    LoadScene(settings);
}

void DunerigApp::DeInit()
{
    if (Orvex::World.IsWorldInitialized())
    {
        zvvLogBlock block("VSceneLoader::UnloadScene", "", false);
        Orvex::DeInitWorld();
    }
}
