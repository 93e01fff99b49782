#pragma once

// Reads a file through the run-time library's buffered file functions.

#include <Common/Base/System/Io/Reader/zvSeekableStreamReader.h>

#include <cstdio>

class zvStdioStreamReader : public zvSeekableStreamReader
{
public:
    /// Takes ownership of handle (null allowed: the reader is then not ok).
    explicit zvStdioStreamReader(std::FILE* handle);
    /// Closes the file.
    ~zvStdioStreamReader() override;
    zvStdioStreamReader(const zvStdioStreamReader&) = delete;
    zvStdioStreamReader& operator=(const zvStdioStreamReader&) = delete;

    /// False after a read found nothing, or a failed seek.
    bool isOk() const override { return m_isOk; }
    int read(void* buf, int nbytes) override;
    int peek(void* buf, int nbytes) override;
    /// The origin and offset go to the run-time library unchanged (end + offset).
    zvResult seek(int offset, int whence) override;
    int tell() const override;

private:
    std::FILE* m_handle;
    bool m_isOk;
};
