#pragma once

// A growable text builder with 128 characters of in-object storage, used
// wherever text is composed (paths, messages, file names). Invariant:
// size = length + 1 and the element at index length is 0.

#include <Common/Base/Container/Array/zvInplaceArray.h>

#include <cstdarg>

class zvStringPtr;

class zvStringBuf
{
public:
    typedef zvInplaceArray<char, 128, zvContainerTempAllocator> StorageArray;
    typedef zvArray<const char*, zvContainerTempAllocator> PartArray;

    enum ReplaceType
    {
        REPLACE_ONE = 0,
        REPLACE_ALL = 1
    };

    /// The empty text.
    zvStringBuf();
    /// Null gives the empty text.
    zvStringBuf(const char* s);
    /// The first n bytes of s.
    zvStringBuf(const char* s, int n);
    zvStringBuf(const zvStringPtr& s);
    zvStringBuf(const zvStringBuf& other);
    /// The pieces joined; the list ends at the first null.
    zvStringBuf(const char* s0, const char* s1, const char* s2 = ZV_NULL, const char* s3 = ZV_NULL,
                const char* s4 = ZV_NULL, const char* s5 = ZV_NULL);

    zvStringBuf& operator=(const zvStringBuf& other);
    zvStringBuf& operator=(const char* s);

    ZV_FORCE_INLINE int getLength() const { return m_string.getSize() - 1; }
    ZV_FORCE_INLINE const char* cString() const { return m_string.begin(); }
    ZV_FORCE_INLINE operator const char*() const { return cString(); }
    ZV_FORCE_INLINE char operator[](int i) const { return m_string[i]; }

    /// Length n; bytes between the old and the new length are left as they were.
    void setLength(int n);
    void clear();
    /// The first n bytes of s (strLen when n < 0); s must lie outside this buffer.
    void set(const char* s, int n = -1);
    /// s must lie outside this buffer.
    void appendCount(const char* s, int n);
    void append(const char* s);
    void appendJoin(const char* s0, const char* s1 = ZV_NULL, const char* s2 = ZV_NULL, const char* s3 = ZV_NULL,
                    const char* s4 = ZV_NULL, const char* s5 = ZV_NULL);
    void setJoin(const char* s0, const char* s1 = ZV_NULL, const char* s2 = ZV_NULL, const char* s3 = ZV_NULL,
                 const char* s4 = ZV_NULL, const char* s5 = ZV_NULL);
    void insert(int index, const char* s, int n = -1);
    void prepend(const char* s, int n = -1);

    /// Formats in the "C" locale into the buffer itself.
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void appendPrintf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    /// Removes the first n characters (clamped to the length).
    void chompStart(int n);
    /// Removes the last n characters.
    void chompEnd(int n);
    /// Keeps length characters from startOffset.
    void slice(int startOffset, int length);

    /// No end bound is supported: endIndex must stay ZV_INT32_MAX.
    int indexOf(const char* s, int startIndex = 0, int endIndex = ZV_INT32_MAX) const;
    int indexOfIgnoreCase(const char* s) const;
    /// Offset of the last (possibly overlapping) hit; startIndex is not used.
    int lastIndexOf(const char* s, int startIndex = 0, int endIndex = ZV_INT32_MAX) const;
    int indexOfChar(char ch, int startIndex = 0, int endIndex = ZV_INT32_MAX) const;
    int lastIndexOfChar(char ch, int startIndex = 0, int endIndex = ZV_INT32_MAX) const;

    bool startsWith(const char* s) const;
    /// True as soon as either text ends.
    bool startsWithIgnoreCase(const char* s) const;
    bool endsWith(const char* s) const;
    bool endsWithIgnoreCase(const char* s) const;

    int compareTo(const char* s) const;
    int compareToIgnoreCase(const char* s) const;
    bool operator<(const char* s) const;
    bool operator==(const char* s) const;
    bool operator!=(const char* s) const { return !(*this == s); }

    /// REPLACE_ONE returns at the first hit; true when any was replaced.
    bool replaceChar(char from, char to, ReplaceType replaceType = REPLACE_ALL);
    bool replace(const char* from, const char* to, ReplaceType replaceType = REPLACE_ALL);

    void lowerCase();
    void upperCase();

    /// Cuts the text at every separator into NUL-terminated views pushed onto parts.
    int split(char separator, PartArray& parts);

    /// Appends path parts with single '/' separators.
    void pathAppend(const char* p0, const char* p1 = ZV_NULL, const char* p2 = ZV_NULL);
    /// '\\' becomes '/', "." and empty parts go and ".." removes its parent.
    void pathNormalize();
    /// The text after the last separator.
    void pathBaseName();
    /// The text before the last separator; "" without one.
    void pathDirname();
    /// The last '.' and what follows; "" without one.
    void pathExtension();

    ZV_FORCE_INLINE StorageArray& getArray() { return m_string; }
    ZV_FORCE_INLINE const StorageArray& getArray() const { return m_string; }

private:
    /// True when s lies outside the buffer's own storage.
    bool aliasSafe(const char* s) const;
    /// Formats into m_string with the growth loop; false when formatting failed for good.
    bool formatInto(const char* fmt, va_list args);

    StorageArray m_string;
};

static_assert(sizeof(zvStringBuf) == 16 + 128, "zvStringBuf: array header and 128 in-place characters");
