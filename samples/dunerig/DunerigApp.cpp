/*
 * Connects the launcher to the engine: it loads the game plug-in, supplies the usage text, loads
 * the scene and takes the world down at the end. The scene and its models must already be in the
 * catalogue when Init runs, which main ensures by calling DunerigAddScene first.
 */
#include "DunerigApp.h"

#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VRunState.h>

void DunerigApp::PreloadPlugins()
{
    if (!Orvex::Plugins.LoadEnginePlugin("DunerigPlugin"))
    {
        zvvLog::FatalError("Could not load DunerigPlugin.vPlugin(D)");
    }
}

VProgramUsage DunerigUsage()
{
    VProgramUsage usage;
    usage.name = "dunerig";
    usage.summary = "Dunerig, the off-road driving game, headless: loads DunerigPlugin.so from the program's own\n"
                    "directory and drives a car on a flat ground beside six loose boxes for the frames asked,\n"
                    "its keys read from the key script. Without a key script the car stands.";
    // This table only describes the keys and binds none of them, so a code changed in the plug-in
    // has to be changed here too.
    usage.keys = {{157, "accelerate"},
                  {158, "brake: the handbrake while faster than 5 mph, then reverse from rest"},
                  {142, "handbrake (no throttle while held)"},
                  {159, "steer left"},
                  {160, "steer right"},
                  {161, "switch the reorient action on: it rights a car that lies on its side"},
                  {211, "reset: put every movable body back where it started (once per press)"},
                  {209, "switch the physics module's asynchronous stepping (once per press)"}};
    usage.output = "  --trace: per frame, the frame, time and entities, then chassis=x,y,z (engine units, cm),\n"
                   "  mph= speed, rpm= engine, gear= (R reversing), suspension= the four wheels' suspension\n"
                   "  lengths (m), skid= their tyre-mark strengths, effects= per wheel r (dust running) or\n"
                   "  p (paused), pitch= of the engine sound, needle= the speedometer's angle, and the engine\n"
                   "  calls made in the frame.\n"
                   "  --image: the plan view from above: the car's track coloured by its speed, the wheels'\n"
                   "  and boxes' tracks, dust and tyre marks, with title, scale bar and legend.\n"
                   "  The plug-in's INIT and DEINIT texts go to standard output.";
    return usage;
}

void DunerigApp::Init()
{
    // The name must equal the entity key that the scene gives the car. It is registered before the
    // scene is loaded, so the entity does not exist yet.
    VRunState::Get().view.ShowSpeedOf("Cruiser");
    const OrvAppLoadSettings settings("Scenes/Dunerig.vscene", ":zentov_sdk/Data/Orvex/Samples/Engine/Dunerig");
    LoadScene(settings);
}

void DunerigApp::DeInit()
{
    // Guards against an exit without a world, for example after a scene that did not load. The log
    // block lives until the closing brace and so encloses the whole shutdown.
    if (Orvex::World.IsWorldInitialized())
    {
        zvvLogBlock block("VSceneLoader::UnloadScene", "", false);
        Orvex::DeInitWorld();
    }
}
