#pragma once

// The engine's own side of its managers: what the frame loop and the
// managers share, not part of what programs call.

#include <Orvex/Engine/Orvex.h>

#include <string>

namespace OrvEngine
{
    /// Disposes every entity and drops resources, modules, callbacks' state and the timer.
    void ResetForRun();
    void SetWorldInitialized(bool on);
    void AddEntity(OrvBaseEntity_cl* entity);
    void RemoveEntity(OrvBaseEntity_cl* entity);
    /// The components' per-frame work, then the think functions of the entities that think.
    void TickComponents(float dt);
    void ThinkEntities();

    void SetCurrentFrame(int frame);
    int GetCurrentFrame();
    /// Marks the run failed; it goes on, and ends with a non-zero exit code.
    void FailRun(const std::string& message);
    bool HasRunFailed();

    /// The plug-ins the engine holds inside itself.
    IOrvPlugin_cl* GetPhysicsPlugin();
    IOrvPlugin_cl* GetSoundPlugin();
    /// Null unless the program links the AI module (zvEngineAi), which sets it at start-up.
    IOrvPlugin_cl* GetAiPlugin();
    void SetAiPlugin(IOrvPlugin_cl* plugin);
} // namespace OrvEngine
