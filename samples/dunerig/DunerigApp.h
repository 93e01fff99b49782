#pragma once

// The Dunerig launcher's application: it has the engine load the game plug-in
// and the game's scene; everything else happens in the plug-in.

#include <Orvex/App/VAppImpl.h>

class DunerigApp : public VAppImpl
{
public:
    /// Loads "DunerigPlugin"; a missing plug-in is a fatal error.
    void PreloadPlugins() override;
    /// Loads the game's scene; its answer is not looked at.
    void Init() override;
    /// De-initialises the engine world when there is one.
    void DeInit() override;

    // The engine allocates its objects through its own allocator.
    static void* operator new(std::size_t size) { return VBaseAlloc(size); }
    static void operator delete(void* ptr) { VBaseDealloc(ptr); }
};

/// Adds "Scenes/Dunerig.vscene" and its models to the engine's catalogue.
void DunerigAddScene();
/// The launcher's usage text: the game, its key codes, its trace and picture.
VProgramUsage DunerigUsage();
