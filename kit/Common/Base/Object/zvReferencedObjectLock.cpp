#include <Common/Base/Object/zvReferencedObjectLock.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

zvReferencedObjectLock* zvReferencedObjectLock::s_instance = ZV_NULL;

zvReferencedObjectLock::zvReferencedObjectLock()
    : m_lockMode(LOCK_MODE_AUTO), m_lockCount(0), m_criticalSection(SPIN_COUNT)
{
    m_multiThreadCheck.enableChecks();
}

zvReferencedObjectLock::~zvReferencedObjectLock() {}

void zvReferencedObjectLock::lock()
{
    zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
    ZV_ASSERT(0x6F2A1E07, router, "The reference lock needs a memory router on the calling thread");
    if (!router)
    {
        return;
    }
    zvUint32* marker = router->getRefObjectLockMarker();
    if (*marker == zvMemoryRouter::REFERENCE_LOCK_MARKER)
    {
        m_lockCount += 1;
        return;
    }
    m_criticalSection.enter();
    m_lockCount = 1;
    *marker = zvMemoryRouter::REFERENCE_LOCK_MARKER;
    m_multiThreadCheck.markForWrite();
}

int zvReferencedObjectLock::unlock()
{
    zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
    zvUint32* marker = router ? router->getRefObjectLockMarker() : ZV_NULL;
    if (!marker || *marker != zvMemoryRouter::REFERENCE_LOCK_MARKER)
    {
        ZV_ASSERT(0xF0342123, false, "Unmatched unlock");
        return 0;
    }
    m_lockCount -= 1;
    const int count = m_lockCount;
    if (count <= 0)
    {
        m_multiThreadCheck.unmarkForWrite();
        *marker = 0;
        m_criticalSection.leave();
    }
    return count;
}

void zvReferencedObjectLock::create()
{
    replaceInstance(new zvReferencedObjectLock());
}

void zvReferencedObjectLock::destroy()
{
    zvReferencedObjectLock* lock = s_instance;
    s_instance = ZV_NULL;
    if (lock)
    {
        lock->removeReference();
    }
}

void zvReferencedObjectLock::replaceInstance(zvReferencedObjectLock* lock)
{
    zvReferencedObjectLock* previous = s_instance;
    s_instance = lock;
    if (previous && previous != lock)
    {
        previous->removeReference();
    }
}
