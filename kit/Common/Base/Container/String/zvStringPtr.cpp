/*
 * Implements a one-word string handle that either owns a heap copy or borrows its text.
 * Constructors, assignments, set and printf all end in store, which replaces the old text with an
 * owned copy; setPointerAligned adopts the caller's pointer instead. Bit 0 of the word decides
 * whether the text is freed, so cString masks it off before the pointer is used.
 */
#include <Common/Base/Container/String/zvStringPtr.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdarg>
#include <cstring>

// The word must be null before store runs, because store reads it to decide whether old text has
// to be freed.
zvStringPtr::zvStringPtr(const char* s) : m_stringAndFlag(ZV_NULL)
{
    store(s, -1);
}

zvStringPtr::zvStringPtr(const char* s, int n) : m_stringAndFlag(ZV_NULL)
{
    store(s, n);
}

zvStringPtr::zvStringPtr(const zvStringPtr& other) : m_stringAndFlag(ZV_NULL)
{
    store(other.cString(), -1);
}

zvStringPtr::~zvStringPtr()
{
    if (isOwned())
    {
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), const_cast<char*>(cString()));
    }
    m_stringAndFlag = ZV_NULL;
}

zvStringPtr& zvStringPtr::operator=(const char* s)
{
    store(s, -1);
    return *this;
}

zvStringPtr& zvStringPtr::operator=(const zvStringPtr& other)
{
    store(other.cString(), -1);
    return *this;
}

int zvStringPtr::getLength() const
{
    const char* s = cString();
    return s ? zvString::strLen(s) : 0;
}

void zvStringPtr::set(const char* s, int n)
{
    // store returns at once for the pointer already held and ignores n, so set(cString(), 3) would
    // not shorten the text.
    ZV_ASSERT(0x51D73058, s != cString() || s == ZV_NULL, "Don't use set to resize string ptr");
    store(s, n);
}

void zvStringPtr::setPointerAligned(const char* p)
{
    ZV_ASSERT(0x3D02CFC8, (zvUlong(p) & 1) == 0, "The pointer must refer to a 2-aligned storage");
    // Going on with the handle's own owned text would free it and then keep the dead pointer.
    if (p == cString())
    {
        return;
    }
    if (isOwned())
    {
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), const_cast<char*>(cString()));
    }
    // An odd pointer would read as owned and later be freed: keep it out.
    m_stringAndFlag = ((zvUlong(p) & 1) == 0) ? p : ZV_NULL;
}

void zvStringPtr::store(const char* s, int n)
{
    const char* current = cString();
    // Covers self-assignment and null over null. Borrowed text given its own pointer stays
    // borrowed.
    if (s == current)
    {
        return;
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // A source inside the owned copy would be freed before it is read.
    char* pending = ZV_NULL;
    if (isOwned())
    {
        const int curLen = int(std::strlen(current));
        // With "abcdef" owned and s at its "def", the old block waits in pending until the copy is
        // made. The range includes the terminator, which gives "".
        if (s && s > current && s <= current + curLen)
        {
            pending = const_cast<char*>(current);
        }
        else
        {
            zvMemoryRouter::easyFree(heap, const_cast<char*>(current));
        }
    }
    // If the allocation below fails, the handle is left null.
    m_stringAndFlag = ZV_NULL;
    if (!s)
    {
        return;
    }
    int len;
    if (n < 0)
    {
        ZV_ASSERT(0x13E1D159, s != ZV_NULL, "src != ZV_NULL");
        len = int(std::strlen(s));
    }
    else
    {
        ZV_ASSERT(0x2E27506F, s != ZV_NULL, "src != ZV_NULL");
        // A text shorter than n ends at its terminator; an n of 0 gives an owned "", not null.
        len = int(strnlen(s, size_t(n)));
    }
    char* p = static_cast<char*>(zvMemoryRouter::easyAlloc(heap, len + 1));
    if (p)
    {
        std::memcpy(p, s, size_t(len));
        p[len] = 0;
        ZV_ASSERT(0x3D02CFC8, (zvUlong(p) & 1) == 0, "(zvUlong(p) & 1) == 0");
        m_stringAndFlag = reinterpret_cast<const char*>(zvUlong(p) | STRING_OWNED);
    }
    if (pending)
    {
        zvMemoryRouter::easyFree(heap, pending);
    }
}

void zvStringPtr::printf(const char* fmt, ...)
{
    zvInplaceArray<char, 255, zvContainerHeapAllocator> buf;
    for (;;)
    {
        const int cap = buf.getCapacity();
        va_list args;
        va_start(args, fmt);
        const int n = zvString::vsnprintf(buf.begin(), cap, fmt, args);
        va_end(args);
        if (n >= 0 && n < cap)
        {
            buf.setSizeUnchecked(n + 1);
            break;
        }
        // From a cap of 255, n = 300 asks for 510 and n = 600 for 601, terminator included.
        const int want = (n >= 0) ? zvMax2(2 * cap, n + 1) : 2 * cap;
        // A formatter that keeps failing must not grow the buffer without end.
        if ((n < 0 && cap >= (1 << 24)) || buf.reserveExactly(want).isFailure())
        {
            buf.setSizeUnchecked(1);
            buf[0] = 0;
            break;
        }
    }
    // The handle changes only here, after formatting, so the arguments may point into its own
    // text.
    store(buf.begin(), -1);
}

bool zvStringPtr::equalsCString(const char* stringAndFlag, const char* s)
{
    const char* t = reinterpret_cast<const char*>(zvUlong(stringAndFlag) & ~zvUlong(STRING_OWNED));
    if (!t || !s)
    {
        return t == s;
    }
    return zvString::strCmp(t, s) == 0;
}

int zvStringPtr::indexOf(const zvStringPtr* items, int size, const zvStringPtr& s, int start, int end)
{
    const int stop = (end < 0 || end > size) ? size : end;
    for (int i = start < 0 ? 0 : start; i < stop; ++i)
    {
        if (items[i].equalsCString(s.cString()))
        {
            return i;
        }
    }
    return -1;
}

bool zvStringPtr::operator==(const char* s) const
{
    return equalsCString(m_stringAndFlag, s);
}
