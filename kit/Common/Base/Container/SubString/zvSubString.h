#pragma once

// A run of characters inside text the span neither owns nor modifies. Bytes
// of any value are ordinary characters, and bytes compare and hash as signed
// 8-bit values.

#include <Common/Base/Types/zvBaseTypes.h>

class zvOstream;

class zvSubString
{
public:
    ZV_FORCE_INLINE zvSubString() : m_start(ZV_NULL), m_end(ZV_NULL) {}
    /// Asserts "len >= 0"; a negative length gives an empty span at start.
    zvSubString(const char* start, int len);

    /// The whole zero-terminated text.
    void setFromCString(const char* text);

    ZV_FORCE_INLINE int getLength() const { return int(m_end - m_start); }

    bool equals(const zvSubString& other) const;
    /// True when the span's characters are the whole of text (not null).
    bool equalsCString(const char* text) const;
    /// -1, 0 or 1; a proper prefix is smaller.
    int compareTo(const zvSubString& other) const;
    /// h = h * 31 + c over the signed bytes, modulo 2^32.
    int hash() const;
    /// Base-10 unsigned value with leading white space and an optional sign;
    /// saturates at 4294967295. Spans longer than 20 bytes give 0.
    zvUint32 parseUint() const;

    /// Writes the span's bytes to os and returns it.
    static zvOstream& print(zvOstream& os, const zvSubString& span);

    const char* m_start;
    const char* m_end;
};

static_assert(sizeof(zvSubString) == 2 * sizeof(void*), "zvSubString is two pointers");
