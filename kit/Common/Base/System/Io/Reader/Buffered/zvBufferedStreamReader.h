#pragma once

// Reads an inner reader in whole buffers and serves reads, skips and peeks
// from the buffer. Refills made for a peek stay 512-aligned in the buffer.

#include <Common/Base/System/Io/Reader/zvSeekableStreamReader.h>

class zvBufferedStreamReader : public zvSeekableStreamReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvBufferedStreamReader)

    /// Buffer capacities are multiples of this.
    static constexpr int READ_BUFFER_BLOCK_SIZE = 512;
    static constexpr int BUFFER_ALIGNMENT = 64;

    /// Takes a reference on inner; the buffer is 64-aligned from the heap.
    zvBufferedStreamReader(zvStreamReader* inner, int capacity);
    ~zvBufferedStreamReader() override;
    zvBufferedStreamReader(const zvBufferedStreamReader&) = delete;
    zvBufferedStreamReader& operator=(const zvBufferedStreamReader&) = delete;

    /// True while buffered bytes remain, else the inner reader's answer.
    bool isOk() const override;
    int read(void* buf, int nbytes) override;
    int skip(int nbytes) override;
    /// -1 for requests above capacity - 512.
    int peek(void* buf, int nbytes) override;
    /// This reader when the inner reader is seekable, else null.
    zvSeekableStreamReader* getSeekableReader() override;
    zvResult seek(int offset, int whence) override;
    int tell() const override;

private:
    struct Buffer
    {
        char* m_data;
        int m_current;
        int m_size;
        int m_capacity;
    };

    /// Reads from the inner reader into [start, start + count) of the buffer.
    int fillBuffer(int start, int count);

    zvStreamReader* m_stream;
    zvSeekableStreamReader* m_seekable;
    Buffer m_buf;
};

static_assert(sizeof(zvBufferedStreamReader) == 16 + 8 + 8 + 24, "zvBufferedStreamReader layout (64-bit)");
