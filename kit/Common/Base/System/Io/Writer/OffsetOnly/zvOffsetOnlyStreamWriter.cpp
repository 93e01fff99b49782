/*
 * Moves an offset through writes and seeks without touching the data, and keeps the furthest
 * offset reached as the stream's end.
 */
#include <Common/Base/System/Io/Writer/OffsetOnly/zvOffsetOnlyStreamWriter.h>

#include <Common/Base/System/Error/zvError.h>

int zvOffsetOnlyStreamWriter::write(const void*, int nbytes)
{
    m_offset += nbytes;
    m_eofOffset = zvMax2(m_eofOffset, m_offset);
    return nbytes;
}

zvResult zvOffsetOnlyStreamWriter::seek(int offset, int whence)
{
    switch (whence)
    {
    case STREAM_SET:
        m_offset = offset;
        break;
    case STREAM_CUR:
        m_offset += offset;
        break;
    case STREAM_END:
        // The offset counts backwards from the end: with an end of 100, an offset of 10 lands on
        // 90.
        m_offset = m_eofOffset - offset;
        break;
    default:
        ZV_ASSERT(0x783B0CBF, false, "Unknown seek type given to fake stream writer.");
        break;
    }
    m_eofOffset = zvMax2(m_eofOffset, m_offset);
    ZV_ASSERT(0x50DF405E, m_offset >= 0, "Underflow in seek() on fake stream writer.");
    return ZV_SUCCESS;
}
