/*
 * Reads XML one token at a time and turns attribute texts into numbers and strings. advance()
 * first tries scanBuffered(), which reads a token straight from the lexer's window, and falls back
 * to advanceByLexer(), which assembles it from single lexer tokens. Both paths leave the same
 * layout in m_lexemes: the tag name, then attribute names and quoted values in turn.
 * buildAttributes() makes the zero-terminated keys from that list, and the attribute getters
 * depend on the two staying in step. The static parse and decode functions work only on the span
 * they are given and use no parser state.
 */
#include <Common/Serialize/Util/Xml/zvXmlStreamParser.h>

#include <Common/Serialize/Util/Xml/zvFloatParseUtil.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <bit>
#include <charconv>
#include <cstring>

namespace
{
    typedef zvXmlLexAnalyzer L;

    // An empty range passes, so callers have to rule out a missing digit themselves.
    bool allDigits(const char* s, const char* e, bool (*test)(char))
    {
        for (; s < e; ++s)
        {
            if (!test(*s))
            {
                return false;
            }
        }
        return true;
    }

    /// Longer texts need more than 64 bits; they are refused before converting.
    const int MAX_INTEGER_TEXT = 31;
    /// Decimal digits that always fit in 63 bits.
    const int MAX_EXACT_DECIMALS = 18;

    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // Two quotes with nothing between them succeed and give an empty inner span.
    bool unquote(const zvSubString& value, zvSubString& inner)
    {
        if (value.getLength() < 2 || value.m_start[0] != '"' || value.m_end[-1] != '"')
        {
            return false;
        }
        inner.m_start = value.m_start + 1;
        inner.m_end = value.m_end - 1;
        return true;
    }

    // The comparison is by exact value, so a double next to a listed one is rounded as usual.
    // 0x0010000000000000, for example, is 2 to the power -1022: a plain cast would give 0, while
    // the table gives the float with bits 0x00800000.
    float narrowDouble(zvUint64 bits)
    {
        // Values the writers store for the float limits: narrowing them by
        // rounding would give infinity or lose the limit.
        struct Special
        {
            zvUint64 m_double;
            zvUint32 m_float;
        };
        static const Special s_specials[] = {
            {0x7FEFFCD7672F2096ull, 0x7F7FFFEEu},
            {0x0010000000000000ull, 0x00800000u},
            {0x3CB0000000000000ull, 0x34000000u},
            {0x5F22087C1AEB65DCull, 0x5F7FFFF0u},
        };
        const double d = std::bit_cast<double>(bits);
        for (const Special& s : s_specials)
        {
            if (d == std::bit_cast<double>(s.m_double))
            {
                return std::bit_cast<float>(s.m_float);
            }
        }
        return float(d);
    }
} // namespace

// Until the first advance() the token is an error and the lexeme list is empty, so getBlockName()
// returns an empty span.
zvXmlStreamParser::zvXmlStreamParser(zvStreamReader* reader) : m_lex(reader), m_token(TOKEN_ERROR) {}

zvXmlStreamParser::~zvXmlStreamParser() {}

// Loops only to pass over comments; any other lexer token settles the result. The lexer has
// already consumed the "<" or "<?" when parseTag() or parseDeclaration() takes over.
zvXmlStreamParser::Token zvXmlStreamParser::advanceByLexer()
{
    Token result;
    for (;;)
    {
        const L::Token t = m_lex.nextToken();
        switch (t)
        {
        case L::LEX_LT:
            result = parseTag();
            break;
        case L::LEX_LT_QUESTION:
            result = parseDeclaration();
            break;
        case L::LEX_TEXT:
            result = TOKEN_TEXT;
            break;
        case L::LEX_SPACE:
            result = TOKEN_SPACE;
            break;
        case L::LEX_COMMENT:
            // Goes round the outer loop, past the break below the switch. Text on both sides of a
            // comment therefore arrives as two tokens, not one.
            continue;
        case L::LEX_END:
            // A window cut short by a refused block is no end of the document.
            result = m_lex.getBuffer().isOutOfMemory() ? TOKEN_ERROR : TOKEN_END_OF_STREAM;
            break;
        default:
            result = TOKEN_ERROR;
            break;
        }
        break;
    }
    return result;
}

