#pragma once

// Per-thread timer stream: a flat byte buffer into which timed code appends
// fixed-size entries, read between frames by the stream analyzer and the
// visual debugger. Writing takes no lock, allocates nothing and never writes
// past the end of the buffer; a full (or missing) buffer drops entries.
//
// Every entry starts with a label pointer to a string literal. The label's
// first character is the entry kind and fixes the entry size, the second is
// the sub-kind ('t' for timers, 'i' / 'f' for values), the rest is the name
// shown in reports:
//
//   kind  record                        bytes  written by
//   T     TimerCommand                  16     ZV_TIMER_BEGIN("Tt" name)
//   E     TimerCommand                  16     ZV_TIMER_END() / ZV_TIMER_END("Et" name)
//   L     TimerBeginListCommand         24     ZV_TIMER_BEGIN_LIST("Lt" name, "St" name)
//   S     TimerCommand                  16     ZV_TIMER_SPLIT_LIST("St" name)
//   l     TimerCommand                  16     ZV_TIMER_END_LIST()
//   Y     Command                        8     ZV_MONITOR_ADD_MULTI_TIMER("Yt" name, acc)
//   W     MultiTimerCommand             24     (follows its Y; label "Wt")
//   M     AddValueCommand               16     ZV_MONITOR_ADD_VALUE("Mi"/"Mf" name, v)
//   P     Command                        8     ZV_TIMER_PUSH("Pt" name)
//   p     Command                        8     ZV_TIMER_POP()
//   R     TimerCommand                  16     -
//   O     TimerBeginObjectNameCommand   24     -
//   N     Command                        8     -
//   m     MemoryCommand                 24     -
//   F     Command                        8     - (reserved, rejected by readers)
//
// The label word is pointer-sized, so a label-sized word whose value is at
// most 255 can never be a label: readers skip it as an 8-byte filler. Every
// record size is a multiple of 8, so entries in an 8-byte aligned buffer keep
// their label words aligned. Words are in the machine's byte order.
//
// m_time0 holds the low 32 bits of the high-resolution counter read when the
// entry is written; m_time1 is written as 0 (no second counter is kept).

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/System/Platform/zvPlatform.h>

#include <cstring>

/// Out of line and cold: placed apart from the hot code, and its callers
/// branch over it.
#define ZV_MONITOR_WRITE_PATH_ [[gnu::cold]] ZV_NEVER_INLINE

class zvMonitorStream
{
public:
    struct Command
    {
        /// Label string; lives for the whole run, never copied.
        const char* m_commandAndMonitor;
    };

    struct AddValueCommand : public Command
    {
        zvFloat32 m_value;
    };

    struct TimerCommand : public Command
    {
        zvUint32 m_time0;
        zvUint32 m_time1;
    };

    struct TimerBeginListCommand : public TimerCommand
    {
        /// Label of the list's first split, "St" + name.
        const char* m_nameOfFirstSplit;
    };

    struct TimerBeginObjectNameCommand : public TimerCommand
    {
        const char* m_objectName;
    };

    /// Also the accumulator that timed code keeps for many short calls
    /// (start it as `MultiTimerCommand acc = {};`): ticks summed into
    /// m_time0 (m_time1 stays 0) and the number of calls.
    struct MultiTimerCommand
    {
        TimerCommand m_timerCommand;
        zvUint32 m_callCount;

        /// Adds one call that started at startTicks (see readTicks).
        ZV_FORCE_INLINE void addCall(zvUint32 startTicks)
        {
            m_timerCommand.m_time0 += readTicks() - startTicks;
            m_callCount++;
        }
    };

    struct MemoryCommand : public Command
    {
        const void* m_ptr;
        /// Bit 31 set for a free, clear for an allocation; bits 0-30 the size.
        zvUint32 m_sizeAndFlags;
    };

    static_assert(sizeof(Command) == 8);
    static_assert(sizeof(AddValueCommand) == 16);
    static_assert(sizeof(TimerCommand) == 16);
    static_assert(sizeof(TimerBeginListCommand) == 24);
    static_assert(sizeof(TimerBeginObjectNameCommand) == 24);
    static_assert(sizeof(MultiTimerCommand) == 24);
    static_assert(sizeof(MemoryCommand) == 24);

    enum
    {
        /// Largest single entry.
        MAX_ENTRY_SIZE = sizeof(TimerBeginListCommand),
        /// The write limit lies this far before the end of the buffer, so an
        /// entry (or the Y + W pair, written under one test) that starts below
        /// the limit always fits.
        WRITE_LIMIT_MARGIN = 2 * MAX_ENTRY_SIZE
    };
    static_assert(int(WRITE_LIMIT_MARGIN) >= int(sizeof(Command) + sizeof(MultiTimerCommand)));

