#pragma once

// Discards the data and only counts: measures layouts before they are written.

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvOffsetOnlyStreamWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvOffsetOnlyStreamWriter)

    zvOffsetOnlyStreamWriter() : m_offset(0), m_eofOffset(0) {}

    bool isOk() const override { return true; }
    int write(const void* buf, int nbytes) override;
    bool seekTellSupported() const override { return true; }
    /// Never fails; bad origins and negative offsets are reported.
    zvResult seek(int offset, int whence) override;
    int tell() const override { return m_offset; }
    /// The largest offset reached.
    ZV_FORCE_INLINE int getSize() const { return m_eofOffset; }

private:
    int m_offset;
    int m_eofOffset;
};
