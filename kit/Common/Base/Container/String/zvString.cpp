/*
 * Implements string and raw memory helpers, largely thin layers over the C library with null and
 * count checks in front. Counts arrive as int, so zero and negative values are screened out before
 * they widen to size_t. The 64-bit and real parsers pass the locale from getCLocale to the _l
 * functions, while the formatters install it on the thread through CLocaleScope, so a user locale
 * does not change their text. Duplicated strings come from a zvMemoryAllocator and belong to the
 * caller, who returns them through the matching free method.
 */
#include <Common/Base/Container/String/zvString.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    /// Created at static initialisation so that no kit call ever waits for it.
    const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));

    /// Runs a formatter with the "C" locale installed for the calling thread.
    class CLocaleScope
    {
    public:
        // uselocale changes the calling thread alone and returns what was installed before, so
        // other threads keep their locale. That earlier value may be LC_GLOBAL_LOCALE, which the
        // destructor can hand straight back.
        CLocaleScope() : m_previous(uselocale(zvString::getCLocale())) {}
        ~CLocaleScope() { uselocale(m_previous); }

    private:
        locale_t m_previous;
    };
} // namespace

locale_t zvString::getCLocale()
{
    // The function-local fallback covers callers that run during static
    // initialisation of other files, before s_cLocale is set.
    if (ZV_LIKELY(s_cLocale != locale_t(0)))
    {
        return s_cLocale;
    }
    // Before its initialiser has run, s_cLocale reads as zero, which leads here. This static is
    // created once, on first use, and also gives a second try when the first newlocale failed.
    static const locale_t s_late = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_late ? s_late : LC_GLOBAL_LOCALE;
}

int zvString::strCmp(const char* a, const char* b)
{
    ZV_ASSERT(0x2540A587, a != ZV_NULL, "a != ZV_NULL");
    ZV_ASSERT(0x571B5B6A, b != ZV_NULL, "b != ZV_NULL");
    if (!a || !b)
    {
        // A null sorts before any string and equals another null. The result is defined even where
        // execution continues after the assert.
        return (a == b) ? 0 : (a ? 1 : -1);
    }
    // Bytes compare as unsigned, so 0x80 sorts after 0x7F whether or not plain char is signed.
    const unsigned char* ua = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* ub = reinterpret_cast<const unsigned char*>(b);
    // Two bytes per step.
    for (;;)
    {
        if (ua[0] != ub[0])
        {
            return ua[0] < ub[0] ? -1 : 1;
        }
        if (ua[0] == 0)
        {
            return 0;
        }
        // The second byte may be read only now: the first is known to be equal and not the
        // terminator, so it still lies inside both strings.
        if (ua[1] != ub[1])
        {
            return ua[1] < ub[1] ? -1 : 1;
        }
        if (ua[1] == 0)
        {
            return 0;
        }
        ua += 2;
        ub += 2;
    }
}

int zvString::strNcmp(const char* a, const char* b, int n)
{
    ZV_ASSERT(0x37EF1CA6, a != ZV_NULL, "a != ZV_NULL");
    ZV_ASSERT(0x68EF40E3, b != ZV_NULL, "b != ZV_NULL");
    if (!a || !b || n <= 0)
    {
        return 0;
    }
    const int r = std::strncmp(a, b, size_t(n));
    // strncmp promises only a sign; this folds it to -1, 0 or 1. For r = -7 it is 0 - 1 = -1.
    return (r > 0) - (r < 0);
}

int zvString::strCasecmp(const char* a, const char* b)
{
    ZV_ASSERT(0x5CF1CFE9, a != ZV_NULL, "a != ZV_NULL");
    ZV_ASSERT(0x49243D55, b != ZV_NULL, "b != ZV_NULL");
    if (!a || !b)
    {
        return (a == b) ? 0 : (a ? 1 : -1);
    }
    for (int i = 0;; ++i)
    {
        // Folded characters compare as signed here, unlike in strCmp: byte 0x80 becomes -128 and
        // sorts before every ASCII character.
        const signed char ca = static_cast<signed char>(toLower(a[i]));
        const signed char cb = static_cast<signed char>(toLower(b[i]));
        if (ca != cb)
        {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0)
        {
            return 0;
        }
    }
}

