#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Visualize/Serialize/zvDisplaySender.h>
#include <Common/Visualize/Serialize/zvDisplayTransformBlock.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    /// Milliseconds of a reader's first wait for a late batch.
    constexpr int FIRST_WAIT_MS = 50;
} // namespace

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
    : m_inner(inner), m_socket(sendNow), m_sender(ZV_NULL), m_stepBlockBytes(0), m_appended(false), m_numWritten(0),
      m_pendingBlockBytes(0), m_queuedBytes(0), m_headRest(0), m_coalesceBytes(DEFAULT_COALESCE_BYTES),
      m_cutOffBytes(DEFAULT_CUT_OFF_BYTES), m_numCoalesced(0), m_failed(false), m_cutOff(false), m_socketOk(true),
      m_readWaiting(false), m_drainWaiting(false)
{
    if (m_inner != ZV_NULL)
        m_inner->addReference();
    if (m_socket != ZV_NULL)
        m_socket->addReference();
}

zvDisplayStepWriter::~zvDisplayStepWriter()
{
    stopSending();
    flush();
    if (m_inner != ZV_NULL)
        m_inner->removeReference();
    if (m_socket != ZV_NULL)
        m_socket->removeReference();
    releaseBlocks(true);
    m_pending.clearAndDeallocate();
    m_step.clearAndDeallocate();
    m_pendingBlocks.clearAndDeallocate();
    m_stepBlocks.clearAndDeallocate();
}

void zvDisplayStepWriter::stopSending()
{
    if (m_sender == ZV_NULL)
        return;
    m_sender->detach(this);
    m_sender = ZV_NULL;
    appendStep();
    expandBlocks();
    releaseBlocks(false);
    noteQueued();
}

void zvDisplayStepWriter::senderGone()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_sender = ZV_NULL;
    appendStep();
    expandBlocks();
    // Called on the thread that ends the sender, the server's.
    releaseBlocks(false);
    noteQueued();
}

bool zvDisplayStepWriter::queueEmpty() const
{
    return m_pending.isEmpty() && m_pendingBlockBytes == 0;
}

void zvDisplayStepWriter::releaseBlocks(bool all)
{
    const int n = all ? m_pendingBlocks.getSize() : m_numWritten;
    for (int i = 0; i < n; ++i)
        m_pendingBlocks[i].m_block->removeReference();
    if (n > 0)
        m_pendingBlocks.removeAtAndCopy(0, n);
    m_numWritten = 0;
    if (all)
    {
        m_pendingBlockBytes = 0;
        for (const QueuedBlock& q : m_stepBlocks)
            q.m_block->removeReference();
        m_stepBlocks.setSize(0);
        m_stepBlockBytes = 0;
    }
}

void zvDisplayStepWriter::appendStep()
{
    releaseBlocks(m_failed);
    const int old = m_pending.getSize();
    const int n = m_step.getSize();
    if ((n == 0 && m_stepBlocks.isEmpty()) || m_failed)
    {
        m_step.setSize(0);
        return;
    }
    // The queue keeps room for the packets of its blocks: the sender's thread writes them without allocating.
    const zvInt64 total = zvInt64(old) + n + m_pendingBlockBytes + m_stepBlockBytes;
    if (old == 0 && m_pendingBlockBytes == 0 && (m_stepBlocks.isEmpty() || m_step.getCapacity() >= total))
    {
        m_pending.swap(m_step);
    }
    else if (total > ZV_INT32_MAX || m_pending.reserve(int(total)).isFailure() || m_pending.getCapacity() < total)
    {
        m_failed = true;
    }
    else
    {
        m_pending.setSize(old + n);
        if (n > 0)
            std::memcpy(m_pending.begin() + old, m_step.begin(), size_t(n));
    }
    if (!m_failed && !m_stepBlocks.isEmpty())
    {
        if (m_pendingBlocks.isEmpty())
        {
            m_pendingBlocks.swap(m_stepBlocks);
            for (QueuedBlock& q : m_pendingBlocks)
                q.m_at += old;
        }
        else
        {
            const int had = m_pendingBlocks.getSize();
            const int added = m_stepBlocks.getSize();
            m_pendingBlocks.setSize(had + added);
            if (m_pendingBlocks.getSize() == had + added)
            {
                for (int i = 0; i < added; ++i)
                {
                    m_pendingBlocks[had + i] = m_stepBlocks[i];
                    m_pendingBlocks[had + i].m_at += old;
                }
                m_stepBlocks.setSize(0);
            }
            else
            {
                m_pendingBlocks.setSize(had);
                m_failed = true;
            }
        }
        if (!m_failed)
            m_pendingBlockBytes += m_stepBlockBytes;
    }
    m_step.setSize(0);
    if (m_failed)
    {
        // The client ends: what it was not sent goes with it.
        m_pending.setSize(old);
        releaseBlocks(true);
        return;
    }
    m_stepBlockBytes = 0;
    m_appended = true;
}

