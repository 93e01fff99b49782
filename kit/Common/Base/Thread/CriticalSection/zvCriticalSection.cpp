#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

#include <Common/Base/System/Platform/zvPlatform.h>

zvCriticalSection::zvCriticalSection(int spinCount, int maxSpinBackoff)
    : m_state(0), m_owner(0), m_recursion(0), m_spinCount(spinCount), m_maxSpinBackoff(zvMax2(maxSpinBackoff, 1))
{
    if (m_spinCount <= 0)
    {
        m_spinCount = DEFAULT_SPIN_PER_THREAD * zvPlatform::getNumHardwareThreads();
    }
}

zvCriticalSection::~zvCriticalSection() {}

namespace
{
    constexpr zvUint32 LOCKED = 1;
    constexpr zvUint32 WAKE_PENDING = 2;
    constexpr zvUint32 SLEEPER = 4;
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
    if (m_state.fetch_or(LOCKED, std::memory_order_acquire) & LOCKED)
    {
        enterContended();
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
}

bool zvCriticalSection::tryEnter()
{
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return true;
    }
    // A held lock is only read, so a crowd of tries leaves the holder's line alone.
    if ((m_state.load(std::memory_order_relaxed) & LOCKED) ||
        (m_state.fetch_or(LOCKED, std::memory_order_acquire) & LOCKED))
    {
        return false;
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
    return true;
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
        if (backoff < m_maxSpinBackoff)
        {
            backoff = zvMin2(backoff << 1, m_maxSpinBackoff);
        }
        if (!(m_state.load(std::memory_order_relaxed) & LOCKED) &&
            !(m_state.fetch_or(LOCKED, std::memory_order_acquire) & LOCKED))
        {
            return;
        }
    }
    // Sleep. A sleeper looks at the word, then either takes the lock or
    // clears the pending flag and waits for the word to change from what it
    // wrote, each in one step. A leave that finds the flag set therefore
    // freed the lock after the woken sleeper last wrote, which looks again
    // and either takes it or waits on a holder whose own leave will wake.
    zvUint32 state = m_state.fetch_add(SLEEPER, std::memory_order_relaxed) + SLEEPER;
    for (;;)
    {
        if (!(state & LOCKED))
        {
            if (m_state.compare_exchange_weak(state, ((state | LOCKED) & ~WAKE_PENDING) - SLEEPER,
                                              std::memory_order_acquire, std::memory_order_relaxed))
            {
                return;
            }
            continue;
        }
        const zvUint32 waitFor = state & ~WAKE_PENDING;
        if (state != waitFor &&
            !m_state.compare_exchange_weak(state, waitFor, std::memory_order_relaxed, std::memory_order_relaxed))
        {
            continue;
        }
        // A sequentially consistent read, against the leave's sequentially consistent step: the
        // library's notify skips its wake call when it counts no waiter, which only these orders
        // make sure to see.
        m_state.wait(waitFor, std::memory_order_seq_cst);
        state = m_state.load(std::memory_order_relaxed);
    }
}

void zvCriticalSection::leave()
{
    if (--m_recursion == 0)
    {
        m_owner.store(0, std::memory_order_relaxed);
        // One wake in flight at a time: while a woken sleeper has not yet
        // looked at the lock, later leaves make no system call.
        zvUint32 state = m_state.load(std::memory_order_relaxed);
        zvUint32 next;
        do
        {
            next = state & ~LOCKED;
            if (next >= SLEEPER && !(next & WAKE_PENDING))
            {
                next |= WAKE_PENDING;
            }
        } while (!m_state.compare_exchange_weak(state, next, std::memory_order_seq_cst, std::memory_order_relaxed));
        if ((next & WAKE_PENDING) && !(state & WAKE_PENDING))
        {
            m_state.notify_one();
        }
    }
}
