#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

#include <Common/Base/System/Platform/zvPlatform.h>

zvCriticalSection::zvCriticalSection(int spinCount) : m_owner(0), m_recursion(0), m_spinCount(spinCount)
{
    if (m_spinCount <= 0)
    {
        m_spinCount = DEFAULT_SPIN_PER_THREAD * zvPlatform::getNumHardwareThreads();
    }
}

zvCriticalSection::~zvCriticalSection() {}

namespace
{
    /// Longest run of pauses between two looks at the lock.
    constexpr int MAX_SPIN_BACKOFF = 64;
}

void zvCriticalSection::enter()
{
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    // Only this thread ever stores its own id, so a relaxed read is enough.
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return;
    }
    // The spin count is a budget of pause instructions. The lock word is only
    // tried when the section looks free (the owner field is set while it is
    // held), and the wait between tries doubles up to a cap: under contention
    // the waiters mostly read a shared cache line instead of bouncing it with
    // failed exchanges.
    bool acquired = m_mutex.try_lock();
    int budget = m_spinCount;
    int backoff = 1;
    while (!acquired && budget > 0)
    {
        for (int i = 0; i < backoff; ++i)
        {
            zvPlatform::spinPause();
        }
        budget -= backoff;
        if (backoff < MAX_SPIN_BACKOFF)
        {
            backoff <<= 1;
        }
        if (m_owner.load(std::memory_order_relaxed) == 0)
        {
            acquired = m_mutex.try_lock();
        }
    }
    if (!acquired)
    {
        m_mutex.lock();
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
}

void zvCriticalSection::leave()
{
    if (--m_recursion == 0)
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_mutex.unlock();
    }
}
