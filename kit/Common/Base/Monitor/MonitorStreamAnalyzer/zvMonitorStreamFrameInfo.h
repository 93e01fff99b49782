#pragma once

// How the bytes of one captured frame of one stream are read: which tick
// word goes into which value slot, the tick-to-report-unit factors and which
// counter gives absolute times.

#include <Common/Base/Container/String/zvStringPtr.h>

class zvMonitorStreamFrameInfo
{
public:
    enum AbsoluteTimeCounter
    {
        ABSOLUTE_TIME_TIMER_0 = 0,
        ABSOLUTE_TIME_TIMER_1 = 1,
        ABSOLUTE_TIME_NOT_TIMED = -1
    };

    zvMonitorStreamFrameInfo() : m_heading("Unknown Heading") {}

    /// Name of the frame's root node.
    zvStringPtr m_heading;
    /// Value slot (0..11) receiving the deltas of m_time0; other values drop them.
    zvInt32 m_indexOfTimer0 = 0;
    /// Value slot (0..11) receiving the deltas of m_time1; other values drop them.
    zvInt32 m_indexOfTimer1 = 1;
    AbsoluteTimeCounter m_absoluteTimeCounter = ABSOLUTE_TIME_TIMER_0;
    /// Report units per m_time0 tick.
    zvFloat32 m_timerFactor0 = 1.0f;
    /// Report units per m_time1 tick.
    zvFloat32 m_timerFactor1 = 1.0f;
    /// Stream index in the analyzer: threads first, then co-processor streams.
    zvInt32 m_threadId = 0;
    /// Byte offsets of the frame in the analyzer's store (set by the analyzer).
    zvInt32 m_frameStreamStart = 0;
    zvInt32 m_frameStreamEnd = 0;
};

static_assert(sizeof(zvMonitorStreamFrameInfo::AbsoluteTimeCounter) == 4);
static_assert(sizeof(zvMonitorStreamFrameInfo) == 40);