// True means out is set, even if only to an error after a refused block, so the lexer does not try
// the same tag again. For <a b="c"> the lexemes become a, b and "c" with its quotes, and the
// result is TOKEN_BLOCK_START.
bool zvXmlStreamParser::scanBuffered(Token& out)
{
    // The common tokens read straight from the window: a space or text run and
    // a tag of names and plain quoted values. Anything else (a comment, a
    // declaration, an escape, white space where a tag has none, a byte that
    // is an error, or the window's terminating 0) leaves the cursor where it
    // was for the lexer, so the tokens and the reports stay the lexer's own.
    zvParserBuffer& b = m_lex.getBuffer();
    char* const first = b.getCursor();
    // Offsets are counted from the same byte as the lexer's own, so span() can resolve lexemes
    // from either path.
    const char* const base = b.getBuffer().begin() + b.getBufferStart();
    char* p = first;
    if (*p != '<')
    {
        if (*p == 0)
        {
            return false;
        }
        const bool space = L::isCharClass(*p, L::CHAR_SPACE);
        ++p;
        p = space ? L::skipCharClass(p, L::CHAR_SPACE) : L::skipOutsideCharClass(p, L::CHAR_TEXT_END);
        // A run that reaches the terminating 0 may go on in data not yet read, so its true end is
        // unknown here and the lexer has to find it.
        if (*p == 0)
        {
            return false;
        }
        // The order matters: the lexeme start is committed while the cursor is still on the first
        // byte, then the cursor moves to the end. getText() returns what lies between the two.
        b.commitLexeme();
        b.setCursor(p);
        out = space ? TOKEN_SPACE : TOKEN_TEXT;
        return true;
    }
    ++p;
    const bool end = *p == '/';
    p += end ? 1 : 0;
    if (!L::isCharClass(*p, L::CHAR_NAME_START))
    {
        return false;
    }
    for (;;)
    {
        // A name, then for a start tag its value.
        const char* const name = p;
        // The first character has already passed the name-start test, before the loop or at its
        // foot, so the scan begins one further on.
        p = L::skipCharClass(p + 1, L::CHAR_NAME);
        if (!pushSpan(int(name - base), int(p - base)))
        {
            out = TOKEN_ERROR;
            return true;
        }
        // The first span is the tag name and takes no value. Every later name must be followed by
        // "=" and a quoted value, which keeps names at odd indexes and values at even ones.
        if (m_lexemes.getSize() > 1)
        {
            p = L::skipCharClass(p, L::CHAR_SPACE);
            if (*p != '=')
            {
                break;
            }
            p = L::skipCharClass(p + 1, L::CHAR_SPACE);
            if (*p != '"')
            {
                break;
            }
            const char* const value = p;
            p = L::skipOutsideCharClass(p + 1, L::CHAR_STRING_STOP);
            // The scan also stops at characters other than the closing quote, such as an escape or
            // the end of the window; those values are left to the lexer.
            if (*p != '"')
            {
                break;
            }
            ++p;
            if (!pushSpan(int(value - base), int(p - base)))
            {
                out = TOKEN_ERROR;
                return true;
            }
        }
        // Only start tags may have white space here; an end tag such as </a > drops out of the
        // loop and goes to the lexer.
        if (!end)
        {
            p = L::skipCharClass(p, L::CHAR_SPACE);
        }
        // Reading p[1] stays inside the window, because p[0] is a slash and so not the terminating
        // 0.
        const bool empty = !end && p[0] == '/' && p[1] == '>';
        p += empty ? 1 : 0;
        if (*p == '>')
        {
            // Leaves the closing ">" as the current lexeme and the cursor just behind it, where
            // the next token begins.
            b.setCursor(p);
            b.commitLexeme();
            b.setCursor(p + 1);
            out = end ? TOKEN_BLOCK_END : empty ? TOKEN_BLOCK_EMPTY : TOKEN_BLOCK_START;
            if (!end && !buildAttributes())
            {
                out = TOKEN_ERROR;
            }
            return true;
        }
        if (end || !L::isCharClass(*p, L::CHAR_NAME_START))
        {
            break;
        }
    }
    // The lexer path appends to this list, so names left over from the abandoned scan would shift
    // every index after them.
    m_lexemes.clear();
    return false;
}

