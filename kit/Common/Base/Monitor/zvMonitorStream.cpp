/*
 * Gives each thread its own timing stream and fills its byte buffer with records. init places a
 * stream in the thread's slot, resize or setStaticBuffer then gives it memory, and reset rewinds
 * it for a new capture. The append functions build a record on the stack, copy it to m_end and
 * move m_end on, relying on the inline writers in the header to have tested for room. quit undoes
 * init.
 */
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <cstring>
#include <new>

namespace
{
    /// Copies the first dataSize bytes of a record to p (caller buffers need
    /// not be aligned) and clears its trailing padding; returns the position
    /// after the record.
    template <typename T> ZV_FORCE_INLINE char* store(char* p, const T& record, zv_size_t dataSize = sizeof(T))
    {
        std::memcpy(p, &record, dataSize);
        // For AddValueCommand dataSize is 8 + 4 = 12, so 4 bytes are cleared; without this,
        // indeterminate stack bytes would end up in the stream. With the default dataSize nothing
        // is left to clear.
        std::memset(p + dataSize, 0, sizeof(T) - dataSize);
        return p + sizeof(T);
    }

    /// The timer part of an entry: its label and the counter read now.
    void stampTimer(zvMonitorStream::TimerCommand& c, const char* label)
    {
        c.m_commandAndMonitor = label;
        c.m_time0 = zvMonitorStream::readTicks();
        c.m_time1 = 0;
    }
} // namespace

// Its pointers stay null, so the room test compares null with null, fails, and nothing is written
// through it.
zvMonitorStream zvMonitorStream::s_noStream;
constinit thread_local zvMonitorStream* zvMonitorStream::s_threadStream = &zvMonitorStream::s_noStream;

// A second call on the same thread keeps the existing stream. A new one has null buffer pointers,
// so it drops entries until resize or setStaticBuffer supplies memory.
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
    // The slot is redirected before the memory goes back, so a timer hit on this thread inside the
    // tracker or allocator finds the bufferless stream and not the one being freed.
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

// A null start or a size of 0 or less makes all four pointers null, which closes the room test.
// With 1000 bytes the limit is start + 952; a Y and W pair starting at offset 944 ends at 976,
// still inside the buffer.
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

// The old buffer is released before the new one is requested, so its entries are lost and a failed
// allocation leaves the stream without a buffer.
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
    // The bounds come from granted, not newSize, because releaseBuffer computes the size it frees
    // as m_capacity - m_start.
    setBuffer(buffer, granted, true);
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
    {
        tracker->onNewRaw("!buffer_zvMonitorStream", granted, buffer);
    }
}

// With releaseOldBuffer false the old buffer is only forgotten, so if the stream owned it, freeing
// it falls to the caller.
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
        // The tracker drops the address before the allocator can hand it out again.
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
    if (hasRoom())
    {
        appendValue("MfDev build. Use Release for profiling.", 0.0f);
    }
}

void zvMonitorStream::appendTimer(const char* label)
{
    TimerCommand c;
    stampTimer(c, label);
    m_end = store(m_end, c);
}

void zvMonitorStream::appendTimerBeginList(const char* label, const char* firstSplitLabel)
{
    TimerBeginListCommand c;
    stampTimer(c, label);
    c.m_nameOfFirstSplit = firstSplitLabel;
    m_end = store(m_end, c);
}

void zvMonitorStream::appendTimerBeginObjectName(const char* label, const char* objectName)
{
    TimerBeginObjectNameCommand c;
    stampTimer(c, label);
    c.m_objectName = objectName;
    m_end = store(m_end, c);
}

void zvMonitorStream::appendCommand(const char* label)
{
    Command c;
    c.m_commandAndMonitor = label;
    m_end = store(m_end, c);
}

void zvMonitorStream::appendValue(const char* label, zvFloat32 value)
{
    AddValueCommand c;
    c.m_commandAndMonitor = label;
    c.m_value = value;
    m_end = store(m_end, c, sizeof(Command) + sizeof(zvFloat32));
}

// The label goes into the Y entry, while the W entry gets the fixed "Wt" and the label inside acc
// is ignored. Both take 8 + 24 = 32 bytes, which one room test covers because the margin is 48.
void zvMonitorStream::appendMultiTimer(const char* label, const MultiTimerCommand& acc)
{
    Command y;
    y.m_commandAndMonitor = label;
    MultiTimerCommand w;
    w.m_timerCommand.m_commandAndMonitor = "Wt";
    w.m_timerCommand.m_time0 = acc.m_timerCommand.m_time0;
    w.m_timerCommand.m_time1 = acc.m_timerCommand.m_time1;
    w.m_callCount = acc.m_callCount;
    m_end = store(store(m_end, y), w, sizeof(TimerCommand) + sizeof(zvUint32));
}

void zvMonitorStream::appendMemory(const char* label, const void* ptr, zvUint32 sizeAndFlags)
{
    MemoryCommand c;
    c.m_commandAndMonitor = label;
    c.m_ptr = ptr;
    c.m_sizeAndFlags = sizeAndFlags;
    m_end = store(m_end, c, sizeof(Command) + sizeof(const void*) + sizeof(zvUint32));
}
