/*
 * Filters trace output by title, counts what passes and writes it to the attached stream. Titles
 * collected by disableTitle are searched linearly on every printf call, before any formatting is
 * done.
 */
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <cstdarg>
#include <cstring>

zvReferencedObject* zvTraceStream::create()
{
    return new zvTraceStream();
}

void zvTraceStream::disableTitle(const char* title)
{
    Title t;
    std::memset(t.m_value, 0, sizeof(t.m_value));
    // Copying one byte less than the zeroed array holds keeps the terminator in place.
    std::strncpy(t.m_value, title, sizeof(t.m_value) - 1);
    m_titles.pushBack(t);
}

void zvTraceStream::printf(const char* title, const char* fmt, ...)
{
    for (const Title& t : m_titles)
    {
        if (std::strcmp(t.m_value, title) == 0)
        {
            return;
        }
    }
    // Counted before the stream test, so numbering advances even while no stream is attached;
    // switched-off titles do not count.
    m_counter++;
    if (m_stream == ZV_NULL)
    {
        return;
    }
    if (fmt[0] == '#')
    {
        m_stream->printf("%4i\t\t", m_counter);
        fmt++;
    }
    // Longer output is cut to FORMAT_BUFFER_SIZE - 1 characters.
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, fmt);
    zvString::vsnprintf(buffer, FORMAT_BUFFER_SIZE, fmt, args);
    va_end(args);
    buffer[FORMAT_BUFFER_SIZE - 1] = 0;
    *m_stream << buffer;
}
