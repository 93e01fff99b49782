/*
 * Compares, hashes, parses and prints a run of characters bounded by two pointers, without
 * allocating or needing a terminator. Comparison and hashing widen each byte as signed, so results
 * do not depend on whether plain char is signed. Parsing works on a terminated local copy.
 */
#include <Common/Base/Container/SubString/zvSubString.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <cstring>

zvSubString::zvSubString(const char* start, int len)
{
    ZV_ASSERT(0x4C2A1D31, len >= 0, "len >= 0");
    m_start = start;
    m_end = start + (len > 0 ? len : 0);
}

void zvSubString::setFromCString(const char* text)
{
    m_start = text;
    m_end = text + zvString::strLen(text);
}

bool zvSubString::equals(const zvSubString& other) const
{
    // With a shared start only the ends can differ; this also settles two null spans without
    // touching memory.
    if (m_start == other.m_start)
    {
        return m_end == other.m_end;
    }
    const int len = getLength();
    // The length test keeps memcmp from being handed the null pointer of a default span.
    return len == other.getLength() && (len == 0 || std::memcmp(m_start, other.m_start, size_t(len)) == 0);
}

bool zvSubString::equalsCString(const char* text) const
{
    const char* t = text;
    for (const char* p = m_start; p < m_end; ++p, ++t)
    {
        // Testing for the terminator first matters when the span holds a zero byte: it would match
        // the end of text and the loop would read beyond it.
        if (*t == 0 || *t != *p)
        {
            return false;
        }
    }
    return *t == 0;
}

int zvSubString::compareTo(const zvSubString& other) const
{
    const int la = getLength();
    const int lb = other.getLength();
    const int n = la < lb ? la : lb;
    for (int i = 0; i < n; ++i)
    {
        // Byte 0xE9 counts as -23 and so sorts before 'A', which is 65.
        const int a = static_cast<signed char>(m_start[i]);
        const int b = static_cast<signed char>(other.m_start[i]);
        if (a != b)
        {
            return a < b ? -1 : 1;
        }
    }
    if (la == lb)
    {
        return 0;
    }
    return la < lb ? -1 : 1;
}

int zvSubString::hash() const
{
    zvUint32 h = 0;
    for (const char* p = m_start; p < m_end; ++p)
    {
        // Unsigned arithmetic makes the wrap well defined. "ab" gives 97 * 31 + 98 = 3105, and
        // byte 0xFF adds -1 modulo 2^32.
        h = h * 31u + zvUint32(zvInt32(static_cast<signed char>(*p)));
    }
    return zvInt32(h);
}

zvUint32 zvSubString::parseUint() const
{
    const int len = getLength();
    if (len > 20)
    {
        return 0;
    }
    char buffer[24];
    int n = 0;
    // A zero byte ends the number early, even inside the span.
    while (n < len && m_start[n] != 0)
    {
        buffer[n] = m_start[n];
        ++n;
    }
    buffer[n] = 0;

    const char* p = buffer;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
    {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // At most 20 digits fit the buffer, so 64 bits cannot overflow before the
    // saturation test catches the value.
    zvUint64 value = 0;
    bool saturated = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + zvUint64(*p - '0');
        if (value > 0xFFFFFFFFull)
        {
            saturated = true;
            // Pulling the value back to the limit keeps the next multiplication by ten small,
            // however many digits follow.
            value = 0xFFFFFFFFull;
        }
    }
    // Saturation wins over the sign: "-4294967296" gives 4294967295, whereas "-5" wraps to
    // 4294967291.
    if (saturated)
    {
        return 0xFFFFFFFFu;
    }
    const zvUint32 v = zvUint32(value);
    return negative ? zvUint32(0u - v) : v;
}

zvOstream& zvSubString::print(zvOstream& os, const zvSubString& span)
{
    const int len = span.getLength();
    if (len > 0)
    {
        os.write(span.m_start, len);
    }
    return os;
}
