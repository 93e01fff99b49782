#include <Common/Base/Container/String/zvStringBuf.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdarg>
#include <cstring>

namespace
{
    ZV_FORCE_INLINE char foldAscii(char c)
    {
        return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }

    /// Formatting that keeps failing stops here instead of growing for ever.
    constexpr int MAX_FAILED_FORMAT_CAPACITY = 1 << 24;
} // namespace

zvStringBuf::zvStringBuf()
{
    m_string.setSizeUnchecked(1);
    m_string[0] = 0;
}

zvStringBuf::zvStringBuf(const char* s) : zvStringBuf()
{
    *this = s;
}

zvStringBuf::zvStringBuf(const char* s, int n) : zvStringBuf()
{
    set(s, n);
}

zvStringBuf::zvStringBuf(const zvStringPtr& s) : zvStringBuf()
{
    *this = s.cString();
}

zvStringBuf::zvStringBuf(const zvStringBuf& other) : zvStringBuf()
{
    *this = other;
}

zvStringBuf::zvStringBuf(const char* s0, const char* s1, const char* s2, const char* s3, const char* s4, const char* s5)
    : zvStringBuf()
{
    appendJoin(s0, s1, s2, s3, s4, s5);
}

zvStringBuf& zvStringBuf::operator=(const zvStringBuf& other)
{
    if (this == &other)
    {
        return *this;
    }
    const int n = other.m_string.getSize();
    if (m_string.getCapacity() < n)
    {
        // Exactly the other's size, not the doubling of ordinary growth.
        m_string.setSizeUnchecked(0);
        if (m_string.reserveExactly(n).isFailure())
        {
            m_string.setSizeUnchecked(1);
            m_string[0] = 0;
            return *this;
        }
    }
    m_string.setSizeUnchecked(n);
    std::memcpy(m_string.begin(), other.m_string.begin(), size_t(n));
    return *this;
}

zvStringBuf& zvStringBuf::operator=(const char* s)
{
    if (!s)
    {
        clear();
        return *this;
    }
    set(s, -1);
    return *this;
}

void zvStringBuf::setLength(int n)
{
    ZV_ASSERT(0x3B46ED0D, n >= 0, "length >= 0");
    n = zvMax2(n, 0);
    if (m_string.getCapacity() < n + 1 && m_string.reserve(n + 1).isFailure())
    {
        return;
    }
    m_string.setSizeUnchecked(n + 1);
    m_string.begin()[n] = 0;
}

void zvStringBuf::clear()
{
    if (m_string.getCapacity() < 1 && m_string.reserve(1).isFailure())
    {
        return;
    }
    m_string.setSizeUnchecked(1);
    m_string.begin()[0] = 0;
}

bool zvStringBuf::aliasSafe(const char* s) const
{
    const char* b = m_string.begin();
    return s < b || s >= b + m_string.getCapacity();
}

void zvStringBuf::set(const char* s, int n)
{
    if (!s)
    {
        clear();
        return;
    }
    if (n < 0)
    {
        n = zvString::strLen(s);
    }
    const bool safe = aliasSafe(s);
    ZV_ASSERT(0x75A34527, safe, "aliasSafe(s,m_string.begin(), m_string.getSize())");
    if (!safe)
    {
        // The source may move while the buffer grows: take it out first.
        zvStringBuf copy(s, n);
        *this = copy;
        return;
    }
    setLength(n);
    if (getLength() == n)
    {
        std::memcpy(m_string.begin(), s, size_t(n));
    }
}

void zvStringBuf::appendCount(const char* s, int n)
{
    if (!s)
    {
        return;
    }
    if (n < 0)
    {
        n = zvString::strLen(s);
    }
    const bool safe = aliasSafe(s);
    ZV_ASSERT(0x75A34527, safe, "aliasSafe(s,m_string.begin(), m_string.getSize())");
    if (!safe)
    {
        zvStringBuf copy(s, n);
        appendCount(copy.cString(), n);
        return;
    }
    const int old = getLength();
    setLength(old + n);
    if (getLength() == old + n)
    {
        std::memcpy(m_string.begin() + old, s, size_t(n));
    }
}

void zvStringBuf::append(const char* s)
{
    if (!s)
    {
        return;
    }
    insert(getLength(), s, -1);
}

