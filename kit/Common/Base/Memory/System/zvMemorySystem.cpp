/*
 * Supplies the base behaviour of a memory system, so that a concrete one has to write only the
 * pure virtual operations. Optional queries report failure, -1 or null, the budget questions
 * answer yes, and the upkeep hooks do nothing. Only garbageCollect and runMaintenance hold logic:
 * each runs its per-thread hook and then its shared hook.
 */
#include <Common/Base/Memory/System/zvMemorySystem.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

zvMemorySystem::~zvMemorySystem() {}

zvResult zvMemorySystem::setHeapSoftLimit(int)
{
    return ZV_FAILURE;
}

int zvMemorySystem::getHeapSoftLimit() const
{
    return -1;
}

bool zvMemorySystem::solverCanAllocSingleBlock(int)
{
    return true;
}

bool zvMemorySystem::solverCanAllocBlocks(int)
{
    return true;
}

bool zvMemorySystem::canAllocTotal(int)
{
    return true;
}

void zvMemorySystem::garbageCollectThread(zvMemoryRouter&) {}

void zvMemorySystem::garbageCollectShared() {}

void zvMemorySystem::garbageCollect()
{
    // Without a router the per-thread step is skipped, but the shared step still runs.
    if (zvMemoryRouter* router = zvMemoryRouter::getInstancePtr())
        garbageCollectThread(*router);
    garbageCollectShared();
}

void zvMemorySystem::advanceFrame() {}

void zvMemorySystem::runMaintenance()
{
    if (zvMemoryRouter* router = zvMemoryRouter::getInstancePtr())
        runThreadMaintenance(*router);
    runSharedMaintenance();
}

void zvMemorySystem::runThreadMaintenance(zvMemoryRouter&) {}

void zvMemorySystem::runSharedMaintenance() {}

zvMemorySystem::DebugInterface* zvMemorySystem::getDebugInterface()
{
    return ZV_NULL;
}

zvResult zvMemorySystem::getMemorySnapshot(zvMemorySnapshot&) const
{
    return ZV_FAILURE;
}

zvResult zvMemorySystem::getAllocationCallStack(const void*, zvUlong*, int&, int&)
{
    return ZV_FAILURE;
}

void zvMemorySystem::setHeapScrubValues(zvUint32, zvUint32) {}

int zvMemorySystem::isOk() const
{
    return 1;
}

void zvMemorySystem::replaceInstance(zvMemorySystem* system)
{
    s_instance = system;
}
