/*
 * Collects written bytes in a fixed-size buffer and passes them to the inner writer as framed
 * packets, with write and flush both going through sendChunk.
 */
#include <Common/Base/System/Io/Writer/VdbCommand/zvVdbCommandWriter.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>

#include <cstring>

zvVdbCommandWriter::zvVdbCommandWriter(zvStreamWriter* inner, zvUint8 command, int bufferSize)
    : m_inner(inner), m_numWaiting(0), m_command(command)
{
    ZV_ASSERT(0x231A52E7, bufferSize > 2, "The buffer size must be greater than 2.");
    // An empty buffer could never make progress.
    m_buffer.setSize(zvMax2(bufferSize, 1));
}

zvVdbCommandWriter::~zvVdbCommandWriter()
{
    flush();
}

bool zvVdbCommandWriter::isOk() const
{
    return m_inner && m_inner->isOk() && m_buffer.getSize() > 0;
}

int zvVdbCommandWriter::write(const void* buf, int nbytes)
{
    const int capacity = m_buffer.getSize();
    if (capacity <= 0 || nbytes <= 0)
    {
        return 0;
    }
    const char* src = static_cast<const char*>(buf);
    int done = 0;
    while (done < nbytes)
    {
        // A full buffer waits until more data needs room, so the last chunk can still go out as
        // final: with a capacity of 4, writing 8 bytes sends 4 and leaves 4 for flush.
        if (m_numWaiting == capacity)
        {
            sendChunk(false);
        }
        const int chunk = zvMin2(capacity - m_numWaiting, nbytes - done);
        std::memcpy(m_buffer.begin() + m_numWaiting, src + done, size_t(chunk));
        m_numWaiting += chunk;
        done += chunk;
    }
    return nbytes;
}

void zvVdbCommandWriter::flush()
{
    if (m_numWaiting > 0)
    {
        sendChunk(true);
    }
}

void zvVdbCommandWriter::sendChunk(bool final)
{
    if (m_inner)
    {
        zvOArchive header(m_inner, false);
        // The length counts the command and flag bytes too: 10 waiting bytes give 12.
        header.write32u(zvUint32(m_numWaiting + 2));
        header.write8u(m_command);
        header.write8u(final ? 1 : 0);
        m_inner->write(m_buffer.begin(), m_numWaiting);
    }
    // Reset even without an inner writer: the bytes are dropped and the loop in write can go on.
    m_numWaiting = 0;
}
