#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>

#include <thread>

namespace
{
    // One word holds the count and both kinds of waiters, so that a release
    // learns who waits in the same step that adds its count; after that step
    // it decides nothing from the word and only makes its wake calls. A
    // semaphore must not be destroyed while a release may still be running.
    constexpr zvUint32 COUNT_MASK = 0xFFFF;
    constexpr zvUint32 SPINNER = 1u << 16;
    constexpr zvUint32 SLEEPER = 1u << 24;
    constexpr int MAX_WAITERS_OF_A_KIND = 0xFF;

    ZV_FORCE_INLINE int countOf(zvUint32 state)
    {
        return int(state & COUNT_MASK);
    }
    ZV_FORCE_INLINE int spinnersOf(zvUint32 state)
    {
        return int((state / SPINNER) & 0xFF);
    }
    ZV_FORCE_INLINE int sleepersOf(zvUint32 state)
    {
        return int(state / SLEEPER);
    }
} // namespace

zvSemaphore::zvSemaphore(int initialCount, int maxCount)
    : m_state(zvUint32(zvClamp(initialCount, 0, MAX_COUNT))), m_maxCount(zvMin2(maxCount, int(MAX_COUNT))),
      m_spinNanoseconds(zvSpinWait::DEFAULT_NANOSECONDS)
{
}

zvSemaphore::~zvSemaphore() {}

bool zvSemaphore::tryTake(zvUint32 leaving)
{
    zvUint32 state = m_state.load(std::memory_order_relaxed);
    while (countOf(state) > 0)
    {
        if (m_state.compare_exchange_weak(state, state - 1 - leaving, std::memory_order_seq_cst,
                                          std::memory_order_relaxed))
        {
            return true;
        }
    }
    return false;
}

void zvSemaphore::acquire()
{
    if (tryTake(0))
    {
        return;
    }
    // A spinning waiter takes a released count without a system call on
    // either side, and a release that sees it wakes no sleeper for it. The
    // count is read before it is tried, so spinners share its line.
    zvUint32 state = m_state.load(std::memory_order_relaxed);
    for (;;)
    {
        if (spinnersOf(state) >= MAX_WAITERS_OF_A_KIND)
        {
            // No room to count another spinner: wait for one to leave.
            std::this_thread::yield();
            state = m_state.load(std::memory_order_relaxed);
        }
        else if (m_state.compare_exchange_weak(state, state + SPINNER, std::memory_order_seq_cst,
                                               std::memory_order_relaxed))
        {
            break;
        }
    }
    const zvUint64 spin = m_spinNanoseconds.load(std::memory_order_relaxed);
    const zvUint64 waitSince = zvPlatform::getHighResCounter();
    if (zvSpinWait::spinUntil(
            [this] { return countOf(m_state.load(std::memory_order_relaxed)) > 0 && tryTake(SPINNER); }, spin))
    {
        adaptSpin(spin, waitSince, zvPlatform::getHighResCounter());
        passOnLeftCount();
        return;
    }
    // Stop spinning: take a count that has come, or become a sleeper, in
    // one step, so a release always sees this thread as one or the other.
    state = m_state.load(std::memory_order_relaxed);
    for (;;)
    {
        const bool take = countOf(state) > 0;
        const zvUint32 next = take ? state - 1 - SPINNER : state - SPINNER + SLEEPER;
        if (!take && sleepersOf(state) >= MAX_WAITERS_OF_A_KIND)
        {
            // No room to count another sleeper: stay a spinner, yielding.
            std::this_thread::yield();
            state = m_state.load(std::memory_order_relaxed);
            continue;
        }
        if (m_state.compare_exchange_weak(state, next, std::memory_order_seq_cst, std::memory_order_relaxed))
        {
            if (take)
            {
                adaptSpin(spin, waitSince, zvPlatform::getHighResCounter());
                passOnLeftCount();
                return;
            }
            break;
        }
    }
    // Asleep until the count is above 0. A blocked sleeper wakes on a notify
    // only, but a word changed since it was read ends the wait at once.
    for (state = m_state.load(std::memory_order_seq_cst);;)
    {
        if (countOf(state) == 0)
        {
            m_state.wait(state, std::memory_order_seq_cst);
            state = m_state.load(std::memory_order_seq_cst);
        }
        else if (m_state.compare_exchange_weak(state, state - 1 - SLEEPER, std::memory_order_seq_cst,
                                               std::memory_order_relaxed))
        {
            break;
        }
    }
    const zvUint64 now = zvPlatform::getHighResCounter();
    const zvUint64 wokenAt = m_wokenAt.load(std::memory_order_relaxed);
    adaptSpin(spin, waitSince, wokenAt > waitSince && wokenAt < now ? wokenAt : now);
    passOnLeftCount();
}

void zvSemaphore::adaptSpin(zvUint64 spin, zvUint64 waitSince, zvUint64 waitEnd)
{
    // Waiters of one semaphore share its budget; it is stored only when it
    // moves, so that steady waits leave its line shared.
    const zvUint64 next = zvSpinWait::nextSpinNanoseconds(spin, waitEnd - waitSince);
    if (next != spin)
    {
        m_spinNanoseconds.store(next, std::memory_order_relaxed);
    }
}

void zvSemaphore::passOnLeftCount()
{
    // Releases that counted on a spinner woke nobody for it; a count it left
    // behind goes to a sleeper.
    const zvUint32 state = m_state.load(std::memory_order_seq_cst);
    if (countOf(state) > 0 && sleepersOf(state) > 0)
    {
        m_wokenAt.store(zvPlatform::getHighResCounter(), std::memory_order_relaxed);
        m_state.notify_one();
    }
}

void zvSemaphore::release(int count)
{
    if (count <= 0)
    {
        return;
    }
    zvUint32 state = m_state.load(std::memory_order_relaxed);
    do
    {
        if (count > m_maxCount - countOf(state))
        {
            return;
        }
    } while (!m_state.compare_exchange_weak(state, state + zvUint32(count), std::memory_order_seq_cst,
                                            std::memory_order_relaxed));
    // Spinning waiters take their share of the count themselves; only the
    // rest wakes sleepers.
    const int sleepers = sleepersOf(state);
    const int wake = zvMin2(count - spinnersOf(state), sleepers);
    if (wake <= 0)
    {
        return;
    }
    m_wokenAt.store(zvPlatform::getHighResCounter(), std::memory_order_relaxed);
    if (wake == sleepers)
    {
        m_state.notify_all();
        return;
    }
    for (int i = 0; i < wake; i++)
    {
        m_state.notify_one();
    }
}
