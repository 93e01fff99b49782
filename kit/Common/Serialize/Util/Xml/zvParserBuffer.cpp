/*
 * Feeds a scanner from a stream through one growing character array. Bytes enter only through
 * fill, which matches and consume reach by way of ensureAvailable, and leave only through compact.
 * Either can move the text, so raw pointers and substrings taken earlier go stale while offsets
 * from m_bufferStart stay good. The integer reader at the end works on a plain character range and
 * uses no buffer state.
 */
#include <Common/Serialize/Util/Xml/zvParserBuffer.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>

#include <cstring>

zvParserBuffer::zvParserBuffer(zvStreamReader* reader)
    : m_bufferStart(0), m_lexemeStart(0), m_outOfMemory(false), m_reader(reader)
{
    if (m_reader)
    {
        m_reader->addReference();
    }
    // Room for the terminator alone, since currentChar reads *m_pos even when nothing is buffered.
    m_buffer.reserveExactly(1);
    if (m_buffer.getCapacity() > 0)
    {
        m_buffer.begin()[0] = 0;
        m_pos = m_buffer.begin();
    }
    else
    {
        // Out of memory: a window over one static 0 reads as an empty input.
        static char s_empty = 0;
        m_outOfMemory = true;
        m_buffer.setDataUserFree(&s_empty, 0, 0);
        m_pos = &s_empty;
    }
}

zvParserBuffer::~zvParserBuffer()
{
    if (m_reader)
    {
        m_reader->removeReference();
    }
}

int zvParserBuffer::fill(int n)
{
    ZV_ASSERT(0x2342A3A4, n > 0, "size > 0");
    n = zvMax2(n, 256);
    const int old = m_buffer.getSize();
    // Taken before reserve, which may move the storage and leave m_pos dangling.
    const int posIndex = int(m_pos - m_buffer.begin());
    // Subtracting on the right keeps the test itself from overflowing; the 1 is the terminator's
    // byte.
    if (!m_reader || m_outOfMemory || old > zvArray<char>::CAPACITY_MASK - n - 1)
    {
        return 0;
    }
    if (m_buffer.getCapacity() < old + n + 1)
    {
        if (m_buffer.reserve(old + n + 1).isFailure() || m_buffer.getCapacity() < old + n + 1)
        {
            m_outOfMemory = true;
            return 0;
        }
        m_pos = m_buffer.begin() + posIndex;
    }
    int got = m_reader->read(m_buffer.begin() + old, n);
    // A negative count from the reader becomes 0 and so reads as the end of input.
    got = zvClamp(got, 0, n);
    m_buffer.setSizeUnchecked(old + got);
    m_buffer.begin()[old + got] = 0;
    return got;
}

bool zvParserBuffer::matches(const char* text, int n)
{
    return ensureAvailable(n) >= n && std::memcmp(m_pos, text, size_t(n)) == 0;
}

bool zvParserBuffer::matches(const char* text)
{
    return matches(text, int(std::strlen(text)));
}

bool zvParserBuffer::consume(const char* text)
{
    const int n = int(std::strlen(text));
    if (matches(text, n))
    {
        m_pos += n;
        return true;
    }
    return false;
}

void zvParserBuffer::advance(int n)
{
    const int postSize = getPostSize();
    ZV_ASSERT(0x242342A3, n >= 0, "numChars >= 0");
    ZV_ASSERT(0x242342A3, n <= postSize, "numChars <= postSize");
    if (n >= 0 && n <= postSize)
    {
        m_pos += n;
    }
}

int zvParserBuffer::ensureAvailable(int n)
{
    // A reader may hand out fewer bytes than asked long before its end (a
    // socket, a decompressor): only a read of nothing ends the input.
    while (getPostSize() < n && fill(n - getPostSize()) > 0)
    {
    }
    return getPostSize();
}

void zvParserBuffer::unread()
{
    // nextChar does not advance when it returns 0 at the end, so an unread after that steps back
    // over a real character.
    const bool after = m_pos > m_buffer.begin() + m_lexemeStart;
    ZV_ASSERT(0x23423432, after, "m_pos > m_buffer.begin() + m_lexemeStart");
    if (after)
    {
        --m_pos;
    }
}

void zvParserBuffer::setLexemePosition(int pos)
{
    const bool inside = pos >= 0 && pos < m_buffer.getSize() - m_lexemeStart;
    ZV_ASSERT(0x4234AAAB, inside, "pos >= 0 && pos < m_buffer.getSize() - m_lexemeStart");
    if (inside)
    {
        m_pos = m_buffer.begin() + m_lexemeStart + pos;
    }
}

void zvParserBuffer::compact()
{
    // With m_bufferStart and m_lexemeStart 1100, cursor 1200 and size 1500, 400 bytes move down,
    // the cursor becomes 100 and both starts 0.
    const int shift = m_bufferStart;
    const int len = m_buffer.getSize() - shift;
    ZV_ASSERT(0x3423432A, len < m_buffer.getCapacity(), "len < m_buffer.getCapacity()");
    std::memmove(m_buffer.begin(), m_buffer.begin() + shift, size_t(len));
    m_buffer.setSizeUnchecked(len);
    m_buffer.begin()[len] = 0;
    m_pos -= shift;
    m_lexemeStart -= shift;
    m_bufferStart = 0;
}

bool zvParserBuffer::readAutomaticBase(const char* s, const char* e, zvUint64& valueOut)
{
    zvUint64 base = 10;
    if (s < e && *s == '0')
    {
        // Without a hexadecimal digit after it, "0x" is read as octal 0 and stops at the x.
        const bool hex = e - s >= 3 && (s[1] == 'x' || s[1] == 'X') && isHexDigit(s[2]);
        base = hex ? 16 : 8;
        s += hex ? 2 : 1;
    }
    zvUint64 v = 0;
    for (; s < e; ++s)
    {
        const char c = *s;
        // A character that is no digit gets the value base, which ends the loop below.
        const zvUint64 d = isDigit(c) ? zvUint64(c - '0') : isHexDigit(c) ? zvUint64((c | 0x20) - 'a' + 10) : base;
        if (d >= base)
        {
            break;
        }
        // Tests before multiplying, as the product would wrap. In decimal, 1844674407370955161 may
        // still take a 5 but not a 6.
        if (v > (~zvUint64(0) - d) / base)
        {
            return false;
        }
        v = v * base + d;
    }
    // An empty range, or one without a leading digit, gives 0 and true.
    valueOut = v;
    return true;
}
