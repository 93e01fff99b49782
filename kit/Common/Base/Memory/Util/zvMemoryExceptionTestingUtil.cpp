/*
 * Decides when a simulated allocation failure is due and holds one process-wide out-of-memory
 * value. Callers start each frame with beginFrame and then ask isMemoryAvailable at numbered
 * positions. The value set by zvSetOutOfMemoryState is separate: the schedule neither reads nor
 * changes it.
 */
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <atomic>
#include <cstring>

namespace
{
    zvMemoryExceptionTestingUtil* s_instance = ZV_NULL;
    // Set by one step's job and read by another's on other threads: only the flag itself is shared.
    std::atomic<zvInt32> s_outOfMemoryState{0};
}

zvMemoryExceptionTestingUtil::zvMemoryExceptionTestingUtil()
    : m_outOfMemoryThisFrame(false), m_frameCounter(0), m_enabled(false)
{
    std::memset(m_failedPositions, 0, sizeof(m_failedPositions));
}

void zvMemoryExceptionTestingUtil::create()
{
    // Deleting null is harmless, so the first call needs no test.
    delete s_instance;
    s_instance = new zvMemoryExceptionTestingUtil();
}

void zvMemoryExceptionTestingUtil::destroy()
{
    delete s_instance;
    s_instance = ZV_NULL;
}

zvMemoryExceptionTestingUtil* zvMemoryExceptionTestingUtil::getInstance() { return s_instance; }

void zvMemoryExceptionTestingUtil::setEnabled(bool enabled) { m_enabled = enabled; }

void zvMemoryExceptionTestingUtil::beginFrame()
{
    m_frameCounter++;
    m_outOfMemoryThisFrame = false;
}

void zvMemoryExceptionTestingUtil::reset()
{
    m_frameCounter = 0;
    std::memset(m_failedPositions, 0, sizeof(m_failedPositions));
}

bool zvMemoryExceptionTestingUtil::isMemoryAvailable(int position)
{
    if (position < 0 || position >= MAX_CHECK_POSITIONS)
    {
        ZV_ASSERT(0x2B6E51A0, false, "Check position " << position << " out of range");
        return true;
    }
    // Later checks of a failed frame fail without marking their own position, so those positions
    // can still start a failure in another frame.
    if (m_outOfMemoryThisFrame && m_enabled)
        return false;
    // Frame 51 is the first that can fail, being above 50 and divisible by 3; then 54, 57 and so
    // on.
    if (m_frameCounter <= 50 || (m_frameCounter % 3) != 0 || !m_enabled)
        return true;
    if (m_failedPositions[position])
        return true;
    // Marks the position as used, so it does not start another failure until reset clears it.
    m_failedPositions[position] = true;
    m_outOfMemoryThisFrame = true;
    return false;
}

void zvSetOutOfMemoryState(int value) { s_outOfMemoryState.store(value, std::memory_order_relaxed); }

int zvGetOutOfMemoryState() { return s_outOfMemoryState.load(std::memory_order_relaxed); }
