#pragma once

// A client's output between two server steps: everything written is kept in
// one growing block and handed to the inner writer at flush, so a step's
// packets leave in one write call however many there are.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvDisplayStepWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayStepWriter)

    /// Takes a reference on inner.
    explicit zvDisplayStepWriter(zvStreamWriter* inner);
    /// Flushes and drops the inner writer.
    ~zvDisplayStepWriter() override;

    zvDisplayStepWriter(const zvDisplayStepWriter&) = delete;
    zvDisplayStepWriter& operator=(const zvDisplayStepWriter&) = delete;

    bool isOk() const override;
    /// Accepts everything while the inner writer is ok and memory lasts.
    int write(const void* buf, int nbytes) override;
    /// Hands the held bytes over; what the inner writer did not take stays for the next flush.
    void flush() override;
    bool isBuffered() const override { return true; }

    /// Bytes written and not yet taken by the inner writer.
    ZV_FORCE_INLINE int getPendingSize() const { return m_pending.getSize(); }

private:
    zvStreamWriter* m_inner;
    zvArray<char> m_pending;
    bool m_failed;
};
