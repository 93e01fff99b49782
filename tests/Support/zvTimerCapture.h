#pragma once

// The timer labels the calling thread writes to its monitor stream while a
// capture lives, for tests of an operation's stage timers.

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cstring>
#include <string>
#include <vector>

namespace zvTest
{
    class TimerCapture
    {
    public:
        TimerCapture() : m_created(zvMonitorStream::getInstance() == ZV_NULL)
        {
            if (m_created)
            {
                zvMonitorStream::init();
            }
            zvMonitorStream::getInstance()->setStaticBuffer(m_buffer, sizeof(m_buffer), false);
        }
        ~TimerCapture()
        {
            zvMonitorStream::getInstance()->setStaticBuffer(ZV_NULL, 0, false);
            if (m_created)
            {
                zvMonitorStream::quit();
            }
        }
        TimerCapture(const TimerCapture&) = delete;
        TimerCapture& operator=(const TimerCapture&) = delete;

        std::vector<std::string> labels() const
        {
            std::vector<std::string> out;
            const zvMonitorStream* s = zvMonitorStream::getInstance();
            for (const char* p = s->m_start; p < s->m_end;)
            {
                const char* label;
                std::memcpy(&label, p, sizeof(label));
                if (reinterpret_cast<zvUlong>(label) <= 255)
                {
                    p += 8; // filler word
                    continue;
                }
                out.push_back(label);
                // A list's begin also names its first split.
                if (label[0] == 'L')
                {
                    zvMonitorStream::TimerBeginListCommand list;
                    std::memcpy(&list, p, sizeof(list));
                    out.push_back(list.m_nameOfFirstSplit);
                }
                p += entrySize(label[0]);
            }
            return out;
        }
        /// Bytes of an entry by its kind (the stream's table).
        static int entrySize(char kind)
        {
            switch (kind)
            {
            case 'L':
            case 'O':
            case 'W':
            case 'm':
                return 24;
            case 'Y':
            case 'P':
            case 'p':
            case 'N':
            case 'F':
                return 8;
            default:
                return 16;
            }
        }
        bool has(const std::string& label) const
        {
            for (const std::string& l : labels())
                if (l == label)
                    return true;
            return false;
        }
        /// Forgets what was written so far.
        void clear() { zvMonitorStream::getInstance()->m_end = zvMonitorStream::getInstance()->m_start; }

    private:
        bool m_created;
        alignas(16) char m_buffer[1 << 16];
    };
} // namespace zvTest