bool zvXmlStreamParser::pushSpan(int start, int end)
{
    const int n = m_lexemes.getSize();
    m_lexemes.pushBack(SubString{start, end});
    // An unchanged size is the only sign used here that the array could not grow.
    if (m_lexemes.getSize() == n)
    {
        // A lexeme missing would pair names with the wrong values.
        failOutOfMemory();
        return false;
    }
    return true;
}

// Empties both lists together, so a caller that looks at the tag after the error finds no name and
// no keys instead of half a tag.
void zvXmlStreamParser::failOutOfMemory()
{
    m_lexemes.clear();
    m_keys.clear();
    ZV_WARN(0x5A3C7F21, "Out of memory reading an XML tag");
}

// Records the token the lexer has just returned, so it has to be called before the next
// nextToken() moves on.
bool zvXmlStreamParser::pushLexeme()
{
    const zvParserBuffer& b = m_lex.getBuffer();
    return pushSpan(b.getLexemeOffset(), b.getCursorOffset());
}

zvXmlStreamParser::Token zvXmlStreamParser::parseTag()
{
    L::Token t = m_lex.nextToken();
    if (t == L::LEX_SLASH)
    {
        if (m_lex.nextToken() != L::LEX_NAME)
        {
            return TOKEN_ERROR;
        }
        if (!pushLexeme())
        {
            return TOKEN_ERROR;
        }
        return m_lex.nextToken() == L::LEX_GT ? TOKEN_BLOCK_END : TOKEN_ERROR;
    }
    if (t != L::LEX_NAME)
    {
        return TOKEN_ERROR;
    }
    // The push at the top serves two cases: the tag name on the first pass and an attribute's
    // value on later ones. For <a b="1"> it pushes a, the name case pushes b, and the next pass
    // pushes "1" with its quotes.
    for (;;)
    {
        if (!pushLexeme())
        {
            return TOKEN_ERROR;
        }
        t = m_lex.nextToken();
        switch (t)
        {
        case L::LEX_GT:
            return buildAttributes() ? TOKEN_BLOCK_START : TOKEN_ERROR;
        case L::LEX_SLASH:
            t = m_lex.nextToken();
            // The token after the slash is read before the keys are built. This works because the
            // lexemes are offsets, which are turned into pointers only inside buildAttributes().
            return buildAttributes() && t == L::LEX_GT ? TOKEN_BLOCK_EMPTY : TOKEN_ERROR;
        case L::LEX_NAME:
            if (!pushLexeme())
            {
                return TOKEN_ERROR;
            }
            if (m_lex.nextToken() != L::LEX_EQUALS || m_lex.nextToken() != L::LEX_STRING)
            {
                return TOKEN_ERROR;
            }
            continue;
        default:
            return TOKEN_ERROR;
        }
    }
}

// Follows the same push pattern as parseTag() but ends only at "?>". <?xml version="1.0"?> gives
// the lexemes xml, version and "1.0", and one key.
zvXmlStreamParser::Token zvXmlStreamParser::parseDeclaration()
{
    if (m_lex.nextToken() != L::LEX_NAME)
    {
        return TOKEN_ERROR;
    }
    for (;;)
    {
        if (!pushLexeme())
        {
            return TOKEN_ERROR;
        }
        const L::Token t = m_lex.nextToken();
        if (t == L::LEX_QUESTION_GT)
        {
            return buildAttributes() ? TOKEN_DECLARATION : TOKEN_ERROR;
        }
        if (t != L::LEX_NAME || !pushLexeme())
        {
            return TOKEN_ERROR;
        }
        if (m_lex.nextToken() != L::LEX_EQUALS || m_lex.nextToken() != L::LEX_STRING)
        {
            return TOKEN_ERROR;
        }
    }
}