void zvDisplayStepWriter::expandBlocks()
{
    const int first = m_numWritten;
    const int last = m_pendingBlocks.getSize();
    if (first == last || m_failed)
        return;
    const int size = m_pending.getSize();
    const int total = size + m_pendingBlockBytes;
    ZV_ASSERT(0x5D7B2E42, total <= m_pending.getCapacity(), "room kept for the queued blocks");
    m_pending.setSize(total);
    char* bytes = m_pending.begin();
    // From the back, each stretch of bytes moves once to its place behind the packets put before it.
    int from = size;
    int to = total;
    for (int i = last - 1; i >= first; --i)
    {
        const QueuedBlock& q = m_pendingBlocks[i];
        const int tail = from - q.m_at;
        to -= tail;
        if (tail > 0 && to != q.m_at)
            std::memmove(bytes + to, bytes + q.m_at, size_t(tail));
        to -= q.m_block->getPacketBytes();
        q.m_block->writePackets(q.m_tag, bytes + to);
        from = q.m_at;
    }
    ZV_ASSERT(0x5D7B2E43, to == from, "the blocks fill the room kept for them");
    m_numWritten = last;
    m_pendingBlockBytes = 0;
}

bool zvDisplayStepWriter::writeTransformBlock(zvDisplayTransformBlock* block, int tag)
{
    if (m_sender == ZV_NULL || block == ZV_NULL || block->getCount() <= 0 || !isOk())
        return false;
    if (zvInt64(m_step.getSize()) + m_stepBlockBytes + block->getPacketBytes() > ZV_INT32_MAX)
        return false;
    const int had = m_stepBlocks.getSize();
    m_stepBlocks.setSize(had + 1);
    if (m_stepBlocks.getSize() != had + 1)
        return false;
    QueuedBlock& q = m_stepBlocks[had];
    q.m_block = block;
    q.m_at = m_step.getSize();
    q.m_tag = tag;
    block->addReference();
    m_stepBlockBytes += block->getPacketBytes();
    return true;
}

bool zvDisplayStepWriter::setSender(zvDisplaySender* sender)
{
    if (m_socket == ZV_NULL || sender == ZV_NULL || m_sender != ZV_NULL || !sender->isRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_socketOk = m_inner != ZV_NULL && m_inner->isOk();
        noteQueued();
    }
    m_sender = sender;
    sender->attach(this);
    return true;
}

bool zvDisplayStepWriter::isOk() const
{
    if (m_sender != ZV_NULL)
        return !m_failed && m_inner != ZV_NULL && m_socketOk.load(std::memory_order_acquire);
    return !m_failed && m_inner != ZV_NULL && m_inner->isOk();
}

int zvDisplayStepWriter::getPendingSize() const
{
    if (m_sender == ZV_NULL)
        return m_pending.getSize();
    // The step's own bytes are the caller's thread's; the queue's size needs no wait on the lock.
    const zvInt64 n = m_queuedBytes.load(std::memory_order_acquire) + m_step.getSize() + m_stepBlockBytes;
    return n < ZV_INT32_MAX ? int(n) : ZV_INT32_MAX;
}

