// Registration units of the base library, in the order the start-up runs
// them: the class-record unit, (the tracker layouts, zvBaseTrackerLayouts.cpp,)
// the statics, and the tail that the link puts after every other library. Class records, enum records and constant type
// infos are constant-initialised; the units do only what cannot be constant.

#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Math/Vector/zvVectorConstants.h>
#include <Common/Base/Math/Vector/zvVectorConstantsDouble.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerExternalLayoutHandlerManager.h>
#include <Common/Base/Object/zvReferencedObjectLock.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvReflectionSingletons.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Types/Uuid/zvUuid.h>
#include <Common/Base/Types/Uuid/zvUuidPseudoRandomGenerator.h>

namespace
{
    template <typename T> void** slotOf()
    {
        return reinterpret_cast<void**>(&zvSingleton<T>::s_instance);
    }

    zvReferencedObject* createDummySingleton()
    {
        return new zvDummySingleton();
    }

    // Installed by zvBaseSystem::init itself; listed so other modules can share them.
    zvSingletonInitNode s_lockNode("zvReferencedObjectLock", ZV_NULL,
                                   reinterpret_cast<void**>(zvReferencedObjectLock::getInstanceSlot()));
    zvSingletonInitNode s_errorNode("zvError", ZV_NULL, reinterpret_cast<void**>(zvError::getInstanceSlot()));
    zvSingletonInitNode s_fileSystemNode("zvFileSystem", ZV_NULL, slotOf<zvFileSystem>());

    zvSingletonInitNode s_dummyNode("zvDummySingleton", createDummySingleton, slotOf<zvDummySingleton>());
    zvSingletonInitNode s_hardwareInfoNode("zvHardwareInfo", zvHardwareInfo::create, slotOf<zvHardwareInfo>());
    zvSingletonInitNode s_traceStreamNode("zvTraceStream", zvTraceStream::create, slotOf<zvTraceStream>());

    // The statics below are constant-initialised or thread_local in this
    // kit, so their exit hooks have nothing to release; they keep the places
    // the start-up order gives them.
    void nothingToRelease() {}

    zvStaticRegistration::ExitHook s_stackTracerHook = {"zvStackTracer", nothingToRelease, ZV_NULL};
    zvStaticRegistration::ExitHook s_monitorSlotHook = {"monitor-stream thread-local slot", nothingToRelease, ZV_NULL};
    zvStaticRegistration::ExitHook s_routerSlotHook = {"memory-router thread-local slot", nothingToRelease, ZV_NULL};
    zvStaticRegistration::ExitHook s_stackTracerImplHook = {"zvStackTracer implementation", nothingToRelease, ZV_NULL};
    zvStaticRegistration::ExitHook s_tempAllocatorHook = {"zvContainerTempAllocator::Allocator", nothingToRelease,
                                                          ZV_NULL};
    zvStaticRegistration::ExitHook s_debugAllocatorHook = {"zvContainerDebugAllocator::Allocator", nothingToRelease,
                                                           ZV_NULL};
    zvStaticRegistration::ExitHook s_heapAllocatorHook = {"zvContainerHeapAllocator::Allocator", nothingToRelease,
                                                          ZV_NULL};
    zvStaticRegistration::ExitHook s_mallocAllocatorHook = {"zvMallocAllocator", nothingToRelease, ZV_NULL};
    zvStaticRegistration::ExitHook s_jobQueueSlotHook = {"job-queue thread-index slot", nothingToRelease, ZV_NULL};
    zvStaticRegistration::ExitHook s_snapshotAllocatorHook = {"tracker snapshot allocator", nothingToRelease, ZV_NULL};

    // thread_local slots exist for every thread by construction: there is no
    // slot index that could be invalid, so the check cannot fail here.
    void requireThreadSlot(const char* what)
    {
        zvStaticRegistration::requireStartupResource(true, what);
    }
} // namespace

ZV_REGISTRATION_UNIT(zvBaseClassRecords, 100)
{
    // Type-info initialisers and the zvBaseObject table.
    zvBaseClassRegistration::initTypeInfos();
    s_lockNode.link();
}

ZV_REGISTRATION_UNIT(zvBaseStatics, 300)
{
    zvStaticRegistration::addExitHook(s_stackTracerHook);
    requireThreadSlot("the monitor-stream thread-local slot");
    zvStaticRegistration::addExitHook(s_monitorSlotHook);
    s_dummyNode.link();
    requireThreadSlot("the memory-router thread-local slot");
    zvStaticRegistration::addExitHook(s_routerSlotHook);
    zvStaticRegistration::addExitHook(s_stackTracerImplHook);
    initVectorConstants();
    initVectorConstantsDouble();
    s_errorNode.link();
    zvStaticRegistration::addExitHook(s_tempAllocatorHook);
    zvStaticRegistration::addExitHook(s_debugAllocatorHook);
    zvStaticRegistration::addExitHook(s_heapAllocatorHook);
    zvUuidPseudoRandomGenerator::registerSingleton();
    (void)zvUuid::getNil();
    s_fileSystemNode.link();
    (void)zvString::getCLocale();
    zvStaticRegistration::addExitHook(s_mallocAllocatorHook);
    s_hardwareInfoNode.link();
}

ZV_REGISTRATION_UNIT(zvBaseTail, 900)
{
    zvReflectionSingletons::registerSingletons();
    requireThreadSlot("the job-queue thread-index slot");
    zvStaticRegistration::addExitHook(s_jobQueueSlotHook);
    s_traceStreamNode.link();
    zvStaticRegistration::addExitHook(s_snapshotAllocatorHook);
    zvTrackerExternalLayoutHandlerManager::registerSingleton();
}