// Copies the names because the window holds them without a terminating 0. For <a id="1" type="x">
// the total is 3 + 5 = 8 bytes, and five lexemes make room for 5 / 2 = 2 keys.
bool zvXmlStreamParser::buildAttributes()
{
    // advance() has already emptied the keys.
    int total = 0;
    for (int i = 1; i < m_lexemes.getSize(); i += 2)
    {
        const int len = m_lexemes[i].m_end - m_lexemes[i].m_start;
        ZV_ASSERT(0x254534A5, len > 0, "len > 0");
        total += len + 1;
    }
    // Sized once before copying: the keys point into the storage.
    m_keyStorage.clear();
    m_keyStorage.setSize(total);
    if (m_keyStorage.getSize() != total || m_keys.reserve(m_lexemes.getSize() / 2).isFailure())
    {
        failOutOfMemory();
        return false;
    }
    char* dst = m_keyStorage.begin();
    for (int i = 1; i < m_lexemes.getSize(); i += 2)
    {
        const zvSubString name = span(m_lexemes[i]);
        const int len = name.getLength();
        std::memcpy(dst, name.m_start, size_t(len));
        dst[len] = 0;
        // Needs no growth check, since the reserve above made room for one key per name.
        m_keys.pushBackUnchecked(dst);
        dst += len + 1;
    }
    return true;
}

bool zvXmlStreamParser::hasAttribute(const char* name) const
{
    zvSubString value;
    return getAttribute(name, value).isSuccess();
}

// The text is parsed in 64 bits and then narrowed to its low 32, so "4294967295" succeeds and
// yields -1.
zvResult zvXmlStreamParser::getIntAttribute(const char* name, zvInt32& valueOut) const
{
    zvSubString value, inner;
    if (getAttribute(name, value).isFailure() || !unquote(value, inner))
    {
        return ZV_FAILURE;
    }
    zvInt64 v = 0;
    const zvResult r = parseInt(inner, v);
    valueOut = r.isSuccess() ? zvInt32(v) : 0;
    return r;
}

zvResult zvXmlStreamParser::getRealAttribute(const char* name, float& valueOut) const
{
    zvSubString value, inner;
    if (getAttribute(name, value).isFailure() || !unquote(value, inner))
    {
        return ZV_FAILURE;
    }
    return parseReal(inner, valueOut);
}

// Short decimals without a leading zero take a quick loop; all other texts, "0" among them, go
// through readAutomaticBase() with a range check.
zvResult zvXmlStreamParser::parseInt(const zvSubString& str, zvInt64& valueOut)
{
    const char* s = str.m_start;
    const char* e = str.m_end;
    const int len = str.getLength();
    if (len <= 0 || len > MAX_INTEGER_TEXT)
    {
        return ZV_FAILURE;
    }
    const char* digits = s + (*s == '-' ? 1 : 0);
    // Eighteen nines stay below 2 to the power 63, so the loop needs no overflow test. A first
    // digit of 0 is excluded because it changes the base.
    if (e - digits <= MAX_EXACT_DECIMALS && digits < e && *digits != '0')
    {
        // Decimal digits too few to overflow, read in one pass.
        zvInt64 v = 0;
        for (const char* p = digits; p < e; ++p)
        {
            // Characters below '0' wrap round to a huge unsigned value, so the single test against
            // 9 rejects both sides of the digit range.
            const unsigned d = unsigned(zvUint8(*p)) - unsigned('0');
            if (d > 9)
            {
                return ZV_FAILURE;
            }
            v = v * 10 + zvInt64(d);
        }
        valueOut = digits != s ? -v : v;
        return ZV_SUCCESS;
    }
    // Refuses a lone "-" and also "0x10", whose x is not a digit; without this test the base
    // detection would see the hexadecimal prefix.
    if (digits == e || !allDigits(digits, e, zvParserBuffer::isDigit))
    {
        return ZV_FAILURE;
    }
    // A leading zero reads the digits as octal, as files of this format were always read.
    zvUint64 magnitude = 0;
    const bool negative = digits != s;
    // The negative side reaches one further, so "-9223372036854775808" is accepted while the same
    // digits without the sign are refused.
    const zvUint64 limit = zvUint64(0x7FFFFFFFFFFFFFFFull) + (negative ? 1 : 0);
    if (!zvParserBuffer::readAutomaticBase(digits, e, magnitude) || magnitude > limit)
    {
        return ZV_FAILURE;
    }
    // Negating while still unsigned avoids signed overflow for a magnitude of exactly 2 to the
    // power 63.
    valueOut = negative ? zvInt64(0 - magnitude) : zvInt64(magnitude);
    return ZV_SUCCESS;
}