void zvDisplayStepWriter::setQueueLimits(int coalesceBytes, int cutOffBytes)
{
    ZV_ASSERT(0x5D7B2E41, coalesceBytes >= 0 && coalesceBytes <= cutOffBytes, "0 <= coalesceBytes <= cutOffBytes");
    std::lock_guard<std::mutex> lock(m_lock);
    m_coalesceBytes = coalesceBytes;
    m_cutOffBytes = cutOffBytes;
}

void zvDisplayStepWriter::reuseDrainedQueue(int nbytes)
{
    // A step of this much is handed over as it stands rather than grown: the sender's thread sends it meanwhile.
    constexpr int HAND_OVER_BYTES = 64 << 10;
    bool handed = false;
    {
        // Never waits: the sender's thread may be on the socket with the lock.
        std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
        if (!lock.owns_lock() || !queueEmpty() || m_failed)
            return;
        const int old = m_step.getSize();
        if (old >= HAND_OVER_BYTES)
        {
            appendStep();
            noteQueued();
            handed = true;
        }
        else if (zvInt64(old) + nbytes <= zvInt64(m_pending.getCapacity()))
        {
            m_pending.setSize(old);
            if (old > 0)
                std::memcpy(m_pending.begin(), m_step.begin(), size_t(old));
            m_pending.swap(m_step);
            m_pending.setSize(0);
        }
    }
    if (handed)
        m_sender->wake();
}

int zvDisplayStepWriter::write(const void* buf, int nbytes)
{
    if (nbytes <= 0 || buf == ZV_NULL || !isOk())
        return 0;
    if (m_sender != ZV_NULL && nbytes > m_step.getCapacity() - m_step.getSize())
        reuseDrainedQueue(nbytes);
    // With a sender the step's bytes gather apart from the queue the sender's thread works on.
    zvArray<char>& to = m_sender != ZV_NULL ? m_step : m_pending;
    const int old = to.getSize();
    if (nbytes > ZV_INT32_MAX - old)
    {
        m_failed = true;
        return 0;
    }
    to.setSize(old + nbytes);
    if (to.getSize() != old + nbytes)
    {
        m_failed = true;
        return 0;
    }
    std::memcpy(to.begin() + old, buf, size_t(nbytes));
    return nbytes;
}

void zvDisplayStepWriter::takeSent(int done)
{
    const int size = m_pending.getSize();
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
}

void zvDisplayStepWriter::bound()
{
    if (m_pending.getSize() > m_coalesceBytes && m_headRest >= 0)
        coalesce();
    if (m_pending.getSize() > m_cutOffBytes)
    {
        // Nothing left the queue may drop: the client cannot be kept in step.
        m_cutOff = true;
        m_failed = true;
        // Kept for the writer's owner to free: the sender's thread did not allocate it.
        m_pending.setSize(0);
    }
}

void zvDisplayStepWriter::flush()
{
    if (m_inner == ZV_NULL)
        return;
    if (m_sender != ZV_NULL)
    {
        if (m_step.isEmpty() && m_stepBlocks.isEmpty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            appendStep();
            noteQueued();
        }
        m_sender->wake();
        return;
    }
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
    takeSent(done);
    bound();
    if (m_cutOff)
        m_pending.clearAndDeallocate();
    m_inner->flush();
}

bool zvDisplayStepWriter::sendWaiting(bool& moved)
{
    // At most this much a hold, so that a flush never waits long for the lock.
    constexpr int HOLD_BYTES = 256 << 10;
    moved = false;
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    for (int i = 0; i < 64 && !lock.owns_lock(); ++i)
    {
        // The step waits on the socket for its client's batch: come back on the next look.
        if (m_readWaiting.load(std::memory_order_relaxed))
            return true;
        std::this_thread::yield();
        lock.try_lock();
    }
    if (!lock.owns_lock())
        return true;
    if (m_failed || m_inner == ZV_NULL)
        return false;
    expandBlocks();
    int done = 0;
    const int size = m_pending.getSize();
    while (done < size && done < HOLD_BYTES)
    {
        const int left = size - done;
        const int n = m_socket->write(m_pending.begin() + done, left < HOLD_BYTES ? left : HOLD_BYTES);
        if (n <= 0)
            break;
        done += n;
    }
    moved = done > 0;
    takeSent(done);
    if (m_drainWaiting && m_pending.isEmpty())
        m_drained.notify_all();
    if (m_appended)
    {
        // Bounded once per flush, after the socket took what it could, as without a sender.
        m_appended = false;
        bound();
    }
    noteQueued();
    m_inner->flush();
    m_socketOk.store(m_socket->isOk(), std::memory_order_release);
    if (m_drainWaiting && (m_failed || !m_socketOk))
        m_drained.notify_all();
    return !m_pending.isEmpty() && !m_failed && m_socketOk.load(std::memory_order_relaxed);
}

