#pragma once

// Tokenizer of the XML subset the tagfiles use: names of letters, digits,
// "_" and ":", double-quoted values with backslash escapes, "<?" ... "?>"
// declarations and "<!--" ... "-->" comments; no DOCTYPE, CDATA or entity
// decoding. Two modes: outside a tag text and white space are tokens, inside
// a tag white space only separates. Bytes 0x80-0xFF are never name or space
// characters. A token's text runs from the buffer's lexeme start to its cursor.

#include <Common/Serialize/Util/Xml/zvParserBuffer.h>

class zvXmlLexAnalyzer : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlLexAnalyzer)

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
