#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>

zvSemaphore::zvSemaphore(int initialCount, int maxCount)
    : m_count(zvMax2(initialCount, 0)), m_spinners(0), m_sleepers(0), m_maxCount(maxCount)
{
}

zvSemaphore::~zvSemaphore() {}

bool zvSemaphore::tryTake()
{
    int count = m_count.load(std::memory_order_relaxed);
    while (count > 0)
    {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        {
            return true;
        }
    }
    return false;
}

void zvSemaphore::acquire()
{
    if (tryTake())
    {
        return;
    }
    // A spinning waiter takes a released count without a system call on
    // either side, and a release that sees it wakes no sleeper for it. The
    // count is read before it is tried, so spinners share its line.
    m_spinners.fetch_add(1, std::memory_order_seq_cst);
    const bool taken =
        zvSpinWait::spinUntil([this] { return m_count.load(std::memory_order_relaxed) > 0 && tryTake(); });
    if (!taken)
    {
        // Counted as a sleeper before it stops counting as a spinner, so a
        // release always sees it as one or the other.
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    }
    m_spinners.fetch_sub(1, std::memory_order_seq_cst);
    if (!taken)
    {
        while (!tryTake())
        {
            m_count.wait(0, std::memory_order_seq_cst);
        }
        m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
    // Releases that counted on this thread as a spinner woke nobody; a count
    // it left behind goes to a sleeper.
    if (m_count.load(std::memory_order_seq_cst) > 0 && m_sleepers.load(std::memory_order_seq_cst) > 0)
    {
        m_count.notify_one();
    }
}

void zvSemaphore::release(int count)
{
    if (count <= 0)
    {
        return;
    }
    int value = m_count.load(std::memory_order_relaxed);
    do
    {
        if (value + count > m_maxCount)
        {
            return;
        }
    } while (
        !m_count.compare_exchange_weak(value, value + count, std::memory_order_seq_cst, std::memory_order_relaxed));
    // Spinning waiters take their share of the count themselves; only the
    // rest wakes sleepers.
    const int sleepers = m_sleepers.load(std::memory_order_seq_cst);
    if (sleepers == 0)
    {
        return;
    }
    const int wake = zvMin2(count - m_spinners.load(std::memory_order_seq_cst), sleepers);
    if (wake >= sleepers)
    {
        m_count.notify_all();
        return;
    }
    for (int i = 0; i < wake; i++)
    {
        m_count.notify_one();
    }
}
