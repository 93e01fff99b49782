/*
 * Converts text between UTF-8 and UTF-16, into caller buffers or into arrays owned by small
 * converter objects. Going to UTF-8, encodeUnitAt joins surrogate pairs and hands the result to
 * encodeCodePoint or encodeChar; going to UTF-16, Iterator::advance decodes one code point and
 * toUtf16 splits it into units. The buffer functions keep counting after the output is full, so a
 * caller can measure first and convert afterwards.
 */
#include <Common/Base/Container/String/zvUtf8.h>

#include <cstring>

namespace
{
    constexpr zvUint32 MAX_CODE_POINT = 0x10FFFF;

    ZV_FORCE_INLINE bool isHighSurrogate(zvUint32 u)
    {
        return u >= 0xD800 && u <= 0xDBFF;
    }
    ZV_FORCE_INLINE bool isLowSurrogate(zvUint32 u)
    {
        return u >= 0xDC00 && u <= 0xDFFF;
    }

    /// UTF-16 units of a decoded code point; out-of-range values become the replacement.
    ZV_FORCE_INLINE int toUtf16(zvInt32 cp, zvUtf8::WideChar* units)
    {
        zvUint32 u = zvUint32(cp);
        if (u > MAX_CODE_POINT)
        {
            u = zvUtf8::REPLACEMENT_CHARACTER;
        }
        if (u <= 0xFFFF)
        {
            units[0] = zvUtf8::WideChar(u);
            return 1;
        }
        u -= 0x10000;
        units[0] = zvUtf8::WideChar(0xD800 + (u >> 10));
        units[1] = zvUtf8::WideChar(0xDC00 + (u & 0x3FF));
        return 2;
    }

    /// Bytes of the unit at src[i] (a valid surrogate pair taken as one code point).
    ZV_FORCE_INLINE int encodeUnitAt(const zvUtf8::WideChar* src, int i, int srcCount, char* out, int& unitsTaken)
    {
        const zvUint32 u = src[i];
        if (isHighSurrogate(u) && zvUint32(i + 1) < zvUint32(srcCount) && isLowSurrogate(src[i + 1]))
        {
            unitsTaken = 2;
            const zvUint32 cp = 0x10000 + ((u - 0xD800) << 10) + (zvUint32(src[i + 1]) - 0xDC00);
            return zvUtf8::encodeCodePoint(out, cp);
        }
        unitsTaken = 1;
        return zvUtf8::encodeChar(out, zvUtf8::WideChar(u));
    }
} // namespace

// Null counts as empty. Nothing is validated here: a stray continuation byte adds nothing,
// although Iterator yields a replacement character for it.
int zvUtf8::strLen(const char* s)
{
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); p && *p; ++p)
    {
        n += (*p & 0xC0) != 0x80;
    }
    return n;
}

// Writes no terminator, so out needs room for three bytes. 0x20AC becomes E2 82 AC.
int zvUtf8::encodeChar(char* out, WideChar unit)
{
    const zvUint32 u = unit;
    if (u < 0x80)
    {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800)
    {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | ((u >> 12) & 0x0F));
    out[1] = char(0x80 | ((u >> 6) & 0x3F));
    out[2] = char(0x80 | (u & 0x3F));
    return 3;
}

