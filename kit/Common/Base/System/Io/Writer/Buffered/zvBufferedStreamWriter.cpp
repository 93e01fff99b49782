/*
 * Collects writes in a buffer and passes them to the inner writer when a write needs more room
 * than is left, and on flush, seek and destruction. Without an inner writer the buffer is itself
 * the destination: its fill level is the write position, and nothing is drained from it. A null
 * m_stream selects this second mode.
 */
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

zvBufferedStreamWriter::zvBufferedStreamWriter(zvStreamWriter* inner, int capacity)
    : m_stream(inner), m_buf(ZV_NULL), m_bufSize(0), m_bufCapacity(capacity), m_ownBuffer(true)
{
    ZV_ASSERT(0x68C094D2, capacity % WRITE_BUFFER_BLOCK_SIZE == 0,
              "bufSize % WRITE_BUFFER_BLOCK_SIZE == 0" << "\n"
                                                       << "block size needs to be a multiple of "
                                                       << WRITE_BUFFER_BLOCK_SIZE);
    if (m_bufCapacity < 0)
    {
        m_bufCapacity = 0;
    }
    if (m_bufCapacity > 0)
    {
        m_buf = static_cast<char*>(
            zvMemoryRouter::alignedAllocate(zvMemoryRouter::getInstance().heap(), m_bufCapacity, BUFFER_ALIGNMENT));
        if (!m_buf)
        {
            m_bufCapacity = 0;
        }
    }
    if (m_stream)
    {
        m_stream->addReference();
    }
}

zvBufferedStreamWriter::zvBufferedStreamWriter(void* memory, int size, bool isString)
    : m_stream(ZV_NULL), m_buf(static_cast<char*>(memory)), m_bufSize(0), m_bufCapacity(size), m_ownBuffer(false)
{
    if (!m_buf || m_bufCapacity < 0)
    {
        m_bufCapacity = 0;
    }
    if (isString && m_bufCapacity > 0)
    {
        std::memset(m_buf, 0, m_bufCapacity);
        // Hiding the last byte from write keeps it 0: a 16-byte block takes 15 characters.
        m_bufCapacity -= 1;
    }
}

zvBufferedStreamWriter::~zvBufferedStreamWriter()
{
    // This must come first, as it needs both the inner writer and the buffer that the steps below
    // give up.
    flush();
    if (m_stream)
    {
        m_stream->removeReference();
        m_stream = ZV_NULL;
    }
    if (m_ownBuffer && m_buf)
    {
        zvMemoryRouter::alignedDeallocate(zvMemoryRouter::getInstance().heap(), m_buf);
    }
    m_buf = ZV_NULL;
}

int zvBufferedStreamWriter::flushBuffer()
{
    if (!m_stream)
    {
        return 0;
    }
    int done = 0;
    while (done < m_bufSize)
    {
        const int n = m_stream->write(m_buf + done, m_bufSize - done);
        if (n <= 0)
        {
            // Keep the unwritten rest at the front so a later flush can retry it.
            if (done > 0)
            {
                // If 200 of 512 bytes were accepted, the other 312 move to the front. The ranges
                // may overlap, hence memmove.
                std::memmove(m_buf, m_buf + done, m_bufSize - done);
                m_bufSize -= done;
            }
            return done;
        }
        done += n;
    }
    m_bufSize = 0;
    return done;
}

int zvBufferedStreamWriter::write(const void* buf, int nbytes)
{
    if (nbytes <= 0)
    {
        return 0;
    }
    if (m_bufCapacity <= 0)
    {
        // Without a buffer (its allocation failed) data goes straight through.
        return m_stream ? m_stream->write(buf, nbytes) : 0;
    }
    const char* src = static_cast<const char*>(buf);
    int remaining = nbytes;
    // The buffer is topped up before each drain so that full blocks go out. With capacity 512 and
    // 500 bytes held, a write of 600 adds 12 and drains, adds 512 and drains, then keeps 76. A
    // write that fits exactly leaves the buffer full and undrained.
    while (remaining > m_bufCapacity - m_bufSize)
    {
        const int room = m_bufCapacity - m_bufSize;
        std::memcpy(m_buf + m_bufSize, src, room);
        src += room;
        remaining -= room;
        m_bufSize = m_bufCapacity;
        // Without an inner writer flushBuffer returns 0, so a full memory block ends the write
        // here with a short count. After a partial drain the count includes bytes still buffered,
        // since they were taken over and wait for a later flush.
        if (flushBuffer() != m_bufCapacity)
        {
            return nbytes - remaining;
        }
    }
    std::memcpy(m_buf + m_bufSize, src, remaining);
    m_bufSize += remaining;
    return nbytes;
}

void zvBufferedStreamWriter::flush()
{
    flushBuffer();
    if (m_stream)
    {
        m_stream->flush();
    }
}

bool zvBufferedStreamWriter::isOk() const
{
    if (m_stream)
    {
        return m_stream->isOk();
    }
    // A memory block stops being ok as soon as it is full, before any write has failed; one with
    // no capacity is never ok.
    return m_bufSize != m_bufCapacity;
}

bool zvBufferedStreamWriter::seekTellSupported() const
{
    return m_stream ? m_stream->seekTellSupported() : true;
}

zvResult zvBufferedStreamWriter::seek(int offset, int whence)
{
    if (m_stream)
    {
        // Buffered bytes belong at the old position, so they go out before the inner writer moves.
        flushBuffer();
        return m_stream->seek(offset, whence);
    }
    int target;
    switch (whence)
    {
    case STREAM_SET:
        target = offset;
        break;
    case STREAM_CUR:
        target = m_bufSize + offset;
        break;
    case STREAM_END:
        // No separate end is kept: seeking back from 10 to 7 makes 7 the end for a later
        // STREAM_END.
        target = m_bufSize - offset;
        break;
    default:
        target = -1;
        break;
    }
    zvResult result = ZV_SUCCESS;
    if (target < 0)
    {
        target = 0;
        result = ZV_FAILURE;
    }
    else if (target > m_bufCapacity)
    {
        // A target out of range still moves the position to the nearest limit, although the call
        // reports failure.
        target = m_bufCapacity;
        result = ZV_FAILURE;
    }
    m_bufSize = target;
    return result;
}

int zvBufferedStreamWriter::tell() const
{
    if (m_stream)
    {
        const int inner = m_stream->tell();
        // The inner position lags by what is buffered: 1024 inside plus 100 held gives 1124.
        return inner < 0 ? -1 : inner + m_bufSize;
    }
    return m_bufSize;
}

const zvClass* zvBufferedStreamWriter::getReflectedClass() const
{
    return &zvBufferedStreamWriterClass;
}
