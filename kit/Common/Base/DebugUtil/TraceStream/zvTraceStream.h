#pragma once

// Process-wide trace printer: numbered lines under titles, titles switched
// off print nothing. Silent until a stream is attached. Not synchronised.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Object/zvSingleton.h>

class zvOstream;

class zvTraceStream : public zvReferencedObject, public zvSingleton<zvTraceStream>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTraceStream)

    /// Formatted text of one line is cut to this many bytes, terminator included.
    static constexpr int FORMAT_BUFFER_SIZE = 1024;

    struct Title
    {
        /// Zero-terminated, at most 31 characters.
        char m_value[32];
    };
    static_assert(sizeof(Title) == 32);

    zvTraceStream() : m_stream(ZV_NULL), m_counter(0) {}
    ~zvTraceStream() override { m_titles.clearAndDeallocate(); }

    /// A format starting with '#' is preceded by the line number ("%4i\t\t").
    void printf(const char* title, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    /// Switches a title off (cut to 31 characters).
    void disableTitle(const char* title);

    ZV_FORCE_INLINE int getCounter() const { return m_counter; }

    /// The singleton's create function.
    static zvReferencedObject* create();

    /// Not counted; null: tracing is off.
    zvOstream* m_stream;
    int m_counter;
    zvArray<Title, zvContainerHeapAllocator> m_titles;
};
