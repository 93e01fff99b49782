#pragma once

// Reads a memory block: a private copy, a taken easyAlloc block or the
// caller's block in place.

#include <Common/Base/System/Io/Reader/zvSeekableStreamReader.h>

class zvMemoryStreamReader : public zvSeekableStreamReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryStreamReader)

    enum MemoryType
    {
        /// The constructor copies the data into an easyAlloc block of the heap.
        MEMORY_COPY = 0,
        /// The caller's easyAlloc heap block becomes the reader's.
        MEMORY_TAKE = 1,
        /// Borrowed; the block must outlive the reader.
        MEMORY_INPLACE = 2
    };

    zvMemoryStreamReader(const void* mem, int size, MemoryType type);
    ~zvMemoryStreamReader() override;
    zvMemoryStreamReader(const zvMemoryStreamReader&) = delete;
    zvMemoryStreamReader& operator=(const zvMemoryStreamReader&) = delete;

    /// False once a read or skip of at least one byte found nothing.
    bool isOk() const override { return !m_eof; }
    int read(void* buf, int nbytes) override;
    int skip(int nbytes) override;
    int peek(void* buf, int nbytes) override;
    /// Clamps to [0, size] (failing when clamped) and clears the end flag.
    zvResult seek(int offset, int whence) override;
    int tell() const override { return m_pos; }

private:
    const char* m_buf;
    int m_pos;
    int m_size;
    int m_memoryType;
    bool m_eof;
};
