#pragma once

// Binary input in the machine's byte order, or byte-reversed per element
// with the swap flag. A read that comes up short fills its whole destination
// with 0xFF, so missing data reads as all ones.

#include <Common/Base/Object/zvReferencedObject.h>

class zvStreamReader;

class zvIArchive : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvIArchive)

    /// Takes a reference on reader.
    zvIArchive(zvStreamReader* reader, bool byteSwap = false);
    /// Opens the file buffered; not ok when it cannot.
    zvIArchive(const char* filename, bool byteSwap = false);
    /// Reads the block in place; it must outlive the archive.
    zvIArchive(const void* mem, int memSize, bool byteSwap = false);
    ~zvIArchive() override;
    zvIArchive(const zvIArchive&) = delete;
    zvIArchive& operator=(const zvIArchive&) = delete;

    bool isOk() const;
    ZV_FORCE_INLINE zvStreamReader* getStreamReader() const { return m_reader; }
    void setStreamReader(zvStreamReader* reader);
    ZV_FORCE_INLINE bool isByteSwapped() const { return m_byteSwap; }

    ZV_FORCE_INLINE zvInt8 read8() { return readValue<zvInt8>(); }
    ZV_FORCE_INLINE zvUint8 read8u() { return readValue<zvUint8>(); }
    ZV_FORCE_INLINE zvInt16 read16() { return readValue<zvInt16>(); }
    ZV_FORCE_INLINE zvUint16 read16u() { return readValue<zvUint16>(); }
    ZV_FORCE_INLINE zvInt32 read32() { return readValue<zvInt32>(); }
    ZV_FORCE_INLINE zvUint32 read32u() { return readValue<zvUint32>(); }
    ZV_FORCE_INLINE zvInt64 read64() { return readValue<zvInt64>(); }
    ZV_FORCE_INLINE zvUint64 read64u() { return readValue<zvUint64>(); }
    ZV_FORCE_INLINE zvFloat32 readFloat32() { return readValue<zvFloat32>(); }
    ZV_FORCE_INLINE zvDouble64 readDouble64() { return readValue<zvDouble64>(); }

    ZV_FORCE_INLINE void readArray8(zvInt8* a, int n) { readArrayGeneric(a, 1, n); }
    ZV_FORCE_INLINE void readArray8u(zvUint8* a, int n) { readArrayGeneric(a, 1, n); }
    ZV_FORCE_INLINE void readArray16(zvInt16* a, int n) { readArrayGeneric(a, 2, n); }
    ZV_FORCE_INLINE void readArray16u(zvUint16* a, int n) { readArrayGeneric(a, 2, n); }
    ZV_FORCE_INLINE void readArray32(zvInt32* a, int n) { readArrayGeneric(a, 4, n); }
    ZV_FORCE_INLINE void readArray32u(zvUint32* a, int n) { readArrayGeneric(a, 4, n); }
    ZV_FORCE_INLINE void readArray64(zvInt64* a, int n) { readArrayGeneric(a, 8, n); }
    ZV_FORCE_INLINE void readArray64u(zvUint64* a, int n) { readArrayGeneric(a, 8, n); }
    ZV_FORCE_INLINE void readArrayFloat32(zvFloat32* a, int n) { readArrayGeneric(a, 4, n); }
    ZV_FORCE_INLINE void readArrayDouble64(zvDouble64* a, int n) { readArrayGeneric(a, 8, n); }
    /// Reads n 32-bit floats, widening each.
    void readArrayDoubleFromFloat32(zvDouble64* a, int n);

    /// Unchanged whatever the swap flag; returns the reader's count.
    int readRaw(void* buf, int nbytes);
    /// Returns the bytes read; when short, all count * elemSize bytes are 0xFF.
    int readArrayGeneric(void* buf, int elemSize, int count);

private:
    template <typename T> ZV_FORCE_INLINE T readValue()
    {
        T v;
        readArrayGeneric(&v, int(sizeof(T)), 1);
        return v;
    }

    zvStreamReader* m_reader;
    bool m_byteSwap;
};