int zvDisplayStepWriter::readSocket(void* buf, int nbytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int n = m_socket->read(buf, nbytes);
    m_socketOk.store(m_socket->isOk(), std::memory_order_release);
    return n;
}

bool zvDisplayStepWriter::isSocketOk() const
{
    if (m_sender != ZV_NULL)
        return m_socketOk.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(m_lock);
    return m_socket->isOk();
}

void zvDisplayStepWriter::waitReadable(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_sender != ZV_NULL && !queueEmpty())
    {
        // The client answers what it was sent: first the sender's thread hands it over.
        m_drainWaiting = true;
        m_drained.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return queueEmpty() || m_failed || !m_socketOk; });
        m_drainWaiting = false;
        if (!queueEmpty())
            return;
    }
    // No flush comes while the step reads, and the sender's thread passes over a writer it finds waiting.
    m_readWaiting.store(true, std::memory_order_relaxed);
    m_socket->waitReady(false, milliseconds);
    m_readWaiting.store(false, std::memory_order_relaxed);
}

void zvDisplayStepWriter::closeSocket()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_socket->close();
    m_socketOk.store(false, std::memory_order_release);
}

bool zvDisplayStepWriter::drain(int milliseconds)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The rest goes out from here, waiting as the sender's thread never does.
    stopSending();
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

zvDisplayStepReader::zvDisplayStepReader(zvDisplayStepWriter* writer, int timeoutMs)
    : m_writer(writer), m_timeoutMs(timeoutMs > 0 ? timeoutMs : 0), m_begin(0), m_end(0)
{
    m_writer->addReference();
}

zvDisplayStepReader::~zvDisplayStepReader()
{
    m_writer->removeReference();
}

bool zvDisplayStepReader::isOk() const
{
    return m_begin < m_end || m_writer->isSocketOk();
}

int zvDisplayStepReader::read(void* buf, int nbytes)
{
    typedef std::chrono::steady_clock Clock;
    char* out = static_cast<char*>(buf);
    int done = 0;
    int waits = 0;
    Clock::time_point deadline;
    while (done < nbytes)
    {
        if (m_begin < m_end)
        {
            const int n = m_end - m_begin < nbytes - done ? m_end - m_begin : nbytes - done;
            std::memcpy(out + done, m_buffer + m_begin, size_t(n));
            m_begin += n;
            done += n;
            continue;
        }
        // A long read goes straight to the caller; short ones take what already arrived.
        const bool direct = nbytes - done >= int(sizeof(m_buffer));
        const int got = direct ? m_writer->readSocket(out + done, nbytes - done)
                               : m_writer->readSocket(m_buffer, int(sizeof(m_buffer)));
        if (got > 0)
        {
            if (direct)
            {
                done += got;
            }
            else
            {
                m_begin = 0;
                m_end = got;
            }
            continue;
        }
        if (m_timeoutMs == 0 || !m_writer->isSocketOk())
            break;
        // The first wait, shorter than the timeout, needs no clock: a batch is seldom later.
        int slice = m_timeoutMs < FIRST_WAIT_MS ? m_timeoutMs : FIRST_WAIT_MS;
        if (waits > 0)
        {
            const Clock::time_point now = Clock::now();
            if (waits == 1)
                deadline = now + std::chrono::milliseconds(m_timeoutMs - slice);
            if (now >= deadline)
            {
                m_writer->closeSocket();
                break;
            }
            const zvInt64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            slice = int(left < 100 ? left : 100);
        }
        m_writer->waitReadable(slice);
        ++waits;
    }
    return done;
}
