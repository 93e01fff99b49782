/*
 * Parses numbers, booleans, words and lines from a stream reader. The parsers peek a bounded
 * block, decide how much of it belongs to the token and then skip just that much, so whatever
 * follows stays for the next read. On exhausted input they skip one byte, which makes the end
 * visible in the reader's state. Reading a single char is the exception: it takes the next byte as
 * it is, whitespace included.
 */
#include <Common/Base/System/Io/IStream/zvIStream.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Reader/MemoryTrack/zvMemoryTrackStreamReader.h>

#include <cstring>

namespace
{
    ZV_FORCE_INLINE bool isSpace(char c)
    {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ';
    }
    ZV_FORCE_INLINE bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    ZV_FORCE_INLINE int digitValue(char c)
    {
        if (c >= '0' && c <= '9')
        {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f')
        {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F')
        {
            return c - 'A' + 10;
        }
        // Larger than any base in use, so the digit loop stops at such a character.
        return 99;
    }

    ZV_FORCE_INLINE bool isRealChar(char c)
    {
        return isDigit(c) || c == '+' || c == '-' || c == 'E' || c == 'e' || c == '.' || c == ',';
    }

    // Also the longest number taken in one read; further digits are left for the next one. Number
    // buffers have one byte more, which readReal needs for its terminator.
    constexpr int NUMBER_PEEK = 255;
    constexpr int WORD_PEEK = 64;
} // namespace

zvIstream::zvIstream(zvStreamReader* reader) : m_reader(reader)
{
    if (m_reader)
    {
        m_reader->addReference();
    }
}

zvIstream::zvIstream(const char* filename) : m_reader(ZV_NULL)
{
    zvFileSystem* fs = zvFileSystem::getInstancePtr();
    if (fs && filename)
    {
        m_reader = fs->openReader(filename, zvFileSystem::OPEN_BUFFERED);
    }
}

zvIstream::zvIstream(const void* mem, int size)
    : m_reader(new zvMemoryStreamReader(mem, size, zvMemoryStreamReader::MEMORY_INPLACE))
{
}

zvIstream::zvIstream(zvMemoryTrack* track)
    : m_reader(new zvMemoryTrackStreamReader(track, zvMemoryTrackStreamReader::TRACK_BORROW, false))
{
}

zvIstream::~zvIstream()
{
    if (m_reader)
    {
        m_reader->removeReference();
    }
}

bool zvIstream::isOk() const
{
    return m_reader && m_reader->isOk();
}

int zvIstream::read(void* buf, int nbytes)
{
    return m_reader ? m_reader->read(buf, nbytes) : 0;
}

void zvIstream::setStreamReader(zvStreamReader* reader)
{
    if (reader)
    {
        reader->addReference();
    }
    if (m_reader)
    {
        m_reader->removeReference();
    }
    m_reader = reader;
}

int zvIstream::peek(void* buf, int nbytes)
{
    if (!m_reader)
    {
        return 0;
    }
    // A negative count from the reader becomes 0, so callers see failure and end of input alike.
    return zvMax2(m_reader->peek(buf, nbytes), 0);
}

void zvIstream::skip(int nbytes)
{
    if (m_reader && nbytes > 0)
    {
        m_reader->skip(nbytes);
    }
}

void zvIstream::skipWhitespace()
{
    char buf[WORD_PEEK];
    for (;;)
    {
        const int n = peek(buf, WORD_PEEK);
        if (n <= 0)
        {
            return;
        }
        int i = 0;
        while (i < n && isSpace(buf[i]))
        {
            ++i;
        }
        skip(i);
        // A character other than whitespace was found in the block. Otherwise the whole block was
        // blank and the next one has to be looked at.
        if (i < n)
        {
            return;
        }
    }
}

// Returns the magnitude and reports the sign apart, so one parser serves signed and unsigned types
// of every width.
zvUint64 zvIstream::readInteger(bool& negative)
{
    negative = false;
    skipWhitespace();
    char buf[NUMBER_PEEK + 1];
    const int n = peek(buf, NUMBER_PEEK);
    if (n <= 0)
    {
        // Drives an exhausted reader into its end state.
        skip(1);
        return 0;
    }
    int i = 0;
    if (buf[0] == '+' || buf[0] == '-')
    {
        negative = buf[0] == '-';
        i = 1;
    }
    int base = 10;
    // Four characters keep buf[i + 2] within the peeked data even after a sign. The prefix counts
    // only with a hex digit behind it: "0xgh" reads as 0 and leaves "xgh".
    if (n >= 4 && buf[i] == '0' && (buf[i + 1] == 'x' || buf[i + 1] == 'X') && digitValue(buf[i + 2]) < 16)
    {
        base = 16;
        i += 2;
    }
    else if (n >= 3 && i + 1 < n && buf[i] == '0' && isDigit(buf[i + 1]))
    {
        // A leading zero selects octal, so "017" reads as 15.
        base = 8;
        i += 1;
    }
    zvUint64 value = 0;
    const int firstDigit = i;
    for (; i < n; ++i)
    {
        const int d = digitValue(buf[i]);
        if (d >= base)
        {
            break;
        }
        // Too many digits wrap modulo 2^64 without an error.
        value = value * zvUint64(base) + zvUint64(d);
    }
    // The base matters here: in "08" no octal digit follows, yet the zero is itself a number, so 0
    // is returned and "8" stays in the stream.
    if (i == firstDigit && base == 10)
    {
        // No number here: step over one character so that a reading loop
        // cannot stall on the same bad input for ever.
        negative = false;
        skip(1);
        return 0;
    }
    skip(i);
    return value;
}

// Returns -1.0 when no number is found, which is also what the text "-1" gives.
double zvIstream::readReal()
{
    skipWhitespace();
    char buf[NUMBER_PEEK + 1];
    const int n = peek(buf, NUMBER_PEEK);
    // An exponent letter may occur within a number but not start one, so a word like "east" costs
    // one character per call.
    if (n <= 0 || !isRealChar(buf[0]) || buf[0] == 'E' || buf[0] == 'e')
    {
        skip(1);
        return -1.0;
    }
    int taken = 0;
    while (taken < n && isRealChar(buf[taken]))
    {
        // Accepts a decimal comma: "1,5" is parsed as "1.5". The run is gathered by character
        // alone, so "1,5,2" is consumed whole, however much of it parseReal uses.
        if (buf[taken] == ',')
        {
            buf[taken] = '.';
        }
        ++taken;
    }
    skip(taken);
    buf[taken] = 0;
    const char* end = ZV_NULL;
    const double d = zvString::parseReal(buf, &end);
    return end == buf ? -1.0 : d;
}

zvIstream& zvIstream::operator>>(char& c)
{
    if (read(&c, 1) != 1)
    {
        c = 0;
    }
    return *this;
}

zvIstream& zvIstream::operator>>(bool& b)
{
    skipWhitespace();
    // Six bytes hold "false" and the character after it, enough to see that the word ends there;
    // "falsely" does not match. Text that is neither word gives false and stays unread.
    char buf[6];
    const int n = peek(buf, 6);
    b = false;
    if (n >= 4 && std::memcmp(buf, "true", 4) == 0 && (n == 4 || isSpace(buf[4])))
    {
        b = true;
        skip(4);
    }
    else if (n >= 5 && std::memcmp(buf, "false", 5) == 0 && (n == 5 || isSpace(buf[5])))
    {
        skip(5);
    }
    else if (n <= 0)
    {
        skip(1);
    }
    return *this;
}

// The sign is applied in unsigned arithmetic, where wrapping is defined, and the cast keeps the
// low bits: for zvUint16, "-1" gives 65535 and "70000" gives 4464.
#define ZV_ISTREAM_INTEGER_(TYPE)                                                                                      \
    zvIstream& zvIstream::operator>>(TYPE& v)                                                                          \
    {                                                                                                                  \
        bool negative;                                                                                                 \
        const zvUint64 u = readInteger(negative);                                                                      \
        v = TYPE(negative ? zvUint64(0) - u : u);                                                                      \
        return *this;                                                                                                  \
    }

ZV_ISTREAM_INTEGER_(zvInt16)
ZV_ISTREAM_INTEGER_(zvUint16)
ZV_ISTREAM_INTEGER_(zvInt32)
ZV_ISTREAM_INTEGER_(zvUint32)
ZV_ISTREAM_INTEGER_(zvInt64)
ZV_ISTREAM_INTEGER_(zvUint64)

#undef ZV_ISTREAM_INTEGER_

zvIstream& zvIstream::operator>>(float& v)
{
    v = float(readReal());
    return *this;
}

zvIstream& zvIstream::operator>>(double& v)
{
    v = readReal();
    return *this;
}

zvIstream& zvIstream::operator>>(zvStringBuf& s)
{
    s.clear();
    skipWhitespace();
    char buf[WORD_PEEK];
    bool any = false;
    for (;;)
    {
        const int n = peek(buf, WORD_PEEK);
        if (n <= 0)
        {
            break;
        }
        int i = 0;
        while (i < n && !isSpace(buf[i]))
        {
            ++i;
        }
        // Words longer than one block are gathered piece by piece. If a word ends exactly at a
        // block's edge, the next peek starts with whitespace, i stays 0 and the loop ends.
        if (i > 0)
        {
            s.appendCount(buf, i);
            skip(i);
            any = true;
        }
        if (i < n)
        {
            break;
        }
    }
    if (!any)
    {
        skip(1);
    }
    return *this;
}

zvIstream& zvIstream::operator>>(zvStringPtr& s)
{
    zvStringBuf word;
    *this >> word;
    s = word.cString();
    return *this;
}

// Returns the length without the delimiter, or -1. Leading whitespace goes first, newlines
// included, so with '\n' as delimiter blank lines are passed over.
int zvIstream::getline(char* buf, int maxlen, char delim)
{
    ZV_ASSERT(0x50A0D3E2, maxlen > 0, "maxlen > 0");
    if (maxlen <= 0 || !buf)
    {
        return -1;
    }
    skipWhitespace();
    const int n = peek(buf, maxlen);
    for (int i = 0; i < n; ++i)
    {
        if (buf[i] == delim)
        {
            // The delimiter's place takes the terminator, so a line of maxlen - 1 characters still
            // fits: with maxlen 4, "abc\n" returns 3.
            buf[i] = 0;
            skip(i + 1);
            return i;
        }
    }
    // Fewer bytes than asked for are taken as the end of the input, so a last line without a
    // delimiter still counts.
    if (n > 0 && n < maxlen)
    {
        skip(n);
        buf[n] = 0;
        return n;
    }
    // Either nothing is left or the line does not fit. In the second case the peeked part is
    // dropped: with maxlen 4, "abcdef\n" returns -1 and the next call starts at "ef".
    skip(n > 0 ? n : 1);
    buf[0] = 0;
    return -1;
}
