#pragma once

// Binary output in the machine's byte order (little-endian), or with every
// 2-, 4- and 8-byte element byte-reversed when created with the swap flag.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvStreamWriter;

class zvOArchive : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvOArchive)

    /// Takes a reference on writer.
    zvOArchive(zvStreamWriter* writer, bool byteSwap = false);
    /// Opens the file buffered, replacing an existing one; not ok when it cannot.
    zvOArchive(const char* filename, bool byteSwap = false);
    /// Writes into a fixed memory block.
    zvOArchive(void* mem, int memSize, bool byteSwap = false);
    /// Appends to the array (borrowed), keeping it zero-terminated.
    zvOArchive(zvArray<char>& array, bool byteSwap = false);
    ~zvOArchive() override;
    zvOArchive(const zvOArchive&) = delete;
    zvOArchive& operator=(const zvOArchive&) = delete;

    bool isOk() const;
    ZV_FORCE_INLINE zvStreamWriter* getStreamWriter() const { return m_writer; }
    void setStreamWriter(zvStreamWriter* writer);
    ZV_FORCE_INLINE bool isByteSwapped() const { return m_byteSwap; }

    ZV_FORCE_INLINE int write8(zvInt8 v) { return writeArrayGeneric(&v, 1, 1); }
    ZV_FORCE_INLINE int write8u(zvUint8 v) { return writeArrayGeneric(&v, 1, 1); }
    ZV_FORCE_INLINE int write16(zvInt16 v) { return writeArrayGeneric(&v, 2, 1); }
    ZV_FORCE_INLINE int write16u(zvUint16 v) { return writeArrayGeneric(&v, 2, 1); }
    ZV_FORCE_INLINE int write32(zvInt32 v) { return writeArrayGeneric(&v, 4, 1); }
    ZV_FORCE_INLINE int write32u(zvUint32 v) { return writeArrayGeneric(&v, 4, 1); }
    ZV_FORCE_INLINE int write64(zvInt64 v) { return writeArrayGeneric(&v, 8, 1); }
    ZV_FORCE_INLINE int write64u(zvUint64 v) { return writeArrayGeneric(&v, 8, 1); }
    ZV_FORCE_INLINE int writeFloat32(zvFloat32 v) { return writeArrayGeneric(&v, 4, 1); }
    ZV_FORCE_INLINE int writeDouble64(zvDouble64 v) { return writeArrayGeneric(&v, 8, 1); }

    ZV_FORCE_INLINE int writeArray8(const zvInt8* a, int n) { return writeArrayGeneric(a, 1, n); }
    ZV_FORCE_INLINE int writeArray8u(const zvUint8* a, int n) { return writeArrayGeneric(a, 1, n); }
    ZV_FORCE_INLINE int writeArray16(const zvInt16* a, int n) { return writeArrayGeneric(a, 2, n); }
    ZV_FORCE_INLINE int writeArray16u(const zvUint16* a, int n) { return writeArrayGeneric(a, 2, n); }
    ZV_FORCE_INLINE int writeArray32(const zvInt32* a, int n) { return writeArrayGeneric(a, 4, n); }
    ZV_FORCE_INLINE int writeArray32u(const zvUint32* a, int n) { return writeArrayGeneric(a, 4, n); }
    ZV_FORCE_INLINE int writeArray64(const zvInt64* a, int n) { return writeArrayGeneric(a, 8, n); }
    ZV_FORCE_INLINE int writeArray64u(const zvUint64* a, int n) { return writeArrayGeneric(a, 8, n); }
    ZV_FORCE_INLINE int writeArrayFloat32(const zvFloat32* a, int n) { return writeArrayGeneric(a, 4, n); }
    ZV_FORCE_INLINE int writeArrayDouble64(const zvDouble64* a, int n) { return writeArrayGeneric(a, 8, n); }
    /// Narrows each double to a 32-bit float.
    int writeArrayDoubleAsFloat32(const zvDouble64* a, int n);

    /// Unchanged whatever the swap flag.
    int writeRaw(const void* buf, int nbytes);
    /// count elements of elemSize bytes; returns the writer's count of the last block.
    int writeArrayGeneric(const void* data, int elemSize, int count);

private:
    zvStreamWriter* m_writer;
    bool m_byteSwap;
};
