#pragma once

// Conversion between UTF-8 and UTF-16 (char16_t; code points above 0xFFFF
// as surrogate pairs), and a decoding iterator that yields 0xFFFD for every
// malformed sequence and resynchronises at the next lead byte.

#include <Common/Base/Container/Array/zvArray.h>

class zvUtf8
{
public:
    typedef char16_t WideChar;

    /// The replacement character given for malformed input.
    static constexpr zvInt32 REPLACEMENT_CHARACTER = 0xFFFD;

    /// Number of code points: bytes that are not continuation bytes.
    static int strLen(const char* s);
    /// Writes one 16-bit unit as 1, 2 or 3 bytes; returns the count.
    static int encodeChar(char* out, WideChar unit);
    /// Writes one code point (at most 0x10FFFF) as 1 to 4 bytes; returns the count.
    static int encodeCodePoint(char* out, zvUint32 cp);

    class Iterator
    {
    public:
        ZV_FORCE_INLINE explicit Iterator(const char* s) : m_next(s), m_current(-1) {}
        /// Decodes the next code point; false (and current -1) at the end.
        bool advance(int* numBytesOut = ZV_NULL);
        ZV_FORCE_INLINE zvInt32 current() const { return m_current; }
        ZV_FORCE_INLINE const char* getPosition() const { return m_next; }

    private:
        const char* m_next;
        zvInt32 m_current;
    };

    /// Encodes up to srcCount units (stopping at a 0) into dst, cutting after
    /// the last whole character that fits. Returns the bytes needed including
    /// the terminator: a result above dstSize means the output was cut.
    static int utf8FromWide(char* dst, int dstSize, const WideChar* src, int srcCount = -1);
    /// Decodes src into at most dstCount units, always terminated when dstCount > 0.
    /// Returns the units needed including the terminator.
    static int wideFromUtf8(WideChar* dst, int dstCount, const char* src);

    class Utf8FromWide
    {
    public:
        explicit Utf8FromWide(const WideChar* src);
        /// Null for a null source.
        ZV_FORCE_INLINE const char* cString() const { return m_utf8.begin(); }
        /// The size counts the terminator.
        ZV_FORCE_INLINE const zvArray<char, zvContainerTempAllocator>& getArray() const { return m_utf8; }

    private:
        zvArray<char, zvContainerTempAllocator> m_utf8;
    };

    class WideFromUtf8
    {
    public:
        explicit WideFromUtf8(const char* src);
        /// Null for a null source; otherwise terminated.
        ZV_FORCE_INLINE const WideChar* cString() const { return m_wide.begin(); }
        /// The size does not count the terminator.
        ZV_FORCE_INLINE const zvArray<WideChar, zvContainerTempAllocator>& getArray() const { return m_wide; }

    private:
        zvArray<WideChar, zvContainerTempAllocator> m_wide;
    };
};
