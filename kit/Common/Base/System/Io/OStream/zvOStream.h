#pragma once

// Formatted text output over one stream writer. It keeps no state besides the
// writer: it neither buffers nor tracks columns. Numbers are formatted in the
// "C" locale, so the decimal separator is always '.'.
//
// This header sits under zvError.h: it must not include zvError.h.

#include <Common/Base/Object/zvReferencedObject.h>

#include <type_traits>

class zvStreamWriter;
class zvStringPtr;
class zvStringBuf;
class zvMemoryTrack;
class zvSimdReal;
class zvVector4f;
class zvQuaternionf;
class zvMatrix3f;
class zvTransformf;
class zvSimdDouble64;
class zvVector4d;
class zvQuaterniond;
class zvMatrix3d;
class zvTransformd;
template <typename T, typename Allocator> class zvArray;
struct zvContainerHeapAllocator;

class zvOstream : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvOstream)

    /// Bytes of the buffer printf formats into (at most one less in characters).
    static constexpr int PRINTF_BUFFER_SIZE = 10024;

    /// Takes a reference on writer (null allowed: the stream is then not ok).
    explicit zvOstream(zvStreamWriter* writer);
    /// Writes into a fixed memory block; with isString the block is zero-filled
    /// and its last byte stays 0 as the terminator.
    zvOstream(void* memory, int size, bool isString);
    /// Opens the file through the file system, buffered and replacing an
    /// existing file; the stream is not ok when the file cannot be opened.
    explicit zvOstream(const char* filename);
    /// Appends to the array (borrowed), which stays zero-terminated after the text.
    explicit zvOstream(zvArray<char, zvContainerHeapAllocator>& array);
    /// Appends to the track (borrowed).
    explicit zvOstream(zvMemoryTrack* track);
    ~zvOstream() override;
    const zvClass* getReflectedClass() const override;

    zvOstream(const zvOstream&) = delete;
    zvOstream& operator=(const zvOstream&) = delete;

    /// True when there is a writer and it is ok.
    bool isOk() const;
    /// Passes the bytes to the writer unchanged; returns the writer's count.
    int write(const char* buf, int nbytes);
    void flush();
    /// Takes a reference on the new writer and drops the one on the old.
    void setStreamWriter(zvStreamWriter* writer);
    ZV_FORCE_INLINE zvStreamWriter* getStreamWriter() const { return m_writer; }

    /// Formats at most PRINTF_BUFFER_SIZE - 1 characters (longer output is cut);
    /// returns the byte count written.
    int printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    zvOstream& writeChar(char c);
    /// A null pointer writes "(null)".
    zvOstream& writeText(const char* s);
    zvOstream& writeBool(bool b);
    zvOstream& writePointer(const void* p);
    zvOstream& writeInt16(zvInt16 i);
    zvOstream& writeUint16(zvUint16 u);
    zvOstream& writeInt(zvInt32 i);
    zvOstream& writeUint(zvUint32 u);
    zvOstream& writeInt64(zvInt64 i);
    zvOstream& writeUint64(zvUint64 u);
    zvOstream& writeFloat(float f);
    zvOstream& writeDouble(double d);
    /// The handle's text; the words 0 and 1 write "(null)".
    zvOstream& writeStringPtr(const zvStringPtr& s);
    zvOstream& writeStringBuf(const zvStringBuf& s);
    /// "%f" of lane 0.
    zvOstream& writeSimdFloat(const zvSimdReal& r);
    /// "[x,y,z,w]" with "%g".
    zvOstream& writeVector4(const zvVector4f& v);
    /// "[x,y,z,(w)]" with "%f".
    zvOstream& writeQuaternion(const zvQuaternionf& q);
    /// Three lines "|r0,r1,r2|\n", one per row.
    zvOstream& writeMatrix3(const zvMatrix3f& m);
    /// The rotation's three lines, then the translation as a vector (no line end).
    zvOstream& writeTransform(const zvTransformf& t);
    zvOstream& writeSimdDouble(const zvSimdDouble64& r);
    zvOstream& writeVector4d(const zvVector4d& v);
    zvOstream& writeQuaterniond(const zvQuaterniond& q);
    zvOstream& writeMatrix3d(const zvMatrix3d& m);
    zvOstream& writeTransformd(const zvTransformd& t);

    ZV_FORCE_INLINE zvOstream& operator<<(char c) { return writeChar(c); }
    ZV_FORCE_INLINE zvOstream& operator<<(const char* s) { return writeText(s); }
    ZV_FORCE_INLINE zvOstream& operator<<(bool b) { return writeBool(b); }
    ZV_FORCE_INLINE zvOstream& operator<<(const void* p) { return writePointer(p); }
    ZV_FORCE_INLINE zvOstream& operator<<(zvInt16 i) { return writeInt16(i); }
    ZV_FORCE_INLINE zvOstream& operator<<(zvUint16 u) { return writeUint16(u); }
    ZV_FORCE_INLINE zvOstream& operator<<(zvInt32 i) { return writeInt(i); }
    ZV_FORCE_INLINE zvOstream& operator<<(zvUint32 u) { return writeUint(u); }
    ZV_FORCE_INLINE zvOstream& operator<<(zvInt64 i) { return writeInt64(i); }
    ZV_FORCE_INLINE zvOstream& operator<<(zvUint64 u) { return writeUint64(u); }
    ZV_FORCE_INLINE zvOstream& operator<<(float f) { return writeFloat(f); }
    ZV_FORCE_INLINE zvOstream& operator<<(double d) { return writeDouble(d); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvStringPtr& s) { return writeStringPtr(s); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvStringBuf& s) { return writeStringBuf(s); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvSimdReal& r) { return writeSimdFloat(r); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvVector4f& v) { return writeVector4(v); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvQuaternionf& q) { return writeQuaternion(q); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvMatrix3f& m) { return writeMatrix3(m); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvTransformf& t) { return writeTransform(t); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvSimdDouble64& r) { return writeSimdDouble(r); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvVector4d& v) { return writeVector4d(v); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvQuaterniond& q) { return writeQuaterniond(q); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvMatrix3d& m) { return writeMatrix3d(m); }
    ZV_FORCE_INLINE zvOstream& operator<<(const zvTransformd& t) { return writeTransformd(t); }

    /// The 64-bit integer types that are not zvInt64 / zvUint64 (long long here).
    template <typename T>
        requires(std::is_integral_v<T> && sizeof(T) == 8 && !std::is_same_v<T, zvInt64> &&
                 !std::is_same_v<T, zvUint64>)
    ZV_FORCE_INLINE zvOstream& operator<<(T v)
    {
        return std::is_signed_v<T> ? writeInt64(zvInt64(v)) : writeUint64(zvUint64(v));
    }

protected:
    zvStreamWriter* m_writer;
};

static_assert(sizeof(zvOstream) == 24, "zvOstream layout (64-bit)");
