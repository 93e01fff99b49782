#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>

#include <atomic>

void zvaiDefaultTask::incrementCounter()
{
    if (m_sharedCounter)
    {
        // The counter is a plain word of the requester's; the other tasks of its batch add to it too.
        std::atomic_ref<zvUint32>(*m_sharedCounter).fetch_add(1u);
    }
}
