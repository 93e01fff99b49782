#pragma once

// Simulated allocation failures on a schedule, so that the physics step's
// out-of-memory recovery can be exercised, and the process-wide
// out-of-memory state.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvMemoryExceptionTestingUtil
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvMemoryExceptionTestingUtil)

    enum
    {
        MAX_CHECK_POSITIONS = 50
    };

    zvMemoryExceptionTestingUtil();

    /// Frees a previous instance, then makes and installs a new one.
    static void create();
    static void destroy();
    /// Null when none was created.
    static zvMemoryExceptionTestingUtil* getInstance();

    void setEnabled(bool enabled);
    /// Frame counter + 1; the failed-this-frame flag is cleared.
    void beginFrame();
    /// Frame counter 0 and every position's flag cleared.
    void reset();
    int getFrameCounter() const { return m_frameCounter; }

    /// After the first 50 frames, every third frame fails each check position
    /// (0 to 49) once; after one failure in a frame, every later check of
    /// that frame fails too.
    bool isMemoryAvailable(int position);

private:
    zvBool m_outOfMemoryThisFrame;
    zvInt32 m_frameCounter;
    zvBool m_enabled;
    zvBool m_failedPositions[MAX_CHECK_POSITIONS];
};

/// Set to 1 by the physics step when it failed to get its working memory,
/// back to 0 once that is handled.
void zvSetOutOfMemoryState(int value);
int zvGetOutOfMemoryState();
