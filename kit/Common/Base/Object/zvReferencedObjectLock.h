#pragma once

// Process-wide recursive lock that callers take around batches of reference
// changes that must appear atomic to other threads. Which thread holds it is
// recorded in each thread's router (the reference-lock marker word).

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>

class zvReferencedObjectLock : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvReferencedObjectLock)

    static constexpr int SPIN_COUNT = 4000;

    zvReferencedObjectLock();
    ~zvReferencedObjectLock() override;

    /// Recursive per thread.
    void lock();
    /// Returns the new lock count; a thread that does not hold the lock gets
    /// the "Unmatched unlock" assert, 0, and the holder keeps its hold.
    int unlock();

    /// The installed lock's critical section, null when none is installed.
    static ZV_FORCE_INLINE zvCriticalSection* getCriticalSection()
    {
        return s_instance ? &s_instance->m_criticalSection : ZV_NULL;
    }
    ZV_FORCE_INLINE int getLockCount() const { return m_lockCount; }

    /// Creates a lock, installs it and removes a reference from the previous one.
    static void create();
    /// Removes a reference from the installed lock and clears the pointer.
    static void destroy();
    /// Installs lock without adding a reference; removes one from the previous.
    static void replaceInstance(zvReferencedObjectLock* lock);
    static ZV_FORCE_INLINE zvReferencedObjectLock& getInstance() { return *s_instance; }
    static ZV_FORCE_INLINE zvReferencedObjectLock* getInstancePtr() { return s_instance; }
    /// The instance pointer itself, for the singleton list.
    static ZV_FORCE_INLINE zvReferencedObjectLock** getInstanceSlot() { return &s_instance; }

    /// Stored and reported only; locking does not depend on it.
    LockMode m_lockMode;
    /// Recursion depth of the holding thread; 0 when free.
    int m_lockCount;
    zvMultiThreadCheck m_multiThreadCheck;
    zvCriticalSection m_criticalSection;

private:
    static zvReferencedObjectLock* s_instance;
};
