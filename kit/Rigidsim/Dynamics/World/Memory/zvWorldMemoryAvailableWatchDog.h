#pragma once

// What a world consults before each step to learn whether memory runs short.
// The world holds it by reference; the recovery operations come with the
// watchdog itself.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

class zvWorldMemoryAvailableWatchDog : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvWorldMemoryAvailableWatchDog)

    zvWorldMemoryAvailableWatchDog() = default;
    /// Finishes a loaded watchdog in place: the table only, the members stay as loaded.
    explicit zvWorldMemoryAvailableWatchDog(zvFinishFlag) {}

    // The base asks for nothing and frees nothing: a watchdog overrides all three.

    /// The free heap bytes wanted before every step.
    virtual zvInt32 getRequestedFreeHeapMemory() { return 0; }
    /// Frees heap memory until the requested amount is available.
    virtual void freeHeapMemory(zvpWorld*) {}
    /// Makes the solver memory of the record's island smaller; attempt counts from 1.
    virtual void reduceIslandMemory(zvpWorld::SolverMemoryRequirement&, int) {}
};

class zvClass;
extern const zvClass zvWorldMemoryAvailableWatchDogClass;
