#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <chrono>
#include <cstring>

namespace
{
    /// The geometry a transform packet at p (its length field) moves, and its tag;
    /// false for any other packet, and for the all-ones id, which the map of last
    /// transforms cannot hold as a key. Packets are written in host order.
    bool transformOf(const char* p, zvInt32 length, zvUint64& id, zvInt32& tag)
    {
        using namespace zvVisualDebuggerProtocol;
        const zvUint8 command = zvUint8(p[4]);
        if (command == UPDATE_TRANSFORM && length == 1 + 28 + 8 + 4)
        {
            std::memcpy(&id, p + 5 + 28, 8);
            std::memcpy(&tag, p + 5 + 28 + 8, 4);
            return id != ~zvUint64(0);
        }
        if (command == UPDATE_MATRIX && length == 1 + 8 + 64 + 4)
        {
            std::memcpy(&id, p + 5, 8);
            std::memcpy(&tag, p + 5 + 8 + 64, 4);
            return id != ~zvUint64(0);
        }
        return false;
    }

    /// Where the packet at pos ends, which may be past end while it is still being
    /// written; -1 when the bytes up to end do not hold its length.
    zvInt64 packetEnd(const char* bytes, zvInt64 pos, zvInt64 end)
    {
        if (pos + 4 > end)
            return -1;
        zvInt32 length;
        std::memcpy(&length, bytes + pos, 4);
        return length < 1 ? -1 : pos + 4 + length;
    }

    /// The length of the whole packet at pos, or 0 when the bytes up to end do not hold one.
    zvInt64 packetAt(const char* bytes, zvInt64 pos, zvInt64 end)
    {
        if (pos + 4 > end)
            return 0;
        zvInt32 length;
        std::memcpy(&length, bytes + pos, 4);
        if (length < 1 || pos + 4 + length > end)
            return 0;
        return 4 + zvInt64(length);
    }
} // namespace

zvDisplayStepWriter::zvDisplayStepWriter(zvStreamWriter* inner, zvSocket* sendNow)
    : m_inner(inner), m_socket(sendNow), m_headRest(0), m_coalesceBytes(DEFAULT_COALESCE_BYTES),
      m_cutOffBytes(DEFAULT_CUT_OFF_BYTES), m_numCoalesced(0), m_failed(false), m_cutOff(false)
{
    if (m_inner != ZV_NULL)
        m_inner->addReference();
    if (m_socket != ZV_NULL)
        m_socket->addReference();
}

zvDisplayStepWriter::~zvDisplayStepWriter()
{
    flush();
    if (m_inner != ZV_NULL)
        m_inner->removeReference();
    if (m_socket != ZV_NULL)
        m_socket->removeReference();
    m_pending.clearAndDeallocate();
}

bool zvDisplayStepWriter::isOk() const
{
    return !m_failed && m_inner != ZV_NULL && m_inner->isOk();
}

void zvDisplayStepWriter::setQueueLimits(int coalesceBytes, int cutOffBytes)
{
    ZV_ASSERT(0x5D7B2E41, coalesceBytes >= 0 && coalesceBytes <= cutOffBytes, "0 <= coalesceBytes <= cutOffBytes");
    m_coalesceBytes = coalesceBytes;
    m_cutOffBytes = cutOffBytes;
}

int zvDisplayStepWriter::write(const void* buf, int nbytes)
{
    if (nbytes <= 0 || buf == ZV_NULL || !isOk())
        return 0;
    const int old = m_pending.getSize();
    if (nbytes > ZV_INT32_MAX - old)
    {
        m_failed = true;
        return 0;
    }
    m_pending.setSize(old + nbytes);
    if (m_pending.getSize() != old + nbytes)
    {
        m_failed = true;
        return 0;
    }
    std::memcpy(m_pending.begin() + old, buf, size_t(nbytes));
    return nbytes;
}

void zvDisplayStepWriter::flush()
{
    if (m_inner == ZV_NULL)
        return;
    int done = 0;
    const int size = m_pending.getSize();
    while (done < size)
    {
        const int n = m_socket != ZV_NULL ? m_socket->write(m_pending.begin() + done, size - done)
                                          : m_inner->write(m_pending.begin() + done, size - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (m_headRest >= 0)
    {
        // Where the first packet not wholly taken starts, past the queue while the step
        // was flushed inside it; -1 when the framing is lost.
        zvInt64 pos = m_headRest;
        while (pos >= 0 && pos < done)
            pos = packetEnd(m_pending.begin(), pos, size);
        m_headRest = pos < 0 || pos - done > ZV_INT32_MAX ? -1 : int(pos - done);
    }
    if (done > 0)
        m_pending.removeAtAndCopy(0, done);
    if (m_pending.getSize() > m_coalesceBytes && m_headRest >= 0)
        coalesce();
    if (m_pending.getSize() > m_cutOffBytes)
    {
        // Nothing left the queue may drop: the client cannot be kept in step.
        m_cutOff = true;
        m_failed = true;
        m_pending.clearAndDeallocate();
    }
    m_inner->flush();
}

bool zvDisplayStepWriter::drain(int milliseconds)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        flush();
        if (m_pending.isEmpty() || !isOk() || m_socket == ZV_NULL)
            return m_pending.isEmpty();
        const zvInt64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !m_socket->waitReady(true, int(left)))
            return false;
    }
}

void zvDisplayStepWriter::coalesce()
{
    char* bytes = m_pending.begin();
    const zvInt64 size = m_pending.getSize();
    // Each moved geometry's last transform packet, by position.
    zvPointerMap<zvUint64, int> last;
    zvInt64 end = m_headRest;
    for (zvInt64 n; (n = packetAt(bytes, end, size)) != 0; end += n)
    {
        zvUint64 id;
        zvInt32 tag;
        zvResult stored = ZV_SUCCESS;
        if (transformOf(bytes + end, zvInt32(n - 4), id, tag))
            last.tryInsert(id, int(end), stored);
        if (stored.isFailure())
            return;
    }
    zvInt64 to = m_headRest;
    for (zvInt64 from = m_headRest, n; from < end; from += n)
    {
        n = packetAt(bytes, from, size);
        zvUint64 id;
        zvInt32 tag;
        if (transformOf(bytes + from, zvInt32(n - 4), id, tag))
        {
            const int lastAt = last.getWithDefault(id, int(from));
            zvUint64 lastId;
            zvInt32 lastTag;
            if (lastAt != int(from) &&
                transformOf(bytes + lastAt, zvInt32(packetAt(bytes, lastAt, size) - 4), lastId, lastTag) &&
                lastTag == tag)
            {
                ++m_numCoalesced;
                continue;
            }
        }
        if (to != from)
            std::memmove(bytes + to, bytes + from, size_t(n));
        to += n;
    }
    // A packet still being written stays as it is.
    if (to != end)
        std::memmove(bytes + to, bytes + end, size_t(size - end));
    m_pending.setSize(int(to + (size - end)));
}
