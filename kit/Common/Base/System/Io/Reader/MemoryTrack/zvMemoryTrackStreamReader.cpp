/*
 * Hands a track's bytes out all or nothing: a read first compares the request with the available
 * size, and a shortfall records the total size the track must reach, which isOk then checks. The
 * read position lives in the track itself, not in the reader.
 */
#include <Common/Base/System/Io/Reader/MemoryTrack/zvMemoryTrackStreamReader.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>

zvMemoryTrackStreamReader::zvMemoryTrackStreamReader(zvMemoryTrack* track, TrackOwnership ownership,
                                                     bool releaseReadSectors)
    : m_track(track), m_requestedEnd(-1), m_ownership(ownership), m_releaseReadSectors(releaseReadSectors)
{
}

zvMemoryTrackStreamReader::~zvMemoryTrackStreamReader()
{
    if (m_ownership == TRACK_TAKE)
    {
        delete m_track;
    }
}

bool zvMemoryTrackStreamReader::isOk() const
{
    // A reader that ran dry is usable again once the track reaches the end it needed.
    return m_track && m_requestedEnd <= m_track->getSize();
}

int zvMemoryTrackStreamReader::read(void* buf, int nbytes)
{
    if (!isOk() || nbytes <= 0)
    {
        return 0;
    }
    const int bytesRead = m_track->getSize() - m_track->getAvailableSize();
    if (m_track->getAvailableSize() < nbytes)
    {
        // With 100 bytes already read, 20 available and 50 wanted, this stores 150, and even
        // smaller reads return 0 until the track's size reaches 150.
        m_requestedEnd = bytesRead + nbytes;
        return 0;
    }
    m_track->read(buf, nbytes);
    if (m_releaseReadSectors)
    {
        m_track->unloadReadSectors();
        if (m_track->isAllRead())
        {
            m_track->clear();
            // clear() restarts the track's counts at zero, so an end measured on the old count no
            // longer applies.
            m_requestedEnd = -1;
        }
    }
    return nbytes;
}

int zvMemoryTrackStreamReader::skip(int)
{
    ZV_ASSERT(0x4A5C9DDB, false, "Not implemented.");
    return 0;
}
