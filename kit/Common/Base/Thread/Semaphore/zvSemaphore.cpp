#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>

#include <cerrno>

zvSemaphore::zvSemaphore(int initialCount, int maxCount) : m_maxCount(maxCount)
{
    sem_init(&m_semaphore, 0, unsigned(zvMax2(initialCount, 0)));
}

zvSemaphore::~zvSemaphore()
{
    sem_destroy(&m_semaphore);
}

void zvSemaphore::acquire()
{
    // The count is read before it is tried, so spinning waiters share the
    // semaphore's line instead of taking it from each other.
    const bool taken = zvSpinWait::spinUntil(
        [this]
        {
            int value = 0;
            sem_getvalue(&m_semaphore, &value);
            return value > 0 && sem_trywait(&m_semaphore) == 0;
        });
    if (taken)
    {
        return;
    }
    int result;
    do
    {
        result = sem_wait(&m_semaphore);
    } while (result != 0 && errno == EINTR);
    ZV_ASSERT(0xF0324354, result == 0, "dwWaitResult == WAIT_OBJECT_0");
}

void zvSemaphore::release(int count)
{
    int value = 0;
    sem_getvalue(&m_semaphore, &value);
    if (count <= 0 || value + count > m_maxCount)
    {
        return;
    }
    for (int i = 0; i < count; i++)
    {
        sem_post(&m_semaphore);
    }
}
