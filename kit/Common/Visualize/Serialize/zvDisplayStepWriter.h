#pragma once

// A client's output between two server steps: everything written is kept in
// one growing block and handed to the inner writer at flush, so a step's
// packets leave in one write call however many there are.
//
// Over an inner writer that takes only what it can take at once (a socket
// that never waits), what is not taken waits for the next flush, so a viewer
// that reads slowly never holds the step. The waiting bytes are bounded: past
// the coalescing size, transform packets of a geometry that a later transform
// packet in the queue moves again are dropped (the viewer only misses the
// poses in between); past the cut-off size, with nothing left to drop, the
// writer fails and the client ends. Every other packet is kept as written.
//
// With a sender (zvDisplaySender), a flush only moves the step's bytes to the
// queue under a short lock and wakes the sender, whose thread then does what
// a flush does without one; a large step that would outgrow its block while
// the queue is empty is moved the same way before its flush. Every call on the
// socket is made under that lock, the reads of zvDisplayStepReader too, so
// the two threads never meet in it.
//
// A step may also queue a block of transforms by reference in place of their
// update packets (writeTransformBlock): the flush reserves the queue's room
// for the packets, and the sender's thread writes them there before it sends,
// so the queue, its bounds and its sizes hold the same bytes as if they had
// been written. The block's references are taken and dropped on the writer's
// owner's thread only.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

class zvDisplaySender;
class zvDisplayTransformBlock;
class zvSocket;

class zvDisplayStepWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayStepWriter)

    /// Waiting bytes past which superseded transforms are dropped.
    static constexpr int DEFAULT_COALESCE_BYTES = 4 << 20;
    /// Waiting bytes past which the client is cut off.
    static constexpr int DEFAULT_CUT_OFF_BYTES = 64 << 20;

    /// Takes a reference on inner. With a socket (the one inner writes to,
    /// also referenced), flushes hand the socket only what it takes at once.
    explicit zvDisplayStepWriter(zvStreamWriter* inner, zvSocket* sendNow = ZV_NULL);
    /// Flushes and drops the inner writer.
    ~zvDisplayStepWriter() override;

    zvDisplayStepWriter(const zvDisplayStepWriter&) = delete;
    zvDisplayStepWriter& operator=(const zvDisplayStepWriter&) = delete;

    bool isOk() const override;
    /// Accepts everything while the inner writer is ok and memory lasts.
    int write(const void* buf, int nbytes) override;
    /// Hands the held bytes over; what the inner writer did not take stays
    /// for the next flush, bounded as the class comment says.
    void flush() override;
    bool isBuffered() const override { return true; }

    /// With a sender: the update packets of block's transforms (see zvDisplayTransformBlock) as if written
    /// here now, the block held until they were written out. False, nothing written, without a sender,
    /// for an empty block or when memory was refused: write the packets instead.
    bool writeTransformBlock(zvDisplayTransformBlock* block, int tag);
    /// writeTransformBlock can succeed now.
    ZV_FORCE_INLINE bool takesBlocks() const { return m_sender != ZV_NULL; }

    /// Bytes written and not yet taken by the inner writer.
    int getPendingSize() const;

    /// Flushes until nothing waits, for at most milliseconds while the
    /// socket takes nothing; true when everything left.
    bool drain(int milliseconds);

    /// Both sizes in bytes, coalesceBytes <= cutOffBytes.
    void setQueueLimits(int coalesceBytes, int cutOffBytes);
    /// Transform packets dropped because a later one moved the same geometry.
    ZV_FORCE_INLINE zvInt64 getNumCoalesced() const { return m_numCoalesced.load(std::memory_order_relaxed); }
    /// True once the waiting bytes passed the cut-off size.
    ZV_FORCE_INLINE bool wasCutOff() const { return m_cutOff.load(std::memory_order_relaxed); }

    /// Hands flushed output to sender's thread from now on (with a socket only; the sender must
    /// outlive the writer or see it detached). False, nothing changed, when it cannot.
    bool setSender(zvDisplaySender* sender);

    // The sender's side.

    /// Offers the socket what waits, bounded as a flush bounds it; moved tells whether the socket
    /// took anything. True while bytes still wait.
    bool sendWaiting(bool& moved);
    /// The sender is going away with this writer still attached: sending goes back to the step.
    void senderGone();

    // zvDisplayStepReader's side: socket calls under the writer's lock.

    /// Bytes received now from the socket, 0 when none.
    int readSocket(void* buf, int nbytes);
    bool isSocketOk() const;
    /// Waits up to milliseconds for the sender's thread to hand over what waits (the client
    /// answers only what it got), then for the socket to have something to read.
    void waitReadable(int milliseconds);
    void closeSocket();

