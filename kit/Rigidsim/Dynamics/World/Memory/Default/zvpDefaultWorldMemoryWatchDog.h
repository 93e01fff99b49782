#pragma once

// The memory watchdog that frees heap memory by removing entities from the
// world by their auto-remove level, highest first; entities of level 0 or
// below are never removed.

#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>

class zvpDefaultWorldMemoryWatchDog : public zvWorldMemoryAvailableWatchDog
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDefaultWorldMemoryWatchDog)

    explicit zvpDefaultWorldMemoryWatchDog(zvInt32 freeHeapMemoryRequested)
        : m_freeHeapMemoryRequested(freeHeapMemoryRequested)
    {
    }
    /// Keeps the loaded request.
    explicit zvpDefaultWorldMemoryWatchDog(zvFinishFlag flag) : zvWorldMemoryAvailableWatchDog(flag) {}

    zvInt32 getRequestedFreeHeapMemory() override { return m_freeHeapMemoryRequested; }
    /// Passes from level 127 down, each removing the entities at or above its level (last island and last
    /// entity first) until the heap grants the requested amount.
    void freeHeapMemory(zvpWorld* world) override;
    /// Removes the first entity of the record's island.
    void reduceIslandMemory(zvpWorld::SolverMemoryRequirement& requirement, int attempt) override;

public:
    zvInt32 m_freeHeapMemoryRequested;
};
