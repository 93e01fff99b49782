#pragma once

// Reads a memory track all or nothing: a read that finds too little data
// consumes nothing and leaves the reader not ok until the writer side has
// appended enough.

#include <Common/Base/System/Io/Reader/zvStreamReader.h>

class zvMemoryTrack;

class zvMemoryTrackStreamReader : public zvStreamReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryTrackStreamReader)

    enum TrackOwnership
    {
        /// The reader destroys the track.
        TRACK_TAKE = 1,
        TRACK_BORROW = 2
    };

    /// With releaseReadSectors, fully read sectors are freed after each read.
    zvMemoryTrackStreamReader(zvMemoryTrack* track, TrackOwnership ownership, bool releaseReadSectors);
    ~zvMemoryTrackStreamReader() override;
    zvMemoryTrackStreamReader(const zvMemoryTrackStreamReader&) = delete;
    zvMemoryTrackStreamReader& operator=(const zvMemoryTrackStreamReader&) = delete;

    /// False while the track holds less than the last failed read needed.
    bool isOk() const override;
    /// nbytes, or 0 (nothing consumed) when fewer are available.
    int read(void* buf, int nbytes) override;
    /// Not supported.
    int skip(int nbytes) override;

private:
    zvMemoryTrack* m_track;
    int m_requestedEnd;
    int m_ownership;
    bool m_releaseReadSectors;
};
