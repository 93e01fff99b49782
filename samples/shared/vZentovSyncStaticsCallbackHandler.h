#pragma once

// Makes the plug-in's copy of the kit share the physics module's memory
// system, singletons, error handling, stack tracer, thread checks and monitor
// stream: on the module's four statics callbacks it copies the module's values
// into its own statics or clears them again.

#include <Common/Base/Memory/System/Util/zvMemoryInitUtil.h>

#include <Orvex/Base/VCallback.h>

class vZentovSyncStaticsCallbackHandler : public IOrvCallbackHandler_cl
{
public:
    /// Runs the thread-local sync on each thread of a pool.
    class VSyncLocalThreadStaticsInModuleTask : public VThreadedTask
    {
    public:
        ~VSyncLocalThreadStaticsInModuleTask() override = default;
        void Run() override;
    };

    void OnHandleCallback(OrvCallbackDataObject_cl* data) override;
    int GetCallbackSortingKey(VCallback*) override { return 0; }

    /// Registers on the four callbacks; when the module exists, syncs now on
    /// this thread and on every worker thread.
    void registerWithPhysicsModule();
    /// Leaves the statics as they are: only the module's unsync callbacks unsync.
    void deregisterFromPhysicsModule();

    static void syncStaticsFromPhysicsModule();
    static void unsyncStaticsFromPhysicsModule();
    static void syncThreadLocalStatics();
    static void unsyncThreadLocalStatics();
    static bool isSynced();

    /// Where the handler gets the module's record from; the physics module's
    /// filler unless replaced (null puts it back).
    typedef void (*SyncInfoSource)(zvMemoryInitUtil::SyncInfo& infoOut);
    static void setSyncInfoSource(SyncInfoSource source);
};
