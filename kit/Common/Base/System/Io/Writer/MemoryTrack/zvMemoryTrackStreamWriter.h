/*
 * Declares a stream writer that sends its bytes to a memory track it either owns or borrows, as
 * chosen at construction.
 */
#pragma once

// Appends everything written to a memory track.

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvMemoryTrack;

class zvMemoryTrackStreamWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryTrackStreamWriter)

    enum TrackOwnership
    {
        /// The writer destroys the track.
        TRACK_TAKE = 0,
        // The caller keeps the track and must keep it alive while the writer uses it.
        TRACK_BORROW = 1
    };

    zvMemoryTrackStreamWriter(zvMemoryTrack* track, TrackOwnership ownership);
    ~zvMemoryTrackStreamWriter() override;
    // Copying is disabled because two writers with TRACK_TAKE would delete the same track.
    zvMemoryTrackStreamWriter(const zvMemoryTrackStreamWriter&) = delete;
    zvMemoryTrackStreamWriter& operator=(const zvMemoryTrackStreamWriter&) = delete;

    bool isOk() const override { return true; }
    int write(const void* buf, int nbytes) override;
    bool seekTellSupported() const override { return false; }
    zvResult seek(int, int) override { return ZV_FAILURE; }
    /// The track size.
    int tell() const override;
    virtual void clear();

private:
    zvMemoryTrack* m_track;
    int m_ownership;
};
