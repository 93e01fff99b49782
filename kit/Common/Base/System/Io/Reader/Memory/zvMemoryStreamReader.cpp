/*
 * Reads from a block of memory that is borrowed, copied or taken over, depending on the memory
 * type. m_pos stays between 0 and m_size, so each request is clamped to the bytes left. m_eof is
 * set when a request for at least one byte finds none, and a seek clears it.
 */
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cstring>

zvMemoryStreamReader::zvMemoryStreamReader(const void* mem, int size, MemoryType type)
    : m_buf(static_cast<const char*>(mem)), m_pos(0), m_size(zvMax2(size, 0)), m_memoryType(type), m_eof(false)
{
    if (type == MEMORY_COPY)
    {
        char* copy = static_cast<char*>(zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), m_size));
        if (copy && mem)
        {
            std::memcpy(copy, mem, size_t(m_size));
        }
        m_buf = copy;
    }
    if (!m_buf)
    {
        m_size = 0;
    }
}

zvMemoryStreamReader::~zvMemoryStreamReader()
{
    // For every type but MEMORY_INPLACE the block is freed here, so memory handed over must come
    // from this same heap through easyAlloc.
    if (m_memoryType != MEMORY_INPLACE && m_buf)
    {
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), const_cast<char*>(m_buf));
    }
}

int zvMemoryStreamReader::read(void* buf, int nbytes)
{
    const int n = zvClamp(m_size - m_pos, 0, zvMax2(nbytes, 0));
    if (n > 0)
    {
        std::memcpy(buf, m_buf + m_pos, size_t(n));
        m_pos += n;
    }
    else if (nbytes > 0)
    {
        m_eof = true;
    }
    return n;
}

int zvMemoryStreamReader::skip(int nbytes)
{
    const int n = zvClamp(m_size - m_pos, 0, zvMax2(nbytes, 0));
    m_pos += n;
    if (n == 0 && nbytes > 0)
    {
        m_eof = true;
    }
    return n;
}

int zvMemoryStreamReader::peek(void* buf, int nbytes)
{
    const int n = zvClamp(m_size - m_pos, 0, zvMax2(nbytes, 0));
    if (n > 0)
    {
        std::memcpy(buf, m_buf + m_pos, size_t(n));
    }
    return n;
}

zvResult zvMemoryStreamReader::seek(int offset, int whence)
{
    // 64 bits keep position plus offset from overflowing before the range check.
    zvInt64 target;
    switch (whence)
    {
    case STREAM_SET:
        target = offset;
        break;
    case STREAM_CUR:
        target = zvInt64(m_pos) + offset;
        break;
    case STREAM_END:
        // The offset counts back from the end: with 100 bytes, an offset of 10 gives 90.
        target = zvInt64(m_size) - offset;
        break;
    default:
        target = -1;
        break;
    }
    zvResult result = ZV_SUCCESS;
    // An out-of-range target fails but still moves the position, to the nearer end.
    if (target < 0)
    {
        target = 0;
        result = ZV_FAILURE;
    }
    else if (target > m_size)
    {
        target = m_size;
        result = ZV_FAILURE;
    }
    m_pos = int(target);
    m_eof = false;
    return result;
}
