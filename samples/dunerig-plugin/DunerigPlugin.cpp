/*
 * Holds the plug-in's static objects and connects them to the engine. GetEnginePlugin() hands out
 * the plug-in object, whose initPlugin() registers the module, loads the plug-ins the game depends
 * on and lets the game listen for callbacks; deInitPlugin() takes the registrations back. The
 * other sources reach the shared vehicle, game and timer through the DunerigStatics accessors.
 * Feature registration is a separate path, entered through registerProductFeaturesGame().
 */
#include "DunerigPlugin.h"

#include "DunerigGame.h"
#include "Vehicle.h"
#include "vZentovOptionalComponents.h"
#include "vZentovSyncStaticsCallbackHandler.h"

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Compat/zvCompat.h>

#include <cstdio>
#include <new>
#include <utility>

// The static objects, in the order their construction must run at load (and
// their destruction in reverse at unload).
namespace
{
    vZentovSyncStaticsCallbackHandler s_syncHandler;
    // Constant initialisation makes this object and the module record valid before dynamic
    // initialisers run, so the cleanup object and the type record below can take the module's
    // address.
    constinit DunerigPlugin s_plugin;
    constinit VModule s_module = {1, "DunerigPlugin", "Dunerig", &s_plugin};
    VModuleCleanup s_moduleCleanup(&s_module);

    VTypedObject* createPlaceholder()
    {
        // Allocation is split from construction so that a failed allocation returns null instead
        // of running the constructor on it. The placement form resolves to the class's own
        // overload, since its operator new hides the global ones.
        void* memory = VBaseAlloc(sizeof(DunerigPluginPlaceholder));
        return memory ? new (memory) DunerigPluginPlaceholder() : nullptr;
    }
} // namespace

VType DunerigPluginPlaceholder::classDunerigPluginPlaceholder("DunerigPluginPlaceholder", &createPlaceholder,
                                                              int(sizeof(OrvBaseEntity_cl)),
                                                              &OrvBaseEntity_cl::classOrvBaseEntity_cl, &s_module);
VTypedObject* DunerigPluginPlaceholder::CreateObject()
{
    return createPlaceholder();
}
V_REGISTER_CLASS(DunerigPluginPlaceholder);

namespace
{
    // The game is declared last and so destroyed first, giving back its body references before the
    // timer and the vehicle go.
    Vehicle s_vehicle;
    VSmartPtr<VFixStepTimer> s_timer;
    DunerigGame s_game;
} // namespace

VModule& DunerigStatics::module()
{
    return s_module;
}
vZentovSyncStaticsCallbackHandler& DunerigStatics::syncHandler()
{
    return s_syncHandler;
}
Vehicle& DunerigStatics::vehicle()
{
    return s_vehicle;
}
DunerigGame& DunerigStatics::game()
{
    return s_game;
}
// Returned by reference because DunerigGame::setRunning() both installs and clears the timer
// through it.
VSmartPtr<VFixStepTimer>& DunerigStatics::timer()
{
    return s_timer;
}

IOrvPlugin_cl* GetEnginePlugin()
{
    return &s_plugin;
}

void DunerigPlugin::initPlugin()
{
    s_syncHandler.registerWithPhysicsModule();
    Orvex::RegisterModule(&s_module);
    if (!Orvex::Plugins.LoadEnginePlugin("vZentov"))
    {
        zvvLog::FatalError("Could not load vZentov.vPlugin(D)");
    }
    if (!Orvex::Plugins.LoadEnginePlugin("vFmodEnginePlugin"))
    {
        zvvLog::FatalError("Could not load vFmodEnginePlugin.vPlugin(D)");
    }
    std::fputs("-------------INIT DunerigPlugin--------------------", stdout);
    // Comes last, so that no game callback arrives before the two plug-ins above have been loaded.
    s_game.registerCallbacks();
}

void DunerigPlugin::deInitPlugin()
{
    std::fputs("-------------DEINIT DunerigPlugin--------------------", stdout);
    // Stopping the game releases its vehicle and body references while the module and the sync
    // handler are still registered.
    s_game.unregisterCallbacks();
    Orvex::UnregisterModule(&s_module);
    s_syncHandler.deregisterFromPhysicsModule();
}

// Product features.

namespace
{
    /// The feature hook of one kit library; the libraries of this plug-in have nothing to add.
    template <int Library> void featureHook() {}

    // Expands the sequence 0 to 32 into one hook address per library at compile time. The array's
    // size follows the sequence, so the count function needs no number of its own.
    template <int... Libraries> constexpr auto makeFeatureHooks(std::integer_sequence<int, Libraries...>)
    {
        return std::array<void (*)(), sizeof...(Libraries)>{&featureHook<Libraries>...};
    }
    constexpr auto s_featureHooks = makeFeatureHooks(std::make_integer_sequence<int, 33>());

    /// The version patches of the kit's stored classes; the plug-in holds no
    /// AI library, so the AI sets are left out.
    void registerVersionPatches()
    {
        // Without a patch manager the patches are skipped and the rest of the registration still
        // runs.
        if (zvVersionPatchManager* patches = zvVersionPatchManager::getInstancePtr())
        {
            zvCompatRegisterVersionPatches(*patches, false);
        }
    }
} // namespace

int dunerigFeatureHookCount()
{
    return int(s_featureHooks.size());
}

void registerProductFeaturesGame()
{
    for (void (*hook)() : s_featureHooks)
    {
        hook();
    }
    registerVersionPatches();
    vZentovRequestOptionalComponents();
}