int zvString::strNcasecmp(const char* a, const char* b, int n)
{
    ZV_ASSERT(0x7A31572D, a != ZV_NULL, "a != ZV_NULL");
    ZV_ASSERT(0x54725CB9, b != ZV_NULL, "b != ZV_NULL");
    ZV_ASSERT(0x7403B0C0, n >= 0, "n >= 0");
    // Nulls are ranked before n is looked at, so a null against a string gives -1 or 1 even for n
    // == 0, where two strings would give 0.
    if (!a || !b)
    {
        return (a == b) ? 0 : (a ? 1 : -1);
    }
    for (int i = 0; i < n; ++i)
    {
        const signed char ca = static_cast<signed char>(toLower(a[i]));
        const signed char cb = static_cast<signed char>(toLower(b[i]));
        if (ca != cb)
        {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0)
        {
            return 0;
        }
    }
    return 0;
}

void zvString::strCpy(char* dst, const char* src)
{
    ZV_ASSERT(0x49FA77F1, src != ZV_NULL, "src != ZV_NULL");
    ZV_ASSERT(0x7D3F002C, dst != ZV_NULL, "dst != ZV_NULL");
    if (dst && src)
    {
        std::strcpy(dst, src);
    }
}

void zvString::strNcpy(char* dst, const char* src, int n)
{
    ZV_ASSERT(0x6E527462, src != ZV_NULL || n == 0, "src != ZV_NULL || n == 0");
    ZV_ASSERT(0x67D37B1F, dst != ZV_NULL || n == 0, "dst != ZV_NULL || n == 0");
    if (n > 0 && dst && src)
    {
        // strncpy fills the rest of the n bytes with zeros but adds no terminator when src has n
        // or more characters. With n = 4, "ab" is stored as a, b, 0, 0, while "abcd" is stored
        // unterminated.
        std::strncpy(dst, src, size_t(n));
    }
}

void zvString::strCat(char* dst, const char* src)
{
    ZV_ASSERT(0x2DE33D38, src != ZV_NULL, "src != ZV_NULL");
    ZV_ASSERT(0x1EF1A18E, dst != ZV_NULL, "dst != ZV_NULL");
    if (dst && src)
    {
        std::strcat(dst, src);
    }
}

void zvString::strNcat(char* dst, const char* src, int n)
{
    ZV_ASSERT(0x3F082F11, src != ZV_NULL || n == 0, "src != ZV_NULL || n == 0");
    ZV_ASSERT(0x106EE28E, dst != ZV_NULL || n == 0, "dst != ZV_NULL || n == 0");
    if (n > 0 && dst && src)
    {
        // n limits the characters taken from src, not the size of dst; strncat then adds a
        // terminator, so dst needs room for its own text plus n + 1 bytes.
        std::strncat(dst, src, size_t(n));
    }
}

int zvString::strLen(const char* s)
{
    ZV_ASSERT(0x18BE8938, s != ZV_NULL, "src != ZV_NULL");
    return s ? int(std::strlen(s)) : 0;
}

const char* zvString::strChr(const char* s, int ch)
{
    return s ? std::strchr(s, ch) : ZV_NULL;
}

const char* zvString::strStr(const char* s, const char* t)
{
    return (s && t) ? std::strstr(s, t) : ZV_NULL;
}

int zvString::lastIndexOf(const char* s, char ch)
{
    // strrchr counts the terminator as part of the string, so searching for character 0 gives the
    // length, not -1.
    const char* p = s ? std::strrchr(s, ch) : ZV_NULL;
    return p ? int(p - s) : -1;
}

int zvString::indexOf(const char* s, char ch, int startIndex, int endIndex)
{
    ZV_ASSERT(0x44E02638, startIndex <= endIndex, "startIndex <= endIndex");
    if (!s || startIndex < 0)
    {
        return -1;
    }
    // Walks up to startIndex first, because a start beyond the terminator must give -1 and not
    // read past the string. The search below excludes endIndex: for "abcabc", 'a' and the range 1
    // to 6 it returns 3.
    for (int i = 0; i < startIndex; ++i)
    {
        if (s[i] == 0)
        {
            return -1;
        }
    }
    for (int i = startIndex; i < endIndex && s[i] != 0; ++i)
    {
        if (s[i] == ch)
        {
            return i;
        }
    }
    return -1;
}

bool zvString::beginsWith(const char* s, const char* prefix)
{
    // No length check is needed: when s is shorter, its terminator differs from the prefix
    // character and ends the loop. An empty prefix matches any string.
    for (int i = 0; prefix[i] != 0; ++i)
    {
        if (s[i] != prefix[i])
        {
            return false;
        }
    }
    return true;
}

bool zvString::beginsWithCase(const char* s, const char* prefix)
{
    for (int i = 0; prefix[i] != 0; ++i)
    {
        // The casts keep bytes above 0x7F from reaching tolower as negative values, for which it
        // is undefined. Folding follows the current C library locale, not getCLocale.
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
        {
            return false;
        }
    }
    return true;
}