void zvStringBuf::appendJoin(const char* s0, const char* s1, const char* s2, const char* s3, const char* s4,
                             const char* s5)
{
    const char* parts[6] = {s0, s1, s2, s3, s4, s5};
    int lengths[6];
    int count = 0;
    int total = 0;
    for (; count < 6 && parts[count]; ++count)
    {
        lengths[count] = zvString::strLen(parts[count]);
        total += lengths[count];
    }
    for (int i = 0; i < count; ++i)
    {
        if (!aliasSafe(parts[i]))
        {
            // Pieces from this very buffer: join through a copy.
            zvStringBuf copy;
            copy = *this;
            copy.appendJoin(s0, s1, s2, s3, s4, s5);
            *this = copy;
            return;
        }
    }
    const int old = getLength();
    setLength(old + total);
    if (getLength() != old + total)
    {
        return;
    }
    char* dst = m_string.begin() + old;
    for (int i = 0; i < count; ++i)
    {
        std::memcpy(dst, parts[i], size_t(lengths[i]));
        dst += lengths[i];
    }
}

void zvStringBuf::setJoin(const char* s0, const char* s1, const char* s2, const char* s3, const char* s4,
                          const char* s5)
{
    const char* parts[6] = {s0, s1, s2, s3, s4, s5};
    for (int i = 0; i < 6 && parts[i]; ++i)
    {
        if (!aliasSafe(parts[i]))
        {
            zvStringBuf joined(s0, s1, s2, s3, s4, s5);
            *this = joined;
            return;
        }
    }
    clear();
    appendJoin(s0, s1, s2, s3, s4, s5);
}

void zvStringBuf::insert(int index, const char* s, int n)
{
    if (!s)
    {
        return;
    }
    if (n < 0)
    {
        n = zvString::strLen(s);
    }
    if (!aliasSafe(s))
    {
        zvStringBuf copy(s, n);
        insert(index, copy.cString(), n);
        return;
    }
    m_string.spliceInto(index, 0, s, n);
}

void zvStringBuf::prepend(const char* s, int n)
{
    insert(0, s, n);
}

bool zvStringBuf::formatInto(const char* fmt, va_list args)
{
    for (;;)
    {
        const int cap = m_string.getCapacity();
        va_list copy;
        va_copy(copy, args);
        const int n = zvString::vsnprintf(m_string.begin(), cap, fmt, copy);
        va_end(copy);
        if (n >= 0 && n < cap)
        {
            setLength(n);
            return true;
        }
        if (n >= 0)
        {
            if (m_string.reserve(n + 1).isFailure())
            {
                break;
            }
        }
        else
        {
            if (cap >= MAX_FAILED_FORMAT_CAPACITY)
            {
                break;
            }
            const int want = zvMax2(2 * cap, 255);
            setLength(want);
            if (getLength() != want)
            {
                break;
            }
        }
    }
    clear();
    return false;
}

void zvStringBuf::printf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    formatInto(fmt, args);
    va_end(args);
}

void zvStringBuf::appendPrintf(const char* fmt, ...)
{
    zvStringBuf local;
    va_list args;
    va_start(args, fmt);
    local.formatInto(fmt, args);
    va_end(args);
    appendCount(local.cString(), local.getLength());
}

void zvStringBuf::chompStart(int n)
{
    n = zvMin2(n, getLength());
    if (n >= 1)
    {
        char* d = m_string.begin();
        std::memmove(d, d + n, size_t(m_string.getSize() - n));
        m_string.setSizeUnchecked(m_string.getSize() - n);
    }
}

void zvStringBuf::chompEnd(int n)
{
    if (n > 0)
    {
        setLength(zvMax2(getLength() - n, 0));
    }
}

void zvStringBuf::slice(int startOffset, int length)
{
    ZV_ASSERT(0x79E7A47C, startOffset + length <= getLength(), "startOffset+length <= getLength()");
    ZV_ASSERT(0x79E7A47D, length >= 0, "length >= 0");
    startOffset = zvClamp(startOffset, 0, getLength());
    length = zvClamp(length, 0, getLength() - startOffset);
    if (startOffset != 0)
    {
        std::memmove(m_string.begin(), m_string.begin() + startOffset, size_t(length));
    }
    setLength(length);
}

int zvStringBuf::indexOf(const char* s, int startIndex, int endIndex) const
{
    ZV_ASSERT(0x1FBC29BF, endIndex == ZV_INT32_MAX, "endIndex == ZV_INT32_MAX");
    if (!s || startIndex < 0 || startIndex > getLength())
    {
        return -1;
    }
    const char* hit = std::strstr(cString() + startIndex, s);
    return hit ? int(hit - cString()) : -1;
}

