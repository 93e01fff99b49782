#pragma once

// The driving game as an engine plug-in: its entry, the plug-in object, the
// entity class that lets scenes name the plug-in, the kit's product features
// as compiled into it, and the plug-in's static objects.

#include <Orvex/Engine/Orvex.h>

class DunerigGame;
class Vehicle;
class VFixStepTimer;
class vZentovSyncStaticsCallbackHandler;

class DunerigPlugin : public IOrvPlugin_cl
{
public:
    constexpr DunerigPlugin() = default;
    void initPlugin() override;
    void deInitPlugin() override;
    const char* getPluginName() override { return "DunerigPlugin"; }
};

/// The plug-in file's only export: the one static plug-in object.
extern "C" __attribute__((visibility("default"))) IOrvPlugin_cl* GetEnginePlugin();

/// Lets a scene hold entities that stand for the plug-in; they do nothing.
class DunerigPluginPlaceholder : public OrvBaseEntity_cl
{
    V_DECLARE_TYPE(DunerigPluginPlaceholder)
public:
    ~DunerigPluginPlaceholder() override = default;
    void MessageFunction(int, std::intptr_t, std::intptr_t) override {}

    // The engine allocates its objects through its own allocator.
    static void* operator new(std::size_t size) { return VBaseAlloc(size); }
    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void* ptr) { VBaseDealloc(ptr); }
};

/// The kit's product features of this plug-in: the libraries' feature hooks,
/// the version patches and the optional components. The kit's base-system
/// start-up calls it, which the plug-in never runs.
void registerProductFeaturesGame();
/// How many feature hooks the first step calls.
int dunerigFeatureHookCount();

namespace DunerigStatics
{
    VModule& module();
    vZentovSyncStaticsCallbackHandler& syncHandler();
    Vehicle& vehicle();
    DunerigGame& game();
    /// The fixed-step timer the running game installed; empty while stopped.
    VSmartPtr<VFixStepTimer>& timer();
} // namespace DunerigStatics
