/*
 * Forwards writes, size queries and clears to a memory track; with a null track, writes return 0,
 * tell gives -1 and clear does nothing.
 */
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrackStreamWriter.h>

#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>

zvMemoryTrackStreamWriter::zvMemoryTrackStreamWriter(zvMemoryTrack* track, TrackOwnership ownership)
    : m_track(track), m_ownership(ownership)
{
}

zvMemoryTrackStreamWriter::~zvMemoryTrackStreamWriter()
{
    if (m_ownership == TRACK_TAKE)
    {
        delete m_track;
    }
}

int zvMemoryTrackStreamWriter::write(const void* buf, int nbytes)
{
    // Zero and negative counts are answered with 0 before the track sees them.
    return (m_track && nbytes > 0) ? m_track->write(buf, nbytes) : 0;
}

int zvMemoryTrackStreamWriter::tell() const
{
    return m_track ? m_track->getSize() : -1;
}

void zvMemoryTrackStreamWriter::clear()
{
    if (m_track)
    {
        m_track->clear();
    }
}
