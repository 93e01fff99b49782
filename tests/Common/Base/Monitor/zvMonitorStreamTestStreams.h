/*
 * Assembles a monitor stream in a byte vector, one raw record after another, so that a test
 * decides each label and tick itself. The StreamBuilder methods fill a zeroed command record and
 * pass it through add() to raw(), where the bytes join the end of the buffer; call order is
 * therefore stream order. They return the builder, which allows chaining. randomNestedFrame()
 * drives the same builder from a random generator and calls itself for nested content, sharing one
 * generator and one running clock across all depths.
 */
#pragma once

// Hand-built monitor streams with chosen ticks, laid out exactly as the
// stream's writers lay them out.

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cstring>
#include <random>
#include <vector>

namespace zvMonitorTest
{
    // Clears the bytes of the whole object, not just the fields a builder method goes on to set,
    // because add() copies sizeof(T) raw bytes into the stream. Fields left unset therefore read
    // as zero.
    template <typename T> T zeroed()
    {
        T v;
        std::memset(static_cast<void*>(&v), 0, sizeof(T));
        return v;
    }

    // Records live here as plain bytes: no constructor or destructor runs for the copies in the
    // buffer. Whatever a label or object pointer refers to must outlive the use of the stream;
    // string literals do.
    class StreamBuilder
    {
    public:
        /// T, R, E, S, l entries.
        StreamBuilder& timer(const char* label, zvUint32 t0, zvUint32 t1 = 0)
        {
            auto c = zeroed<zvMonitorStream::TimerCommand>();
            c.m_commandAndMonitor = label;
            c.m_time0 = t0;
            c.m_time1 = t1;
            return add(c);
        }
        StreamBuilder& list(const char* label, const char* firstSplit, zvUint32 t0, zvUint32 t1 = 0)
        {
            auto c = zeroed<zvMonitorStream::TimerBeginListCommand>();
            c.m_commandAndMonitor = label;
            c.m_time0 = t0;
            c.m_time1 = t1;
            c.m_nameOfFirstSplit = firstSplit;
            return add(c);
        }
        StreamBuilder& object(const char* label, const char* objectName, zvUint32 t0, zvUint32 t1 = 0)
        {
            auto c = zeroed<zvMonitorStream::TimerBeginObjectNameCommand>();
            c.m_commandAndMonitor = label;
            c.m_time0 = t0;
            c.m_time1 = t1;
            c.m_objectName = objectName;
            return add(c);
        }
        /// Y, P, p, N, F entries.
        StreamBuilder& command(const char* label)
        {
            auto c = zeroed<zvMonitorStream::Command>();
            c.m_commandAndMonitor = label;
            return add(c);
        }
        /// A Y entry and its W entry.
        StreamBuilder& multi(const char* label, zvUint32 ticks0, zvUint32 ticks1, zvUint32 calls)
        {
            command(label);
            auto w = zeroed<zvMonitorStream::MultiTimerCommand>();
            w.m_timerCommand.m_commandAndMonitor = "Wt";
            w.m_timerCommand.m_time0 = ticks0;
            w.m_timerCommand.m_time1 = ticks1;
            w.m_callCount = calls;
            return add(w);
        }
        StreamBuilder& value(const char* label, float v)
        {
            auto c = zeroed<zvMonitorStream::AddValueCommand>();
            c.m_commandAndMonitor = label;
            c.m_value = v;
            return add(c);
        }
        StreamBuilder& memory(const char* label, const void* ptr, zvUint32 sizeAndFlags)
        {
            auto c = zeroed<zvMonitorStream::MemoryCommand>();
            c.m_commandAndMonitor = label;
            c.m_ptr = ptr;
            c.m_sizeAndFlags = sizeAndFlags;
            return add(c);
        }
        // Writes a bare zvUlong with no label or record around it, so it takes sizeof(zvUlong)
        // bytes.
        StreamBuilder& filler(zvUlong v) { return raw(&v, sizeof(v)); }
        StreamBuilder& raw(const void* p, size_t n)
        {
            const char* c = static_cast<const char*>(p);
            // The source must not lie inside m_bytes, since a vector cannot insert a range of
            // itself. Growth may also move the buffer, so pointers taken from begin() or end() are
            // stale after any append.
            m_bytes.insert(m_bytes.end(), c, c + n);
            return *this;
        }

