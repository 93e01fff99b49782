#pragma once

// Cuts a byte stream into framed visual-debugger command packets:
// {length = payload + 2 (u32 LE), command byte, final-chunk flag, payload}.
// Full buffers go out with flag 0; flush sends the rest with flag 1.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvVdbCommandWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvVdbCommandWriter)

    /// Bytes in front of every payload.
    static constexpr int HEADER_SIZE = 6;

    /// inner is not counted and must outlive the command writer.
    zvVdbCommandWriter(zvStreamWriter* inner, zvUint8 command, int bufferSize);
    /// Flushes.
    ~zvVdbCommandWriter() override;
    zvVdbCommandWriter(const zvVdbCommandWriter&) = delete;
    zvVdbCommandWriter& operator=(const zvVdbCommandWriter&) = delete;

    bool isOk() const override;
    int write(const void* buf, int nbytes) override;
    /// Sends the waiting bytes as the final chunk; nothing when none wait.
    void flush() override;

private:
    void sendChunk(bool final);

    zvArray<char, zvContainerDebugAllocator> m_buffer;
    zvStreamWriter* m_inner;
    int m_numWaiting;
    zvUint8 m_command;
};
