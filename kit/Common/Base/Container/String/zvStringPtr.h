#pragma once

// A one-word string handle stored inside reflected and serialised objects.
// Bit 0 of the word says whether the handle owns a heap copy (set) or borrows
// the text (clear: literals, other objects' text, loaded packfile data).
//
// Kept free of zvError.h so that the text stream can print handles.

#include <Common/Base/Types/zvBaseTypes.h>

class zvStringPtr
{
public:
    enum StringFlags
    {
        /// Set when the handle owns its copy.
        STRING_OWNED = 1
    };

    ZV_FORCE_INLINE zvStringPtr() : m_stringAndFlag(ZV_NULL) {}
    zvStringPtr(const char* s);
    /// Copies the first n characters of s.
    zvStringPtr(const char* s, int n);
    /// Always an owned copy, even of borrowed text.
    zvStringPtr(const zvStringPtr& other);
    ~zvStringPtr();

    zvStringPtr& operator=(const char* s);
    zvStringPtr& operator=(const zvStringPtr& other);

    ZV_FORCE_INLINE const char* cString() const
    {
        return reinterpret_cast<const char*>(zvUlong(m_stringAndFlag) & ~zvUlong(STRING_OWNED));
    }
    ZV_FORCE_INLINE operator const char*() const { return cString(); }
    ZV_FORCE_INLINE bool isOwned() const { return (zvUlong(m_stringAndFlag) & STRING_OWNED) != 0; }
    /// The raw word, ownership bit included.
    ZV_FORCE_INLINE const char* getRawWord() const { return m_stringAndFlag; }

    /// 0 for the words 0 and 1.
    int getLength() const;

    /// Stores an owned copy of the first n characters of s (all of them when n < 0).
    void set(const char* s, int n = -1);
    /// Borrows p, which must be 2-aligned, without copying it.
    void setPointerAligned(const char* p);

    /// Formats in the "C" locale and stores the result as an owned copy.
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    bool operator==(const char* s) const;
    bool operator!=(const char* s) const { return !(*this == s); }

    /// The word's text (its ownership bit ignored) has the contents of s; null equals null.
    static bool equalsCString(const char* stringAndFlag, const char* s);
    /// A null handle equals only a null text (not ""); otherwise the texts compare equal.
    ZV_FORCE_INLINE bool equalsCString(const char* s) const { return equalsCString(m_stringAndFlag, s); }
    /// The first index in [start, end) (end -1: size) whose handle equals s, both null counting
    /// as equal; -1 when there is none.
    static int indexOf(const zvStringPtr* items, int size, const zvStringPtr& s, int start = 0, int end = -1);

private:
    void store(const char* s, int n);

    const char* m_stringAndFlag;
};

static_assert(sizeof(zvStringPtr) == sizeof(void*), "zvStringPtr is one word");