    /// The calling thread's stream, or null when the thread was never initialised.
    static zvMonitorStream* getInstance()
    {
        zvMonitorStream* s = s_threadStream;
        return s == &s_noStream ? ZV_NULL : s;
    }

    /// Points the calling thread's slot at another module's stream (null: none),
    /// which that module owns.
    static void setThreadStream(zvMonitorStream* stream) { s_threadStream = stream ? stream : &s_noStream; }

    /// Creates the calling thread's stream (no buffer) from its debug allocator.
    static void init();
    /// Releases the calling thread's stream and its buffer.
    static void quit();

    /// Gives the stream an owned buffer of at least newSize bytes from the
    /// debug allocator; 0 or less leaves it without a buffer. Resizing to the
    /// current size keeps the buffer and its contents.
    void resize(int newSize);
    /// Uses a caller buffer the stream never frees.
    void setStaticBuffer(char* buffer, int sizeInBytes, bool releaseOldBuffer);
    /// Frees an owned buffer; in every case the stream is left without one.
    void releaseBuffer();
    /// Starts a new capture with the "MfDev build. Use Release for profiling." value.
    void reset();

    /// Low 32 bits of the high-resolution counter.
    ZV_FORCE_INLINE static zvUint32 readTicks() { return zvUint32(zvPlatform::getHighResCounter()); }

    /// True when label is "<kind><subKind>" + a name that does not start with
    /// the reserved '/'. Used at compile time by the writer macros.
    static constexpr bool isLabel(const char* label, char kind, char subKind)
    {
        return label != ZV_NULL && label[0] == kind && label[1] == subKind && label[2] != '/';
    }

    // Writers. Each takes the calling thread's stream and writes only when
    // the write position is below the limit. Inline they are only that test:
    // a stream records only while a capture runs, so the write itself (the
    // clock read included) is an out-of-line cold call and timed code keeps
    // its fast path short.

    ZV_FORCE_INLINE static void writeTimer(const char* label)
    {
        zvMonitorStream& s = *s_threadStream;
        if (s.hasRoom())
        {
            s.appendTimer(label);
        }
    }

    ZV_FORCE_INLINE static void writeTimerBeginList(const char* label, const char* firstSplitLabel)
    {
        zvMonitorStream& s = *s_threadStream;
        if (s.hasRoom())
        {
            s.appendTimerBeginList(label, firstSplitLabel);
        }
    }

    ZV_FORCE_INLINE static void writeTimerBeginObjectName(const char* label, const char* objectName)
    {
        zvMonitorStream& s = *s_threadStream;
        if (s.hasRoom())
        {
            s.appendTimerBeginObjectName(label, objectName);
        }
    }

    ZV_FORCE_INLINE static void writeCommand(const char* label)
    {
        zvMonitorStream& s = *s_threadStream;
        if (s.hasRoom())
        {
            s.appendCommand(label);
        }
    }

    ZV_FORCE_INLINE static void writeValue(const char* label, zvFloat32 value)
    {
        zvMonitorStream& s = *s_threadStream;
        if (s.hasRoom())
        {
            s.appendValue(label, value);
        }
    }

    /// Writes the Y entry and the accumulator as its W entry, both or neither,
    /// when the accumulator counted at least one call.
    ZV_FORCE_INLINE static void writeMultiTimer(const char* label, const MultiTimerCommand& acc)
    {
        zvMonitorStream& s = *s_threadStream;
        if (acc.m_callCount != 0 && s.hasRoom())
        {
            s.appendMultiTimer(label, acc);
        }
    }

    ZV_FORCE_INLINE static void writeMemory(const char* label, const void* ptr, zvUint32 sizeAndFlags)
    {
        zvMonitorStream& s = *s_threadStream;
        if (s.hasRoom())
        {
            s.appendMemory(label, ptr, sizeAndFlags);
        }
    }

private:
    zvMonitorStream() = default;

    ZV_FORCE_INLINE bool hasRoom() const { return zvUlong(m_end) < zvUlong(m_capacityMinus16); }

    // The write paths behind the room test (the caller has made it): each
    // stores one entry at the write position and moves the position past it.
    ZV_MONITOR_WRITE_PATH_ void appendTimer(const char* label);
    ZV_MONITOR_WRITE_PATH_ void appendTimerBeginList(const char* label, const char* firstSplitLabel);
    ZV_MONITOR_WRITE_PATH_ void appendTimerBeginObjectName(const char* label, const char* objectName);
    ZV_MONITOR_WRITE_PATH_ void appendCommand(const char* label);
    ZV_MONITOR_WRITE_PATH_ void appendValue(const char* label, zvFloat32 value);
    ZV_MONITOR_WRITE_PATH_ void appendMultiTimer(const char* label, const MultiTimerCommand& acc);
    ZV_MONITOR_WRITE_PATH_ void appendMemory(const char* label, const void* ptr, zvUint32 sizeAndFlags);

