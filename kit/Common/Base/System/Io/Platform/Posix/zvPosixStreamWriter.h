#pragma once

// Writes a file through a POSIX file descriptor, unbuffered.

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvPosixStreamWriter : public zvStreamWriter
{
public:
    /// Takes ownership of fd (-1: the writer is closed).
    explicit zvPosixStreamWriter(int fd);
    ~zvPosixStreamWriter() override;
    zvPosixStreamWriter(const zvPosixStreamWriter&) = delete;
    zvPosixStreamWriter& operator=(const zvPosixStreamWriter&) = delete;

    bool isOk() const override { return m_fd != -1; }
    /// A failed write closes the file; the writer is then not ok.
    int write(const void* buf, int nbytes) override;
    /// Flushes the system's file buffers to the device.
    void flush() override;
    bool seekTellSupported() const override { return true; }
    zvResult seek(int offset, int whence) override;
    int tell() const override;

private:
    void close();

    int m_fd;
};