int zvUtf8::encodeCodePoint(char* out, zvUint32 cp)
{
    if (cp > MAX_CODE_POINT)
    {
        cp = REPLACEMENT_CHARACTER;
    }
    if (cp <= 0xFFFF)
    {
        return encodeChar(out, WideChar(cp));
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// At the end, or on null, the position stays put and numBytesOut is not written, so further calls
// keep returning false.
bool zvUtf8::Iterator::advance(int* numBytesOut)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_next);
    if (!p || *p == 0)
    {
        m_current = -1;
        return false;
    }
    const unsigned lead = p[0];
    int consumed = 1;
    zvInt32 cp;
    if (lead < 0x80)
    {
        // A continuation byte with no lead, or 0xFE or 0xFF, costs one byte and yields the
        // replacement.
        cp = zvInt32(lead);
    }
    else if (lead < 0xC0 || lead >= 0xFE)
    {
        cp = REPLACEMENT_CHARACTER;
    }
    else
    {
        int length;
        zvUint32 value;
        if (lead < 0xE0)
        {
            length = 2;
            value = lead & 0x1F;
        }
        else if (lead < 0xF0)
        {
            length = 3;
            value = lead & 0x0F;
        }
        else if (lead < 0xF8)
        {
            length = 4;
            value = lead & 0x07;
        }
        else if (lead < 0xFC)
        {
            length = 5;
            value = lead & 0x03;
        }
        else
        {
            // One bit here plus five times six makes 31 bits, so the value still fits a positive
            // zvInt32. Values above 0x10FFFF are replaced later, in toUtf16.
            length = 6;
            value = lead & 0x01;
        }
        bool complete = true;
        // For E2 82 41 the loop stops at 41 with two bytes consumed: they yield one replacement,
        // and the next call starts at 41.
        for (int k = 1; k < length; ++k)
        {
            // The terminator fails this test too, so a cut sequence stops at the end.
            if ((p[k] & 0xC0) != 0x80)
            {
                complete = false;
                break;
            }
            value = (value << 6) | (p[k] & 0x3F);
            consumed++;
        }
        cp = complete ? zvInt32(value) : REPLACEMENT_CHARACTER;
    }
    m_next += consumed;
    if (numBytesOut)
    {
        *numBytesOut = consumed;
    }
    m_current = cp;
    return true;
}

// With dstSize 0, dst is never touched and the call only measures. With dstSize 5 and two
// three-byte characters, the first is stored and the result is 7.
int zvUtf8::utf8FromWide(char* dst, int dstSize, const WideChar* src, int srcCount)
{
    if (dstSize > 0)
    {
        dst[0] = 0;
    }
    int count = 0;
    bool cut = false;
    for (int i = 0; src && zvUint32(i) < zvUint32(srcCount) && src[i] != 0;)
    {
        char scratch[4];
        int taken = 1;
        const int n = encodeUnitAt(src, i, srcCount, scratch, taken);
        if (!cut && count + n < dstSize)
        {
            std::memcpy(dst + count, scratch, size_t(n));
            dst[count + n] = 0;
        }
        else
        {
            // Nothing after a character that did not fit, so the text stays a prefix.
            cut = true;
        }
        count += n;
        i += taken;
    }
    return count + 1;
}

// For one surrogate pair and a dstCount of 2, nothing but the terminator is stored and the result
// is 3.
int zvUtf8::wideFromUtf8(WideChar* dst, int dstCount, const char* src)
{
    Iterator it(src);
    int needed = 0;
    int stored = 0;
    bool cut = false;
    while (it.advance())
    {
        WideChar units[2];
        const int n = toUtf16(it.current(), units);
        // One unit stays free for the terminator, so it never splits a pair.
        if (!cut && stored + n < dstCount)
        {
            for (int k = 0; k < n; ++k)
            {
                dst[stored++] = units[k];
            }
        }
        else
        {
            cut = true;
        }
        needed += n;
    }
    if (dstCount > 0)
    {
        dst[stored] = 0;
    }
    return needed + 1;
}

zvUtf8::Utf8FromWide::Utf8FromWide(const WideChar* src)
{
    if (!src)
    {
        return;
    }
    int count = 0;
    char scratch[4];
    for (int i = 0; src[i] != 0;)
    {
        int taken = 1;
        count += encodeUnitAt(src, i, -1, scratch, taken);
        i += taken;
    }
    // The first pass measured the exact size, so the second can encode straight into the array.
    // Both must take the same steps, or the writes would not match the size.
    m_utf8.setSize(count + 1);
    if (m_utf8.getSize() != count + 1)
    {
        return;
    }
    char* out = m_utf8.begin();
    for (int i = 0; src[i] != 0;)
    {
        int taken = 1;
        out += encodeUnitAt(src, i, -1, out, taken);
        i += taken;
    }
    *out = 0;
}

zvUtf8::WideFromUtf8::WideFromUtf8(const char* src)
{
    if (!src)
    {
        return;
    }
    // Two units for each counted code point, plus the terminator, is enough for well-formed text.
    m_wide.reserve(strLen(src) * 2 + 1);
    Iterator it(src);
    while (it.advance())
    {
        WideChar units[2];
        const int n = toUtf16(it.current(), units);
        for (int k = 0; k < n; ++k)
        {
            m_wide.pushBack(units[k]);
        }
    }
    // Pushing and popping the 0 leaves it in memory just past the end: cString is terminated while
    // the size excludes it.
    m_wide.pushBack(0);
    m_wide.popBack();
}
