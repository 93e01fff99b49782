#pragma once

// Buffers writes to an inner writer in whole blocks, or writes into a fixed
// memory block without an inner writer (optionally kept zero-terminated).
//
// This header sits under zvError.h (through the error stream): it must not
// include zvError.h.

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvBufferedStreamWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvBufferedStreamWriter)

    /// Capacities of buffers towards an inner writer are multiples of this.
    static constexpr int WRITE_BUFFER_BLOCK_SIZE = 512;
    static constexpr int BUFFER_ALIGNMENT = 64;

    /// Takes a reference on inner and owns a 64-aligned buffer from the heap.
    zvBufferedStreamWriter(zvStreamWriter* inner, int capacity);
    /// Writes into memory (not owned). With isString the block is zero-filled
    /// and the last byte is kept 0, so it always holds a terminated text.
    zvBufferedStreamWriter(void* memory, int size, bool isString);
    /// Flushes, drops the inner writer and frees an owned buffer.
    ~zvBufferedStreamWriter() override;

    zvBufferedStreamWriter(const zvBufferedStreamWriter&) = delete;
    zvBufferedStreamWriter& operator=(const zvBufferedStreamWriter&) = delete;

    bool isOk() const override;
    int write(const void* buf, int nbytes) override;
    void flush() override;
    bool seekTellSupported() const override;
    zvResult seek(int offset, int whence) override;
    int tell() const override;
    bool isBuffered() const override { return true; }
    const zvClass* getReflectedClass() const override;

private:
    /// Writes the buffer to the inner writer; returns the bytes written.
    int flushBuffer();

    zvStreamWriter* m_stream;
    char* m_buf;
    /// Bytes in the buffer; over a memory block also the position.
    int m_bufSize;
    int m_bufCapacity;
    bool m_ownBuffer;
};

static_assert(sizeof(zvBufferedStreamWriter) == 48, "zvBufferedStreamWriter layout (64-bit)");
