#pragma once

// A reader that can reposition: file readers, memory blocks and the
// buffering reader over a seekable inner reader.

#include <Common/Base/System/Io/Reader/zvStreamReader.h>

class zvSeekableStreamReader : public zvStreamReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSeekableStreamReader)

    enum SeekWhence
    {
        STREAM_SET = 0,
        STREAM_CUR = 1,
        STREAM_END = 2
    };

    zvSeekableStreamReader* getSeekableReader() override { return this; }
    virtual zvResult seek(int offset, int whence) = 0;
    /// Current position, -1 when unknown.
    virtual int tell() const = 0;
};
