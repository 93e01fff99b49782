#pragma once

// The process memory system: builds the allocators and the router of every
// thread. The kit only calls it; one process-wide pointer holds the
// installed instance.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvMemoryRouter;
class zvOstream;
class zvMemorySnapshot;
class zvClass;

class zvMemorySystem
{
public:
    /// Told about each native object the serialisation code creates.
    class DebugInterface
    {
    public:
        virtual ~DebugInterface() {}
        virtual void addObject(const void* block, const zvClass* klass) = 0;
    };

    virtual ~zvMemorySystem();

    /// Builds the main thread's router and returns it (the caller installs it).
    virtual zvMemoryRouter* mainInit(int flags) = 0;
    /// Returns the main thread's router's memory.
    virtual zvResult mainQuit(int flags) = 0;

    /// Fills router's allocators and initialises its stack allocator.
    virtual void initThreadRouter(zvMemoryRouter& router, const char* threadName, int flags) = 0;
    /// Returns router's memory; called before the router is destroyed.
    virtual void quitThreadRouter(zvMemoryRouter& router, int flags) = 0;

    /// Sets a soft limit on the heap in bytes; ZV_FAILURE when not supported.
    virtual zvResult setHeapSoftLimit(int numBytes);
    /// The heap's soft limit, -1 when none.
    virtual int getHeapSoftLimit() const;

    /// Whether a solver buffer of size bytes can be had now.
    virtual bool solverCanAllocSingleBlock(int size);
    /// Whether many blocks totalling totalSize bytes can be had now.
    virtual bool solverCanAllocBlocks(int totalSize);
    /// Whether numBytes more can still be allocated now (a system without a limit always can).
    virtual bool canAllocTotal(int numBytes);
    /// The simulation's name for canAllocTotal.
    bool heapCanGrant(int numBytes) { return canAllocTotal(numBytes); }

    virtual void printStatistics(zvOstream& os) = 0;
    /// Counters over all allocators of the system.
    virtual void getMemoryStatistics(zvMemoryAllocator::MemoryStatistics& stats) = 0;
    /// Reports the blocks still allocated, as far as the system tracks them;
    /// returns their number.
    virtual int reportLeaks() = 0;

    virtual void garbageCollectThread(zvMemoryRouter& router);
    virtual void garbageCollectShared();
    /// garbageCollectThread on the calling thread's router, then garbageCollectShared.
    virtual void garbageCollect();
    /// Marks a frame boundary.
    virtual void advanceFrame();

    /// Null when the system has no debug interface.
    virtual DebugInterface* getDebugInterface();
    virtual zvResult getMemorySnapshot(zvMemorySnapshot& snapshot) const;
    /// Call stack of the allocation of block, where the system records them.
    virtual zvResult getAllocationCallStack(const void* block, zvUlong* framesOut, int& numFramesInOut, int& sizeOut);
    /// Byte patterns written into blocks on allocation and on free, where supported.
    virtual void setHeapScrubValues(zvUint32 allocValue, zvUint32 freeValue);
    /// Non-zero while the system is usable.
    virtual int isOk() const;

    /// Upkeep a long offline job (such as a split generation between its chunks) may ask for; it keeps
    /// every live object. runThreadMaintenance on the calling thread's router, then runSharedMaintenance.
    virtual void runMaintenance();
    /// Both do nothing here; a system with caches to trim overrides them.
    virtual void runThreadMaintenance(zvMemoryRouter& router);
    virtual void runSharedMaintenance();

    /// The installed system, null before installation.
    static zvMemorySystem* getInstancePtr() { return s_instance; }
    static zvMemorySystem& getInstance() { return *s_instance; }
    /// Installs system (null uninstalls); the previous one is not destroyed.
    static void replaceInstance(zvMemorySystem* system);

private:
    static inline zvMemorySystem* s_instance = ZV_NULL;
};
