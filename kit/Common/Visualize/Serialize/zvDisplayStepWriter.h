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

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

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

    /// Bytes written and not yet taken by the inner writer.
    ZV_FORCE_INLINE int getPendingSize() const { return m_pending.getSize(); }

    /// Flushes until nothing waits, for at most milliseconds while the
    /// socket takes nothing; true when everything left.
    bool drain(int milliseconds);

    /// Both sizes in bytes, coalesceBytes <= cutOffBytes.
    void setQueueLimits(int coalesceBytes, int cutOffBytes);
    /// Transform packets dropped because a later one moved the same geometry.
    ZV_FORCE_INLINE zvInt64 getNumCoalesced() const { return m_numCoalesced; }
    /// True once the waiting bytes passed the cut-off size.
    ZV_FORCE_INLINE bool wasCutOff() const { return m_cutOff; }

private:
    /// Drops the superseded transform packets after the head packet's sent part.
    void coalesce();

    zvStreamWriter* m_inner;
    zvSocket* m_socket;
    zvArray<char> m_pending;
    /// Bytes at the front of m_pending that finish a packet whose start was taken, more
    /// than it holds while that packet is still being written; -1 once the framing is lost.
    int m_headRest;
    int m_coalesceBytes;
    int m_cutOffBytes;
    zvInt64 m_numCoalesced;
    bool m_failed;
    bool m_cutOff;
};