// The sign is returned apart from the magnitude, which can then use all 64 bits: "-0x1F" gives
// sign -1 and value 31. The sign is written even when the parse fails.
zvResult zvXmlStreamParser::parseUnsigned(const zvSubString& str, int& signOut, zvUint64& valueOut)
{
    signOut = 1;
    const char* s = str.m_start;
    const char* e = str.m_end;
    if (str.getLength() <= 0)
    {
        return ZV_FAILURE;
    }
    if (*s == '-')
    {
        signOut = -1;
        ++s;
    }
    if (e - s > MAX_INTEGER_TEXT)
    {
        return ZV_FAILURE;
    }
    // At least three characters are needed, so a bare "0x" counts as decimal and fails on its x.
    const bool hex = e - s >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* digits = hex ? s + 2 : s;
    if (digits == e || !allDigits(digits, e, hex ? zvParserBuffer::isHexDigit : zvParserBuffer::isDigit))
    {
        return ZV_FAILURE;
    }
    // Passes the text from its prefix on, not from digits, because readAutomaticBase() picks the
    // base from that prefix.
    return zvParserBuffer::readAutomaticBase(s, e, valueOut) ? ZV_SUCCESS : ZV_FAILURE;
}

// The leading x marks raw bits, which bring a float back exactly: "x3F800000" gives 1.0, and so
// does the double form "x3FF0000000000000".
zvResult zvXmlStreamParser::parseReal(const zvSubString& str, float& valueOut)
{
    const int len = str.getLength();
    if (len < 1 || len > 32)
    {
        return ZV_FAILURE;
    }
    if (str.m_start[0] != 'x')
    {
        return zvFloatParseUtil::parse(str, valueOut);
    }
    const int digits = len - 1;
    if ((digits != 8 && digits != 16) || !allDigits(str.m_start + 1, str.m_end, zvParserBuffer::isHexDigit))
    {
        return ZV_FAILURE;
    }
    zvUint64 bits = 0;
    // The result needs no check: the digits are already known to be hexadecimal, and sixteen of
    // them at most fill 64 bits.
    std::from_chars(str.m_start + 1, str.m_end, bits, 16);
    if (digits == 8)
    {
        valueOut = std::bit_cast<float>(zvUint32(bits));
    }
    else
    {
        valueOut = narrowDouble(bits);
    }
    return ZV_SUCCESS;
}

// Lets a caller use the span as it is when there is nothing to decode. The length test comes first
// so that an empty span's pointer never reaches memchr.
bool zvXmlStreamParser::hasEntities(const zvSubString& str)
{
    return str.getLength() > 0 && std::memchr(str.m_start, '&', size_t(str.getLength())) != ZV_NULL;
}

