#pragma once

// Destination of every byte the kit writes: files, sockets, memory blocks,
// growable arrays, the visual-debugger wire stream.

#include <Common/Base/Object/zvReferencedObject.h>

class zvStreamWriter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvStreamWriter)

    /// Seek origins of every seekable stream.
    enum SeekWhence
    {
        STREAM_SET = 0,
        STREAM_CUR = 1,
        STREAM_END = 2
    };

    /// True when the writer can accept data.
    virtual bool isOk() const = 0;
    /// Returns the number of bytes accepted.
    virtual int write(const void* buf, int nbytes) = 0;
    virtual void flush() {}
    virtual bool seekTellSupported() const { return false; }
    /// Unsupported by default: asserts and fails.
    virtual zvResult seek(int offset, int whence);
    /// Current position, -1 when unknown. Unsupported by default: asserts.
    virtual int tell() const;
    /// True when the writer buffers internally, so callers need not wrap it.
    virtual bool isBuffered() const { return false; }
};
