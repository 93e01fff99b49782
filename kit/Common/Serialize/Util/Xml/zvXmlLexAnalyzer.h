#pragma once

// Tokenizer of the XML subset the tagfiles use: names of letters, digits,
// "_" and ":", double-quoted values with backslash escapes, "<?" ... "?>"
// declarations and "<!--" ... "-->" comments; no DOCTYPE, CDATA or entity
// decoding. Two modes: outside a tag text and white space are tokens, inside
// a tag white space only separates. Bytes 0x80-0xFF are never name or space
// characters. A token's text runs from the buffer's lexeme start to its cursor.

#include <Common/Serialize/Util/Xml/zvParserBuffer.h>

namespace zvXmlCharClasses
{
    struct Table
    {
        zvUint8 m_bits[256];

        constexpr Table();
    };
} // namespace zvXmlCharClasses

class zvXmlLexAnalyzer : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlLexAnalyzer)

    /// Bits of a byte's entry in the class table.
    enum CharClass : zvUint8
    {
        CHAR_SPACE = 1,
        CHAR_NAME_START = 2,
        CHAR_NAME = 4,
        /// Ends a text run: "<", white space and the terminating 0.
        CHAR_TEXT_END = 8,
        /// Stops a string scan: the quote, the backslash and 0.
        CHAR_STRING_STOP = 16
    };

    static ZV_FORCE_INLINE bool isCharClass(char c, zvUint8 cls);
    /// The first byte from p on outside the class; no class holds 0, so the
    /// window's terminating 0 stops it.
    static ZV_FORCE_INLINE char* skipCharClass(char* p, zvUint8 cls)
    {
        while (isCharClass(*p, cls))
        {
            ++p;
        }
        return p;
    }
    /// The first byte from p on inside the class, which must hold 0.
    static ZV_FORCE_INLINE char* skipOutsideCharClass(char* p, zvUint8 cls)
    {
        while (!isCharClass(*p, cls))
        {
            ++p;
        }
        return p;
    }

    enum Token
    {
        LEX_LT = 0,
        LEX_LT_QUESTION = 1,
        LEX_TEXT = 2,
        LEX_SPACE = 3,
        LEX_COMMENT = 4,
        /// End of input, or a zero byte where a token starts.
        LEX_END = 5,
        LEX_GT = 6,
        LEX_QUESTION_GT = 7,
        LEX_NAME = 8,
        LEX_EQUALS = 9,
        /// Both quotes included.
        LEX_STRING = 10,
        LEX_SLASH = 11,
        /// A warning (0x02343243) has been reported.
        LEX_ERROR = 12
    };

    enum State
    {
        /// The last opening token was not yet closed.
        IN_TAG = 1,
        /// The open tag began with "<?".
        IN_DECLARATION = 2
    };

    /// The buffer takes a reference on reader.
    explicit zvXmlLexAnalyzer(zvStreamReader* reader);

    Token nextToken();

    ZV_FORCE_INLINE zvParserBuffer& getBuffer() { return m_buffer; }
    ZV_FORCE_INLINE const zvParserBuffer& getBuffer() const { return m_buffer; }
    ZV_FORCE_INLINE int getState() const { return m_state; }

private:
    friend struct zvSerializeTrackerLayouts;
    Token lexOutsideTag();
    Token lexInsideTag();
    /// Advances over the bytes of a character class, reading more as needed.
    template <int CHAR_CLASS> void scanWhile();
    void scanSpace();
    void scanName();
    void scanText();
    Token scanString();
    Token scanComment();
    Token reportError(const char* text);

    zvParserBuffer m_buffer;
    int m_state;
};

constexpr zvXmlCharClasses::Table::Table() : m_bits()
{
    typedef zvXmlLexAnalyzer L;
    for (int c : {' ', '\t', '\r', '\n'})
    {
        m_bits[c] |= L::CHAR_SPACE | L::CHAR_TEXT_END;
    }
    for (int c = 'a'; c <= 'z'; ++c)
    {
        m_bits[c] |= L::CHAR_NAME_START | L::CHAR_NAME;
        m_bits[c - 'a' + 'A'] |= L::CHAR_NAME_START | L::CHAR_NAME;
    }
    for (int c : {'_', ':'})
    {
        m_bits[c] |= L::CHAR_NAME_START | L::CHAR_NAME;
    }
    for (int c = '0'; c <= '9'; ++c)
    {
        m_bits[c] |= L::CHAR_NAME;
    }
    m_bits[int('<')] |= L::CHAR_TEXT_END;
    m_bits[0] |= L::CHAR_TEXT_END | L::CHAR_STRING_STOP;
    m_bits[int('"')] |= L::CHAR_STRING_STOP;
    m_bits[int('\\')] |= L::CHAR_STRING_STOP;
}

namespace zvXmlCharClasses
{
    inline constexpr Table s_table;
}

ZV_FORCE_INLINE bool zvXmlLexAnalyzer::isCharClass(char c, zvUint8 cls)
{
    return (zvXmlCharClasses::s_table.m_bits[zvUint8(c)] & cls) != 0;
}