int zvStringBuf::indexOfIgnoreCase(const char* s) const
{
    const int len = getLength();
    if (len == 0 || !s)
    {
        return -1;
    }
    const int ls = zvString::strLen(s);
    const char* t = cString();
    for (int i = 0; i + ls <= len; ++i)
    {
        int k = 0;
        while (k < ls && foldAscii(t[i + k]) == foldAscii(s[k]))
        {
            ++k;
        }
        if (k == ls)
        {
            return i;
        }
    }
    return -1;
}

int zvStringBuf::lastIndexOf(const char* s, int /*startIndex*/, int endIndex) const
{
    ZV_ASSERT(0x1FBC29BF, endIndex == ZV_INT32_MAX, "endIndex == ZV_INT32_MAX");
    if (!s)
    {
        return -1;
    }
    int last = -1;
    const char* t = cString();
    for (const char* hit = std::strstr(t, s); hit; hit = (*hit ? std::strstr(hit + 1, s) : ZV_NULL))
    {
        last = int(hit - t);
    }
    return last;
}

int zvStringBuf::indexOfChar(char ch, int startIndex, int endIndex) const
{
    const int end = zvMin2(endIndex, getLength());
    const char* t = cString();
    for (int i = zvMax2(startIndex, 0); i < end; ++i)
    {
        if (t[i] == ch)
        {
            return i;
        }
    }
    return -1;
}

int zvStringBuf::lastIndexOfChar(char ch, int startIndex, int endIndex) const
{
    const char* t = cString();
    for (int i = zvMin2(getLength(), endIndex) - 1; i >= zvMax2(startIndex, 0); --i)
    {
        if (t[i] == ch)
        {
            return i;
        }
    }
    return -1;
}

bool zvStringBuf::startsWith(const char* s) const
{
    const char* t = cString();
    for (int i = 0; s[i] != 0; ++i)
    {
        if (t[i] != s[i])
        {
            return false;
        }
    }
    return true;
}

bool zvStringBuf::startsWithIgnoreCase(const char* s) const
{
    const char* t = cString();
    for (int i = 0; s[i] != 0 && t[i] != 0; ++i)
    {
        if (foldAscii(t[i]) != foldAscii(s[i]))
        {
            return false;
        }
    }
    return true;
}

bool zvStringBuf::endsWith(const char* s) const
{
    const int ls = zvString::strLen(s);
    const int len = getLength();
    return len >= ls && std::memcmp(cString() + len - ls, s, size_t(ls)) == 0;
}

bool zvStringBuf::endsWithIgnoreCase(const char* s) const
{
    const int ls = zvString::strLen(s);
    const int len = getLength();
    if (len < ls)
    {
        return false;
    }
    const char* t = cString() + len - ls;
    for (int i = 0; i < ls; ++i)
    {
        if (foldAscii(t[i]) != foldAscii(s[i]))
        {
            return false;
        }
    }
    return true;
}

int zvStringBuf::compareTo(const char* s) const
{
    return zvString::strCmp(cString(), s);
}

int zvStringBuf::compareToIgnoreCase(const char* s) const
{
    return zvString::strCasecmp(cString(), s);
}

bool zvStringBuf::operator<(const char* s) const
{
    return zvString::strCmp(cString(), s) < 0;
}

bool zvStringBuf::operator==(const char* s) const
{
    return zvString::strCmp(cString(), s) == 0;
}

bool zvStringBuf::replaceChar(char from, char to, ReplaceType replaceType)
{
    bool any = false;
    char* t = m_string.begin();
    const int len = getLength();
    for (int i = 0; i < len; ++i)
    {
        if (t[i] == from)
        {
            t[i] = to;
            if (replaceType == REPLACE_ONE)
            {
                return true;
            }
            any = true;
        }
    }
    return any;
}

bool zvStringBuf::replace(const char* from, const char* to, ReplaceType replaceType)
{
    const int lf = zvString::strLen(from);
    const int lt = zvString::strLen(to);
    // An empty pattern matches everywhere and nothing would ever advance.
    if (lf == 0)
    {
        return false;
    }
    bool any = false;
    if (lt > lf)
    {
        zvStringBuf copy(*this);
        clear();
        int prev = 0;
        for (int hit = copy.indexOf(from, 0); hit >= 0; hit = copy.indexOf(from, prev))
        {
            appendCount(copy.cString() + prev, hit - prev);
            appendCount(to, lt);
            prev = hit + lf;
            any = true;
            if (replaceType == REPLACE_ONE)
            {
                break;
            }
        }
        appendCount(copy.cString() + prev, copy.getLength() - prev);
        return any;
    }

    char* t = m_string.begin();
    const int len = getLength();
    int w = 0;
    int r = 0;
    for (int hit = indexOf(from, 0); hit >= 0; hit = indexOf(from, r))
    {
        std::memmove(t + w, t + r, size_t(hit - r));
        w += hit - r;
        std::memcpy(t + w, to, size_t(lt));
        w += lt;
        r = hit + lf;
        any = true;
        if (replaceType == REPLACE_ONE)
        {
            break;
        }
    }
    if (!any)
    {
        return false;
    }
    std::memmove(t + w, t + r, size_t(len - r));
    w += len - r;
    t[w] = 0;
    setLength(w);
    return true;
}

