#include <Common/Base/Monitor/zvMonitorStream.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <new>

zvMonitorStream zvMonitorStream::s_noStream;
constinit thread_local zvMonitorStream* zvMonitorStream::s_threadStream = &zvMonitorStream::s_noStream;

void zvMonitorStream::init()
{
    zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
    if (router == ZV_NULL || getInstance() != ZV_NULL)
    {
        return;
    }
    void* mem = router->debug().allocateBlock(int(sizeof(zvMonitorStream)));
    if (mem == ZV_NULL)
    {
        // Without a stream object every write of this thread is skipped.
        return;
    }
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
    {
        tracker->onNewRaw("!zvMonitorStream", int(sizeof(zvMonitorStream)), mem);
    }
    s_threadStream = new (mem) zvMonitorStream();
}

void zvMonitorStream::quit()
{
    zvMonitorStream* stream = getInstance();
    if (stream == ZV_NULL)
    {
        return;
    }
    stream->releaseBuffer();
    s_threadStream = &s_noStream;

    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
    {
        tracker->onDeleteRaw(stream);
    }
    if (zvMemoryRouter* router = zvMemoryRouter::getInstancePtr())
    {
        router->debug().freeBlock(stream, int(sizeof(zvMonitorStream)));
    }
}

void zvMonitorStream::setBuffer(char* start, int size, bool owned)
{
    if (start == ZV_NULL || size <= 0)
    {
        m_start = m_end = m_capacity = m_capacityMinus16 = ZV_NULL;
        m_ownsBuffer = false;
        return;
    }
    m_start = start;
    m_end = start;
    m_capacity = start + size;
    // A buffer smaller than the margin takes no entries; the limit never
    // points before the buffer.
    m_capacityMinus16 = size > WRITE_LIMIT_MARGIN ? m_capacity - WRITE_LIMIT_MARGIN : start;
    m_ownsBuffer = owned;
}

void zvMonitorStream::resize(int newSize)
{
    if (newSize == int(m_capacity - m_start))
    {
        return;
    }
    releaseBuffer();
    if (newSize <= 0)
    {
        return;
    }
    zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
    if (router == ZV_NULL)
    {
        return;
    }
    int granted = newSize;
    char* buffer = static_cast<char*>(router->debug().allocateBuffer(granted));
    if (buffer == ZV_NULL)
    {
        return;
    }
    setBuffer(buffer, granted, true);
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
    {
        tracker->onNewRaw("!buffer_zvMonitorStream", granted, buffer);
    }
}

void zvMonitorStream::setStaticBuffer(char* buffer, int sizeInBytes, bool releaseOldBuffer)
{
    if (releaseOldBuffer)
    {
        releaseBuffer();
    }
    setBuffer(buffer, sizeInBytes, false);
}

void zvMonitorStream::releaseBuffer()
{
    if (m_start != ZV_NULL && m_ownsBuffer)
    {
        if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
        {
            tracker->onDeleteRaw(m_start);
        }
        if (zvMemoryRouter* router = zvMemoryRouter::getInstancePtr())
        {
            router->debug().freeBuffer(m_start, int(m_capacity - m_start));
        }
    }
    setBuffer(ZV_NULL, 0, false);
}

void zvMonitorStream::reset()
{
    m_end = m_start;
    // Into this stream, not the caller's: a stream is also reset from the
    // thread that reads it between frames.
    addValue("MfDev build. Use Release for profiling.", 0.0f);
}