        const char* begin() const { return m_bytes.data(); }
        const char* end() const { return m_bytes.data() + m_bytes.size(); }
        char* begin() { return m_bytes.data(); }
        char* end() { return m_bytes.data() + m_bytes.size(); }
        int size() const { return int(m_bytes.size()); }

        std::vector<char> m_bytes;

    private:
        template <typename T> StreamBuilder& add(const T& record) { return raw(&record, sizeof(T)); }
    };

    /// Appends a random well-nested frame (timers, R timers, object timers,
    /// lists, accumulated timers, values, groups and fillers) whose timer
    /// names come from {A, B, C}; ticks grow by 1..10.
    inline void randomNestedFrame(StreamBuilder& s, std::mt19937& rng, zvUint32& clock, int depth = 0)
    {
        static const char* const begins[] = {"TtA", "TtB", "TtC"};
        static const char* const rbegins[] = {"RtA", "RtB", "RtC"};
        static const char* const lists[] = {"LtA", "LtB", "LtC"};
        static const char* const splits[] = {"StA", "StB", "StC"};
        static const char* const multis[] = {"YtA", "YtB", "YtC"};
        // Moves the shared clock on and returns its new value: at 100, a draw ending in 7 gives
        // 108. The step is at least 1, so successive ticks differ even across nested calls.
        auto tick = [&]() { return clock += 1 + zvUint32(rng() % 10); };
        // Draws 0 to 3 entries; with 0 the frame is empty, which gives timers without content.
        const int n = int(rng() % 4);
        for (int i = 0; i < n; ++i)
        {
            // Above depth 4 the kind is 0..7. From depth 4 on it is 5..7, the kinds that do not
            // recurse, and this is what ends the recursion.
            const int kind = int(rng() % (depth >= 4 ? 3 : 8)) + (depth >= 4 ? 5 : 0);
            const int name = int(rng() % 3);
            switch (kind)
            {
            case 0:
            case 1:
                // T and R timers differ only in the opening label; both are closed by the same
                // "Et" entry.
                s.timer(kind == 0 ? begins[name] : rbegins[name], tick(), tick());
                randomNestedFrame(s, rng, clock, depth + 1);
                s.timer("Et", tick(), tick());
                break;
            case 2:
                s.object("OtObj", "Obj", tick(), tick());
                randomNestedFrame(s, rng, clock, depth + 1);
                s.timer("Et", tick(), tick());
                break;
            case 3:
            {
                // The list entry itself opens the first split, so a list has one to three splits.
                // A split has no end entry of its own: the next S entry or the closing "lt" ends
                // it. Nested content is complete before either is written.
                s.list(lists[name], splits[rng() % 3], tick(), tick());
                randomNestedFrame(s, rng, clock, depth + 1);
                const int numSplits = int(rng() % 3);
                for (int k = 0; k < numSplits; ++k)
                {
                    s.timer(splits[rng() % 3], tick(), tick());
                    randomNestedFrame(s, rng, clock, depth + 1);
                }
                s.timer("lt", tick(), tick());
                break;
            }
            case 4:
                // Groups use plain commands without times, so opening and closing one leaves the
                // clock alone.
                s.command("PtG");
                randomNestedFrame(s, rng, clock, depth + 1);
                s.command("pt");
                break;
            case 5:
                // Ticks are 1..50 and 0..49 with 1..5 calls. These are amounts rather than clock
                // readings, hence no tick() here.
                s.multi(multis[name], 1 + zvUint32(rng() % 50), zvUint32(rng() % 50), 1 + zvUint32(rng() % 5));
                break;
            case 6:
                s.value("MfV", float(rng() % 100));
                break;
            default:
                if (rng() % 2)
                    s.filler(rng() % 256);
                else
                    s.command("Nt");
                break;
            }
        }
    }
} // namespace zvMonitorTest
