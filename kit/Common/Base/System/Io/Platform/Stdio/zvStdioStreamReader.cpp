/*
 * Reads, peeks and seeks go through one owned stdio handle, and m_isOk records whether the last of
 * them to touch the file worked. A read or peek that gets nothing clears it and a successful seek
 * sets it again.
 */
#include <Common/Base/System/Io/Platform/Stdio/zvStdioStreamReader.h>

#include <Common/Base/System/Error/zvError.h>

zvStdioStreamReader::zvStdioStreamReader(std::FILE* handle) : m_handle(handle), m_isOk(handle != ZV_NULL) {}

zvStdioStreamReader::~zvStdioStreamReader()
{
    if (m_handle)
    {
        std::fclose(m_handle);
    }
}

int zvStdioStreamReader::read(void* buf, int nbytes)
{
    ZV_ASSERT(0x6400412C, m_handle != ZV_NULL, "Read from closed file");
    if (!m_handle || nbytes <= 0)
    {
        return 0;
    }
    const int n = int(std::fread(buf, 1, size_t(nbytes), m_handle));
    // A short read that got some bytes leaves the reader ok; only the next, empty one clears the
    // flag.
    if (n <= 0)
    {
        m_isOk = false;
    }
    return n;
}

int zvStdioStreamReader::peek(void* buf, int nbytes)
{
    if (!m_handle || nbytes <= 0)
    {
        return 0;
    }
    // Reads for real, then steps back by the n bytes obtained, so the handle must be seekable for
    // the position to be kept.
    const int n = int(std::fread(buf, 1, size_t(nbytes), m_handle));
    if (n <= 0 || std::fseek(m_handle, -long(n), SEEK_CUR) != 0)
    {
        m_isOk = false;
    }
    return zvMax2(n, 0);
}

zvResult zvStdioStreamReader::seek(int offset, int whence)
{
    if (m_handle && std::fseek(m_handle, long(offset), whence) == 0)
    {
        m_isOk = true;
        return ZV_SUCCESS;
    }
    m_isOk = false;
    return ZV_FAILURE;
}

int zvStdioStreamReader::tell() const
{
    if (!m_handle)
    {
        return -1;
    }
    const long pos = std::ftell(m_handle);
    return (pos < 0 || pos > ZV_INT32_MAX) ? -1 : int(pos);
}