bool zvString::endsWith(const char* s, const char* suffix)
{
    const int ls = strLen(s);
    const int lx = strLen(suffix);
    return ls >= lx && std::memcmp(s + ls - lx, suffix, size_t(lx)) == 0;
}

bool zvString::endsWithCase(const char* s, const char* suffix)
{
    const int ls = strLen(s);
    const int lx = strLen(suffix);
    if (ls < lx)
    {
        return false;
    }
    // Once the lengths fit, the tail of s is exactly as long as the suffix, so a prefix match on
    // it is a full match. For "file.TXT" and ".txt" it starts at 8 - 4 = 4.
    return beginsWithCase(s + ls - lx, suffix);
}

char* zvString::strLwr(char* s)
{
    ZV_ASSERT(0x3779FE34, s != ZV_NULL, "s != ZV_NULL");
    for (char* p = s; p && *p; ++p)
    {
        *p = char(toLower(*p));
    }
    return s;
}

char* zvString::strUpr(char* s)
{
    ZV_ASSERT(0x128F807F, s != ZV_NULL, "s != ZV_NULL");
    for (char* p = s; p && *p; ++p)
    {
        *p = char(toUpper(*p));
    }
    return s;
}

// Matches are appended to indices without clearing it, so earlier contents stay. With all false,
// just the first match is added.
bool zvString::findAllOccurrences(const char* s, const char* pattern, zvArray<int, zvContainerHeapAllocator>& indices,
                                  bool all)
{
    const int lp = strLen(pattern);
    bool found = false;
    const char* p = std::strstr(s, pattern);
    while (p)
    {
        found = true;
        indices.pushBack(int(p - s));
        // An empty pattern would match at the same place for ever.
        if (!all || lp == 0)
        {
            break;
        }
        // Resumes behind the whole match, so occurrences never overlap: "aa" in "aaaa" gives 0 and
        // 2, not 1.
        p = std::strstr(p + lp, pattern);
    }
    return found;
}

zvUint32 zvString::parseUint32(const char* s, int base)
{
    // strtoul accepts a minus sign and negates in the unsigned type, so "-1" gives 0xFFFFFFFF.
    // Base 0 lets the prefix choose: "0x1F" gives 31.
    return zvUint32(std::strtoul(s, ZV_NULL, base));
}

zvInt64 zvString::parseInt64(const char* s, int base)
{
    // Parsing stops at the first character that is no digit of the base, so "12ab" in base 10
    // gives 12. Text without digits gives 0, and values out of range clamp to the nearest 64-bit
    // limit.
    return zvInt64(strtoll_l(s, ZV_NULL, base, getCLocale()));
}

zvUint64 zvString::parseUint64(const char* s, int base)
{
    return zvUint64(strtoull_l(s, ZV_NULL, base, getCLocale()));
}

double zvString::parseReal(const char* s)
{
    return strtod_l(s, ZV_NULL, getCLocale());
}

double zvString::parseReal(const char* s, const char** end)
{
    char* e = ZV_NULL;
    // When nothing could be parsed, e is left equal to s. That is how a caller tells a real "0"
    // from text that holds no number, as both return 0.
    const double d = strtod_l(s, &e, getCLocale());
    if (end)
    {
        *end = e;
    }
    return d;
}

int zvString::vsnprintf(char* buf, int n, const char* fmt, va_list args)
{
    CLocaleScope cLocale;
    // Returns the length of the full text, so a result of n or more means it was cut. With n = 4,
    // the value 12345 stores "123" plus terminator and returns 5. A negative n becomes 0, which
    // writes nothing and just measures.
    return std::vsnprintf(buf, size_t(zvMax2(n, 0)), fmt, args);
}

int zvString::snprintf(char* buf, int n, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The unqualified name picks the member above, not the C library function, and with it the
    // locale switch.
    const int r = vsnprintf(buf, n, fmt, args);
    va_end(args);
    return r;
}

int zvString::sprintf(char* buf, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int r;
    {
        // No size is passed on, so buf must already hold the full text and its terminator. The
        // inner block restores the thread's locale before the method goes on.
        CLocaleScope cLocale;
        r = std::vsprintf(buf, fmt, args);
    }
    va_end(args);
    return r;
}

char* zvString::strDup(const char* s, zvMemoryAllocator& allocator)
{
    ZV_ASSERT(0x13E1D159, s != ZV_NULL, "src != ZV_NULL");
    if (!s)
    {
        return ZV_NULL;
    }
    const int len = int(std::strlen(s));
    // The extra byte is for the terminator, which the copy below includes. Return the block
    // through strFree with the same allocator.
    char* p = static_cast<char*>(zvMemoryRouter::easyAlloc(allocator, len + 1));
    if (p)
    {
        std::memcpy(p, s, size_t(len) + 1);
    }
    return p;
}

