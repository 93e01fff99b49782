/*
 * Copies the physics module's record of kit statics into this module's kit copy and clears it
 * again. OnHandleCallback maps the sender of a callback to one of four static operations: two
 * handle the whole set, guarded by s_synced, and two touch just the calling thread's memory router
 * and monitor stream. Each operation fetches a fresh record through s_source. Registration also
 * runs a sync itself, so a module that already exists need not send a callback first.
 */
#include "vZentovSyncStaticsCallbackHandler.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>

#include <Orvex/vZentov/vZentovPhysics.h>

namespace
{
    // Set by the full sync and cleared by the full unsync; the thread-local pair neither reads nor
    // changes it.
    bool s_synced = false;

    vZentovSyncStaticsCallbackHandler::SyncInfoSource s_source = &vZentovPhysicsModuleGetSyncInfo;

    zvMemoryInitUtil::SyncInfo fetchSyncInfo()
    {
        zvMemoryInitUtil::SyncInfo info;
        s_source(info);
        return info;
    }

    /// A record of this module's own kit copy (the plug-in linked into its host):
    /// copying it would be a no-op, and undoing it would take down the host's statics.
    bool isOwnKit(const zvMemoryInitUtil::SyncInfo& info)
    {
        return info.m_memorySystem == zvMemorySystem::getInstancePtr() &&
               info.m_singletonInitList == zvSingletonInitNode::s_head;
    }

    // The stricter test, used by the full sync: the same memory system and singleton list with a
    // different router still gets synced.
    bool isOwnKitAndRouter(const zvMemoryInitUtil::SyncInfo& info)
    {
        return isOwnKit(info) && info.m_memoryRouter == zvMemoryRouter::getInstancePtr();
    }

    // The index ties this list to operations in OnHandleCallback, so both must keep the same
    // order: a match at entry 2 here runs entry 2 there.
    VCallback* const s_callbacks[] = {&vZentovPhysicsModule::OnSyncStatics, &vZentovPhysicsModule::OnUnsyncStatics,
                                      &vZentovPhysicsModule::OnSyncThreadLocalStatics,
                                      &vZentovPhysicsModule::OnUnsyncThreadLocalStatics};
} // namespace

void vZentovSyncStaticsCallbackHandler::VSyncLocalThreadStaticsInModuleTask::Run()
{
    syncThreadLocalStatics();
}

void vZentovSyncStaticsCallbackHandler::OnHandleCallback(OrvCallbackDataObject_cl* data)
{
    void (*const operations[])() = {&syncStaticsFromPhysicsModule, &unsyncStaticsFromPhysicsModule,
                                    &syncThreadLocalStatics, &unsyncThreadLocalStatics};
    for (int i = 0; i < 4; ++i)
    {
        if (data && data->m_pSender == s_callbacks[i])
        {
            operations[i]();
            return;
        }
    }
}

void vZentovSyncStaticsCallbackHandler::registerWithPhysicsModule()
{
    for (VCallback* callback : s_callbacks)
    {
        callback->RegisterCallback(this);
    }
    vZentovPhysicsModule* module = vZentovPhysicsModule::GetInstance();
    if (!module)
    {
        return;
    }
    // Waits first, so that no simulation step is under way while the statics below are swapped.
    module->WaitForSimulationToComplete();
    syncStaticsFromPhysicsModule();
    // The full sync sets the router and stream of the calling thread only. The other threads need
    // their own: the task serves the module's threads, the last call those of the kit's thread
    // pool.
    VSyncLocalThreadStaticsInModuleTask task;
    module->PerformTaskOnAllThreads(task);
    module->SyncThreadLocalStaticsInZvThreadPool();
}

void vZentovSyncStaticsCallbackHandler::deregisterFromPhysicsModule()
{
    for (VCallback* callback : s_callbacks)
    {
        callback->DeregisterCallback(this);
    }
}

void vZentovSyncStaticsCallbackHandler::syncStaticsFromPhysicsModule()
{
    const zvMemoryInitUtil::SyncInfo info = fetchSyncInfo();
    if (s_synced || info.m_memoryRouter == ZV_NULL || isOwnKitAndRouter(info))
    {
        return;
    }
    zvStackTracer::setImplementation(info.m_stackTracerImpl);
    // Router and memory system are set before the singletons, because setting those up may
    // allocate and has to draw on the shared memory.
    zvMemoryRouter::setThreadRouter(info.m_memoryRouter);
    zvMemorySystem::replaceInstance(info.m_memorySystem);
    if (info.m_singletonInitList != ZV_NULL)
    {
        zvBaseSystem::syncSingletons(zvSingletonInitNode::s_head, info.m_singletonInitList);
    }
    zvBaseSystem::initSingletons();
    zvMonitorStream::setThreadStream(info.m_monitorStream);
    zvMultiThreadCheck::setGlobalCriticalSection(info.m_mtCheckSection);
    zvMultiThreadCheck::setSharedStackTree(info.m_mtCheckStackTree);
    s_synced = true;
}

void vZentovSyncStaticsCallbackHandler::unsyncStaticsFromPhysicsModule()
{
    const zvMemoryInitUtil::SyncInfo info = fetchSyncInfo();
    if (!s_synced)
    {
        return;
    }
    // Runs the sync backwards: the singletons quit while the shared memory system and router are
    // still in place, and only then are those two cleared.
    s_synced = false;
    zvMultiThreadCheck::setSharedStackTree(ZV_NULL);
    zvMultiThreadCheck::setGlobalCriticalSection(ZV_NULL);
    zvMonitorStream::setThreadStream(ZV_NULL);
    zvBaseSystem::quitSingletons();
    if (info.m_singletonInitList != ZV_NULL)
    {
        zvBaseSystem::unsyncSingletons(zvSingletonInitNode::s_head, info.m_singletonInitList);
    }
    zvMemorySystem::replaceInstance(ZV_NULL);
    zvMemoryRouter::setThreadRouter(ZV_NULL);
    // The tracer record stays: it is the physics module's and initialised, and
    // the kit refuses to let go of an initialised record; a later sync sets the same one.
}

void vZentovSyncStaticsCallbackHandler::syncThreadLocalStatics()
{
    const zvMemoryInitUtil::SyncInfo info = fetchSyncInfo();
    // s_synced is not consulted, since a thread still needs its own router and stream after the
    // full sync has run elsewhere.
    if (info.m_memoryRouter == ZV_NULL || isOwnKit(info))
    {
        return;
    }
    zvMemoryRouter::setThreadRouter(info.m_memoryRouter);
    zvMonitorStream::setThreadStream(info.m_monitorStream);
}

void vZentovSyncStaticsCallbackHandler::unsyncThreadLocalStatics()
{
    if (isOwnKit(fetchSyncInfo()))
    {
        return;
    }
    zvMemoryRouter::setThreadRouter(ZV_NULL);
    zvMonitorStream::setThreadStream(ZV_NULL);
}

bool vZentovSyncStaticsCallbackHandler::isSynced()
{
    return s_synced;
}

void vZentovSyncStaticsCallbackHandler::setSyncInfoSource(SyncInfoSource source)
{
    s_source = source ? source : &vZentovPhysicsModuleGetSyncInfo;
}
