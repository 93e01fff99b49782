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

void zvCriticalSection::enter()
{
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    // Only this thread ever stores its own id, so a relaxed read is enough.
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return;
    }
    bool acquired = false;
    for (int i = 0; i < m_spinCount && !acquired; ++i)
    {
        acquired = m_mutex.try_lock();
        if (!acquired)
        {
            zvPlatform::spinPause();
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