char* zvString::strNdup(const char* s, int n, zvMemoryAllocator& allocator)
{
    ZV_ASSERT(0x2E27506F, s != ZV_NULL, "src != ZV_NULL");
    if (!s)
    {
        return ZV_NULL;
    }
    // strnlen looks at no more than n bytes, so s needs no terminator within them. "hello" with n
    // = 3 takes 4 bytes and gives "hel"; a negative n gives an empty string.
    const int len = int(strnlen(s, size_t(zvMax2(n, 0))));
    char* p = static_cast<char*>(zvMemoryRouter::easyAlloc(allocator, len + 1));
    if (p)
    {
        std::memcpy(p, s, size_t(len));
        p[len] = 0;
    }
    return p;
}

void zvString::strFree(char* p, zvMemoryAllocator& allocator)
{
    zvMemoryRouter::easyFree(allocator, p);
}

char* zvString::strDupDefault(const char* s)
{
    return strDup(s, zvMemoryRouter::getInstance().heap());
}

char* zvString::strNdupDefault(const char* s, int n)
{
    return strNdup(s, n, zvMemoryRouter::getInstance().heap());
}

void zvString::strFreeDefault(char* p)
{
    // The heap is looked up again, not remembered, so p must come from that same heap, as from
    // strDupDefault or strNdupDefault.
    strFree(p, zvMemoryRouter::getInstance().heap());
}

void zvString::memCpy(void* dst, const void* src, int n)
{
    if (n > 0)
    {
        std::memcpy(dst, src, size_t(n));
    }
}

void zvString::memSet(void* dst, int c, int n)
{
    if (n > 0)
    {
        std::memset(dst, c, size_t(n));
    }
}

int zvString::memCmp(const void* a, const void* b, int n)
{
    const unsigned char* ua = static_cast<const unsigned char*>(a);
    const unsigned char* ub = static_cast<const unsigned char*>(b);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        zvUint32 wa, wb;
        std::memcpy(&wa, ua + i, 4);
        std::memcpy(&wb, ub + i, 4);
        // A differing word tells only that the order lies within these four bytes. The byte loop
        // resumes at i and settles it, so the result does not depend on byte order; it also
        // handles the last n % 4 bytes.
        if (wa != wb)
        {
            break;
        }
    }
    for (; i < n; ++i)
    {
        if (ua[i] != ub[i])
        {
            return ua[i] < ub[i] ? -1 : 1;
        }
    }
    return 0;
}

void zvString::memCpy16(void* dst, const void* src, int numBlocks)
{
    ZV_ASSERT(0xF021D445, (zvUlong(dst) & 15) == 0, "Unaligned address");
    ZV_ASSERT(0xF021D446, (zvUlong(src) & 15) == 0, "Unaligned address");
    if (numBlocks > 0)
    {
        // Widening before the multiplication keeps large counts from overflowing int: 134217728
        // blocks are 2147483648 bytes, one more than int can hold.
        std::memcpy(dst, src, size_t(numBlocks) * 16);
    }
}

void zvString::memCpy16NonEmpty(void* dst, const void* src, int numBlocks)
{
    ZV_ASSERT(0xF022D444, numBlocks > 0, "Size 0 not allowed");
    ZV_ASSERT(0xF022D445, (zvUlong(dst) & 15) == 0, "Unaligned address");
    ZV_ASSERT(0xF022D446, (zvUlong(src) & 15) == 0, "Unaligned address");
    if (numBlocks > 0)
    {
        std::memcpy(dst, src, size_t(numBlocks) * 16);
    }
}

void zvString::memClear16(void* dst, int numBlocks)
{
    ZV_ASSERT(0xF021D445, (zvUlong(dst) & 15) == 0, "Unaligned address");
    if (numBlocks > 0)
    {
        std::memset(dst, 0, size_t(numBlocks) * 16);
    }
}

void zvString::memClear128(void* dst, int numBytes)
{
    ZV_ASSERT(0xF0DCF45E, (zvUlong(dst) & 127) == 0, "Your input array must be 128 byte aligned");
    ZV_ASSERT(0xF0DCF45E, (numBytes & 127) == 0, "Your size must be 128 byte aligned");
    if (numBytes > 0)
    {
        // Clears whole 16-byte blocks: 256 bytes are 16 blocks. A remainder below 16 would stay
        // untouched, which a multiple of 128 never leaves.
        std::memset(dst, 0, size_t(numBytes / 16) * 16);
    }
}
