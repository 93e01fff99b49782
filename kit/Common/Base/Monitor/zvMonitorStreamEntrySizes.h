#pragma once

// Entry sizes of the monitor stream as every reader applies them, taken from
// the writer's records so readers and writers cannot disagree.

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cstring>

namespace zvMonitorStreamEntrySizes
{
    /// A label-sized word whose value is at most this is a filler, never a label.
    constexpr zvUlong MAX_FILLER_VALUE = 255;
    /// Bytes a reader skips for one filler word.
    constexpr int FILLER_SIZE = int(sizeof(zvMonitorStream::Command));
    /// Bytes of the label word that starts every entry.
    constexpr int LABEL_SIZE = int(sizeof(zvMonitorStream::Command));

    /// Size of an entry of kind, 0 for a kind letter the stream does not define.
    constexpr int getEntrySize(char kind)
    {
        switch (kind)
        {
        case 'T':
        case 'R':
        case 'E':
        case 'S':
        case 'l':
            return int(sizeof(zvMonitorStream::TimerCommand));
        case 'L':
            return int(sizeof(zvMonitorStream::TimerBeginListCommand));
        case 'O':
            return int(sizeof(zvMonitorStream::TimerBeginObjectNameCommand));
        case 'W':
            return int(sizeof(zvMonitorStream::MultiTimerCommand));
        case 'M':
            return int(sizeof(zvMonitorStream::AddValueCommand));
        case 'm':
            return int(sizeof(zvMonitorStream::MemoryCommand));
        case 'Y':
        case 'P':
        case 'p':
        case 'N':
        case 'F':
            return int(sizeof(zvMonitorStream::Command));
        default:
            return 0;
        }
    }

    /// The label word at p (buffers need not be aligned).
    ZV_FORCE_INLINE zvUlong readLabelWord(const char* p)
    {
        zvUlong w;
        std::memcpy(&w, p, sizeof(w));
        return w;
    }
} // namespace zvMonitorStreamEntrySizes