private:
    /// A block's packets waiting to be written at byte m_at of their array.
    struct QueuedBlock
    {
        zvDisplayTransformBlock* m_block;
        int m_at;
        int m_tag;
    };

    /// Back to sending on the step, with the step's bytes queued.
    void stopSending();
    /// Writes the queued blocks' packets at their places in the room the queue kept for them.
    void expandBlocks();
    /// Drops the blocks written out, or all queued ones once the writer failed.
    void releaseBlocks(bool all);
    /// Nothing waits in the queue, neither bytes nor blocks.
    bool queueEmpty() const;
    /// Moves the step's bytes to the queue's end.
    void appendStep();
    /// The step is about to outgrow its block while the sender's thread may have drained the queue, whose
    /// block is in use already (a fresh one costs a page fault per page at its first touch): a large step
    /// is handed over as it stands and goes on in the queue's block, a small one moves there when it fits.
    void reuseDrainedQueue(int nbytes);
    /// Removes the done bytes from the queue's front, keeping the framing of the head packet.
    void takeSent(int done);
    /// Coalesces and cuts off as the class comment says.
    void bound();
    /// Publishes the queue's size after a change under m_lock.
    ZV_FORCE_INLINE void noteQueued()
    {
        m_queuedBytes.store(zvInt64(m_pending.getSize()) + m_pendingBlockBytes, std::memory_order_release);
    }
    /// Drops the superseded transform packets after the head packet's sent part.
    void coalesce();

    zvStreamWriter* m_inner;
    zvSocket* m_socket;
    zvDisplaySender* m_sender;
    /// With a sender: the step's bytes until its flush; the queue is m_pending under m_lock.
    zvArray<char> m_step;
    /// With a sender: the step's blocks, at bytes of m_step, and their packets' size.
    zvArray<QueuedBlock> m_stepBlocks;
    int m_stepBlockBytes;
    mutable std::mutex m_lock;
    /// Bytes came since the queue was last bounded.
    bool m_appended;
    zvArray<char> m_pending;
    /// The queue's blocks, at bytes of m_pending: the first m_numWritten written out and still held,
    /// the rest waiting, m_pendingBlockBytes in all, for which m_pending keeps room.
    zvArray<QueuedBlock> m_pendingBlocks;
    int m_numWritten;
    int m_pendingBlockBytes;
    /// m_pending's size and m_pendingBlockBytes as last left under m_lock: the step reads its
    /// queue's size without waiting for the sender's thread, which holds the lock on the socket.
    std::atomic<zvInt64> m_queuedBytes;
    /// Bytes at the front of m_pending that finish a packet whose start was taken, more
    /// than it holds while that packet is still being written; -1 once the framing is lost.
    int m_headRest;
    int m_coalesceBytes;
    int m_cutOffBytes;
    std::atomic<zvInt64> m_numCoalesced;
    std::atomic<bool> m_failed;
    std::atomic<bool> m_cutOff;
    /// With a sender: the socket was ok after the last call on it.
    std::atomic<bool> m_socketOk;
    /// The step holds the lock while it waits for its client's batch.
    std::atomic<bool> m_readWaiting;
    /// The step waits (on m_drained, under m_lock) for the queue to empty.
    bool m_drainWaiting;
    std::condition_variable m_drained;
};

/// Reads a network client's commands through its step writer's lock on the socket, from a
/// small buffer of what already arrived. A late batch is waited for (the sender's thread
/// passing over the writer meanwhile) for at most the socket's transfer timeout per read,
/// about, after which the socket closes, as the socket's own reader does.
class zvDisplayStepReader : public zvStreamReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayStepReader)

    /// Takes a reference on writer, which has a socket.
    zvDisplayStepReader(zvDisplayStepWriter* writer, int timeoutMs);
    ~zvDisplayStepReader() override;

    zvDisplayStepReader(const zvDisplayStepReader&) = delete;
    zvDisplayStepReader& operator=(const zvDisplayStepReader&) = delete;

    bool isOk() const override;
    /// Reads until nbytes arrived, the socket closed or the timeout passed.
    int read(void* buf, int nbytes) override;

private:
    zvDisplayStepWriter* m_writer;
    int m_timeoutMs;
    int m_begin;
    int m_end;
    char m_buffer[256];
};
