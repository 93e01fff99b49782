#pragma once

// Routines on NUL-terminated strings and raw memory with fixed behaviour:
// case folding is ASCII only, and every formatting and parsing call runs in
// the process-wide "C" locale, so '.' is always the decimal separator.

#include <Common/Base/Types/zvBaseTypes.h>

#include <cstdarg>
#include <locale.h>

class zvMemoryAllocator;
template <typename T, typename Allocator> class zvArray;
struct zvContainerHeapAllocator;

class zvString
{
public:
    /// Byte-wise compare as unsigned bytes: -1, 0 or 1.
    static int strCmp(const char* a, const char* b);
    /// Sign of the run-time library's strncmp.
    static int strNcmp(const char* a, const char* b, int n);
    /// ASCII-folded compare as signed bytes: -1, 0 or 1; a shorter string compares lower.
    static int strCasecmp(const char* a, const char* b);
    static int strNcasecmp(const char* a, const char* b, int n);

    static void strCpy(char* dst, const char* src);
    /// strncpy: no terminator when src is longer than n; nulls accepted when n is 0.
    static void strNcpy(char* dst, const char* src, int n);
    static void strCat(char* dst, const char* src);
    static void strNcat(char* dst, const char* src, int n);
    static int strLen(const char* s);
    static const char* strChr(const char* s, int ch);
    static const char* strStr(const char* s, const char* t);

    /// Offset of the last ch, or -1.
    static int lastIndexOf(const char* s, char ch);
    /// First offset in [startIndex, endIndex) holding ch before the terminator, or -1.
    static int indexOf(const char* s, char ch, int startIndex = 0, int endIndex = ZV_INT32_MAX);

    static bool beginsWith(const char* s, const char* prefix);
    /// Ignoring case.
    static bool beginsWithCase(const char* s, const char* prefix);
    static bool endsWith(const char* s, const char* suffix);
    /// Ignoring case.
    static bool endsWithCase(const char* s, const char* suffix);

    static ZV_FORCE_INLINE int toLower(int ch) { return (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch; }
    static ZV_FORCE_INLINE int toUpper(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 32 : ch; }
    static char* strLwr(char* s);
    static char* strUpr(char* s);

    /// Pushes the offset of every non-overlapping hit (only the first unless all).
    static bool findAllOccurrences(const char* s, const char* pattern, zvArray<int, zvContainerHeapAllocator>& indices,
                                   bool all);

    static zvUint32 parseUint32(const char* s, int base);
    static zvInt64 parseInt64(const char* s, int base);
    static zvUint64 parseUint64(const char* s, int base);
    static double parseReal(const char* s);
    /// As parseReal; end receives the first character not converted (s when nothing was).
    static double parseReal(const char* s, const char** end);

    /// Output that does not fit in n characters gives a count >= n.
    static int vsnprintf(char* buf, int n, const char* fmt, va_list args);
    static int snprintf(char* buf, int n, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    static int sprintf(char* buf, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    /// Copies in header-carrying blocks (zvMemoryRouter::easyAlloc) of allocator.
    static char* strDup(const char* s, zvMemoryAllocator& allocator);
    static char* strNdup(const char* s, int n, zvMemoryAllocator& allocator);
    static void strFree(char* p, zvMemoryAllocator& allocator);
    /// The same through the calling thread's heap.
    static char* strDupDefault(const char* s);
    static char* strNdupDefault(const char* s, int n);
    static void strFreeDefault(char* p);

    static void memCpy(void* dst, const void* src, int n);
    static void memSet(void* dst, int c, int n);
    /// Unsigned byte compare: -1, 0 or 1.
    static int memCmp(const void* a, const void* b, int n);
    /// Copies numBlocks 16-byte blocks between 16-aligned addresses.
    static void memCpy16(void* dst, const void* src, int numBlocks);
    static void memCpy16NonEmpty(void* dst, const void* src, int numBlocks);
    static void memClear16(void* dst, int numBlocks);
    /// dst and numBytes multiples of 128.
    static void memClear128(void* dst, int numBytes);

    /// The process-wide "C" locale, created once before first use and never freed.
    static locale_t getCLocale();
};
