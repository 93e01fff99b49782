#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

#include <Common/Base/System/Platform/zvPlatform.h>

zvCriticalSection::zvCriticalSection(int spinCount)
    : m_locked(0), m_sleepers(0), m_wakePending(0), m_wakeSequence(0), m_owner(0), m_recursion(0),
      m_spinCount(spinCount)
{
    if (m_spinCount <= 0)
    {
        m_spinCount = DEFAULT_SPIN_PER_THREAD * zvPlatform::getNumHardwareThreads();
    }
}

zvCriticalSection::~zvCriticalSection() {}

namespace
{
    /// Longest run of pauses between two looks at the lock: tens of
    /// microseconds, so that a crowd of waiters leaves the holder's cache
    /// line alone while it takes the lock again and again.
    constexpr int MAX_SPIN_BACKOFF = 1024;
} // namespace

void zvCriticalSection::enter()
{
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    // Only this thread ever stores its own id, so a relaxed read is enough.
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return;
    }
    if (m_locked.exchange(1, std::memory_order_acquire) != 0)
    {
        enterContended();
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
}

void zvCriticalSection::enterContended()
{
    // The spin count is a budget of pause instructions. The lock word is only
    // tried when it reads free, and the wait between tries doubles up to a
    // cap: under contention the waiters mostly read a shared cache line
    // instead of bouncing it with failed exchanges, and the holder, whose
    // next enter follows its leave closely, often keeps the line.
    int budget = m_spinCount;
    int backoff = 1;
    while (budget > 0)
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
        if (m_locked.load(std::memory_order_relaxed) == 0 && m_locked.exchange(1, std::memory_order_acquire) == 0)
        {
            return;
        }
    }
    // Sleep. The count is raised before the lock word is tried again, so a
    // leave either sees the sleeper or is seen by its exchange. The wake
    // sequence is read before the try: a wake made after it makes the wait
    // return at once. The pending flag is cleared after that read and before
    // the try: a leave that still finds it set left the lock before this try,
    // which then takes the lock or fails to a holder whose own leave will
    // wake. Cleared after the try instead, a leave falling between the two
    // would skip its wake while this thread goes to sleep on a free lock.
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;)
    {
        const zvUint32 seen = m_wakeSequence.load(std::memory_order_seq_cst);
        m_wakePending.store(0, std::memory_order_seq_cst);
        if (m_locked.exchange(1, std::memory_order_seq_cst) == 0)
        {
            break;
        }
        m_wakeSequence.wait(seen, std::memory_order_seq_cst);
    }
    // A wake meant for this thread may have found nobody in the wait; clear
    // its flag, or later leaves would leave the other sleepers asleep.
    m_wakePending.store(0, std::memory_order_seq_cst);
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void zvCriticalSection::leave()
{
    if (--m_recursion == 0)
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_locked.store(0, std::memory_order_seq_cst);
        // One wake in flight at a time: while a woken sleeper has not yet
        // looked at the lock, later leaves make no system call.
        if (m_sleepers.load(std::memory_order_seq_cst) != 0 &&
            m_wakePending.exchange(1, std::memory_order_seq_cst) == 0)
        {
            m_wakeSequence.fetch_add(1, std::memory_order_seq_cst);
            m_wakeSequence.notify_one();
        }
    }
}
