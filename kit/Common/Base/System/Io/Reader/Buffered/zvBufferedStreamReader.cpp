/*
 * Serves small requests from a block of memory that is refilled from a referenced inner reader.
 * The unread bytes are those from m_current up to m_size, and the inner reader stands just past
 * m_size. Reads drain that range and refill from the start of the buffer, while peeks keep the
 * range and append to it. Seeking and telling work only when the inner reader is seekable.
 */
#include <Common/Base/System/Io/Reader/Buffered/zvBufferedStreamReader.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

zvBufferedStreamReader::zvBufferedStreamReader(zvStreamReader* inner, int capacity)
    : m_stream(inner), m_seekable(inner ? inner->getSeekableReader() : ZV_NULL)
{
    ZV_ASSERT(0x3A82BD7F, capacity % READ_BUFFER_BLOCK_SIZE == 0,
              "cap % READ_BUFFER_BLOCK_SIZE == 0"
                  << "\n"
                  << "block size needs to be a multiple of " << READ_BUFFER_BLOCK_SIZE);
    ZV_ASSERT(0x3A82BD80, m_stream != ZV_NULL, "m_stream != ZV_NULL");
    capacity = zvMax2(capacity, 0);
    m_buf.m_data = capacity > 0 ? static_cast<char*>(zvMemoryRouter::alignedAllocate(
                                      zvMemoryRouter::getInstance().heap(), capacity, BUFFER_ALIGNMENT))
                                : ZV_NULL;
    m_buf.m_current = 0;
    m_buf.m_size = 0;
    // With no memory the capacity is 0, so every refill yields 0 bytes and reads end at once.
    m_buf.m_capacity = m_buf.m_data ? capacity : 0;
    if (m_stream)
    {
        m_stream->addReference();
    }
}

zvBufferedStreamReader::~zvBufferedStreamReader()
{
    if (m_stream)
    {
        m_stream->removeReference();
    }
    zvMemoryRouter::alignedDeallocate(zvMemoryRouter::getInstance().heap(), m_buf.m_data);
}

// Repeats short inner reads until count bytes have arrived or a read returns none, so a result
// below count means the inner reader had no more to give for now. The caller keeps start + count
// within the capacity.
int zvBufferedStreamReader::fillBuffer(int start, int count)
{
    if (!m_stream || !m_stream->isOk() || count <= 0)
    {
        return 0;
    }
    int done = 0;
    while (done < count)
    {
        const int n = m_stream->read(m_buf.m_data + start + done, count - done);
        if (n < 1)
        {
            break;
        }
        done += n;
    }
    ZV_ASSERT(0x5ED27176, done <= count, "numDone + numTodo == nbytes");
    return done;
}

int zvBufferedStreamReader::read(void* buf, int nbytes)
{
    char* dst = static_cast<char*>(buf);
    int done = 0;
    // Each pass empties the buffer and refills it, until the remainder of the request is buffered.
    // If the inner reader runs dry, the bytes copied so far are returned. A negative nbytes skips
    // both the loop and the copy and gives 0.
    while (m_buf.m_size - m_buf.m_current < nbytes - done)
    {
        const int avail = m_buf.m_size - m_buf.m_current;
        if (avail > 0)
        {
            std::memcpy(dst + done, m_buf.m_data + m_buf.m_current, size_t(avail));
            done += avail;
        }
        m_buf.m_current = 0;
        m_buf.m_size = fillBuffer(0, m_buf.m_capacity);
        if (m_buf.m_size == 0)
        {
            return done;
        }
    }
    const int rest = nbytes - done;
    if (rest > 0)
    {
        std::memcpy(dst + done, m_buf.m_data + m_buf.m_current, size_t(rest));
        m_buf.m_current += rest;
        done += rest;
    }
    ZV_ASSERT(0x65CCB444, done == zvMax2(nbytes, 0), "numDone + numTodo == nbytes");
    return done;
}

int zvBufferedStreamReader::skip(int nbytes)
{
    if (nbytes <= 0)
    {
        return 0;
    }
    const int buffered = m_buf.m_size - m_buf.m_current;
    if (nbytes <= buffered)
    {
        m_buf.m_current += nbytes;
        return nbytes;
    }
    int done = buffered;
    m_buf.m_current = m_buf.m_size = 0;
    int rest = nbytes - done;
    // Whole blocks are skipped in the inner reader without being copied; the remainder is taken
    // from a fresh buffer. With 100 bytes buffered, skip(1300) leaves 1200: 1024 are skipped
    // directly and 176 become m_current after the refill.
    const int direct = rest - rest % READ_BUFFER_BLOCK_SIZE;
    if (direct > 0 && m_stream)
    {
        const int skipped = m_stream->skip(direct);
        if (skipped < direct)
        {
            return done + zvMax2(skipped, 0);
        }
        done += skipped;
        rest -= skipped;
    }
    m_buf.m_size = fillBuffer(0, m_buf.m_capacity);
    const int take = zvMin2(rest, m_buf.m_size);
    m_buf.m_current = take;
    return done + take;
}

int zvBufferedStreamReader::peek(void* buf, int nbytes)
{
    // One block is held back because the unread bytes may be moved up by as much as 512 below; the
    // moved bytes then still fit.
    if (nbytes > m_buf.m_capacity - READ_BUFFER_BLOCK_SIZE)
    {
        return -1;
    }
    if (nbytes <= 0)
    {
        return 0;
    }
    if (m_buf.m_size - m_buf.m_current < nbytes)
    {
        const int r = m_buf.m_size - m_buf.m_current;
        // Places the r unread bytes so that they end on a block boundary, where the refill starts.
        // With r = 100, d is 412 and the refill begins at 512; with r = 0, d is 512.
        const int d = READ_BUFFER_BLOCK_SIZE - (r % READ_BUFFER_BLOCK_SIZE);
        if (d != m_buf.m_current && r != 0)
        {
            // The old and new ranges may overlap, hence memmove.
            std::memmove(m_buf.m_data + d, m_buf.m_data + m_buf.m_current, size_t(r));
        }
        m_buf.m_current = d;
        m_buf.m_size = d + r;
        m_buf.m_size += fillBuffer(m_buf.m_size, m_buf.m_capacity - m_buf.m_size);
    }
    const int n = zvMin2(nbytes, m_buf.m_size - m_buf.m_current);
    std::memcpy(buf, m_buf.m_data + m_buf.m_current, size_t(n));
    return n;
}

bool zvBufferedStreamReader::isOk() const
{
    return m_buf.m_size - m_buf.m_current > 0 || (m_stream && m_stream->isOk());
}

zvSeekableStreamReader* zvBufferedStreamReader::getSeekableReader()
{
    return m_seekable ? this : ZV_NULL;
}

zvResult zvBufferedStreamReader::seek(int offset, int whence)
{
    m_buf.m_current = m_buf.m_size = 0;
    return m_seekable ? m_seekable->seek(offset, whence) : zvResult(ZV_FAILURE);
}

int zvBufferedStreamReader::tell() const
{
    const int pos = m_seekable ? m_seekable->tell() : -1;
    // The inner reader is ahead by the unread bytes: at 4096 with 3096 unread, the position is
    // 1000.
    return pos < 0 ? -1 : pos - (m_buf.m_size - m_buf.m_current);
}
