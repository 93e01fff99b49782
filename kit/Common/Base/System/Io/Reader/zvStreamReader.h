#pragma once

// Source of every byte the kit reads.

#include <Common/Base/Object/zvReferencedObject.h>

class zvSeekableStreamReader;

class zvStreamReader : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvStreamReader)

    /// True while more data may be read.
    virtual bool isOk() const = 0;
    /// Bytes read, 0 at the end or on failure.
    virtual int read(void* buf, int nbytes) = 0;
    /// Bytes skipped. The default reads and discards in 512-byte pieces.
    virtual int skip(int nbytes);
    /// Bytes copied without consuming them; 0 when peeking is not supported.
    virtual int peek(void* buf, int nbytes);
    /// Seekable view of this reader, or null.
    virtual zvSeekableStreamReader* getSeekableReader() { return ZV_NULL; }
};