    void setBuffer(char* start, int size, bool owned);

public:
    /// First byte of the buffer; null without a buffer.
    char* m_start = ZV_NULL;
    /// Write position, one past the last entry.
    char* m_end = ZV_NULL;
    /// One past the last byte of the buffer.
    char* m_capacity = ZV_NULL;
    /// Write limit, WRITE_LIMIT_MARGIN before m_capacity (the start when the
    /// buffer is smaller than the margin).
    char* m_capacityMinus16 = ZV_NULL;
    bool m_ownsBuffer = false;

private:
    /// Shared bufferless stream that the slot points at on threads without
    /// their own, so writers need no null test. Never written.
    static zvMonitorStream s_noStream;
    static constinit thread_local zvMonitorStream* s_threadStream;
};

static_assert(sizeof(zvMonitorStream) == 40);

#define ZV_MONITOR_CHECK_LABEL_(LABEL, KIND, SUB, WHAT) static_assert(zvMonitorStream::isLabel(LABEL, KIND, SUB), WHAT)

/// Begins a named timer: label "Tt" + name.
#define ZV_TIMER_BEGIN(LABEL)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        ZV_MONITOR_CHECK_LABEL_(LABEL, 'T', 't', "timer labels begin with \"Tt\"");                                    \
        zvMonitorStream::writeTimer(LABEL);                                                                            \
    } while (0)

/// Ends the innermost timer: ZV_TIMER_END() writes "Et"; ZV_TIMER_END("Et" name)
/// repeats the name of its begin.
#define ZV_TIMER_END(...)                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        ZV_MONITOR_CHECK_LABEL_(zvMonitorStream_pickLabel_("Et" __VA_OPT__(, ) __VA_ARGS__), 'E', 't',                 \
                                "timer end labels begin with \"Et\"");                                                 \
        zvMonitorStream::writeTimer(zvMonitorStream_pickLabel_("Et" __VA_OPT__(, ) __VA_ARGS__));                      \
    } while (0)

/// Begins a timer list: label "Lt" + list name, first split "St" + name.
#define ZV_TIMER_BEGIN_LIST(LABEL, FIRST_SPLIT_LABEL)                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        ZV_MONITOR_CHECK_LABEL_(LABEL, 'L', 't', "timer list labels begin with \"Lt\"");                               \
        ZV_MONITOR_CHECK_LABEL_(FIRST_SPLIT_LABEL, 'S', 't', "split labels begin with \"St\"");                        \
        zvMonitorStream::writeTimerBeginList(LABEL, FIRST_SPLIT_LABEL);                                                \
    } while (0)

/// Switches the innermost list to its next section: label "St" + name.
#define ZV_TIMER_SPLIT_LIST(LABEL)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        ZV_MONITOR_CHECK_LABEL_(LABEL, 'S', 't', "split labels begin with \"St\"");                                    \
        zvMonitorStream::writeTimer(LABEL);                                                                            \
    } while (0)

/// Ends the innermost timer list: label "lt".
#define ZV_TIMER_END_LIST() zvMonitorStream::writeTimer("lt")

/// Opens a named grouping level ("Pt" + name), closed by ZV_TIMER_POP.
#define ZV_TIMER_PUSH(LABEL)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        ZV_MONITOR_CHECK_LABEL_(LABEL, 'P', 't', "push labels begin with \"Pt\"");                                     \
        zvMonitorStream::writeCommand(LABEL);                                                                          \
    } while (0)

/// Closes the level opened by ZV_TIMER_PUSH: label "pt".
#define ZV_TIMER_POP() zvMonitorStream::writeCommand("pt")

/// Records a value: "Mi" + name for counts, "Mf" + name for reals; stored as a float.
#define ZV_MONITOR_ADD_VALUE(LABEL, VALUE)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        static_assert(zvMonitorStream::isLabel(LABEL, 'M', 'i') || zvMonitorStream::isLabel(LABEL, 'M', 'f'),          \
                      "value labels begin with \"Mi\" or \"Mf\"");                                                     \
        zvMonitorStream::writeValue(LABEL, zvFloat32(VALUE));                                                          \
    } while (0)

/// Writes an accumulated timer ("Yt" + name) from a MultiTimerCommand that
/// counted at least one call.
#define ZV_MONITOR_ADD_MULTI_TIMER(LABEL, ACCUMULATOR)                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        ZV_MONITOR_CHECK_LABEL_(LABEL, 'Y', 't', "accumulated timer labels begin with \"Yt\"");                        \
        zvMonitorStream::writeMultiTimer(LABEL, ACCUMULATOR);                                                          \
    } while (0)

constexpr const char* zvMonitorStream_pickLabel_(const char* fallback, const char* label = ZV_NULL)
{
    return label != ZV_NULL ? label : fallback;
}
