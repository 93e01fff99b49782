/*
 * Tells whether a process can still write to its client, and lets a context collect the monitor
 * streams of the calling thread and a thread pool. syncTimers replaces both lists and
 * addThreadPoolTimers appends to them, pushing a begin and an end together so that their indices
 * stay paired.
 */
#include <Common/Visualize/zvProcess.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>

#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvVisualDebugger.h>

bool zvProcess::isOk()
{
    return m_outStream != ZV_NULL && m_outStream->isOk();
}

zvProcessContext::~zvProcessContext()
{
    if (m_owner != ZV_NULL)
        m_owner->removeContext(this);
}

void zvProcessContext::syncTimers(zvThreadPool* pool)
{
    m_monitorStreamBegins.clear();
    m_monitorStreamEnds.clear();
    // A thread whose stream was never set up has recorded nothing.
    if (zvMonitorStream* stream = zvMonitorStream::getInstance())
    {
        m_monitorStreamBegins.pushBack(stream->m_start);
        m_monitorStreamEnds.pushBack(stream->m_end);
    }
    if (pool != ZV_NULL)
        addThreadPoolTimers(pool);
}

void zvProcessContext::addThreadPoolTimers(zvThreadPool* pool)
{
    // The timer array's storage comes from this allocator and has to be returned to the same one
    // below.
    zvMemoryAllocator& temp = zvMemoryRouter::getInstance().temp();
    zvArrayBase<zvTimerData> timers;
    pool->getTimerData(timers, temp);
    for (const zvTimerData& t : timers)
    {
        m_monitorStreamBegins.pushBack(t.m_streamBegin);
        m_monitorStreamEnds.pushBack(t.m_streamEnd);
    }
    timers._clearAndDeallocate(temp);
}