void zvStringBuf::lowerCase()
{
    char* t = m_string.begin();
    for (int i = 0, n = getLength(); i < n; ++i)
    {
        t[i] = char(zvString::toLower(t[i]));
    }
}

void zvStringBuf::upperCase()
{
    char* t = m_string.begin();
    for (int i = 0, n = getLength(); i < n; ++i)
    {
        t[i] = char(zvString::toUpper(t[i]));
    }
}

int zvStringBuf::split(char separator, PartArray& parts)
{
    char* t = m_string.begin();
    parts.pushBack(t);
    for (int i = indexOfChar(separator, 0); i >= 0; i = indexOfChar(separator, i + 1))
    {
        t[i] = 0;
        parts.pushBack(t + i + 1);
    }
    return parts.getSize();
}

void zvStringBuf::pathAppend(const char* p0, const char* p1, const char* p2)
{
    const char* parts[3] = {p0, p1, p2};
    for (int i = 0; i < 3 && parts[i]; ++i)
    {
        if (!aliasSafe(parts[i]))
        {
            zvStringBuf copy(parts[i]);
            zvStringBuf result(*this);
            for (int k = 0; k < 3 && parts[k]; ++k)
            {
                result.pathAppend(k == i ? copy.cString() : parts[k]);
            }
            *this = result;
            return;
        }
    }
    m_string.popBack();
    bool needSeparator = m_string.getSize() > 0 && m_string.back() != '/';
    for (int i = 0; i < 3 && parts[i]; ++i)
    {
        const char* p = parts[i];
        if (*p == 0)
        {
            continue;
        }
        while (*p == '/')
        {
            ++p;
        }
        if (*p == 0)
        {
            needSeparator = true;
            continue;
        }
        int n = zvString::strLen(p);
        while (n > 0 && p[n - 1] == '/')
        {
            --n;
        }
        if (needSeparator)
        {
            m_string.pushBack('/');
        }
        m_string.append(p, n);
        needSeparator = true;
    }
    m_string.pushBack(0);
    if (m_string.getSize() == 0 || m_string.back() != 0)
    {
        // Growth failed: keep the invariant.
        m_string.clear();
        clear();
    }
}

void zvStringBuf::pathNormalize()
{
    zvStringBuf copy(*this);
    copy.replaceChar('\\', '/');
    const char* prefix = copy.startsWith("//") ? "//" : (copy.startsWith("/") ? "/" : "");

    PartArray parts;
    copy.split('/', parts);
    PartArray kept;
    int numOrdinary = 0;
    for (int i = 0; i < parts.getSize(); ++i)
    {
        const char* p = parts[i];
        if (zvString::strCmp(p, "..") == 0)
        {
            if (numOrdinary > 0)
            {
                kept.popBack();
                numOrdinary--;
            }
            else
            {
                kept.pushBack(p);
            }
        }
        else if (p[0] == 0 || zvString::strCmp(p, ".") == 0)
        {
            continue;
        }
        else
        {
            kept.pushBack(p);
            numOrdinary++;
        }
    }
    set(prefix, -1);
    for (int i = 0; i < kept.getSize(); ++i)
    {
        pathAppend(kept[i]);
    }
}

void zvStringBuf::pathBaseName()
{
    const int i = zvMax2(lastIndexOfChar('/'), lastIndexOfChar('\\'));
    if (i >= 0)
    {
        chompStart(i + 1);
    }
}

void zvStringBuf::pathDirname()
{
    const int i = zvMax2(lastIndexOfChar('/'), lastIndexOfChar('\\'));
    if (i < 0)
    {
        clear();
    }
    else
    {
        slice(0, i);
    }
}

void zvStringBuf::pathExtension()
{
    const int i = lastIndexOfChar('.');
    if (i < 0)
    {
        clear();
    }
    else
    {
        chompStart(i);
    }
}