// Alternates between copying the run up to the next "&" and decoding the entity found there.
// "a&lt;b" appends a, then <, then b, and written ends at 3.
zvResult zvXmlStreamParser::decodeString(const zvSubString& str, zvStringBuf& out)
{
    out.clear();
    // What the text decodes to, to tell a refused block from a whole decode.
    int written = 0;
    const char* p = str.m_start;
    const char* e = str.m_end;
    while (p < e)
    {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(e - p)));
        if (!amp)
        {
            out.appendCount(p, int(e - p));
            written += int(e - p);
            break;
        }
        if (amp > p)
        {
            out.appendCount(p, int(amp - p));
            written += int(amp - p);
        }
        p = amp;
        const int n = int(e - p);
        struct Named
        {
            const char* m_text;
            int m_len;
            const char* m_char;
        };
        static const Named s_named[] = {
            {"&amp;", 5, "&"}, {"&lt;", 4, "<"}, {"&gt;", 4, ">"}, {"&quot;", 6, "\""}, {"&apos;", 6, "'"},
        };
        bool decoded = false;
        for (const Named& named : s_named)
        {
            // The length is compared first so that memcmp does not read past the end of a text cut
            // off inside an entity. The semicolon is part of each entry, so "&lt" without one does
            // not match.
            if (n >= named.m_len && std::memcmp(p, named.m_text, size_t(named.m_len)) == 0)
            {
                out.append(named.m_char);
                written++;
                p += named.m_len;
                decoded = true;
                break;
            }
        }
        if (decoded)
        {
            continue;
        }
        // The shortest reference, such as "&#9;", has four characters. A hexadecimal one like
        // "&#x41;" has no digit in third place and fails below.
        if (n >= 4 && p[1] == '#' && zvParserBuffer::isDigit(p[2]))
        {
            // At most 14 digits: the ";" lies no further than 16 characters on.
            const char* limit = p + zvMin2(n, 17);
            const char* q = p + 2;
            while (q < limit && zvParserBuffer::isDigit(*q))
            {
                ++q;
            }
            zvUint64 value = 0;
            if (q < limit && *q == ';' && zvParserBuffer::readAutomaticBase(p + 2, q, value))
            {
                if (value > 255)
                {
                    // Outside input, not a caller's mistake: a warning, not an assert.
                    ZV_WARN(0x3243A432, "Value is too large to store");
                    return ZV_FAILURE;
                }
                const char c = char(value);
                // The value becomes one raw byte, not a multi-byte sequence. It is appended by
                // count because c has no terminator and may itself be 0.
                out.appendCount(&c, 1);
                written++;
                p = q + 1;
                continue;
            }
        }
        return ZV_FAILURE;
    }
    if (out.getLength() != written)
    {
        ZV_WARN(0x5A3C7F23, "Out of memory decoding an XML text");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Values are written from their spans, quotes included and entities still encoded, so nothing has
// to be quoted or escaped again.
void zvXmlStreamParser::writeTag(zvOstream& os) const
{
    zvSubString::print(os, getBlockName());
    for (int i = 0; i < m_keys.getSize(); ++i)
    {
        os << ' ' << m_keys[i] << '=';
        // Each key's own value, so a repeated name writes both of its values.
        const int valueIndex = 2 * i + 2;
        // Lexeme 0 is the tag name, so key 0 has its value at index 2 and key 1 at index 4.
        if (valueIndex < m_lexemes.getSize())
        {
            zvSubString::print(os, span(m_lexemes[valueIndex]));
        }
    }
}

// Starts with the token after the current one and uses up the parser. Comments are lost and a
// newline follows each tag, so the output is not byte for byte the input. An error ends the loop
// just as the end of the document does.
void zvXmlStreamParser::dump(zvOstream& os)
{
    for (;;)
    {
        switch (advance())
        {
        case TOKEN_DECLARATION:
            os << "<?";
            writeTag(os);
            os << "?>\n";
            break;
        case TOKEN_BLOCK_START:
            os << "<";
            writeTag(os);
            os << ">\n";
            break;
        case TOKEN_BLOCK_EMPTY:
            os << "<";
            writeTag(os);
            os << "/>\n";
            break;
        case TOKEN_BLOCK_END:
            os << "</";
            zvSubString::print(os, getBlockName());
            os << ">\n";
            break;
        case TOKEN_TEXT:
        case TOKEN_SPACE:
            zvSubString::print(os, getText());
            break;
        default:
            return;
        }
    }
}
